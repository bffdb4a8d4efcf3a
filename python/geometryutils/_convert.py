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


def _pieces(result, i, step, angle, chord_error):
    sweep = float(result.sweeps[i])
    radius = float(result.radii[i])
    count = math.ceil(sweep / math.radians(angle)) if angle and angle > 0 else 1
    if step is not None and step > 0:
        count = max(count, math.ceil(sweep * radius / step))
    if chord_error is not None:
        # A chord over the angle a strays r (1 - cos(a / 2)) from its arc; half a turn at most.
        largest = 2.0 * math.acos(max(1.0 - chord_error / radius, 0.0)) if radius > 0.0 else math.pi
        count = max(count, math.ceil(sweep / largest) if largest > 0.0 else count, 2 if sweep > math.pi else 1)
    return max(count, 1)


def densify(result, step, angle, chord_error=None):
    if angle is not None and not angle > 0:
        raise ValueError("angle must be a positive number of degrees")
    if step is not None and not step > 0:
        raise ValueError("step must be a positive length")
    if chord_error is not None and not (chord_error > 0 and math.isfinite(chord_error)):
        raise ValueError("chord_error must be a positive finite length")
    parts = [result.start.reshape(1, 2)]
    for i in range(len(result)):
        if result.kinds[i] == 1:
            count = _pieces(result, i, step, angle, chord_error)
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


def _bearings_deg(dx, dy):
    """Directions of travel (dx, dy) as degrees clockwise from +y, in [0, 360)."""
    b = np.degrees(np.arctan2(dx, dy))
    b = np.where(b < 0.0, b + 360.0, b)
    return np.where(b >= 360.0, 0.0, b)


def _distances(result, points):
    """Distance of every point from the curve as drawn: from the element it lies in, and for the
    point two elements share, from the nearer of them. One pass over (element, point) pairs."""
    covered = result.covered
    counts = covered[:, 1] - covered[:, 0] + 1
    k = np.repeat(np.arange(len(result)), counts)
    i = np.concatenate([np.arange(a, b + 1) for a, b in covered]) if len(result) else np.zeros(0, int)
    p = points[i, :2]
    s, e = result.starts[k], result.ends[k]
    d = e - s
    length2 = np.einsum("ij,ij->i", d, d)
    with np.errstate(invalid="ignore", divide="ignore"):
        t = np.clip(np.where(length2 > 0.0, np.einsum("ij,ij->i", p - s, d) / length2, 0.0), 0.0, 1.0)
    dist = np.hypot(*(p - (s + t[:, None] * d)).T)
    arcs = result.kinds[k] == 1
    if np.any(arcs):
        c = result.centres[k[arcs]]
        r = result.radii[k[arcs]]
        pa, sa, ea = p[arcs], s[arcs], e[arcs]
        a0 = np.arctan2(sa[:, 1] - c[:, 1], sa[:, 0] - c[:, 0])
        ap = np.arctan2(pa[:, 1] - c[:, 1], pa[:, 0] - c[:, 0])
        turn = np.mod((ap - a0) * result.directions[k[arcs]], 2.0 * math.pi)
        on_arc = np.abs(np.hypot(*(pa - c).T) - r)
        to_ends = np.minimum(np.hypot(*(pa - sa).T), np.hypot(*(pa - ea).T))
        dist[arcs] = np.where(turn <= result.sweeps[k[arcs]], on_arc, to_ends)
    nearest = np.full(len(points), np.inf)
    np.minimum.at(nearest, i, dist)
    return k, i, nearest


def to_frame(result, points):
    import pandas as pd

    m = len(result)
    kinds = result.kinds
    arcs = kinds == 1
    starts, ends, centres = result.starts, result.ends, result.centres
    chords = np.hypot(*(ends - starts).T)
    lengths = np.where(arcs, result.radii * result.sweeps, chords)
    chainage_end = np.cumsum(lengths)
    # Each element starts exactly where the one before it ends (a difference could round).
    chainage_start = np.concatenate(([0.0], chainage_end[:-1]))
    # Direction of travel: along the chord for a segment, along the tangent for an arc.
    direction = result.directions.astype(np.float64)
    a0 = np.arctan2(starts[:, 1] - centres[:, 1], starts[:, 0] - centres[:, 0])
    a1 = a0 + direction * result.sweeps
    seg_bearing = _bearings_deg(ends[:, 0] - starts[:, 0], ends[:, 1] - starts[:, 1])
    with np.errstate(invalid="ignore"):
        start_bearing = np.where(arcs, _bearings_deg(-direction * np.sin(a0), direction * np.cos(a0)), seg_bearing)
        end_bearing = np.where(arcs, _bearings_deg(-direction * np.sin(a1), direction * np.cos(a1)), seg_bearing)
    deviation = np.full(m, np.nan)
    if points is not None and m:
        if len(points) != result.n_points:
            from ._errors import InvalidInputError

            raise InvalidInputError(f"points has {len(points)} rows, the fit had {result.n_points}", 2)
        k, i, nearest = _distances(result, points)
        w = points[i, 2]
        d = nearest[i]
        with np.errstate(invalid="ignore", divide="ignore"):
            rel = np.where(w > 0.0, d / w, np.where(d > 0.0, np.inf, 0.0))
        deviation = np.zeros(m)
        np.maximum.at(deviation, k, rel)
    return pd.DataFrame({
        "kind": np.where(arcs, "arc", "segment"),
        "first_point": result.covered[:, 0].astype(np.int64),
        "last_point": result.covered[:, 1].astype(np.int64),
        "start_x": starts[:, 0], "start_y": starts[:, 1],
        "end_x": ends[:, 0], "end_y": ends[:, 1],
        "centre_x": centres[:, 0], "centre_y": centres[:, 1],
        "radius": result.radii,
        "direction": pd.Series(np.where(result.directions > 0, "ccw", "cw"), dtype=object).where(arcs, None),
        "sweep_deg": np.degrees(result.sweeps),
        "length": lengths,
        "chainage_start": chainage_start, "chainage_end": chainage_end,
        "start_bearing_deg": start_bearing, "end_bearing_deg": end_bearing,
        "max_deviation": deviation,
    })
