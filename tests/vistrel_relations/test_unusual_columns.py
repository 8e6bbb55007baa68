"""Views of special columns: sentences, the id view and the notice for pairs without a plot."""
import ipywidgets
import numpy as np
import pandas as pd
import pytest
from widget_tree import find, walk


START = "There are no reasonable visualizations because the column '"

SENTENCES = [
    # view, frame, special column, text
    ("_relation_constant_to_any", pd.DataFrame({"status": ["open"] * 3, "n": [1, 2, 3]}), "status",
     START + "status' only has a single, constant value:<br>open<br>"),
    # the column's one present value, also when its first entry is missing
    ("_relation_constant_to_any", pd.DataFrame({"status": [np.nan, "open", "open"], "n": [1, 2, 3]}), "status",
     START + "status' only has a single, constant value:<br>open<br>"),
    ("_relation_empty_to_any", pd.DataFrame({3: [], "n": []}), 3, START + "3' is empty. It contains no values."),
    ("_relation_only_nans_to_any", pd.DataFrame({"gap": [np.nan], "n": [1]}), "gap",
     START + "gap' only contains missing values."),
    # labels and values are data: shown as text, never as markup
    ("_relation_constant_to_any", pd.DataFrame({"<b>s</b>": ["<i>&</i>"], "n": [1]}), "<b>s</b>",
     START + "&lt;b&gt;s&lt;/b&gt;' only has a single, constant value:<br>&lt;i&gt;&amp;&lt;/i&gt;<br>"),
    ("_relation_only_nans_to_any", pd.DataFrame({"<script>x</script>": [np.nan], "n": [1]}), "<script>x</script>",
     START + "&lt;script&gt;x&lt;/script&gt;' only contains missing values."),
]


@pytest.mark.parametrize("view, df, column, text", SENTENCES)
def test_sentence(views, view, df, column, text):
    outlet = ipywidgets.VBox([ipywidgets.HTML("earlier")])
    result = getattr(views, view).__wrapped__(df, column, "n", outlet=outlet, loading=None, hobrick=object())
    assert result is outlet
    [title] = outlet.children
    assert isinstance(title, ipywidgets.HTML) and title.value == text



@pytest.mark.parametrize("other, directional", [
    pytest.param(range(60), False, id="number-tabs"),
    pytest.param(range(60), True, id="number-directional"),
    pytest.param(pd.date_range("2024-01-01", periods=60), False, id="datetime-over-time"),
])
def test_a_constant_column_whose_value_is_not_in_the_sample(views, other, directional):
    """A long frame is compared on a sample, which may miss the constant column's one
    present value: the sentence takes it from the whole column."""
    from quorvex.config import get_option, option_context

    df = pd.DataFrame({"n": other, "note": [None] * 59 + ["checked"]})
    with option_context("plotly.row_limit", 20):
        sampler = views.compare(df, "n", "note", directional=directional).children[1]
    assert "checked" not in set(df.sample(n=20, random_state=get_option("global.random_seed"))["note"])
    shown = [w.value for w in walk(sampler) if isinstance(w, ipywidgets.HTML) and w.value.startswith(START)]
    assert shown == [START + "note' only has a single, constant value:<br>checked<br>"]


@pytest.mark.parametrize("other, directional", [
    pytest.param(range(60), False, id="number-tabs"),
    pytest.param(range(60), True, id="number-directional"),
    pytest.param(pd.date_range("2024-01-01", periods=60), False, id="datetime-over-time"),
])
@pytest.mark.parametrize("constant_first", [False, True], ids=["constant-second", "constant-first"])
def test_every_view_of_a_constant_pair_gets_at_most_the_row_limit(views, monkeypatch, other, directional,
                                                                   constant_first):
    """The views of a pair decided by a constant column are drawn on the sample like any
    other pair's: the relation view, the datetime tabs and both column summaries."""
    from quorvex.config import option_context

    reached = []

    def spy(name):
        original = getattr(views, name)

        def view(df, *args, **kwargs):
            reached.append((name, len(df)))
            return original(df, *args, **kwargs)

        monkeypatch.setattr(views, name, view)

    for name in ("_relation_constant_to_any", "_datetime_bivariate_plot", "_column_summary"):
        spy(name)
    df = pd.DataFrame({"n": other, "note": [None] * 59 + ["checked"]})
    before = df.copy()
    columns = ("note", "n") if constant_first else ("n", "note")
    with option_context("plotly.row_limit", 20):
        result = views.compare(df, *columns, directional=directional)
        # the comparison's own tab sets (a column summary's tabs open further views)
        for tabs in find(result, ipywidgets.Tab):
            if {"A predicts B", "Over time"} & set(tabs.titles):
                for index in range(len(tabs.children)):
                    tabs.selected_index = index
    assert ("_relation_constant_to_any", 20) in reached
    assert {name for name, _ in reached} >= ({"_relation_constant_to_any"} if directional else
                                             {"_relation_constant_to_any", "_column_summary"})
    assert all(rows <= 20 for _, rows in reached), reached
    shown = {w.value for w in walk(result) if isinstance(w, ipywidgets.HTML) and w.value.startswith(START)}
    assert shown == {START + "note' only has a single, constant value:<br>checked<br>"}
    pd.testing.assert_frame_equal(df, before)  # the user's frame is not changed


def present_in(rows, n=60):
    """A column of `n` rows holding its one value ("v") in `rows` only."""
    return ["v" if i in rows else None for i in range(n)]


@pytest.mark.parametrize("a_rows, b_rows, limit, shown_rows", [
    # the default seed samples row 0 first, then 5, then 36
    pytest.param({59}, {58}, 1, 2, id="each-in-a-row-of-its-own"),
    pytest.param(set(range(60)) - {58}, {58}, 1, 2, id="the-sampled-row-holds-one"),
    pytest.param({0}, {59}, 2, 2, id="the-first-sampled-row-holds-one"),
    pytest.param({59}, {59}, 1, 1, id="one-row-holds-both"),
    pytest.param({59}, {58}, 3, 3, id="room-for-both"),
])
def test_every_constant_value_of_a_pair_reaches_the_sample(views, monkeypatch, a_rows, b_rows, limit, shown_rows):
    """Whatever the row limit, the rows that the views of two constant columns get hold
    each column's value: a constant never reads as "only missing values"; the sampler's
    notice counts those rows."""
    from quorvex.config import option_context

    frames = []
    for name in ("_relation_constant_to_any", "_column_summary"):
        original = getattr(views, name)
        monkeypatch.setattr(views, name, lambda df, *a, _view=original, **k: frames.append(df) or _view(df, *a, **k))
    df = pd.DataFrame({"a": present_in(a_rows), "b": present_in(b_rows)})
    with option_context("plotly.row_limit", limit):
        result = views.compare(df, "a", "b")
        (tabs,) = [t for t in find(result, ipywidgets.Tab) if "A predicts B" in t.titles]
        for index in range(len(tabs.children)):
            tabs.selected_index = index
    assert len(frames) == 4
    assert all(len(f) == shown_rows and f["a"].notna().any() and f["b"].notna().any() for f in frames), frames
    texts = [w.value for w in walk(result) if isinstance(w, ipywidgets.HTML)]
    assert not [t for t in texts if "only missing values" in t]
    sentences = [t for t in texts if t.startswith(START)]
    assert sentences and all(t.endswith("' only has a single, constant value:<br>v<br>") for t in sentences)
    assert sum("single, constant value:<br><code>v</code>" in t for t in texts) == 2  # both summaries
    notices = [w.message for w in walk(result) if str(getattr(w, "message", "")).startswith("This view shows")]
    assert notices == [f"This view shows a random sample of {shown_rows} row{'' if shown_rows == 1 else 's'}."]


def test_no_visualization_notice_names_both_columns_escaped(views):
    notice = views._relation_has_no_visualization_yet("not read", "city", "<b>signup</b>", hobrick=None)
    assert notice.type == "info"
    assert notice.message.startswith(
        "So far, we don't provide a visualization of 'city' and '&lt;b&gt;signup&lt;/b&gt;' yet. "
        "If you need this kind of visualization, please contact us via ")
    assert "<b>" not in notice.message


@pytest.mark.parametrize("view, columns", [
    ("_relation_id_to_any", ("user_id", "name")),
    ("_relation_any_to_id", ("name", "user_id")),
])
def test_id_view_shows_the_id_column_first(views, monkeypatch, view, columns):
    previews = []
    monkeypatch.setattr(views, "preview", lambda frame, **kwargs: previews.append((frame, kwargs)) or
                        ipywidgets.HTML("grid"))
    df = pd.DataFrame({"age": [30, 40], "name": ["a", "b"], "user_id": ["u1", "u2"]})
    outlet = getattr(views, view)(df, *columns, hobrick=object())
    note, grid = outlet.children
    assert "user_id" in note.value and grid.value == "grid"
    [(frame, kwargs)] = previews
    assert list(frame.columns) == ["user_id", "name", "age"] and kwargs == {}
    assert list(df.columns) == ["age", "name", "user_id"]  # the user's frame is not changed


def open_every_tab(widget, depth=2):
    """Opens the tabs of the comparison and those of the pages it shows (a column summary
    offers a comparison again: the depth ends the walk)."""
    for w in [w for w in walk(widget) if isinstance(w, ipywidgets.Tab)]:
        for i in range(len(w.children)):
            w.selected_index = i
            if depth > 1:
                open_every_tab(w.children[i], depth - 1)


@pytest.mark.parametrize("values", [
    pytest.param([1 + 2j, 2, 3j, 1 + 2j, 5, 6], id="few values"),
    pytest.param([complex(i, 1) for i in range(6)], id="every value once"),
    pytest.param([1j, 2j] * 3, id="two values"),
])
@pytest.mark.parametrize("pair", [("c", "n"), ("n", "c"), ("c", "t")])
def test_compare_two_columns_with_a_complex_column(views, sync, values, pair):
    """Complex numbers have no order to bin: their pairs are categorical, their summary the notice."""
    df = pd.DataFrame({"c": values, "n": np.arange(6) * 1.5, "t": list("xyzxyz")})
    widget = views.bivariate_plot(df, *pair)
    open_every_tab(widget)
    notices = [w.message for w in walk(widget) if isinstance(getattr(w, "message", None), str)]
    assert any("of data type <b>complex128</b>, which the summary does not show" in m for m in notices)
