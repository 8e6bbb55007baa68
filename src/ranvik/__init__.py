"""ranvik: predictive power scores.

The predictive power score of a feature column ``x`` for a target column ``y`` says
how much better than a naive guess a decision tree on ``x`` alone predicts ``y``,
from 0 (no better) to 1 (perfectly)::

    import ranvik as rvk
    rvk.score(df, x="age", y="income")      # one record
    rvk.predictors(df, "income")            # every column for one target, best first
    rvk.matrix(df)                          # every pair of columns

How a score is computed:

- Rows. The rows are shuffled with ``random_seed`` and the first ``sample`` rows
  (default ``SAMPLE``, 5000) with a value in both columns are used, in that shuffled
  order. A missing value is NaN, None, NA or NaT; infinite numbers count as missing.
  The same seed gives the same rows, and so the same score, on every run.
- Task. A target of numbers (or dates) is a regression, any other target (text,
  categories, booleans) a classification.
- Model. A decision tree on the feature alone, grown until every leaf is pure or
  holds one distinct value. A text or categorical feature is split by category; a
  category met only in the held-out rows predicts what the training rows predict as
  a whole. The model's score is the mean over ``folds`` (default ``FOLDS``, 4)
  contiguous cross-validation folds of the used rows.
- Regression: mean absolute error; the baseline always predicts the median of the
  target; the score is ``1 - model / baseline``, at least 0.
- Classification: weighted F1; the baseline is the better of always predicting the
  most common class and a random draw (the target itself, shuffled with
  ``random_seed``); the score is ``(model - baseline) / (1 - baseline)``, at least 0.

Cases (the record's "case"), the fixed ones with their "ranvik" score:

- "predict_itself" (1): the feature is the target.
- "target_is_constant" (1): the target has a single value in the used rows.
- "target_is_id" (0): a classification target with a different value in every row.
- "feature_is_id" (0): a text or categorical feature with a different value in every row.
- "regression", "classification": scored as above.

A pair that cannot be scored (a missing column, no row with both values) raises, or
with ``catch_errors=True`` (the default) returns an invalid record: "is_valid_score"
False, "case" "error", "ranvik" ``invalid_score`` and the message under "error".
"""

from __future__ import annotations

import math

import numpy as np
import pandas as pd

from ranvik import _ranvik

__all__ = ["score", "predictors", "matrix", "sampled_pair", "SAMPLE", "FOLDS", "RANDOM_SEED"]

SAMPLE = 5000
FOLDS = 4
RANDOM_SEED = 42

_METRICS = {"regression": "mean absolute error", "classification": "weighted F1"}
_NO_ROWS = "no row has a value in both columns"


# ---------------------------------------------------------------- rows and columns


def _generators(random_seed):
    """Two independent generators: one shuffles the rows, one makes the random draw."""
    if random_seed is not None and (
        isinstance(random_seed, bool) or not isinstance(random_seed, (int, np.integer)) or random_seed < 0
    ):
        raise ValueError(f"random_seed must be a non-negative integer or None, not {random_seed!r}")
    rows, draw = np.random.SeedSequence(random_seed).spawn(2)
    return np.random.default_rng(rows), np.random.default_rng(draw)


def _is_numeric(series: pd.Series) -> bool:
    dtype = series.dtype
    if pd.api.types.is_bool_dtype(dtype):
        return False
    return (
        pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype)
    ) or pd.api.types.is_datetime64_any_dtype(dtype) or pd.api.types.is_timedelta64_dtype(dtype)


def _codes(series: pd.Series):
    """Category codes (-1 missing) numbered in the labels' order, or for labels of
    mixed types that have none, by type name and then text."""
    try:
        codes, uniques = pd.factorize(series, sort=True)
    except TypeError:
        codes, uniques = pd.factorize(series, sort=False)
        rank = sorted(range(len(uniques)), key=lambda k: (type(uniques[k]).__name__, repr(uniques[k])))
        renumber = np.empty(len(uniques) + 1, dtype="int64")
        renumber[np.array(rank, dtype="int64")] = np.arange(len(uniques))
        renumber[-1] = -1
        codes = renumber[codes]
    return np.ascontiguousarray(codes, dtype="int32"), len(uniques)


class _Encoded:
    """One column taken in shuffled row order (`order`): numbers (NaN where missing or
    infinite) or category codes (-1 where missing), encoded only as far as it is used."""

    def __init__(self, series: pd.Series, order: np.ndarray):
        self.order = order
        self.categorical = not _is_numeric(series)
        if self.categorical:
            self.series = series
            self.present = ~series.isna().to_numpy(dtype=bool)[order]
            return
        if pd.api.types.is_datetime64_any_dtype(series.dtype) or pd.api.types.is_timedelta64_dtype(series.dtype):
            values = np.asarray(series.array.asi8, dtype="float64")  # any unit or time zone
            values[series.isna().to_numpy(dtype=bool)] = np.nan
        else:
            values = series.to_numpy(dtype="float64", na_value=np.nan)
        values = np.where(np.isfinite(values), values, np.nan)[order]
        self.values = values
        self.present = ~np.isnan(values)

    def head(self, rows: int):
        """The values of the first `rows` shuffled rows: a Series or an array."""
        if self.categorical:
            return self.series.iloc[self.order[:rows]]
        return self.values[:rows]

    def column(self, rows: int):
        """The core's column over the first `rows` rows (sorted once, shared by every pair)."""
        if self.categorical:
            codes, n_codes = _codes(self.head(rows))
            return _ranvik.categorical_column(codes, n_codes)
        return _ranvik.numeric_column(np.ascontiguousarray(self.head(rows)))


def _column(df: pd.DataFrame, label) -> pd.Series:
    if label not in df.columns:
        raise KeyError(f"column {label!r} does not exist")
    column = df.loc[:, label]
    if isinstance(column, pd.DataFrame):
        raise ValueError(f"column label {label!r} is not unique")
    return column


def _used_rows_end(both: np.ndarray, sample: int) -> int:
    """How many leading rows hold the first `sample` rows with both values."""
    at = np.flatnonzero(both)
    return len(both) if len(at) < sample else int(at[sample - 1]) + 1


def _check(sample, folds):
    if isinstance(sample, bool) or not isinstance(sample, (int, np.integer)) or sample < 1:
        raise ValueError(f"sample must be a positive integer, not {sample!r}")
    if isinstance(folds, bool) or not isinstance(folds, (int, np.integer)) or folds < 2:
        raise ValueError(f"folds must be an integer of at least 2, not {folds!r}")


class _Scorer:
    """Columns of one frame, shuffled once and encoded once, scored pair by pair."""

    def __init__(self, df: pd.DataFrame, labels, sample: int, folds: int, random_seed):
        _check(sample, folds)
        self.sample, self.folds = int(sample), int(folds)
        rows_rng, draw_rng = _generators(random_seed)
        order = rows_rng.permutation(len(df))
        self.encoded = {}
        for label in labels:
            if label not in self.encoded:
                self.encoded[label] = _Encoded(_column(df, label), order)
        # the random draw: its entries below the rows used order that many rows
        self.draw = np.ascontiguousarray(draw_rng.permutation(min(self.sample, len(df))), dtype="uint32")
        self.columns = {}
        self.rows = self._rows_needed()

    def _rows_needed(self) -> int:
        encoded = list(self.encoded.values())
        if not encoded:
            return 0
        n = len(encoded[0].present)
        if all(e.present.all() for e in encoded):
            return min(n, self.sample)
        end = 0
        for i, a in enumerate(encoded):
            for b in encoded[i:]:
                end = max(end, _used_rows_end(a.present & b.present, self.sample))
                if end == n:
                    return n
        return end

    def column(self, label):
        if label not in self.columns:
            self.columns[label] = self.encoded[label].column(self.rows)
        return self.columns[label]

    def score(self, x, y) -> dict:
        if x == y:
            return _record(x, y, "predict_itself", 1.0, model_score=1.0, baseline_score=0.0, metric=None)
        result = _ranvik.score_pair(self.column(x), self.column(y), self.sample, self.folds, self.draw)
        case = result["case"]
        if case == "no_rows":
            raise ValueError(_NO_ROWS)
        return _record(
            x, y, case, result["score"],
            model_score=result["model_score"],
            baseline_score=result["baseline_score"],
            metric=_METRICS.get(case),
        )


def _record(x, y, case, value, *, model_score, baseline_score, metric, valid=True):
    return {
        "x": x,
        "y": y,
        "ranvik": value,
        "case": case,
        "is_valid_score": valid,
        "metric": metric,
        "baseline_score": baseline_score,
        "model_score": model_score,
    }


def _invalid(x, y, error: Exception, invalid_score) -> dict:
    record = _record(
        x, y, "error", invalid_score, model_score=math.nan, baseline_score=math.nan, metric=None, valid=False
    )
    record["error"] = f"{type(error).__name__}: {error}"
    return record


# ---------------------------------------------------------------- public calls


def score(
    df,
    x,
    y,
    *,
    sample: int = SAMPLE,
    folds: int = FOLDS,
    random_seed=RANDOM_SEED,
    invalid_score=0,
    catch_errors: bool = True,
) -> dict:
    """The score record of column `x` as a predictor of column `y` of the frame `df`.

    Keys: "x", "y", "ranvik" (the score), "case", "is_valid_score", "metric",
    "baseline_score", "model_score"; an invalid record adds "error".
    """
    try:
        return _Scorer(df, [x, y], sample, folds, random_seed).score(x, y)
    except Exception as error:
        if not catch_errors:
            raise
        return _invalid(x, y, error, invalid_score)


def _pairs(df, pairs, labels, sample, folds, random_seed, invalid_score, catch_errors):
    try:
        scorer = _Scorer(df, labels, sample, folds, random_seed)
    except Exception as error:
        if not catch_errors:
            raise
        scorer = None
        setup_error = error
    records = []
    for x, y in pairs:
        try:
            if scorer is None:
                raise setup_error
            records.append(scorer.score(x, y))
        except Exception as error:
            if not catch_errors:
                raise
            records.append(_invalid(x, y, error, invalid_score))
    return records


def predictors(
    df,
    y,
    columns=None,
    *,
    sample: int = SAMPLE,
    folds: int = FOLDS,
    random_seed=RANDOM_SEED,
    invalid_score=0,
    catch_errors: bool = True,
) -> list[dict]:
    """Score records of every column in `columns` (default: all, `y` included) as a
    predictor of `y`, highest "ranvik" first (equal scores keep the columns' order).

    Each record equals what `score` returns for the pair; the frame is shuffled and
    every column encoded and sorted once for all of them.
    """
    columns = list(df.columns if columns is None else columns)
    records = _pairs(
        df, [(x, y) for x in columns], columns + [y], sample, folds, random_seed, invalid_score, catch_errors
    )
    records.sort(key=lambda r: r["ranvik"], reverse=True)
    return records


def matrix(
    df,
    columns=None,
    *,
    sample: int = SAMPLE,
    folds: int = FOLDS,
    random_seed=RANDOM_SEED,
    invalid_score=0,
    catch_errors: bool = True,
) -> pd.DataFrame:
    """Score records of every ordered pair of `columns` (default: all), one row each,
    target by target in the columns' order and within a target feature by feature.

    Each row equals what `score` returns for the pair; the frame is shuffled and every
    column encoded and sorted once for all of them.
    """
    columns = list(df.columns if columns is None else columns)
    records = _pairs(
        df, [(x, y) for y in columns for x in columns], columns, sample, folds, random_seed, invalid_score,
        catch_errors,
    )
    keys = ["x", "y", "ranvik", "case", "is_valid_score", "metric", "baseline_score", "model_score"]
    if any("error" in r for r in records):
        keys.append("error")
    # labels, names and texts stay the very objects of the records
    kept = {"x", "y", "case", "metric", "error"}
    return pd.DataFrame(
        {k: pd.Series([r.get(k) for r in records], dtype=object if k in kept else None) for k in keys}
    )


def sampled_pair(df, x, y, *, sample: int = SAMPLE, random_seed=RANDOM_SEED):
    """The rows that `score` uses for the pair, in the order it cuts them into folds:
    (feature values, target values, random draw), the draw being the permutation of
    positions whose target values make the random baseline."""
    _check(sample, FOLDS)
    rows_rng, draw_rng = _generators(random_seed)
    order = rows_rng.permutation(len(df))
    draw = draw_rng.permutation(min(int(sample), len(df)))
    ex, ey = _Encoded(_column(df, x), order), _Encoded(_column(df, y), order)
    used = np.flatnonzero(ex.present & ey.present)[: int(sample)]
    fx, fy = (_column(df, label).iloc[order[used]].reset_index(drop=True) for label in (x, y))
    return fx, fy, draw[draw < len(used)]
