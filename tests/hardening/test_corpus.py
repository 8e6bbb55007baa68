"""Hostile column names and typed texts through every transformation the wrangler offers
and every view it opens: each step either works or is refused with `QuorvexError`, the
user's frame stays as it was, the export run on the starting frame reproduces the frame,
and no markup of a name reaches the page."""
import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces
from hostile_kit import FORMS, HOSTILE, MARKUP, assert_no_markup, form_of, open_every_page

from quorvex.helper import QuorvexError
from quorvex.wrangler import available_transformations, available_views, create_dataframe_ui

pytestmark = pytest.mark.usefixtures("sync")

NAME_IDS = [name_id for name_id, _ in HOSTILE]
LABELS = [label for _, label in HOSTILE]


def frame(label, values=("1", "2", "3")):
    """The frame of a case: the hostile column, a number column and a text column."""
    return pd.DataFrame({label: list(values), "n": [1, 2, 3], "t": ["a b", "c", "d e"]})


# the names that every preset of "Change data type" takes (the base class takes them all)
SHARP = {"quotes", "nul", "lone-surrogate", "markup", "int"}
# the values of the hostile column where "1", "2", "3" do not convert
VALUES = {"ToDatetimeTransformer": ("2020-01-01", "2020-01-02", "2021-03-04")}

TRANSFORMATIONS = available_transformations()


def run_step(cls, label, text):
    """Open `cls` in the wrangler of a new interface over the case's frame, fill and
    execute it. Returns (section, user's frame, its copy, error or None)."""
    df = frame(label, VALUES.get(cls.__name__, ("1", "2", "3")))
    before = df.copy()
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    hobrick = section.hobrick
    column = hobrick.get_current_df().columns[0]
    step = hobrick.wrangler.open_transformation(cls)
    try:
        form_of(cls)(step, column, text)
        step.execute()
    except QuorvexError as error:
        return section, df, before, error
    return section, df, before, None


_plain_runs = set()


def cases():
    return [pytest.param(cls, name, id=f"{label}-{name_id}")
            for label, cls in TRANSFORMATIONS for name_id, name in HOSTILE
            if cls.__name__ in FORMS or name_id in SHARP]


@pytest.mark.parametrize("cls, label", cases())
def test_every_transformation_takes_hostile_names(cls, label):
    if cls not in _plain_runs:  # the same form over a plain name and text works
        *_, error = run_step(cls, "plain", "typed")
        assert error is None, error
        _plain_runs.add(cls)

    # the name is also what the user types where the form takes text
    section, df, before, error = run_step(cls, label, str(label))
    hobrick = section.hobrick
    pdt.assert_frame_equal(df, before, check_exact=True)
    if error is None:
        assert len(hobrick.transformations) == 1
        assert_export_reproduces(hobrick, df, "df")
    else:
        assert hobrick.transformations == []
    assert_no_markup(section)


def test_every_offered_transformation_has_a_form():
    for _, cls in TRANSFORMATIONS:
        form_of(cls)


# ---------------------------------------------------------------- the views

def open_view(section, cls, **kwargs):
    view = cls(hobrick=section.hobrick, parent_tabs=section, **kwargs)
    view.render_in(section)
    return view


def pivot(section, column):
    view = open_view(section, _view_class("Pivot table"))
    view.test_set_rows([column])
    view.update_output()


def plot(section, column):
    creator = open_view(section, _view_class("Create plot"))
    for config in list(creator.configs):
        if hasattr(config, "singleselect"):
            config.singleselect.select(column)
        elif hasattr(config, "columns"):
            config.columns.value = [column]
    creator.render()


def tab(label, **columns):
    def show(section, column):
        kwargs = {key: column if value is None else value for key, value in columns.items()}
        open_view(section, _view_class(label), **kwargs)
    return show


def _view_class(label):
    return dict(available_views())[label]


def summary(section, column):
    from quorvex.viz import ColumnSummary

    open_view(section, ColumnSummary, column=column)


# view label: how a user opens it over the hostile column. Every offered view has a row.
VIEWS = {
    "Pivot table": pivot,
    "Create plot": plot,
    "Overview": tab("Overview"),
    "Glimpse": tab("Glimpse"),
    "Columns": tab("Columns"),
    "Predictors": tab("Predictors", target=None),
    "Score heatmap": tab("Score heatmap"),
    "Correlations": tab("Correlations"),
    "Compare two columns": tab("Compare two columns", x=None, y="n"),
}
OPENERS = list(VIEWS.items()) + [("Column summary", summary),
                                 ("Compare two columns (y)", tab("Compare two columns", x="n", y=None))]


def test_every_offered_view_has_a_way_to_open():
    assert {label for label, _ in available_views()} <= set(VIEWS)


@pytest.mark.parametrize("label", LABELS, ids=NAME_IDS)
@pytest.mark.parametrize("show", [show for _, show in OPENERS], ids=[label for label, _ in OPENERS])
def test_every_view_takes_hostile_names(show, label):
    df = pd.DataFrame({label: [1.0, 2.5, 2.5, None], "n": [1, 2, 3, 4], "t": ["a", "b", "a", MARKUP]})
    before = df.copy()
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    column = section.hobrick.get_current_df().columns[0]
    try:
        show(section, column)
        open_every_page(section)
    except QuorvexError:
        pass
    pdt.assert_frame_equal(df, before, check_exact=True)
    assert_no_markup(section)
