"""`grevel.layout`: a layout algorithm of the host on a networkx or igraph drawing."""

import numbers

from . import _convert, _grevel, _progress

# The keywords that stand for the parameters most layout algorithms of the host declare.
_PROPERTY_KEYWORDS = {
    "crossable": ("crossable edges", "boolean"),
    "bendable": ("bendable edges", "boolean"),
    "strength": ("strength", "double"),
}
_PROPERTY_TYPES = {"LayoutProperty", "SizeProperty", "BooleanProperty", "DoubleProperty",
                   "IntegerProperty", "StringProperty", "ColorProperty"}


class LayoutResult:
    """What a layout run gives back.

    - `pos`: the new node centres, a dict node -> (x, y) for networkx, an igraph Layout for
      igraph;
    - `bends`: the new bends, a dict edge -> [(x, y), ...] from the edge's source, for every
      edge that has bends now or had them before (an empty list when they are gone); edges
      are networkx's (u, v) or (u, v, key), igraph's edge indices;
    - `delta`, `gamma`: the delta and gamma the run used (chosen from the drawing when not
      given), when the algorithm has them; they are exact, so `layout(G, delta=r.delta,
      gamma=r.gamma)` repeats the run without the trials that chose them;
    - `scale`: the median edge length (between node centres) after the run over the one
      before, as the command's summary gives it;
    - `iterations`: the iterations made; `stopped`: True when Ctrl-C stopped the run early;
    - `preproc_time`, `main_cycle_time`, `total_time`: the algorithm's processor seconds as it
      reports them, of all its threads together (None when it does not), `wall_time` the
      run's wall-clock seconds, and `setup_time` those spent before it (checking the
      parameters and, for Orvane without a delta, the trial runs that choose it).
    """

    __slots__ = ("algorithm", "pos", "bends", "delta", "gamma", "scale", "iterations", "stopped",
                 "preproc_time", "main_cycle_time", "total_time", "wall_time", "setup_time")

    def __init__(self, pos, bends, report):
        self.pos = pos
        self.bends = bends
        for key in self.__slots__[3:] + ("algorithm",):
            setattr(self, key, report[key])

    def __repr__(self):
        scale = "" if self.scale is None else f", scale={self.scale:.3g}"
        delta = "" if self.delta is None else f", delta={self.delta:.6g}"
        stopped = ", stopped early" if self.stopped else ""
        return (f"<LayoutResult {self.algorithm}: {len(self.pos)} nodes, {len(self.bends)} "
                f"edges with bends, {self.iterations} iterations{delta}{scale}{stopped}>")


def _declared(algorithm):
    for info in _grevel.algorithms():
        if info["name"] == algorithm:
            return info["parameters"]
    return []


def _parameter_name(key, declared):
    """The declared name that a keyword stands for: itself, or with its underscores read as
    blanks (`nb_iterations` for "nb iterations")."""
    names = [p["name"] for p in declared]
    if key in names:
        return key
    for name in names:
        if name.replace(" ", "_") == key:
            return name
    return key


def _value_text(name, value):
    """A parameter value as the command line writes it, so that it is checked by the same rules."""
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise ValueError(f'parameter "{name}" takes a number, a truth value or a name, not '
                     f"{value!r}")


def _unique_name(host_names, wanted):
    name = wanted
    while name in host_names:
        name = "python." + name
    return name


def layout(G, pos=None, algorithm="Orvane", *, sizes=None, crossable=None, bendable=None,
           strength=None, bends=None, progress=None, inplace=False, keep_bends=False,
           threads=None, **params):
    """Lays out the drawing of `G` with the host's layout algorithm `algorithm`.

    `G` is a networkx Graph, DiGraph, MultiGraph or MultiDiGraph, or an igraph Graph. `pos`
    gives the node centres: a dict node -> (x, y), an attribute name, an igraph Layout or list
    of coordinates; by default the nodes' `pos` or `x`/`y` attributes. `sizes` gives node
    sizes (a dict, an attribute name, a function of the node or one size; a size is a number
    or (width, height)); by default the `width` and `height` attributes, else 1 x 1. `bends`
    is a dict edge -> list of points or an attribute name (default: the `bends` attribute);
    the points of an attribute run from the edge's first end as `G.edges` gives the edge, those
    of a dict from the first end of its key.

    `crossable`, `bendable` (edges) and `strength` (nodes and edges) are an attribute name, a
    function of the edge (the networkx edge tuple, or the igraph Edge), a collection of edges
    (crossable, bendable) or a dict of elements -> numbers (strength). The other parameters of
    the algorithm are given by name: `nb_iterations=500` or `params={"nb iterations": 500}`.

    As the command does, the run is followed by "Bend Reduction" on the bendable edges, which
    removes the bends they do not need; `keep_bends=True` keeps every bend the run made.

    `threads` is how many threads the run may use (default: one per core); the result is the
    same bit for bit on any number of them.

    `progress` is a function taking (iteration, total, comment), or True for a progress bar;
    the trial runs that choose delta report to it too, with the comment "choosing delta:
    trial 1 of at most 3". Ctrl-C stops the run and gives the drawing reached (during the
    trials: ends them and stops the run at once); a second Ctrl-C cancels the run and
    raises KeyboardInterrupt. G is left as it was unless `inplace` is True, which writes the
    result into the node attribute `pos` (networkx: or the attribute `pos` names, and `x` and
    `y` too when the positions came from them; igraph: `x` and `y`) and the edge attribute
    `bends`.

    Raises ValueError for an unknown algorithm or parameter, a value that does not fit its
    declaration, or a drawing that is not valid (naming the node or edge), and RuntimeError
    when the algorithm fails.
    """
    if threads is None:
        threads = 0
    elif isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError(f"threads must be a whole number of 1 or more, not {threads!r}")
    source = _convert.Source(G)
    drawn = _convert.host_graph(source, pos, sizes, bends)
    host = drawn.host
    attributes = set(_convert.add_attributes(host, source))

    declared = _declared(algorithm)
    assignments = []
    extra = params.pop("params", None)
    if extra is not None:
        if not hasattr(extra, "items"):
            raise ValueError("params is a dict of parameter names and values")
        params = {**extra, **params}
    types = {p["name"]: p["type"] for p in declared}
    for key, value in params.items():
        name = _parameter_name(key, declared)
        if isinstance(value, str):
            if types.get(name) in _PROPERTY_TYPES and value in attributes:
                value = _convert.property_name(value)
        assignments.append((name, _value_text(name, value)))
    taken = set(attributes)
    for keyword, given in (("crossable", crossable), ("bendable", bendable),
                           ("strength", strength)):
        if given is None:
            continue
        parameter, kind = _PROPERTY_KEYWORDS[keyword]
        if isinstance(given, str):
            assignments.append((parameter, _convert.property_name(given)))
            continue
        name = _unique_name(taken, keyword)
        taken.add(name)
        if kind == "boolean":
            host.add_boolean_attribute(name, [], _convert.edge_selection(source, given))
        else:
            host.add_double_attribute(name, *_convert.element_numbers(source, given))
        assignments.append((parameter, name))

    reporter = _progress.reporter(progress)
    try:
        report = host.layout(algorithm, assignments, reporter, keep_bends, threads)
    finally:
        if hasattr(reporter, "close"):
            reporter.close()

    xs, ys, bent = host.drawing()
    key = source.edge_object if source.kind == "networkx" else int
    new_bends = {key(i): points for i, points in bent}
    for i in drawn.bent:
        new_bends.setdefault(key(i), [])
    if source.kind == "igraph":
        import igraph
        new_pos = igraph.Layout([list(p) for p in zip(xs, ys)])
    else:
        new_pos = dict(zip(source.nodes, zip(xs, ys)))
    result = LayoutResult(new_pos, new_bends, report)
    if inplace:
        _write_back(source, result, pos if isinstance(pos, str) else "pos", drawn.from_xy, xs, ys)
    return result


def _write_back(source, result, attribute, from_xy, xs, ys):
    G = source.graph
    if source.kind == "igraph":
        G.vs["x"] = xs
        G.vs["y"] = ys
        for i, points in result.bends.items():
            G.es[i]["bends"] = points
        return
    for n, p in result.pos.items():
        data = G.nodes[n]
        data[attribute] = p
        if from_xy:
            data["x"], data["y"] = p
    for key, points in result.bends.items():
        G.edges[key]["bends"] = points
