"""The assembled code of all steps and the live code export message."""
import pandas as pd
import pytest

import quorvex.hobrick as hobrick
from quorvex.helper import DF_NEW, DF_OLD, replace_code_placeholder

TYPE = "qvx_live_code_export"


def message(code_export, initial_user_code=""):
    return {"type": TYPE, "code_export": code_export, "initial_user_code": initial_user_code}


def step_code(code, old, new):
    return replace_code_placeholder(code + "\n", old_df_name=old, new_df_name=new)


ASSIGN = DF_NEW + " = " + DF_OLD + ".assign(b=1)"
SELECT = DF_NEW + " = " + DF_OLD + "[['v']]"


@pytest.mark.parametrize("setup_code, initial_user_code, code_export", [
    (None, None, ""),
    ("  import numpy as np \n ", "x = 1", "import numpy as np\ndf"),
    ("", "", "\ndf"),
], ids=["nothing to export", "stripped setup code", "empty setup code"])
def test_message_without_steps(make, events, frame, setup_code, initial_user_code, code_export):
    manager = make(frame, setup_code=setup_code, initial_user_code=initial_user_code)
    manager.undo()
    sent = events.messages()
    assert sent == [message(code_export, initial_user_code or "")]
    assert list(sent[0]) == ["type", "code_export", "initial_user_code"]


def test_message_with_normalized_start_and_two_steps(make, step, events):
    start = pd.Series([1, 2], name="v")
    manager = make(start, name="s", initial_user_code="s")
    first = step(start.to_frame().assign(b=1), code=ASSIGN, old_df_name="s", new_df_name="s")
    second = step(start.to_frame(), code=SELECT, old_df_name="s", new_df_name="out")
    manager.update_transformation(first)
    manager.update_transformation(second)

    head = replace_code_placeholder(DF_OLD + " = " + DF_OLD + ".to_frame()\n", old_df_name="s")
    body = step_code(ASSIGN, "s", "s") + step_code(SELECT, "s", "out")
    assert manager.get_transformations_code() == head + body
    assert events.messages() == [
        message(head + step_code(ASSIGN, "s", "s") + "s", "s"),
        message(head + body + "out", "s"),
    ]

    namespace = {"s": start.copy(), "pd": pd}
    exec(events.messages()[-1]["code_export"], namespace)
    assert namespace["out"].columns.tolist() == ["v"]


def test_undo_and_redo_change_the_exported_steps(make, step, events, frame):
    manager = make(frame)
    first = step(frame.assign(b=1), code=ASSIGN, new_df_name="df")
    second = step(frame[["a"]], code=SELECT, new_df_name="small")
    manager.update_transformation(first)
    manager.update_transformation(second)
    manager.undo()
    manager.redo()
    both = step_code(ASSIGN, "df", "df") + step_code(SELECT, "df", "small") + "small"
    assert [m["code_export"] for m in events.messages()[1:]] == [
        both, step_code(ASSIGN, "df", "df") + "df", both,
    ]


def test_dropped_steps_still_export_their_code(set_options, make, step, events, frame):
    set_options(undo_levels=0)
    manager = make(frame)
    first = step(frame, code=DF_NEW + " = " + DF_OLD + ".head(1)")
    second = step(frame, code=ASSIGN)
    manager.update_transformation(first)
    manager.update_transformation(second)
    assert first.result["result_df"] is None
    assert events.messages()[-1]["code_export"] == (
        step_code(first.result["code"], "df", "df") + step_code(ASSIGN, "df", "df") + "df")


def test_descriptions_become_comments(set_options, make, step, events, frame):
    manager = make(frame)
    s = step(frame.assign(b=1), code=ASSIGN, description="Added <b>b</b> with <i>1</i>")
    manager.update_transformation(s)
    assert events.messages()[-1]["code_export"] == step_code(ASSIGN, "df", "df") + "df"

    set_options(descriptions=True)  # read anew at every export
    manager.undo()
    manager.redo()
    assert events.messages()[-1]["code_export"] == (
        "# Step: Added b with 1\n" + step_code(ASSIGN, "df", "df") + "\n" + "df")


def test_multi_line_description_stays_a_comment(set_options, make, step, events, frame):
    set_options(descriptions=True)
    manager = make(frame)
    description = "Ran <code>x &lt; 3 &amp;&amp; y</code> on &lt;b&gt;:<br>\nraise SystemExit(1)\nz = 1"
    s = step(frame.assign(b=1), code=ASSIGN, description=description)
    manager.update_transformation(s)

    code = events.messages()[-1]["code_export"]
    assert code == ("# Step: Ran x < 3 && y on <b>:\n# raise SystemExit(1)\n# z = 1\n"
                    + step_code(ASSIGN, "df", "df") + "\n" + "df")
    namespace = {"df": frame.copy(), "pd": pd}
    exec(code, namespace)  # only the step's own code runs
    assert "z" not in namespace
    pd.testing.assert_frame_equal(namespace["df"], frame.assign(b=1))


def test_live_export_off_sends_empty_code(set_options, make, step, events, frame):
    set_options(live=False)
    manager = make(frame, setup_code="import numpy as np", initial_user_code="df")
    manager.update_transformation(step(frame.assign(b=1), code=ASSIGN))
    manager.set_initial_user_code("df.head()")
    manager.undo()
    assert events.messages() == [message("", "df"), message("", "df.head()")]


def test_export_error_reaches_the_caller_without_a_wrangler(make, step, events, frame):
    manager = make(frame, wrangler=False)
    broken = step(frame.assign(b=1), code=ASSIGN)
    del broken.result["old_df_name"]
    with pytest.raises(KeyError):
        manager.update_transformation(broken)
    assert manager.transformations == []  # the step is taken back with its export
    assert "send" not in events.names() and "bind" not in events.names()


def test_nothing_is_sent_without_a_wrangler(make, step, events, frame):
    manager = make(frame, wrangler=False)
    manager.update_transformation(step(frame.assign(b=1), code=ASSIGN))
    assert events.messages() == []


@pytest.mark.parametrize("raw, text", [
    ("plain", "plain"),
    ("<b>bold</b> and <i>italic</i>", "bold and italic"),
    ("a < b", "a < b"),
    ("a <b c> d", "a  d"),
    ("x <y\nz>", "x <y\nz>"),
    ("<<b>>", ">"),
    ("&amp; &lt;b&gt;", "&amp; &lt;b&gt;"),
    ("", ""),
])
def test_remove_html_tags(raw, text):
    assert hobrick.remove_html_tags(raw) == text
