#!/usr/bin/env python3
"""Generates examples/road.csv: a road-like alignment (straight, left curve, straight, right curve,
straight) sampled every 2 m, each point moved by noise of at most half its tolerance.

Run from anywhere: python3 examples/make_road.py > examples/road.csv
"""
import math
import random

STEP = 2.0        # metres between samples
TOLERANCE = 0.25  # metres, every point
# (kind, length in metres, radius in metres; positive radius turns left)
ALIGNMENT = [
    ("line", 100.0, 0.0),
    ("arc", 84.0, 80.0),
    ("line", 80.0, 0.0),
    ("arc", 94.0, -60.0),
    ("line", 60.0, 0.0),
    ("arc", 70.0, 120.0),
    ("line", 40.0, 0.0),
]


def centre_line():
    x, y, heading = 0.0, 0.0, 0.0
    yield x, y
    carry = 0.0
    for kind, length, radius in ALIGNMENT:
        s = STEP - carry
        while s <= length + 1e-9:
            if kind == "line":
                px, py = x + s * math.cos(heading), y + s * math.sin(heading)
            else:
                turn = s / radius
                cx, cy = x - radius * math.sin(heading), y + radius * math.cos(heading)
                px, py = cx + radius * math.sin(heading + turn), cy - radius * math.cos(heading + turn)
            yield px, py
            s += STEP
        carry = length - (s - STEP)
        if kind == "line":
            x, y = x + length * math.cos(heading), y + length * math.sin(heading)
        else:
            turn = length / radius
            cx, cy = x - radius * math.sin(heading), y + radius * math.cos(heading)
            x, y = cx + radius * math.sin(heading + turn), cy - radius * math.cos(heading + turn)
            heading += turn


def main():
    rng = random.Random(20261212)
    print("x,y,w")
    for x, y in centre_line():
        # Uniform in a disc of radius TOLERANCE / 2.
        r = 0.5 * TOLERANCE * math.sqrt(rng.random())
        a = 2.0 * math.pi * rng.random()
        print(f"{x + r * math.cos(a):.4f},{y + r * math.sin(a):.4f},{TOLERANCE}")


if __name__ == "__main__":
    main()
