"""Conversions of fitted curves: WKT read back by GDAL (a peer that knows arcs), shapely and
GeoJSON densified, all checked against the input points' tolerances."""

import json
import math

import numpy as np
import pytest
from shapely.geometry import LineString, Point, Polygon, shape

import geometryutils as gu

from osgeo import ogr

ogr.UseExceptions()


def successes(reference_cases):
    for case in reference_cases:
        if case["rc"] == 0:
            pts = np.array(case["points"])
            yield case, pts, gu.fit(pts, "column", strategy=case["strategy"])


def test_wkt_read_by_gdal_passes_every_point_within_tolerance(reference_cases):
    checked = 0
    for case, pts, r in successes(reference_cases):
        label = f"{case['name']} strategy {case['strategy']}"
        geom = ogr.CreateGeometryFromWkt(r.to_wkt())
        assert geom.GetGeometryType() == ogr.wkbCompoundCurve, label
        parts = [geom.GetGeometryRef(k).GetGeometryName() for k in range(geom.GetGeometryCount())]
        # Consecutive elements of one kind share a part; the kinds alternate across parts.
        assert all(a != b for a, b in zip(parts, parts[1:])), label
        assert parts.count("CIRCULARSTRING") == len([g for g in np.split(r.kinds, np.flatnonzero(np.diff(r.kinds)) + 1)
                                                     if g[0] == 1]), label
        line = geom.GetLinearGeometry(0.25)  # GDAL's own arc stroking, a quarter degree per step
        ours = LineString([line.GetPoint_2D(k) for k in range(line.GetPointCount())])
        assert ours.coords[0] == tuple(r.start) and ours.coords[-1] == tuple(r.ends[-1]), label
        assert math.isclose(ours.length, r.length, rel_tol=1e-4), label
        if case["strategy"] == 0 and r.reaches_end:
            sag = max((rad * (1 - math.cos(math.radians(0.125))) for rad in r.radii[r.kinds == 1]), default=0.0)
            for x, y, w in pts:
                assert ours.distance(Point(x, y)) <= w * (1 + 1e-6) + sag, label
        checked += 1
    assert checked >= 20


def test_wkt_of_a_full_circle_and_of_precision():
    kinds = np.array([0, 1], dtype=np.int32)
    table = np.full((2, 8), np.nan)
    table[0, :2] = (3.0, 0.0)
    table[1] = (3.0, 0.0, 0.0, 0.0, 3.0, 1.0, 0.0, 0.0)  # equal angles: a full turn
    r = gu.FitResult(0, 10, kinds, table, np.array([[0, 0], [0, 9]], dtype=np.int32), 0.0, -1)
    assert r.sweeps[0] == pytest.approx(2 * math.pi)
    geom = ogr.CreateGeometryFromWkt(r.to_wkt())
    assert geom.GetLinearGeometry(1.0).Length() == pytest.approx(2 * math.pi * 3, rel=1e-3)
    assert r.to_wkt(precision=3).startswith("COMPOUNDCURVE (CIRCULARSTRING (3 0, ")
    assert Polygon(r.densify(angle=0.5)).area == pytest.approx(math.pi * 9, rel=1e-4)


def test_shapely_and_geojson_densify_arcs_on_their_circles():
    t = np.linspace(0, math.pi, 40)
    xy = np.vstack([np.column_stack([np.arange(-10.0, 0.0), np.zeros(10) - 5]),
                    np.column_stack([5 * np.sin(t), -5 * np.cos(t)]),
                    np.column_stack([-np.arange(1.0, 11.0), np.zeros(10) + 5])])
    r = gu.fit(xy, 0.05)
    assert r.arc_count >= 1
    for step in (None, 0.5, 0.05):
        line = r.to_shapely(step=step)
        assert isinstance(line, LineString)
        coords = np.array(line.coords)
        assert tuple(coords[0]) == tuple(r.start) and tuple(coords[-1]) == tuple(r.ends[-1])
        assert line.length == pytest.approx(r.length, rel=1e-3)
        # Every vertex sits on its element: on the circle for arcs.
        for i in np.flatnonzero(r.kinds == 1):
            on = np.abs(np.hypot(*(coords - r.centres[i]).T) - r.radii[i]) <= 1e-9 * r.radii[i]
            assert on.sum() >= 3
        if step is not None:
            i = np.flatnonzero(r.kinds == 1)[0]
            on = np.abs(np.hypot(*(coords - r.centres[i]).T) - r.radii[i]) <= 1e-9 * r.radii[i]
            chords = np.hypot(*np.diff(coords, axis=0).T)[on[1:] & on[:-1]]
            assert len(chords) >= 2 and np.all(chords <= step * (1 + 1e-9))
        for x, y in xy:
            assert line.distance(Point(x, y)) <= 0.05 * (1 + 1e-6) + 5 * (1 - math.cos(math.radians(0.5)))
    gj = json.loads(r.to_geojson(step=0.5))
    assert gj["type"] == "LineString"
    assert shape(gj).equals_exact(r.to_shapely(step=0.5), 0.0)
    assert shape(r).equals_exact(r.to_shapely(), 0.0)  # __geo_interface__
    with pytest.raises(ValueError):
        r.densify(step=-1.0)
