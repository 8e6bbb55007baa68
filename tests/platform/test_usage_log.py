import logging

import pytest

import quorvex.helper as helper
from quorvex.helper import utils


class Origin:
    pass


def test_calls_are_recorded_in_order_with_origin_as_text():
    helper.log_action("transformation", "Vantreel", "execute first time", renamed_df=False,
                      **{"dtype_change_from_datetime64[ns]": True, "category": "x", "description": "y"})
    utils.log_view("views", Origin(), "render view")
    helper.log_error("catched error", Origin, "show error output", error=ValueError("bad"))
    helper.log_jupyter_action("other", "JupyterCell", "pandas display(df)")
    assert [entry[0] for entry in utils.usage_log] == ["log_action", "log_view", "log_error", "log_jupyter_action"]
    action = utils.usage_log[0]
    assert action[1:4] == ("transformation", "Vantreel", "execute first time")
    assert action[4] == {"renamed_df": False, "dtype_change_from_datetime64[ns]": True, "category": "x", "description": "y"}
    assert utils.usage_log[1][2] == "Origin" and utils.usage_log[2][2] == "Origin"
    assert utils.usage_log[2][4] == {"error": "ValueError: bad"}


class Unprintable:
    def __repr__(self):
        raise RuntimeError("no repr")

    __str__ = __repr__


def test_usage_log_never_raises(caplog):
    caplog.set_level(logging.INFO, logger="quorvex.usage")
    helper.log_action()
    helper.log_action("a", Unprintable(), Unprintable(), "extra positional", detail=Unprintable())
    helper.log_error("a", "b", "c", error=Unprintable())
    utils.log_view(Unprintable(), Unprintable(), Unprintable())


def test_usage_log_goes_to_python_logging(caplog):
    caplog.set_level(logging.INFO, logger="quorvex.usage")
    helper.log_action("general", "HistoryView", "click edit last transformation button")
    assert any("click edit last transformation button" in record.getMessage() for record in caplog.records)


def test_usage_log_keeps_only_the_newest_entries(monkeypatch):
    monkeypatch.setattr(utils.UsageLog, "max_entries", 3)
    for number in range(5):
        helper.log_action("c", "o", str(number))
    assert [entry[3] for entry in utils.usage_log] == ["2", "3", "4"]
