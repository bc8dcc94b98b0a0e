#!/usr/bin/env python3
"""Ratios of the trigonometric benchmarks of one run.

Usage: qor_bench --benchmark_filter=vmtrig --benchmark_format=json \
           [--benchmark_repetitions=3] > run.json
       python3 bench/vmtrig/ratios.py run.json [--best]
Prints, per family, argument range and n, the speed of each of our slots as
ratios to the C library's vector function (mvec), SLEEF u10 and SLEEF u35
(above 1: ours is faster), and the n = 1 in-place calls as nanoseconds per
call beside the C library's scalar function. With repetitions, the median of
each case is used, or with --best the fastest repetition (on a shared machine
the least disturbed one).
"""
import collections
import json
import statistics
import sys

best = "--best" in sys.argv[2:]
runs = collections.OrderedDict()
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["items_per_second"]
            runs.setdefault(b["run_name"], [])
        continue
    runs.setdefault(b.get("run_name", b["name"]), []).append(b["items_per_second"])

rows = collections.OrderedDict()
for run_name, speeds in runs.items():
    name, n = run_name.rsplit("/", 1)
    parts = name.split("/")
    if len(parts) != 4:
        continue
    _, family, arg_range, case = parts
    if best and speeds:
        speed = max(speeds)
    else:
        speed = medians[run_name] if run_name in medians else statistics.median(speeds)
    rows.setdefault((family, arg_range, n), {})[case] = speed

peers = ["mvec", "sleef_u10", "sleef_u35"]
for (family, arg_range, n), cases in rows.items():
    if n == "1000" and any(c.endswith("_in_place") for c in cases):
        calls = ["%s %.1f ns" % (c[5:7], 1e9 / v) for c, v in cases.items() if c.endswith("_in_place")]
        if "libm" in cases:
            calls.append("libm %.1f ns" % (1e9 / cases["libm"]))
        print("%-8s %-5s n=1 in place: %s" % (family, arg_range, ", ".join(calls)))
    cells = []
    for slot in ("LA", "HA", "EP"):
        ours = cases.get("ours_" + slot)
        if ours is None:
            continue
        ratios = ["%s x%.2f" % (p, ours / cases[p]) for p in peers if p in cases]
        cells.append("%s %.1f ns (%s)" % (slot, 1e9 / ours, ", ".join(ratios)))
    base = ["%s %.1f ns" % (p, 1e9 / cases[p]) for p in peers + ["libm"] if p in cases]
    print("%-8s %-5s n=%-7s %s | %s" % (family, arg_range, n, "; ".join(cells), ", ".join(base)))
