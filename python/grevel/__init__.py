"""Graph drawings from networkx and igraph, laid out by the layout algorithms of the grevel
host (Orvane among them), read and written in the formats of the `grevel` command, and
drawn as the command draws them.

    >>> import grevel, networkx as nx
    >>> G = nx.petersen_graph()
    >>> result = grevel.layout(G, nx.spring_layout(G, seed=1), delta=0.3)
    >>> grevel.draw(G, result)
"""

from . import _grevel
from ._draw import Picture, draw
from ._files import read, write
from ._layout import LayoutResult, layout

__all__ = ["layout", "LayoutResult", "read", "write", "draw", "Picture", "algorithms",
           "plugins"]

# The folders of GREVEL_PLUGIN_PATH, then the plug-in folder beside the host library.
_grevel.load_plugins()


def algorithms():
    """The registered algorithms, each a dict of its name, category, group, release, info,
    library and declared parameters (name, type, default, mandatory, direction, help)."""
    return _grevel.algorithms()


def plugins():
    """The plug-in libraries that could not be offered, each a dict of library, plugin and
    reason."""
    return _grevel.load_errors()
