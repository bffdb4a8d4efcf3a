"""fit_many: many polylines fitted on a Dask ``distributed`` cluster, results in input order.

Each task fits a whole partition of polylines in one compiled call, so that scheduling costs
once per partition rather than once per polyline, and a partition travels as one table of
points with their counts and comes back as a few flat tables that the client cuts into
FitResults (views, no copies). The library releases the interpreter lock while it fits, so a
worker with several threads fits several partitions at once, and workers that are threads of
the client's own process (``LocalCluster(processes=False)``) fit in parallel with nothing
pickled. Workers must be able to import geometryutils: on a remote cluster install the package
on every worker (same version as the client)."""

from typing import Optional, Union

import numpy as np

from . import _core
from ._errors import GeometryUtilsError, InvalidInputError
from ._fitting import (COLUMN, Method, Strategy, ToleranceLike, _batch_results, _max_radius_value, _method_value,
                       _strategy_value, _warn_unfitted, as_points)

_INVALID = 2
# A batch of at least this many points per worker thread starts with a part of each share
# (one _STARTER_PARTS-th), so that fitting begins before the client has packed everything.
_STARTER_POINTS = 100_000
_STARTER_PARTS = 8
_NO_POINTS = np.empty((0, 3), dtype=np.float64)


def _pack(items, w):
    """All ``items`` one after the other as fit takes them with ``w``: returns (points, w, counts,
    errors). Plain float64 (n, 2) arrays with one number for ``w`` give their (n, 2) coordinates
    and that number as a float (a third of the bytes to move); anything else gives the (n, 3) x, y,
    w table of each item and None. ``counts`` are the point counts, ``errors`` {i: exception} for
    the items fit would refuse as given (they count no points)."""
    column = isinstance(w, str) and w == COLUMN
    wa = np.asarray(w) if w is not None and not column else None
    # One usable tolerance for all: the coordinates travel alone. Anything else (an unusable one
    # included) goes the general way, which gives each polyline the exception fit would raise.
    one = wa is not None and wa.ndim == 0 and wa.dtype.kind in "biuf" and bool(np.isfinite(wa)) and wa >= 0
    columns = 3 if column else 2 if one else 0
    if columns and all(type(a) is np.ndarray and a.ndim == 2 and a.shape[1] == columns and a.dtype == np.float64
                       for a in items):
        counts = np.fromiter((a.shape[0] for a in items), dtype=np.int64, count=len(items))
        points = np.concatenate(items) if items else np.empty((0, columns), dtype=np.float64)
        return points, (None if columns == 3 else float(wa.astype(np.float64))), counts, {}
    tables, errors = [], {}
    for i, item in enumerate(items):
        try:
            tables.append(as_points(item, w))
        except GeometryUtilsError as exc:
            errors[i] = exc
            tables.append(_NO_POINTS)
    counts = np.fromiter((len(t) for t in tables), dtype=np.int64, count=len(tables))
    return (np.concatenate(tables) if tables else _NO_POINTS), None, counts, errors


def _fit_packed(points, counts, strategy, w=None, method=(True, np.inf)):
    """Fits the polylines of one packed partition (as _pack returns them) in one compiled call;
    returns its flat tables. ``method``: (robust, max_radius)."""
    offsets = np.zeros(len(counts) + 1, dtype=np.int64)
    np.cumsum(counts, out=offsets[1:])
    return _core.fit_batch(points, offsets, int(strategy), w, *method)


def _unpack(strategy, counts, batch, errors=None, method=(True, np.inf)):
    """FitResults (or exceptions) from what _fit_packed returned; ``errors`` found while packing
    take the place of the batch's own."""
    return _batch_results(strategy, counts, batch, errors, Method.ROBUST if method[0] else Method.STRICT)


def _fit_items(items, w, strategy, method):
    """Fits the polylines of one bag partition: packs them on the worker and fits them in one call."""
    points, wv, counts, errors = _pack(list(items), w)
    return counts, _fit_packed(points, counts, strategy, wv, method), errors


def _fit_frame(frame, by, x, y, w, order, strategy, method):
    """Fits the rows of each ``by`` value of one partition; returns the ids in the order they first
    appear, and what _fit_items returns for their polylines. Without ``order`` the rows of a
    polyline must be consecutive."""
    if len(frame) == 0:
        return [], np.zeros(0, dtype=np.int64), _fit_packed(_NO_POINTS, np.zeros(0, dtype=np.int64), strategy,
                                                            None, method), {}
    ids = (frame[by] if by in frame.columns else frame.index.get_level_values(by)).to_numpy()
    xy = frame[[x, y]].to_numpy(dtype=np.float64)
    wv = frame[w].to_numpy(dtype=np.float64) if isinstance(w, str) else None
    if order is not None:
        import pandas as pd

        codes, _ = pd.factorize(ids)
        rows = np.lexsort((frame[order].to_numpy(), codes))  # stable: ties keep their row order
        ids, xy = ids[rows], xy[rows]
        wv = wv[rows] if wv is not None else None
    starts = np.flatnonzero(np.r_[True, ids[1:] != ids[:-1]])
    ends = np.r_[starts[1:], len(ids)]
    run_ids = [ids[s] for s in starts]
    if len(set(run_ids)) != len(run_ids):
        raise InvalidInputError(
            f"the rows of a polyline must be consecutive; column {by!r} repeats a value after other values "
            "(give order=<column of point numbers> to have them sorted)", _INVALID)
    if wv is not None:
        points, wv, counts, errors = np.column_stack([xy, wv]), None, ends - starts, {}
    else:
        points, wv, counts, errors = _pack([xy[s:e] for s, e in zip(starts, ends)], w)
    return run_ids, counts, _fit_packed(points, counts, strategy, wv, method), errors


def _rows(item):
    """The points of a polyline as given, for sharing them out between partitions (0 for what
    has no length; packing finds what is wrong with it)."""
    try:
        return len(item)
    except TypeError:
        return 0


def _groups(bounds):
    """(first, end) polyline indices of the groups whose starts _split returned."""
    return list(zip(bounds[:-1].tolist(), bounds[1:].tolist()))


def _split(counts, parts):
    """Cuts polylines 0..len(counts) into at most ``parts`` consecutive groups of about equal
    point counts; returns the polyline indices where the groups start, and len(counts)."""
    ends = np.cumsum(counts)
    total = int(ends[-1]) if len(ends) else 0
    cuts = np.searchsorted(ends, total * np.arange(1, parts) / parts, side="right")
    return np.unique(np.r_[0, cuts, len(counts)])


def _gather_in_order(client, futures, unpack):
    """unpack(k, value) for the value of each future, in the order they finish (so that the
    client builds results while the workers still fit), returned in the order of ``futures``.
    The futures are followed on the given client's loop: the client need not be the default."""
    from distributed import as_completed

    position = {future.key: k for k, future in enumerate(futures)}
    out = [None] * len(futures)
    for future, value in as_completed(futures, with_results=True, loop=client.loop):
        k = position[future.key]
        out[k] = unpack(k, value)
    return out


def _client(client):
    if client is not None:
        return client
    from distributed import default_client

    try:
        return default_client()
    except ValueError:
        raise ValueError(
            "fit_many needs a Dask distributed client: pass client=distributed.Client('tcp://scheduler:8786') "
            "for an existing cluster, or create one first (Client() starts a local cluster)") from None


def _thread_count(client):
    return max(1, sum(int(info.get("nthreads", 1)) for info in client.scheduler_info().get("workers", {}).values()))


def _frame_parts(frame, by, parts):
    """A pandas frame of points cut into at most ``parts`` frames, each holding every row of its
    polylines (in their row order), the polylines in the order they first appear."""
    import pandas as pd

    ids = frame[by] if by in frame.columns else frame.index.get_level_values(by)
    codes, uniques = pd.factorize(ids)
    if len(uniques) == 0:
        return [frame]
    parts = max(1, min(int(parts), len(uniques)))
    group = codes * parts // len(uniques)
    return [frame[group == g] for g in range(parts)]


def _warn_unfitted_results(results):
    """One UnfittedWarning for all results with stretches left unfitted (not one per polyline)."""
    unfitted = [res for res in results if not isinstance(res, GeometryUtilsError) and not res.fitted]
    if len(unfitted) == 1:
        _warn_unfitted(unfitted[0], stacklevel=4)
    elif unfitted:
        import warnings

        from ._fitting import UnfittedWarning

        warnings.warn(UnfittedWarning(f"{len(unfitted)} polylines have stretches that could not be fitted; see "
                                      "FitResult.fitted and FitResult.unfitted"), stacklevel=3)


def _raise_first(results, labels):
    for label, res in zip(labels, results):
        if isinstance(res, GeometryUtilsError):
            raise type(res)(f"polyline {label!r}: {res.message}", res.code, res.indices) from res


def fit_many(polylines, w: ToleranceLike = None, *, strategy: Union[str, int, Strategy] = "line-or-arc",
             method: Union[str, Method] = "robust", max_radius: Optional[float] = None, client=None,
             by: Optional[str] = None, x: str = "x", y: str = "y", order: Optional[str] = None,
             errors: str = "raise", npartitions: Optional[int] = None):
    """Fits every polyline of a collection on a Dask distributed cluster.

    ``polylines`` is one of:

    - a ``dask.bag.Bag`` (or a plain sequence) whose items are polylines as :func:`fit` takes
      them ((n, 2) or (n, 3) arrays, sequences of pairs); ``w`` is then None, one number, or
      anything :func:`fit` accepts for every item. Returns a list, in the order of the items.
    - a ``dask.dataframe.DataFrame`` or a pandas DataFrame with one row per point: column (or index) ``by`` names
      the polyline, columns ``x`` and ``y`` hold the coordinates and ``w`` is a tolerance column
      name or one number. The rows of a polyline must lie in one Dask partition, as after
      ``set_index(by)``; a pandas frame is cut into ``npartitions`` parts (default one per
      worker thread) of whole polylines.
      Points are taken in row order, and then must be consecutive per polyline, unless ``order``
      names a column of point numbers to sort them by within each polyline: give it whenever
      the frame was sorted or shuffled on ``by`` (sorting does not keep the row order of ties).
      Returns a pandas Series of results indexed by polyline id, in the order the polylines
      first appear.

    Items and frames of (n, 3) points (x, y, tolerance) need ``w="column"``, as :func:`fit` does.
    Coordinates and tolerances are in the same units. ``method`` and ``max_radius``: as
    :func:`fit` (the robust run fit by default). A result with stretches left unfitted has
    ``fitted`` False and its ``unfitted`` ranges; one UnfittedWarning counts them all.

    ``client``: a ``distributed.Client``; None uses the current default client. ``errors``:
    "raise" re-raises the first failure in input order (naming the polyline), "return" puts the
    exception object in place of its result. ``npartitions``: partitions for a plain sequence or
    a pandas frame (default one per worker thread; more even out workers of unequal speed).

    Raises ValueError (InvalidInputError, code 2, for the input) for a missing ``by`` column,
    ``w`` or client, and re-raises a polyline's GeometryUtilsError with its label when
    ``errors="raise"``.
    """
    import dask.bag as db
    import dask.dataframe as dd

    if errors not in ("raise", "return"):
        raise ValueError("errors must be 'raise' or 'return'")
    strategy = _strategy_value(strategy)
    method = (_method_value(method) is Method.ROBUST, _max_radius_value(max_radius))
    client = _client(client)

    import pandas as pd

    frame = isinstance(polylines, (dd.DataFrame, pd.DataFrame))
    if frame:
        if by is None:
            raise ValueError("a DataFrame of points needs by=<column naming the polyline>")
        if w is None:
            raise ValueError("a DataFrame of points needs w: a tolerance column name or one number")
        columns = set(polylines.columns)
        if by not in columns and by not in (polylines.index.name,):
            raise ValueError(f"the DataFrame has no column or index named {by!r}")
        wanted = (x, y) + ((w,) if isinstance(w, str) else ()) + ((order,) if order is not None else ())
        missing = [c for c in wanted if c not in columns]
        if missing:
            raise ValueError(f"the DataFrame has no column {missing[0]!r}")
        from dask import delayed

        if isinstance(polylines, pd.DataFrame):
            pieces = _frame_parts(polylines, by, npartitions or _thread_count(client))
        else:
            pieces = polylines.to_delayed()
        parts = client.compute([delayed(_fit_frame)(part, by, x, y, w, order, strategy, method)
                                for part in pieces])
        by_part = _gather_in_order(client, parts, lambda k, v: (v[0], _unpack(strategy, v[1], v[2], v[3], method)))
        ids, results, seen = [], [], set()
        for part_ids, part_results in by_part:
            for key, res in zip(part_ids, part_results):
                if key in seen:
                    raise InvalidInputError(
                        f"polyline {key!r} spans more than one partition; partition the frame by {by!r}", _INVALID)
                seen.add(key)
                ids.append(key)
                results.append(res)
        if errors == "raise":
            _raise_first(results, ids)
        _warn_unfitted_results(results)
        return pd.Series(results, index=pd.Index(ids, name=by), dtype=object, name="fit")

    if isinstance(polylines, db.Bag):
        from dask import delayed

        parts = client.compute([delayed(_fit_items)(part, w, strategy, method)
                                for part in polylines.to_delayed()])
        by_part = _gather_in_order(client, parts, lambda k, v: _unpack(strategy, *v, method))
    else:
        # A plain sequence is cut here into partitions of about equal point counts; each one
        # travels as one table with its point counts, and its results come back as a few flat
        # tables, whatever the number of polylines in it. Scattered, the tables go straight to
        # the workers (spread evenly over them) rather than through the scheduler inside the
        # tasks. By default there is one partition per worker thread: every further one costs a
        # task, a table each way and the client's interpreter lock, and measured on two cores
        # one per worker was the fastest with two workers, in the client's process or not, on
        # small batches and large. The partitions go in two waves, so that the workers fit
        # while the client packs the rest: first one partition per worker (for a large batch by
        # default, a small first part of each worker's share), then the others.
        items = list(polylines)
        if not items:
            return []
        workers = _thread_count(client)
        sizes = np.fromiter((_rows(a) for a in items), dtype=np.int64, count=len(items))
        groups = _groups(_split(sizes, max(1, min(len(items), int(npartitions or workers)))))
        if npartitions is None and sizes.sum() >= _STARTER_POINTS * workers:
            starters = [(a, a + _split(sizes[a:b], _STARTER_PARTS)[1]) for a, b in groups]
            waves = (starters, [(cut, b) for (_, cut), (_, b) in zip(starters, groups) if cut < b])
        else:
            waves = (groups[:workers], groups[workers:])
        packed, futures, starts = [], [], []
        for wave in waves:
            if not wave:
                continue
            parts = [_pack(items[a:b], w) for a, b in wave]
            tables = client.scatter([part[0] for part in parts], hash=False)
            # One map call: submitting the partitions one by one costs the client a message each.
            futures += client.map(_fit_packed, tables, [part[2] for part in parts], [strategy] * len(parts),
                                  [part[1] for part in parts], [method] * len(parts),
                                  pure=False)
            packed += parts
            starts += [a for a, _ in wave]

        def unpack(k, batch):
            _, _, counts, errs = packed[k]
            return _unpack(strategy, counts, batch, errs, method)

        by_part = _gather_in_order(client, futures, unpack)
        by_part = [by_part[k] for k in np.argsort(starts, kind="stable")]
    results = [res for part in by_part for res in part]
    if errors == "raise":
        _raise_first(results, range(len(results)))
    _warn_unfitted_results(results)
    return results
