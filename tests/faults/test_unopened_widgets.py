"""A build that does not complete lets go of the widgets whose construction it stopped before
they opened (a plotly figure that anywidget's file watch holds alone), and of nothing else: a
figure the user closed has had a comm as well, and keeps its data."""
import pytest

from quorvex.helper.closing import building


@pytest.mark.parametrize("stop", [KeyboardInterrupt, RuntimeError])
def test_a_stopped_build_leaves_a_figure_the_user_closed_as_it_is(stop):
    import plotly.graph_objects as go

    figure = go.FigureWidget(data=[go.Bar(y=[1, 2])], layout={"title": {"text": "kept"}})
    figure.close()  # the user's, closed by the user: anywidget's file watch still holds it
    with pytest.raises(stop):
        with building():
            raise stop()
    assert figure.data[0].y == (1, 2) and figure.layout.title.text == "kept"
