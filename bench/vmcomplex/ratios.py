#!/usr/bin/env python3
"""Ratios of the complex vector-math benchmarks of one run.

Usage: qor_bench --benchmark_filter=vmcomplex --benchmark_format=json > run.json
       python3 bench/vmcomplex/ratios.py run.json
Per family and n, the speed of each slot over each peer (above 1: ours is
faster). Add, Sub, Conj and Mul are also set against the memory floor: the
double copy of the same run, scaled by the bytes a function moves per element
(16 per copied double), as time(floor)/time(ours).
"""
import collections
import json
import statistics
import sys

BYTES = {"zAdd": 48, "zSub": 48, "zMul": 48, "zMulByConj": 48, "zConj": 32,
         "cAdd": 24, "cSub": 24, "cMul": 24, "cMulByConj": 24, "cConj": 16}

runs = collections.defaultdict(list)
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    runs[b.get("run_name", b["name"])].append(b["items_per_second"])

rows = collections.OrderedDict()
for run_name, speeds in runs.items():
    name, n = run_name.rsplit("/", 1)
    _, family, case = name.split("/")
    rows.setdefault((family, n), {})[case] = statistics.median(speeds)

for (family, n), cases in rows.items():
    if family == "floor":
        continue
    ours = [(c, v) for c, v in cases.items() if c.startswith("ours_")]
    peers = [(c, v) for c, v in cases.items() if not c.startswith("ours_")]
    parts = ["%s %.3g/s" % (c, v) for c, v in ours]
    if family in BYTES:
        floor = rows[("floor", n)]["copy"] * 16.0 / BYTES[family]  # elements per second at the floor
        parts.append("floor %.3g/s: " % floor + ", ".join("%s x%.2f" % (c[5:], v / floor) for c, v in ours))
    for p, w in peers:
        parts.append("vs %s: " % p + ", ".join("%s x%.2f" % (c[5:], v / w) for c, v in ours))
    print("%-11s n=%-8s %s" % (family, n, "; ".join(parts)))
