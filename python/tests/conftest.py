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
    r = float(result.radii[i])
    a0 = math.atan2(s[1] - c[1], s[0] - c[0])
    ap = math.atan2(p[1] - c[1], p[0] - c[0])
    turn = (ap - a0) * result.directions[i] % (2 * math.pi)
    if turn <= result.sweeps[i]:
        return abs(math.hypot(p[0] - c[0], p[1] - c[1]) - r)
    return float(min(np.hypot(*(p - s)), np.hypot(*(p - e))))
