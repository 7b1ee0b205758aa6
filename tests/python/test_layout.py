import copy
import io
import math
import os
import re
import signal
import statistics
import threading
import time
import unittest
from unittest import mock

import igraph
import networkx as nx

import grevel
from support import EXAMPLES, FolderTestCase, jittered_grid, multigraph_drawing, run_command


def bend_points(text):
    """GraphML's "x,y x,y" bends as a list of (x, y)."""
    return [tuple(float(v) for v in p.split(",")[:2]) for p in (text or "").split()]


class SameAsTheCommand(FolderTestCase):
    """A run from Python gives exactly what the command writes for the same drawing."""

    def command_result(self, G, *parameters):
        source, target = self.path("in.graphml"), self.path("out.graphml")
        nx.write_graphml(G, source)
        arguments = []
        for p in parameters:
            arguments += [p] if p.startswith("--") else ["-p", p]
        run_command("layout", "Orvane", source, "-o", target, "--quiet", *arguments)
        return nx.read_graphml(target, force_multigraph=G.is_multigraph())

    def assert_same_drawing(self, pos, bends, expected):
        for n, data in expected.nodes(data=True):
            self.assertEqual(pos[int(n)], (data["x"], data["y"]), f"node {n}")
        if expected.is_multigraph():
            edges = [((int(u), int(v), k), d)
                     for u, v, k, d in expected.edges(keys=True, data=True)]
        else:
            edges = [((int(u), int(v)), d) for u, v, d in expected.edges(data=True)]
        for edge, data in edges:
            backwards = (edge[1], edge[0]) + edge[2:]
            got = bends[edge] if edge in bends else bends.get(backwards, [])[::-1]
            self.assertEqual(got, bend_points(data.get("bends")), f"edge {edge}")

    def test_networkx_and_igraph_drawings_give_the_commands_result_bit_for_bit(self):
        G = jittered_grid()
        far = G.copy()  # map-like coordinates, which the command lays out around their centre
        for data in far.nodes.values():
            data["x"] += 5e6
            data["y"] -= 3e6
        far.edges[2, 3]["bends"] = f"{far.nodes[3]['x'] - 8},{far.nodes[3]['y'] - 9}"
        every = (["nb iterations=40", "delta=12.5", "gamma=3", "crossable edges=crossable",
                  "bendable edges=bendable", "strength=weight"],
                 dict(nb_iterations=40, delta=12.5, gamma=3, crossable="crossable",
                      bendable="bendable", strength="weight"))
        edge_weights = G.copy()  # as networkx gives weights: nodes without, counted as 1
        for data in edge_weights.nodes.values():
            del data["weight"]
        bent = G.copy()  # a bendable edge with bends a short run keeps and does not need
        (x0, y0), (x1, y1) = [(bent.nodes[n]["x"], bent.nodes[n]["y"]) for n in (2, 3)]
        bent.edges[2, 3]["bends"] = " ".join(f"{x0 + (x1 - x0) * t},{y0 + (y1 - y0) * t + 3}"
                                             for t in (0.25, 0.5, 0.75))
        short = (["nb iterations=5", "bendable edges=bendable"],
                 dict(nb_iterations=5, bendable="bendable"))
        cases = [("declared defaults", G, [], {}), ("every parameter", G, *every),
                 ("far from the origin", far, *every),
                 ("strengths of edges only", edge_weights, ["strength=weight"],
                  dict(strength="weight")),
                 ("needless bends removed", bent, short[0], short[1]),
                 ("every bend kept", bent, short[0] + ["--keep-bends"],
                  dict(short[1], keep_bends=True))]
        for name, drawing, command_parameters, keywords in cases:
            with self.subTest(name):
                expected = self.command_result(drawing, *command_parameters)
                result = grevel.layout(drawing, **keywords)
                self.assert_same_drawing(result.pos, result.bends, expected)

                g = igraph.Graph.from_networkx(drawing)
                from_igraph = grevel.layout(g, **keywords)
                self.assertIsInstance(from_igraph.pos, igraph.Layout)
                pos = {i: tuple(p) for i, p in enumerate(from_igraph.pos.coords)}
                bends = {g.es[i].tuple: points for i, points in from_igraph.bends.items()}
                self.assert_same_drawing(pos, bends, expected)

    def test_the_result_is_the_same_on_any_number_of_threads(self):
        G = jittered_grid(33)  # large enough for the run to use its threads
        expected = self.command_result(G, "nb iterations=12", "delta=20", "--threads=3")
        for threads in (1, 4, None):
            with self.subTest(threads=threads):
                result = grevel.layout(G, nb_iterations=12, delta=20, threads=threads)
                self.assert_same_drawing(result.pos, result.bends, expected)

    def test_a_read_graph_written_back_is_laid_out_as_the_command_lays_out_that_file(self):
        # Edges of an undirected graph run from their first end in networkx's order, which
        # is not always the file's: their bends must be turned with them.
        road = grevel.read(os.path.join(EXAMPLES, "drawings", "ring-road.graphml"))
        source, target = self.path("road.graphml"), self.path("out.json")
        grevel.write(road, source)
        run_command("layout", "Orvane", source, "-o", target, "--quiet",
                    "-p", "nb iterations=30", "-p", "delta=15", "-p", "bendable edges=bendable")
        expected = grevel.read(target)
        result = grevel.layout(road, nb_iterations=30, delta=15, bendable="bendable")
        self.assertEqual(result.pos, {n: (d["x"], d["y"]) for n, d in expected.nodes(data=True)})
        self.assertEqual(result.bends, {e: d.get("bends", []) for e, d in expected.edges.items()
                                        if "bends" in d or e in result.bends})

    def test_the_scale_is_the_commands_median_distance_between_edge_ends(self):
        # Every edge bent out of its way, and the bends kept: a length through the bends
        # would give another median than the distance between the edges' ends.
        G = jittered_grid()
        for u, v, data in G.edges(data=True):
            (x0, y0), (x1, y1) = [(G.nodes[n]["x"], G.nodes[n]["y"]) for n in (u, v)]
            data["bends"] = f"{(x0 + x1) / 2 + 6},{(y0 + y1) / 2 + 6}"
        source = self.path("bent.graphml")
        nx.write_graphml(G, source)
        done = run_command("layout", "Orvane", source, "-o", self.path("out.graphml"),
                           "--keep-bends", "-p", "nb iterations=20")
        reported = re.search(r"scale ×([0-9.]+)", done.stderr).group(1)
        result = grevel.layout(G, nb_iterations=20, keep_bends=True)
        self.assertEqual(f"{result.scale:.3g}", reported)

        def median_length(pos, bends):
            def length(u, v):
                path = [pos[u], *bends.get((u, v), []), pos[v]]
                return sum(math.dist(a, b) for a, b in zip(path, path[1:]))
            return statistics.median(length(u, v) for u, v in G.edges)
        before = {n: (d["x"], d["y"]) for n, d in G.nodes(data=True)}
        centres = median_length(result.pos, {}) / median_length(before, {})
        # The layout's coordinates are single precision.
        self.assertAlmostEqual(result.scale, centres, delta=1e-6)
        bends_before = {e: bend_points(d["bends"]) for e, d in G.edges.items()}
        through_bends = (median_length(result.pos, result.bends)
                         / median_length(before, bends_before))
        self.assertGreater(abs(through_bends - centres), 0.01)

    def test_multigraph_with_parallel_edges_and_a_self_loop(self):
        M = multigraph_drawing()
        expected = self.command_result(M, "nb iterations=30", "delta=20")
        result = grevel.layout(M, nb_iterations=30, delta=20)
        self.assertIn((0, 1, "b"), result.bends)
        self.assertTrue(set(result.bends) <= set(M.edges(keys=True)))
        self.assert_same_drawing(result.pos, result.bends, expected)


class Arguments(unittest.TestCase):
    def test_the_drawing_is_taken_from_every_form_and_the_graph_left_alone(self):
        G = jittered_grid(3)
        before = copy.deepcopy(dict(G.nodes(data=True))), copy.deepcopy(list(G.edges(data=True)))
        from_attributes = grevel.layout(G, nb_iterations=5)
        pos = {n: (d["x"], d["y"]) for n, d in G.nodes(data=True)}
        sizes = {n: (d["width"], d["height"]) for n, d in G.nodes(data=True)}
        bends = {(1, 2): bend_points(G.edges[1, 2]["bends"])[::-1]}  # from the other end
        H = nx.Graph()
        H.add_nodes_from(G)
        H.add_edges_from(G.edges)
        from_arguments = grevel.layout(H, pos, sizes=sizes, bends=bends, nb_iterations=5)
        self.assertEqual(from_attributes.pos, from_arguments.pos)
        self.assertEqual(from_attributes.bends[1, 2], from_arguments.bends[1, 2])
        self.assertEqual(before, (dict(G.nodes(data=True)), list(G.edges(data=True))))

        with_pos = H.copy()
        nx.set_node_attributes(with_pos, pos, "pos")
        result = grevel.layout(with_pos, sizes=sizes, bends=bends, nb_iterations=5,
                               inplace=True)
        self.assertEqual(result.pos, from_attributes.pos)
        self.assertEqual(nx.get_node_attributes(with_pos, "pos"), result.pos)
        self.assertEqual(with_pos.edges[1, 2]["bends"], result.bends[1, 2])

    def test_igraph_results_written_in_place(self):
        g = igraph.Graph.from_networkx(jittered_grid(3))
        before = g.vs["x"]
        result = grevel.layout(g, nb_iterations=5)
        self.assertEqual(g.vs["x"], before)
        grevel.layout(g, nb_iterations=5, inplace=True)
        self.assertEqual(list(zip(g.vs["x"], g.vs["y"])), [tuple(p) for p in result.pos])

    def test_selections_and_strengths_as_functions_collections_and_names(self):
        G = jittered_grid(3)
        crossable = [e for e, d in G.edges.items() if d["crossable"]]
        by_name = grevel.layout(G, nb_iterations=10, crossable="crossable", strength="weight")
        by_function = grevel.layout(G, nb_iterations=10, crossable=lambda e: e in crossable,
                                    strength={**nx.get_node_attributes(G, "weight"),
                                              **nx.get_edge_attributes(G, "weight")})
        by_collection = grevel.layout(G, nb_iterations=10, crossable=crossable,
                                      params={"strength": "weight"})
        self.assertEqual(by_name.pos, by_function.pos)
        self.assertEqual(by_name.pos, by_collection.pos)

    def test_result_reports_the_run(self):
        calls = []
        G = jittered_grid(3)
        result = grevel.layout(G, nb_iterations=7, delta=6.5, gamma=2,
                               progress=lambda *call: calls.append(call))
        self.assertEqual((result.iterations, result.delta, result.gamma, result.stopped),
                         (7, 6.5, 2, False))
        self.assertGreater(result.scale, 0)
        self.assertTrue(all(t is not None and t >= 0 for t in
                            (result.preproc_time, result.main_cycle_time, result.total_time,
                             result.wall_time, result.setup_time)))
        self.assertEqual(calls[-1][:2], (7, 7))
        self.assertIn("Orvane", calls[-1][2])

    def test_third_party_plug_in_on_the_plug_in_path(self):
        G = nx.path_graph(3)
        result = grevel.layout(G, {n: (n, 0) for n in G}, "Step Layout", delta=2,
                               nb_iterations=3)
        self.assertEqual(result.pos, {0: (6.0, 0.0), 1: (7.0, 0.0), 2: (8.0, 0.0)})
        # Described as the command describes it, with the direction of each parameter.
        step = next(a for a in grevel.algorithms() if a["name"] == "Step Layout")
        directions = {p["name"]: p["direction"] for p in step["parameters"]}
        self.assertEqual((directions["delta"], directions["shift made"]), ("in", "out"))


class Errors(unittest.TestCase):
    def test_bad_requests_raise_value_errors_that_say_what_is_accepted(self):
        G = jittered_grid(3)
        cases = [
            (dict(algorithm="Nope"), 'no layout algorithm named "Nope"; the layout algorithms are'),
            (dict(algorithm="Connected Component"), "is not a layout algorithm"),
            (dict(colour=3), 'Orvane has no parameter "colour"; its parameters are'),
            (dict(nb_iterations=-1), 'parameter "nb iterations" needs a whole number from 0 to'),
            (dict(nb_iterations=2.5), '"nb iterations"'),
            (dict(delta=math.nan), 'parameter "delta" needs a finite number'),
            (dict(delta=math.inf), 'parameter "delta" needs a finite number'),
            (dict(delta="ten"), 'parameter "delta" needs a finite number (double), and "ten"'),
            (dict(delta=0), 'parameter "delta", the ideal edge length, must be greater than 0'),
            (dict(delta=[1]), 'parameter "delta" takes a number'),
            (dict(crossable="weight"), 'the graph\'s boolean attributes are "bendable", '
                                       '"crossable"'),
            (dict(strength="nothing"), 'needs the name of a numeric attribute'),
            (dict(strength="weight", params={"strength": "weight"}), "more than once"),
            (dict(pos={0: (0, 0)}), "node 1: has no position"),
            (dict(pos="nothing"), "node 0: has no position"),
            (dict(pos={n: (math.inf, 0) for n in G}), "node 0: position (inf, 0)"),
            (dict(pos={n: ("a", 0) for n in G}), "node 0: position ('a', 0) is not a pair"),
            (dict(sizes={0: (1, -2)}), "node 0: negative height -2"),
            (dict(sizes=math.nan), "node 0: width nan is not a finite number"),
            (dict(bends={(0, 8): [(1, 1)]}), "(0, 8), which is not an edge"),
            (dict(bends={(0, 1): [(1, math.nan)]}), "edge (0, 1): bend (1, nan)"),
            (dict(crossable=[(0, 7)]), "(0, 7) is not an edge"),
            (dict(threads=0), "threads must be a whole number of 1 or more, not 0"),
            (dict(threads=1.5), "threads must be a whole number of 1 or more"),
        ]
        for keywords, message in cases:
            with self.subTest(keywords=keywords):
                with self.assertRaises(ValueError) as raised:
                    grevel.layout(G, **keywords)
                self.assertIn(message, str(raised.exception))

    def test_igraph_nodes_are_named_by_index(self):
        g = igraph.Graph([(0, 1), (1, 2)])
        g.vs["x"] = [0.0, 1.0, None]
        g.vs["y"] = [0.0, 1.0, 2.0]
        with self.assertRaisesRegex(ValueError, "node 2: has no position"):
            grevel.layout(g)
        with self.assertRaisesRegex(ValueError, "the layout has 2 positions for 3 nodes"):
            grevel.layout(g, igraph.Layout([[0, 0], [1, 1]]))

    def test_failures_of_the_run(self):
        G = nx.path_graph(3)
        pos = {n: (n, 0) for n in G}
        with self.assertRaisesRegex(RuntimeError, "^Step Layout failed: asked to fail$"):
            grevel.layout(G, pos, "Step Layout", fail=True)

        def broken(step, total, comment):
            raise ZeroDivisionError("in the callback")

        with self.assertRaisesRegex(ZeroDivisionError, "in the callback"):
            grevel.layout(G, pos, "Step Layout", progress=broken)
        with self.assertRaises(TypeError):
            grevel.layout("not a graph")


class Threads(unittest.TestCase):
    def test_runs_in_several_threads_at_once_give_the_result_of_one(self):
        G = jittered_grid()
        alone = grevel.layout(G, nb_iterations=20).pos
        results = []
        threads = [threading.Thread(target=lambda: results.append(
            grevel.layout(G, nb_iterations=20).pos)) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(results, [alone] * 3)


class Interrupts(unittest.TestCase):
    """Ctrl-C while the run goes on in the library, the GIL released."""

    def test_one_ctrl_c_stops_the_run_and_gives_the_drawing_reached(self):
        G = nx.path_graph(3)

        def press():
            time.sleep(0.3)
            signal.raise_signal(signal.SIGINT)

        presser = threading.Thread(target=press)
        presser.start()
        try:
            result = grevel.layout(G, {n: (n, 0) for n in G}, "Step Layout", delta=1,
                                   nb_iterations=2000, pause=10)
        finally:
            presser.join()
        self.assertTrue(result.stopped)
        self.assertLess(result.iterations, 2000)
        self.assertEqual(result.pos[0], (float(result.iterations), 0.0))

    def test_a_second_ctrl_c_cancels_the_run(self):
        # Ctrl-C comes while iteration 4 runs; at its report the run is asked to stop, and
        # the progress function's KeyboardInterrupt right after is the second press.
        G = nx.path_graph(2)
        pressers = []

        def progress(step, total, comment):
            if step == 3:
                pressers.append(threading.Timer(0.01, signal.raise_signal, [signal.SIGINT]))
                pressers[-1].start()
            elif step == 4:
                raise KeyboardInterrupt

        try:
            with self.assertRaises(KeyboardInterrupt):
                grevel.layout(G, {0: (0, 0), 1: (1, 0)}, "Step Layout", nb_iterations=50,
                              pause=200, progress=progress)
        finally:
            for presser in pressers:
                presser.join()

    def test_keyboard_interrupt_raised_by_the_progress_callback_stops_too(self):
        def stop_at_three(step, total, comment):
            if step == 3:
                raise KeyboardInterrupt

        G = nx.path_graph(2)
        result = grevel.layout(G, {0: (0, 0), 1: (1, 0)}, "Step Layout", delta=1,
                               nb_iterations=50, progress=stop_at_three)
        self.assertEqual((result.stopped, result.iterations, result.pos[0]),
                         (True, 3, (3.0, 0.0)))

    def test_ctrl_c_during_the_trials_that_choose_delta_ends_them_at_once(self):
        # The trials report as the run does, under a comment that names them. A press during
        # the first ends it and the run stops at once; a second press cancels; any other
        # exception of the progress function ends the trials and no run is made.
        G = jittered_grid(4)

        def presses(at):
            calls = []

            def progress(step, total, comment):
                calls.append((step, total, comment))
                if len(calls) in at:
                    raise at[len(calls)]()
            return calls, progress

        calls, progress = presses({3: KeyboardInterrupt})
        result = grevel.layout(G, progress=progress)
        self.assertEqual((result.stopped, result.iterations), (True, 0))
        trials = [call for call in calls if call[2].startswith("choosing delta")]
        self.assertEqual(trials, [(step, 30, "choosing delta: trial 1 of at most 3")
                                  for step in (0, 1, 2)])
        self.assertEqual(len(calls), 4)  # and one report of the run, which stops

        calls, progress = presses({3: KeyboardInterrupt, 4: KeyboardInterrupt})
        with self.assertRaises(KeyboardInterrupt):
            grevel.layout(G, progress=progress)

        calls, progress = presses({2: ZeroDivisionError})
        with self.assertRaises(ZeroDivisionError):
            grevel.layout(G, progress=progress)
        self.assertEqual(len(calls), 2)


class TextBar(unittest.TestCase):
    """The package's own bar, where tqdm is not installed: the command's line."""

    def test_trials_lead_the_line_and_repeats_are_counted_per_stretch(self):
        from grevel import _progress
        title = "choosing delta: trial 1 of at most 3"
        out = io.StringIO()
        bar = _progress._TextBar(out)
        with mock.patch.dict(os.environ, {"COLUMNS": "140"}):
            bar(3, 30, title)
            for step in (4, 5, 1):  # a repeated stretch, too soon to be drawn
                bar(step, 30, title)
            time.sleep(0.11)
            bar(2, 30, title)
            bar(30, 30, title)
            bar(1, 300, "Orvane: preprocessing.")
        lines = [line.rstrip() for line in out.getvalue().split("\r") if line.strip()]
        self.assertTrue(lines[0].startswith(title + "  [##."), lines[0])
        self.assertIn(" 6% iteration 2 of 30 (5 run in all)  0:00 elapsed", lines[1])
        # The run after the finished trial: its own clock, its own count, no title.
        self.assertEqual(lines[-1], "[....................]   0% iteration 1 of 300  0:00 elapsed, "
                                    "~0:00 left  Orvane: preprocessing.")
        # On 80 columns the title stays and the iteration gives way.
        narrow = io.StringIO()
        with mock.patch.dict(os.environ, {"COLUMNS": "80"}):
            _progress._TextBar(narrow)(3, 30, title)
        self.assertTrue(narrow.getvalue().startswith("\r" + title + "  [##."))
        self.assertNotIn("iteration", narrow.getvalue())


if __name__ == "__main__":
    unittest.main()
