#!/usr/bin/env python3
"""Ratios of the library's distributions and routines to their peers from one run.

Usage: qor_bench --benchmark_filter='^(dist|routine)/' --benchmark_format=json > run.json
       python3 bench/rngdist/dist_ratios.py run.json
With --benchmark_repetitions=K the fastest of the K runs of each benchmark is used.
A ratio above 1 means the library delivers more variates (or evaluations) per second.
For each distribution and precision the peers are GSL (double only) and <random>;
the Gaussian methods are compared with the faster of GSL's Box-Muller and
ziggurat and <random>'s normal distribution.
"""
import json
import sys


def main(path):
    rate = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        key = tuple(parts)
        rate[key] = max(rate.get(key, 0.0), b["items_per_second"])
    print("%-14s %-4s %8s %11s %8s %8s %8s" % ("distribution", "type", "n", "ours M/s", "/gsl", "/std", "/faster"))
    ours = sorted({k[2:] for k in rate if k[0] == "dist" and k[1] == "ours"}, key=lambda k: (k[0], k[1], int(k[2])))
    for dist, t, n in ours:
        mine = rate[("dist", "ours", dist, t, n)]
        base = "Gaussian" if dist.startswith("Gaussian") else dist
        gsl = [rate.get(("dist", "gsl", name, "d", n)) for name in ([base, "GaussianZiggurat"] if base == "Gaussian" else [base])]
        gsl = max([g for g in gsl if g] or [0.0])
        std = rate.get(("dist", "std", base, t, n), 0.0)
        cells = ["%8.2f" % (mine / g) if g else "%8s" % "-" for g in (gsl, std)]
        faster = max(gsl, std)
        cells.append("%8.2f" % (mine / faster) if faster else "%8s" % "-")
        print("%-14s %-4s %8s %11.1f %s" % (dist, t, n, mine / 1e6, " ".join(cells)))
    print()
    print("%-14s %8s %11s %s" % ("routine", "n", "ours M/s", "peers (ratio)"))
    routines = sorted({(k[2], k[3]) for k in rate if k[0] == "routine" and k[1] == "ours"})
    for name, n in routines:
        mine = rate[("routine", "ours", name, n)]
        peers = ["%s %.2f" % (k[1], mine / v) for k, v in sorted(rate.items())
                 if k[0] == "routine" and k[1] != "ours" and k[2] == name and k[3] == n]
        print("%-14s %8s %11.2f %s" % (name, n, mine / 1e6, ", ".join(peers)))


if __name__ == "__main__":
    main(sys.argv[1])
