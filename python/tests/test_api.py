"""The public functions document themselves: type hints, and help() that gives units, shapes and
the exceptions raised; the compiled core has a stub that names every function it has."""

import ast
import doctest
import inspect
import os

import pytest

import geometryutils as gu
import geometryutils.dask
import geometryutils.geopandas


def public_functions():
    out = {f"geometryutils.{name}": getattr(gu, name) for name in gu.__all__ if inspect.isfunction(getattr(gu, name))}
    out["geometryutils.dask.fit_many"] = geometryutils.dask.fit_many
    out["geometryutils.geopandas.fit"] = geometryutils.geopandas.fit
    for name, member in inspect.getmembers(gu.FitResult):
        if not name.startswith("_") and inspect.isfunction(member):
            out[f"FitResult.{name}"] = member
    return out


@pytest.mark.parametrize("name,function", sorted(public_functions().items()))
def test_help_gives_units_shapes_and_exceptions(name, function):
    doc = inspect.getdoc(function) or ""
    assert "Raise" in doc, f"{name}: no exceptions in its help"
    if name != "FitResult.to_wkt":
        assert any(word in doc for word in ("units", "shape", "(n, ", "degrees")), f"{name}: no units or shapes"
    signature = inspect.signature(function)
    assert signature.return_annotation is not inspect.Signature.empty or name.startswith(
        ("geometryutils.dask", "geometryutils.geopandas", "FitResult.to_")), name


def test_fit_and_its_arguments_are_typed():
    hints = inspect.signature(gu.fit).parameters
    assert all(p.annotation is not inspect.Parameter.empty for p in hints.values())
    assert "w='column'" in inspect.getdoc(gu.fit) or 'w="column"' in inspect.getdoc(gu.fit)


def test_the_stub_of_the_core_names_what_the_core_has():
    stub = os.path.join(os.path.dirname(gu.__file__), "_core.pyi")
    tree = ast.parse(open(stub).read())
    typed = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    typed |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    compiled = {name for name in dir(gu._core) if not name.startswith("_")}
    assert typed == compiled
    assert os.path.exists(os.path.join(os.path.dirname(gu.__file__), "py.typed"))


def test_the_example_in_the_package_help_runs():
    assert doctest.testmod(gu).failed == 0


def test_element_kinds_are_named():
    r = gu.fit([(0, 0), (10, 0), (20, 0), (25, 5), (30, 0)], 0.01)
    assert {gu.SEGMENT, gu.ARC} == {0, 1}
    assert set(r.kinds.tolist()) <= {gu.SEGMENT, gu.ARC}
    assert [e.kind for e in r] == ["arc" if k == gu.ARC else "segment" for k in r.kinds]
