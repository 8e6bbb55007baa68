"""Automatic row sampling: when it applies, its warning and button, its code, and the
figure drawn from the sample in the plot creator."""
import types

import pandas as pd
import pytest

from quorvex.config import reset_option, set_option


@pytest.fixture
def limit():
    set_option("plotly.row_limit", 1234)
    yield 1234
    reset_option("plotly.row_limit")
    reset_option("global.random_seed")


@pytest.fixture
def framed(make_creator):
    """A stand-in plot creator whose current frame the test replaces: (creator, set_rows)."""
    creator = make_creator()
    holder = {}
    creator.hobrick = types.SimpleNamespace(get_current_df=lambda: holder["df"])

    def set_rows(n):
        holder["df"] = pd.DataFrame({"a": range(n)})

    return creator, set_rows


STEP = ".sample(n=1234, replace=False, random_state=42).sort_index()"


def shown(config):
    """What the row shows: the children of the block's content row."""
    return list(config.children[0].children)


@pytest.mark.parametrize("rows, active", [(1234, False), (1235, True), (5, False)])
def test_sampling_applies_above_the_limit(m, framed, limit, rows, active):
    creator, set_rows = framed
    set_rows(rows)
    config = m.Sampling(plot_creator=creator)
    config.render()
    assert config.is_valid()
    assert config.get_code().df_adjustments == ([STEP] if active else [])
    (stack,) = shown(config)  # no name label, delete button or "not supported" note
    (content,) = stack.children
    if not active:
        assert content.children == ()
        return
    warning, button, spacer = content.children
    assert warning.value.count("1,234") == 2 and "more than 1,234 rows" in warning.value
    assert (button.description, spacer.value) == ("Remove sampling", "<br>")


def test_remove_sampling_for_good(m, framed, limit):
    creator, set_rows = framed
    set_rows(2000)
    config = m.Sampling(plot_creator=creator)
    config.render()
    button = shown(config)[0].children[0].children[1]
    button.click()
    assert creator.calls == ["force_figure_update"]
    assert shown(config)[0].children[0].children == () and config.get_code().df_adjustments == []
    set_rows(10_000)
    config.render()
    assert shown(config)[0].children[0].children == () and config.get_code().df_adjustments == []


def test_code_between_frame_change_and_render(m, framed, limit):
    creator, set_rows = framed
    set_rows(2000)
    config = m.Sampling(plot_creator=creator)
    set_option("global.random_seed", 7)  # read anew at every call
    assert config.get_code().df_adjustments == [STEP.replace("42", "7")]
    set_rows(100)  # shrank: a sample larger than the frame would fail
    assert config.get_code().df_adjustments == []
    set_rows(5)
    config.render()
    set_rows(2000)  # grew: follows the last render until the next one
    assert config.get_code().df_adjustments == []
    config.render()
    assert config.get_code().df_adjustments == [STEP.replace("42", "7")]


def test_plot_creator_draws_the_sample(m, limit, sync):
    from quorvex.hobrick import Hobrick
    from quorvex.views.plot_creator import PlotCreator

    df = pd.DataFrame({"a": range(3000), "b": [i % 17 for i in range(3000)]})
    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"))
    creator.render()
    x, y = (c for c in creator.configs if getattr(c, "kwarg", None) in ("x", "y"))
    x.singleselect.value, y.singleselect.value = "a", "b"
    code = creator.renderer.final_code
    assert f"px.scatter(df{STEP}, x='a', y='b')" in code
    (figure,) = creator.renderer.result_outlet.children
    expected = df.sample(n=1234, replace=False, random_state=42).sort_index()
    assert list(figure.data[0].x) == expected["a"].tolist()
    namespace = {"df": df.copy()}
    exec(code, namespace)
    assert list(namespace["fig"].data[0].x) == expected["a"].tolist()
