import os
import unittest

import igraph
import networkx as nx

import grevel
from support import EXAMPLES, FolderTestCase, jittered_grid, multigraph_drawing, run_command


def typed(data):
    return {k: (type(v).__name__, v) for k, v in data.items()}


class Reading(FolderTestCase):
    def test_example_files_come_with_typed_attributes_and_their_drawing(self):
        road = grevel.read(os.path.join(EXAMPLES, "drawings", "ring-road.graphml"))
        self.assertIs(type(road), nx.Graph)
        self.assertEqual(typed(road.nodes["o0"]), {
            "x": ("float", 88.6), "y": ("float", -2.8), "width": ("float", 6.0),
            "height": ("float", 4.0), "label": ("str", "O0"), "population": ("int", 1)})
        self.assertEqual(road.edges["o0", "o1"]["bends"], [(96.6, 25.9)])
        self.assertIs(road.edges["o0", "o1"]["bendable"], True)
        grevel.write(road, self.path("road.json"))
        self.assertEqual(grevel.read(self.path("road.json")).edges["o0", "o1"]["id"], "e0")

        chart = grevel.read(os.path.join(EXAMPLES, "drawings", "yed-order-process.graphml"))
        self.assertIs(type(chart), nx.DiGraph)
        # yEd's downward y comes up, as in every format.
        self.assertEqual((chart.nodes["start"]["x"], chart.nodes["start"]["y"]), (40.0, -15.0))

        mesh = grevel.read(os.path.join(EXAMPLES, "drawings", "neato-mesh.dot"))
        self.assertEqual((mesh.number_of_nodes(), mesh.number_of_edges()), (49, 94))
        self.assertEqual(mesh.nodes["n0_0"]["width"], 27.0)  # inches to points

    def test_bends_of_undirected_edges_run_from_the_end_networkx_lists_first(self):
        path = self.path("turned.json")
        with open(path, "w") as f:
            f.write('{"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "b", "x": 3, "y": 3}],'
                    ' "links": [{"source": "b", "target": "a", "bends": [[2, 2], [1, 1]]}]}')
        G = grevel.read(path)
        self.assertEqual(list(G.edges), [("a", "b")])
        self.assertEqual(G.edges["a", "b"]["bends"], [(1.0, 1.0), (2.0, 2.0)])

    def test_attributes_named_like_fields_of_the_formats_are_kept(self):
        # igraph keeps the GraphML ids of what it reads as an attribute "id".
        G = nx.Graph()
        G.add_node("a", x=0.0, y=0.0, id="A")
        G.add_node("b", x=1.0, y=0.0, id="B")
        G.add_edge("a", "b", source="survey", target="depot")
        path = self.path("fields.graphml")
        grevel.write(G, path)
        back = grevel.read(path)
        self.assertEqual(dict(back.nodes(data="id")), {"a": "A", "b": "B"})
        self.assertEqual(back.edges["a", "b"], {"source": "survey", "target": "depot"})

        with open(path, "w") as f:
            f.write('<graphml><key id="k" for="node" attr.name="id" attr.type="string"/>'
                    '<key id="x" for="node" attr.name="x" attr.type="double"/>'
                    '<key id="y" for="node" attr.name="y" attr.type="double"/>'
                    '<graph edgedefault="undirected">'
                    '<node id="a"><data key="x">0</data><data key="y">0</data>'
                    '<data key="k">A</data></node>'
                    '<node id="c"><data key="x">1</data><data key="y">1</data></node>'
                    '</graph></graphml>')
        self.assertEqual(dict(grevel.read(path).nodes(data="id")), {"a": "A", "c": None})

    def test_bad_files_give_the_commands_message(self):
        bad = self.path("bad.json")
        with open(bad, "w") as f:
            f.write('{"nodes": [{"id": "a", "x": 1}], "links": []}')
        with self.assertRaisesRegex(ValueError, 'bad.json:1: node "a": has no position'):
            grevel.read(bad)
        with self.assertRaises(FileNotFoundError):
            grevel.read(self.path("missing.graphml"))
        with self.assertRaises(IsADirectoryError):
            grevel.read(self.folder)
        with self.assertRaisesRegex(ValueError, "unknown file format"):
            grevel.read(__file__)
        with self.assertRaisesRegex(ValueError, 'unknown format "png"'):
            grevel.read(bad, format="png")


class Writing(FolderTestCase):
    def test_round_trips_keep_types_keys_loops_and_bends_in_every_format(self):
        M = multigraph_drawing()
        M.graph["title"] = "roads"
        M.nodes[0].update(name="zero", rank=3, score=0.5, capital=True)
        M.edges[0, 1, "a"].update(weight=2.5, toll=False)
        for extension in ("graphml", "json", "dot"):
            with self.subTest(extension):
                path = self.path("m." + extension)
                grevel.write(M, path)
                back = grevel.read(path)
                self.assertTrue(back.is_multigraph())
                # Node ids are text in GraphML and DOT files, and keep their type in JSON.
                same = (lambda n: n) if extension == "json" else str
                self.assertEqual(sorted(back.edges(keys=True)),
                                 sorted((same(u), same(v), k) for u, v, k in M.edges(keys=True)))
                self.assertEqual(back.edges[same(0), same(1), "b"]["bends"], [(15.0, -10.0)])
                self.assertEqual(back.graph["title"], "roads")
                if extension != "dot":  # DOT has no types: numbers and flags come back as text
                    self.assertEqual(
                        typed({k: back.nodes[same(0)][k]
                               for k in ("name", "rank", "score", "capital")}),
                        typed({"name": "zero", "rank": 3, "score": 0.5, "capital": True}))
                    self.assertEqual(typed(back.edges[same(0), same(1), "a"]),
                                     {"weight": ("float", 2.5), "toll": ("bool", False)})
        # GML has no edge ids and no truth values: the edges come back with keys of their own.
        path = self.path("m.gml")
        grevel.write(M, path)
        back = grevel.read(path)
        self.assertEqual(sorted(back.edges()), sorted((str(u), str(v)) for u, v in M.edges()))
        self.assertEqual([d["bends"] for _, _, d in back.edges(data=True) if "bends" in d],
                         [[(15.0, -10.0)]])
        self.assertEqual(typed({k: back.nodes["0"][k] for k in ("name", "rank", "score")}),
                         typed({"name": "zero", "rank": 3, "score": 0.5}))

    def test_networkx_reads_what_is_written_with_its_types(self):
        G = jittered_grid(3)
        G.nodes[4]["width"] = 2.5
        path = self.path("g.graphml")
        grevel.write(G, path, pos={n: (n, -n) for n in G})
        back = nx.read_graphml(path, node_type=int)
        self.assertEqual((back.nodes[4]["x"], back.nodes[4]["y"]), (4.0, -4.0))
        self.assertEqual(back.nodes[4]["width"], G.nodes[4]["width"])
        self.assertIs(back.edges[0, 4]["crossable"], True)
        self.assertIsInstance(back.edges[0, 1]["weight"], float)

    def test_igraph_graphs_are_written_too(self):
        g = igraph.Graph([(0, 1), (1, 2)], directed=True)
        g.vs["x"], g.vs["y"] = [0.0, 1.0, 2.0], [0.0, 0.0, 1.0]
        g.es["kind"] = ["road", "rail"]
        path = self.path("g.json")
        grevel.write(g, path)
        back = grevel.read(path)
        self.assertIs(type(back), nx.DiGraph)
        self.assertEqual(back.edges[1, 2]["kind"], "rail")

    def test_write_errors(self):
        G = nx.path_graph(2)
        G.nodes[0]["pos"] = (0, 0)
        with self.assertRaisesRegex(ValueError, "node 1: has no position"):
            grevel.write(G, self.path("g.graphml"))
        G.nodes[1]["pos"] = (1, 0)
        with self.assertRaisesRegex(ValueError, "unknown file format"):
            grevel.write(G, self.path("g.txt"))
        with self.assertRaises(OSError):
            grevel.write(G, self.path("no-such-folder/g.graphml"))
        self.assertEqual(os.listdir(self.folder), [])


class Drawing(FolderTestCase):
    def test_the_picture_is_the_commands(self):
        G = jittered_grid()
        for n in G:
            G.nodes[n]["label"] = f"n{n}"
        source, target = self.path("g.graphml"), self.path("g.svg")
        nx.write_graphml(G, source)
        run_command("render", source, "-o", target)
        with open(target) as f:
            expected = f.read()
        picture = grevel.draw(G, path=self.path("mine.svg"))
        self.assertEqual(picture.svg, expected)
        self.assertEqual(picture._repr_svg_(), expected)
        with open(self.path("mine.svg")) as f:
            self.assertEqual(f.read(), expected)
        self.assertIn("stroke-dasharray", expected)

    def test_results_and_side_by_side_pictures(self):
        G = jittered_grid(3)
        result = grevel.layout(G, nb_iterations=5)
        self.assertEqual(grevel.draw(G, result).svg,
                         grevel.draw(G, result.pos, bends=result.bends).svg)
        pair = grevel.draw(G, result, compare={n: (d["x"], d["y"])
                           for n, d in G.nodes(data=True)}, titles=("before", "after"))
        self.assertIn("before", pair.svg)
        self.assertIn("after", pair.svg)
        pair.save(self.path("pair.png"))
        with open(self.path("pair.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        with self.assertRaisesRegex(ValueError, "pictures are SVG, PNG or PDF"):
            pair.save(self.path("pair.jpg"))
        with self.assertRaisesRegex(ValueError, "no boolean edge attribute 'weight'"):
            grevel.draw(G, crossable="weight")


if __name__ == "__main__":
    unittest.main()
