"""fit_many: many polylines fitted on a Dask ``distributed`` cluster, results in input order.

Each task fits a whole partition of polylines, one call of :func:`geometryutils.fit` each, so
that scheduling costs once per partition rather than once per polyline (the library is
single-threaded per call and releases the interpreter lock, so a worker with several threads
fits several partitions at once). Workers must be able to import geometryutils: on a remote
cluster install the package on every worker (same version as the client).
"""

import numpy as np

from ._errors import GeometryUtilsError, InvalidInputError
from ._fitting import _strategy_value, fit

_INVALID = 2


def _fit_or_error(polyline, w, strategy):
    try:
        return fit(polyline, w, strategy=strategy)
    except GeometryUtilsError as exc:
        return exc


def _fit_list(polylines, w, strategy):
    """Fits every polyline of one partition: one task per partition, not one per polyline."""
    return [_fit_or_error(polyline, w, strategy) for polyline in polylines]


def _fit_frame(frame, by, x, y, w, order, strategy):
    """Fits the rows of each ``by`` value of one partition; returns [(id, result)] in the order
    the ids first appear. Without ``order`` the rows of a polyline must be consecutive."""
    if len(frame) == 0:
        return []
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
    return [(key, _fit_or_error(xy[s:e], wv[s:e] if wv is not None else w, strategy))
            for key, s, e in zip(run_ids, starts, ends)]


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


def _raise_first(results, labels):
    for label, res in zip(labels, results):
        if isinstance(res, GeometryUtilsError):
            raise type(res)(f"polyline {label!r}: {res.message}", res.code, res.indices) from res


def fit_many(polylines, w=None, *, strategy="line-or-arc", client=None, by=None, x="x", y="y", order=None,
             errors="raise", npartitions=None):
    """Fits every polyline of a collection on a Dask distributed cluster.

    ``polylines`` is one of:

    - a ``dask.bag.Bag`` (or a plain sequence) whose items are polylines as :func:`fit` takes
      them ((n, 2) or (n, 3) arrays, sequences of pairs); ``w`` is then None, one number, or
      anything :func:`fit` accepts for every item. Returns a list, in the order of the items.
    - a ``dask.dataframe.DataFrame`` with one row per point: column (or index) ``by`` names
      the polyline, columns ``x`` and ``y`` hold the coordinates and ``w`` is a tolerance column
      name or one number. The rows of a polyline must lie in one partition, as after ``set_index(by)``.
      Points are taken in row order, and then must be consecutive per polyline, unless ``order``
      names a column of point numbers to sort them by within each polyline: give it whenever
      the frame was sorted or shuffled on ``by`` (sorting does not keep the row order of ties).
      Returns a pandas Series of results indexed by polyline id, in the order the polylines
      first appear.

    ``client``: a ``distributed.Client``; None uses the current default client. ``errors``:
    "raise" re-raises the first failure in input order (naming the polyline), "return" puts the
    exception object in place of its result. ``npartitions``: partitions for a plain sequence
    (default four per worker).
    """
    import dask.bag as db
    import dask.dataframe as dd

    if errors not in ("raise", "return"):
        raise ValueError("errors must be 'raise' or 'return'")
    strategy = _strategy_value(strategy)
    client = _client(client)

    if isinstance(polylines, dd.DataFrame):
        import pandas as pd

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

        parts = [delayed(_fit_frame)(part, by, x, y, w, order, strategy) for part in polylines.to_delayed()]
        pairs_by_part = client.compute(parts, sync=True)
        ids, results, seen = [], [], set()
        for pairs in pairs_by_part:
            for key, res in pairs:
                if key in seen:
                    raise InvalidInputError(
                        f"polyline {key!r} spans more than one partition; partition the frame by {by!r}", _INVALID)
                seen.add(key)
                ids.append(key)
                results.append(res)
        if errors == "raise":
            _raise_first(results, ids)
        return pd.Series(results, index=pd.Index(ids, name=by), dtype=object, name="fit")

    if not isinstance(polylines, db.Bag):
        items = list(polylines)
        if not items:
            return []
        if npartitions is None:
            workers = max(1, len(client.scheduler_info().get("workers", {})))
            npartitions = 4 * workers
        polylines = db.from_sequence(items, npartitions=max(1, min(len(items), int(npartitions))))
    # Each partition comes back to the client on its own: computing the bag as a whole would
    # first gather every partition onto one worker to concatenate them there.
    parts = polylines.map_partitions(_fit_list, w, strategy).to_delayed()
    results = [res for part in client.compute(parts, sync=True) for res in part]
    if errors == "raise":
        _raise_first(results, range(len(results)))
    return list(results)
