"""One display renders the frame's text and HTML forms once: the static output
area and the rich bundle carry the same forms."""
import pandas as pd

import quorvex.setup.kelderin as kelderin

WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"


def test_one_display_renders_each_form_once_and_the_next_display_anew(monkeypatch):
    calls = []
    for name in ("__repr__", "_repr_html_"):
        original = getattr(pd.DataFrame, name)
        monkeypatch.setattr(pd.DataFrame, name,
                            lambda self, _n=name, _o=original: (calls.append(_n), _o(self) + str(len(calls)))[1])
    published = []
    monkeypatch.setattr(kelderin, "display", lambda bundle, raw=False: published.append(bundle))
    monkeypatch.setattr(kelderin, "log_jupyter_action", lambda *a: None)
    monkeypatch.setattr("quorvex.setup.user_symbols.get_user_symbols", lambda: {})
    monkeypatch.setattr("quorvex.helper.execute_asynchronously", lambda job: None)
    df, other = pd.DataFrame({"a": [1, 2]}), pd.DataFrame({"b": [3]})

    kelderin.quorvex_display_df(df)
    assert calls == ["__repr__", "_repr_html_"]
    static, rich = published  # the output area's bundle, then the cell's
    assert list(rich) == ["text/plain", "text/html", WIDGET_VIEW]
    assert {k: rich[k] for k in static} == static and WIDGET_VIEW not in static

    kelderin.quorvex_display_df(other)  # another display renders its own frame
    kelderin.pandas_display_df(df)  # and outside a display nothing is reused
    assert len(calls) == 6
    assert published[2]["text/html"] != static["text/html"] and published[-1]["text/html"] != static["text/html"]
    assert "b" in published[2]["text/plain"]
