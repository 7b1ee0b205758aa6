"""What `grevel.layout` costs beyond the layout itself on a large networkx drawing.

Times `grevel.layout` on a triangulated grid of about 20,000 nodes and 60,000 edges (every
edge with a weight) and takes from it the wall-clock time of the algorithm's run as the
library measures it: what is left is the conversion of the graph in and of the result out,
with the checks of the drawing and the parameters.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/conversion.py [--iterations N]
"""

import argparse
import random
import time

import networkx as nx

import grevel


def triangulated_grid(side, seed=1):
    rng = random.Random(seed)
    G = nx.Graph()
    for r in range(side):
        for c in range(side):
            G.add_node(r * side + c, x=c * 10 + rng.uniform(-2, 2), y=r * 10 + rng.uniform(-2, 2))
    for r in range(side):
        for c in range(side):
            n = r * side + c
            for dr, dc in ((0, 1), (1, 0), (1, 1)):
                if r + dr < side and c + dc < side:
                    G.add_edge(n, (r + dr) * side + c + dc, weight=rng.uniform(0.5, 2))
    return G


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--side", type=int, default=141, help="nodes per side of the grid")
    parser.add_argument("--iterations", type=int, default=300)
    arguments = parser.parse_args()
    G = triangulated_grid(arguments.side)
    start = time.perf_counter()
    result = grevel.layout(G, nb_iterations=arguments.iterations, delta=10)
    total = time.perf_counter() - start
    conversion = total - result.wall_time
    print(f"{G.number_of_nodes()} nodes, {G.number_of_edges()} edges, "
          f"{arguments.iterations} iterations")
    print(f"run {result.wall_time:.3f} s, conversion in and out {conversion:.3f} s: "
          f"{100 * conversion / result.wall_time:.2f}% of the run")


if __name__ == "__main__":
    main()
