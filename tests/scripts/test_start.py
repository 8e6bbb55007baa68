"""scripts/start: the notebook it opens is the user's working copy, copied from examples/ on the
first start and kept after. Run in a copy of the project's layout whose installer and Python
only note that they ran (no build, no server)."""
import pathlib
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
COPIED = ("quickstart.ipynb", "coffee_orders.csv")


def stub(path, body):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/usr/bin/env bash\n" + body)
    path.chmod(0o755)


def project(tmp_path):
    (tmp_path / "examples").mkdir()
    for name in COPIED:
        shutil.copy(ROOT / "examples" / name, tmp_path / "examples" / name)
    (tmp_path / "scripts").mkdir()
    shutil.copy(ROOT / "scripts" / "start", tmp_path / "scripts" / "start")
    stub(tmp_path / "scripts" / "setup-env", 'echo "$@" >> "$(dirname "$0")/../installed"\n')
    stub(tmp_path / ".venv" / "bin" / "python", 'printf "%s\\n" "$@" > "$(dirname "$0")/../../served"\n')
    return tmp_path


def start(root):
    done = subprocess.run(["bash", str(root / "scripts" / "start")], capture_output=True, text=True, cwd=root)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_first_start_copies_the_quickstart_and_later_starts_keep_the_users_copy(tmp_path):
    root = project(tmp_path)
    notebooks = root / "notebooks"
    said = start(root)
    for name in COPIED:
        assert (notebooks / name).read_bytes() == (root / "examples" / name).read_bytes()
        assert f"Copied examples/{name} to notebooks/{name}" in said
    served = (root / "served").read_text().splitlines()
    assert served[:2] == ["-m", "jupyterlab"] and str(notebooks / "quickstart.ipynb") in served
    assert f"--ServerApp.root_dir={notebooks}" in served
    assert (root / "installed").read_text().split() == ["--progress", "notebook"]

    saved = '{"cells": [], "metadata": {}, "nbformat": 4, "nbformat_minor": 5, "saved": "the user\'s work"}\n'
    (notebooks / "quickstart.ipynb").write_text(saved)
    (notebooks / "coffee_orders.csv").unlink()  # deleted: a fresh copy on the next start
    said = start(root)
    assert (notebooks / "quickstart.ipynb").read_text() == saved
    assert "Copied examples/quickstart.ipynb" not in said
    assert (notebooks / "coffee_orders.csv").read_bytes() == (root / "examples" / "coffee_orders.csv").read_bytes()
    assert str(notebooks / "quickstart.ipynb") in (root / "served").read_text().splitlines()
