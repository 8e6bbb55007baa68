"""The columns list view: hint, target check, buttons built with a progress bar, clicks."""
import pandas as pd
import pytest

from vistrel_kit import find


def columns_list(outlet):
    from quorvex.vistrel.__modules__ import ColumnsList

    (found,) = find(outlet, ColumnsList)
    return found


@pytest.mark.parametrize(
    "target, hint",
    [(None, "qvx.columns(df)"), ("b", "qvx.columns(df, target='b')"), (0, "qvx.columns(df, target=0)")],
)
def test_hint_names_a_given_target(views, target, hint):
    df = pd.DataFrame({"a": [1], "b": [2], 0: [3]})
    outlet = views.columns(df, target=target)
    function_hint, reducer = outlet.children
    assert function_hint.code == hint
    assert [b.description for b in columns_list(reducer).children[0].children] == ["show 'a'", "show 'b'", "show '0'"]


@pytest.mark.parametrize("target", ["zz", ""])
def test_a_target_that_is_no_column_fails(views, target):
    df = pd.DataFrame({"a": [1]})
    with pytest.raises(Exception, match=r"Target column .* is not included in the dataframe columns Index\(\['a'\]"):
        views.columns(df, target=target)


@pytest.mark.parametrize(
    "count, states",
    [
        (9, [("started", 0.0), ("finished", 9)]),
        (10, [("started", 0.0), ("partial", 10, 0.9), ("finished", 10)]),
        (25, [("started", 0.0), ("partial", 10, 9 / 25), ("partial", 20, 19 / 25), ("finished", 25)]),
        (0, [("started", 0.0), ("finished", 0)]),
    ],
)
def test_the_list_shows_progress_every_ten_buttons(views, monkeypatch, count, states):
    import ipywidgets as widgets

    shown = []

    def record(self, *ws):
        if ws == (self.loading,):
            return  # the base's own content before the list starts
        if isinstance(ws[-1], widgets.VBox) and len(ws) == 2:
            shown.append(("partial", len(ws[1].children), ws[0].value))
        elif len(ws) == 2:
            shown.append(("started", ws[0].value))
        else:
            shown.append(("finished", len(ws[0].children)))

    monkeypatch.setattr(views.ColumnsList, "set_content", record)
    views.ColumnsList(pd.DataFrame(columns=range(count)), df_column_indices=list(range(count)))
    assert shown == states


def test_buttons_open_the_summary_of_their_column(views, opened):
    df = pd.DataFrame({"a'b": [1], 0: [2]})
    outlet = views.columns(df, hobrick="manager", parent_tabs="tabs")
    quoted, zero = columns_list(outlet).children[0].children
    assert quoted.description == "show 'a'b'" and quoted.icon == "external-link" and quoted.layout.width == "200px"
    zero.click()
    quoted.click()
    assert opened == [(0, "manager", "tabs"), ("a'b", "manager", "tabs")]  # the label object itself
