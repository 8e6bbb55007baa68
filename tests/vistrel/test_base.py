"""The view framework of the platform layer: decorators, embeddables, reducers, lazy pairs, hints."""
import ipywidgets as widgets
import pandas as pd
import pytest

from quorvex.vistrel import base


def view_returning(value):
    def view(df, **kwargs):
        return value

    return view


@pytest.mark.parametrize(
    "value, children",
    [(widgets.HTML("a"), None), ((widgets.HTML("a"), widgets.HTML("b")), 2), (None, 0)],
    ids=["widget", "tuple", "None"],
)
@pytest.mark.parametrize("decorator", [base.embeddable_plain_blocking, base.embeddable_plain_async])
def test_plain_decorators_give_one_widget(decorator, value, children):
    shown = decorator(view_returning(value))(pd.DataFrame({"a": [1]}), hobrick=None, kind="hex")
    assert isinstance(shown, widgets.Widget)
    if children is None and decorator is base.embeddable_plain_blocking:
        assert shown is value
    elif children is not None:
        assert len(shown.children) == children


@pytest.mark.parametrize("decorator", [base.embeddable_with_outlet_blocking, base.embeddable_with_outlet_async])
def test_outlet_decorators_hand_the_view_an_outlet(decorator):
    seen = {}

    def view(df, outlet=None, loading=None, **kwargs):
        seen.update(kwargs, loading=loading)
        outlet.children = [widgets.HTML("done")]
        return outlet

    outlet = decorator(view)(pd.DataFrame({"a": [1]}), outlet="ignored", border=False)
    assert outlet.children[0].value == "done" and seen["border"] is False
    assert "quorvex-loading" in seen["loading"]._dom_classes


def test_async_views_show_loading_then_content_or_error(held):
    def failing(df, outlet=None, loading=None, **kwargs):
        raise ValueError("<bad>")

    ok = base.embeddable_plain_async(view_returning(widgets.HTML("done")))(None)
    bad = base.embeddable_with_outlet_async(failing)(None)
    assert "quorvex-loading" in ok.children[0]._dom_classes and bad.children[0]._dom_classes == ("quorvex-loading",)
    held.run()
    with pytest.raises(ValueError):
        held.run()
    assert ok.children[0].value == "done"
    assert bad.children[0].type == "error" and "&lt;bad&gt;" in bad.children[0].message


def raising(error):
    def view(df, outlet=None, loading=None, **kwargs):
        raise error

    return view


class RaisingEmbeddable(base.AsyncEmbeddable):
    def init_embeddable(self, error, **kwargs):
        raise error


# the guarded fills of a view that runs later: each makes the box it fills, its view raising `error`
GUARDED_FILLS = {
    "plain": lambda error: base.embeddable_plain_async(raising(error))(None),
    "outlet": lambda error: base.embeddable_with_outlet_async(raising(error))(None),
    "embeddable": lambda error: RaisingEmbeddable(error),
}


@pytest.mark.parametrize("fill", GUARDED_FILLS.values(), ids=GUARDED_FILLS.keys())
def test_only_a_view_that_the_interrupt_stopped_says_so_and_as_a_notice(held, fill):
    shown = {}
    for error in (KeyboardInterrupt(), SystemExit("bye")):
        box = fill(error)
        with pytest.raises(type(error)):  # it goes on to whoever runs the view
            held.run()
        (notice,) = box.children
        shown[type(error).__name__] = (notice.type, notice.message)
    assert shown == {
        "KeyboardInterrupt": ("warning", "The view stopped: the kernel's Interrupt ended it before it was shown."
                                         '<pre class="quorvex-stopped-detail">KeyboardInterrupt</pre>'),
        "SystemExit": ("error", "<b>The view could not be shown.</b><pre>SystemExit: bye</pre>"),
    }


@pytest.mark.parametrize("df", [pd.DataFrame(), pd.DataFrame({"a": []}), pd.DataFrame(index=[1, 2])])
def test_catch_empty_df_skips_the_view(df):
    shown = base.catch_empty_df(lambda df: pytest.fail("the view ran"))(df)
    assert shown.type == "info"


def test_wrappers_keep_the_view_and_pass_results_on():
    import inspect

    from quorvex.helper.utils import usage_log

    def view(df, x=None, **kwargs):
        """Doc."""
        return (df, x, kwargs)

    for decorator in (base.high_level_function, base.user_exposed_function, base.log_function,
                      base.maybe_show_notifications):
        wrapped = decorator(view)
        assert wrapped(1, x=2, hobrick=3) == (1, 2, {"hobrick": 3})
        assert wrapped.__doc__ == "Doc." and str(inspect.signature(wrapped)) == "(df, x=None, **kwargs)"
    assert usage_log[-1][3] == "view"


def test_embeddables_fill_themselves_from_init_embeddable(held):
    class Shown(base.AsyncEmbeddable):
        def init_embeddable(self, df, df_column_indices=None, hobrick=None, **kwargs):
            self.set_content(widgets.HTML(str(df_column_indices)), None)

    shown = Shown("df", df_column_indices=["a"], hobrick="manager", parent_tabs="tabs")
    assert shown.children == (shown.loading,)
    held.run()
    assert shown.children[0].value == "['a']"


def test_columns_reducer_renders_at_most_max_columns():
    df = pd.DataFrame(columns=[f"c{i}" for i in range(5)])
    rendered = []
    reducer = base.ColumnsReducer(df=df, max_columns=3, on_render=lambda cols: rendered.append(cols) or
                                  widgets.HTML(",".join(cols)), hobrick=None, parent_tabs=None)
    assert rendered == [["c0", "c1", "c2"]] and reducer.outlet.children[0].value == "c0,c1,c2"
    reducer.select.value = ["c4", "c3", "c2", "c1"]
    reducer.button.click()
    assert rendered[-1] == ["c4", "c3", "c2"] and reducer.outlet.children[0].type == "warning"
    quiet = base.ColumnsReducer(df=df.iloc[:, :2], on_render=rendered.append, render_content_after_init=False)
    assert len(rendered) == 2 and quiet.outlet.children == ()


def test_a_reducer_that_waits_for_show_says_so_beside_the_button():
    from widget_tree import walk

    df = pd.DataFrame(columns=["a", "b", "<c>"])
    rendered = []
    reducer = base.ColumnsReducer(df=df, on_render=lambda cols: rendered.append(cols) or widgets.HTML("done"),
                                  columns_name="<b>columns</b>", render_content_after_init=False)
    in_select = list(walk(reducer.select))
    texts = [w.value for w in walk(reducer) if isinstance(w, widgets.HTML) and w not in in_select]
    # no note about a limit the frame does not reach; the next step stands beside the button, names escaped
    assert texts == ["Nothing is computed yet: press <b>Show</b> to compute this view for the chosen "
                     "&lt;b&gt;columns&lt;/b&gt; (on many columns it takes a while)."]
    row = [w for w in walk(reducer) if isinstance(w, widgets.HBox) and reducer.button in w.children]
    assert row and row[0].children == (reducer.button, reducer.next_step)
    assert reducer.button.button_style == "primary" and rendered == []
    reducer.button.click()
    assert rendered == [["a", "b", "<c>"]] and reducer.next_step.value == ""
    assert reducer.outlet.children[0].value == "done"


@pytest.mark.parametrize("rows, sampled", [(10, False), (11, True)])
def test_rows_sampler(rows, sampled):
    from quorvex.config import option_context

    df = pd.DataFrame({"a": range(rows)})
    frames = []
    with option_context("global.random_seed", 3):
        sampler = base.RowsSampler(df=df, max_rows=10, on_render=lambda d: frames.append(d) or widgets.HTML())
    assert len(frames[0]) == 10 and sampler.sampled is sampled
    assert (getattr(sampler.children[0], "type", None) == "info") is sampled


def test_lazy_pairs_run_the_view_only_when_loaded():
    calls = []
    placeholder, load = base.new_lazy_widget_decorator(lambda *a, **k: calls.append((a, k)) or widgets.HTML("v"),
                                                       1, key=2)
    old = base.lazy_widget_old(lambda *a, **k: (widgets.HTML("x"), widgets.HTML("y")), (1,), {})
    assert calls == [] and len(old) == 2
    load()
    old[1]()
    assert calls == [((1,), {"key": 2})] and placeholder.children[0].value == "v"
    assert [w.value for w in old[0].children] == ["x", "y"]


def test_function_hint_names_the_managed_frame():
    class Manager:
        def get_current_df_name(self):
            return "sales"

    from quorvex.helper import DF_OLD

    assert base.get_function_hint(f"qvx.glimpse({DF_OLD})", hobrick=Manager(), parent_tabs=None).code == (
        "qvx.glimpse(sales)")
    assert "&lt;" in base.get_function_hint("qvx.columns(df, target='<b>')").value


@pytest.mark.parametrize("name", ["mosaic_plot", "stacked_bar_chart_sorted_by_x", "cat2_to_cat10_ppplot",
                                  "cat10_to_cat2_ppplot", "cat10_to_cat10_ppplot"])
def test_category_plots_count_missing_values_as_a_category(name):
    from quorvex.vistrel import plots

    df = pd.DataFrame({"x": ["a", "b", "a", None], "y": [1, 2, 2, 1]})
    figure = getattr(plots, name)(df, "x", "y", hobrick=None, parent_tabs=None)
    assert {tuple(t.x) for t in figure.data} == {("a", "b", "(missing)")}
    totals = [sum(t.y[i] for t in figure.data) for i in range(3)]
    assert totals in ([100, 100, 100], [2, 1, 1])


@pytest.mark.parametrize("name", ["mosaic_plot", "stacked_bar_chart_sorted_by_x", "cat10_to_cat10_ppplot"])
def test_category_plots_keep_apart_the_classes_pandas_keeps_apart(name):
    """A text "(missing)" is no missing entry, the text "1" no int 1, while 1, 1.0 and True are
    one class (pandas' value_counts); each class reads apart from the others."""
    from quorvex.vistrel import plots

    x = pd.Series([1, "1", True, 1.0, "(missing)", None, "b", "b"], dtype=object)
    df = pd.DataFrame({"x": x, "y": pd.Series([1, "1", 1, 1, 1, "1", 1, 1], dtype=object)})
    figure = getattr(plots, name)(df, "x", "y", hobrick=None, parent_tabs=None)
    shown = {label: [t.y[i] for t in figure.data] for i, label in enumerate(figure.data[0].x)}
    assert sorted(shown) == sorted(["1", "'1'", "'(missing)'", "(missing)", "b"])
    assert sorted(t.name for t in figure.data) == ["'1'", "1"]
    if name == "stacked_bar_chart_sorted_by_x":
        rows = {label: sum(counts) for label, counts in shown.items()}
        assert rows == {"1": 3, "'1'": 1, "'(missing)'": 1, "(missing)": 1, "b": 2}
        assert shown["(missing)"] == ([0, 1] if figure.data[0].name == "1" else [1, 0])
