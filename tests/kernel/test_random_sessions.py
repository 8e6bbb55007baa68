"""Seeded random sessions with the kernel's Interrupt (see ``random_sessions``): forms opened,
steps run, views opened and built in cells, columns picked, undo and redo, with the Interrupt now
and then as a chosen widget of an action's work is made, or a random time after one of its
messages. Each session is compared with the same session without the Interrupt, in one kernel:
once the user lets go, the kernel keeps no more than it keeps then (open widgets, and plotly figures
in memory), no step manager and nothing waiting; the frame under the user's name is what its history gives; every cell that began to run
gets its reply. The sessions here have the Interrupt only at chosen widgets (the kernel's signal
among them), where a session comes out the same each time; ``python tests/random_sessions.py
FIRST LAST`` runs many more, with Interrupts at random times too."""
import pytest

from random_sessions import session_pair


@pytest.mark.parametrize("seed, timed", [
    pytest.param(504, False, id="an Interrupt at a cell's end"),
    pytest.param(508, False, id="an Interrupt in IPython's display of a view"),
    pytest.param(521, False, id="an Interrupt as a cell shows a frame"),
])
def test_a_session_with_interrupts_keeps_what_the_same_session_without_them_keeps(seed, timed):
    once, same, left, log, kept = session_pair(seed, timed=timed)
    assert same in ("ok", "no interface"), same
    assert (left[0] <= once[0], left[3] <= once[3], left[1:3]) == (True, True, (0, 0)), \
        f"{left} against {once}: {kept} after {log}"
