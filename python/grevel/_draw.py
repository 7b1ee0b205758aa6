"""`grevel.draw`: the command's SVG picture of a networkx or igraph drawing."""

import os

from . import _convert, _grevel


class Picture:
    """An SVG picture: shown by notebooks, saved with `save`."""

    __slots__ = ("svg",)

    def __init__(self, svg):
        self.svg = svg

    def _repr_svg_(self):
        return self.svg

    def save(self, path):
        """Writes the picture to `path` as SVG, PNG or PDF, told by its extension, as the
        command writes its pictures; the file is replaced only once it is whole."""
        _grevel.save_picture(self.svg, os.fspath(path))

    def __repr__(self):
        return f"<Picture: {len(self.svg)} bytes of SVG>"


def _selection(host, source, given, default, taken):
    """The name of the boolean edge property that `given` selects, "" for none."""
    if given is None:
        values = source.edge_values(default)
        if _convert._column_kind(values) != "boolean":
            return ""
        given = default
    if isinstance(given, str):
        values = source.edge_values(given)
        if _convert._column_kind(values) != "boolean":
            raise ValueError(f"the graph has no boolean edge attribute {given!r}")
        chosen = [v is not _convert._MISSING and bool(v) for v in values]
    else:
        chosen = _convert.edge_selection(source, given)
    name = default
    while name in taken:
        name = "python." + name
    taken.add(name)
    host.add_boolean_attribute(name, [], chosen)
    return name


def _drawn(G, pos, sizes, bends, labels):
    from ._layout import LayoutResult

    if isinstance(pos, LayoutResult):
        if bends is None:
            bends = pos.bends
        pos = pos.pos
    source = _convert.Source(G)
    host = _convert.host_graph(source, pos, sizes, bends).host
    names = _convert.labels(source, labels)
    if names is not None:
        host.set_labels(names)
    return source, host


def draw(G, pos=None, *, sizes=None, crossable=None, bendable=None, bends=None, labels=None,
         compare=None, titles=("input", "result"), path=None):
    """The picture of the drawing of `G` that the command draws: nodes as boxes of their size,
    edges as polylines through their bends, crossable edges dashed, bendable ones orange,
    labels on the nodes.

    `pos`, `sizes` and `bends` are taken as `layout` takes them; `pos` may also be the result of
    `layout`, whose bends are then drawn. `crossable` and `bendable` are an edge attribute
    name, a function of the edge or a collection of edges (default: the boolean edge
    attributes `crossable` and `bendable` where G has them); `labels` a node attribute name, a
    dict or a function of the node (default: the `label` attribute). With `compare`, another
    `pos` (or result) of the same graph, the two drawings are set side by side under `titles`,
    `compare` on the left.

    Returns a `Picture`, which a notebook shows; with `path` it is also saved there (SVG, PNG
    or PDF by the extension).
    """
    source, host = _drawn(G, pos, sizes, bends, labels)
    taken = set()
    crossable_name = _selection(host, source, crossable, "crossable", taken)
    bendable_name = _selection(host, source, bendable, "bendable", taken)
    if compare is None:
        picture = Picture(host.svg(crossable_name, bendable_name))
    else:
        _, before = _drawn(G, compare, sizes, None, labels)
        _selection(before, source, crossable, "crossable", set())
        _selection(before, source, bendable, "bendable", set())
        picture = Picture(_grevel.svg_side_by_side(before, host, titles[0], titles[1],
                                                   crossable_name, bendable_name))
    if path is not None:
        picture.save(path)
    return picture
