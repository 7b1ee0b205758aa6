#!/usr/bin/env python3
"""Writes the drawings on which the scale of Orvane's results is measured, from four
sources: small graphs laid out by Graphviz's neato (with the node sizes of their labels),
networkx's built-in graphs in its own layouts, jittered grids and triangulations, and
hand-made drawings in yEd's GraphML dialect.

    make-corpus.py FOLDER

Needs neato, networkx, numpy and scipy (Debian: graphviz, python3-networkx, python3-numpy,
python3-scipy). The same seed gives the same drawings."""
import math
import os
import random
import subprocess
import sys

import networkx as nx

WORDS = ["read", "check", "store", "pick", "pack", "ship", "bill", "order", "stock", "route",
         "load", "scan", "sort", "post", "wait", "done", "start", "retry", "log", "send"]


def graphviz(folder):
    rng = random.Random(7)
    graphs = {
        "gv-process": [(0, 1), (1, 2), (2, 3), (2, 4), (3, 5), (4, 5), (5, 6), (6, 1), (6, 7)],
        "gv-states": [(i, (i + 1) % 8) for i in range(8)] + [(0, 4), (2, 6), (1, 5)],
        "gv-tree": [(i, (i - 1) // 2) for i in range(1, 15)],
        "gv-mesh": [(r * 5 + c, r * 5 + c + 1) for r in range(5) for c in range(4)]
        + [(r * 5 + c, r * 5 + c + 5) for r in range(4) for c in range(5)],
    }
    for n, m, name in [(20, 30, "gv-random20"), (30, 45, "gv-random30"), (40, 70, "gv-random40"),
                       (12, 20, "gv-random12")]:
        g = nx.gnm_random_graph(n, m, seed=n)
        graphs[name] = list(g.edges())
    for name, edges in graphs.items():
        nodes = sorted({u for e in edges for u in e})
        for overlap in ("true", "false"):
            lines = ["graph G {", "  node [shape=box];"]
            for u in nodes:
                label = rng.choice(WORDS) + ("" if rng.random() < 0.5 else " " + rng.choice(WORDS))
                lines.append(f'  n{u} [label="{label}"];')
            lines += [f"  n{u} -- n{v};" for u, v in edges]
            lines.append("}")
            out = os.path.join(folder, f"{name}-{'overlap' if overlap == 'true' else 'apart'}.dot")
            subprocess.run(["neato", "-Tdot", f"-Goverlap={overlap}", "-Gstart=3", "-o", out],
                           input="\n".join(lines), text=True, check=True)


def networkx_drawings(folder):
    graphs = {
        "nx-karate": nx.karate_club_graph(),
        "nx-lesmis": nx.les_miserables_graph(),
        "nx-florentine": nx.florentine_families_graph(),
        "nx-petersen": nx.petersen_graph(),
        "nx-dodecahedral": nx.dodecahedral_graph(),
        "nx-kite": nx.krackhardt_kite_graph(),
        "nx-tutte": nx.tutte_graph(),
        "nx-frucht": nx.frucht_graph(),
    }
    for name, g in graphs.items():
        g = nx.convert_node_labels_to_integers(nx.Graph(g))
        for e in g.edges:
            g.edges[e].clear()
        for n in g.nodes:
            g.nodes[n].clear()
        pos = nx.kamada_kawai_layout(g) if name.endswith(("dodecahedral", "tutte")) else \
            nx.spring_layout(g, seed=3)
        for n, (x, y) in pos.items():
            g.nodes[n]["x"] = float(x)
            g.nodes[n]["y"] = float(y)
        nx.write_graphml(g, os.path.join(folder, name + ".graphml"))


def plain_graphml(path, nodes, edges, extra_edge_keys=()):
    """nodes: id -> (x, y, w, h[, attrs]); edges: (u, v, bends, attrs)."""
    keys = ['<key id="x" for="node" attr.name="x" attr.type="double"/>',
            '<key id="y" for="node" attr.name="y" attr.type="double"/>',
            '<key id="w" for="node" attr.name="width" attr.type="double"/>',
            '<key id="h" for="node" attr.name="height" attr.type="double"/>',
            '<key id="b" for="edge" attr.name="bends" attr.type="string"/>',
            '<key id="s" for="all" attr.name="strength" attr.type="double"/>',
            '<key id="f" for="edge" attr.name="bendable" attr.type="boolean">'
            '<default>false</default></key>']
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">'] + keys + \
          ['<graph edgedefault="undirected">']
    for n, (x, y, w, h, attrs) in nodes.items():
        data = f'<data key="x">{x:.3f}</data><data key="y">{y:.3f}</data>' \
               f'<data key="w">{w}</data><data key="h">{h}</data>'
        if "strength" in attrs:
            data += f'<data key="s">{attrs["strength"]:.3f}</data>'
        out.append(f'<node id="{n}">{data}</node>')
    for i, (u, v, bends, attrs) in enumerate(edges):
        data = ""
        if bends:
            data += '<data key="b">' + " ".join(f"{x:.3f},{y:.3f}" for x, y in bends) + "</data>"
        if "strength" in attrs:
            data += f'<data key="s">{attrs["strength"]:.3f}</data>'
        if attrs.get("bendable"):
            data += '<data key="f">true</data>'
        out.append(f'<edge id="e{i}" source="{u}" target="{v}">{data}</edge>')
    out += ["</graph>", "</graphml>"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def grids_and_triangulations(folder):
    import numpy as np
    from scipy.spatial import Delaunay
    rng = random.Random(11)
    for rows, cols, size, name in [(5, 5, 10, "grid5"), (8, 8, 12, "grid8"), (10, 10, 8, "grid10"),
                                   (6, 12, 20, "grid6x12")]:
        nodes, edges = {}, []
        for r in range(rows):
            for c in range(cols):
                nodes[f"n{r}_{c}"] = (c * 50 + rng.uniform(-15, 15), r * 50 + rng.uniform(-15, 15),
                                      size, size, {})
                if c + 1 < cols:
                    edges.append((f"n{r}_{c}", f"n{r}_{c + 1}", [], {}))
                if r + 1 < rows:
                    edges.append((f"n{r}_{c}", f"n{r + 1}_{c}", [], {}))
        plain_graphml(os.path.join(folder, f"jit-{name}.graphml"), nodes, edges)
    for count, size, name, strengths, bendable in [(40, 6, "tri40", False, False),
                                                   (100, 10, "tri100", False, False),
                                                   (150, 4, "tri150", False, True),
                                                   (300, 8, "tri300", False, False),
                                                   (300, 8, "tri300-strengths", True, True)]:
        points = [(rng.uniform(0, 1000), rng.uniform(0, 1000)) for _ in range(count)]
        tri = Delaunay(np.array(points))
        pairs = set()
        for simplex in tri.simplices:
            for i in range(3):
                a, b = sorted((int(simplex[i]), int(simplex[(i + 1) % 3])))
                pairs.add((a, b))
        nodes = {f"n{i}": (x, y, size, size,
                           {"strength": rng.uniform(0.2, 10)} if strengths else {})
                 for i, (x, y) in enumerate(points)}
        edges = []
        for a, b in sorted(pairs):
            attrs = {"strength": rng.uniform(0.2, 10)} if strengths else {}
            if bendable and rng.random() < 0.1:
                attrs["bendable"] = True
            edges.append((f"n{a}", f"n{b}", [], attrs))
        plain_graphml(os.path.join(folder, f"{name}.graphml"), nodes, edges)


YED_HEAD = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:y="http://www.yworks.com/xml/graphml">
  <key for="node" id="d1" yfiles.type="nodegraphics"/>
  <key for="edge" id="d2" attr.name="bendable" attr.type="boolean"><default>false</default></key>
  <key for="edge" id="d3" yfiles.type="edgegraphics"/>
  <graph edgedefault="directed" id="G">
"""


def yed(path, nodes, edges):
    """nodes: id -> (x, y, w, h, label) with (x, y) the top-left corner in screen coordinates;
    edges: (u, v, points, bendable)."""
    out = [YED_HEAD]
    for n, (x, y, w, h, label) in nodes.items():
        out.append(f'    <node id="{n}"><data key="d1"><y:ShapeNode>'
                   f'<y:Geometry height="{h}" width="{w}" x="{x}" y="{y}"/>'
                   f'<y:NodeLabel>{label}</y:NodeLabel></y:ShapeNode></data></node>\n')
    for i, (u, v, points, bendable) in enumerate(edges):
        pts = "".join(f'<y:Point x="{px}" y="{py}"/>' for px, py in points)
        flag = '<data key="d2">true</data>' if bendable else ""
        out.append(f'    <edge id="e{i}" source="{u}" target="{v}">{flag}<data key="d3">'
                   f'<y:PolyLineEdge><y:Path sx="0.0" sy="0.0" tx="0.0" ty="0.0">{pts}</y:Path>'
                   f'</y:PolyLineEdge></data></edge>\n')
    out.append("  </graph>\n</graphml>\n")
    with open(path, "w") as f:
        f.write("".join(out))


def yed_drawings(folder):
    rng = random.Random(5)
    # An org chart: levels 120 apart, boxes 100 x 40.
    nodes, edges = {}, []
    nodes["ceo"] = (400, 0, 100, 40, "CEO")
    for i in range(3):
        nodes[f"vp{i}"] = (100 + 300 * i, 120, 100, 40, f"VP {i}")
        edges.append(("ceo", f"vp{i}", [(450, 90), (150 + 300 * i, 90)], False))
        for j in range(3):
            nodes[f"m{i}{j}"] = (10 + 300 * i + 95 * j, 240, 80, 40, f"M {i}.{j}")
            edges.append((f"vp{i}", f"m{i}{j}", [(150 + 300 * i, 210), (50 + 300 * i + 95 * j, 210)],
                          False))
    yed(os.path.join(folder, "yed-org.graphml"), nodes, edges)
    # A hand-drawn network of towns with a bendable ring road.
    nodes, edges = {}, []
    for i in range(10):
        a = 2 * math.pi * i / 10
        nodes[f"t{i}"] = (300 * math.cos(a) + rng.uniform(-30, 30), 300 * math.sin(a) + rng.uniform(-30, 30),
                          30, 30, f"T{i}")
    for i in range(5):
        a = 2 * math.pi * i / 5 + 0.3
        nodes[f"c{i}"] = (120 * math.cos(a), 120 * math.sin(a), 20, 20, f"C{i}")
    for i in range(10):
        j = (i + 1) % 10
        (x1, y1), (x2, y2) = nodes[f"t{i}"][:2], nodes[f"t{j}"][:2]
        mid = ((x1 + x2) / 2 * 1.1 + 15, (y1 + y2) / 2 * 1.1 + 15)
        edges.append((f"t{i}", f"t{j}", [mid], True))
        edges.append((f"t{i}", f"c{i // 2}", [], False))
    for i in range(5):
        edges.append((f"c{i}", f"c{(i + 1) % 5}", [], False))
    yed(os.path.join(folder, "yed-towns.graphml"), nodes, edges)
    # A flow chart drawn on a grid of 160 x 100 with orthogonal bends.
    nodes, edges = {}, []
    for r in range(5):
        for c in range(3):
            if (r + c) % 4 == 3:
                continue
            nodes[f"s{r}{c}"] = (160 * c, 100 * r, 90, 36, f"step {r}{c}")
    ids = list(nodes)
    for a, b in zip(ids, ids[1:]):
        (x1, y1), (x2, y2) = nodes[a][:2], nodes[b][:2]
        pts = [] if y1 == y2 or x1 == x2 else [(x1 + 45, y2 + 18)]
        edges.append((a, b, pts, False))
    edges.append((ids[0], ids[-1], [(-80, 18), (-80, 418)], True))
    yed(os.path.join(folder, "yed-flow.graphml"), nodes, edges)
    # A small hand-drawn mesh with uneven edges and a few crossings.
    nodes, edges = {}, []
    for i in range(16):
        nodes[f"h{i}"] = (rng.uniform(0, 600), rng.uniform(0, 400), rng.choice([30, 40, 60]), 30, f"H{i}")
    for i in range(16):
        for j in rng.sample(range(16), 2):
            if j != i:
                edges.append((f"h{i}", f"h{j}", [], rng.random() < 0.2))
    yed(os.path.join(folder, "yed-hand.graphml"), nodes, edges)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    graphviz(folder)
    networkx_drawings(folder)
    grids_and_triangulations(folder)
    yed_drawings(folder)


if __name__ == "__main__":
    main()
