# Types of the compiled core (python/src). Arrays are numpy float64 unless named otherwise;
# every function raises geometryutils.InvalidInputError (code 2) for unusable input.
from typing import Callable, Dict, Optional, Tuple

import numpy as np
import numpy.typing as npt

def fit(
    points: npt.ArrayLike,
    strategy: int,
    progress: Optional[Callable[[int], object]],
    progress_interval: float,
    robust: bool = ...,
    max_radius: float = ...,
) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, float, int]: ...
def fit_batch(
    points: npt.ArrayLike,
    offsets: npt.ArrayLike,
    strategy: int,
    w: Optional[float] = ...,
    robust: bool = ...,
    max_radius: float = ...,
) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray,
           np.ndarray, np.ndarray, np.ndarray, np.ndarray, Dict[int, Exception]]: ...
def outline_area(xy: npt.ArrayLike) -> float: ...
def outline_self_intersects(xy: npt.ArrayLike) -> bool: ...
def curve_area(kinds: npt.ArrayLike, elements: npt.ArrayLike) -> float: ...
def curve_self_intersects(kinds: npt.ArrayLike, elements: npt.ArrayLike) -> bool: ...
def points_valid_to_fit(a: npt.ArrayLike, b: npt.ArrayLike) -> np.ndarray: ...
def drawn_sweeps(kinds: npt.ArrayLike, elements: npt.ArrayLike) -> np.ndarray: ...
def drawn_distances(
    kinds: npt.ArrayLike,
    elements: npt.ArrayLike,
    covered: npt.ArrayLike,
    element_rows: npt.ArrayLike,
    points: npt.ArrayLike,
) -> Tuple[np.ndarray, np.ndarray]: ...
