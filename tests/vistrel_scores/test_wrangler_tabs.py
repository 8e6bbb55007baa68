"""The score views as tabs of the wrangler, over its current frame."""
import pytest

from scores_kit import find


@pytest.mark.parametrize("label, view_name", [("Score heatmap", "patterns"), ("Correlations", "correlations")])
def test_heatmap_views_open_as_tabs(views, interface, monkeypatch, label, view_name):
    import ipywidgets as widgets

    from quorvex.wrangler import available_views

    hobrick, df, _ = interface
    calls = []
    monkeypatch.setattr(views, view_name, lambda *a, **k: calls.append((a, k)) or widgets.HTML(view_name))
    hobrick.wrangler.open_view(dict(available_views())[label])
    ((args, kwargs),) = calls
    assert args[0].equals(df) and kwargs == {"hobrick": hobrick, "parent_tabs": hobrick.wrangler.parent_tabs}


def test_predictors_tab_lists_the_predictors_of_the_chosen_column(views, interface, monkeypatch):
    import ipywidgets as widgets

    from quorvex.widgets import Singleselect
    from quorvex.wrangler import available_views

    hobrick, df, _ = interface
    calls = []
    monkeypatch.setattr(views, "predictors", lambda *a, **k: calls.append((a, k)) or widgets.HTML("list"))
    tab = hobrick.wrangler.open_view(dict(available_views())["Predictors"])
    (select,) = find(tab.outlet.outlet, Singleselect)
    assert calls == [] and select.options == [("Age", "Age"), ("my col", "my col"), ("name", "name")]
    select.select("my col")
    ((args, kwargs),) = calls
    assert args[0].equals(df) and args[1] == "my col"
    assert kwargs == {"hobrick": hobrick, "parent_tabs": hobrick.wrangler.parent_tabs}
    tab.render()  # rendered again, e.g. after a step: the chosen target stays
    assert len(calls) == 2 and calls[1][0][1] == "my col"
