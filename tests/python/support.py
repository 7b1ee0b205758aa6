"""What the Python tests share: the built command, temporary folders and small drawings."""

import os
import random
import subprocess
import tempfile
import unittest

import networkx as nx

COMMAND = os.environ["GREVEL_COMMAND"]
EXAMPLES = os.environ["GREVEL_EXAMPLES_DIR"]


def run_command(*arguments):
    """Runs the built `grevel` with the test plug-in's folder on its plug-in path; fails the
    test on a non-zero exit."""
    done = subprocess.run([COMMAND, *arguments], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"grevel {' '.join(arguments)} exited with {done.returncode}: "
                             f"{done.stderr}")
    return done


class FolderTestCase(unittest.TestCase):
    """A test with a fresh folder of its own."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def path(self, name):
        return os.path.join(self.folder, name)


def jittered_grid(side=4, seed=3):
    """A grid of `side` x `side` nodes, jittered, with sizes, two diagonals that cross marked
    crossable, one bent bendable edge and a weight on every node and edge: every piece of a
    drawing that the layout reads."""
    rng = random.Random(seed)
    G = nx.Graph()
    for i in range(side * side):
        r, c = divmod(i, side)
        G.add_node(i, x=c * 20 + rng.uniform(-4, 4), y=r * 20 + rng.uniform(-4, 4),
                   width=rng.uniform(2, 5), height=rng.uniform(2, 5),
                   weight=rng.uniform(0.5, 2))
    for i in range(side * side):
        r, c = divmod(i, side)
        if c + 1 < side:
            G.add_edge(i, i + 1)
        if r + 1 < side:
            G.add_edge(i, i + side)
    for data in G.edges.values():
        data.update(crossable=False, bendable=False, weight=rng.uniform(0.5, 2))
    G.add_edge(0, side + 1, crossable=True, bendable=False, weight=1.0)
    G.add_edge(1, side, crossable=True, bendable=False, weight=1.0)
    x0, y0 = G.nodes[side - 1]["x"], G.nodes[side - 1]["y"]
    G.edges[side - 2, side - 1].update(bendable=True, bends=f"{x0 - 8},{y0 - 9}")
    return G


def multigraph_drawing():
    """A small multigraph: two parallel edges (one bent), a self-loop and a triangle."""
    M = nx.MultiGraph()
    for n, (x, y) in enumerate([(0, 0), (30, 0), (15, 25), (45, 25)]):
        M.add_node(n, x=float(x), y=float(y))
    M.add_edge(0, 1, key="a")
    M.add_edge(0, 1, key="b", bends="15,-10")
    M.add_edge(1, 2, key="c")
    M.add_edge(2, 0, key="d")
    M.add_edge(1, 3, key="e")
    M.add_edge(3, 3, key="loop")
    return M
