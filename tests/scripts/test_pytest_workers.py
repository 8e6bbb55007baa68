"""scripts/pytest-workers: how many pytest workers the test scripts run, from the machine's
cores and memory (given here as QVX_CORES and QVX_MEMORY_GIB)."""
import os
import pathlib
import subprocess

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "pytest-workers"


def workers(cores, memory_gib, *args):
    env = {**os.environ, "QVX_CORES": str(cores), "QVX_MEMORY_GIB": str(memory_gib)}
    done = subprocess.run(["bash", str(SCRIPT), *args], env=env, capture_output=True, text=True, check=True)
    return int(done.stdout)


@pytest.mark.parametrize("cores, memory_gib, expected", [
    (8, 64, 8),  # a worker per core
    (8, 10, 5),  # 2 GiB each
    (1, 64, 2),  # two at least
    (8, 3, 2),  # two at least, also with little memory
    (8, 0, 8),  # memory unknown: by the cores
])
def test_a_worker_per_core_within_the_memory(cores, memory_gib, expected):
    assert workers(cores, memory_gib) == expected


@pytest.mark.parametrize("cores, memory_gib, expected", [
    (8, 64, 4),  # one per two cores
    (9, 64, 4),
    (8, 12, 3),  # 4 GiB each
    (2, 64, 1),
    (1, 64, 1),  # one at least
    (8, 3, 1),  # less memory than one worker's share: one
    (8, 0, 4),  # memory unknown: by the cores
])
def test_the_browser_tests_run_a_worker_per_two_cores_within_the_memory(cores, memory_gib, expected):
    assert workers(cores, memory_gib, "browser") == expected


def test_without_figures_given_the_machine_counts():
    env = {name: value for name, value in os.environ.items() if name not in ("QVX_CORES", "QVX_MEMORY_GIB")}
    done = subprocess.run(["bash", str(SCRIPT), "browser"], env=env, capture_output=True, text=True, check=True)
    assert int(done.stdout) >= 1
