"""After a step that adds columns, the wrangler's grid shows the page of columns that holds
the first column the step added, and asks the page to scroll to it, each time it is added."""
import numpy as np
import pandas as pd
import pytest

pytestmark = pytest.mark.usefixtures("sync")


def test_after_a_step_that_adds_columns_the_grid_shows_the_first_new_one():
    from quorvex.transformations.dunsome import Dunsome
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame(np.arange(5 * 95).reshape(5, 95)).add_prefix("c")  # 50 columns a page: two pages
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    grid = section.hobrick.wrangler.frame_grid
    step = Dunsome(hobrick=section.hobrick, column="c0")
    step.input_.value = 'df[[f"n{i}" for i in range(10)]] = 0'  # the 96th to the 105th: n0 on the 2nd page
    step.execute()
    shown = [f"c{n}" for n in range(50, 95)] + [f"n{i}" for i in range(5)]
    assert grid.column_page == 1 and list(grid._datagrid.data.columns) == shown


def test_a_column_added_again_is_asked_into_view_again(monkeypatch):
    from quorvex.transformations.dunsome import Dunsome
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame({"a": [1, 2]})
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    wrangler = section.hobrick.wrangler
    keeper, asked = wrangler.frame_grid._keeper, []
    send = keeper.comm.send

    def sending(data=None, **kwargs):  # a change of "reveal" the page hears asks it to scroll there
        if "reveal" in data.get("state", {}):
            asked.append(data["state"]["reveal"][0])
        send(data=data, **kwargs)

    monkeypatch.setattr(keeper.comm, "send", sending)
    step = Dunsome(hobrick=section.hobrick, column="a")
    step.input_.value = 'df["n"] = df["a"] * 2'
    step.execute()
    wrangler.undo()
    wrangler.redo()  # the step again: "n" is new once more
    assert asked == ["n", "n"]
