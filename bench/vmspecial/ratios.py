#!/usr/bin/env python3
"""Ratios of the special-function benchmarks of one run.

Usage: qor_bench --benchmark_filter=vmspecial --benchmark_format=json \
           [--benchmark_repetitions=3] > run.json
       python3 bench/vmspecial/ratios.py run.json
Prints, per family and n, elements per second of every case, and the ratio
of each of our slots to the C library's vector function (mvec, where there is
one) and to the fastest peer; above 1 is faster. With repetitions the median
of each case is used.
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
    rows.setdefault((family, n), {})[case] = medians.get(run_name, statistics.median(speeds))

for (family, n), cases in rows.items():
    peers = {c: v for c, v in cases.items() if not c.startswith("ours")}
    best = max(peers, key=peers.get) if peers else None
    label = "n=1 in place" if n == "1" else "n=" + n
    parts = ["%s %.3g/s" % (c, v) for c, v in cases.items()]
    print("%-12s %-14s %s" % (family, label, "; ".join(parts)))
    for c, v in cases.items():
        if not c.startswith("ours"):
            continue
        out = []
        if "mvec" in cases:
            out.append("x%.2f vs mvec" % (v / cases["mvec"]))
        if best and best != "mvec":
            out.append("x%.2f vs %s (fastest peer)" % (v / peers[best], best))
        print("%-12s %-14s   %s: %s" % ("", "", c, ", ".join(out)))
