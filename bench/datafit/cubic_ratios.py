#!/usr/bin/env python3
"""Ratios of the local cubic constructions to their peers, from one run of
the benchmark program and one of cubic_peers.py right after it.

Usage: qor_bench --benchmark_filter=dfcubic/ --benchmark_repetitions=3 \\
           --benchmark_format=json > cubic_run.json
       /usr/bin/python3 bench/datafit/cubic_peers.py > cubic_peers.json
       python3 bench/datafit/cubic_ratios.py cubic_run.json cubic_peers.json
Columns: points per second of ours over GSL's (akima for Akima, steffen for the
others) and over scipy's (Akima1DInterpolator, CubicHermiteSpline), above 1
when ours is faster; and our time over the copy of the same bytes, the factor
by which construction is slower than moving its data.
"""
import json
import sys


def load(paths):
    """Items per second by name; the median where the run repeated each
    benchmark."""
    rate, medians = {}, {}
    for path in paths:
        for b in json.load(open(path))["benchmarks"]:
            if not b["name"].startswith("dfcubic/") or "items_per_second" not in b:
                continue
            name = b["name"]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name.replace("_median", "")] = b["items_per_second"]
            else:
                rate.setdefault(name, b["items_per_second"])
    rate.update(medians)
    return rate


def main(paths):
    rate = load(paths)
    print("%-46s %9s %8s %8s %8s" % ("ours", "M pts/s", "vs GSL", "vs scipy", "x copy"))
    for name in sorted(rate):
        parts = name.split("/")
        if parts[1] != "ours":
            continue
        kind, precision, storage, nx, ny = parts[2:7]
        size = "%s/%s" % (nx, ny)
        gsl = rate.get("dfcubic/peer/%s/d/separate/%s" % (
            "gsl_akima" if kind == "akima" else "gsl_steffen", size))
        scipy = rate.get("dfcubic/peer/%s/d/separate/%s" % (
            "scipy_akima" if kind == "akima" else "scipy_hermite", size))
        copy = rate.get("dfcubic/peer/copy/%s/separate/%s" % (precision, size))
        r = rate[name]
        cell = lambda peer: "%8.2f" % (r / peer) if peer else "%8s" % "-"
        print("%-46s %9.1f %s %s %s" % ("/".join(parts[2:]), r / 1e6, cell(gsl), cell(scipy),
                                         "%8.2f" % (copy / r) if copy else "%8s" % "-"))


if __name__ == "__main__":
    main(sys.argv[1:])
