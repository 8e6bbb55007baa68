"""Normal form of the starting frame and of every step's result, with the code that repeats it."""
import numpy as np
import pandas as pd
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from export_fidelity import assert_export_reproduces
from quorvex.helper import DF_NEW, DF_OLD, replace_code_placeholder

# ------------------------------------------------------------ code lines of the starting frame

TO_FRAME = DF_OLD + " = " + DF_OLD + ".to_frame()\n"
FLATTEN = (DF_OLD + '.columns = ["_".join([str(index) for index in multi_index]) for multi_index in '
           + DF_OLD + ".columns.ravel()]\n")
RESET = DF_OLD + " = " + DF_OLD + ".reset_index()\n"
TO_STR = DF_OLD + ".columns = [str(column) for column in " + DF_OLD + ".columns]\n"


def RENAME(labels):
    return DF_OLD + ".columns = " + str(labels) + "\n"


# ------------------------------------------------------------ code lines of a step's result

STEP_TO_FRAME = "\n" + DF_NEW + " = " + DF_NEW + ".to_frame()"
STEP_FLATTEN = ("\n" + DF_NEW + ".columns = ['_'.join([str(index) for index in multi_index]) for multi_index in "
                + DF_NEW + ".columns.ravel()]")
STEP_RESET = "\n" + DF_NEW + " = " + DF_NEW + ".reset_index()"
STEP_TO_STR = "\n" + DF_NEW + ".columns = [str(column) for column in " + DF_NEW + ".columns]"


def STEP_RENAME(labels):
    return "\n" + DF_NEW + ".columns = " + str(labels)


SUFFIX = " and, afterwards, normalized dataframe"

NONE = (False, False, False, False, False)  # series, flatten, reset, str, rename


def flags(series=False, flatten=False, reset=False, text=False, rename=False):
    return (series, flatten, reset, text, rename)


def a_frame(**kwargs):
    return pd.DataFrame({"a": [1, 2, 3]}, **kwargs)


def filtered():
    df = pd.DataFrame({"a": [1, 2, 3, 4]})
    return df[df["a"] % 2 == 0]  # unnamed int64 index 1, 3


def with_index_name(name):
    df = a_frame()
    df.index.name = name
    return df


def with_columns(labels):
    return pd.DataFrame([list(range(len(labels)))], columns=labels)


def with_multi_columns(tuples):
    return pd.DataFrame([list(range(len(tuples)))], columns=pd.MultiIndex.from_tuples(tuples))


KEPT = "kept"

# id, starting frame, labels after, index after ("kept" or reset to 0..n-1), flags, code lines
STARTING_FRAMES = [
    ("normal", lambda: pd.DataFrame({"a": [1, 2], "b": [3, 4]}), ["a", "b"], KEPT, NONE, []),
    ("int index with gaps", filtered, ["a"], KEPT, NONE, []),
    ("int32 index with gaps", lambda: a_frame(index=pd.Index([3, 7, 9], dtype="int32")), ["a"], KEPT, NONE, []),
    ("unnamed series, text index", lambda: pd.Series([1, 2], index=["x", "y"]), ["index", "0"], None,
     flags(series=True, reset=True, text=True), [TO_FRAME, RESET, TO_STR]),
    ("unnamed series, range index", lambda: pd.Series([1, 2]), ["0"], KEPT,
     flags(series=True, text=True), [TO_FRAME, TO_STR]),
    ("named series", lambda: pd.Series([1, 2], name="v"), ["v"], KEPT, flags(series=True), [TO_FRAME]),
    ("multiindex columns", lambda: with_multi_columns([("sum", "x"), ("sum", 7), ("a", "")]),
     ["sum_x", "sum_7", "a_"], KEPT, flags(flatten=True), [FLATTEN]),
    ("flattened labels coincide", lambda: with_multi_columns([("a_b", "c"), ("a", "b_c")]),
     ["a_b_c", "a_b_c_2"], KEPT, flags(flatten=True, rename=True), [FLATTEN, RENAME(["a_b_c", "a_b_c_2"])]),
    ("duplicates a a a", lambda: with_columns(["a", "a", "a"]), ["a", "a_2", "a_3"], KEPT,
     flags(rename=True), [RENAME(["a", "a_2", "a_3"])]),
    ("duplicates a a a_2", lambda: with_columns(["a", "a", "a_2"]), ["a", "a_2", "a_2_2"], KEPT,
     flags(rename=True), [RENAME(["a", "a_2", "a_2_2"])]),
    ("duplicates a_2 a a", lambda: with_columns(["a_2", "a", "a"]), ["a_2", "a", "a_3"], KEPT,
     flags(rename=True), [RENAME(["a_2", "a", "a_3"])]),
    ("integer labels", lambda: with_columns([0, 1]), ["0", "1"], KEPT, flags(text=True), [TO_STR]),
    ("integer labels under a name", lambda: pd.DataFrame([[0, 1]], columns=pd.Index([0, 1], name="n")), ["0", "1"],
     KEPT, flags(text=True), [TO_STR]),
    ("number and text 1", lambda: with_columns([1, "1"]), ["1", "1_2"], KEPT,
     flags(text=True, rename=True), [TO_STR, RENAME(["1", "1_2"])]),
    ("named range index", lambda: with_index_name("idx"), ["idx", "a"], None, flags(reset=True), [RESET]),
    ("named int index with gaps", lambda: a_frame(index=pd.Index([2, 5, 9], name="id")), ["id", "a"], None,
     flags(reset=True), [RESET]),
    ("index name not text", lambda: with_index_name(5), ["5", "a"], None, flags(reset=True, text=True),
     [RESET, TO_STR]),
    ("datetime index", lambda: a_frame(index=pd.date_range("2021-01-01", periods=3)), ["index", "a"], None,
     flags(reset=True), [RESET]),
    ("text index", lambda: a_frame(index=["x", "y", "z"]), ["index", "a"], None, flags(reset=True), [RESET]),
    ("float index", lambda: a_frame(index=[0.5, 1.5, 2.5]), ["index", "a"], None, flags(reset=True), [RESET]),
    ("uint64 index", lambda: a_frame(index=pd.Index([0, 1, 2], dtype="uint64")), ["index", "a"], None,
     flags(reset=True), [RESET]),
    ("nullable Int64 index", lambda: a_frame(index=pd.Index([0, 1, 2], dtype="Int64")), ["index", "a"], None,
     flags(reset=True), [RESET]),
    ("row multiindex", lambda: a_frame(index=pd.MultiIndex.from_tuples([(1, "x"), (1, "y"), (2, "x")],
                                                                        names=["k1", "k2"])),
     ["k1", "k2", "a"], None, flags(reset=True), [RESET]),
    ("unnamed text index beside a column 'index'", lambda: pd.DataFrame({"index": [1, 2]}, index=["x", "y"]),
     ["level_0", "index"], None, flags(reset=True), [RESET]),
    ("index named by a tuple", lambda: a_frame(index=pd.Index([4, 5, 6], name=("t", 0))), ["('t', 0)", "a"], None,
     flags(reset=True, text=True), [RESET, TO_STR]),
]


def snapshot(obj):
    return obj.copy(deep=True)


def assert_unchanged(obj, saved):
    if isinstance(saved, pd.Series):
        pd.testing.assert_series_equal(obj, saved)
    else:
        pd.testing.assert_frame_equal(obj, saved)


@pytest.mark.parametrize(
    "given_frame, labels, index, expected_flags, lines",
    [case[1:] for case in STARTING_FRAMES],
    ids=[case[0] for case in STARTING_FRAMES],
)
def test_starting_frame_is_normalized_with_matching_code(hobrick, given_frame, labels, index, expected_flags,
                                                         lines):
    original = given_frame()
    saved = snapshot(original)
    manager = hobrick.Hobrick(original, symbols={"data": original}, df_name="data")

    df = manager.df
    assert isinstance(df, pd.DataFrame)
    assert df.columns.tolist() == labels
    assert all(type(label) is str for label in df.columns)
    if index is KEPT:
        assert df.index.equals(original.index)
    else:
        assert isinstance(df.index, pd.RangeIndex) and df.index.equals(pd.RangeIndex(len(original)))
    flag_values = (manager._converted_to_frame, manager._flattened_columns, manager._did_reset_index,
                   manager._turned_column_names_into_strings, manager._renamed_duplicate_columns)
    assert flag_values == expected_flags
    assert manager._df_was_normalized() == any(expected_flags)
    if expected_flags[4]:
        assert list(manager._renamed_column_names) == labels

    code = manager._maybe_add_initial_normalization_code("")
    assert code == "".join(lines)

    # the user's frame is never changed, and it is copied only when it needs normalization
    assert manager._original_df is original
    assert_unchanged(original, saved)
    assert (df is original) == (not any(expected_flags))
    assert manager.get_current_df() is df

    # the lines, run on the starting frame, give what the manager shows
    namespace = {"data": original.copy(deep=True), "pd": pd}
    exec(replace_code_placeholder(code, old_df_name="data"), namespace)
    pd.testing.assert_frame_equal(namespace["data"], df)

    # while "data" holds the user's frame, the code that names the manager's frame there is
    # one expression that gives it and leaves the user's frame as it is
    frame_code = manager.get_current_df_code()
    assert (frame_code == "data") == (not any(expected_flags))
    pd.testing.assert_frame_equal(eval(frame_code, {"data": original}), df)
    assert_unchanged(original, saved)


def test_initial_code_is_appended_to_the_given_code(hobrick):
    manager = hobrick.Hobrick(pd.Series([1, 2], name="v"), symbols={"x": 1}, df_name="s")
    assert manager._maybe_add_initial_normalization_code("head\n") == "head\n" + TO_FRAME


# ------------------------------------------------------------ an index whose columns' labels are taken


def RESET_AS(names):
    return DF_OLD + " = " + DF_OLD + ".reset_index(names=" + repr(names) + ")\n"


def levels(*arrays, names):
    return pd.MultiIndex.from_arrays(arrays, names=names)


# id, starting frame, labels shown, code lines. pandas' own reset_index() refuses each of these
# ("cannot insert ..., already exists"): the index's columns get labels that no column holds.
INDEX_NAME_CLASHES = [
    ("index named like a column, drop=False",
     lambda: pd.DataFrame({"id": [10, 11, 12], "v": [1.0, 2.0, 3.0]}).set_index("id", drop=False),
     ["id_2", "id", "v"], [RESET_AS("id_2")]),
    ("index named like a column, other values", lambda: a_frame(index=pd.Index([4, 5, 6], name="a")),
     ["a_2", "a"], [RESET_AS("a_2")]),
    ("index and column labelled by the number 5", lambda: pd.DataFrame({5: [1, 2]}, index=pd.Index([3, 4], name=5)),
     ["5_2", "5"], [RESET_AS("5_2"), TO_STR]),
    ("index named by a tuple that labels a column",
     lambda: pd.DataFrame([[1], [2]], columns=pd.Index([("t", 0)], tupleize_cols=False),
                          index=pd.Index([3, 4], name=("t", 0))),
     ["('t', 0)_2", "('t', 0)"], [RESET_AS("('t', 0)_2"), TO_STR]),
    ("unnamed index beside columns 'index' and 'level_0'",
     lambda: pd.DataFrame({"index": [1, 2], "level_0": [3, 4]}, index=["x", "y"]),
     ["level_0_2", "index", "level_0"], [RESET_AS("level_0_2")]),
    ("row multiindex, a level named like a column",
     lambda: a_frame(index=levels([1, 1, 2], list("xyx"), names=["a", "k"])),
     ["a_2", "k", "a"], [RESET_AS(["a_2", "k"])]),
    ("row multiindex, levels named alike", lambda: a_frame(index=levels([1, 1, 2], list("xyx"), names=["k", "k"])),
     ["k", "k_2", "a"], [RESET_AS(["k", "k_2"])]),
    ("unnamed row multiindex beside a column 'level_0'",
     lambda: pd.DataFrame({"level_0": [1, 2]}, index=levels([1, 2], [3, 4], names=[None, None])),
     ["level_0_2", "level_1", "level_0"], [RESET_AS(["level_0_2", "level_1"])]),
    ("multiindex columns flattened to the index's name",
     lambda: pd.DataFrame({("t", 0): [1, 2], ("t", 1): [3, 4]}, index=pd.Index([5, 6], name="t_0")),
     ["t_0_2", "t_0", "t_1"], [FLATTEN, RESET_AS("t_0_2")]),
]


@pytest.mark.parametrize("given_frame, labels, lines", [case[1:] for case in INDEX_NAME_CLASHES],
                         ids=[case[0] for case in INDEX_NAME_CLASHES])
def test_index_whose_labels_are_taken_becomes_columns_under_free_labels(hobrick, given_frame, labels, lines):
    original = given_frame()
    saved = snapshot(original)
    manager = hobrick.Hobrick(original, symbols={"df": original}, df_name="df")

    df = manager.df
    assert df.columns.tolist() == labels
    assert isinstance(df.index, pd.RangeIndex) and df.index.equals(pd.RangeIndex(len(original)))
    # the index's values lead, the frame's own columns follow under their labels, with their values
    nlevels = original.index.nlevels
    for level in range(nlevels):
        assert df.iloc[:, level].tolist() == original.index.get_level_values(level).tolist()
    assert df.iloc[:, nlevels:].to_numpy().tolist() == original.to_numpy().tolist()
    assert manager._did_reset_index is True
    assert manager._maybe_add_initial_normalization_code("") == "".join(lines)
    pd.testing.assert_frame_equal(eval(manager.get_current_df_code(), {"df": original}), df)

    assert_unchanged(original, saved)
    assert_export_reproduces(manager, original, "df")


# ------------------------------------------------------------ unique names


def unique_names_reference(labels):
    """The naming rule, written naively: each label compared with the ones before it."""
    unique = []
    for old in labels:
        fudge, new = 1, old
        while new in unique:
            fudge += 1
            new = "{}_{}".format(old, fudge)
        unique.append(new)
    return unique


@pytest.mark.parametrize("labels, expected", [
    (["a", "a", "a"], ["a", "a_2", "a_3"]),
    (["a", "a", "a_2"], ["a", "a_2", "a_2_2"]),
    (["a_2", "a", "a"], ["a_2", "a", "a_3"]),
    (["a", "a", "a_2", "a_2"], ["a", "a_2", "a_2_2", "a_2_3"]),
    (["a", "a", "b", "a", "b"], ["a", "a_2", "b", "a_3", "b_2"]),
    (["a", "a_3", "a", "a", "a"], ["a", "a_3", "a_2", "a_4", "a_5"]),
    (["x", "y"], ["x", "y"]),
    ([], []),
])
def test_create_unique_column_names(hobrick, frame, labels, expected):
    manager = hobrick.Hobrick(frame, symbols={"df": frame}, df_name="df")
    assert list(manager.create_unique_column_names(labels)) == expected


@settings(suppress_health_check=[HealthCheck.function_scoped_fixture], deadline=None)
@given(st.lists(st.sampled_from(["a", "a_2", "a_3", "a_2_2", "b", "b_2", "1", "1_2"]), max_size=12))
def test_unique_names_follow_the_naming_rule(hobrick, labels):
    manager = hobrick.Hobrick(pd.DataFrame({"a": [1]}), symbols={"x": 1}, df_name="df")
    assert list(manager.create_unique_column_names(labels)) == unique_names_reference(labels)


def test_ten_thousand_equal_names_complete(hobrick):
    original = pd.DataFrame(np.zeros((1, 10_000)), columns=["c"] * 10_000)
    manager = hobrick.Hobrick(original, symbols={"df": original}, df_name="df")
    expected = ["c"] + [f"c_{n}" for n in range(2, 10_001)]
    assert manager.df.columns.tolist() == expected
    assert list(manager.create_unique_column_names(["c"] * 10_000)) == expected
    assert original.columns.tolist() == ["c"] * 10_000


@pytest.mark.parametrize("labels, expected", [
    (["a", "b"], False), (["a", "a"], True), ([1, 1.0], True), ([1, "1"], False), ([], False),
])
def test_has_duplicate_list_entries(hobrick, frame, labels, expected):
    manager = hobrick.Hobrick(frame, symbols={"df": frame}, df_name="df")
    assert manager.has_duplicate_list_entries(labels) is expected


# ------------------------------------------------------------ a step's result

# id, result frame, labels after, appended code lines
STEP_RESULTS = [
    ("unnamed series, text index", lambda: pd.Series([1, 2], index=["x", "y"]), ["index", "0"],
     [STEP_TO_FRAME, STEP_RESET, STEP_TO_STR]),
    ("flattened labels coincide", lambda: with_multi_columns([("a_b", "c"), ("a", "b_c")]),
     ["a_b_c", "a_b_c_2"], [STEP_FLATTEN, STEP_RENAME(["a_b_c", "a_b_c_2"])]),
    ("duplicates", lambda: with_columns(["a", "a", "a_2"]), ["a", "a_2", "a_2_2"],
     [STEP_RENAME(["a", "a_2", "a_2_2"])]),
    ("number and text 0", lambda: with_columns([0, "0"]), ["0", "0_2"], [STEP_TO_STR, STEP_RENAME(["0", "0_2"])]),
    ("datetime index", lambda: a_frame(index=pd.date_range("2021-01-01", periods=3)), ["index", "a"], [STEP_RESET]),
]


@pytest.mark.parametrize("result_frame, labels, lines", [case[1:] for case in STEP_RESULTS],
                         ids=[case[0] for case in STEP_RESULTS])
def test_step_result_is_normalized_in_its_record(hobrick, make, step, frame, result_frame, labels, lines):
    manager = make(frame)
    result = result_frame()
    saved = snapshot(result)
    transformation = step(result, code="qvx = 1", description="<b>did</b>")
    record = transformation.result
    untouched = {key: record[key] for key in ("type", "old_df_name", "new_df_name", "preview_columns_selection")}

    manager.update_transformation(transformation)

    assert transformation.result is record
    assert record["result_df"].columns.tolist() == labels
    assert record["code"] == "qvx = 1" + "".join(lines)
    assert record["description"] == "<b>did</b>" + SUFFIX
    assert {key: record[key] for key in untouched} == untouched
    assert_unchanged(result, saved)  # the frame the transformation produced is not relabelled in place
    assert manager.get_current_df() is record["result_df"]
    # a step never touches the starting frame's record
    assert manager._df_was_normalized() is False
    assert manager._maybe_add_initial_normalization_code("") == ""


def test_step_in_normal_form_keeps_its_record(make, step, frame):
    manager = make(frame)
    result = frame.assign(c=1)
    transformation = step(result, code="qvx = 1", description="did")
    manager.update_transformation(transformation)
    assert transformation.result["result_df"] is result
    assert transformation.result["code"] == "qvx = 1"
    assert transformation.result["description"] == "did"


def STEP_RESET_AS(names):
    return "\n" + DF_NEW + " = " + DF_NEW + ".reset_index(names=" + repr(names) + ")"


@pytest.mark.parametrize("codes, labels, line", [
    pytest.param([".rename_axis('rows')"] * 2, ["rows_2", "rows", "a", "b"], STEP_RESET_AS("rows_2"),
                 id="index named like the column an earlier step made"),
    pytest.param([".set_index('a', drop=False)"], ["a_2", "a", "b"], STEP_RESET_AS("a_2"),
                 id="index named like a column"),
    pytest.param([".set_index(['b', 'a'], drop=False)"], ["b_2", "a_2", "a", "b"], STEP_RESET_AS(["b_2", "a_2"]),
                 id="multiindex levels named like columns"),
])
def test_step_result_whose_index_labels_are_taken(hobrick, step, frame, codes, labels, line):
    saved = snapshot(frame)
    manager = hobrick.Hobrick(frame, symbols={"df": frame}, df_name="df")
    for code in codes:
        namespace = {"pd": pd, "df": manager.get_current_df().copy()}
        code = DF_NEW + " = " + DF_OLD + code
        exec(replace_code_placeholder(code, old_df_name="df", new_df_name="df"), namespace)
        transformation = step(namespace["df"], code=code, description="did")
        manager.update_transformation(transformation)

    assert manager.get_current_df().columns.tolist() == labels
    assert transformation.result["code"] == code + line
    assert transformation.result["description"] == "did" + SUFFIX
    assert_unchanged(frame, saved)
    assert_export_reproduces(manager, frame, "df")


def test_export_reproduces_normalized_start_and_steps(hobrick, step, set_options):
    """The exported code, run in a fresh namespace on the user's frame, gives the frame the interface shows."""
    set_options(descriptions=True)
    original = pd.DataFrame({0: ["x", "y", "x"], "v": [1, 2, 3]}, index=pd.Index([7, 8, 9], name="id"))
    saved = snapshot(original)
    symbols = {"sales": original}
    manager = hobrick.Hobrick(original, symbols=symbols)  # the name is guessed from the namespace

    def execute(code, new_name):
        old_name = manager.get_current_df_name()
        namespace = {"pd": pd, old_name: manager.get_current_df().copy()}
        exec(replace_code_placeholder(code, old_df_name=old_name, new_df_name=new_name), namespace)
        return step(namespace[new_name], code=code, old_df_name=old_name, new_df_name=new_name,
                    description="grouped\nby <i>0</i>")

    manager.update_transformation(execute(DF_NEW + " = " + DF_OLD + ".groupby('0')['v'].sum()", "totals"))
    manager.update_transformation(execute(DF_NEW + " = " + DF_OLD + "[['v', 'v']]", "totals"))

    exported = manager._setup_code + manager.get_transformations_code() + manager.get_current_df_name()
    namespace = {"pd": pd, "sales": original.copy(deep=True)}
    exec(exported, namespace)
    pd.testing.assert_frame_equal(namespace["totals"], manager.get_current_df())
    assert manager.get_current_df().columns.tolist() == ["v", "v_2"]
    assert_unchanged(original, saved)
