"""Conversions of a FitResult: densified vertices (for shapely and GeoJSON, which have no arcs)
and ISO WKT with exact arcs (COMPOUNDCURVE of straight parts and CIRCULARSTRING parts, as
PostGIS and GDAL read it).
"""

import json
import math

import numpy as np


def _arc_points(result, i, fractions):
    """Points of arc i at the given fractions of its sweep (0 start, 1 end)."""
    cx, cy = result.centres[i]
    r = result.radii[i]
    sx, sy = result.starts[i]
    a0 = math.atan2(sy - cy, sx - cx)
    angles = a0 + result.directions[i] * result.sweeps[i] * np.asarray(fractions, dtype=np.float64)
    return np.column_stack((cx + r * np.cos(angles), cy + r * np.sin(angles)))


def _pieces(result, i, step, angle):
    sweep = float(result.sweeps[i])
    count = math.ceil(sweep / math.radians(angle)) if angle and angle > 0 else 1
    if step is not None and step > 0:
        count = max(count, math.ceil(sweep * float(result.radii[i]) / step))
    return max(count, 1)


def densify(result, step, angle):
    if angle is not None and not angle > 0:
        raise ValueError("angle must be a positive number of degrees")
    if step is not None and not step > 0:
        raise ValueError("step must be a positive length")
    parts = [result.start.reshape(1, 2)]
    for i in range(len(result)):
        if result.kinds[i] == 1:
            count = _pieces(result, i, step, angle)
            inner = _arc_points(result, i, np.arange(1, count) / count)
            parts.append(inner)
        # The element's own end, not a recomputed one, so that the chain stays exactly joined.
        parts.append(result.ends[i].reshape(1, 2))
    return np.concatenate(parts)


def _number(value, precision):
    if precision is None:
        return repr(float(value))
    return f"{float(value):.{int(precision)}g}"


def to_wkt(result, precision):
    if len(result) == 0:
        return "COMPOUNDCURVE EMPTY"

    def pt(p):
        return f"{_number(p[0], precision)} {_number(p[1], precision)}"

    parts = []  # (is_arc, [points]) with consecutive elements of one kind merged
    for i in range(len(result)):
        arc = result.kinds[i] == 1
        if not parts or parts[-1][0] != arc:
            parts.append((arc, [result.starts[i]]))
        points = parts[-1][1]
        if arc:
            # A circular string needs a middle point per arc; a full circle is two half arcs.
            if result.sweeps[i] >= 2.0 * math.pi:
                half = _arc_points(result, i, [0.25, 0.5, 0.75])
                points.extend([half[0], half[1], half[2]])
            else:
                points.append(_arc_points(result, i, [0.5])[0])
        points.append(result.ends[i])
    text = []
    for arc, points in parts:
        body = ", ".join(pt(p) for p in points)
        text.append(f"CIRCULARSTRING ({body})" if arc else f"({body})")
    return "COMPOUNDCURVE (" + ", ".join(text) + ")"


def to_geojson(result, step, angle):
    return json.dumps({"type": "LineString", "coordinates": densify(result, step, angle).tolist()})
