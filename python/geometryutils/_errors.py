"""Exceptions of geometryutils.

Every error the package raises on purpose is a GeometryUtilsError carrying the library's error
code (``code``) and, where the fault sits at particular points, their indices (``indices``).
Errors about the caller's input are also ValueErrors, so generic handlers catch them.
"""

# The library's error codes, by name.
ERROR_CODES = {
    0: "Success",
    1: "ArcRecordWithoutRadius",
    2: "InvalidInput",
    4: "AllocationFailed",
    19: "SelfIntersection",
    20: "PointsTooClose",
    21: "InconsistentDirection",
    23: "NoCircleFits",
    24: "NoLineZone",
}


class GeometryUtilsError(Exception):
    """A library operation failed; ``code`` is the library's error code."""

    def __init__(self, message, code, indices=None):
        super().__init__(message)
        self.message = message
        self.code = int(code)
        self.indices = tuple(indices) if indices is not None else None

    @property
    def code_name(self):
        return ERROR_CODES.get(self.code, "Unknown")

    def __reduce__(self):
        # Keeps code and indices when the error travels between processes (Dask workers).
        return (type(self), (self.message, self.code, self.indices))


class InvalidInputError(GeometryUtilsError, ValueError):
    """The input cannot be fitted or measured as given: shape, NaN, negative tolerance, ..."""


class PointsTooCloseError(InvalidInputError):
    """Two consecutive points lie within 1.5 x the sum of their tolerances; ``indices`` names them."""
