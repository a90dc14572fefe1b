#!/usr/bin/env python3
"""Draws the picture of a run with 500 marks through qdrl-host and checks it
with an XML parser: every mark at its place inside the picture, every text
inside the picture and clear of every other text, every label box clear of
the others, and the legend listing every mark with the limits in force.

usage: check_picture_layout.py QDRL_HOST
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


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
    """The script and, in order, each mark it makes: (kind, x, y or None)."""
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
            marks.append(("reversal", x, y))
        elif i < 400:
            x = (i * 53) % 7000 - 3500
            lines += [f"ball {x} -5100 93 0 -1666.67 0", "tick"]
            marks.append(("reversal", x, -5100))
        else:
            x = (i * 29) % 1600 - 800
            sign = 1 if i % 2 == 0 else -1
            lines += [f"ball {x} {sign * 5200} 93 0 {sign * 3000} 0", "tick 2"]
            marks.append(("goal", x, None))
    # A value far beyond the field: shown as the text the setting holds.
    lines.append("qdrl_back_wall -1e38")
    return "\n".join(lines) + "\n", marks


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


def main():
    host = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="qdrl-picture-")
    failures = []
    try:
        script, marks = make_script()
        script_path = os.path.join(folder, "many.qdrl")
        svg_path = os.path.join(folder, "many.svg")
        with open(script_path, "w") as f:
            f.write(script)
        run = subprocess.run([host, "--svg", svg_path, script_path], capture_output=True, text=True)
        if run.returncode != 0 or run.stderr:
            failures.append(f"qdrl-host exited with {run.returncode}: {run.stderr}")
            return failures
        render = subprocess.run(["rsvg-convert", "--zoom", "0.25", svg_path, "-o", os.path.join(folder, "many.png")],
                                capture_output=True, text=True)
        if render.returncode != 0:
            failures.append(f"rsvg-convert refuses the picture: {render.stderr}")

        root = ET.parse(svg_path).getroot()
        width, height = float(root.get("width")), float(root.get("height"))

        def inside(left, top, right, bottom):
            return left >= 0 and top >= 0 and right <= width and bottom <= height

        # Each mark in order: its shape where the ball was (reversals), inside the picture.
        groups = [g for g in root.iter(SVG + "g") if g.get("class") in ("reversal", "goal")]
        if len(groups) != len(marks):
            failures.append(f"{len(groups)} marks drawn, expected {len(marks)}")
        for number, (group, (kind, x, y)) in enumerate(zip(groups, marks), start=1):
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

        # Every text inside the picture and clear of every other.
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
        labelled = sum(1 for label in labels if not label[4].startswith("C"))
        clusters = [label[4] for label in labels if label[4].startswith("C")]
        clustered = sum(int(c.split(": ")[1].split()[0]) for c in clusters)
        if labelled + clustered != len(marks):
            failures.append(f"{labelled} marks labelled and {clustered} in clusters, expected {len(marks)} in all")

        # The legend lists every mark once, with the limits in force then.
        contents = [t.text or "" for t in root.iter(SVG + "text")]
        for number in range(1, len(marks) + 1):
            entries = [c for c in contents if c.startswith(f"{number}. ")]
            if len(entries) != 1:
                failures.append(f"the legend lists mark {number} {len(entries)} times")
                continue
            net = "orange" if marks[number - 1][0] == "reversal" and number <= 300 else None
            if net == "orange" and f"blue's limits 100.000000\u2013{200 + (number - 1) // 50}" not in entries[0]:
                failures.append(f"legend entry {entries[0]!r} lacks the limits in force")
        if not any("qdrl_back_wall -1e38" in c for c in contents):
            failures.append("the legend does not show qdrl_back_wall as the text -1e38")
        if any("2147483648" in c for c in contents):
            failures.append("a text shows the setting's saturated whole number")
        if not any(p.get("class") == "direction" and p.get("d", "").count("M") > 0 for p in root.iter(SVG + "path")):
            failures.append("the ball's path has no arrow heads")
        print(f"{svg_path}: {width:.0f}x{height:.0f}, {len(groups)} marks, {labelled} labelled, "
              f"{len(clusters)} clusters holding {clustered}, {len(texts)} texts")
        return failures
    finally:
        if not failures:
            shutil.rmtree(folder)
        else:
            print(f"kept {folder}")


if __name__ == "__main__":
    problems = main()
    for problem in problems[:50]:
        print("FAIL:", problem)
    if len(problems) > 50:
        print(f"... and {len(problems) - 50} more")
    sys.exit(1 if problems else 0)
