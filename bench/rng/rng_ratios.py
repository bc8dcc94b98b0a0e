#!/usr/bin/env python3
"""Ratios of the library's generators to their peers from one benchmark run.

Usage: qor_bench --benchmark_filter=rng/ --benchmark_format=json > run.json
       python3 bench/rng/rng_ratios.py run.json
With --benchmark_repetitions=K the fastest of the K runs of each benchmark is used.
A ratio above 1 means the library's generator delivers more numbers per second.
Doubles of std::mt19937 are taken through std::generate_canonical<double, 32>.
"""
import json
import sys

SAME_KIND = {"MCG31M1": "gsl_minstd", "MRG32K3A": "gsl_cmrg", "R250": "gsl_r250",
             "MT19937": "gsl_mt19937", "MT2203": "gsl_mt19937", "SFMT19937": "gsl_mt19937"}


def same_kind(generator):
    """The GSL peer: of the same kind, or the quasi-random generator of the same dimension."""
    if generator.startswith(("Sobol_", "Niederr_")):
        return "gsl_" + generator
    return SAME_KIND.get(generator)


def main(path):
    rate = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        if len(parts) == 5 and parts[0] == "rng":
            key = (parts[1], parts[2], parts[3], parts[4])
            # With repetitions, the fastest run of each (the least disturbed).
            rate[key] = max(rate.get(key, 0.0), b["items_per_second"])
    ours = sorted({(g, t, n) for (k, g, t, n) in rate if k == "ours"},
                  key=lambda x: (x[0], x[1], int(x[2])))
    print("%-11s %-4s %8s %12s %10s %10s %10s" % ("generator", "type", "n", "ours M/s",
                                                   "/minstd", "/mt19937", "/gsl same"))
    for g, t, n in ours:
        mine = rate[("ours", g, t, n)]
        cells = []
        for peer in ("std_minstd_rand", "std_mt19937", same_kind(g)):
            other = rate.get(("peer", peer, t, n)) if peer else None
            if peer == "std_mt19937" and t == "d":
                other = rate.get(("peer", "std_mt19937_canonical", t, n))
            cells.append("%10.2f" % (mine / other) if other else "%10s" % "-")
        print("%-11s %-4s %8s %12.1f %s" % (g, t, n, mine / 1e6, " ".join(cells)))


if __name__ == "__main__":
    main(sys.argv[1])
