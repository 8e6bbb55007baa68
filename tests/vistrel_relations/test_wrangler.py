"""The wrangler offers "Compare two columns": a tab with two column drop-downs over the comparison."""
import ipywidgets
import pytest

from quorvex.widgets import Singleselect
from relations_kit import find, walk

pytestmark = pytest.mark.usefixtures("sync")


def test_compare_two_columns_opens_as_a_tab(interface, record):
    from quorvex.wrangler import available_views

    record("_column_summary", "_model_score_html_statement", "boxplot", "stacked_histogram")
    hobrick, df, namespace = interface
    view = hobrick.wrangler.open_view(dict(available_views())["Compare two columns"])
    assert view.outlet.get_title() == "Compare two columns"
    content = view.outlet.get_content()
    hints = [w.code for w in walk(content) if hasattr(w, "code")]
    assert hints == ["qvx.bivariate_plot(df)", "qvx.plot(df, 'Age', 'my col')"]
    first, second = find(content, Singleselect)
    assert (first.value, second.value) == ("Age", "my col")
    second.value = "name"
    tabs = find(content, ipywidgets.Tab)[0]
    assert tabs.titles == ("A predicts B", "B predicts A", "Age", "name")
    assert list(namespace["df"].columns) == ["Age", "my col", "name"]
