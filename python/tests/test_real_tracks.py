"""geometryutils.fit on real data and on a generated network of lines with points too close for
the library fit: the robust fit (the default) fits every line without an exception and with
every original point within its tolerance of the curve as drawn, measured here point by point
without the library (see data/SOURCES.md for the files)."""

import csv
import json
import math
import os
import warnings
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import geometryutils as gu
from conftest import distances_as_drawn

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
EARTH_RADIUS = 6371008.8  # metres, the mean radius: a local plane is all a GPS track needs here


def utm_csv(name):
    with open(os.path.join(DATA, name), newline="") as f:
        return np.array([[float(row["x"]), float(row["y"])] for row in csv.DictReader(f)])


def route():
    with open(os.path.join(DATA, "route_1k_points.json")) as f:
        return np.array([[p["x"], p["y"]] for p in json.load(f)])


def gpx_segments(path):
    """The track segments of a GPX file in metres, on the plane tangent to the Earth at the
    file's mean position (equirectangular: metre-level over a few kilometres)."""
    root = ET.parse(path).getroot()
    segments = []
    for seg in root.iter():
        if seg.tag.rsplit("}", 1)[-1] != "trkseg":
            continue
        pts = [(float(p.get("lat")), float(p.get("lon"))) for p in seg if p.tag.rsplit("}", 1)[-1] == "trkpt"]
        if len(pts) >= 2:
            segments.append(np.radians(np.array(pts)))
    mean = np.vstack(segments).mean(axis=0)
    return [np.column_stack([EARTH_RADIUS * math.cos(mean[0]) * (s[:, 1] - mean[1]),
                             EARTH_RADIUS * (s[:, 0] - mean[0])]) for s in segments]


def tracks():
    """(name, xy, w): w of half a metre for rail, a unit (0.01 resolution) for the route, 2 m and
    4 m for GPS tracks (metre-level noise)."""
    out = [("rail, OpenStreetMap", utm_csv("rail_osm_utm.csv"), 0.5),
           ("rail, hand-digitised", utm_csv("rail_hand_digitised_utm.csv"), 0.5),
           ("route", route(), 1.0)]
    for w in (2.0, 4.0):
        for k, xy in enumerate(gpx_segments(os.path.join(EXAMPLES, "gps_car_track.gpx"))):
            out.append((f"GPS car {k}, w {w}", xy, w))
        for k, xy in enumerate(gpx_segments(os.path.join(DATA, "gps_korita_zbevnica.gpx"))):
            out.append((f"GPS walk {k}, w {w}", xy, w))
    return out


TRACKS = tracks()


def assert_fitted_within_tolerance(result, xy, w, label):
    assert result.fitted and result.reaches_end and len(result.unfitted) == 0, label
    measured = distances_as_drawn(result, xy)
    outside = np.flatnonzero(~(measured <= w * (1 + 1e-9)))
    assert outside.size == 0, f"{label}: points {outside[:10].tolist()} lie up to {measured.max() / w:.4g} w off"
    # The result's own figures agree with the measurement.
    assert result.distances == pytest.approx(measured, rel=1e-6, abs=1e-9 * w), label
    assert result.max_deviation == pytest.approx(measured.max() / w, rel=1e-6), label
    assert np.all(result.deviations <= 1 + 1e-9), label


@pytest.mark.parametrize("name,xy,w", TRACKS, ids=[t[0] for t in TRACKS])
def test_real_tracks_fit_with_every_point_within_tolerance(name, xy, w):
    with warnings.catch_warnings():
        warnings.simplefilter("error", gu.UnfittedWarning)
        r = gu.fit(xy, w)
    assert r.method is gu.Method.ROBUST and len(r) >= 2, name
    assert_fitted_within_tolerance(r, xy, w, name)
    # Pieces tile the input; their elements are the result's, in order.
    assert r.pieces[0].first == 0 and r.pieces[-1].last == len(xy) - 1, name
    assert all(a.last == b.first for a, b in zip(r.pieces, r.pieces[1:])), name
    assert [k for p in r.pieces for k in p.elements] == list(range(len(r))), name
    assert r.to_frame()["max_deviation"].max() <= 1 + 1e-9, name


def test_the_strict_fit_refuses_what_the_robust_one_checks_after():
    # The railway's nodes 86 and 87 lie 1.3 m apart: too close for w = 0.5 for the library fit.
    xy = utm_csv("rail_osm_utm.csv")
    with pytest.raises(gu.PointsTooCloseError) as info:
        gu.fit(xy, 0.5, method="strict")
    assert info.value.indices == (86, 87)
    r = gu.fit(xy, 0.5)
    assert r.close_points >= 1


def network(count=40, seed=5):
    """Lines of straights and arcs (radii 30 to 400 m, noise up to half the tolerance), each
    with pairs of consecutive points closer than the library fit takes (1.5 x (w_a + w_b)), and
    per-point tolerances of 0.3 to 0.6 m."""
    rng = np.random.default_rng(seed)
    lines = []
    for k in range(count):
        pts, heading = [np.zeros(2)], rng.uniform(-math.pi, math.pi)
        for _ in range(int(rng.integers(2, 6))):
            n, spacing = int(rng.integers(6, 30)), rng.uniform(5.0, 25.0)
            if rng.random() < 0.5:
                for _ in range(n):
                    pts.append(pts[-1] + spacing * np.array([math.cos(heading), math.sin(heading)]))
            else:
                radius, side = rng.uniform(30.0, 400.0), rng.choice([-1.0, 1.0])
                step = spacing / radius
                centre = pts[-1] + side * radius * np.array([-math.sin(heading), math.cos(heading)])
                angle = math.atan2(*(pts[-1] - centre)[::-1])
                for _ in range(n):
                    angle += side * step
                    pts.append(centre + radius * np.array([math.cos(angle), math.sin(angle)]))
                heading += side * step * n
        xy = np.array(pts) + k * 5000.0
        w = rng.uniform(0.3, 0.6, len(xy))
        noise = rng.uniform(0.0, 0.5, len(xy)) * w
        t = rng.uniform(-math.pi, math.pi, len(xy))
        xy += np.column_stack([noise * np.cos(t), noise * np.sin(t)])
        # Close pairs: a point a small step after another, along the line.
        for i in sorted(rng.choice(np.arange(1, len(xy) - 2), size=3, replace=False), reverse=True):
            d = xy[i + 1] - xy[i]
            near = xy[i] + d / np.hypot(*d) * rng.uniform(0.0, 1.4) * (w[i] + w[i + 1])
            xy = np.insert(xy, i + 1, near, axis=0)
            w = np.insert(w, i + 1, w[i + 1])
        lines.append((xy, w))
    return lines


def test_a_network_with_close_points_fits_every_line():
    lines = network()
    close = 0
    for k, (xy, w) in enumerate(lines):
        assert not np.all(gu.is_point_valid_to_fit(np.column_stack([xy[:-1], w[:-1]]),
                                                   np.column_stack([xy[1:], w[1:]]))), k
        with pytest.raises(gu.PointsTooCloseError):
            gu.fit(xy, w, method="strict")
        with warnings.catch_warnings():
            warnings.simplefilter("error", gu.UnfittedWarning)
            r = gu.fit(xy, w)
        measured = distances_as_drawn(r, xy)
        assert r.fitted and np.all(measured <= w * (1 + 1e-9)), f"line {k}: {np.max(measured / w)}"
        close += r.close_points
    assert close >= len(lines)


def test_an_unfitted_stretch_cannot_pass_for_a_fit():
    # Points in a straight line have no single arc: the robust fit reports the stretch unfitted.
    xy = [(0, 0), (1, 0), (2, 0), (3, 0), (4, 0)]
    with pytest.warns(gu.UnfittedWarning, match="points 0-4"):
        r = gu.fit(xy, 0.01, strategy="single-arc")
    assert not r.fitted and r.unfitted.tolist() == [[0, 4]] and len(r) == 0 and not r.reaches_end
    assert r.pieces == [gu.Piece(0, 4, False, range(0, 0))]
    assert "1 unfitted stretch" in repr(r) and np.isnan(r.distances).all()
    # Drawn as measured, so that a drawing does not hide the points.
    assert r.densify().tolist() == np.asarray(xy, dtype=float).tolist()
    assert r.to_wkt() == "COMPOUNDCURVE ((0.0 0.0, 1.0 0.0, 2.0 0.0, 3.0 0.0, 4.0 0.0))"
    with pytest.raises(gu.InvalidInputError, match="one piece"):
        r.area()
    with pytest.raises(gu.GeometryUtilsError):
        gu.fit(xy, 0.01, strategy="single-arc", method="strict")
