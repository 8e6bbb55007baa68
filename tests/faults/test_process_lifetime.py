"""The interpreter around the extension modules: modules dropped and imported again, and
a background job still running when the interpreter exits. Each case runs in its own
interpreter, since both leave the process changed."""
import os
import subprocess
import sys
import textwrap

import quorvex

SRC = os.path.dirname(os.path.dirname(os.path.abspath(quorvex.__file__)))


def run_python(code, tmp_path):
    env = dict(os.environ, PYTHONPATH=SRC)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], cwd=tmp_path, env=env,
                          capture_output=True, text=True)


def test_classes_outlive_their_dropped_module_and_a_second_init_is_refused(tmp_path):
    done = run_python("""
        import gc, sys
        import pandas as pd
        import quorvex, quorvex.hobrick

        Hobrick = quorvex.hobrick.Hobrick

        class Mine(Hobrick):
            def __init__(self, *args, **kwargs):
                super(Mine, self).__init__(*args, **kwargs)

        del sys.modules["quorvex.hobrick"], quorvex.hobrick
        gc.collect()
        # the methods still read the globals of the module they were defined in
        manager = Mine(pd.DataFrame({"a": [1]}), {"x": 1})
        assert manager.get_current_df_name() == "df" and manager.undo_is_possible() is False
        try:
            import quorvex.hobrick
        except ImportError as error:
            assert "already initialised" in str(error.__cause__ or error), error
        else:
            raise AssertionError("a second initialisation replaced the classes")
        assert isinstance(Mine(pd.DataFrame({"a": [1]}), {"x": 1}), Hobrick)
        print("ok")
    """, tmp_path)
    assert (done.returncode, done.stdout.strip()) == (0, "ok"), done.stderr


def test_the_interrupt_while_a_module_of_quorvexs_loads_is_taken_once_it_has_loaded(tmp_path):
    """The kernel's Interrupt while the pivot table's extension module initialises (the first Open
    of a pivot table) comes once the import has returned it whole: it loads once, and the next
    import gives it. Stopped halfway, its initialisation could never run again in the process."""
    done = run_python("""
        import os, signal
        # Python's own handler, as the kernel has it while it handles a message (a process started
        # in the background inherits the signal ignored)
        signal.signal(signal.SIGINT, signal.default_int_handler)
        import quorvex
        import quorvex.helper.utils as utils

        read = utils.interrupts_the_caller
        del utils.interrupts_the_caller

        def __getattr__(name):  # read as the module initialises: the Interrupt comes there
            if name != "interrupts_the_caller":
                raise AttributeError(name)
            utils.interrupts_the_caller = read
            os.kill(os.getpid(), signal.SIGINT)
            return read

        utils.__getattr__ = __getattr__
        try:
            import quorvex.views.tollbrin
        except KeyboardInterrupt:
            pass
        else:
            raise AssertionError("the Interrupt was not taken")
        from quorvex.views.tollbrin import Tollbrin
        print("ok")
    """, tmp_path)
    assert (done.returncode, done.stdout.strip()) == (0, "ok"), done.stderr


def test_the_worker_finishes_its_job_before_the_interpreter_exits(tmp_path):
    done = run_python("""
        import threading, time
        from quorvex.helper.utils import async_jobs, execute_asynchronously

        started = threading.Event()

        def job(name):
            started.set()
            time.sleep(0.3)  # still running when the main thread ends
            open(name, "w").close()

        async_jobs.mode = "thread"
        execute_asynchronously(job, "first")
        execute_asynchronously(job, "second")  # not started before exit: dropped
        started.wait()
    """, tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "first").exists() and not (tmp_path / "second").exists()


def test_a_closing_before_plotlys_first_import_still_drops_the_figures_of_what_closes(tmp_path):
    """``import quorvex`` does not import plotly: a closing may come before the first plot."""
    done = run_python("""
        import sys
        import quorvex
        from quorvex.helper.closing import let_go

        assert "plotly" not in sys.modules
        class Owner:
            pass

        let_go(Owner())  # a glimpse closed, say
        import plotly.graph_objects as go

        owner = Owner()
        owner.figure = go.Figure()
        let_go(owner)
        assert owner.figure is None, "a closed owner keeps its figure and its data"
    """, tmp_path)
    assert done.returncode == 0, done.stderr
