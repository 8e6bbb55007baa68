"""The dataset overview: three lazy tabs, only the glimpse built at once."""
import ipywidgets as widgets
import pandas as pd
import pytest


@pytest.fixture
def score_views(views, monkeypatch):
    """The two score views of the overview, recording their calls."""
    calls = []

    def view(name):
        def record(*args, **kwargs):
            calls.append((name, args, kwargs))
            return widgets.HTML(name)

        return record

    monkeypatch.setattr(views, "patterns", view("patterns"), raising=False)
    monkeypatch.setattr(views, "correlations", view("correlations"), raising=False)
    return calls


@pytest.mark.parametrize("kwargs", [{}, {"with_preview": True}, {"with_preview": False}])
def test_overview_builds_the_glimpse_only(views, score_views, kwargs):
    df = pd.DataFrame({"a": [1, 2]})
    box = views.overview(df, **kwargs)
    hint, tabs = box.children
    assert hint.code == "qvx.plot(df)"
    assert tabs.titles == ("Glimpse", "Predictor patterns", "Correlation Matrix")
    assert score_views == []
    glimpse_page = tabs.children[0]
    assert "<h4>2 rows and 1 columns</h4>" in [getattr(w, "value", None) for w in glimpse_page.children[0].children]


def test_tabs_pass_the_frame_target_and_keywords_when_selected(views, score_views, opened):
    df = pd.DataFrame({"a": [1, 2], "y": [3, 4]})
    tabs = views.overview(df, target="y", hobrick="manager", parent_tabs="tabs").children[1]
    tabs.selected_index = 2
    tabs.selected_index = 1
    (correlations, target_arg, keywords), (patterns, pattern_args, _) = [(c[0], c[1], c[2]) for c in score_views]
    assert correlations == "correlations" and target_arg[0] is df and target_arg[1] == "y"
    assert keywords == {"hobrick": "manager", "parent_tabs": "tabs"}
    assert patterns == "patterns" and pattern_args == (df,)
    from vistrel_kit import find
    from quorvex.widgets import GlimpseRow

    find(tabs.children[0], GlimpseRow)[0].click()
    assert opened == [("a", "manager", "tabs")]
