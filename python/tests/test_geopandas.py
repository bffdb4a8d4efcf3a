"""geometryutils.geopandas.fit: index and CRS kept, the densified geometry within its chord error
of the exact curve (stroked by GDAL), and a round trip through GDAL files with the CRS kept."""

import math
import warnings

import numpy as np
import pytest

import geometryutils as gu

gpd = pytest.importorskip("geopandas")
from osgeo import ogr, osr  # noqa: E402  (after the skip: the module needs geopandas)
from shapely.geometry import LineString, MultiLineString, Point  # noqa: E402

import geometryutils.geopandas as gug  # noqa: E402

ogr.UseExceptions()
osr.UseExceptions()

CRS = "EPSG:25832"  # a projected CRS in metres, as survey data comes
ORIGIN = np.array([512_000.0, 5_403_000.0])


def lines():
    """A road (straight, arc, straight) and a gentle arc, in UTM coordinates, the road with heights."""
    t = np.linspace(-math.pi / 2, 0.0, 25)
    road = np.vstack([np.column_stack([np.arange(0.0, 20.0), np.zeros(20)]),
                      np.column_stack([20 + 12 * np.cos(t[1:]), 12 + 12 * np.sin(t[1:])]),
                      np.column_stack([np.full(10, 32.0), 12.0 + np.arange(1.0, 11.0)])]) + ORIGIN
    u = np.linspace(0.0, 1.0, 40)
    bend = np.column_stack([300 * np.sin(u), 300 * (1 - np.cos(u))]) + ORIGIN + [100.0, 0.0]
    z = np.linspace(250.0, 260.0, len(road))
    return [np.column_stack([road, z]), bend]


def frame():
    data = lines()
    return gpd.GeoDataFrame({"name": ["road", "bend"], "tol": [0.05, 0.2]},
                            geometry=[LineString(xy) for xy in data], index=["r1", "b7"], crs=CRS)


def stroked(wkt, degrees=0.05):
    """GDAL's own drawing of the exact curve, finely stroked."""
    line = ogr.CreateGeometryFromWkt(wkt).GetLinearGeometry(degrees)
    return LineString([line.GetPoint_2D(k) for k in range(line.GetPointCount())])


def test_index_crs_and_figures_follow_the_input():
    src = frame()
    out = gug.fit(src, w="tol")
    assert isinstance(out, gpd.GeoDataFrame)
    assert list(out.index) == ["r1", "b7"] and out.crs == src.crs
    assert list(out.columns) == ["geometry", *gug.COLUMNS]
    for label, xy, w in zip(src.index, lines(), src["tol"]):
        r = gu.fit(xy[:, :2], w)  # the height is left out, not read as a tolerance
        row = out.loc[label]
        assert row.curve_wkt == r.to_wkt()
        assert (row.segments, row.arcs, row.n_points, row.reaches_end) == (r.segment_count, r.arc_count, len(xy), True)
        assert row.length == r.length and row.max_deviation == r.max_deviation
        assert row.arcs >= 1
        # Every input point lies within its tolerance of the exact curve, and the densified
        # geometry strays from the exact curve by at most its chord error (a tenth of w).
        exact = stroked(row.curve_wkt)
        assert max(exact.distance(Point(p)) for p in xy[:, :2]) <= w * (1 + 1e-6)
        assert row.geometry.hausdorff_distance(exact) <= 0.1 * w * (1 + 1e-6)
        assert row.geometry.hausdorff_distance(exact) > 0.01 * w  # not denser than asked
    # A GeoSeries, one tolerance, a chord error of its own: the same curves, other vertices.
    series = gug.fit(src.geometry, w=0.2, chord_error=0.001)
    assert list(series.index) == list(src.index) and series.crs == src.crs
    assert series.loc["b7", "curve_wkt"] == out.loc["b7", "curve_wkt"]
    assert len(series.loc["b7"].geometry.coords) > len(out.loc["b7"].geometry.coords)
    # A tolerance of 0 admits no rounding: points on a circle come back as the polyline through them.
    t = np.linspace(0.0, 1.5, 7)
    on_circle = LineString(np.column_stack([10 * np.cos(t), 10 * np.sin(t)]))
    zero = gug.fit(gpd.GeoSeries([on_circle]), w=0.0, method="strict")
    assert zero.loc[0, "arcs"] == 0 and zero.loc[0, "max_deviation"] == 0.0
    assert zero.geometry[0].equals_exact(on_circle, 0.0)
    # The robust fit measures every point on the segments as drawn, where a point can miss its own
    # segment by a rounding error; what it cannot fit it draws as measured: the same polyline.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", gu.UnfittedWarning)
        zero = gug.fit(gpd.GeoSeries([on_circle]), w=0.0)
    assert zero.loc[0, "arcs"] == 0 and zero.geometry[0].equals_exact(on_circle, 0.0)


def test_round_trip_through_gdal_keeps_the_crs_and_the_exact_arcs(tmp_path):
    out = gug.fit(frame(), w="tol")
    path = tmp_path / "fits.gpkg"
    out.to_file(path, driver="GPKG")
    back = gpd.read_file(path).set_index(out.index)
    assert back.crs == out.crs and back.crs.to_epsg() == 25832
    assert back["curve_wkt"].tolist() == out["curve_wkt"].tolist()
    assert all(a.equals_exact(b, 1e-9) for a, b in zip(back.geometry, out.geometry))
    # The exact curves as GIS geometry: written through GDAL as curves, read back as curves.
    srs = osr.SpatialReference()
    srs.SetFromUserInput(out.crs.to_wkt())
    curves = tmp_path / "curves.gpkg"
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(curves))
    layer = ds.CreateLayer("curves", srs, ogr.wkbCompoundCurve)
    for wkt in out["curve_wkt"]:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    ds = None
    ds = ogr.Open(str(curves))
    layer = ds.GetLayer(0)
    assert layer.GetSpatialRef().GetAuthorityCode(None) == "25832"
    for feature, wkt in zip(layer, out["curve_wkt"]):
        geom = feature.GetGeometryRef()
        assert geom.GetGeometryType() == ogr.wkbCompoundCurve
        assert geom.Equals(ogr.CreateGeometryFromWkt(wkt))


def test_failures_name_their_row_or_are_returned():
    src = frame()
    close = LineString([(0, 0), (1, 0), (1.01, 0), (2, 0)])
    bad = gpd.GeoDataFrame({"tol": [0.05, 0.05, 0.05]}, geometry=[src.geometry["r1"], close,
                                                                  MultiLineString([[(0, 0), (1, 0)]])],
                           index=[10, 11, 12], crs=CRS)
    with pytest.raises(gu.PointsTooCloseError, match="row 11: points 1 and 2") as info:
        gug.fit(bad, w="tol", method="strict")
    assert info.value.indices == (1, 2)
    out = gug.fit(bad, w="tol", errors="return", method="strict")
    assert out["error"].isna().tolist() == [True, False, False]
    assert "explode" in out.loc[12, "error"] and out.loc[11, "geometry"] is None
    # The robust fit (the default) checks the close point after the fit instead of refusing it.
    out = gug.fit(bad, w="tol", errors="return")
    assert out["error"].isna().tolist() == [True, True, False] and out.loc[11, "fitted"]
    assert out.crs == src.crs
    cases = [(([(0, 0), (1, 0)],), {"w": 0.1}, TypeError, "GeoSeries"),
             ((src,), {"w": "nope"}, gu.InvalidInputError, "names no column"),
             ((src.geometry,), {"w": "tol"}, gu.InvalidInputError, "names no column"),
             ((src,), {"w": [0.1, 0.1, 0.1]}, gu.InvalidInputError, "one number per row"),
             ((src,), {"w": 0.1, "errors": "ignore"}, ValueError, "errors"),
             ((src,), {"w": 0.1, "chord_error": 0.0}, gu.InvalidInputError, "chord_error"),
             ((src,), {"w": 0.1, "chord_error": [0.1, -1.0]}, gu.InvalidInputError, "chord_error"),
             ((gpd.GeoSeries([Point(0, 0)]),), {"w": 0.1}, gu.InvalidInputError, "a Point is not a line")]
    for args, kwargs, exc, words in cases:
        with pytest.raises(exc, match=words):
            gug.fit(*args, **kwargs)


def test_geo_interface_is_a_densified_line_and_says_so():
    r = gu.fit(lines()[1], 0.2)
    assert r.__geo_interface__["type"] == "LineString"
    assert "densified" in type(r).__geo_interface__.__doc__
    assert len(r.__geo_interface__["coordinates"]) > len(r) + 1


def test_rows_with_unfitted_stretches_are_marked_and_drawn_as_measured():
    straight = LineString([(0, 0), (1, 0), (2, 0), (3, 0), (4, 0)])
    arc = LineString(np.column_stack([10 * np.cos(np.linspace(0, 1, 9)), 10 * np.sin(np.linspace(0, 1, 9))]))
    with pytest.warns(gu.UnfittedWarning, match="1 row have"):
        out = gug.fit(gpd.GeoSeries([arc, straight], crs=CRS), w=0.01, strategy="single-arc")
    assert out["fitted"].tolist() == [True, False] and out["unfitted_points"].tolist() == [0, 5]
    assert out.geometry[1].equals_exact(straight, 0.0) and out.loc[1, "arcs"] == 0
