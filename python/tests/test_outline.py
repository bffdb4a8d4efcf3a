"""Outline operations and the spacing test with numpy inputs, against shapely as a peer."""

import math

import numpy as np
import pytest
from shapely.geometry import LinearRing, Polygon

import geometryutils as gu


def star(rng, n):
    """A simple (star-shaped) random polygon around the origin, counter-clockwise."""
    angles = np.sort(rng.uniform(0, 2 * math.pi, n))
    radii = rng.uniform(1.0, 10.0, n)
    return np.column_stack([radii * np.cos(angles), radii * np.sin(angles)]) + rng.uniform(-50, 50, 2)


def test_area_and_orientation_agree_with_shapely_on_random_polygons():
    rng = np.random.default_rng(11)
    for _ in range(300):
        xy = star(rng, int(rng.integers(3, 40)))
        if rng.random() < 0.5:
            xy = xy[::-1]
        ring = LinearRing(xy)
        if not ring.is_simple:
            continue
        a = gu.area(xy)
        assert abs(a) == pytest.approx(Polygon(xy).area, rel=1e-9, abs=1e-12)
        assert (a > 0) == (not ring.is_ccw)  # positive for clockwise
        assert gu.orientation(xy) == ("counter-clockwise" if ring.is_ccw else "clockwise")
        assert gu.area(np.vstack([xy, xy[:1]])) == a  # an explicit closing vertex changes nothing


def test_self_intersection_agrees_with_shapely_on_random_outlines():
    rng = np.random.default_rng(12)
    crossing = simple = 0
    for _ in range(400):
        n = int(rng.integers(3, 9))
        xy = rng.uniform(0, 100, size=(n, 2)) if rng.random() < 0.5 else star(rng, n)
        expected = not LinearRing(xy).is_simple
        assert gu.self_intersects(xy) == expected, xy.tolist()
        crossing += expected
        simple += not expected
    assert crossing > 50 and simple > 50


@pytest.mark.parametrize("outline,words", [
    ([(0, 0), (1, 1)], "at least 3"),
    ([(0, 0), (1, 0), (0, 0)], "3 distinct"),
    ([(0, 0), (1, 0), (math.nan, 1)], "non-finite"),
    (np.zeros((4, 3)), "shape (n, 2)"),
    ("abc", "outline"),
])
def test_bad_outlines_raise(outline, words):
    for op in (gu.area, gu.self_intersects, gu.orientation):
        with pytest.raises(gu.InvalidInputError, match=None) as info:
            op(outline)
        assert words in str(info.value)


def test_area_of_a_fitted_closed_curve_matches_its_densified_polygon():
    # A stadium: two straights joined by half circles, closed, points 1 apart.
    t = np.linspace(0, math.pi, 32)[1:-1]
    xy = np.vstack([np.column_stack([np.arange(0.0, 20.0), np.zeros(20)]),
                    np.column_stack([20 + 10 * np.sin(t), 10 - 10 * np.cos(t)]),
                    np.column_stack([20.0 - np.arange(0.0, 20.0), np.full(20, 20.0)]),
                    np.column_stack([-10 * np.sin(t), 10 + 10 * np.cos(t)]),
                    [[0.0, 0.0]]])
    r = gu.fit(xy, 0.05)
    assert r.reaches_end and r.arc_count >= 2
    assert not gu.self_intersects(r)
    dense = Polygon(r.densify(angle=0.1))
    assert gu.area(r) == pytest.approx(-dense.area, rel=1e-4)  # counter-clockwise
    assert gu.orientation(r) == "counter-clockwise"
    # A figure of eight crosses itself: no area.
    eight = gu.fit([(0, 0), (10, 10), (10, 0), (0, 10), (0, 0)], 0.01)
    assert gu.self_intersects(eight)
    with pytest.raises(gu.GeometryUtilsError) as info:
        gu.area(eight)
    assert info.value.code == 19


def test_is_point_valid_to_fit_vectorised_matches_the_rule():
    rng = np.random.default_rng(5)
    a = np.column_stack([rng.uniform(-1, 1, (500, 2)), rng.uniform(0, 0.5, 500)])
    b = np.column_stack([rng.uniform(-1, 1, (500, 2)), rng.uniform(0, 0.5, 500)])
    got = gu.is_point_valid_to_fit(a, b)
    assert got.shape == (500,) and got.dtype == np.bool_
    expected = (1.5 * (a[:, 2] + b[:, 2])) ** 2 < (b[:, 0] - a[:, 0]) ** 2 + (b[:, 1] - a[:, 1]) ** 2
    assert np.array_equal(got, expected)
    assert 50 < got.sum() < 450
    # Scalars, broadcasting, the exact limit and NaN.
    assert gu.is_point_valid_to_fit((0, 0, 1), (4, 0, 0.5)) is True
    assert gu.is_point_valid_to_fit((0, 0, 1), (3, 0, 1)) is False  # exactly 1.5 x (1 + 1) apart
    assert gu.is_point_valid_to_fit((0, 0, 0.1), [(1, 0, 0.1), (0.1, 0, 0.1)]).tolist() == [True, False]
    assert gu.is_point_valid_to_fit((math.nan, 0, 0.1), (0, 0, 0.1)) is True
    assert gu.is_point_valid_to_fit(np.zeros((2, 3, 3)), np.ones((3, 3))).shape == (2, 3)
    with pytest.raises(gu.InvalidInputError):
        gu.is_point_valid_to_fit((0, 0), (1, 1))
