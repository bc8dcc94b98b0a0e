#!/usr/bin/env python3
"""Ratios of the matrix estimators to the direct calls from one benchmark run.

Usage: qor_bench --benchmark_filter=ss_matrix/ --benchmark_repetitions=3 \\
           --benchmark_format=json > run.json
       python3 bench/ss/matrix_ratios.py run.json
Parametrization, partial and pooled covariance: the time of ours over the
time of the direct calls (below 1 we are faster). Missing values: the whole
call with one EM and one DA iteration, one more EM iteration, one more DA
iteration, and the share of the standard normal draws in a DA iteration.
"""
import json
import sys


def times(path):
    best = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        t = b["real_time"] * scale  # milliseconds
        # ss_matrix/<what>/<who>/<precision>/<p>, without the argument suffixes
        name = "/".join(b["name"].split("/")[:5])
        best[name] = min(best.get(name, t), t)
    return best


def main(path):
    t = times(path)
    print("%-8s %-4s %5s %12s %12s %8s" % ("what", "prec", "p", "ours ms", "direct ms", "ratio"))
    for name in sorted(t):
        parts = name.split("/")
        if len(parts) < 5 or parts[2] != "ours":
            continue
        _, what, _, prec, p = parts[:5]
        direct = t.get("ss_matrix/%s/direct/%s/%s" % (what, prec, p))
        if direct:
            print("%-8s %-4s %5s %12.4f %12.4f %8.2f" % (what, prec, p, t[name], direct, t[name] / direct))
    for prec in ("d", "s"):
        base = t.get("ss_matrix/missing/em1da1/%s/10" % prec)
        em2 = t.get("ss_matrix/missing/em2da1/%s/10" % prec)
        da2 = t.get("ss_matrix/missing/em1da2/%s/10" % prec)
        draws = t.get("ss_matrix/missing/draws/%s/10" % prec)
        if base and em2 and da2:
            da = da2 - base
            print("missing %s: call %.1f ms, EM iteration %.1f ms, DA iteration %.1f ms, draws %.1f ms (%.0f %% of DA)"
                  % (prec, base, em2 - base, da, draws or 0, 100 * (draws or 0) / da if da > 0 else 0))


if __name__ == "__main__":
    main(sys.argv[1])
