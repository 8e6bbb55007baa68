"""The result renderer's life cycle: code record to figure or error, stale runs dropped,
the code area with its copy and show/hide buttons."""
import weakref

import ipywidgets as widgets
import plotly.graph_objs as go
import pytest

from quorvex.helper.utils import async_jobs
from waits import TIMEOUT

CODE = """
    import plotly.express as px

    fig = px.scatter(df, x="a", y="b")
"""


@pytest.fixture
def renderer(m, frame_creator):
    renderer = m.ResultRenderer(plot_creator=frame_creator)
    renderer.render()
    return renderer


@pytest.fixture
def jobs():
    with async_jobs.hold():
        yield async_jobs
    async_jobs.clear()


@pytest.fixture(autouse=True)
def code_hidden(m, monkeypatch):
    monkeypatch.setattr(m, "SHOW_CODE", False)


def result(renderer):
    return list(renderer.result_outlet.children)


def stderr_of(output):
    return "".join(o["text"] for o in output.outputs if o.get("name") == "stderr")


def test_request_shows_loading_then_the_figure(renderer, jobs):
    assert result(renderer) == [] and list(renderer.code_outlet.children) == []
    renderer.show_code_result(CODE, "fig")
    loading, spacer = result(renderer)
    assert loading.value == "Loading ..." and spacer is renderer.big_spacer and len(spacer.children) == 20
    assert renderer.final_code == 'import plotly.express as px\n\nfig = px.scatter(df, x="a", y="b")'
    (buttons,) = renderer.code_outlet.children
    copy, toggle = buttons.children
    assert copy.copy_string == renderer.final_code and toggle.description == "Show code"
    jobs.drain()
    (figure,) = result(renderer)
    assert isinstance(figure, go.FigureWidget) and list(figure.data[0].x) == [1, 2, 3]
    # the run saw the manager's frame under its name; the notebook's names are untouched
    assert set(renderer.plot_creator.hobrick.symbols) == {"df", "keep"}


def test_only_the_latest_request_shows(renderer, jobs, frame_creator):
    renderer.show_code_result(CODE, "fig")
    renderer.show_code_result(CODE.replace('y="b"', 'y="a"'), "fig")
    first, second = jobs.pending()
    jobs.run(0)  # outdated when it starts: no work, no display
    assert result(renderer)[0].value == "Loading ..."
    jobs.run(0)
    assert list(result(renderer)[0].data[0].y) == [1, 2, 3]


def test_a_run_overtaken_while_running_is_dropped(renderer, jobs, m):
    from quorvex.helper.closing import settle

    on_exception_calls, explained = [], []

    def newer_request(exception):
        on_exception_calls.append(exception)
        renderer.show_code_result(CODE, "fig")  # a request while the first job runs
        notice = widgets.HTML("explained")
        explained.append(weakref.ref(notice))  # held here, it would stay in use
        return notice

    renderer.show_code_result("raise ValueError('old')", "fig", on_exception=newer_request)
    jobs.run(0)
    settle()  # as the kernel's event loop does once it has handled the job's end
    assert len(on_exception_calls) == 1 and result(renderer)[0].value == "Loading ..."
    assert explained[0]() is None or explained[0]().comm is None  # made for nothing: it closes
    jobs.run(0)
    assert isinstance(result(renderer)[0], go.FigureWidget)


def test_embeddable_is_replaced_by_a_current_job(renderer, jobs):
    renderer.show_code_result(CODE, "fig")
    shown = widgets.HTML("hint")
    renderer.show_embeddable(shown)
    assert result(renderer) == [shown]
    jobs.drain()
    assert isinstance(result(renderer)[0], go.FigureWidget)


@pytest.mark.parametrize("code, error_line", [
    ("fig = px.scatter(df, x='nope')\nimport plotly.express as px", "NameError: name 'px' is not defined"),
    ("fig = 3", "ValueError"),  # FigureWidget refuses a number
    ("other = 1", "ResultNotFoundError"),
])
def test_failures_show_the_stack_trace(renderer, jobs, code, error_line):
    renderer.show_code_result(code, "fig")
    jobs.drain()
    (output,) = result(renderer)
    text = stderr_of(output)
    assert text.startswith(error_line)
    assert "Code that produced the error:\n-----------------------------\n" + code in text
    assert "Full stack trace:\n-----------------------------\nTraceback" in text
    assert "quorvex-output-wrap-text" in output._dom_classes


@pytest.mark.parametrize("raw, callback, expected", [
    (False, lambda e: widgets.HTML("explained: " + str(e)), "explained: boom"),
    (True, lambda e: widgets.HTML("explained"), "trace"),
    (False, lambda e: 1 / 0, "trace"),
])
def test_error_callback(renderer, jobs, monkeypatch, m, raw, callback, expected):
    monkeypatch.setattr(m.env, "SHOW_RAW_EXCEPTIONS", raw)
    renderer.show_code_result("raise KeyError('boom')", "fig", on_exception=callback)
    jobs.drain()
    (shown,) = result(renderer)
    if expected == "trace":
        text = stderr_of(shown)
        assert text.startswith("KeyError: 'boom'")
        if not raw:  # the callback failed: the trace is the callback's, during the run's
            assert "ZeroDivisionError" in text and "During handling" in text
    else:
        assert shown.value == "explained: 'boom'"


def test_a_drawing_the_interrupt_stops_says_so_and_the_next_request_draws_again(renderer):
    explained = []
    with async_jobs.use("thread"):  # the worker, where the kernel's Interrupt ends the job only
        renderer.show_code_result("raise KeyboardInterrupt", "fig", on_exception=explained.append)
        assert async_jobs.wait(TIMEOUT)
        (stopped,) = result(renderer)
        assert stopped.type == "warning" and stopped.message == (
            "The figure stopped: the kernel's Interrupt ended its drawing. Change a property to draw it again."
            '<pre class="quorvex-stopped-detail">KeyboardInterrupt</pre>')
        assert explained == []  # no error of the figure's to explain
        renderer.show_code_result(CODE, "fig")
        assert async_jobs.wait(TIMEOUT)
    assert isinstance(result(renderer)[0], go.FigureWidget) and async_jobs.errors == []


def test_show_code_flag_is_shared_by_every_renderer(m, frame_creator, jobs):
    first, second = m.ResultRenderer(plot_creator=frame_creator), m.ResultRenderer(plot_creator=frame_creator)
    for r in (first, second):
        r.show_code_result(CODE, "fig")
    first.code_outlet.children[0].children[1].click()
    assert m.SHOW_CODE is True
    buttons, code = first.code_outlet.children
    assert buttons.children[1].description == "Hide code" and "quorvex-output-wrap-text" in code._dom_classes
    assert code.outputs[0]["data"]["text/markdown"] == "```python\n" + first.final_code + "\n```"
    assert second.code_outlet.children[0].children[1].description == "Show code"  # until rebuilt
    second.code_outlet.children[0].children[1].click()
    assert m.SHOW_CODE is False and len(second.code_outlet.children) == 1


def test_code_that_is_no_text_fails_in_the_caller(renderer):
    with pytest.raises((TypeError, AttributeError)):
        renderer.show_code_result(None, "fig")
    assert renderer._current_render_id == 1


@pytest.mark.parametrize("code, fence", [
    ("fig = px.scatter(df, x='a')", "```"),
    ("fig = px.scatter(df, x='``')", "```"),
    ("fig = px.scatter(df, title='a\n```\n<b>x</b>')", "````"),  # the code cannot close the block
])
def test_code_display_is_one_python_block(m, renderer, monkeypatch, code, fence):
    monkeypatch.setattr(m, "SHOW_CODE", True)
    renderer.final_code = code
    (shown,) = renderer._get_code_widget(code).outputs
    assert shown["data"]["text/markdown"] == fence + "python\n" + code + "\n" + fence
