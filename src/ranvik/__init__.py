"""ranvik: predictive power scores.

The predictive power score of a feature column ``x`` for a target column ``y`` says
how much better than a naive guess a decision tree on ``x`` alone predicts ``y``,
from 0 (no better) to 1 (perfectly)::

    import ranvik as rvk
    rvk.score(df, x="age", y="income")      # one record
    rvk.predictors(df, "income")            # every column for one target, best first
    rvk.matrix(df)                          # every pair of columns

A caller that scores pair after pair of one frame in calls of its own (a view that
reports progress as it goes) opens a block for them: ``score`` calls within it read
and encode each column once for all the pairs, as ``matrix`` does, and return the
very records they return outside it::

    with rvk.scoring(df, targets=["income", "age"]):  # every column as a feature
        for y in ["income", "age"]:
            records = [rvk.score(df, x, y) for x in df.columns]

How a score is computed:

- Rows. The rows are shuffled with ``random_seed`` and the first ``sample`` rows
  (default ``SAMPLE``, 5000) with a value in both columns are used, in that shuffled
  order. A missing value is NaN, None, NA or NaT; infinite numbers count as missing.
  The same seed gives the same rows, and so the same score, on every run. Only the
  leading shuffled rows that the sample reaches are read, and the shuffles of the last
  few (row count, seed) are kept: scoring pair after pair of one frame, call by call,
  shuffles its rows once; a column's encoding is kept too and used again only while
  the rows it read hold the very same values.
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

import collections
import contextlib
import copy
import math
import threading

import numpy as np
import pandas as pd

from ranvik import _ranvik

__all__ = ["score", "predictors", "matrix", "scoring", "sampled_pair", "SAMPLE", "FOLDS", "RANDOM_SEED"]

SAMPLE = 5000
FOLDS = 4
RANDOM_SEED = 42

_METRICS = {"regression": "mean absolute error", "classification": "weighted F1"}
_NO_ROWS = "no row has a value in both columns"


# ---------------------------------------------------------------- rows and columns


def _check_seed(random_seed):
    if random_seed is not None and (
        isinstance(random_seed, bool) or not isinstance(random_seed, (int, np.integer)) or random_seed < 0
    ):
        raise ValueError(f"random_seed must be a non-negative integer or None, not {random_seed!r}")


def _generators(random_seed):
    """Two independent generators: one shuffles the rows, one makes the random draw."""
    rows, draw = np.random.SeedSequence(random_seed).spawn(2)
    return np.random.default_rng(rows), np.random.default_rng(draw)


class _Shuffle:
    """The rows of a frame of `n` rows in shuffled order, and the random draws, of one seed."""

    def __init__(self, n: int, random_seed):
        self.key = (int(n), None if random_seed is None else int(random_seed))
        self.rows_rng, self.draw_rng = _generators(random_seed)
        self.order = self.rows_rng.permutation(n)
        self.order.flags.writeable = False
        self.lock = threading.Lock()
        self.draws = {}
        self.rows_read = {}  # sample -> rows the last call needed

    KEPT_DRAWS = 4  # the draws of the last few sample sizes

    def draw(self, size: int) -> np.ndarray:
        """The random draw over `size` rows: a permutation of 0..size-1."""
        with self.lock:  # views may score in threads of their own
            draw = self.draws.pop(size, None)
            if draw is None:
                # a generator in its first state for each size, as if it had been made anew
                rng = copy.deepcopy(self.draw_rng)
                draw = np.ascontiguousarray(rng.permutation(size), dtype="uint32")
                draw.flags.writeable = False
            self.draws[size] = draw  # the latest last
            while len(self.draws) > self.KEPT_DRAWS:
                del self.draws[next(iter(self.draws))]
            return draw


class _Shuffles:
    """The last few shuffles, by (row count, seed): a view that scores pair after pair of
    one frame shuffles its rows once. Without a seed every call shuffles anew."""

    KEPT = 4
    KEPT_ROWS = 8_000_000  # about 64 MB of row positions (the last shuffle is kept whatever its size)

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = collections.OrderedDict()

    def get(self, n: int, random_seed) -> _Shuffle:
        _check_seed(random_seed)
        if random_seed is None:
            return _Shuffle(n, None)
        key = (int(n), int(random_seed))
        with self.lock:
            found = self.entries.get(key)
            if found is not None:
                self.entries.move_to_end(key)
                return found
        made = _Shuffle(n, random_seed)
        with self.lock:
            self.entries[key] = made
            self.entries.move_to_end(key)
            while len(self.entries) > 1 and (
                len(self.entries) > self.KEPT or sum(k[0] for k in self.entries) > self.KEPT_ROWS
            ):
                self.entries.popitem(last=False)
        return made

    def clear(self):
        with self.lock:
            self.entries.clear()


_shuffles = _Shuffles()


class _Memo:
    """The core columns of the last scored columns, each with the values of the rows it
    read (its fingerprint): a later call reuses a column only when the same rows of the
    same shuffle hold the very same values, so an edited frame is never scored from an
    old encoding. A view that scores pair after pair of one frame encodes and sorts each
    column once. Bounded by the rows held; when full, the columns first met stay."""

    ROWS = 3_000_000  # about 60 MB

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = collections.OrderedDict()  # (shuffle, label) -> (rows, fingerprint, column)
        self.rows = 0

    def fingerprint(self, shuffle, label):
        """The fingerprint of the kept column of `label` read from `shuffle`, or None."""
        with self.lock:
            found = self.entries.get((id(shuffle), label))
        return None if found is None or found[3] is not shuffle else found[1]

    def get(self, shuffle, label, encoded, rows: int):
        with self.lock:
            found = self.entries.get((id(shuffle), label))
        if found is None or found[0] < rows or found[3] is not shuffle:
            return None
        if not encoded.same_values(found[0], found[1]):
            return None
        return found[2]

    def put(self, shuffle, label, rows: int, fingerprint, column):
        key = (id(shuffle), label)
        with self.lock:
            former = self.entries.pop(key, None)
            if former is not None:
                self.rows -= former[0]
            # the columns of shuffles no longer kept go first
            for other in [k for k, e in self.entries.items() if _shuffles.entries.get(e[3].key) is not e[3]]:
                self.rows -= self.entries.pop(other)[0]
            if self.rows + rows <= self.ROWS:
                self.entries[key] = (rows, fingerprint, column, shuffle)
                self.rows += rows

    def clear(self):
        with self.lock:
            self.entries.clear()
            self.rows = 0


_memo = _Memo()


def _forget():
    """Drops the kept shuffles and columns (the next call starts as a first one)."""
    _shuffles.clear()
    _memo.clear()


def _is_numeric(series: pd.Series) -> bool:
    dtype = series.dtype
    if isinstance(dtype, np.dtype):
        return dtype.kind in "iufmM"
    if pd.api.types.is_bool_dtype(dtype):
        return False
    return (
        pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype)
    ) or pd.api.types.is_datetime64_any_dtype(dtype) or pd.api.types.is_timedelta64_dtype(dtype)


def _codes(series: pd.Series, ordered: bool = True):
    """Category codes (-1 missing) numbered in the labels' order, or for labels of
    mixed types that have none, by type name and then text. A feature's codes need no
    order (`ordered` False): only a target's order breaks ties between classes."""
    if isinstance(series, pd.arrays.NumpyExtensionArray):
        # the numpy array it wraps (complex numbers): pandas 2.2 deprecates factorizing the
        # wrapper, pandas 3 cannot sort it; as the array, both number it in numpy's order
        series = series.to_numpy()
    if not ordered:
        codes, uniques = pd.factorize(series, sort=False)
        return np.ascontiguousarray(codes, dtype="int32"), len(uniques)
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


def _numbers(series: pd.Series, positions: np.ndarray) -> np.ndarray:
    """The values at `positions` as float64, NaN where missing or infinite; dates and
    durations as their integer count (any unit or time zone)."""
    dtype = series.dtype
    if isinstance(dtype, np.dtype) and dtype.kind in "iuf":
        values = series.to_numpy()[positions].astype("float64")
    elif isinstance(dtype, np.dtype) and dtype.kind in "mM":
        taken = series.to_numpy()[positions]
        values = taken.view("int64").astype("float64")
        values[np.isnat(taken)] = np.nan
    else:
        part = series.iloc[positions]
        if pd.api.types.is_datetime64_any_dtype(part.dtype) or pd.api.types.is_timedelta64_dtype(part.dtype):
            values = np.asarray(part.array.asi8, dtype="float64")
            values[part.isna().to_numpy(dtype=bool)] = np.nan
        else:
            values = part.to_numpy(dtype="float64", na_value=np.nan)
    values[~np.isfinite(values)] = np.nan
    return values


def _same_objects(a: np.ndarray, b: np.ndarray) -> bool:
    """Whether two object arrays hold the very same objects, position by position. An
    object array holds pointers, so equal bytes are the same objects while `b` holds
    them (no other object can take their place in memory)."""
    return len(a) == len(b) and a.tobytes() == b.tobytes()


def _labels(series: pd.Series):
    """The column's labels as an object array of its own storage, or None."""
    dtype = series.dtype
    if isinstance(dtype, np.dtype) and dtype.kind == "O":
        return series.to_numpy()
    if isinstance(dtype, pd.StringDtype) and dtype.storage == "python":
        return np.asarray(series.array)
    return None


class _Encoded:
    """One column taken in shuffled row order (`order`): numbers (NaN where missing or
    infinite) or category codes (-1 where missing). Only the leading rows that scoring
    reaches are read (`extend`), never the whole column unless it needs every row.

    Each row is read once: its encoding and its fingerprint are both made from the values
    as they were read (`read`), so a frame written while it is scored (a cell run beside
    a view that scores in the background) never pairs one state's values with another
    state's encoding."""

    def __init__(self, series: pd.Series, order: np.ndarray, kept=None):
        self.series = series
        self.kept = kept  # the fingerprint of the kept column of this label, if any
        self.order = order
        self.categorical = not _is_numeric(series)
        dtype = series.dtype
        # what a row is read as, and from where
        labels = _labels(series) if self.categorical else None
        if not self.categorical:
            self.kind, self.storage = "numbers", None
        elif labels is not None:
            self.kind, self.storage = "labels", labels
        elif isinstance(dtype, np.dtype) and dtype.kind == "b":
            self.kind, self.storage = "bools", series.to_numpy()
        elif isinstance(dtype, pd.CategoricalDtype):
            self.kind, self.storage = "codes", series.array.codes
        else:
            self.kind, self.storage = "other", series.array
        self.present = np.zeros(0, dtype=bool)
        self.read = None  # the values of the rows read: an array, in shuffled order

    def extend(self, rows: int):
        """Reads the first `rows` shuffled rows (those not read yet)."""
        done = len(self.present)
        if rows <= done:
            return
        positions = self.order[done:rows]
        kind = self.kind
        if kind == "numbers":
            read = _numbers(self.series, positions)
            present = ~np.isnan(read)
        elif kind == "labels":
            read = self.storage[positions]
            present = self._kept_present(read, done, rows)
            if present is None:
                present = ~pd.isna(read)
        elif kind == "bools":  # never missing
            read = self.storage[positions]
            present = np.ones(len(positions), dtype=bool)
        elif kind == "codes":
            read = self.storage[positions]
            present = read >= 0
        else:
            read = self.storage.take(positions)
            present = ~np.asarray(read.isna(), dtype=bool)
        if done == 0:
            self.read, self.present = read, present
            return
        if kind == "other":
            self.read = type(read)._concat_same_type([self.read, read])
        else:
            self.read = np.concatenate([self.read, read])
        self.present = np.concatenate([self.present, present])

    def _kept_present(self, read, done: int, rows: int):
        """The missing marks of labels read at rows `done` to `rows`, taken from the kept
        column when those rows hold the very objects it read (no label is looked at)."""
        kept = self.kept
        if not (isinstance(kept, tuple) and len(kept) == 3) or len(kept[2]) < rows:  # texts kept
            return None
        if not _same_objects(read, kept[2][done:rows]):
            return None
        return kept[1][done:rows]

    def head(self, rows: int):
        """The values of the first `rows` shuffled rows, as read: an array (a categorical's
        codes with its categories)."""
        self.extend(rows)
        read = self.read[:rows]
        if self.kind == "codes":
            return pd.Categorical.from_codes(read, dtype=self.series.dtype, validate=False)
        return read

    def column(self, rows: int, sort: bool, ordered: bool):
        """The core's column over the first `rows` rows; `sort` sorts it once for every
        pair that uses it as the feature, `ordered` numbers categories in label order."""
        if self.categorical:
            codes, n_codes = _codes(self.head(rows), ordered)
            return _ranvik.categorical_column(codes, n_codes, sort)
        return _ranvik.numeric_column(np.ascontiguousarray(self.head(rows)), sort)

    def fingerprint(self, rows: int):
        """What determines the column over the first `rows` rows, exactly, or None for a
        column that is not kept: numbers by their bits, booleans, the codes of a
        categorical (which number its categories in their order, as the encoding does), and
        texts of a string dtype. (Labels of an object column may be equal but of different
        types, which order differently.)"""
        self.extend(rows)
        read = self.read[:rows]
        if self.kind == "numbers":
            return read.view("int64")
        dtype = self.series.dtype
        if self.kind in ("bools", "codes"):
            return (dtype, read)
        if self.kind == "labels" and isinstance(dtype, pd.StringDtype):
            return (dtype, self.present[:rows], read)
        return None

    def same_values(self, rows: int, fingerprint) -> bool:
        now = self.fingerprint(rows)
        if now is None:
            return False
        if self.kind == "numbers":
            return np.array_equal(now, fingerprint)
        if now[0] != fingerprint[0] or len(now[1]) != len(fingerprint[1]):
            return False
        if self.kind == "labels":
            (_, present, labels), (_, kept_present, kept_labels) = now, fingerprint
            # the same objects are the same texts; equal texts may be other objects
            return _same_objects(labels, kept_labels) or (
                bool((present == kept_present).all()) and bool((labels[present] == kept_labels[kept_present]).all())
            )
        return bool((now[1] == fingerprint[1]).all())


def _column(df: pd.DataFrame, label) -> pd.Series:
    if label not in df.columns:
        raise KeyError(f"column {label!r} does not exist")
    column = df[label]
    if isinstance(column, pd.DataFrame):
        raise ValueError(f"column label {label!r} is not unique")
    return column


def _check(sample, folds):
    if isinstance(sample, bool) or not isinstance(sample, (int, np.integer)) or sample < 1:
        raise ValueError(f"sample must be a positive integer, not {sample!r}")
    if isinstance(folds, bool) or not isinstance(folds, (int, np.integer)) or folds < 2:
        raise ValueError(f"folds must be an integer of at least 2, not {folds!r}")


def _rows_needed(encoded: dict, pairs, n: int, sample: int, first: int = 0) -> int:
    """How many leading shuffled rows hold, for every pair, its first `sample` rows with
    both values (all `n` rows for a pair that has fewer). Reads the columns only as far
    as that: first a little more than the sample (or `first` rows), then more for the
    pairs still short."""
    pairs = list(dict.fromkeys(pairs))
    if not pairs:
        return min(n, sample)
    end = 0
    read = min(n, max(first, sample + sample // 8 + 64))
    while pairs:
        for label in dict.fromkeys(label for pair in pairs for label in pair):
            encoded[label].extend(read)
        short, fewest = [], sample
        for x, y in pairs:
            at = np.flatnonzero(encoded[x].present[:read] & encoded[y].present[:read])
            if len(at) >= sample:
                end = max(end, int(at[sample - 1]) + 1)
            else:
                short.append((x, y))
                fewest = min(fewest, len(at))
        if short and read == n:
            return n
        pairs = short
        # enough rows for the shortest pair at the rate it found them, at least twice as many
        read = min(n, max(2 * read, int(read * sample / max(fewest, 1) * 1.1) + 64))
    return end


class _Scorer:
    """Columns of one frame, shuffled once and encoded once, scored pair by pair."""

    def __init__(self, df: pd.DataFrame, labels, pairs, sample: int, folds: int, random_seed, apart: bool = False):
        """`apart`: a column that cannot be read fails only its own pairs (`failed`), as
        single calls would; otherwise it fails them all."""
        _check(sample, folds)
        self.sample, self.folds = int(sample), int(folds)
        n = len(df)
        shuffle = _shuffles.get(n, random_seed)
        self.encoded = {}
        self.failed = {}  # label -> the error reading it raised
        for label in labels:
            if label not in self.encoded and label not in self.failed:
                try:
                    column = _column(df, label)
                except Exception as error:
                    if not apart:
                        raise
                    self.failed[label] = error
                    continue
                self.encoded[label] = _Encoded(column, shuffle.order, _memo.fingerprint(shuffle, label))
        pairs = [(x, y) for x, y in pairs if x not in self.failed and y not in self.failed]
        # the random draw: its entries below the rows used order that many rows
        self.draw = shuffle.draw(min(self.sample, n))
        # a column serves as the feature of several pairs: sorted once for all of them
        uses = collections.Counter(x for x, y in pairs if x != y)
        self.sorted = {x for x, count in uses.items() if count > 1}
        self.targets = {y for x, y in pairs if x != y}
        self.shuffle = shuffle
        self.columns = {}
        # a column predicts itself without rows
        # as many rows as the last call needed, at first: the pairs of one frame need alike
        self.rows = _rows_needed(
            self.encoded, [(x, y) for x, y in pairs if x != y], n, self.sample, shuffle.rows_read.get(self.sample, 0)
        )
        shuffle.rows_read[self.sample] = self.rows

    def column(self, label):
        if label not in self.columns:
            encoded = self.encoded[label]
            column = _memo.get(self.shuffle, label, encoded, self.rows)
            if column is None:
                # kept over every row read, for later calls that need more rows than this one
                kept = max(self.rows, len(encoded.present))
                fingerprint = encoded.fingerprint(kept) if self.shuffle.key[1] is not None else None
                if fingerprint is None:
                    column = encoded.column(self.rows, label in self.sorted, label in self.targets)
                else:  # used either way by later calls
                    column = encoded.column(kept, True, True)
                    _memo.put(self.shuffle, label, kept, fingerprint, column)
            self.columns[label] = column
        return self.columns[label]

    def score(self, x, y) -> dict:
        for label in (x, y):
            if label in self.failed:
                raise self.failed[label].with_traceback(None)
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


class _Frame:
    """Pairs of columns of one frame, each column read, encoded and sorted once for all of
    them (per seed, at the seed's first score), each pair scored exactly as a single call
    scores it: the same rows, draw and record, and the same error for a pair that fails."""

    def __init__(self, df, labels, pairs, sample, folds):
        self.df, self.sample, self.folds = df, sample, folds
        self.labels, self.pairs = labels, pairs
        # the scorer of the last seed asked for: None before the first score, False when
        # setting it up failed (every pair is then scored on its own)
        self.seed, self.scorer = None, None

    def score(self, x, y, random_seed) -> dict:
        try:
            _check(self.sample, self.folds)
            _check_seed(random_seed)
        except ValueError:
            scorer = False  # refused, as a single call refuses it
        else:
            seed = None if random_seed is None else int(random_seed)
            if self.scorer is None or self.seed != seed:
                self.seed, self.scorer = seed, self._scorer(seed)
            scorer = self.scorer
        if scorer is False:
            return _Scorer(self.df, [x, y], [(x, y)], self.sample, self.folds, random_seed).score(x, y)
        return scorer.score(x, y)

    def _scorer(self, seed):
        try:
            return _Scorer(self.df, self.labels, self.pairs, self.sample, self.folds, seed, apart=True)
        except Exception:
            return False


_active = threading.local()  # the frames of `scoring` blocks open in this thread


def _frame_for(df, x, y, sample, folds):
    """The frame of the innermost open `scoring` block that holds the pair, or None."""
    for frame, wanted in reversed(getattr(_active, "frames", ())):
        if frame.df is not df:
            continue
        try:
            if type(sample) is type(frame.sample) and type(folds) is type(frame.folds) and (
                sample == frame.sample and folds == frame.folds and (x, y) in wanted
            ):
                return frame
        except TypeError:  # a label that cannot be looked up is scored on its own
            return None
    return None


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
        frame = _frame_for(df, x, y, sample, folds)
        if frame is not None:
            return frame.score(x, y, random_seed)
        return _Scorer(df, [x, y], [(x, y)], sample, folds, random_seed).score(x, y)
    except Exception as error:
        if not catch_errors:
            raise
        return _invalid(x, y, error, invalid_score)


def _pairs(df, pairs, labels, sample, folds, random_seed, invalid_score, catch_errors):
    frame = _Frame(df, labels, pairs, sample, folds)
    records = []
    for x, y in pairs:
        try:
            records.append(frame.score(x, y, random_seed))
        except Exception as error:
            if not catch_errors:
                raise
            records.append(_invalid(x, y, error, invalid_score))
    return records


@contextlib.contextmanager
def scoring(df, targets=None, columns=None, *, sample: int = SAMPLE, folds: int = FOLDS):
    """Within the block, the `score` calls of this thread on the very frame `df` for a pair
    of a column of `columns` (default: all) as the feature and a column of `targets`
    (default: `columns`) as the target read, encode and sort each column once for all
    such pairs, as `matrix` does, where each call would read both of its columns again.
    Each record is the one the call returns outside the block (with the same `sample` and
    `folds`; other calls are made as they are). The frame's values are read at the first
    such call of each seed: the block is for a run of calls over a frame that stays as
    it is meanwhile."""
    columns = list(df.columns if columns is None else columns)
    targets = columns if targets is None else list(targets)
    pairs = [(x, y) for y in targets for x in columns]
    try:
        wanted = set(pairs)
    except TypeError:  # labels that cannot be looked up: every call is made on its own
        yield
        return
    frames = _active.__dict__.setdefault("frames", [])
    frames.append((_Frame(df, columns + targets, pairs, sample, folds), wanted))
    try:
        yield
    finally:
        frames.pop()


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
    scorer = _Scorer(df, [x, y], [(x, y)], sample, FOLDS, random_seed)
    ex, ey = scorer.encoded[x], scorer.encoded[y]
    rows = _rows_needed(scorer.encoded, [(x, y)], len(ex.order), scorer.sample)
    ex.extend(rows)
    ey.extend(rows)
    used = np.flatnonzero(ex.present[:rows] & ey.present[:rows])[: scorer.sample]
    positions = ex.order[used]
    fx, fy = (_column(df, label).iloc[positions].reset_index(drop=True) for label in (x, y))
    return fx, fy, scorer.draw[scorer.draw < len(used)]
