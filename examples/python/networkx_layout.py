"""Tidies a networkx drawing with Orvane and draws it before and after.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/networkx_layout.py out.svg
"""

import sys

import networkx as nx

import grevel

G = nx.les_miserables_graph()
# A drawing to start from, scaled so that nodes of size 1 fit between its edges.
pos = {n: (200 * x, 200 * y) for n, (x, y) in nx.spring_layout(G, seed=7).items()}
# Two edges the layout may let nodes cross: the ones that reach farthest.
longest = sorted(G.edges, key=lambda e: -abs(complex(*pos[e[0]]) - complex(*pos[e[1]])))[:2]

result = grevel.layout(G, pos, crossable=longest, nb_iterations=100)
print(result)

picture = grevel.draw(G, result, crossable=longest, compare=pos, titles=("spring_layout", "Orvane"))
picture.save(sys.argv[1] if len(sys.argv) > 1 else "networkx_layout.svg")
