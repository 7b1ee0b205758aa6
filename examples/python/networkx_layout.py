"""Tidies a networkx drawing with Orvane and draws it before and after.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/networkx_layout.py out.svg
"""

import sys

import networkx as nx

import grevel

G = nx.convert_node_labels_to_integers(nx.grid_2d_graph(6, 6))
# Two long edges across the grid, which nodes may cross as the layout moves them.
shortcuts = [(0, 35), (5, 30)]
G.add_edges_from(shortcuts)
# A drawing to start from, scaled so that nodes of size 1 fit between its edges.
pos = {n: (100 * x, 100 * y) for n, (x, y) in nx.spring_layout(G, seed=7).items()}

result = grevel.layout(G, pos, crossable=shortcuts, nb_iterations=300)
print(result)

picture = grevel.draw(G, result, crossable=shortcuts, compare=pos,
                      titles=("spring_layout", "Orvane"))
picture.save(sys.argv[1] if len(sys.argv) > 1 else "networkx_layout.svg")
