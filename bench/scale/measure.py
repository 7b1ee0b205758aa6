#!/usr/bin/env python3
"""Lays out every drawing of a folder (see make-corpus.py) with Orvane through the grevel
command and prints, per drawing, the scale factor (median edge length after / before), the
growth at which no two of the input's node boxes would overlap, the spread of the edge
lengths (standard deviation / mean) and the node overlaps before and after, the iterations
made by the run and by the trials that chose delta, and the wall-clock seconds.

    measure.py GREVEL FOLDER [--label NAME] [--reader GREVEL] [-- EXTRA ARGUMENTS FOR grevel layout]

Drawings whose file has a "bendable" edge attribute get -p "bendable edges=bendable"; those
with a "strength" attribute get -p strength=strength. The input's geometry is read back
through the command too (one iteration at a vanishing delta), so that every format is
measured alike; --reader names the command that does that (by default GREVEL, which
must then know --keep-bends), so that an older command can be measured too."""
import json
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def geometry(path):
    with open(path) as f:
        data = json.load(f)
    nodes = {n["id"]: (n["x"], n["y"], n.get("width", 1.0), n.get("height", 1.0))
             for n in data["nodes"]}
    edges = [(l["source"], l["target"], l.get("bends", [])) for l in data["links"]]
    return nodes, edges


def lengths(nodes, edges):
    out = []
    for s, t, _ in edges:
        (x1, y1, _, _), (x2, y2, _, _) = nodes[s], nodes[t]
        d = math.hypot(x2 - x1, y2 - y1)
        if d > 0:
            out.append(d)
    return out


def overlaps(nodes):
    boxes = list(nodes.values())
    count = 0
    for i in range(len(boxes)):
        x1, y1, w1, h1 = boxes[i]
        for j in range(i + 1, len(boxes)):
            x2, y2, w2, h2 = boxes[j]
            if abs(x1 - x2) < (w1 + w2) / 2 and abs(y1 - y2) < (h1 + h2) / 2:
                count += 1
    return count


def bend_figures(edges, nodes, bendable_ids):
    """Bends per edge and total turning angle (radians) over the given edges."""
    bends = 0
    turning = 0.0
    for index in bendable_ids:
        s, t, points = edges[index]
        path = [nodes[s][:2]] + [tuple(p[:2]) for p in points] + [nodes[t][:2]]
        bends += len(points)
        for a, b, c in zip(path, path[1:], path[2:]):
            u = (b[0] - a[0], b[1] - a[1])
            v = (c[0] - b[0], c[1] - b[1])
            if math.hypot(*u) == 0 or math.hypot(*v) == 0:
                continue
            turning += abs(math.atan2(u[0] * v[1] - u[1] * v[0], u[0] * v[0] + u[1] * v[1]))
    return bends, turning


def growth_needed(nodes):
    """The factor by which the input must be scaled until no two node boxes overlap (1 or
    less when none does): how far the drawing must grow at most for its sizes."""
    boxes = list(nodes.values())
    need = 0.0
    for i in range(len(boxes)):
        x1, y1, w1, h1 = boxes[i]
        for j in range(i + 1, len(boxes)):
            x2, y2, w2, h2 = boxes[j]
            dx, dy = abs(x1 - x2), abs(y1 - y2)
            across = (w1 + w2) / 2 / dx if dx > 0 else math.inf
            along = (h1 + h2) / 2 / dy if dy > 0 else math.inf
            need = max(need, min(across, along))
    return need


def run(grevel, source, target, arguments):
    """Seconds, iterations made (repeated blocks included), the trials' iterations and
    the summary line of one layout."""
    command = [grevel, "layout", "Orvane", source, "-o", target] + arguments
    start = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {result.stderr.strip()}")
    summary = result.stderr.strip().splitlines()[-1]
    made = re.search(r"; (\d+) iterations;", summary)
    trials = re.search(r"in \d+ trials?, (\d+) iterations", summary)
    return (seconds, int(made.group(1)) if made else 0, int(trials.group(1)) if trials else 0,
            summary)


def attributes_of(path):
    with open(path, errors="replace") as f:
        text = f.read()
    extra = []
    if re.search(r'attr\.name="bendable"|\bbendable\s*=', text):
        extra += ["-p", "bendable edges=bendable"]
    if re.search(r'attr\.name="strength"|\bstrength\s*=', text):
        extra += ["-p", "strength=strength"]
    return extra


def main():
    arguments = sys.argv[1:]
    extra = []
    if "--" in arguments:
        extra = arguments[arguments.index("--") + 1:]
        arguments = arguments[:arguments.index("--")]
    label = "run"
    if "--label" in arguments:
        i = arguments.index("--label")
        label = arguments[i + 1]
        del arguments[i:i + 2]
    reader = None
    if "--reader" in arguments:
        i = arguments.index("--reader")
        reader = arguments[i + 1]
        del arguments[i:i + 2]
    grevel, folder = arguments
    reader = reader or grevel
    print(f"| drawing ({label}) | nodes | scale | growth needed | spread before | spread after "
          f"| overlaps before | overlaps after | bends/bendable edge before → after "
          f"| turning before → after | iterations | trial iterations | seconds | summary |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(folder)):
            source = os.path.join(folder, name)
            own = attributes_of(source)
            before_file = os.path.join(work, "before.json")
            after_file = os.path.join(work, "after.json")
            run(reader, source, before_file,
                ["-p", "delta=1e-12", "-p", "nb iterations=1", "--keep-bends"] + own)
            try:
                seconds, iterations, trials, summary = run(grevel, source, after_file, own + extra)
            except RuntimeError as error:
                print(f"| {name} | | failed: {error} |")
                continue
            nodes0, edges0 = geometry(before_file)
            nodes1, edges1 = geometry(after_file)
            l0, l1 = lengths(nodes0, edges0), lengths(nodes1, edges1)
            scale = statistics.median(l1) / statistics.median(l0)
            spread0 = statistics.pstdev(l0) / statistics.mean(l0)
            spread1 = statistics.pstdev(l1) / statistics.mean(l1)
            with open(source, errors="replace") as f:
                has_bendable = "bendable" in f.read()
            bendable = []
            if has_bendable:
                with open(after_file) as f:
                    links = json.load(f)["links"]
                bendable = [i for i, l in enumerate(links) if l.get("bendable") in (True, 1, "true")]
            b0, t0 = bend_figures(edges0, nodes0, bendable)
            b1, t1 = bend_figures(edges1, nodes1, bendable)
            per = (lambda b: f"{b / len(bendable):.2f}") if bendable else (lambda b: "-")
            bends = f"{per(b0)} → {per(b1)}" if bendable else "-"
            turning = f"{t0:.1f} → {t1:.1f}" if bendable else "-"
            note = re.sub(r".*?\(wall clock [^)]*\)", "", summary)
            print(f"| {name} | {len(nodes0)} | {scale:.2f} | {growth_needed(nodes0):.2f} | "
                  f"{spread0:.2f} | {spread1:.2f} | {overlaps(nodes0)} | {overlaps(nodes1)} | "
                  f"{bends} | {turning} | {iterations} | {trials} | {seconds:.2f} | "
                  f"{note.strip('; ')} |", flush=True)


if __name__ == "__main__":
    main()
