"""How ranvik takes its rows: the shuffle is drawn once per (row count, seed) and only the
rows that scoring reaches are read. Scores stay those of the scorer that shuffled and
encoded whole columns on every call (kept in scores_before.json, bit for bit)."""
import collections
import hashlib
import json
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import ranvik as rvk
from ranvik import _ranvik

# Frames with more rows than the sample, columns with many missing values (the rows read
# grow until enough pairs have both values), every kind of column the scorer encodes, and
# labels whose order breaks ties between classes. Dates and durations are in microseconds
# whatever unit the pandas at hand would pick (the scores count in the column's own unit).


def long_mixed(rows=12_000, seed=5):
    rng = np.random.default_rng(seed)
    base = rng.normal(size=rows)
    words = np.array(["kiwi", "apple", "fig", "date", "banana", "cherry"], dtype=object)
    sparse = np.where(rng.random(rows) < 0.15, base * 2, np.nan)  # one row in seven
    return pd.DataFrame(
        {
            "num": base + rng.normal(scale=0.3, size=rows),
            "ints": (base * 4).astype("int64") + rng.integers(0, 3, size=rows),
            "sparse": sparse,
            "word": words[np.clip((base * 1.5 + 3).astype(int), 0, 5)],
            "many": pd.Series([f"k{v}" for v in rng.integers(0, 4_000, size=rows)], dtype="str"),
            "flag": base + rng.normal(size=rows) > 0.5,
            "when": (pd.Timestamp("2020-01-01") + pd.to_timedelta((base * 30).round(), unit="D")).as_unit("us"),
            "holey_word": pd.Series(words[rng.integers(0, 6, size=rows)]).where(rng.random(rows) < 0.4),
        }
    )


def kinds(rows=900, seed=9):
    rng = np.random.default_rng(seed)
    base = rng.integers(0, 9, size=rows)
    nullable = pd.array(base, dtype="Int64")
    nullable[rng.random(rows) < 0.2] = pd.NA
    values = base * 1.5
    values[::11] = np.inf
    mixed = np.array([3, "three", 7, "seven", 10, "ten", 2.5, "two"], dtype=object)[base % 8]
    return pd.DataFrame(
        {
            "nullable": nullable,
            "infinite": values,
            "zoned": pd.to_datetime(base * 86_400 * 17, unit="s").as_unit("us").tz_localize("Europe/Paris"),
            "span": pd.to_timedelta(base * 3 + rng.integers(0, 2, size=rows), unit="h").as_unit("us"),
            "mixed": mixed,
            "ordered": pd.Categorical(
                np.array(["low", "mid", "high"])[base % 3], categories=["mid", "low", "high"]
            ),
            "string": pd.array(np.array(["b", "a", None, "c"], dtype=object)[base % 4], dtype="string"),
            "tied": np.array(["z", "y", "x"], dtype=object)[rng.integers(0, 3, size=rows)],
        }
    )


def tiny():
    return pd.DataFrame({"a": [1.0, 2.0, None, 4.0, 5.0], "b": ["u", "v", "u", None, "v"], "c": [3, 3, 1, 2, 2]})


# (id, frame maker, keywords of every call)
CASES = [
    ("long-default", long_mixed, {}),
    ("long-small-sample", long_mixed, {"sample": 60, "random_seed": 3}),
    ("long-other-seed", long_mixed, {"random_seed": 2026, "folds": 5}),
    ("kinds", kinds, {"sample": 400}),
    ("kinds-tiny-sample", kinds, {"sample": 25, "random_seed": 0}),
    ("tiny", tiny, {"folds": 3}),
]

BEFORE = json.loads((Path(__file__).parent / "scores_before.json").read_text())


def _numbers(record):
    return [record["case"]] + [float(record[k]).hex() for k in ("ranvik", "model_score", "baseline_score")]


@pytest.mark.parametrize("name, make, keywords", CASES, ids=[c[0] for c in CASES])
def test_scores_are_those_of_whole_column_encoding(name, make, keywords):
    df = make()
    expected = BEFORE[name]["scores"]
    rvk._forget()
    for _ in ("drawn", "kept"):  # the shuffle freshly drawn, then found in the cache
        got = {f"{x} -> {y}": _numbers(rvk.score(df, x, y, **keywords)) for y in df.columns for x in df.columns}
        assert got == expected
    # the shared scorers give each pair the same record as one call
    table = rvk.matrix(df, **keywords)
    assert {f"{r['x']} -> {r['y']}": _numbers(r) for r in table.to_dict("records")} == expected
    target = df.columns[-1]
    ranked = rvk.predictors(df, target, **keywords)
    assert {f"{r['x']} -> {target}": _numbers(r) for r in ranked} == {
        k: v for k, v in expected.items() if k.endswith(f"-> {target}")
    }
    sampling = {k: v for k, v in keywords.items() if k in ("sample", "random_seed")}
    fx, fy, draw = rvk.sampled_pair(df, df.columns[0], target, **sampling)
    digest = hashlib.sha256(repr((fx.tolist(), fy.tolist(), draw.tolist())).encode()).hexdigest()
    assert digest == BEFORE[name]["sampled_pair"]


def test_a_long_frame_is_read_only_as_far_as_the_sample_reaches(monkeypatch):
    rows = 200_000
    rng = np.random.default_rng(1)
    df = pd.DataFrame({"a": rng.normal(size=rows), "b": rng.normal(size=rows), "c": rng.normal(size=rows)})
    df.loc[rng.random(rows) < 0.9, "c"] = np.nan  # one row in ten has "c"
    read = []
    numbers = rvk._numbers
    monkeypatch.setattr(rvk, "_numbers", lambda series, positions: read.append(len(positions)) or numbers(
        series, positions))
    rvk.score(df, "a", "b", sample=1000)
    assert sum(read) < 2 * 1200
    read.clear()
    rvk.score(df, "a", "c", sample=1000)  # about 10,000 rows needed for 1,000 with "c"
    assert 2 * 9_000 <= sum(read) < 2 * 25_000
    read.clear()
    # predictors read each column once, not once per pair of columns
    wide = pd.concat([df[["a", "b"]].add_suffix(f"{i}") for i in range(20)], axis=1).assign(c=df["c"])
    rvk.predictors(wide, "c", sample=1000)
    assert len(wide.columns) * 9_000 <= sum(read) < len(wide.columns) * 25_000


def test_the_shuffle_cache_is_bounded_and_seedless_calls_are_not_kept(monkeypatch):
    rvk._forget()
    frames = [pd.DataFrame({"a": np.arange(n) % 7, "b": np.arange(n) % 5}) for n in range(100, 100 + 3 * 7, 3)]
    for frame in frames:
        rvk.score(frame, "a", "b", random_seed=1)
    assert len(rvk._shuffles.entries) == rvk._Shuffles.KEPT
    assert list(rvk._shuffles.entries)[-1] == (len(frames[-1]), 1)
    rvk.score(frames[0], "a", "b", random_seed=None)
    assert (len(frames[0]), None) not in rvk._shuffles.entries
    # the kept shuffle gives what a fresh one gives, for every sample size
    kept = rvk._shuffles.get(len(frames[-1]), 1)
    fresh = rvk._Shuffle(len(frames[-1]), 1)
    assert (kept.order == fresh.order).all()
    for size in (5, len(frames[-1]), 40):
        assert (kept.draw(size) == fresh.draw(size)).all()
    with pytest.raises(ValueError):
        kept.order[0] = 1  # shared by every call: read only
    # the draws of a kept shuffle are few, whatever sample sizes the calls ask for
    frame = frames[-1]
    for sample in range(1, len(frame) + 1):
        rvk.score(frame, "a", "b", sample=sample, random_seed=1)
    assert len(kept.draws) <= rvk._Shuffle.KEPT_DRAWS
    for size in (5, 40, 5):
        assert (kept.draw(size) == fresh.draw(size)).all()
    held = rvk.score(frame, "a", "b", sample=7, random_seed=1)
    rvk._forget()
    assert rvk.score(frame, "a", "b", sample=7, random_seed=1) == held
    # bounded by the rows held too; the last shuffle stays whatever its size
    monkeypatch.setattr(rvk._Shuffles, "KEPT_ROWS", 250)
    for frame in frames[:3] + [pd.concat([frames[0]] * 4)]:
        rvk.score(frame, "a", "b", random_seed=2)
    assert [n for n, seed in rvk._shuffles.entries] == [400]


@pytest.mark.parametrize("sort", [True, False])
def test_sorted_and_unsorted_columns_score_alike(sort):
    rng = np.random.default_rng(4)
    values = np.round(rng.normal(size=3000), 1)
    values[::9] = np.nan
    codes = rng.integers(-1, 6, size=3000).astype("int32")
    target = np.ascontiguousarray(values * 2 + rng.normal(size=3000))
    draw = np.ascontiguousarray(rng.permutation(2000), dtype="uint32")
    y = _ranvik.numeric_column(target, False)
    for feature in (_ranvik.numeric_column(values, sort), _ranvik.categorical_column(codes, 6, sort)):
        plain = _ranvik.numeric_column(values) if not feature.categorical else _ranvik.categorical_column(codes, 6)
        assert _ranvik.score_pair(feature, y, 2000, 4, draw) == _ranvik.score_pair(plain, y, 2000, 4, draw)


def test_a_signed_zero_is_the_same_value_as_zero():
    # the rows of one value are taken in row order whatever the sign of their zeros: the
    # run of zeros below sums its targets in that order, and another order changes the
    # sum (1e16 + 1 is 1e16, but 4 + 1e16 - 1e16 is 4)
    x = np.array([0.0, -0.0, -0.0, -0.0, -0.0, 0.0] * 20 + [1.0, 2.0] * 30)
    y = np.array([1e16, 1.0, 1.0, 1.0, 1.0, -1e16] * 20 + [5.0, 7.0] * 30)
    frame = pd.DataFrame({"signed": x, "plain": x + 0.0, "y": y})
    assert np.signbit(frame["signed"]).any() and not np.signbit(frame["plain"]).any()
    for sample in (len(frame), 50):
        signed, plain = (rvk.score(frame, c, "y", sample=sample, folds=2) for c in ("signed", "plain"))
        assert _numbers(signed) == _numbers(plain)
        table = rvk.matrix(frame, sample=sample, folds=2).query("y == 'y'")  # sorted columns
        assert _numbers(table.iloc[0]) == _numbers(table.iloc[1]) == _numbers(plain)


def _edits(df, position):
    """(id, column, edited copy): one label changed at one row, per column kind."""
    rng = np.random.default_rng(position)
    other_word = "kiwi" if df.loc[position, "word"] != "kiwi" else "fig"
    return [
        ("float", "num", df.assign(num=df["num"].where(df.index != position, 99.5))),
        ("int", "ints", df.assign(ints=df["ints"].where(df.index != position, -7))),
        ("date", "when", df.assign(when=df["when"].where(df.index != position, pd.Timestamp("1990-01-01")))),
        ("bool", "flag", df.assign(flag=df["flag"] ^ (df.index == position))),
        ("categorical", "cat", df.assign(cat=df["cat"].where(df.index != position, other_word))),
        ("text", "many", df.assign(many=df["many"].where(df.index != position, "k-new"))),
        ("text-missing", "many", df.assign(many=df["many"].where(df.index != position, None))),
        ("object", "word", df.assign(word=df["word"].where(df.index != position, "zzz"))),
        ("shuffled-rows", "num", df.assign(num=rng.permutation(df["num"].to_numpy()))),
    ]


EDITS = ["float", "int", "date", "bool", "categorical", "text", "text-missing", "object", "shuffled-rows"]


def _edited_frame():
    df = long_mixed(rows=3000).assign(cat=lambda d: d["word"].astype("category"))
    return df, int(rvk._shuffles.get(len(df), 42).order[0])  # a row that every pair reads


@pytest.mark.parametrize("edit", EDITS)
def test_an_edited_frame_is_never_scored_from_kept_columns(edit):
    df, first = _edited_frame()
    (label, edited), = [(label, frame) for name, label, frame in _edits(df, first) if name == edit]
    for other in ("sparse", "word", "num"):
        if other == label:
            continue
        for x, y in ((label, other), (other, label)):
            rvk._forget()
            rvk.score(df, x, y)  # the columns of the unedited frame are kept
            kept = rvk.score(edited, x, y)
            rvk._forget()
            assert _numbers(kept) == _numbers(rvk.score(edited, x, y)), (x, y)


def test_an_edit_in_place_is_seen():
    df, first = _edited_frame()
    rvk._forget()
    frame = df.copy()
    before = rvk.score(frame, "many", "num")
    frame.loc[first, "num"] = 1e9
    after = rvk.score(frame, "many", "num")
    rvk._forget()
    assert _numbers(after) == _numbers(rvk.score(frame, "many", "num")) != _numbers(before)


def test_a_view_scoring_pair_after_pair_encodes_each_column_once(monkeypatch):
    df = long_mixed(rows=3000)
    built = []
    column = rvk._Encoded.column
    monkeypatch.setattr(rvk._Encoded, "column", lambda self, *a: built.append(self.series.name) or column(self, *a))
    rvk._forget()
    for y in df.columns:
        for x in df.columns:
            rvk.score(df, x, y)
    # object columns are encoded on every call: their equal labels may differ in type
    kept = [c for c in df.columns if df[c].dtype != object]
    assert sorted(c for c in built if c in kept) == sorted(kept)
    assert rvk.score(df, "num", "many", random_seed=None)["case"] == "classification"


def test_frames_of_one_length_with_a_label_of_another_kind_in_turn():
    rng = np.random.default_rng(0)
    target = rng.normal(size=300)
    kinds = [
        rng.normal(size=300).round(1),
        pd.Series(rng.choice(["x", "y", "z"], size=300), dtype="str"),
        pd.Categorical(rng.choice(["x", "y"], size=300)),
        rng.random(300) < 0.3,
        pd.Series(rng.choice(["x", "y", None], size=300), dtype=object),
    ]
    frames = [pd.DataFrame({"a": kind, "b": target + np.arange(300) % 3}) for kind in kinds]
    rvk._forget()
    in_turn = [_numbers(rvk.score(f, x, y)) for f in frames + frames[::-1] for x, y in (("a", "b"), ("b", "a"))]
    fresh = []
    for f in frames + frames[::-1]:
        for x, y in (("a", "b"), ("b", "a")):
            rvk._forget()
            fresh.append(_numbers(rvk.score(f, x, y)))
    assert in_turn == fresh


@pytest.mark.parametrize("label", ["flag", "cat", "text", "num"])
def test_a_write_while_a_column_is_encoded_keeps_no_wrong_column(monkeypatch, label):
    # the frame holds arrays that a cell writes in place; while a view scores it in the
    # background, the cell's writes pass through other values and end where they began
    rng = np.random.default_rng(8)
    base = rng.normal(size=3000)
    words = np.array(["low", "mid", "high"], dtype=object)[np.digitize(base, [-0.5, 0.5])]
    arrays = {
        "flag": base > 0,
        "cat": pd.Categorical(words),
        "text": pd.array(words, dtype="str"),
        "num": base.round(1),
        "target": base + rng.normal(scale=0.5, size=len(base)),
    }
    df = pd.DataFrame(arrays, copy=False)
    array = arrays[label]
    quiet = array.copy()
    meanwhile = quiet[rng.permutation(len(quiet))]
    encode = rvk._Encoded.column

    def written_while_encoded(self, *args):
        if self.series.name != label:
            return encode(self, *args)
        array[:] = meanwhile
        try:
            return encode(self, *args)
        finally:
            array[:] = quiet

    for x, y in ((label, "target"), ("target", label)):
        rvk._forget()
        with monkeypatch.context() as patch:
            patch.setattr(rvk._Encoded, "column", written_while_encoded)
            rvk.score(df, x, y)
        assert (df[label] == pd.Series(quiet)).all()  # the frame is quiet again
        kept = rvk.score(df, x, y)
        rvk._forget()
        fresh = rvk.score(df, x, y)
        assert fresh["ranvik"] > 0.2
        assert _numbers(kept) == _numbers(fresh), (x, y)


def _same_record(a, b):
    """Records equal key by key, a missing number (an invalid record's) equal to itself."""
    return a.keys() == b.keys() and all(
        a[k] == b[k] or (isinstance(a[k], float) and isinstance(b[k], float) and np.isnan(a[k]) and np.isnan(b[k]))
        for k in a
    )


@pytest.fixture
def encodings(monkeypatch):
    """Counts the columns read and encoded, by label."""
    counted = collections.Counter()
    init = rvk._Encoded.__init__

    def counting(self, series, *args, **kwargs):
        counted[series.name] += 1
        init(self, series, *args, **kwargs)

    monkeypatch.setattr(rvk._Encoded, "__init__", counting)
    return counted


def test_a_scoring_block_reads_each_column_once_and_scores_as_single_calls(encodings):
    df = long_mixed(rows=6_000)
    df["empty"] = np.nan  # no row with both values
    df = pd.concat([df, df[["word"]]], axis=1)  # a label twice: its pairs fail, the others not
    targets = ["num", "word", "holey_word", "missing"]
    seeds = (42, 7)
    rvk._forget()
    with rvk.scoring(df, targets=targets):
        inside = {(x, y, s): rvk.score(df, x, y, random_seed=s) for s in seeds for y in targets for x in df.columns}
        read_inside = dict(encodings)
        # a pair the block was not opened for, and another frame, are scored on their own
        assert _same_record(rvk.score(df, "num", "flag"), rvk.score(df.copy(), "num", "flag"))
    assert read_inside == {c: len(seeds) for c in df.columns if c != "word"}  # once per seed
    rvk._forget()
    for (x, y, s), record in inside.items():
        assert _same_record(record, rvk.score(df, x, y, random_seed=s)), (x, y, s)
    assert {r["case"] for r in inside.values()} >= {"error", "regression", "classification", "predict_itself"}
    # matrix scores the same way: the twice-used label fails its own pairs only
    table = rvk.matrix(df, ["num", "word", "empty"], random_seed=7)
    for row in table.to_dict("records"):
        single = rvk.score(df, row["x"], row["y"], random_seed=7)
        assert _same_record({k: v for k, v in row.items() if k in single}, single), row


@pytest.mark.parametrize("keywords", [
    pytest.param({"sample": 30}, id="a smaller sample"),
    pytest.param({"folds": 2}, id="other folds"),
    pytest.param({"sample": 5000.0}, id="the block's sample as a float, which a single call refuses"),
])
def test_a_call_inside_a_scoring_block_with_other_settings_is_scored_on_its_own(keywords):
    rng = np.random.default_rng(1)
    x = rng.uniform(-3, 3, 20_000)
    df = pd.DataFrame({"x": x, "y": x**2 + rng.normal(scale=0.5, size=20_000)})
    single = rvk.score(df, "x", "y", **keywords)
    with rvk.scoring(df, sample=5000, folds=4):
        inside = rvk.score(df, "x", "y", **keywords)
        blocks = rvk.score(df, "x", "y")
    assert _same_record(inside, single), (inside["ranvik"], single["ranvik"])
    assert not _same_record(blocks, single)  # the settings make a difference here
