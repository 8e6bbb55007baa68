"""Column names and data values holding markup are shown as text everywhere in the summary."""
import html

import pandas as pd
import pytest

from summaries_kit import page, texts

NAME = "<img src=x onerror=alert(1)>"
VALUE = "<b>bold</b>"


def shown_html(widget):
    return "".join(texts(widget))


@pytest.mark.parametrize(
    "values",
    [
        pytest.param([VALUE, "<i>x</i>", "y"], id="value counts"),
        pytest.param([VALUE, "y", VALUE], id="binary text"),
        pytest.param([VALUE, VALUE, None], id="constant"),
        pytest.param(pd.arrays.IntervalArray.from_breaks([0, 1, 2, 3]), id="unsupported type"),
    ],
)
def test_overview_shows_names_and_values_as_text(views, values):
    df = pd.DataFrame({NAME: values})
    shown = shown_html(page(views.column_summary(df, NAME), "Overview"))
    assert "<b>bold</b>" not in shown and "<i>x</i>" not in shown and "<img" not in shown
    assert NAME in html.unescape(shown)


def test_missing_values_messages_show_the_name_as_text(views):
    df = pd.DataFrame({NAME: [1, 2]})
    assert "<img" not in shown_html(views.missing_values(df, NAME))


def test_code_hints_write_names_and_targets_as_literals(views):
    from quorvex.vistrel.base import FunctionHint

    df = pd.DataFrame({"it's": [1, 2, 3], 'say "hi"\\': [3, 4, 5]})
    (hint, *_) = views.column_summary(df, "it's", target='say "hi"\\').children
    assert isinstance(hint, FunctionHint)
    assert hint.code == "qvx.plot(df, " + repr("it's") + ", target=" + repr('say "hi"\\') + ")"
