"""The Python module's time against the command line's, on the benchmark's
large file:
- every section iterated with its content, against `rifcat FILE >/dev/null`;
- four files on four threads, against the same four in a row;
- a redacted copy (rifcat.redact, secrets only, and with every choice),
  against iterating.
Medians of RUNS runs, the cases alternated.
    python3 bench/python_bench.py BINARY LARGE.RIF OTHER.RIF... [RUNS]
"""

import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile
import time

import rifcat


def iterate(path):
    total = 0
    with rifcat.open(path) as f:
        for s in f:
            total += len(s.content or b"")
    return total


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    binary, large, *rest = sys.argv[1:]
    runs = int(rest.pop()) if rest and rest[-1].isdigit() else 5
    four = ([large] + rest + [large] * 4)[:4]
    with open(os.devnull, "wb") as null:
        cli = lambda: subprocess.run([binary, large], stdout=null, check=True)
        times = {"cli": [], "iterate": [], "serial": [], "threads": [], "redact": [],
                 "redact-all": []}
        copy = os.path.join(tempfile.mkdtemp(), "copy.rif")
        every = dict(users=True, addresses=True, macs=True, serials=True, identity=True)
        for _ in range(runs):
            times["cli"].append(timed(cli))
            times["iterate"].append(timed(lambda: iterate(large)))
            times["serial"].append(timed(lambda: [iterate(p) for p in four]))
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                times["threads"].append(timed(lambda: list(pool.map(iterate, four))))
            times["redact"].append(timed(lambda: rifcat.redact(large, copy, key=b"k")))
            times["redact-all"].append(timed(lambda: rifcat.redact(large, copy, key=b"k", **every)))
        os.unlink(copy)
        os.rmdir(os.path.dirname(copy))
    m = {k: statistics.median(v) for k, v in times.items()}
    size = os.path.getsize(large)
    print(f"python: iterating {os.path.basename(large)} ({size / 2**20:.0f} MiB) with every "
          f"content: {m['iterate']:.3f} s, the CLI {m['cli']:.3f} s: "
          f"{m['iterate'] / m['cli']:.2f}x (goal 1.2x at most)")
    print(f"python: four files on four threads {m['threads']:.3f} s, in a row "
          f"{m['serial']:.3f} s: {m['threads'] / m['serial']:.2f}x (goal 0.35x at most; "
          f"{os.cpu_count()} cores)")
    print(f"python: a redacted copy {m['redact']:.3f} s, iterating {m['iterate']:.3f} s: "
          f"{m['redact'] / m['iterate']:.2f}x (goal 2x at most); with every choice "
          f"{m['redact-all']:.3f} s: {m['redact-all'] / m['iterate']:.2f}x")


if __name__ == "__main__":
    main()
