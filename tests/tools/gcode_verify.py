#!/usr/bin/env python3
"""Independent check of an arc-welded G-code file against its original.

It shares no code with the welder: its own reader, its own machine state, its own arc geometry.
Both files are replayed. The lines that are not plain XY moves must be identical and in the same
order; between them, each block of plain moves of the original (moves that carry the same
trailing comment, or none) is compared with the block that replaced it:

- the block ends at the same position (Z included) with the same extruder position and feed rate;
- every new move carries the block's comment, as written after its ';';
- every original vertex lies within the tolerance of the new path, in order along it
  (arcs as firmware draws them: centre from I J or R, radius from the start, over the sweep in
  their direction); where moves change Z, the vertex's Z also lies within the tolerance of the
  new path's Z at the point nearest to the vertex (firmware moves Z in proportion to the
  distance along a move: helical arcs);
- every new move ends where the original's cumulative extrusion has exactly the same value,
  within the tolerance of that original vertex (so extrusion is neither lost nor moved);
- no arc is a full circle (end on start) and none exceeds the largest radius.

With --firmware-arcs MM[,N], arcs are measured as firmware without true arcs draws them: n chords
of equal angle on the radius from the start, n = max(floor(arc length / MM), ceil(N * sweep / 2 pi), 1),
the last one ending at the arc's end point.

Usage: gcode_verify.py ORIGINAL WELDED [--tolerance MM] [--max-arc-radius MM] [--firmware-arcs MM[,N]] [--json]
Exit status 0 when everything holds, 1 otherwise (the first problems are printed).
"""
import argparse
import gzip
import json
import math
import re
import sys
from decimal import Decimal

WORD = re.compile(r"([A-Za-z])\s*([-+]?(?:\d+\.?\d*|\.\d+))")
PLAIN_INPUT = re.compile(r"^G0*1(?:\s+[XYZEF][-+]?(?:\d+\.?\d*|\.\d+))+\s*(?:;.*)?$")
PLAIN_OUTPUT = re.compile(r"^G0*[123](?:\s+[XYZEFIJR][-+]?(?:\d+\.?\d*|\.\d+))+\s*(?:;.*)?$")
EPS = 1e-9


def read_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    return data.decode("latin-1").splitlines()


def comment_of(line):
    """The text after the first ';', or None."""
    return line.split(";", 1)[1] if ";" in line else None


def words(line):
    code = line.split(";", 1)[0]
    return {m.group(1).upper(): m.group(2) for m in WORD.finditer(code)}


class Machine:
    """Position, modes and extruder position, as a G-code reader follows them."""

    def __init__(self):
        self.x = self.y = self.z = None
        self.abs_xy = True
        self.rel_e = False
        self.e = Decimal(0)
        self.feed = None
        self.inches = False

    def other_line(self, line):
        w = words(line)
        head = line.split(";", 1)[0].strip().upper()
        if not head:
            return
        cmd = re.match(r"([GMT])0*(\d+)", head)
        if not cmd:
            return
        letter, num = cmd.group(1), int(cmd.group(2))
        if letter == "M" and num in (82, 83):
            self.rel_e = num == 83
        elif letter == "G" and num in (90, 91):
            self.abs_xy = num == 90
            self.rel_e = num == 91
        elif letter == "G" and num in (20, 21):
            self.inches = num == 20
        elif letter == "G" and num == 92:
            if not any(k in w for k in "XYZE"):
                self.x = self.y = self.z = 0.0
                self.e = Decimal(0)
            for k in "XYZ":
                if k in w:
                    setattr(self, k.lower(), float(w[k]))
            if "E" in w:
                self.e = Decimal(w["E"])
        elif letter == "G" and num in (0, 1, 2, 3):
            self.move(w, num)

    def move(self, w, num):
        """Applies a move; returns (start, end, extruded amount, arc centre or None, clockwise)."""
        start = (self.x, self.y)
        for k in "XYZ":
            if k in w:
                v = float(w[k])
                cur = getattr(self, k.lower())
                setattr(self, k.lower(), v if self.abs_xy or cur is None else cur + v)
        if "F" in w:
            self.feed = Decimal(w["F"])
        amount = Decimal(0)
        if "E" in w:
            v = Decimal(w["E"])
            amount = v if self.rel_e else v - self.e
            self.e = self.e + v if self.rel_e else v
        end = (self.x, self.y)
        centre = None
        if num in (2, 3) and start[0] is not None:
            if "I" in w or "J" in w:
                centre = (start[0] + float(w.get("I", 0)), start[1] + float(w.get("J", 0)))
            elif "R" in w:
                centre = centre_from_radius(start, end, float(w["R"]), num == 2)
        return start, end, amount, centre, num == 2


def centre_from_radius(s, e, r, clockwise):
    dx, dy = e[0] - s[0], e[1] - s[1]
    chord = math.hypot(dx, dy)
    if chord == 0:
        return s
    h = chord / 2
    d = math.sqrt(max(r * r - h * h, 0.0))
    mx, my = (s[0] + e[0]) / 2, (s[1] + e[1]) / 2
    lx, ly = -dy / chord, dx / chord
    side = -1.0 if clockwise else 1.0
    if r < 0:
        side = -side
    return (mx + side * d * lx, my + side * d * ly)


def seg_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


def seg_param(p, a, b):
    """Distance from a along a-b to the point of the segment nearest to p."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    if l2 == 0:
        return 0.0
    return max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2)) * math.sqrt(l2)


class Element:
    def __init__(self, start, end, centre, clockwise):
        self.start, self.end, self.centre, self.cw = start, end, centre, clockwise
        if centre is not None:
            cx, cy = centre
            self.r = math.hypot(start[0] - cx, start[1] - cy)
            self.a0 = math.atan2(start[1] - cy, start[0] - cx)
            a1 = math.atan2(end[1] - cy, end[0] - cx)
            self.sweep = ((self.a0 - a1) if clockwise else (a1 - self.a0)) % (2 * math.pi)
            a_end = self.a0 + (-self.sweep if clockwise else self.sweep)
            self.arc_end = (cx + self.r * math.cos(a_end), cy + self.r * math.sin(a_end))

    def to_chords(self, mm, per_turn):
        """Draws the arc as firmware that cuts it into chords does."""
        if self.centre is None:
            return
        n = max(math.floor(self.r * self.sweep / mm), math.ceil(per_turn * self.sweep / (2 * math.pi)), 1)
        cx, cy = self.centre
        step = (-self.sweep if self.cw else self.sweep) / n
        self.chords = [self.start] + [(cx + self.r * math.cos(self.a0 + step * k),
                                       cy + self.r * math.sin(self.a0 + step * k)) for k in range(1, n)] + [self.end]

    def length(self):
        if self.centre is None:
            return math.dist(self.start, self.end)
        return self.r * self.sweep + math.dist(self.arc_end, self.end)

    def distance(self, p):
        return self.locate(p)[0]

    def locate(self, p):
        """Distance of p from the element and the distance along it of the nearest point."""
        if self.centre is None:
            return seg_distance(p, self.start, self.end), seg_param(p, self.start, self.end)
        if getattr(self, "chords", None):
            # Only the distance counts here; the position along comes from the true arc.
            d = min(seg_distance(p, a, b) for a, b in zip(self.chords, self.chords[1:]))
            return d, self.locate_on_arc(p)[1]
        return self.locate_on_arc(p)

    def locate_on_arc(self, p):
        cx, cy = self.centre
        ap = math.atan2(p[1] - cy, p[0] - cx)
        off = ((self.a0 - ap) if self.cw else (ap - self.a0)) % (2 * math.pi)
        if off <= self.sweep:
            d, t = abs(math.hypot(p[0] - cx, p[1] - cy) - self.r), self.r * off
        else:
            ds, de = math.dist(p, self.start), math.dist(p, self.arc_end)
            d, t = (ds, 0.0) if ds < de else (de, self.r * self.sweep)
        # A rounded end off the radius: the firmware finishes with a short straight move.
        dc = seg_distance(p, self.arc_end, self.end)
        if dc < d:
            d, t = dc, self.r * self.sweep + seg_param(p, self.arc_end, self.end)
        return d, t


def split_blocks(lines, plain):
    """Alternating items: ('other', line) or ('block', [lines])."""
    items, block = [], []
    for line in lines:
        if plain.match(line.strip()):
            if block and comment_of(block[0]) != comment_of(line):
                items.append(("block", block))
                block = []
            block.append(line)
            continue
        if block:
            items.append(("block", block))
            block = []
        items.append(("other", line))
    if block:
        items.append(("block", block))
    return items


def verify(original, welded, tolerance, max_radius, firmware_arcs=None):
    problems = []
    stats = {"vertices": 0, "blocks": 0, "moves_in": 0, "moves_out": 0, "arcs_out": 0, "max_deviation": 0.0,
             "e_in": Decimal(0), "e_out": Decimal(0), "layers": set(), "helical_out": 0, "commented_out": 0}
    a = Machine()
    b = Machine()
    out = welded
    j = 0
    items = split_blocks(original, PLAIN_INPUT)

    def problem(text):
        if len(problems) < 20:
            problems.append(text)

    for n, (kind, content) in enumerate(items):
        if kind == "other":
            if j >= len(out) or out[j] != content:
                got = out[j] if j < len(out) else "<end of file>"
                problem(f"line {j + 1} of the welded file: expected the unchanged line {content!r}, found {got!r}")
                return problems, stats
            a.other_line(content)
            b.other_line(content)
            if content.strip().upper().startswith(("G0", "G1")) and "Z" in words(content) and a.z is not None:
                stats["layers"].add(round(a.z, 6))
            j += 1
            continue
        # A block: the welded file's moves up to the next unchanged line.
        nxt = items[n + 1][1] if n + 1 < len(items) else None
        comment = comment_of(content[0])
        k = j
        while (k < len(out) and out[k] != nxt and PLAIN_OUTPUT.match(out[k].strip())
               and comment_of(out[k]) == comment):
            k += 1
        new_block = out[j:k]
        if comment is not None:
            stats["commented_out"] += len(new_block)
        first_line = j + 1
        j = k
        stats["blocks"] += 1
        check_block(content, new_block, a, b, tolerance, max_radius, first_line, stats, problem, firmware_arcs)
    if j != len(out):
        problem(f"the welded file has {len(out) - j} extra line(s) at its end")
    return problems, stats


def check_block(old, new, a, b, tolerance, max_radius, first_line, stats, problem, firmware_arcs=None):
    unit = 25.4 if a.inches else 1.0
    tol = tolerance / unit
    # The original: vertices with their cumulative extrusion.
    vertices = []
    cum = Decimal(0)
    for line in old:
        z0 = a.z
        s, e, amount, _, _ = a.move(words(line), 1)
        if s[0] is None or e[0] is None:
            continue
        if not vertices:
            vertices.append((s, cum, z0))
        cum += amount
        vertices.append((e, cum, a.z))
        stats["moves_in"] += 1
    e_in = cum
    # The welded block: its elements and the cumulative extrusion at their ends.
    elements = []
    cum = Decimal(0)
    for i, line in enumerate(new):
        w = words(line)
        num = int(re.match(r"G0*(\d+)", line.strip()).group(1))
        z0 = b.z
        s, e, amount, centre, cw = b.move(w, num)
        if s[0] is None or e[0] is None:
            continue
        stats["moves_out"] += 1
        if num in (2, 3):
            stats["arcs_out"] += 1
            if centre is None:
                problem(f"line {first_line + i}: an arc without I J or R")
                continue
            if s == e:
                problem(f"line {first_line + i}: an arc ending on its start (firmware draws a full circle)")
            el = Element(s, e, centre, cw)
            if firmware_arcs:
                el.to_chords(firmware_arcs[0] / unit, firmware_arcs[1])
            if el.r * unit > max_radius * (1 + EPS):
                problem(f"line {first_line + i}: arc radius {el.r:.4f} above {max_radius}")
        else:
            el = Element(s, e, None, False)
        if z0 != b.z:
            stats["helical_out"] += 1 if num in (2, 3) else 0
        cum += amount
        el.z = (z0, b.z)
        elements.append((el, cum, first_line + i))
    stats["e_in"] += e_in
    stats["e_out"] += cum
    if (a.x, a.y, a.z) != (b.x, b.y, b.z) and not (a.x is None and b.x is None):
        problem(f"block ending at welded line {first_line + len(new) - 1}: "
                f"position {(b.x, b.y, b.z)} instead of {(a.x, a.y, a.z)}")
    if a.e != b.e or cum != e_in:
        problem(f"block ending at welded line {first_line + len(new) - 1}: extrusion {cum} instead of {e_in}")
    if a.feed != b.feed:
        problem(f"block ending at welded line {first_line + len(new) - 1}: feed rate {b.feed} instead of {a.feed}")
    if not elements:
        return
    # Every original vertex near the new path, in order along it.
    cur = 0
    for p, _, z in vertices:
        stats["vertices"] += 1
        k = cur
        best = None
        while k < len(elements):
            el = elements[k][0]
            d, t = el.locate(p)
            near = d <= tol * (1 + EPS) + 1e-12
            if near and z is not None and el.z[0] is not None and el.z[1] is not None:
                length = el.length()
                slack = tol * (1 + EPS) + 1e-12
                if length == 0:  # straight up or down: anywhere on the way
                    near = min(el.z) - slack <= z <= max(el.z) + slack
                else:
                    near = abs(z - (el.z[0] + (el.z[1] - el.z[0]) * min(t / length, 1.0))) <= slack
            if near:
                best = d
                break
            k += 1
        if best is None:
            dmin = min(el.distance(p) for el, _, _ in elements)
            problem(f"original vertex {p} is {dmin * unit:.5f} mm from the new path "
                    f"(after welded line {elements[cur][2]})")
            continue
        stats["max_deviation"] = max(stats["max_deviation"], best * unit)
        cur = k
    # Every new move ends at an original vertex's cumulative extrusion, near that vertex.
    by_e = {}
    for p, c, _ in vertices:
        by_e.setdefault(c, []).append(p)
    if any(c != 0 for _, c, _ in vertices):
        for el, c, line_no in elements:
            if c not in by_e:
                problem(f"line {line_no}: cumulative extrusion {c} matches no original vertex")
                continue
            d = min(math.dist(el.end, p) for p in by_e[c])
            if d > tol * (1 + EPS) + 1e-12:
                problem(f"line {line_no}: ends {d * unit:.5f} mm from the original vertex with the same extrusion")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("original")
    ap.add_argument("welded")
    ap.add_argument("--tolerance", type=float, default=0.025)
    ap.add_argument("--max-arc-radius", type=float, default=1000.0)
    ap.add_argument("--firmware-arcs", help="MM[,N]: arcs as drawn in chords")
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    firmware = None
    if args.firmware_arcs:
        mm, _, n = args.firmware_arcs.partition(",")
        firmware = (float(mm), int(n or 0))
    problems, stats = verify(read_lines(args.original), read_lines(args.welded), args.tolerance, args.max_arc_radius,
                             firmware)
    stats["layers"] = len(stats["layers"])
    stats["e_in"], stats["e_out"] = str(stats["e_in"]), str(stats["e_out"])
    stats["ok"] = not problems
    stats["problems"] = problems
    if args.json:
        print(json.dumps(stats))
    else:
        for p in problems:
            print("PROBLEM:", p)
        print(f"{'OK' if not problems else 'FAILED'}: {stats['blocks']} blocks, {stats['vertices']} vertices checked, "
              f"max deviation {stats['max_deviation']:.5f} mm; moves in blocks {stats['moves_in']} -> "
              f"{stats['moves_out']} ({stats['arcs_out']} arcs, {stats['helical_out']} helical, "
              f"{stats['commented_out']} with a comment); extrusion {stats['e_in']} -> {stats['e_out']}")
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
