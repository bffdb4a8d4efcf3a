"""Shared fixtures: the C++ reference fits (from the geometryutils_reference program that CTest
names in GEOMETRYUTILS_REFERENCE) and a point-to-element distance that does not use the library."""

import json
import math
import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def reference_cases():
    program = os.environ.get("GEOMETRYUTILS_REFERENCE")
    if not program:
        pytest.skip("GEOMETRYUTILS_REFERENCE is not set (run through ctest)")
    out = subprocess.run([program, "cases"], check=True, capture_output=True, text=True, timeout=300).stdout
    return json.loads(out)


@pytest.fixture(scope="session")
def geomfit():
    """The geomfit program (CTest names it in GEOMFIT when the tools are built)."""
    program = os.environ.get("GEOMFIT")
    if not program:
        pytest.skip("GEOMFIT is not set (run through ctest with the tools built)")
    return program


def distance_to_element(result, i, p):
    """Distance of point p from element i of a FitResult, as drawn (bounded segment or arc)."""
    s = result.starts[i]
    e = result.ends[i]
    if result.kinds[i] == 0:
        d = e - s
        length2 = float(d @ d)
        t = 0.0 if length2 == 0.0 else min(1.0, max(0.0, float((p - s) @ d) / length2))
        return float(np.hypot(*(p - (s + t * d))))
    c = result.centres[i]
    r = float(np.hypot(*(s - c)))
    a0 = math.atan2(s[1] - c[1], s[0] - c[0])
    ap = math.atan2(p[1] - c[1], p[0] - c[0])
    turn = (ap - a0) * result.directions[i] % (2 * math.pi)
    if turn <= drawn_sweep(result, i):
        return abs(math.hypot(p[0] - c[0], p[1] - c[1]) - r)
    return float(min(np.hypot(*(p - s)), np.hypot(*(p - e))))


def drawn_sweep(result, i):
    """Sweep of arc i from its start to its end in its direction, taken here from the end
    points (not the library's figure): in (0, 2 pi], a full circle when the end is the start."""
    s, e, c = result.starts[i], result.ends[i], result.centres[i]
    a0 = math.atan2(s[1] - c[1], s[0] - c[0])
    a1 = math.atan2(e[1] - c[1], e[0] - c[0])
    sweep = (a1 - a0) * result.directions[i] % (2 * math.pi)
    return sweep if sweep > 0.0 else 2 * math.pi


def distances_as_drawn(result, xy):
    """Distance of every point from the curve as drawn, measured here: from the elements whose
    covered range holds it (the nearer one for a point two share); inf where none does."""
    out = np.full(len(xy), np.inf)
    for i, (first, last) in enumerate(result.covered.tolist()):
        for k in range(first, last + 1):
            out[k] = min(out[k], distance_to_element(result, i, xy[k]))
    return out
