#!/usr/bin/env python3
"""End-to-end tests of geomfit with GIS and CAD files: inputs are built with GDAL in a temporary
folder, outputs are read back with GDAL, SQLite and ezdxf.

Usage: geomfit_gis_test.py PATH_TO_GEOMFIT
"""
import hashlib
import json
import math
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import ezdxf
from osgeo import gdal, ogr, osr

gdal.UseExceptions()

GEOMFIT = None
X0, Y0 = 400000.0, 5000000.0  # near the middle of UTM zone 33N (EPSG:25833)
W = 0.05


def run(args):
    return subprocess.run([GEOMFIT] + args, capture_output=True, text=True, timeout=120)


def road(dx=0.0, dy=0.0):
    """A straight, a quarter circle of radius 50 and another straight, exactly on the shape."""
    pts = [(float(x), 0.0) for x in range(0, 60, 5)]
    pts += [(55 + 50 * math.cos(-math.pi / 2 + k * math.pi / 40), 50 + 50 * math.sin(-math.pi / 2 + k * math.pi / 40))
            for k in range(1, 21)]
    pts += [(105.0, 50.0 + y) for y in range(5, 60, 5)]
    return [(X0 + dx + x, Y0 + dy + y) for x, y in pts]


def chainage(pts):
    out = [0.0]
    for a, b in zip(pts, pts[1:]):
        out.append(out[-1] + math.dist(a, b))
    return out


def srs(code):
    s = osr.SpatialReference()
    s.ImportFromEPSG(code)
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s


def line(pts, z=None, m=None):
    g = ogr.Geometry(ogr.wkbLineStringZM if m else ogr.wkbLineString25D if z else ogr.wkbLineString)
    for i, (x, y) in enumerate(pts):
        if m:
            g.AddPointZM(x, y, z[i], m[i])
        elif z:
            g.AddPoint(x, y, z[i])
        else:
            g.AddPoint_2D(x, y)
    return g


def add_layer(ds, name, geom_type, fields, rows, crs=25833):
    """rows: (attributes, geometry or None)."""
    layer = ds.CreateLayer(name, srs(crs) if crs and geom_type != ogr.wkbNone else None, geom_type)
    for fname, ftype in fields:
        layer.CreateField(ogr.FieldDefn(fname, ftype))
    for attributes, geometry in rows:
        f = ogr.Feature(layer.GetLayerDefn())
        for k, v in attributes.items():
            f.SetField(k, v)
        if geometry is not None:
            f.SetGeometry(geometry)
        layer.CreateFeature(f)


ROAD_FIELDS = [("name", ogr.OFTString), ("lanes", ogr.OFTInteger), ("width", ogr.OFTReal), ("opened", ogr.OFTDate)]


def three_layer_geopackage(path):
    """Two line layers, a point layer, a table without geometries and dataset metadata."""
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    add_layer(ds, "roads", ogr.wkbLineString, ROAD_FIELDS,
              [({"name": "Main", "lanes": 2, "width": 7.25, "opened": "1999-04-01"}, line(road())),
               ({"name": "Side", "lanes": 1, "width": 3.5, "opened": "2011-10-12"}, line(road(0, 300)))])
    rivers = ogr.Geometry(ogr.wkbMultiLineString)
    rivers.AddGeometry(line(road(1000, 0)))
    rivers.AddGeometry(line(road(1000, 300)))
    add_layer(ds, "rivers", ogr.wkbMultiLineString, [("name", ogr.OFTString)], [({"name": "Drava"}, rivers)])
    stop = ogr.Geometry(ogr.wkbPoint)
    stop.AddPoint_2D(X0, Y0)
    add_layer(ds, "stops", ogr.wkbPoint, [("name", ogr.OFTString)], [({"name": "Halt"}, stop)])
    add_layer(ds, "owners", ogr.wkbNone, [("owner", ogr.OFTString), ("share", ogr.OFTReal)],
              [({"owner": "city", "share": 0.75}, None), ({"owner": "state", "share": 0.25}, None)])
    ds.SetMetadataItem("SURVEY", "2024 spring campaign")
    ds = None


def rows_except(path, layer):
    """Every row of every table, byte for byte, except what belongs to geomfit's layer."""
    con = sqlite3.connect(path)
    out = {}
    own = {layer.lower(), f"rtree_{layer}_geom".lower()}
    for (table,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'"):
        if any(table.lower() == t or table.lower().startswith(t + "_") for t in own):
            continue
        rows = con.execute(f'SELECT * FROM "{table}"').fetchall()
        # Rows of the catalogue tables that describe geomfit's layer are its own.
        out[table] = sorted((r for r in rows if not any(str(v).lower() == layer.lower() for v in r)), key=repr)
    schema = sorted(r for r in con.execute("SELECT type, name, sql FROM sqlite_master")
                    if layer.lower() not in (r[1] or "").lower())
    header = con.execute("PRAGMA application_id").fetchone() + con.execute("PRAGMA user_version").fetchone()
    con.close()
    return out, schema, header


def features(path, layer):
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName(layer)
    defn = lyr.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    return [dict(zip(names, (f.GetField(n) for n in names)), _geometry=f.GetGeometryRef().Clone()
                 if f.GetGeometryRef() else None) for f in lyr], lyr, ds


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Workdir(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def text_road(self, name="road.csv", extra=""):
        with open(self.path(name), "w") as f:
            f.write("x,y,w\n" + "".join(f"{x!r},{y!r},{W}\n" for x, y in road()) + extra)
        return self.path(name)

    def assertNoTemporaries(self):
        self.assertEqual([f for f in os.listdir(self.dir) if ".tmp-" in f], [])


class ExistingGeoPackage(Workdir):
    def test_existing_geopackage_is_refused_without_a_flag(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        before = sha(gpkg)
        r = run(["fit", self.text_road(), "--crs", "EPSG:25833", "--export", gpkg])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("--overwrite", r.stderr)
        self.assertIn("--append", r.stderr)
        self.assertEqual(sha(gpkg), before)
        self.assertNoTemporaries()

    def test_only_geomfits_layer_changes(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        src = self.text_road()
        for layer in ("fit", "curves"):
            kept = rows_except(gpkg, layer)
            # (flags, features in geomfit's layer afterwards): created, replaced, added to.
            for flags, count in [(["--overwrite"], 1), (["--overwrite"], 1), (["--append"], 2), (["--append"], 3)]:
                with self.subTest(layer=layer, flags=flags):
                    layer_flag = [] if layer == "fit" else ["--output-layer", layer]
                    r = run(["fit", src, "--crs", "EPSG:25833", "--export", gpkg, "-q"] + flags + layer_flag)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(rows_except(gpkg, layer), kept)
                    ds = ogr.Open(gpkg)
                    self.assertEqual(ds.GetLayerByName(layer).GetFeatureCount(), count)
                    self.assertEqual(ds.GetLayerByName("roads").GetFeatureCount(), 2)
                    self.assertEqual(ds.GetLayerByName("owners").GetFeatureCount(), 2)
                    self.assertEqual(ds.GetMetadataItem("SURVEY"), "2024 spring campaign")
                    ds = None
        self.assertNoTemporaries()

    def test_fit_written_into_its_own_input(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        for flags in (["--overwrite"], ["--overwrite"], ["--append"]):
            with self.subTest(flags=flags):
                r = run(["fit", gpkg, "-w", str(W), "--export", gpkg, "-f", "json"] + flags)
                self.assertEqual(r.returncode, 0, r.stderr)
                # The curves of the run before are not input: roads and rivers are.
                self.assertEqual({x["layer"] for x in json.loads(r.stdout)["runs"]}, {"roads", "rivers"})
        ds = ogr.Open(gpkg)
        self.assertEqual(ds.GetLayerByName("fit").GetFeatureCount(), 8)  # four replaced, four added

    def test_failed_update_leaves_the_geopackage_as_it_was(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        # geomfit's layer has a column that must be filled and that geomfit does not fill.
        ds = ogr.Open(gpkg, 1)
        layer = ds.CreateLayer("fit", srs(25833), ogr.wkbCompoundCurve)
        must = ogr.FieldDefn("inspector", ogr.OFTString)
        must.SetNullable(False)
        layer.CreateField(must)
        ds = None
        before = sha(gpkg)
        r = run(["fit", self.text_road(), "--crs", "EPSG:25833", "--export", gpkg, "--append", "-q"])
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn("cannot write", r.stderr)
        self.assertEqual(sha(gpkg), before)
        self.assertNoTemporaries()

    def test_flag_mistakes(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        src = self.text_road()
        for args, message in [(["--overwrite", "--append", "--export", gpkg], "exclude each other"),
                              (["--append", "--export", self.path("x.dxf")], "applies to a GeoPackage"),
                              (["--append", "--export", gpkg, "--output-layer", "roads"], "the fit in no CRS")]:
            with self.subTest(args=args):
                r = run(["fit", src] + args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)


class RefitOwnOutput(Workdir):
    def test_fit_fields_are_replaced_in_every_format(self):
        first = self.path("first.gpkg")
        self.assertEqual(run(["fit", self.text_road(), "--crs", "EPSG:25833", "--export", first, "-q"]).returncode, 0)
        wkt_csv = self.path("first_wkt.csv")
        gdal.VectorTranslate(wkt_csv, first, format="CSV", layerCreationOptions=["GEOMETRY=AS_WKT"])
        geojson = self.path("first.geojson")
        gdal.VectorTranslate(geojson, first, format="GeoJSON")
        for source in (first, geojson, wkt_csv):
            with self.subTest(source=os.path.basename(source)):
                out = self.path("again_" + os.path.basename(source) + ".gpkg")
                r = run(["fit", source, "-w", str(W), "--crs", "EPSG:25833", "--export", out, "-f", "json"])
                self.assertEqual(r.returncode, 0, r.stderr)
                feats, layer, _ = features(out, "fit")
                defn = layer.GetLayerDefn()
                names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
                self.assertEqual(len(names), len(set(n.lower() for n in names)), names)
                self.assertEqual(names.count("fit_run"), 1)
                self.assertEqual(feats[0]["fit_status"], "fitted")
                self.assertEqual(feats[0]["fit_source_layer"], json.loads(r.stdout)["runs"][0]["layer"])
        self.assertNoTemporaries()


class Crs(Workdir):
    def test_text_input_declares_its_crs(self):
        gpkg, geojson = self.path("out.gpkg"), self.path("out.geojson")
        r = run(["fit", self.text_road(), "--crs", "EPSG:25833", "--export", gpkg, "--export", geojson, "-q"])
        self.assertEqual(r.returncode, 0, r.stderr)
        _, layer, _ds = features(gpkg, "fit")
        self.assertEqual(layer.GetSpatialRef().GetAuthorityCode(None), "25833")
        with open(geojson) as f:
            g = json.load(f)
        self.assertNotIn("crs", g)
        lon, lat = g["features"][0]["geometry"]["coordinates"][0]
        # The input's first point, back in longitude/latitude.
        t = osr.CoordinateTransformation(srs(25833), srs(4326))
        x, y, _ = t.TransformPoint(*road()[0])
        self.assertAlmostEqual(lon, x, places=8)
        self.assertAlmostEqual(lat, y, places=8)

    def test_without_crs_geopackage_is_undefined_cartesian_and_geojson_refused(self):
        gpkg, geojson = self.path("out.gpkg"), self.path("out.geojson")
        r = run(["fit", self.text_road(), "--export", gpkg, "-q"])
        self.assertEqual(r.returncode, 0, r.stderr)
        con = sqlite3.connect(gpkg)
        self.assertEqual(con.execute("SELECT srs_id FROM gpkg_geometry_columns").fetchall(), [(-1,)])
        con.close()
        r = run(["fit", self.text_road(), "--export", geojson])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("--crs", r.stderr)
        self.assertFalse(os.path.exists(geojson))

    def test_gis_layer_without_crs_takes_the_given_one(self):
        csv_path = self.path("roads.csv")
        with open(csv_path, "w") as f:
            f.write('WKT,name\n"' + line(road()).ExportToWkt() + '",Main\n')
        r = run(["fit", csv_path, "-w", str(W), "--crs", "EPSG:25833", "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)
        self.assertIn("UTM zone 33N", j["crs"])
        self.assertAlmostEqual(j["runs"][0]["start"][0], X0, places=6)  # declared, not transformed


class GisInput(Workdir):
    def fit_json(self, args):
        r = run(["fit"] + args + ["-w", str(W), "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout), r

    def test_layers_and_features_are_chosen(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        for args, expected in [([], [("roads", 1, 1), ("roads", 2, 1), ("rivers", 1, 1), ("rivers", 1, 2)]),
                               (["--layer", "rivers"], [("rivers", 1, 1), ("rivers", 1, 2)]),
                               (["--layer", "rivers", "--layer", "roads"],
                                [("rivers", 1, 1), ("rivers", 1, 2), ("roads", 1, 1), ("roads", 2, 1)]),
                               (["--where", "name = 'Side'"], [("roads", 2, 1)]),
                               (["--layer", "roads", "--where", "lanes > 1 AND width > 7"], [("roads", 1, 1)])]:
            with self.subTest(args=args):
                j, _ = self.fit_json([gpkg] + args)
                self.assertEqual([(x["layer"], x["featureId"], x["part"]) for x in j["runs"]], expected)
                self.assertTrue(all(x["status"] == "fitted" for x in j["runs"]))

    def test_layer_and_filter_mistakes(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        for args, message in [(["--layer", "lakes"], "layers: roads, rivers, stops, owners"),
                              (["--layer", "stops"], "not lines"),
                              (["--layer", "owners"], "no geometries"),
                              (["--where", "no_such_column = 1"], "--where"),
                              (["--where", "name = 'none'"], "no line features")]:
            with self.subTest(args=args):
                r = run(["fit", gpkg, "-w", str(W)] + args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)

    def test_output_records_origin_and_keeps_attribute_types(self):
        gpkg, out = self.path("city.gpkg"), self.path("out.gpkg")
        three_layer_geopackage(gpkg)
        r = run(["fit", gpkg, "-w", str(W), "--export", out, "-q"])
        self.assertEqual(r.returncode, 0, r.stderr)
        feats, layer, _ds = features(out, "fit")
        self.assertEqual([(f["fit_source_layer"], f["fit_source_fid"], f["fit_source_part"]) for f in feats],
                         [("roads", 1, 1), ("roads", 2, 1), ("rivers", 1, 1), ("rivers", 1, 2)])
        defn = layer.GetLayerDefn()
        types = {defn.GetFieldDefn(i).GetName(): defn.GetFieldDefn(i).GetType() for i in range(defn.GetFieldCount())}
        self.assertEqual((types["lanes"], types["width"], types["opened"]), (ogr.OFTInteger, ogr.OFTReal, ogr.OFTDate))
        self.assertEqual((feats[0]["lanes"], feats[0]["width"], feats[0]["opened"]), (2, 7.25, "1999/04/01"))
        self.assertEqual(feats[2]["name"], "Drava")

    def test_z_and_m_are_interpolated_along_each_element(self):
        pts = road()
        m = chainage(pts)
        z = [200.0 + 0.02 * s for s in m]  # a steady grade: Z follows the chainage
        src = self.path("profile.gpkg")
        ds = ogr.GetDriverByName("GPKG").CreateDataSource(src)
        add_layer(ds, "profile", ogr.wkbLineStringZM, [], [({}, line(pts, z, m))])
        ds = None
        gpkg, geojson, dxf = self.path("out.gpkg"), self.path("out.geojson"), self.path("out.dxf")
        r = run(["fit", src, "-w", str(W), "--export", gpkg, "--export", geojson, "--export", dxf])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("out.geojson: M values dropped", r.stderr)
        self.assertIn("out.dxf: Z and M values dropped", r.stderr)
        feats, _, _ds = features(gpkg, "fit")
        g = feats[0]["_geometry"]
        self.assertTrue(g.Is3D() and g.IsMeasured())
        # The control points of the segments and circular strings (GDAL's linear form drops M).
        zm = [g.GetGeometryRef(k).GetPointZM(i) for k in range(g.GetGeometryCount())
              for i in range(g.GetGeometryRef(k).GetPointCount())]
        length = m[-1]
        for x, y, zz, mm in zm:
            # Each output vertex's M is its chainage along the fitted shape, and Z follows it.
            self.assertAlmostEqual(zz, 200.0 + 0.02 * mm, delta=1e-9)
            self.assertTrue(-1e-9 <= mm <= length + 1e-6)
        self.assertAlmostEqual(zm[0][3], 0.0, delta=1e-9)
        self.assertAlmostEqual(zm[-1][3], length, delta=1e-6)
        ms = [p[3] for p in zm]
        self.assertEqual(ms, sorted(ms))
        with open(geojson) as f:
            coords = json.load(f)["features"][0]["geometry"]["coordinates"]
        self.assertEqual({len(c) for c in coords}, {3})
        self.assertAlmostEqual(coords[-1][2], z[-1], places=6)

    def test_features_with_nothing_to_fit_are_skipped(self):
        src = self.path("mixed.gpkg")
        ds = ogr.GetDriverByName("GPKG").CreateDataSource(src)
        one = line([road()[0]])
        add_layer(ds, "roads", ogr.wkbLineString, [("name", ogr.OFTString)],
                  [({"name": "good"}, line(road())), ({"name": "one vertex"}, one),
                   ({"name": "empty"}, ogr.Geometry(ogr.wkbLineString)), ({"name": "null"}, None),
                   ({"name": "good too"}, line(road(0, 300)))])
        ds = None
        out = self.path("out.gpkg")
        j, r = self.fit_json([src, "--export", out])
        self.assertEqual([(x["featureId"], x["status"]) for x in j["runs"]],
                         [(1, "fitted"), (2, "skipped"), (3, "skipped"), (4, "skipped"), (5, "fitted")])
        self.assertIn("layer roads, feature 2: skipped: one vertex", r.stderr)
        self.assertIn("layer roads, feature 3: skipped: empty geometry", r.stderr)
        self.assertIn("layer roads, feature 4: skipped: no geometry", r.stderr)
        self.assertEqual(j["total"]["skippedRuns"], 3)
        feats, _, _ds = features(out, "fit")
        self.assertEqual([f["fit_status"] for f in feats], ["fitted", "skipped", "skipped", "skipped", "fitted"])

    def test_unfitted_stretch_is_named_by_feature(self):
        # A zigzag no single arc passes within tolerance of.
        pts = [(X0 + 40.0 * k, Y0 + 0.09 * (-1) ** k * (k % 3)) for k in range(30)]
        src = self.path("zigzag.gpkg")
        ds = ogr.GetDriverByName("GPKG").CreateDataSource(src)
        add_layer(ds, "zigzag", ogr.wkbLineString, [], [({}, line(pts))])
        ds = None
        r = run(["fit", src, "-w", "0.1", "-s", "single-arc"])
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("zigzag.gpkg: layer zigzag, feature 1: points 0 to 29 (vertices 1 to 30)", r.stderr)


class InputRecognition(Workdir):
    def test_gis_content_is_recognised(self):
        t = osr.CoordinateTransformation(srs(25833), srs(4326))
        lonlat = [list(t.TransformPoint(x, y)[:2]) for x, y in road()]
        collection = {"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {"name": "Main"},
             "geometry": {"type": "LineString", "coordinates": lonlat}}]}
        wkt = line(road()).ExportToWkt()
        stop = {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": lonlat[0]}}
        cases = [("road.json", json.dumps(collection), []),
                 ("mixed.json", json.dumps(dict(collection, features=collection["features"] + [stop])), []),
                 ("road.txt", "\n" + json.dumps(collection), []),  # content, whatever the name
                 ("wkt.csv", f'id,WKT\n1,"{wkt}"\n', []),  # GDAL finds a column named WKT itself
                 ("geom.csv", f'id;geom\n1;"{wkt}"\n', ["--geometry-column", "geom"])]
        for name, content, args in cases:
            with self.subTest(name=name):
                with open(self.path(name), "w") as f:
                    f.write(content)
                r = run(["fit", self.path(name), "-w", str(W), "-f", "json"] + args)
                self.assertEqual(r.returncode, 0, r.stderr)
                j = json.loads(r.stdout)
                self.assertEqual([x["pointsRead"] for x in j["runs"]], [len(road())])
                self.assertIn("layer", j["runs"][0])
                self.assertEqual("1 Point geometry left out: not lines" in r.stderr, name == "mixed.json")
        with self.subTest(name="standard input"):
            r = subprocess.run([GEOMFIT, "fit", "-", "-w", str(W), "-f", "json"], input=json.dumps(collection),
                               capture_output=True, text=True, timeout=120, env=dict(os.environ, TMPDIR=self.dir))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual([x["pointsRead"] for x in json.loads(r.stdout)["runs"]], [len(road())])
            self.assertEqual(sorted(os.listdir(self.dir)), sorted(n for n, _, _ in cases))  # the kept input is gone

    def test_hash_inside_quotes_is_data(self):
        with open(self.path("named.csv"), "w") as f:
            rows = (f'{x!r},{y!r},{W},"Main St #3, lane {i}"  # note\n' for i, (x, y) in enumerate(road()))
            f.write("x,y,w,name\n" + "".join(rows))
        r = run(["fit", self.path("named.csv"), "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)["runs"][0]["pointsRead"], len(road()))

    def test_text_options_with_gis_input_are_refused(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        for option, value in [("--x", "1"), ("--y", "2"), ("--w", "3"), ("--delimiter", ";")]:
            with self.subTest(option=option):
                r = run(["fit", gpkg, "-w", str(W), option, value])
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(f"{option} applies to text input", r.stderr)


def dxf_audit(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    return doc, [f.message for f in auditor.fixes], [e.message for e in auditor.errors]


class Exports(Workdir):
    def test_export_takes_one_file_per_use(self):
        a, b = self.path("a.gpkg"), self.path("b.dxf")
        r = run(["fit", "--export", a, "--export", b, self.text_road(), "-q"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(a) and os.path.exists(b))

    def test_geojson_chords_stay_within_the_densify_distance(self):
        src = self.text_road()
        counts = []
        for densify in (None, 0.02, 0.001):
            with self.subTest(densify=densify):
                out = self.path(f"d{densify}.geojson")
                extra = [] if densify is None else ["--densify", str(densify)]
                r = run(["fit", src, "--crs", "EPSG:25833", "--export", out, "-f", "json"] + extra)
                self.assertEqual(r.returncode, 0, r.stderr)
                arcs = [e for e in json.loads(r.stdout)["runs"][0]["elements"] if e["kind"] == "arc"]
                self.assertTrue(arcs)
                with open(out) as f:
                    coords = json.load(f)["features"][0]["geometry"]["coordinates"]
                t = osr.CoordinateTransformation(srs(4326), srs(25833))
                xy = [t.TransformPoint(lon, lat)[:2] for lon, lat in coords]
                limit = W / 10 if densify is None else densify
                worst = 0.0
                for e in arcs:
                    (cx, cy), radius = e["center"], e["radius"]
                    on = [p for p in xy if abs(math.dist(p, (cx, cy)) - radius) < 1e-4]
                    for p, q in zip(on, on[1:]):
                        if math.dist(p, q) < radius:  # consecutive vertices of this arc
                            mid = ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
                            worst = max(worst, radius - math.dist(mid, (cx, cy)))
                self.assertLessEqual(worst, limit + 1e-4)
                self.assertGreater(worst, limit / 4)  # not far denser than asked
                counts.append(len(coords))
        self.assertLess(counts[1], counts[0])
        self.assertLess(counts[0], counts[2])

    def test_dxf_units_layers_and_audit(self):
        gpkg = self.path("city.gpkg")
        three_layer_geopackage(gpkg)
        feet = self.path("feet.csv")
        with open(feet, "w") as f:
            f.write("x,y,w\n" + "".join(f"{x - X0 + 6e6!r},{y - Y0 + 2e6!r},0.1\n" for x, y in road()))
        # (input arguments, $INSUNITS, layers)
        for args, units, layers in [([gpkg, "-w", str(W)], 6, {"roads", "rivers"}),
                                    ([gpkg, "-w", str(W), "--dxf-layer-field", "name"], 6, {"Main", "Side", "Drava"}),
                                    ([self.text_road()], 6, {"fit"}),
                                    ([feet, "--crs", "EPSG:2229"], 21, {"fit"})]:  # US survey feet
            with self.subTest(args=args[1:]):
                out = self.path("out.dxf")
                r = run(["fit"] + args + ["--export", out, "-q"])
                self.assertEqual(r.returncode, 0, r.stderr)
                doc, fixes, errors = dxf_audit(out)
                self.assertEqual((fixes, errors), ([], []))
                self.assertEqual(doc.header.get("$INSUNITS"), units)
                used = {e.dxf.layer for e in doc.modelspace()}
                self.assertEqual(used, layers)
                self.assertTrue(used <= {layer.dxf.name for layer in doc.layers})
        r = run(["fit", gpkg, "-w", str(W), "--dxf-layer-field", "colour", "--export", self.path("x.dxf")])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("--dxf-layer-field colour", r.stderr)


if __name__ == "__main__":
    GEOMFIT = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"])
