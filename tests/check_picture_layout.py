#!/usr/bin/env python3
"""Draws the picture of a run with 500 marks, and of a 400-shot practice
session, through qdrl-host and checks them with an XML parser: every mark at
its place inside the picture, every text inside the picture and clear of
every other text, every label box clear of the others, the legend (at most a
third of the width) listing every mark with its shot, script line and the
limits in force, and for the session the chart of every shot, its limits and
recording switch, and every back wall value drawn.

Each picture is also rendered with rsvg-convert, where it is installed; where
it is not, that check is reported SKIPPED and the others still run. Every file
and every output is read and written as UTF-8, whatever the system's default.

usage: check_picture_layout.py [LAUNCHER...] QDRL_HOST
  (LAUNCHER: a program that runs QDRL_HOST, such as tools/wine-run)
"""
import bisect
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
# A legend entry: "12, line 34: turned back before the orange net".
ENTRY = re.compile(r"^((\d+)(\.\d+)?), line (\d+): ")


def character_width(c):
    """A rough width per unit of font size, a little above DejaVu Sans's."""
    if c in " .,:;'|!ijl":
        return 0.3
    if c.isupper() or c in "mw":
        return 0.85
    return 0.62


def field_to_picture(x, y):
    return 30 + (x + 4096) / 10, 30 + (5420 - y) / 10


def make_script():
    """The script and, in order, each mark it makes: (kind, x, y or None, script line)."""
    # First a long run along the field and back, the filter off: no mark.
    lines = ["ball -2000 -3000 93 0 3000 0", "tick 600", "qdrl_enabled 1", "qdrl_blue 1", "qdrl_orange 1"]
    marks = []
    for i in range(500):
        if i % 50 == 0:
            # The limits change as the run goes on; the legend must follow.
            lines.append(f"qdrl_max_blue {200 + i // 50}")
        if i < 300:
            # Shots too slow at the orange net, a third of them on x = 0.
            x = 0 if i % 3 == 0 else (i * 37) % 1600 - 800
            y = 5050 + (i * 7) % 60
            lines += [f"ball {x} {y} 93 0 1666.67 0", "tick"]
            marks.append(("reversal", x, y, len(lines)))
        elif i < 400:
            x = (i * 53) % 7000 - 3500
            lines += [f"ball {x} -5100 93 0 -1666.67 0", "tick"]
            marks.append(("reversal", x, -5100, len(lines)))
        else:
            x = (i * 29) % 1600 - 800
            sign = 1 if i % 2 == 0 else -1
            lines += [f"ball {x} {sign * 5200} 93 0 {sign * 3000} 0", "tick 2"]
            marks.append(("goal", x, None, len(lines)))
    # A value far beyond the field: shown as the text the setting holds.
    lines.append("qdrl_back_wall -1e38")
    return "\n".join(lines) + "\n", marks


def draw(host, folder, name, script, options=()):
    """Writes `script` as NAME.qdrl in `folder` and draws it with qdrl-host
    (`host`: its command) into NAME.svg: its path, and why not if qdrl-host
    failed or complained."""
    script_path = os.path.join(folder, name + ".qdrl")
    svg_path = os.path.join(folder, name + ".svg")
    with open(script_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(script)
    run = subprocess.run([*host, *options, "--svg", svg_path, script_path], capture_output=True, text=True,
                         encoding="utf-8", errors="replace")
    if run.returncode != 0 or run.stderr:
        return svg_path, f"qdrl-host exited with {run.returncode} on {name}.qdrl: {run.stderr}"
    return svg_path, None


def legend_entries(root):
    """Every text of the picture, and the legend's entries among them: (index, match)."""
    contents = [t.text or "" for t in root.iter(SVG + "text")]
    return contents, [(i, ENTRY.match(c)) for i, c in enumerate(contents) if ENTRY.match(c)]


def rendering_problems(svg_path, zoom):
    """Renders the picture to a PNG beside it, at `zoom`: what rsvg-convert
    refused, if it did. Without rsvg-convert, says the check is skipped."""
    renderer = shutil.which("rsvg-convert")
    if renderer is None:
        print(f"SKIPPED: rsvg-convert is not installed, so {os.path.basename(svg_path)} is not rendered")
        return []
    render = subprocess.run([renderer, "--zoom", str(zoom), svg_path, "-o", svg_path[:-4] + ".png"],
                            capture_output=True, text=True, encoding="utf-8", errors="replace")
    return [] if render.returncode == 0 else [f"rsvg-convert refuses {svg_path}: {render.stderr}"]


def parsed(svg_path):
    """The picture's XML root, its width and its height."""
    root = ET.parse(svg_path).getroot()
    return root, float(root.get("width")), float(root.get("height"))


def text_box(element):
    x = float(element.get("x"))
    y = float(element.get("y"))
    size = float(element.get("font-size", "16"))
    content = element.text or ""
    width = sum(character_width(c) for c in content) * size
    anchor = element.get("text-anchor", "start")
    left = x if anchor == "start" else x - width / 2 if anchor == "middle" else x - width
    return (left, y - 0.75 * size, left + width, y + 0.2 * size, content)


def overlapping(boxes):
    """Pairs of boxes that overlap, found by a sweep along x."""
    found = []
    ordered = sorted(boxes)
    active = []
    for box in ordered:
        active = [other for other in active if other[2] > box[0]]
        for other in active:
            if other[1] < box[3] and box[1] < other[3]:
                found.append((other, box))
        active.append(box)
    return found


def check_many(host, folder):
    """The run with 500 marks: each at its place, each listed with the limits then."""
    failures = []
    script, marks = make_script()
    svg_path, problem = draw(host, folder, "many", script)
    if problem:
        failures.append(problem)
        return failures
    failures += rendering_problems(svg_path, 0.25)

    root, width, height = parsed(svg_path)

    def inside(left, top, right, bottom):
        return left >= 0 and top >= 0 and right <= width and bottom <= height

    # Each mark in order: its shape where the ball was (reversals), inside the picture.
    groups = [g for g in root.iter(SVG + "g") if g.get("class") in ("reversal", "goal")]
    if len(groups) != len(marks):
        failures.append(f"{len(groups)} marks drawn, expected {len(marks)}")
    for number, (group, (kind, x, y, _)) in enumerate(zip(groups, marks), start=1):
        if group.get("class") != kind:
            failures.append(f"mark {number} is a {group.get('class')}, expected a {kind}")
            continue
        shape = group.find(SVG + ("circle" if kind == "reversal" else "rect"))
        if kind == "reversal":
            cx, cy = float(shape.get("cx")), float(shape.get("cy"))
            want = field_to_picture(x, y)
            if math.hypot(cx - want[0], cy - want[1]) > 0.11:
                failures.append(f"mark {number} drawn at {cx},{cy}, its place is {want}")
        else:
            cx = float(shape.get("x")) + 4.5
            cy = float(shape.get("y")) + 4.5
            if abs(cx - field_to_picture(x, 0)[0]) > 0.11:
                failures.append(f"goal {number} drawn at x {cx}, its place is {field_to_picture(x, 0)[0]}")
        if not inside(cx - 5, cy - 5, cx + 5, cy + 5):
            failures.append(f"mark {number} at {cx},{cy} is outside the picture {width}x{height}")

    problems, labels = layout_problems(root, width, height)
    failures += problems
    labelled = sum(1 for label in labels if not label[4].startswith("C"))
    clusters = [label[4] for label in labels if label[4].startswith("C")]
    clustered = sum(int(c.split(": ")[1].split()[0]) for c in clusters)
    if labelled + clustered != len(marks):
        failures.append(f"{labelled} marks labelled and {clustered} in clusters, expected {len(marks)} in all")

    # The legend lists every mark once, in order, with its script line and
    # below it the limits in force then.
    contents, entries = legend_entries(root)
    if len(entries) != len(marks):
        failures.append(f"the legend lists {len(entries)} marks, expected {len(marks)}")
    label_names = {label[4].split(": ")[0] for label in labels}
    last_shot = 0
    for number, ((at, entry), (kind, _, _, line)) in enumerate(zip(entries, marks), start=1):
        name, shot, said_line = entry.group(1), int(entry.group(2)), int(entry.group(4))
        if shot <= last_shot or entry.group(3) is not None:
            failures.append(f"mark {number} is named {name}, not the next shot's number after {last_shot}")
        last_shot = shot
        if said_line != line:
            failures.append(f"legend entry {contents[at]!r} names line {said_line}, the mark came at {line}")
        what = "turned back before the " if kind == "reversal" else "goal in the "
        if what not in contents[at]:
            failures.append(f"legend entry {contents[at]!r} is not a {kind}")
        if number <= 300 and f"blue's limits 100.000000\u2013{200 + (number - 1) // 50}" not in contents[at + 1]:
            failures.append(f"legend entry {contents[at + 1]!r} lacks the limits in force")
        if "C" not in contents[at] and name not in label_names:
            failures.append(f"mark {name} has neither a label nor a cluster")
    if not any("qdrl_back_wall -1e38" in c for c in contents):
        failures.append("the legend does not show qdrl_back_wall as the text -1e38")
    if any("2147483648" in c for c in contents):
        failures.append("a text shows the setting's saturated whole number")
    if not any(p.get("class") == "direction" and p.get("d", "").count("M") > 0 for p in root.iter(SVG + "path")):
        failures.append("the ball's path has no arrow heads")
    print(f"{svg_path}: {width:.0f}x{height:.0f}, {len(groups)} marks, {labelled} labelled, "
          f"{len(clusters)} clusters holding {clustered}, {len(contents)} texts")
    return failures


def make_session():
    """A practice session: 400 shots, both teams in turn, limits changing every
    50 shots, the back wall every 100, a recording switch on for the last 40.
    Returns the script and each shot: (team, x, back wall, speed, whether
    the limits are known (recording changes them), limits text, script line)."""
    lines = ["qdrl_enabled 1", "qdrl_blue 1", "qdrl_orange 1"]
    shots = []
    recording = False
    for i in range(400):
        if i % 100 == 0:
            wall = (4000, 3000, 4500, 3500)[i // 100]
            lines.append(f"qdrl_back_wall {wall}")
        if i % 50 == 0:
            k = i // 50
            limits = {"blue": (80 + 5 * k, 200 - 5 * k), "orange": (90 + 4 * k, 215 - 6 * k)}
            for team, (low, high) in limits.items():
                lines += [f"qdrl_min_{team} {low}", f"qdrl_max_{team} {high}"]
        if i == 360:
            lines.append("qdrl_update_max_all 1")
            recording = True
        team = "blue" if i % 2 == 0 else "orange"
        sign = 1 if team == "blue" else -1  # blue attacks the orange net at +y
        kmh = 40.5 + (i * 53) % 200
        speed = kmh / 0.036
        x = (i * 97) % 1600 - 800  # within the goal mouth
        start = sign * (wall - 60)
        frames = math.ceil((5300 - abs(start)) / (speed / 120)) + 4
        lines += [f"ball {x} {start} 93 0 {sign * speed:.3f} 0", f"tick {frames}"]
        low, high = limits[team]
        shots.append((team, x, wall, speed, not recording, f"{team}'s limits {low}\u2013{high}", len(lines)))
    return "\n".join(lines) + "\n", shots


def layout_problems(root, width, height):
    """Texts and label boxes outside the picture or over one another."""
    failures = []

    def inside(left, top, right, bottom):
        return left >= 0 and top >= 0 and right <= width and bottom <= height

    texts = [text_box(t) for t in root.iter(SVG + "text")]
    for box in texts:
        if not inside(*box[:4]):
            failures.append(f"text {box[4]!r} at {box[:4]} is outside the picture {width}x{height}")
    for a, b in overlapping(texts):
        failures.append(f"texts {a[4]!r} and {b[4]!r} overlap")
    # Every label box (marks and clusters) clear of the others, its text within it.
    labels = []
    for group in root.iter(SVG + "g"):
        if group.get("class") not in ("label", "cluster"):
            continue
        box = group.find(SVG + "rect")
        left, top = float(box.get("x")), float(box.get("y"))
        right, bottom = left + float(box.get("width")), top + float(box.get("height"))
        content = text_box(group.find(SVG + "text"))
        if not (left <= content[0] and content[2] <= right and top <= content[1] and content[3] <= bottom):
            failures.append(f"label {content[4]!r} does not fit its box")
        if not inside(left, top, right, bottom):
            failures.append(f"label {content[4]!r} is outside the picture")
        labels.append((left, top, right, bottom, content[4]))
    for a, b in overlapping(labels):
        failures.append(f"labels {a[4]!r} and {b[4]!r} overlap")
    legend = next(g for g in root.iter(SVG + "g") if g.get("id") == "legend")
    boxes = [text_box(t) for t in legend.iter(SVG + "text")]
    legend_width = max(b[2] for b in boxes) - min(b[0] for b in boxes)
    if legend_width > width / 3:
        failures.append(f"the legend is {legend_width:.0f} wide, more than a third of {width:.0f}")
    # A long list of marks goes on in columns under the field and the chart,
    # not as one column many screens tall.
    field = next(r for r in root.iter(SVG + "rect") if r.get("fill") == "#2f6b3a")
    field_bottom = float(field.get("y")) + float(field.get("height"))
    for group in root.iter(SVG + "g"):
        if group.get("id") == "legend-continued":
            for box in (text_box(t) for t in group.iter(SVG + "text")):
                if box[1] < field_bottom:
                    failures.append(f"the list's continued entry {box[4]!r} is beside the field, not under it")
    if height > 3 * width:
        failures.append(f"the picture is a strip {width:.0f} wide and {height:.0f} tall")
    failures += struck_through(root)
    # Clusters: each of two marks or more, its ring inside the picture.
    for label in labels:
        if re.fullmatch(r"C\d+: 1 marks?", label[4]):
            failures.append(f"a cluster of one mark: {label[4]!r}")
    for group in (g for g in root.iter(SVG + "g") if g.get("id") == "clusters"):
        for ring in group:
            if ring.tag == SVG + "circle":
                cx, cy, r = (float(ring.get(k)) for k in ("cx", "cy", "r"))
                left, top, right, bottom = cx - r, cy - r, cx + r, cy + r
            else:
                left, top = float(ring.get("x")), float(ring.get("y"))
                right, bottom = left + float(ring.get("width")), top + float(ring.get("height"))
            if not inside(left, top, right, bottom):
                failures.append(f"a cluster's ring at {left:.0f},{top:.0f} is cut by the picture's edge")
    return failures, labels


def segments(element):
    """The straight strokes an element draws: (x1, y1, x2, y2) each."""
    tag = element.tag[len(SVG):]
    if element.get("stroke") in (None, "none"):
        return []
    if tag == "line":
        return [tuple(float(element.get(k)) for k in ("x1", "y1", "x2", "y2"))]
    if tag == "polyline":
        points = [tuple(map(float, p.split(","))) for p in element.get("points").split()]
        return [(a[0], a[1], b[0], b[1]) for a, b in zip(points, points[1:])]
    if tag == "rect" and element.get("transform") is None:
        x, y = float(element.get("x")), float(element.get("y"))
        w, h = float(element.get("width")), float(element.get("height"))
        return [(x, y, x + w, y), (x + w, y, x + w, y + h), (x, y + h, x + w, y + h), (x, y, x, y + h)]
    if tag == "path":
        found, x, y = [], 0.0, 0.0
        for command, numbers in re.findall(r"([MLHVZ])([^MLHVZ]*)", element.get("d", "")):
            values = [float(v) for v in numbers.split()]
            if command == "M":
                x, y = values
            elif command in "LHV":
                nx, ny = (values[0], values[1]) if command == "L" else (values[0], y) if command == "H" else (x, values[0])
                found.append((x, y, nx, ny))
                x, y = nx, ny
        return found
    if tag == "circle":
        # The outline as a polygon of 32 sides.
        cx, cy, r = (float(element.get(k)) for k in ("cx", "cy", "r"))
        corners = [(cx + r * math.cos(k * math.pi / 16), cy + r * math.sin(k * math.pi / 16)) for k in range(33)]
        return [(a[0], a[1], b[0], b[1]) for a, b in zip(corners, corners[1:])]
    return []


def crosses(segment, box):
    """Whether a straight stroke passes through the inside of a box (Liang-Barsky)."""
    x1, y1, x2, y2 = segment
    left, top, right, bottom = box
    t0, t1 = 0.0, 1.0
    dx, dy = x2 - x1, y2 - y1
    for p, q in ((-dx, x1 - left), (dx, right - x1), (-dy, y1 - top), (dy, bottom - y1)):
        if p == 0:
            if q <= 0:
                return False
        else:
            t = q / p
            if p < 0:
                t0 = max(t0, t)
            else:
                t1 = min(t1, t)
    return t0 < t1


def struck_through(root):
    """Texts with a line through them: a stroke drawn after the text's backing
    (a rect holding it, drawn before it), or after all if it has none, that
    crosses the text's box. Strokes are found through a grid of cells."""
    failures = []
    drawn = list(root.iter())
    cell = 100.0
    grid = {}  # (column, row) -> [(order, segment)]
    for order, element in enumerate(drawn):
        for segment in segments(element):
            x1, y1, x2, y2 = segment
            for column in range(int(min(x1, x2) // cell), int(max(x1, x2) // cell) + 1):
                for row in range(int(min(y1, y2) // cell), int(max(y1, y2) // cell) + 1):
                    grid.setdefault((column, row), []).append((order, segment))
    backings = []  # (order, box) of rects drawn filled and opaque enough to hide what is under them
    for order, element in enumerate(drawn):
        if element.tag == SVG + "rect" and element.get("x") is not None and float(element.get("fill-opacity", "1")) >= 0.8:
            x, y = float(element.get("x")), float(element.get("y"))
            backings.append((order, (x, y, x + float(element.get("width")), y + float(element.get("height")))))
    backing_order = [o for o, _ in backings]
    for order, element in enumerate(drawn):
        if element.tag != SVG + "text" or not (element.text or "").strip():
            continue
        box = text_box(element)[:4]
        # The text's own ink, a little inside the box measured generously.
        ink = (box[0] + 1, box[1] + 2, box[2] - 1, box[3] - 1)
        # A backing is drawn just before its text: look at the few rects before it.
        at = bisect.bisect_left(backing_order, order)
        under = max((o for o, b in backings[max(0, at - 3):at] if b[0] <= box[0] and b[1] <= box[1] + 1 and
                     b[2] >= box[2] - 1 and b[3] >= box[3] - 1), default=-1)
        found = None
        for column in range(int(ink[0] // cell), int(ink[2] // cell) + 1):
            for row in range(int(ink[1] // cell), int(ink[3] // cell) + 1):
                for stroke_order, segment in grid.get((column, row), []):
                    if stroke_order > under and stroke_order != order and crosses(segment, ink):
                        found = drawn[stroke_order]
                        break
                if found is not None:
                    break
            if found is not None:
                break
        if found is not None:
            failures.append(f"text {element.text!r} is struck through by a {found.tag[len(SVG):]} ({found.get('stroke')})")
    return failures


def check_session(host, folder):
    failures = []
    script, shots = make_session()
    svg_path, problem = draw(host, folder, "session", script)
    if problem:
        return [problem]
    failures += rendering_problems(svg_path, 0.5)
    root, width, height = parsed(svg_path)
    problems, labels = layout_problems(root, width, height)
    failures += problems

    # Every shot's mark, at its place: a turn-back just beyond the back wall of its time.
    groups = [g for g in root.iter(SVG + "g") if g.get("class") in ("reversal", "goal")]
    if len(groups) != len(shots):
        failures.append(f"{len(groups)} marks drawn for {len(shots)} shots")
    for number, (group, (team, x, wall, speed, _, _, _)) in enumerate(zip(groups, shots), start=1):
        if group.get("class") == "reversal":
            shape = group.find(SVG + "circle")
            cx, cy = float(shape.get("cx")), float(shape.get("cy"))
            sign = 1 if team == "blue" else -1
            near, far = field_to_picture(x, sign * wall)[1], field_to_picture(x, sign * (wall + speed / 120 + 1))[1]
            if abs(cx - field_to_picture(x, 0)[0]) > 0.11 or not min(near, far) - 0.11 <= cy <= max(near, far) + 0.11:
                failures.append(f"shot {number} turned back at {cx},{cy}, not just beyond the back wall {wall}")
    # The legend: each shot by its number, its script line, and below it the limits then.
    contents, entries = legend_entries(root)
    if len(entries) != len(shots):
        failures.append(f"the session's legend lists {len(entries)} marks for {len(shots)} shots")
    label_names = {label[4].split(": ")[0] for label in labels}
    expected = [None] * len(shots)
    for number, ((at, entry), (_, _, _, _, outcome, limits, line)) in enumerate(zip(entries, shots), start=1):
        if entry.group(1) != str(number) or int(entry.group(4)) != line:
            failures.append(f"legend entry {contents[at]!r}: expected shot {number} at line {line}")
        if outcome and limits not in contents[at + 1]:
            failures.append(f"legend entry {contents[at + 1]!r} lacks {limits!r}")
        if outcome:
            # The ball falls as it flies, so the speed the module logged decides, against the limits then.
            logged = float(contents[at + 1].split(",")[0])
            low, high = (float(v) for v in limits.split(" ")[-1].split("\u2013"))
            said = "turned back before" if not low <= logged <= high else "goal in"
            if said not in contents[at]:
                failures.append(f"legend entry {contents[at]!r}: shot at {logged} with {limits}")
            expected[number - 1] = "turned-back" if not low <= logged <= high else "scored"
        if ", in C" not in contents[at] and entry.group(1) not in label_names:
            failures.append(f"shot {number}'s mark has neither a label nor a cluster")
    # The chart: every shot in order, marked by what came of it; limits, recording.
    chart = [g.get("class") for g in root.iter(SVG + "g") if (g.get("class") or "").startswith("shot ")]
    if len(chart) != len(shots):
        failures.append(f"the chart shows {len(chart)} shots, expected {len(shots)}")
    for number, (drawn, outcome) in enumerate(zip(chart, expected), start=1):
        if outcome is not None and drawn != "shot " + outcome:
            failures.append(f"the chart shows shot {number} as {drawn!r}, expected {outcome!r}")
    if sum(1 for p in root.iter(SVG + "path") if p.get("class") == "limit") != 4:
        failures.append("the chart does not draw each team's minimum and maximum")
    if not any(r.get("class") == "recording" for r in root.iter(SVG + "rect")):
        failures.append("the chart does not show the recording switch that was on")
    if not any(c.startswith("a recording switch on") and "qdrl_update_max_all" in c for c in contents):
        failures.append("the chart's key does not name the recording switch that was on")
    # Every back wall value the session held, drawn on the field.
    walls = {float(l.get("y1")) for l in root.iter(SVG + "line") if l.get("stroke") == "#ffe14d"}
    for wall in (4000, 3000, 4500, 3500):
        for y in (wall, -wall):
            if not any(abs(field_to_picture(0, y)[1] - w) < 0.11 for w in walls):
                failures.append(f"no back wall line at y {y}")
    print(f"{svg_path}: {width:.0f}x{height:.0f}, {len(groups)} marks for {len(shots)} shots")
    return failures


SWITCHES = ["qdrl_update_min_blue", "qdrl_update_max_blue", "qdrl_update_min_orange", "qdrl_update_min_all",
            "qdrl_update_max_all", "qdrl_update_max_orange"]


def check_switches(host, folder):
    """Recording switches toggled every shot, five of them on at once (the
    module's own resets refused), and one only ever at 0.5, which the module
    reads as off: the chart's key names each switch that was on once, and
    stays inside the picture, clear of every other text."""
    lines = ["qdrl_enabled 1", "qdrl_blue 1", "qdrl_orange 1", "qdrl_back_wall 3000", "qdrl_update_max_orange 0.5"]
    for i in range(60):
        switch = SWITCHES[i % 5]
        lines.append(f"{switch} {1 if (i // 5) % 2 == 0 else 0}")
        lines += ["ball 0 2900 93 0 1666.67 0", "tick 60"]
    refusals = [arg for name in SWITCHES for arg in ("--refuse", name + " 0")]
    svg_path, problem = draw(host, folder, "switches", "\n".join(lines) + "\n", refusals)
    if problem:
        return [problem]
    root, width, height = parsed(svg_path)
    failures, _ = layout_problems(root, width, height)
    chart = next(g for g in root.iter(SVG + "g") if g.get("id") == "shot-chart")
    key = " ".join(t.text or "" for t in chart.iter(SVG + "text") if (t.text or "").startswith(("a recording", "qdrl_update")))
    key = key[key.find("a recording switch on: "):]
    named = re.findall(r"qdrl_update_\w+", key)
    if sorted(named) != sorted(SWITCHES[:5]):
        failures.append(f"the chart's key names {named}, expected each of {SWITCHES[:5]} once: {key!r}")
    print(f"{svg_path}: {width:.0f}x{height:.0f}, the key: {key}")
    return failures


def check_long_places(host, folder):
    """Marks of a script sourced through a 970-character path, and of one
    with a long name of wide letters: each entry names its line by the end of
    its place, and the legend stays within a third of the picture."""
    sourced = "\u00e9" * 120 + ".qdrl"
    # The file's name is given as UTF-8 bytes, as the script names it: Python
    # takes them as they are on Linux, whatever the locale, and as UTF-8 on Windows.
    with open(os.path.join(os.fsencode(folder), sourced.encode("utf-8")), "w", encoding="utf-8", newline="\n") as f:
        f.write("ball 0 5050 93 0 1666.67 0\ntick\nball -600 -5050 93 0 -1666.67 0\ntick\n")
    with open(os.path.join(folder, "shots.qdrl"), "w", encoding="utf-8", newline="\n") as f:
        f.write("ball 300 5050 93 0 1666.67 0\ntick\n")
    svg_path, problem = draw(host, folder, "places", "qdrl_enabled 1\nqdrl_blue 1\nqdrl_orange 1\n" + "source " + "./" * 480 + "shots.qdrl\n" +
                f"source {sourced}\n")
    if problem:
        return [problem]
    root, width, height = parsed(svg_path)
    failures, _ = layout_problems(root, width, height)
    entries = [t.text for t in root.iter(SVG + "text") if re.match(r"^\d+, line ", t.text or "")]
    for n, end in enumerate(["/shots.qdrl:2: ", "\u00e9.qdrl:2: ", "\u00e9.qdrl:4: "], start=1):
        if not any(e.startswith(f"{n}, line ...") and end in e for e in entries):
            failures.append(f"no entry of mark {n} names its place by its end, ...{end!r}: {entries}")
    print(f"{svg_path}: {width:.0f}x{height:.0f}, entries {entries}")
    return failures


def check_five_thousand(host, folder):
    """5,000 marks: the list continues in as many columns as keep the picture
    no more than about twice as tall as wide, every text clear of the others."""
    lines = ["qdrl_enabled 1", "qdrl_blue 1", "qdrl_orange 1"]
    for i in range(5000):
        x = (i * 97) % 7000 - 3500
        sign = 1 if i % 2 else -1
        lines += [f"ball {x} {sign * 5050} 93 0 {sign * 1666.67} 0", "tick"]
    svg_path, problem = draw(host, folder, "five_thousand", "\n".join(lines) + "\n")
    if problem:
        return [problem]
    root, width, height = parsed(svg_path)
    failures, _ = layout_problems(root, width, height)
    if height > 2.2 * width:
        failures.append(f"5,000 marks make a picture {width:.0f} wide and {height:.0f} tall")
    listed = sum(1 for t in root.iter(SVG + "text") if ENTRY.match(t.text or ""))
    if listed != 5000:
        failures.append(f"the list has {listed} of the 5,000 marks")
    print(f"{svg_path}: {width:.0f}x{height:.0f}")
    return failures


def check_arena(host, folder):
    """60 shots in the arena, at both nets: the side view's numbers of marks
    that meet at the same end stay clear of one another and of every other
    text, and the list goes on under the side view."""
    lines = ["#> args: --arena", "qdrl_enabled 1", "qdrl_blue 1", "qdrl_orange 1", "qdrl_back_wall 4900"]
    for i in range(60):
        x = (i * 97) % 1600 - 800
        team, kmh = ("blue", 70 + i) if i % 2 else ("orange", 150 + i)
        lines += [f"shoot {team} {kmh} from {x} 0 91.25", "tick 600"]
    svg_path, problem = draw(host, folder, "arena", "\n".join(lines) + "\n")
    if problem:
        return [problem]
    root, width, height = parsed(svg_path)
    failures, _ = layout_problems(root, width, height)
    side = next(g for g in root.iter(SVG + "g") if g.get("id") == "side-view")
    floor = max(float(r.get("y")) + float(r.get("height")) for r in side.iter(SVG + "rect"))
    continued = [g for g in root.iter(SVG + "g") if g.get("id") == "legend-continued"]
    if not continued or any(float(t.get("y")) < floor for t in continued[0].iter(SVG + "text")):
        failures.append("the list does not go on under the side view")
    numbers = sum(1 for t in side.iter(SVG + "text") if re.fullmatch(r"\d+(\.\d+)?", t.text or ""))
    print(f"{svg_path}: {width:.0f}x{height:.0f}, {numbers} marks numbered in the side view")
    return failures


def small_fields_session():
    """A short session that moves between fields: equal limits for both
    teams with orange's filter off, a back wall changed, shots that come to
    neither (a lob over the bar within the limits, a roll that stops short),
    and the simple field, the arena, then the simple field again. Returns the
    script and, for each field's stretch, whether orange's filter was on."""
    setup = ["qdrl_enabled 1", "qdrl_blue 1", "qdrl_min_orange 100", "qdrl_max_orange 220"]
    lines = setup + ["shoot blue 70", "tick 400", "shoot blue 150", "tick 400", "shoot blue 70", "tick 400",
                     "qdrl_back_wall 4000", "shoot blue 70", "tick 400"]
    lines += ["arena on", *setup, "qdrl_back_wall 4900", "shoot blue 190 at 0 1200", "tick 400",
              "ball 0 0 91.25 0 300 0", "tick 600", "shoot blue 150 at 0 900", "tick 240"]
    lines += ["arena off", *setup, "qdrl_orange 1", "shoot orange 70", "tick 400", "shoot blue 70", "tick 400"]
    return "\n".join(lines) + "\n", [False, False, True], True


def busy_fields_session():
    """The 400-shot session, then 30 shots in the arena with orange's filter
    off and both teams' limits equal, and 30 back in the simple field."""
    script, _ = make_session()
    setup = ["qdrl_enabled 1", "qdrl_blue 1", "qdrl_orange 0"] + [f"qdrl_{m}_{t} {v}" for t in ("blue", "orange")
                                                                 for m, v in (("min", 100), ("max", 180))]
    lines = script.splitlines() + ["arena on", *setup, "qdrl_back_wall 4800"]
    for i in range(30):
        team, kmh = ("blue", 90 + 4 * i) if i % 2 == 0 else ("orange", 200 - 3 * i)
        lines += [f"shoot {team} {kmh} from {(i * 97) % 1600 - 800} 0 91.25", "tick 600"]
    lines += ["arena off", *setup, "qdrl_orange 1", "qdrl_back_wall 4000"]
    for i in range(30):
        lines += [f"ball {(i * 89) % 1600 - 800} 3900 93 0 {(50 + 5 * i) / 0.036:.3f} 0", "tick 150"]
    return "\n".join(lines) + "\n", [True, False, True], False


def horizontal_runs(path):
    """The horizontal strokes of a limit line: (x from, x to, y)."""
    return [(min(a, c), max(a, c), b) for a, b, c, d in segments(path) if b == d]


def check_nothing_hidden(host, folder, name, script, orange_on, some_neither):
    """What the picture must not hide: both teams' equal limit lines, a team's
    filter off drawn as off, the change of field in the chart, on the paths and
    in the list, every shot in the list (one that came to neither as such),
    and in the side view every back wall value the session held.
    `orange_on` says for each field's stretch whether orange's filter was on."""
    svg_path, problem = draw(host, folder, name, script)
    if problem:
        return [problem]
    failures = rendering_problems(svg_path, 0.5)
    root, width, height = parsed(svg_path)
    problems, _ = layout_problems(root, width, height)
    failures += problems
    chart = next(g for g in root.iter(SVG + "g") if g.get("id") == "shot-chart")
    shots = sum(1 for g in chart.iter(SVG + "g") if (g.get("class") or "").startswith("shot "))
    plot = next(r for r in chart.iter(SVG + "rect"))
    plot_left, slot = float(plot.get("x")), float(plot.get("width")) / shots

    # The list: a heading for each field's stretch, and every shot once, in order.
    contents, entries = legend_entries(root)
    headings = [(i, c) for i, c in enumerate(contents) if re.match(r"^From (the start|line \d+): the (simple field|arena)$", c)]
    if [h.split(": ")[1] for _, h in headings] != ["the simple field", "the arena", "the simple field"]:
        failures.append(f"the list's field headings: {headings}")
        return failures
    listed = [int(m.group(2)) for _, m in entries if m.group(3) is None]
    if listed != list(range(1, shots + 1)):
        failures.append(f"the list skips shots {sorted(set(range(1, shots + 1)) - set(listed))[:10]} or repeats some")
    # Each stretch's first shot: the first entry under its heading.
    starts = [int(next(m for i, m in entries if i > at).group(2)) - 1 for at, _ in headings]
    for (at, heading), start in zip(headings[1:], starts[1:]):
        first = next(m for i, m in entries if i > at)
        if int(first.group(4)) < int(heading.split()[2][:-1]):
            failures.append(f"shot {start + 1}, at line {first.group(4)}, is listed under {heading!r}")
    stretch_of = [sum(1 for start in starts if start <= shot) - 1 for shot in range(shots)]

    limits = [p for p in chart.iter(SVG + "path") if (p.get("class") or "").startswith("limit")]
    # Each team's lines, none lying on the other team's: where their limits are equal both show.
    runs = {colour: [(run, p) for p in limits if p.get("stroke") == colour for run in horizontal_runs(p)]
            for colour in ("#2f7de1", "#f08a24")}
    equal = 0
    for b, _ in runs["#2f7de1"]:
        for o, _ in runs["#f08a24"]:
            if min(b[1], o[1]) - max(b[0], o[0]) > 0.5:
                equal += abs(b[2] - o[2]) < 3
                if abs(b[2] - o[2]) < 2:
                    failures.append(f"blue's limit line at {b} lies on orange's at {o}")
    if equal == 0:
        failures.append("no stretch where both teams' limits are equal: the case is not tried")
    # Orange's lines over each shot: faint ("limit off") exactly where its filter was off.
    for run, path in runs["#f08a24"]:
        shot = int(((run[0] + run[1]) / 2 - plot_left) / slot)
        drawn_off = path.get("class") == "limit off"
        if drawn_off == orange_on[stretch_of[shot]]:
            failures.append(f"orange's limit over shot {shot + 1} is drawn {'off' if drawn_off else 'on'}")
    # The change of field: a line in the chart before each stretch's first shot, each stretch named.
    changes = sorted(float(l.get("x1")) for l in chart.iter(SVG + "line") if l.get("class") == "field-change")
    wanted = [plot_left + start * slot for start in starts[1:]]
    if len(changes) != len(wanted) or any(abs(a - b) > 0.11 for a, b in zip(changes, wanted)):
        failures.append(f"the chart marks the change of field at {changes}, expected {wanted}")
    chart_texts = [t.text for t in chart.iter(SVG + "text")]
    if chart_texts.count("arena") != 1 or chart_texts.count("simple field") != 2:
        failures.append(f"the chart does not name each field's stretch: {chart_texts}")
    # On the field, the simple field's paths dashed, the arena's solid.
    field_paths = next(g for g in root.iter(SVG + "g") if g.get("id") == "path").findall(SVG + "polyline")
    dashed = sum(1 for p in field_paths if p.get("stroke-dasharray"))
    if not 0 < dashed < len(field_paths):
        failures.append(f"{dashed} of the field's {len(field_paths)} paths dashed: the fields are not told apart")
    # A shot that came to neither is listed as such.
    neither = [c for c in contents if c.endswith("neither turned back nor scored")]
    chart_neither = sum(1 for g in chart.iter(SVG + "g") if g.get("class") == "shot neither")
    if len(neither) != chart_neither or (some_neither and not neither):
        failures.append(f"{len(neither)} shots listed as coming to neither, the chart shows {chart_neither}")
    # The side view: a line at each of +-w for every back wall value, each named.
    side = next(g for g in root.iter(SVG + "g") if g.get("id") == "side-view")
    side_lines = {l.get("x1") for l in side.iter(SVG + "line")
                  if l.get("stroke") == "#ffe14d" and l.get("x1") == l.get("x2")}
    # The default, 5040, held over the play before the script first sets it.
    before = script[:script.find("qdrl_back_wall")]
    played_first = "shoot " in before or "ball " in before
    values = sorted({int(v) for v in re.findall(r"qdrl_back_wall (\d+)", script)} | ({5040} if played_first else set()))
    side_names = [t.text or "" for t in side.iter(SVG + "text")]
    for value in values:
        for shown in (f"{value}", f"-{value}"):
            if not any(n == shown or n.startswith(shown + " (") for n in side_names):
                failures.append(f"the side view does not name the back wall at {shown}: {side_names}")
    if len(side_lines) < 2 * len(values):
        failures.append(f"the side view draws {len(side_lines)} back wall lines for the values {values}")
    print(f"{svg_path}: {width:.0f}x{height:.0f}, {shots} shots, fields from shots {[s + 1 for s in starts]}, "
          f"{len(neither)} to neither")
    return failures


def main():
    host = sys.argv[1:]
    if not host:
        sys.exit(__doc__)
    folder = tempfile.mkdtemp(prefix="qdrl-picture-")
    failures = []
    try:
        failures = (check_many(host, folder) + check_session(host, folder) + check_switches(host, folder) +
                    check_long_places(host, folder) + check_five_thousand(host, folder) +
                    check_arena(host, folder) +
                    check_nothing_hidden(host, folder, "small_fields", *small_fields_session()) +
                    check_nothing_hidden(host, folder, "busy_fields", *busy_fields_session()))
        return failures
    finally:
        if not failures:
            shutil.rmtree(folder)
        else:
            print(f"kept {folder}")


if __name__ == "__main__":
    # The texts printed hold letters such as "\u00e9": never a reason to fail,
    # whatever encoding the output has (cp1252 on Windows, ASCII in the C locale).
    sys.stdout.reconfigure(errors="backslashreplace")
    problems = main()
    for problem in problems[:50]:
        print("FAIL:", problem)
    if len(problems) > 50:
        print(f"... and {len(problems) - 50} more")
    sys.exit(1 if problems else 0)
