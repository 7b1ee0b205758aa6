"""From networkx and igraph graphs to the host's graph and back.

A `Source` lists a caller's graph in the host's order: node i and edge i of the host graph
are `nodes[i]` and `edges[i]`, networkx nodes as they are, networkx edges as `(u, v)` or
`(u, v, key)`, igraph vertices and edges by index.
"""

import numbers

from . import _grevel

# The attributes that hold the drawing in every format, never passed on as attributes.
DRAWING_NODE_ATTRIBUTES = ("pos", "x", "y", "width", "height")
DRAWING_EDGE_ATTRIBUTES = ("bends",)
# The properties that hold the drawing in the host; an attribute of such a name is renamed.
RESERVED_PROPERTIES = ("viewLayout", "viewSize", "viewLabel", "fileId")

_MISSING = object()


def _is_igraph(graph):
    return type(graph).__module__.split(".")[0] == "igraph"


class Source:
    """A networkx or igraph graph as lists in the host's order."""

    def __init__(self, graph):
        self.graph = graph
        if _is_igraph(graph):
            self.kind = "igraph"
            self.nodes = range(graph.vcount())
            self.edges = range(graph.ecount())
            ends = graph.get_edgelist()
            self.sources = [s for s, _ in ends]
            self.targets = [t for _, t in ends]
            self.directed = graph.is_directed()
            self.multigraph = graph.has_multiple()
        elif hasattr(graph, "adj") and hasattr(graph, "is_multigraph"):
            self.kind = "networkx"
            self.nodes = list(graph.nodes)
            index = {n: i for i, n in enumerate(self.nodes)}
            self.multigraph = graph.is_multigraph()
            self.directed = graph.is_directed()
            self.edges = list(graph.edges(keys=True) if self.multigraph else graph.edges())
            self.sources = [index[e[0]] for e in self.edges]
            self.targets = [index[e[1]] for e in self.edges]
            self._node_index = index
        else:
            raise TypeError(
                "grevel takes a networkx Graph, DiGraph, MultiGraph or MultiDiGraph, or an "
                f"igraph Graph, not {type(graph).__name__}")
        self._edge_index = None

    # --- Elements as the caller knows them ------------------------------------------------

    def node_name(self, i):
        """How messages name node i."""
        if self.kind == "igraph":
            names = self.graph.vs.attributes()
            if "name" in names:
                return f"node {i} ({self.graph.vs[i]['name']!r})"
            return f"node {i}"
        return f"node {self.nodes[i]!r}"

    def edge_name(self, i):
        """How messages name edge i."""
        if self.kind == "igraph":
            return f"edge {i} ({self.sources[i]}, {self.targets[i]})"
        return f"edge {self.edges[i]!r}"

    def node_index(self, node):
        if self.kind == "igraph":
            if isinstance(node, numbers.Integral) and 0 <= node < len(self.nodes):
                return int(node)
            raise KeyError(node)
        return self._node_index[node]

    def edge_index(self, key):
        """The index of the edge `key` and whether the key names it backwards (an undirected
        edge given from its other end). Raises KeyError for an edge that is not there."""
        if self.kind == "igraph":
            if isinstance(key, numbers.Integral) and 0 <= key < len(self.edges):
                return int(key), False
            raise KeyError(key)
        if self._edge_index is None:
            self._edge_index = {e: i for i, e in enumerate(self.edges)}
        found = self._edge_index.get(key)
        if found is not None:
            return found, False
        if not self.directed and isinstance(key, tuple) and len(key) >= 2:
            found = self._edge_index.get((key[1], key[0]) + tuple(key[2:]))
            if found is not None:
                return found, True
        if not self.multigraph or not isinstance(key, tuple) or len(key) != 2:
            raise KeyError(key)
        # (u, v) on a multigraph names the edge when there is exactly one between them.
        matches = [i for i, e in enumerate(self.edges)
                   if e[:2] == key or (not self.directed and e[:2] == (key[1], key[0]))]
        if len(matches) != 1:
            raise KeyError(key)
        i = matches[0]
        return i, self.edges[i][:2] != key

    def edge_object(self, i):
        """What a function of the edge is given: the networkx key, or the igraph Edge."""
        if self.kind == "igraph":
            return self.graph.es[i]
        return self.edges[i]

    # --- Attributes ---------------------------------------------------------------------------

    def node_attribute_names(self):
        if self.kind == "igraph":
            return list(self.graph.vs.attributes())
        names = {}
        for _, data in self.graph.nodes(data=True):
            for name in data:
                names[name] = None
        return list(names)

    def edge_attribute_names(self):
        if self.kind == "igraph":
            return list(self.graph.es.attributes())
        names = {}
        for data in self._edge_data():
            for name in data:
                names[name] = None
        return list(names)

    def node_values(self, name):
        """The attribute `name` of every node; `_MISSING` where a node has none."""
        if self.kind == "igraph":
            if name not in self.graph.vs.attributes():
                return [_MISSING] * len(self.nodes)
            return [_MISSING if v is None else v for v in self.graph.vs[name]]
        return [data.get(name, _MISSING) for _, data in self.graph.nodes(data=True)]

    def edge_values(self, name):
        if self.kind == "igraph":
            if name not in self.graph.es.attributes():
                return [_MISSING] * len(self.edges)
            return [_MISSING if v is None else v for v in self.graph.es[name]]
        return [data.get(name, _MISSING) for data in self._edge_data()]

    def _edge_data(self):
        if self.multigraph:
            return (d for _, _, _, d in self.graph.edges(keys=True, data=True))
        return (d for _, _, d in self.graph.edges(data=True))

    def has_node_attribute(self, name):
        return any(v is not _MISSING for v in self.node_values(name))


# --- Values -------------------------------------------------------------------------------


def _number(value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError
    return float(value)


def _point(value):
    """(x, y) of a point given as a pair, a longer sequence (z ignored) or "x,y" text."""
    if isinstance(value, str):
        parts = value.replace(",", " ").split()
        if len(parts) < 2:
            raise TypeError
        return float(parts[0]), float(parts[1])
    if len(value) < 2:
        raise TypeError
    return _number(value[0]), _number(value[1])


def _points(value):
    """A list of points, from a sequence of points or GraphML's "x,y x,y" text."""
    if isinstance(value, str):
        return [_point(p) for p in value.split()]
    return [_point(p) for p in value]


def _size(value):
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return float(value), float(value)
    return _point(value)


# --- The drawing --------------------------------------------------------------------------


def positions(source, pos):
    """The node centres as two lists. `pos` is a mapping node -> (x, y), an attribute name, an
    igraph Layout or list of coordinates, or None for the nodes' `pos` or `x`/`y` attributes."""
    n = len(source.nodes)
    xs, ys = [0.0] * n, [0.0] * n
    from_xy = False
    if pos is None:
        values = source.node_values("pos")
        if all(v is _MISSING for v in values):
            from_xy = True
            values = list(zip(source.node_values("x"), source.node_values("y")))
            values = [_MISSING if _MISSING in v else v for v in values]
    elif isinstance(pos, str):
        values = source.node_values(pos)
    elif source.kind == "igraph" and not hasattr(pos, "keys"):
        coords = list(pos.coords) if hasattr(pos, "coords") else list(pos)
        if len(coords) != n:
            raise ValueError(f"the layout has {len(coords)} positions for {n} nodes")
        values = coords
    else:
        values = [pos.get(v, _MISSING) if hasattr(pos, "get") else _lookup(pos, v)
                  for v in source.nodes]
    for i, value in enumerate(values):
        if value is _MISSING or value is None:
            raise ValueError(f"{source.node_name(i)}: has no position")
        try:
            xs[i], ys[i] = _point(value)
        except (TypeError, ValueError):
            raise ValueError(f"{source.node_name(i)}: position {value!r} is not a pair of "
                             "numbers") from None
    return xs, ys, from_xy


def _lookup(mapping, key):
    try:
        return mapping[key]
    except (KeyError, IndexError):
        return _MISSING


def sizes(source, given):
    """Node widths and heights, or None when every node is 1 x 1. `given` is a mapping
    node -> size, an attribute name, a function of the node, one size for all, or None for
    the nodes' `width` and `height` attributes. A size is a number or (width, height)."""
    n = len(source.nodes)
    if given is None:
        widths, heights = source.node_values("width"), source.node_values("height")
        if all(v is _MISSING for v in widths) and all(v is _MISSING for v in heights):
            return None
        values = [(1.0 if w is _MISSING else w, 1.0 if h is _MISSING else h)
                  for w, h in zip(widths, heights)]
    elif isinstance(given, str):
        values = [1.0 if v is _MISSING else v for v in source.node_values(given)]
    elif isinstance(given, numbers.Real) or (isinstance(given, (tuple, list)) and len(given) == 2
                                              and not hasattr(given, "keys")):
        values = [given] * n
    elif callable(given):
        values = [given(v) for v in _callable_nodes(source)]
    else:
        values = [given.get(v, 1.0) if hasattr(given, "get") else _lookup(given, v)
                  for v in source.nodes]
    widths, heights = [0.0] * n, [0.0] * n
    for i, value in enumerate(values):
        try:
            widths[i], heights[i] = _size(value)
        except (TypeError, ValueError):
            raise ValueError(f"{source.node_name(i)}: size {value!r} is not a number or a "
                             "pair of numbers") from None
    return widths, heights


def _callable_nodes(source):
    return source.graph.vs if source.kind == "igraph" else source.nodes


def bends(source, given):
    """The bends as (edge indices, point counts, xs, ys), from the source side of each edge.
    `given` is a mapping edge -> points, an attribute name, or None for the `bends` attribute."""
    if given is None or isinstance(given, str):
        items = enumerate(source.edge_values(given or "bends"))
        items = [(i, v, False) for i, v in items if v is not _MISSING and v is not None]
    else:
        items = []
        for key, value in given.items():
            try:
                i, backwards = source.edge_index(key)
            except (KeyError, TypeError):
                raise ValueError(f"bends are given for {key!r}, which is not an edge of the "
                                 "graph") from None
            items.append((i, value, backwards))
    edges, counts, xs, ys = [], [], [], []
    for i, value, backwards in items:
        try:
            points = _points(value)
        except (TypeError, ValueError):
            raise ValueError(f"{source.edge_name(i)}: bends {value!r} are not a list of "
                             "points") from None
        if backwards:
            points.reverse()
        if not points:
            continue
        edges.append(i)
        counts.append(len(points))
        xs.extend(p[0] for p in points)
        ys.extend(p[1] for p in points)
    return edges, counts, xs, ys


def edge_selection(source, given):
    """A truth value per edge from a function of the edge or a collection of edges."""
    if callable(given):
        return [bool(given(source.edge_object(i))) for i in range(len(source.edges))]
    chosen = [False] * len(source.edges)
    for key in given:
        try:
            i, _ = source.edge_index(key)
        except (KeyError, TypeError):
            raise ValueError(f"{key!r} is not an edge of the graph") from None
        chosen[i] = True
    return chosen


def element_numbers(source, given):
    """Numbers per node and per edge (None where there is none) from a mapping of nodes and
    edges, or from a function of the edge (nodes then have none)."""
    if callable(given):
        edges = [_number(given(source.edge_object(i))) for i in range(len(source.edges))]
        return [None] * len(source.nodes), edges
    nodes, edges = [None] * len(source.nodes), [None] * len(source.edges)
    for key, value in given.items():
        try:
            nodes[source.node_index(key)] = _number(value)
            continue
        except (KeyError, TypeError):
            pass
        try:
            edges[source.edge_index(key)[0]] = _number(value)
        except (KeyError, TypeError):
            raise ValueError(f"{key!r} is neither a node nor an edge of the graph, or "
                             f"{value!r} is not a number") from None
    return nodes, edges


# --- Attributes as typed properties --------------------------------------------------------

_INT_RANGE = (-(2**31), 2**31 - 1)


def _value_kind(value):
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return "boolean"
    if isinstance(value, numbers.Integral):
        return "int" if _INT_RANGE[0] <= value <= _INT_RANGE[1] else "double"
    if isinstance(value, numbers.Real):
        return "double"
    if isinstance(value, str):
        return "string"
    return None


def _column_kind(values):
    """The property type that holds every value: boolean, int, double (a mix of whole and
    real numbers) or string; None for values of other kinds or of kinds that do not mix."""
    kinds = {_value_kind(v) for v in values if v is not _MISSING}
    if not kinds or None in kinds:
        return None
    if len(kinds) == 1:
        return kinds.pop()
    if kinds == {"int", "double"}:
        return "double"
    return None


_CONVERT = {"boolean": bool, "int": int, "double": float, "string": str}


def _column(values, kind):
    convert = _CONVERT[kind]
    return [None if v is _MISSING else convert(v) for v in values]


def property_name(name):
    return "file." + name if name in RESERVED_PROPERTIES else name


def add_attributes(host, source):
    """Every node and edge attribute of plain values becomes a property of the host graph, a
    node and an edge attribute of one name sharing one. Returns the names given."""
    node_names = [n for n in source.node_attribute_names()
                  if n not in DRAWING_NODE_ATTRIBUTES and n != "label"]
    edge_names = [n for n in source.edge_attribute_names() if n not in DRAWING_EDGE_ATTRIBUTES]
    given = []
    for name in dict.fromkeys(node_names + edge_names):
        nodes = source.node_values(name) if name in node_names else []
        edges = source.edge_values(name) if name in edge_names else []
        kind = _column_kind(nodes + edges)
        if kind is None:
            continue
        add = getattr(host, f"add_{'integer' if kind == 'int' else kind}_attribute")
        add(property_name(name), _column(nodes, kind), _column(edges, kind))
        given.append(name)
    return given


def labels(source, given):
    """Node labels, or None: from a mapping, a function of the node, an attribute name, or
    None for the nodes' `label` attribute."""
    if given is None or isinstance(given, str):
        values = source.node_values(given or "label")
        if all(v is _MISSING for v in values):
            if given is not None:
                raise ValueError(f"no node has the attribute {given!r}")
            return None
        return ["" if v is _MISSING or v is None else str(v) for v in values]
    if callable(given):
        return [str(given(v)) for v in _callable_nodes(source)]
    return [str(given.get(v, "")) for v in source.nodes]


class Drawn:
    """A host graph with the drawing of a source: `from_xy` tells whether the positions came
    from the `x` and `y` attributes, `bent` lists the edges drawn with bends."""

    def __init__(self, host, from_xy, bent):
        self.host = host
        self.from_xy = from_xy
        self.bent = bent


def host_graph(source, pos=None, sizes_given=None, bends_given=None):
    """The host graph of `source` with its drawing. Raises ValueError naming the node or edge
    whose drawing is not valid."""
    host = _grevel.HostGraph(len(source.nodes), source.sources, source.targets)
    xs, ys, from_xy = positions(source, pos)
    edge_bends = bends(source, bends_given)
    widths, heights = sizes(source, sizes_given) or ([], [])
    try:
        host.set_drawing(xs, ys, widths, heights, *edge_bends)
    except _grevel.InvalidElement as e:
        kind, index, reason = e.args
        name = source.node_name(index) if kind == "node" else source.edge_name(index)
        raise ValueError(f"{name}: {reason}") from None
    return Drawn(host, from_xy, edge_bends[0])


