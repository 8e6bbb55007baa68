import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # summaries_kit, the helpers of these tests
    sys.path.insert(0, str(HERE))


@pytest.fixture
def stylers(views, monkeypatch):
    """Every pandas Styler that a view shows, in the order shown."""
    shown = []
    real = views.return_styled_df_as_widget

    def record(styler):
        shown.append(styler)
        return real(styler)

    monkeypatch.setattr(views, "return_styled_df_as_widget", record)
    return shown


@pytest.fixture
def calls(views, monkeypatch):
    """Replaces views of the module by recorders: ``calls.stub("plot")``; ``calls.log`` lists
    (name, args, kwargs) in call order; each stub returns an HTML widget naming the call."""
    import ipywidgets as widgets

    class Calls:
        log = []

        def stub(self, name):
            def view(*args, **kwargs):
                self.log.append((name, args, kwargs))
                return widgets.HTML(f"{name} stand-in")

            monkeypatch.setattr(views, name, view, raising=False)

    return Calls()
