#!/usr/bin/env python3
"""Ratios of the exponential and logarithm benchmarks of one run.

Usage: qor_bench --benchmark_filter=vmexp --benchmark_format=json \
           [--benchmark_repetitions=3] > run.json
       python3 bench/vmexp/ratios.py run.json
Prints, per family and n, elements per second of every case and its ratio to
the C library's SSE4 vector function (mvec); above 1 is faster than mvec.
With repetitions, the median of each case is used (the median aggregate when
present, else the median of the single runs). A second line per row gives the
ratios of the three slots to SLEEF's functions.
"""
import collections
import json
import statistics
import sys

runs = collections.OrderedDict()
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["items_per_second"]
        continue
    runs.setdefault(b.get("run_name", b["name"]), []).append(b["items_per_second"])

rows = collections.OrderedDict()
for run_name, speeds in runs.items():
    name, n = run_name.rsplit("/", 1)
    _, family, case = name.split("/")
    speed = medians.get(run_name, statistics.median(speeds))
    rows.setdefault((family, n), {})[case] = speed

for (family, n), cases in rows.items():
    base = cases.get("mvec")
    parts = []
    for case, speed in cases.items():
        ratio = " (x%.2f)" % (speed / base) if base else ""
        parts.append("%s %.3g/s%s" % (case, speed, ratio))
    print("%-8s n=%-8s %s" % (family, n, "; ".join(parts)))
    sleef = [(c, v) for c, v in cases.items() if c.startswith("sleef")]
    if sleef:
        ours = [(c, v) for c, v in cases.items() if c.startswith("ours")]
        print("%-8s %-10s %s" % ("", "vs sleef", "; ".join(
            "%s/%s x%.2f" % (c, s, v / w) for c, v in ours for s, w in sleef)))
