#!/usr/bin/env python3
"""Ratios of the library's discrete distributions to their peers from one run.

Usage: qor_bench --benchmark_filter='^disc/' --benchmark_format=json > run.json
       python3 bench/rngdisc/disc_ratios.py run.json
With --benchmark_repetitions=K the fastest of the K runs of each benchmark is used.
A ratio above 1 means the library delivers more variates per second; the last
column is against the faster of GSL and <random>.
"""
import json
import sys


def main(path):
    rate = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        _, who, regime, n = b["name"].split("/")
        rate[(who, regime, n)] = max(rate.get((who, regime, n), 0.0), b["items_per_second"])
    print("%-20s %8s %11s %8s %8s %8s" % ("regime", "n", "ours M/s", "/gsl", "/std", "/faster"))
    for regime, n in sorted({(k[1], k[2]) for k in rate if k[0] == "ours"}, key=lambda k: (k[0], int(k[1]))):
        mine = rate[("ours", regime, n)]
        gsl = rate.get(("gsl", regime, n), 0.0)
        std = rate.get(("std", regime, n), 0.0)
        cells = ["%8.2f" % (mine / v) if v else "%8s" % "-" for v in (gsl, std)]
        faster = max(gsl, std)
        cells.append("%8.2f" % (mine / faster) if faster else "%8s" % "-")
        print("%-20s %8s %11.1f %s" % (regime, n, mine / 1e6, " ".join(cells)))


if __name__ == "__main__":
    main(sys.argv[1])
