"""The benchmark runner: every file's rows in one table; a file that raises or
crashes is reported and fails the run, without hiding the others' rows."""
import pathlib
import shutil
import subprocess
import sys

BENCHMARKS = pathlib.Path(__file__).resolve().parents[2] / "benchmarks"

FILES = {
    "bench_a.py": "from common import row\n"
                  "def run(quick):\n"
                  "    return [row('fast' if quick else 'full', 0.003, 0.002, 'ratio <= 2', peak_mb=3.25, note='n')]\n",
    "bench_b.py": "def run(quick):\n    raise RuntimeError('boom')\n",
    "bench_c.py": "import os\ndef run(quick):\n    os._exit(3)\n",
    "bench_d.py": "def run(quick):\n    return [{'name': 'no times'}]\n",
}


def run_in(folder, *args):
    for name in ("run.py", "common.py"):
        shutil.copy(BENCHMARKS / name, folder / name)
    for name, text in FILES.items():
        (folder / name).write_text(text)
    return subprocess.run([sys.executable, str(folder / "run.py"), *args], capture_output=True, text=True)


def test_failing_files_are_reported_and_the_others_still_print(tmp_path):
    done = run_in(tmp_path, "--quick")
    assert done.returncode == 1
    table = done.stdout
    assert "fast" in table and "3.0 ms" in table and "2.0 ms" in table and "1.50" in table and "3.2" in table
    assert "failed: bench_b.py, bench_c.py, bench_d.py" in table
    assert "RuntimeError: boom" in done.stderr and "exit status 3" in done.stderr and "without" in done.stderr


def test_topics_choose_files_and_all_passing_exits_zero(tmp_path):
    done = run_in(tmp_path, "a", "--markdown")
    assert done.returncode == 0, done.stderr
    assert "| full | 3.0 ms | 2.0 ms | 1.50 | ratio <= 2 | 3.2 |" in done.stdout
