"""`grevel.read` and `grevel.write`: every format the command reads and writes, for networkx."""

import json
import math
import os

from . import _convert, _grevel


def _format(path, format):
    if format is not None:
        return format
    if os.fspath(path) == "-":
        raise ValueError("give the format of standard input or output with format=")
    return None


def read(path, format=None):
    """The graph in the file at `path` as a networkx graph.

    The format is `format` ("graphml", "dot", "json", ...) or else told by the extension, as
    the command tells it. The graph is a Graph, DiGraph, MultiGraph or MultiDiGraph as the file
    says (directed or not, parallel edges or not). Nodes and edges keep their ids (edge ids are
    a multigraph's keys) and every attribute with its type as in the file; the drawing is in
    the node attributes `x`, `y`, `width` and `height` and the edge attribute `bends`, a list
    of (x, y) points from the source side (absent for an edge without bends; in an undirected
    graph from the end that comes first in the node order, as `G.edges` gives the edge), in
    the units of the file with y pointing up.

    Raises OSError (FileNotFoundError, ...) for a file that cannot be opened and ValueError for
    one that is not a valid drawing, with the message the command gives.
    """
    import networkx as nx

    path = os.fspath(path)
    if path != "-":
        # A file that cannot be opened is an OSError (FileNotFoundError, PermissionError,
        # IsADirectoryError), as Python's own readers raise it.
        with open(path, "rb"):
            pass
    text, renamed = _grevel.read_as_node_link(path, _format(path, format))
    data = json.loads(text)
    links = data.get("links", data.get("edges", []))
    for name, (nodes, edges) in renamed.items():
        for items, lacking in ((data.get("nodes", []), nodes), (links, edges)):
            for i in lacking:
                items[i].pop(name, None)
    multigraph = data.get("multigraph", False)
    if data.get("directed", False):
        G = nx.MultiDiGraph() if multigraph else nx.DiGraph()
    else:
        G = nx.MultiGraph() if multigraph else nx.Graph()
    G.graph.update(data.get("graph", {}))
    order = {}
    for item in data.get("nodes", []):
        attributes = dict(item)
        node = attributes.pop("id")
        attributes = _named_back(attributes)
        order[node] = len(order)
        G.add_node(node, **attributes)
    for item in links:
        attributes = dict(item)
        source, target = attributes.pop("source"), attributes.pop("target")
        edge_id = attributes.pop("id", None)
        attributes = _named_back(attributes)
        # An edge without bends has no `bends`, whether its file leaves them out or, as some
        # writers do, gives an empty list.
        if "bends" in attributes:
            bends = [tuple(p) for p in attributes.pop("bends")]
            # An undirected graph's edge runs from its end that comes first among the nodes,
            # as networkx lists it; its bends are turned to run from that end too.
            if not G.is_directed() and order[source] > order[target]:
                bends.reverse()
            if bends:
                attributes["bends"] = bends
        if multigraph:
            G.add_edge(source, target, key=edge_id, **attributes)
        else:
            G.add_edge(source, target, **({"id": edge_id} if edge_id is not None else {}),
                       **attributes)
    return G


def _named_back(attributes):
    """The attributes of an element with the names the library had to change for the node-link
    form (those of its own fields: an attribute "id", "x", "source", ...) given back."""
    prefix = _grevel.renamed_prefix
    if not any(k.startswith(prefix) for k in attributes):
        return attributes
    return {k[len(prefix):] if k.startswith(prefix) else k: v for k, v in attributes.items()}


def _plain(value):
    """A value as JSON holds it: non-finite numbers as null, other objects as their text."""
    if isinstance(value, float) and not math.isfinite(value):
        return None
    return value


def _node_id(node):
    if isinstance(node, (str, int)) and not isinstance(node, bool):
        return node
    return str(node)


def node_link(source, pos=None, bends=None, sizes=None):
    """The JSON node-link text of `source` with its drawing, as the host's reader takes it."""
    xs, ys, _ = _convert.positions(source, pos)
    node_sizes = _convert.sizes(source, sizes) if sizes is not None else None
    edges, counts, bx, by = _convert.bends(source, bends)
    edge_bends = {}
    k = 0
    for i, count in zip(edges, counts):
        edge_bends[i] = [[bx[k + j], by[k + j]] for j in range(count)]
        k += count
    skip_nodes = set(_convert.DRAWING_NODE_ATTRIBUTES)
    skip_edges = set(_convert.DRAWING_EDGE_ATTRIBUTES) | {"id"}
    node_attributes = [n for n in source.node_attribute_names() if n not in skip_nodes]
    edge_attributes = [n for n in source.edge_attribute_names() if n not in skip_edges]
    if node_sizes is None:
        # Sizes stay as the attributes give them; the reader tells them from those.
        for name in ("width", "height"):
            if source.has_node_attribute(name):
                node_attributes.append(name)
    edge_ids = source.edge_values("id")
    # Attributes named like fields of the form go renamed; the library names them back.
    prefix = _grevel.renamed_prefix
    node_columns = {(prefix + n if n == "id" else n): source.node_values(n)
                    for n in node_attributes}
    edge_columns = {(prefix + n if n in ("source", "target") else n): source.edge_values(n)
                    for n in edge_attributes}
    missing = _convert._MISSING
    if source.kind == "igraph":
        ids = list(source.nodes)
    else:
        ids = [_node_id(n) for n in source.nodes]
    nodes = []
    for i in range(len(source.nodes)):
        item = {"id": ids[i]}
        for name, values in node_columns.items():
            if values[i] is not missing:
                item[name] = _plain(values[i])
        item["x"], item["y"] = xs[i], ys[i]
        if node_sizes is not None:
            item["width"], item["height"] = node_sizes[0][i], node_sizes[1][i]
        nodes.append(item)
    links = []
    for i in range(len(source.edges)):
        item = {"source": ids[source.sources[i]], "target": ids[source.targets[i]]}
        if source.kind == "networkx" and source.multigraph:
            item["id"] = str(source.edges[i][2])
        elif isinstance(edge_ids[i], str):
            item["id"] = edge_ids[i]  # as `read` gives the file's edge ids
        for name, values in edge_columns.items():
            if values[i] is not missing:
                item[name] = _plain(values[i])
        if i in edge_bends:
            item["bends"] = edge_bends[i]
        links.append(item)
    graph = source.graph
    attributes = dict(graph.graph) if source.kind == "networkx" else {
        name: graph[name] for name in graph.attributes()}
    document = {"directed": source.directed, "multigraph": source.multigraph,
                "graph": {k: _plain(v) for k, v in attributes.items()},
                "nodes": nodes, "links": links}
    return json.dumps(document, default=str, allow_nan=False)


def write(G, path, pos=None, bends=None, *, sizes=None, format=None):
    """Writes the drawing of `G` (networkx or igraph) to `path`, in `format` or else the format
    of its extension, as the command writes that format: every attribute with its type, the
    positions from `pos` (default: the nodes' `pos` or `x`/`y` attributes), the bends from
    `bends` (default: the `bends` attribute) and the sizes from `sizes` (default: `width` and
    `height`). The file is replaced only once the whole of it is written.

    Raises ValueError for a drawing that is not valid, naming the node, or an unknown format,
    and OSError when the file cannot be written.
    """
    path = os.fspath(path)
    text = node_link(_convert.Source(G), pos, bends, sizes)
    _grevel.write_from_node_link(text, path, _format(path, format))
