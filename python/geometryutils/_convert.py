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


def _check_limits(step, angle, chord_error):
    if angle is not None and not angle > 0:
        raise ValueError("angle must be a positive number of degrees")
    if step is not None and not step > 0:
        raise ValueError("step must be a positive length")
    if chord_error is not None and not (chord_error > 0 and math.isfinite(chord_error)):
        raise ValueError("chord_error must be a positive finite length")


def _drawing(result):
    """The curve as it is drawn, piece by piece: ("elements", start, element indices) for a
    fitted piece, ("points", (k, 2) input points) for an unfitted one."""
    table = result._table
    for piece, (_, _, _, begin, end) in zip(result.pieces, result._pieces.tolist()):
        if piece.fitted:
            yield "elements", table[begin, 0:2], piece.elements
        elif result._measured is not None:
            yield "points", result._measured[begin:end], None
        elif result._points is not None:
            yield "points", result._points[piece.first:piece.last + 1, 0:2], None
        else:
            raise ValueError(f"points {piece.first}-{piece.last} were not fitted and the result does not keep "
                             "them to draw them")


def densify(result, step, angle, chord_error=None):
    _check_limits(step, angle, chord_error)
    parts = []
    for what, data, elements in _drawing(result):
        if what == "points":
            parts.append(data)
            continue
        parts.append(data.reshape(1, 2))
        for i in elements:
            if result.kinds[i] == 1:
                count = _pieces(result, i, step, angle, chord_error)
                parts.append(_arc_points(result, i, np.arange(1, count) / count))
            # The element's own end, not a recomputed one, so that the chain stays exactly joined.
            parts.append(result.ends[i].reshape(1, 2))
    if not parts:
        return np.zeros((0, 2))
    vertices = np.concatenate(parts)
    # Where one piece starts on the point the one before ended on, the point is drawn once.
    repeated = np.r_[False, np.all(vertices[1:] == vertices[:-1], axis=1)]
    if len(result.pieces) > 1 and np.any(repeated):
        vertices = vertices[~repeated]
    return vertices


def _number(value, precision):
    if precision is None:
        return repr(float(value))
    return f"{float(value):.{int(precision)}g}"


def to_wkt(result, precision):
    if len(result) == 0 and result.fitted:
        return "COMPOUNDCURVE EMPTY"

    def pt(p):
        return f"{_number(p[0], precision)} {_number(p[1], precision)}"

    parts = []  # (is_arc, [points]) with consecutive parts of one kind merged

    def straight_to(p):
        """A straight part from where the drawing stands to p (nothing when it stands on p)."""
        if not parts:
            parts.append((False, [p]))
            return
        here = parts[-1][1][-1]
        if here[0] == p[0] and here[1] == p[1]:
            return
        if parts[-1][0]:
            parts.append((False, [here]))
        parts[-1][1].append(p)

    for what, data, elements in _drawing(result):
        if what == "points":
            for p in data:
                straight_to(p)
            continue
        straight_to(data)
        for i in elements:
            if result.kinds[i] != 1:
                straight_to(result.ends[i])
                continue
            if not parts[-1][0]:
                # A straight part of one point (the start) is left out; an arc part takes it.
                here = parts[-1][1][-1]
                if len(parts[-1][1]) == 1:
                    parts.pop()
                parts.append((True, [here]))
            points = parts[-1][1]
            # A circular string needs a middle point per arc; a full circle is two half arcs.
            if result.sweeps[i] >= 2.0 * math.pi:
                half = _arc_points(result, i, [0.25, 0.5, 0.75])
                points.extend([half[0], half[1], half[2]])
            else:
                points.append(_arc_points(result, i, [0.5])[0])
            points.append(result.ends[i])
    if len(parts) > 1 and not parts[-1][0] and len(parts[-1][1]) == 1:
        parts.pop()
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


def _nearest_deviations(result, points):
    """Largest distance / w per element of the covered points from the curve as drawn, a point
    two elements share counting its nearer one (measured by the library)."""
    from . import _core

    return _core.drawn_distances(result._kinds, result._table, result._covered, result._rows.astype(np.int32),
                                 points)[1]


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
        deviation = _nearest_deviations(result, points)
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
        "piece": np.repeat(np.arange(len(result.pieces)), [len(p.elements) for p in result.pieces]),
    })
