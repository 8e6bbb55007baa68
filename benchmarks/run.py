"""Runs every benchmark file ``benchmarks/bench_*.py`` and prints one table.

    python benchmarks/run.py [--quick] [--markdown] [topic ...]

Each file runs in its own interpreter, so one file's memory and imports do not
reach the next, and a file that fails (an exception or a crash) is reported
while the others still run. The exit status is 1 when a file failed; a ratio
above its goal never fails the run: goals are read, not enforced.
"""
import argparse
import json
import os
import pathlib
import platform
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
COLUMNS = ("benchmark", "quorvex", "baseline", "ratio", "goal", "peak MB")


def discover(topics):
    files = sorted(HERE.glob("bench_*.py"))
    if topics:
        files = [f for f in files if f.stem.removeprefix("bench_") in topics or f.stem in topics]
    return files


def run_file(path, quick):
    """Imports one benchmark file in this interpreter and returns its rows."""
    import importlib.util

    sys.path.insert(0, str(HERE))
    spec = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    rows = module.run(quick)
    for entry in rows:
        missing = {"name", "quorvex_s", "baseline_s", "goal"} - set(entry)
        if missing:
            raise ValueError(f"{path.name}: a row without {sorted(missing)}: {entry!r}")
    return rows


def run_in_child(path, quick):
    """(rows, error text or None) of one benchmark file run in a fresh interpreter."""
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / "rows.json"
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--child", str(path), "--out", str(out)]
        if quick:
            command.append("--quick")
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0 or not out.exists():
            return [], done.stdout.strip() or f"exit status {done.returncode}"
        return json.loads(out.read_text()), None


def seconds(value):
    if value is None:
        return "-"
    if value < 1e-3:
        return f"{value * 1e6:.0f} us"
    if value < 1:
        return f"{value * 1e3:.1f} ms"
    return f"{value:.2f} s"


def cells(entry):
    q, b = entry.get("quorvex_s"), entry.get("baseline_s")
    ratio = f"{q / b:.2f}" if q is not None and b else "-"
    peak = entry.get("peak_mb")
    return (entry["name"], seconds(q), seconds(b), ratio, entry.get("goal", ""), "-" if peak is None else f"{peak:.0f}" if peak >= 10 else f"{peak:.1f}")


def text_table(rows):
    lines = [COLUMNS] + [cells(r) for r in rows]
    widths = [max(len(line[i]) for line in lines) for i in range(len(COLUMNS))]
    out = []
    for n, line in enumerate(lines):
        out.append("  ".join(c.ljust(w) if i in (0, 4) else c.rjust(w) for i, (c, w) in enumerate(zip(line, widths))))
        if n == 0:
            out.append("  ".join("-" * w for w in widths))
    return "\n".join(out)


def markdown_table(rows):
    out = ["| " + " | ".join(COLUMNS) + " |", "|" + "|".join(["---"] + ["---:"] * 3 + ["---", "---:"]) + "|"]
    out += ["| " + " | ".join(c.replace("|", "\\|") for c in cells(r)) + " |" for r in rows]
    return "\n".join(out)


def machine():
    model = platform.processor() or platform.machine()
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    import numpy
    import pandas

    return (f"{os.cpu_count()} CPUs ({model}), Python {platform.python_version()}, "
            f"pandas {pandas.__version__}, numpy {numpy.__version__}")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("topics", nargs="*", help="run only these files (bench_<topic>.py)")
    parser.add_argument("--quick", action="store_true", help="small sizes, a few seconds per file")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--out", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)

    if args.child:  # one file, in this interpreter; rows to --out
        rows = run_file(pathlib.Path(args.child), args.quick)
        pathlib.Path(args.out).write_text(json.dumps(rows))
        return 0

    files = discover(args.topics)
    if not files:
        print("no benchmark files found", file=sys.stderr)
        return 1
    rows, failed = [], []
    for path in files:
        start = time.perf_counter()
        print(f"running {path.name} ...", file=sys.stderr, flush=True)
        file_rows, error = run_in_child(path, args.quick)
        rows += file_rows
        if error is not None:
            failed.append(path.name)
            print(f"FAILED {path.name}:\n{error}\n", file=sys.stderr, flush=True)
        else:
            print(f"  {len(file_rows)} rows in {time.perf_counter() - start:.1f} s", file=sys.stderr, flush=True)

    sys.stderr.flush()
    print(f"\nquorvex benchmarks{' (quick)' if args.quick else ''} on {machine()}\n")
    print(markdown_table(rows) if args.markdown else text_table(rows))
    notes = [(r["name"], r["note"]) for r in rows if r.get("note")]
    if notes:
        print("\nnotes:")
        for name, note in notes:
            print(f"- {name}: {note}")
    if failed:
        print(f"\nfailed: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
