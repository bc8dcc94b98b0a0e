#!/usr/bin/env python3
"""Per-call costs of the short-call benchmarks, and before/after ratios.

Usage: [QOR_BENCH_BASELINE=/other/build/out/libqor_kernels_sse42.so] \
       qor_bench --benchmark_filter=shortcall --benchmark_format=json > run.json
       python3 bench/vm/short_call_ratios.py run.json [more.json ...]
Prints, per case, our time per call, the peer's, and cost = ours / peer
(below 1: ours is faster); with a baseline library, its time per call and
after / before. Several files give the median of each figure.
"""
import json
import statistics
import sys


def load(paths):
    figures = {}
    names = ["ours_ns", "peer_ns", "cost", "baseline_ns", "after_before"]
    for path in paths:
        for b in json.load(open(path))["benchmarks"]:
            if "ours_ns" not in b:
                continue
            row = figures.setdefault(b["name"], {n: [] for n in names})
            for n in names:
                if n in b:
                    row[n].append(b[n])
    return {name: {k: statistics.median(v) for k, v in row.items() if v}
            for name, row in figures.items()}


def main(paths):
    figures = load(paths)
    baseline = any("baseline_ns" in row for row in figures.values())
    header = f"{'case':40s} {'ours ns':>9s} {'peer ns':>9s} {'cost':>6s}"
    if baseline:
        header += f" {'before ns':>10s} {'after/before':>12s}"
    print(header)
    for name, row in figures.items():
        line = f"{name:40s} {row['ours_ns']:9.2f} {row['peer_ns']:9.2f} {row['cost']:6.2f}"
        if "baseline_ns" in row:
            line += f" {row['baseline_ns']:10.2f} {row['after_before']:12.2f}"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
