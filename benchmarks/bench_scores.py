"""Predictive power scores: ranvik against a textbook scorer, and the views against ranvik.

The textbook scorer below fits scikit-learn's decision trees with `cross_val_score` on
the very rows and folds that ranvik uses (`ranvik.sampled_pair`, four contiguous
folds) and normalises against the same baselines. The goal is speed with agreement:
every pair's score within 0.02 of the textbook one.

On a long frame of mixed columns (floats with missing values, integers, texts of 5 to
1,000,000 distinct values, dates, booleans):

- "Predictor patterns" (the score heatmap) scores one pair per call, each column of the
  frame as the feature for each selected target, all in one `ranvik.scoring` block; it is
  timed from the selection to the finished heatmap against `ranvik.matrix` on the same
  pairs.
- `ranvik.predictors` of one target at 50, 200 and 500 columns against the textbook
  scorer on the same pairs; the time per column should not grow with the columns.

ranvik and the textbook scorer each run on one thread. Each timed run starts without
the shuffles and columns that ranvik keeps from earlier calls.
"""

from __future__ import annotations

import statistics
import time

import numpy as np
import pandas as pd

import ranvik as rvk

SEED = 42


def make_frame(rows: int, columns: int, seed: int = 0) -> pd.DataFrame:
    """Numeric columns related to each other, with noise, and categorical columns
    derived from them; a few missing values."""
    rng = np.random.default_rng(seed)
    base = rng.normal(size=rows)
    data = {}
    for i in range(columns):
        kind = i % 5
        if kind == 0:
            values = base * (i + 1) + rng.normal(scale=0.5 + i / 4, size=rows)
        elif kind == 1:
            values = np.round(rng.normal(size=rows) ** 2 + np.sin(base * 3), 2)
        elif kind == 2:
            values = rng.integers(0, 50, size=rows).astype(float)
        elif kind == 3:
            values = np.where(base + rng.normal(scale=0.7, size=rows) > 0, "high", "low").astype(object)
        else:
            labels = np.array(["north", "south", "east", "west", "centre"], dtype=object)
            values = labels[np.clip(((base + 2) * 1.2).astype(int) + rng.integers(0, 2, size=rows), 0, 4)]
        data[f"c{i}"] = values
    df = pd.DataFrame(data)
    holes = rng.random(size=df.shape) < 0.01
    return df.mask(holes)


BLOCK = 50  # the columns of one block of the mixed frame
DISTINCT = [5, 12, 40, 150, 600, 2_500, 10_000, 50_000, 250_000, 1_000_000]


def mixed_frame(rows: int, columns: int = BLOCK, seed: int = 0) -> pd.DataFrame:
    """A block of 50 columns related to one hidden number: 20 floats (some with missing
    values), 15 integers, 10 texts of 5 to 1,000,000 distinct values, 3 dates and 2
    booleans. A wider frame repeats the block under new names, sharing its arrays, so
    that 500 columns of 1,000,000 rows fit in memory; ranvik reads each column anew."""
    rng = np.random.default_rng(seed)
    base = rng.normal(size=rows)
    block = {}
    for i in range(20):
        values = base * (i % 4 + 1) + rng.normal(scale=0.5 + i / 5, size=rows)
        values[rng.random(rows) < 0.02 * (i % 5)] = np.nan
        block[f"f{i}"] = values
    for i in range(15):
        block[f"i{i}"] = (base * 3).astype(np.int64) + rng.integers(0, 2 + 3 * i, size=rows)
    for i, distinct in enumerate(DISTINCT):
        codes = rng.integers(0, distinct, size=rows) if i else np.clip(((base + 2) * 1.2).astype(np.int64), 0, 4)
        labels = pd.Index([f"v{k}" for k in range(min(distinct, rows))], dtype="str")
        block[f"t{i}"] = pd.Series(labels[codes % len(labels)])
    for i in range(3):
        days = rng.integers(0, 9000, rows) + (base * 100 * i).astype(np.int64)
        block[f"d{i}"] = np.datetime64("2000-01-01") + days.astype("timedelta64[D]")
    for i in range(2):
        block[f"b{i}"] = base + rng.normal(scale=1 + i, size=rows) > 0
    names = list(block)
    data = {}
    for c in range(columns):
        name = names[c % BLOCK]
        data[name if c < BLOCK else f"{name}_{c // BLOCK}"] = block[name]
    return pd.DataFrame(data, copy=False)


# ---------------------------------------------------------------- the textbook scorer


def _is_classification(series: pd.Series) -> bool:
    return not pd.api.types.is_numeric_dtype(series.dtype) or pd.api.types.is_bool_dtype(series.dtype)


def textbook_score(df: pd.DataFrame, x, y, seed: int = SEED) -> float:
    from sklearn.metrics import f1_score
    from sklearn.model_selection import KFold, cross_val_score
    from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

    if x == y:
        return 1.0
    xs, ys, draw = rvk.sampled_pair(df, x, y, random_seed=seed)
    if ys.nunique() == 1:
        return 1.0
    classification = _is_classification(ys)
    if classification and ys.nunique() == len(ys):
        return 0.0
    if _is_classification(xs):
        if xs.nunique() == len(xs):
            return 0.0
        # a fully grown tree on the category codes separates every category, as one on
        # indicator columns does, without a column per category (texts of many values)
        features = pd.factorize(xs.astype(str), sort=True)[0].astype(float).reshape(-1, 1)
    else:
        features = xs.to_numpy(dtype=float).reshape(-1, 1)
    folds = KFold(n_splits=min(4, len(ys)))
    if classification:
        target = ys.astype(str).to_numpy()
        model = cross_val_score(
            DecisionTreeClassifier(random_state=0), features, target, cv=folds, scoring="f1_weighted"
        ).mean()
        labels, counts = np.unique(target, return_counts=True)
        common = f1_score(target, np.full(len(target), labels[np.argmax(counts)]), average="weighted")
        random = f1_score(target, target[draw], average="weighted")
        baseline = max(common, random)
        return 0.0 if baseline >= 1 else max(0.0, (model - baseline) / (1 - baseline))
    target = ys.to_numpy(dtype=float)
    model = -cross_val_score(
        DecisionTreeRegressor(random_state=0), features, target, cv=folds, scoring="neg_mean_absolute_error"
    ).mean()
    baseline = np.abs(target - np.median(target)).mean()
    return max(0.0, 1 - model / baseline) if baseline > 0 else float(model <= 0)


def textbook_matrix(df: pd.DataFrame) -> dict:
    return {(x, y): textbook_score(df, x, y) for y in df.columns for x in df.columns}


# ---------------------------------------------------------------- the run


def _median_time(fn, repeats: int):
    times, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def _every_pair(quick: bool) -> dict:
    rows, columns = (2_000, 6) if quick else (10_000, 20)
    df = make_frame(rows, columns)
    ours_s, ours = _median_time(lambda: rvk.matrix(df, random_seed=SEED), 3 if quick else 5)
    base_s, theirs = _median_time(lambda: textbook_matrix(df), 1 if quick else 3)
    ours_scores = {(r.x, r.y): r.ranvik for r in ours.itertuples()}
    worst = max(theirs, key=lambda pair: abs(ours_scores[pair] - theirs[pair]))
    diff = abs(ours_scores[worst] - theirs[worst])
    return {
        "name": f"scores of every pair, {columns} columns x {rows} rows",
        "quorvex_s": ours_s,
        "baseline_s": base_s,
        "goal": "ratio <= 0.1, largest score difference <= 0.02",
        "note": (
            f"ratio {ours_s / base_s:.4f} ({base_s / ours_s:.0f}x faster); largest score difference "
            f"{diff:.4f} at x={worst[0]}, y={worst[1]} (ranvik {ours_scores[worst]:.4f}, "
            f"textbook {theirs[worst]:.4f})"
        ),
    }


def _cold(function):
    """`function` timed from a state without the shuffles and columns kept by earlier calls."""
    return (lambda: rvk._forget(), lambda _: function())


def _patterns(df: pd.DataFrame, repeats: int) -> dict:
    from common import jobs_in_caller, side_by_side
    from quorvex.vistrel import __modules__ as views

    columns = list(df.columns)
    seed = views.get_option("global.random_seed")
    with jobs_in_caller():
        views.RanvikHeatmap(df.head(50), df_column_indices=columns[:2])  # the figure's imports, once
        made = []
        view_s, matrix_s = side_by_side(
            _cold(lambda: made.append(views.RanvikHeatmap(df, df_column_indices=columns))),
            _cold(lambda: rvk.matrix(df, columns, random_seed=seed)),
            repeats,
        )
    shown = made[-1].children[1].children[0].data[0].z  # rows: the targets from the last
    table = rvk.matrix(df, columns, random_seed=seed, invalid_score=0)
    same = all(
        shown[len(columns) - 1 - t][f] == table["ranvik"].iloc[t * len(columns) + f]
        for t in range(len(columns)) for f in range(len(columns))
    )
    return {
        "name": f"predictor patterns {len(columns)} x {len(columns)}, {len(df):,} rows, selection to heatmap "
                f"vs ranvik.matrix",
        "quorvex_s": view_s,
        "baseline_s": matrix_s,
        "goal": "ratio <= 1.3",
        "note": f"{len(columns) ** 2} score calls in one scoring block against one matrix call on the same pairs; "
                f"the heatmap shows the matrix's scores: {same}; one thread",
    }


def _predictors(df: pd.DataFrame, widths, repeats: int) -> list[dict]:
    """ranvik.predictors at each width against the textbook scorer on the same pairs. The
    textbook runs over one block (every block holds the same data) and counts once per block."""
    target = "f0"
    block = df.iloc[:, :BLOCK]
    textbook_score(block, "f1", target)  # scikit-learn's imports, once
    textbook_s, _ = _median_time(lambda: [textbook_score(block, x, target) for x in block.columns], 1)
    textbook_per_column = textbook_s / len(block.columns)
    out, per_column = [], {}
    for width in widths:
        frame = df.iloc[:, :width]
        setup, function = _cold(lambda: rvk.predictors(frame, target, random_seed=SEED))
        times = []
        for _ in range(repeats):
            setup()
            start = time.perf_counter()
            function(None)
            times.append(time.perf_counter() - start)
        ours_s = statistics.median(times)
        per_column[width] = ours_s / width
        growth = per_column[width] / per_column[widths[0]]
        out.append({
            "name": f"ranvik.predictors, {width} columns x {len(df):,} rows vs the textbook scorer",
            "quorvex_s": ours_s,
            "baseline_s": textbook_per_column * width,
            "goal": f"ratio < 1; per column at {widths[-1]} <= at {widths[0]}",
            "note": f"{per_column[width] * 1e3:.2f} ms a column ({growth:.2f}x the figure at {widths[0]} columns); "
                    f"the textbook scorer timed on {len(block.columns)} columns, "
                    f"{textbook_per_column * 1e3:.0f} ms a column; one thread",
        })
    return out


def run(quick: bool) -> list[dict]:
    rows = [_every_pair(quick)]
    if quick:  # a few columns of each kind for the heatmap; whole blocks, so that columns compare alike
        df = mixed_frame(20_000, 3 * BLOCK)
        rows.append(_patterns(df.iloc[:, [0, 1, 20, 21, 35, 36, 40, 45, 47, 48]], 3))
        rows += _predictors(df, [BLOCK, 2 * BLOCK, 3 * BLOCK], 3)
    else:
        df = mixed_frame(1_000_000, 10 * BLOCK)
        rows.append(_patterns(df.iloc[:, :BLOCK], 3))
        rows += _predictors(df, [BLOCK, 4 * BLOCK, 10 * BLOCK], 3)
    return rows


if __name__ == "__main__":
    import sys

    for row in run(quick="--quick" in sys.argv):
        print(row)
