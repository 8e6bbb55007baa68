"""Predictive power scores of every pair of columns: ranvik against a textbook scorer.

The textbook scorer below fits scikit-learn's decision trees with `cross_val_score` on
the very rows and folds that ranvik uses (`ranvik.sampled_pair`, four contiguous
folds) and normalises against the same baselines. The goal is speed with agreement:
every pair's score within 0.02 of the textbook one.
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
        features = pd.get_dummies(xs.astype(str)).to_numpy(dtype=float)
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


def run(quick: bool) -> list[dict]:
    rows, columns = (2_000, 6) if quick else (10_000, 20)
    df = make_frame(rows, columns)
    ours_s, ours = _median_time(lambda: rvk.matrix(df, random_seed=SEED), 3 if quick else 5)
    base_s, theirs = _median_time(lambda: textbook_matrix(df), 1 if quick else 3)
    ours_scores = {(r.x, r.y): r.ranvik for r in ours.itertuples()}
    worst = max(theirs, key=lambda pair: abs(ours_scores[pair] - theirs[pair]))
    diff = abs(ours_scores[worst] - theirs[worst])
    return [
        {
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
    ]


if __name__ == "__main__":
    import sys

    for row in run(quick="--quick" in sys.argv):
        print(row)
