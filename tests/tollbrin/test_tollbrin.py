"""The pivot table view: property rows, the code they make, what the code shows,
stale evaluations, the explained errors and the code outlet."""
import html
import re

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pandas.testing as pdt
import pytest

from kit_events import front_end_pick, page_of
from quorvex.helper.utils import async_jobs, usage_log
from quorvex.hobrick import Hobrick
from quorvex.views import tollbrin as t
from quorvex.widgets import Button, Notification
from waits import TIMEOUT

SALES = pd.DataFrame(
    {
        "region": ["north", "south", "north", "south", "east"],
        "year": [2020, 2020, 2021, 2021, 2021],
        "sales": [1.23456, 2.5, 3.0, np.nan, 5.0],
        "units": [1, 2, 3, 4, 5],
    }
)


@pytest.fixture(autouse=True)
def code_shown():
    """SHOW_CODE is one flag for the module; every test starts with the code shown."""
    t.SHOW_CODE = True
    yield
    t.SHOW_CODE = True


def make_view(df=None, name="df"):
    df = SALES.copy() if df is None else df
    namespace = {name: df}
    view = t.Tollbrin(hobrick=Hobrick(df, symbols=namespace, df_name=name))
    return view, df, namespace


def add(view, config_class, value=None):
    """Add a property through the search, as the user picks it, and set its input."""
    view.config_search.value = config_class
    item = view.config_items[-1]
    if value is not None:
        if hasattr(item, "columns_list"):
            item.columns_list.value = value
        elif hasattr(item, "dropdown"):
            item.dropdown.value = value
        else:
            item.textfield.value = value
            item.textfield.submit()
    return item


def shown_html(view):
    (output,) = view.pivot_outlet.children
    assert isinstance(output, widgets.Output), output
    return output.outputs[0]["data"]["text/html"]


def shown_code(view):
    buttons, block = view.code_outlet.children
    return block.outputs[0]["data"]["text/markdown"]


# ---------------------------------------------------------------- code and result

# properties (class, value) in the order added, the exact code, and the pivot the
# code must give (written independently, on the starting frame)
CASES = [
    pytest.param([(t.Rows, ["region"]), (t.Values, "sales")],
                 "pd.pivot_table(df, index=['region'], values='sales').style",
                 lambda df: pd.pivot_table(df, index="region", values="sales"), id="rows-values-mean-by-default"),
    pytest.param([(t.Columns, ["year"]), (t.Rows, ["region"]), (t.Values, "units"),
                  (t.AggFunc_AggregationFunction, "sum")],
                 "pd.pivot_table(df, columns=['year'], index=['region'], values='units', aggfunc='sum').style",
                 lambda df: df.groupby(["region", "year"])["units"].sum().unstack("year").astype(float)
                 .rename_axis(columns="year"),
                 id="columns-rows-values-sum"),
    pytest.param([(t.Rows, ["region", "year"]), (t.Values, "units"), (t.AggFunc_AggregationFunction, "count"),
                  (t.Margins, True), (t.MarginsName, None)],
                 "pd.pivot_table(df, index=['region', 'year'], values='units', aggfunc='count', margins=True, "
                 "margins_name='All').style",
                 lambda df: pd.pivot_table(df, index=["region", "year"], values="units", aggfunc="count",
                                           margins=True), id="two-rows-count-margins-named-All"),
    pytest.param([(t.Columns, ["year"]), (t.Rows, ["region"]), (t.Values, "sales"), (t.FillValue, "0"),
                  (t.Dropna, False), (t.SetPrecision, "2")],
                 "pd.pivot_table(df, columns=['year'], index=['region'], values='sales', fill_value=0, "
                 "dropna=False).style.format(precision=2)",
                 lambda df: pd.pivot_table(df, columns="year", index="region", values="sales", fill_value=0,
                                           dropna=False), id="fill-value-dropna-inverted-precision"),
    pytest.param([(t.Rows, ["region"]), (t.Values, "sales"), (t.AggFunc_AggregationFunction, "mad")],
                 "pd.pivot_table(df, index=['region'], values='sales', "
                 "aggfunc=lambda s: (s - s.mean()).abs().mean()).style",
                 lambda df: df.groupby("region")[["sales"]].agg(lambda s: (s - s.mean()).abs().mean()),
                 id="mean-absolute-deviation-as-code"),
    pytest.param([(t.Columns, ["region"]), (t.Values, "units"), (t.AggFunc_AggregationFunction, "max")],
                 "pd.pivot_table(df, columns=['region'], values='units', aggfunc='max').style",
                 lambda df: df.groupby("region")["units"].max().to_frame().T.rename(index={"units": "units"})
                 .rename_axis(columns="region"), id="columns-only"),
    pytest.param([(t.Rows, ["region"]), (t.Values, "units"), (t.Columns, []), (t.FillValue, None)],
                 "pd.pivot_table(df, index=['region'], values='units').style",
                 lambda df: pd.pivot_table(df, index="region", values="units"),
                 id="empty-columns-and-empty-text-left-out"),
]


@pytest.mark.parametrize("properties, code, expected", CASES)
def test_properties_give_the_exact_code_and_it_reproduces_the_shown_table(sync, properties, code, expected):
    view, df, namespace = make_view()
    before = df.copy()
    for config_class, value in properties:
        add(view, config_class, value)
    view.update_output()
    assert view.get_code() == code
    assert shown_code(view) == "\n```python\n" + code + "\n```\n"
    assert view.code_outlet.children[0].children[0].copy_string == code
    # the code, run on the starting frame in a fresh namespace, gives the pivot shown
    styler = eval(code, {"pd": pd, "df": before.copy()})
    pdt.assert_frame_equal(styler.data, expected(before), check_dtype=False, check_names=False)
    shown = shown_html(view)
    for value in styler.data.to_numpy().ravel():
        if isinstance(value, float) and not np.isnan(value):
            precision = 2 if ".format(precision=2)" in code else 6
            assert f"{value:.{precision}f}" in shown
    pdt.assert_frame_equal(df, before)
    assert namespace == {"df": df}


def test_a_pivot_that_pandas_answers_with_a_series_is_styled_as_a_one_column_frame(sync):
    view, _, namespace = make_view()
    # the notebook's own `pd` and `df` do not reach either evaluation
    namespace.update(pd=None, df="not the frame")
    add(view, t.Rows, ["region"])
    add(view, t.AggFunc_AggregationFunction, "size")
    add(view, t.Margins, False)
    code = view.get_code()
    assert code == "pd.pivot_table(df, index=['region'], aggfunc='size', margins=False)" \
                   ".to_frame(name='value').style"
    pdt.assert_frame_equal(eval(code, {"pd": pd, "df": SALES}).data, SALES.groupby("region").size().to_frame("value"))
    assert "<th " in shown_html(view) and "value" in shown_html(view)


def test_chosen_values_are_literals_so_quotes_and_number_labels_stay_data(sync):
    df = pd.DataFrame({"it's": ["a", "b"], 2020: [1, 2]})
    view, _, _ = make_view(df)
    view.df = df  # a frame with a number label, as a view over an unmanaged frame sees it
    add(view, t.Rows, ["it's"])
    add(view, t.Values, 2020)
    assert view.get_code() == "pd.pivot_table(df, index=[\"it's\"], values=2020).style"


def test_the_rows_offer_their_options_and_write_fragments_through_the_class():
    view, _, _ = make_view()
    agg = add(view, t.AggFunc_AggregationFunction)
    assert [label for label, _ in agg._get_options()][:4] == ["Count (size)", "Count (excl. missings)", "Sum",
                                                               "Mean/Average"]
    assert len(agg._get_options()) == 20 and agg._get_options() is not agg._get_options()
    assert agg.get_code() == "" and not agg.is_valid()
    assert agg.name.value == "Aggregation function:" and agg.name.layout.width == "180px"
    dropna = add(view, t.Dropna)
    assert dropna._get_options() == [("True", False), ("False", True)]
    dropna.dropdown.value = True
    assert dropna.get_code() == ", dropna=True"
    margins_name = add(view, t.MarginsName)
    assert margins_name.get_code() == ", margins_name='All'"
    margins_name.textfield.value = " "
    assert margins_name.is_valid() and margins_name.get_code() == ", margins_name=' '"
    precision = add(view, t.SetPrecision, "4")
    assert precision.is_method() and not precision.is_kwarg() and precision.get_code() == ".format(precision=4)"
    fill = add(view, t.FillValue)
    # typed text is the user's own code, inserted as typed: a name stays a name
    for typed in ["0", " 1.5", "missing", "np.nan", "'n/a'", " ", "("]:
        fill.textfield.value = typed
        assert fill.get_code() == ", fill_value=" + typed
    with pytest.raises(NotImplementedError):
        t.ConfigItem(view).is_valid()
    with pytest.raises(NotImplementedError):
        type("Bare", (t.SingleChoiceKwargsItem,), {})(view)


# typed text of "Replace missing values" and "Set precision" is an expression,
# evaluated with the notebook's variables: (property, typed text, the keyword it
# means, a cell of the table as shown)
TYPED_CODE = [
    pytest.param(t.FillValue, "missing", {"fill_value": -1}, "-1.000000", id="a-notebook-variable"),
    pytest.param(t.FillValue, "np.nan", {}, "nan", id="a-module-of-the-notebook"),
    pytest.param(t.FillValue, "missing * 2", {"fill_value": -2}, "-2.000000", id="an-expression"),
    pytest.param(t.SetPrecision, "digits", {}, "1.235", id="a-variable-as-precision"),
]


@pytest.mark.parametrize("config_class, typed, keywords, cell", TYPED_CODE)
def test_typed_text_is_code_evaluated_with_the_notebooks_variables(sync, config_class, typed, keywords, cell):
    view, df, namespace = make_view()
    namespace.update(missing=-1, digits=3, np=np)
    add(view, t.Columns, ["year"])
    add(view, t.Rows, ["region"])
    add(view, t.Values, "sales")
    add(view, config_class, typed)
    code = view.get_code()
    assert ("fill_value=" + typed if config_class is t.FillValue else ".format(precision=" + typed + ")") in code
    # the code, run in the notebook's namespace, gives the table shown
    expected = pd.pivot_table(SALES, columns="year", index="region", values="sales", **keywords)
    pdt.assert_frame_equal(eval(code, dict(namespace, pd=pd)).data, expected)
    page = shown_html(view)
    assert ">" + cell + "<" in page and "missing" not in page


@pytest.mark.parametrize("typed, error", [("(", "SyntaxError"), (" ", "SyntaxError"), ("undefined_name", "NameError"),
                                          ("missing missing", "SyntaxError")])
def test_typed_text_that_is_no_valid_code_shows_the_evaluations_error(sync, typed, error):
    view, _, namespace = make_view()
    namespace["missing"] = -1
    add(view, t.Rows, ["region"])
    add(view, t.Values, "sales")
    add(view, t.FillValue, typed)
    text = stderr_text(explanation(view))
    assert "\n\n\n\n" + error + ": " in text and "fill_value=" + typed + ")" in text


# ---------------------------------------------------------------- the view

NINE = ["Columns", "Rows", "Values", "Aggregation function", "Margins", "Margins - column/row name",
        "Replace missing values", "Keep columns with missing values only", "Set precision"]


def offer(view):
    if not view.config_outlet_for_search.children:
        return []
    return [label for label, _ in view.config_search.options]


def test_the_search_offers_what_is_not_added_in_catalogue_order(sync):
    view, _, _ = make_view()
    assert offer(view) == NINE
    assert isinstance(view.pivot_outlet.children[0], Notification)
    assert "Please add the property 'Columns' or 'Rows'" in view.pivot_outlet.children[0].value
    values = add(view, t.Values)
    columns = add(view, t.Columns)
    assert view.config_outlet_for_items.children == (values, columns)
    assert offer(view) == [n for n in NINE if n not in ("Columns", "Values")]
    view.remove_config(values)
    assert offer(view) == [n for n in NINE if n != "Columns"]
    for config_class in t.PIVOT_CONFIGS[1:]:
        add(view, config_class)
    assert offer(view) == [] and view.config_outlet_for_search.children == ()
    assert view.get_metainfos() == {"tollbrin_config_" + c.__name__: True for c in t.PIVOT_CONFIGS}
    view.config_items[-1].delete_button.click()
    assert offer(view) == ["Set precision"]
    assert "Only show observed categorical values" not in NINE


@pytest.mark.parametrize(
    "picks, added",
    [
        pytest.param(["Columns", "Rows"], [t.Columns, t.Rows], id="two-in-quick-succession"),
        pytest.param(["Columns", "Rows", "Columns"], [t.Columns, t.Rows], id="one-added-meanwhile-is-not-added-twice"),
    ],
)
def test_picks_made_before_the_page_heard_of_the_added_property_are_read_as_shown(sync, picks, added):
    # over a slow link the page still shows the offer it had when the user picks again
    view, _, _ = make_view()
    page = page_of(view.config_search)
    for label in picks:
        page = front_end_pick(None, label, page=page)
    assert view.rendered_config_classes == added
    assert [type(item) for item in view.config_outlet_for_items.children] == added
    assert view.config_search.value is None
    assert offer(view) == [c.name for c in t.PIVOT_CONFIGS if c not in added]


def test_a_property_picked_from_a_search_leaves_the_search_empty_and_the_whole_offer_listed(sync):
    view, _, _ = make_view()
    view.config_search._search.set_state({"value": "marg"})  # typed on the page
    _, entries, _ = page_of(view.config_search)
    assert [label for _, label in entries] == ["Add property", "Margins", "Margins - column/row name"]
    front_end_pick(None, "Margins", page=page_of(view.config_search))
    _, entries, chosen = page_of(view.config_search)
    assert view.config_search._search.value == "" and chosen == {"-"}
    assert [label for _, label in entries] == ["Add property"] + [n for n in NINE if n != "Margins"]


def test_removing_an_item_twice_refreshes_once():
    view, _, _ = make_view()
    with async_jobs.hold():
        item = add(view, t.Rows, ["region"])
        counter = view._current_render_id
        view.remove_config(item)
        view.remove_config(item)
        assert view._current_render_id == counter + 1
        async_jobs.clear()


def test_changed_columns_show_a_banner_whose_reset_starts_over_on_the_current_frame(sync, monkeypatch):
    view, df, _ = make_view()
    add(view, t.Rows, ["region"])
    view.render()
    assert view.top_notification_outlet.children == ()
    changed = df.rename(columns={"units": "pieces"})
    monkeypatch.setattr(view.hobrick, "get_current_df", lambda: changed)
    view.render()
    banner, button, _ = view.top_notification_outlet.children
    assert "The columns of the dataframe did change" in banner.value and button.description == "Reset UI"
    button.click()
    assert view.config_items == [] and offer(view) == NINE
    assert view.top_notification_outlet.children == () and view.old_df_columns == list(changed.columns)


# ---------------------------------------------------------------- stale evaluations


def test_only_the_newest_request_shows_whatever_order_the_jobs_run_in():
    view, _, _ = make_view()
    with async_jobs.hold():
        rows = add(view, t.Rows, ["region"])
        add(view, t.Values, "units")
        view.update_output()
        rows.columns_list.value = ["year"]  # the newest request
        assert [job.args for job in async_jobs.pending()] == [(2,), (3,), (4,), (5,)]
        assert view.pivot_outlet.children[0].value == "Loading ..."
        async_jobs.drain(order=[3, 0, 2, 1])
    assert "2021" in shown_html(view) and "north" not in shown_html(view)
    assert "index=['year']" in view.get_code()


@pytest.mark.parametrize("supersede", ["hint", "reset"])
def test_a_job_pending_across_the_hint_or_a_reset_never_shows_its_result(supersede):
    view, _, _ = make_view()
    with async_jobs.hold():
        rows = add(view, t.Rows, ["region"])
        add(view, t.Values, "units")
        if supersede == "hint":
            view.remove_config(rows)
        else:
            view.reset_view()
        shown = view.pivot_outlet.children
        async_jobs.drain()
    assert view.pivot_outlet.children == shown
    assert isinstance(shown[0], Notification) and view.code_outlet.children == ()


# ---------------------------------------------------------------- explained errors


def explanation(view):
    (shown,) = view.pivot_outlet.children
    return shown


def test_pandas_failures_get_their_explanations(sync, monkeypatch):
    df = SALES.copy()
    view, _, _ = make_view(df)
    add(view, t.Rows, ["region"])
    add(view, t.Values, "region")  # one column in two dimensions
    assert explanation(view).value.endswith(t.ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS + "</div>")
    assert "notification-error" in explanation(view).value
    view.config_items[-1].dropdown.value = "year"
    view.config_items[0].columns_list.value = ["units"]
    add(view, t.AggFunc_AggregationFunction, "mean")
    view.config_items[1].dropdown.value = "region"  # mean over text
    assert t.ERROR_MESSAGE_NONNUMERIC_AGGREGATION in explanation(view).value
    usage = [entry for entry in usage_log if entry[2] == "Tollbrin"]
    assert usage[-1][:4] == ("log_error", "catched error", "Tollbrin", "show error output")
    # a used column vanished from the frame
    view.config_items[1].dropdown.value = "units"
    view.config_items[0].columns_list.value = ["region"]
    monkeypatch.setattr(view.hobrick, "get_current_df", lambda: df.drop(columns="region"))
    view.update_output()
    message, reset = explanation(view).children
    assert t.ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE in message.value and "notification-info" in message.value
    assert isinstance(reset, Button) and reset.description == "Reset UI"
    reset.click()
    assert view.config_items == [] and isinstance(view.pivot_outlet.children[0], Notification)


def quoted(text):
    """The labels that an explanation names between single quotes."""
    return set(re.findall(r"'([^']+)'", text))


LABELS = {label for label, _ in t.AGGREGATION_FUNCTIONS} | {c.name for c in t.PIVOT_CONFIGS} | {"Columns", "Rows"}

# what the explanation advises, as the user would follow it: (property, choice)
ADVICE = [
    pytest.param(t.AggFunc_AggregationFunction, "size", id="count-size"),
    pytest.param(t.AggFunc_AggregationFunction, "first", id="first-value"),
    pytest.param(t.AggFunc_AggregationFunction, "last", id="last-value"),
    pytest.param(t.Values, "units", id="a-numeric-values-column"),
]


@pytest.mark.parametrize("config_class, choice", ADVICE)
@pytest.mark.parametrize("values", [None, "region"], ids=["no-values-row", "text-values-column"])
def test_the_non_numeric_explanation_fits_the_case_and_its_advice_leads_to_a_table(sync, values, config_class,
                                                                                   choice):
    # a frame whose other columns are not all numbers: the mean over them fails
    df = SALES.assign(name=["a", "b", "c", "d", "e"])
    view, _, _ = make_view(df)
    add(view, t.Columns, ["year"])
    if values:
        add(view, t.Values, values)
    shown = explanation(view).value
    message = (t.ERROR_MESSAGE_NONNUMERIC_AGGREGATION if values
               else t.ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES)
    assert message in shown and "notification-error" in shown
    # every label the advice names is one the user can find
    assert quoted(message) <= LABELS and {"Count (size)", "First value", "Last value"} <= quoted(message)
    if config_class is t.Values and values:
        view.config_items[-1].dropdown.value = choice  # change the chosen Values column
    else:
        add(view, config_class, choice)
    assert "<table" in shown_html(view)
    # the code reproduces the table shown; a count is the number of rows of each group
    pivot = eval(view.get_code(), {"pd": pd, "df": df}).data
    if choice == "size":
        counts = df.groupby("year").size()
        assert [int(v) for v in pivot.to_numpy().ravel()] == counts.tolist()


# categorical columns: their categories hold no numbers to aggregate, whatever they are
CATEGORICALS = [
    pytest.param(pd.Categorical(["b", "a", "b", "c", "a"], categories=["c", "b", "a", "z"], ordered=True),
                 id="ordered-with-unused-categories"),
    pytest.param(pd.Categorical(["a", None, "b", "a", "b"]), id="with-a-missing-value"),
    pytest.param(pd.cut([1, 5, 2, 8, 3], 2), id="cut-into-intervals"),
    pytest.param(pd.Categorical([1, 2, 1, 2, 3]), id="of-numbers"),
]


@pytest.mark.parametrize("values", [None, "kind"], ids=["no-values-row", "categorical-values-column"])
@pytest.mark.parametrize("categories", CATEGORICALS)
def test_a_categorical_column_gets_the_non_numeric_explanation_and_aggregations_of_categories_a_table(
        sync, categories, values):
    df = SALES.assign(kind=categories)
    view, _, _ = make_view(df)
    add(view, t.Rows, ["region"])
    if values:
        add(view, t.Values, values)
    message = (t.ERROR_MESSAGE_NONNUMERIC_AGGREGATION if values
               else t.ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES)
    aggregation = None
    for needs_numbers in [None, "sum", "median", "std"]:  # None: the mean, by default
        if needs_numbers:
            aggregation = aggregation or add(view, t.AggFunc_AggregationFunction)
            aggregation.dropdown.value = needs_numbers
        shown = explanation(view).value
        assert message in shown and "notification-error" in shown, needs_numbers
    for of_categories in ["size", "count", "nunique", "first", "last"]:
        aggregation.dropdown.value = of_categories
        assert "<table" in shown_html(view), of_categories
        pivot = eval(view.get_code(), {"pd": pd, "df": df}).data
        assert sorted(pivot.index) == sorted(set(df["region"]))


def stderr_text(output):
    assert all(piece["name"] == "stderr" for piece in output.outputs)
    return "".join(piece["text"] for piece in output.outputs)


@pytest.mark.parametrize(
    "error, shown",
    [
        pytest.param(TypeError("agg function failed [how->mean,dtype->object]"), "nonnumeric", id="pandas-2-object"),
        pytest.param(TypeError("dtype 'str' does not support operation 'mean'"), "nonnumeric", id="pandas-3-str"),
        pytest.param(KeyError("No numeric types to aggregate"), "nonnumeric", id="old-text-any-class"),
        pytest.param(ValueError("not 1-dimensional; Grouper for 'a'"), "dimensions", id="grouper-any-order"),
        pytest.param(ValueError("Grouper for 'a'"), "trace", id="grouper-alone"),
        pytest.param(TypeError("Grouper for 'a' not 1-dimensional"), "trace", id="grouper-of-another-class"),
        pytest.param(KeyError("region"), "trace", id="key-error-with-unchanged-columns"),
        pytest.param(RuntimeError(), "trace", id="empty-message"),
        pytest.param(KeyboardInterrupt(), "stopped", id="the-kernels-interrupt"),
    ],
)
def test_error_outputs_by_class_and_text(error, shown):
    view, _, _ = make_view()
    add(view, t.Rows, ["region"])
    async_jobs.clear()
    widget = view._get_error_output(error)
    if shown == "stopped":  # no failure of the pivot's: neither the stack trace nor its advice
        assert widget.type == "warning" and widget.message == STOPPED
    elif shown == "nonnumeric":  # the view has no Values row
        assert t.ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES in widget.value
    elif shown == "dimensions":
        assert t.ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS in widget.value
    else:
        text = stderr_text(widget)
        assert text.startswith("There was an error.\n\nIn case you cannot achieve")
        assert f"\n\n\n\n{type(error).__name__}: {error}\n\n\n\n" in text
        assert "Code that produced the error:\n" + "-" * 29 + "\npd.pivot_table(df, index=['region']).style" in text


STOPPED = ("The pivot table stopped: the kernel's Interrupt ended its computation. Change a property to compute "
           "it again.<pre class=\"quorvex-stopped-detail\">KeyboardInterrupt</pre>")


@pytest.mark.parametrize("config_class", [t.SetPrecision, t.FillValue],
                         ids=["in-the-evaluation", "in-the-trial-that-picks-the-codes-form"])
def test_an_evaluation_the_interrupt_stops_where_it_lands_says_so_and_the_next_change_computes(config_class):
    view, _, namespace = make_view()
    calls = []

    def spin():  # the user's own function, where the kernel's Interrupt lands
        calls.append(config_class)
        raise KeyboardInterrupt

    namespace["spin"] = spin
    with async_jobs.use("thread"):  # the worker, where the Interrupt ends the job only
        add(view, t.Rows, ["region"])
        add(view, t.Values, "sales")
        item = add(view, config_class)
        assert async_jobs.wait(TIMEOUT)  # the evaluation the new property asks for, before the user types
        item.textfield.value = "spin()"
        item.textfield.submit()
        assert async_jobs.wait(TIMEOUT)
        stopped = explanation(view)
        assert stopped.type == "warning" and stopped.message == STOPPED
        assert len(calls) == 1  # nothing after the stop ran the typed code again
        assert "spin()" in shown_code(view)  # the code that stopped is shown
        assert [entry[:4] for entry in usage_log if entry[2] == "Tollbrin"][-1] == \
            ("log_error", "catched error", "Tollbrin", "show error output")
        item.textfield.value = "2"
        item.textfield.submit()
        assert async_jobs.wait(TIMEOUT)
    assert "<table" in shown_html(view) and async_jobs.errors == []


def test_the_stack_trace_hint_names_the_pivot_table_and_a_way_the_interface_offers():
    view, _, _ = make_view()
    add(view, t.Rows, ["region"])
    async_jobs.clear()
    hint = stderr_text(view._get_stacktrace(RuntimeError("boom"))).split("\n\n\n\n")[0]
    lines = hint.split("\n")
    assert lines[:3] == ["There was an error.", "",
                         "In case you cannot achieve the result that you want with the Pivot Table, there is a trick:"]
    assert len(lines) == 6 and lines[4] == "" and not hint.endswith("\n")
    assert lines[3].startswith("a pivot table is")
    # only what exists: pandas' own calls, typed as a step of the interface
    assert "Tollbrin" not in hint and "'Groupby and aggregate'" not in hint and "'Pivot'" not in hint
    assert ".groupby(...).agg(...)" in lines[5] and ".pivot(...)" in lines[5] and "'Custom code'" in lines[5]


def test_the_stack_trace_shows_the_traceback_of_the_failed_evaluation_and_survives_failing_code(sync):
    view, _, _ = make_view()
    add(view, t.Rows, ["region"])
    add(view, t.Values, "sales")
    add(view, t.SetPrecision, "'x'")  # the styler refuses it when the table is drawn
    text = stderr_text(explanation(view))
    assert "ValueError: Format specifier missing precision" in text and ".format(precision='x')" in text
    assert "Full stack trace:\n" + "-" * 29 + "\nTraceback (most recent call last)" in text

    def failing_code():
        raise RuntimeError("no code")

    view.get_code = failing_code
    try:
        raise ValueError("boom")
    except ValueError as error:
        text = stderr_text(view._get_stacktrace(error))
    assert "ValueError: boom\n\n\n\nFull stack trace:\n" in text and "Code that produced" not in text


# ---------------------------------------------------------------- markup in the data


def test_markup_in_data_and_labels_is_shown_as_text_and_the_precision_still_applies(sync):
    df = pd.DataFrame({"<i>who</i>": ["<b>bold</b>", "x"], "what": ["<img src=1 onerror=alert(1)>", "y"],
                       "n": [1.0 / 3, 2.0], "kind": ["<u>k</u>", "k"]})
    view, _, _ = make_view(df)
    add(view, t.Rows, ["<i>who</i>"])
    add(view, t.Columns, ["kind"])
    add(view, t.Values, "what")
    add(view, t.AggFunc_AggregationFunction, "first")
    page = shown_html(view)
    for markup in ["<i>who</i>", "<b>bold</b>", "<img src=1 onerror=alert(1)>", "<u>k</u>"]:
        assert markup not in page and html.escape(markup) in page
    view.config_items[2].dropdown.value = "n"
    add(view, t.SetPrecision, "3")
    page = shown_html(view)
    assert "0.333" in page and "0.333333" not in page and "<b>" not in page
    assert df["<i>who</i>"][0] == "<b>bold</b>"


@pytest.mark.parametrize("dimension", [t.Rows, t.Columns])
def test_values_that_are_no_text_show_their_printed_markup_as_text(sync, dimension):
    # tuples as labels, lists and dicts as cells: the styler's own escaping sees text only
    df = pd.DataFrame({"key": [("<i>t</i>",), ("<u>u</u>",)], "k2": ["a", "b"], "n": [1.5, 2.0],
                       "what": [["<img src=1 onerror=alert(1)>"], {"<b>k</b>": 1}]})
    view, _, _ = make_view(df)
    add(view, dimension, ["key", "k2"])
    add(view, t.Values, "what")
    add(view, t.AggFunc_AggregationFunction, "first")
    page = shown_html(view)
    for markup in ["<i>t</i>", "<u>u</u>", "<img src=1 onerror=alert(1)>", "<b>k</b>"]:
        assert markup not in page and html.escape(markup) in page
    view.config_items[1].dropdown.value = "n"  # numbers keep their format
    assert "1.500000" in shown_html(view)


def test_text_that_utf8_cannot_hold_is_escaped_and_shown(sync):
    # a lone surrogate (from a file read with errors="surrogateescape") beside markup
    df = pd.DataFrame({"who\ud800<": ["x\udcff<b>", "y"], "what": ["<i>\ud800</i>", "z"]})
    view, _, _ = make_view(df)
    add(view, t.Rows, ["who\ud800<"])
    add(view, t.Values, "what")
    add(view, t.AggFunc_AggregationFunction, "first")
    page = shown_html(view)
    for shown in ["who\ud800&lt;", "x\udcff&lt;b&gt;", "&lt;i&gt;\ud800&lt;/i&gt;"]:
        assert shown in page


# ---------------------------------------------------------------- code outlet


def test_hiding_the_code_holds_for_every_view_at_its_next_rebuild(sync):
    first, _, _ = make_view()
    second, _, _ = make_view()
    for view in (first, second):
        add(view, t.Rows, ["region"])
        add(view, t.Values, "units")
    buttons, _ = first.code_outlet.children
    copy, toggle = buttons.children
    assert toggle.description == "Hide code"
    copy.click()
    assert usage_log[-1][:4] == ("log_action", "export", "Tollbrin", "click copy code")
    toggle.click()
    assert t.SHOW_CODE is False
    (buttons,) = first.code_outlet.children
    assert buttons.children[1].description == "Show code"
    assert buttons.children[0].copy_string == first.get_code()
    assert len(second.code_outlet.children) == 2  # until its next rebuild
    second.update_output()
    assert len(second.code_outlet.children) == 1


# ---------------------------------------------------------------- wrangler


def test_the_wrangler_opens_the_pivot_table_as_a_tab(sync, interface):
    hobrick, df, namespace = interface
    wrangler = hobrick.wrangler
    assert ("Pivot table", t.Tollbrin) in [(label, cls) for label, cls in wrangler.view_select.options]
    view = wrangler.open_view(t.Tollbrin)
    view.test_set_rows(["name"])
    add(view, t.Values, "Age")
    assert view.get_code() == "pd.pivot_table(df, index=['name'], values='Age').style"
    assert "ann" in shown_html(view)
    assert offer(view) == [n for n in NINE if n not in ("Rows", "Values")]
