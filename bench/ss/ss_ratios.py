#!/usr/bin/env python3
"""Ratios of the basic-moment estimators to their peers from one benchmark run.

Usage: qor_bench --benchmark_filter=ss/ --benchmark_repetitions=3 \\
           --benchmark_format=json > run.json
       python3 bench/ss/ss_ratios.py run.json
Every figure is a ratio of observations per second, from the fastest
repetition of each benchmark: above 1 the estimator is faster than the peer;
for the SSE bound, the bound's rate over ours (how many times slower than
the bound we are).
"""
import json
import sys


def rates(path):
    best = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or "items_per_second" not in b:
            continue
        name = b["name"].replace("/real_time", "")
        best[name] = max(best.get(name, 0.0), b["items_per_second"])
    return best


def main(path):
    r = rates(path)
    print("%-4s %-4s %-9s %-11s %5s %10s %10s %8s %9s" %
          ("prec", "lay", "method", "weights", "p", "ours M/s", "/openblas", "/gsl", "bound/us"))
    for name in sorted(r):
        parts = name.split("/")
        if parts[1] != "ours":
            continue
        _, _, prec, layout, method, weights, p = parts
        mine = r[name]
        blas = r.get("ss/openblas/%s/%s/twopass/%s/%s" % (prec, layout, weights, p))
        gsl = r.get("ss/gsl/%s/%s/twopass/%s/%s" % (prec, layout, weights, p))
        bound = r.get("ss/bound/%s/any/sse/unweighted/%s" % (prec, p))
        cell = lambda v: "%10.2f" % (mine / v) if v else "%10s" % "-"
        print("%-4s %-4s %-9s %-11s %5s %10.3f %s %s %9s" %
              (prec, layout, method, weights, p, mine / 1e6, cell(blas),
               ("%8.2f" % (mine / gsl)) if gsl else "%8s" % "-",
               ("%9.2f" % (bound / mine)) if bound and method == "onepass" else "%9s" % "-"))
    print()
    print("pool scaling (rate at T threads over the rate at 1)")
    for name in sorted(r):
        parts = name.split("/")  # ss, scaling, precision, method, threads, p
        if parts[1] != "scaling" or parts[4] != "1":
            continue
        base = r[name]
        row = ["%s/%s/p%s" % (parts[2], parts[3], parts[5])]
        for t in ("1", "2", "4", "8"):
            v = r.get("/".join(parts[:4] + [t, parts[5]]))
            row.append("%d:%.2f" % (int(t), v / base) if v else "-")
        print("  ".join(row))
    moments(r)


def moments(r):
    """Kurtosis, skewness and variation (every central moment) against the
    means and raw moments alone and against GSL's two-pass estimates."""
    print()
    print("moments: central estimates, their rate over the raw moments' rate and over GSL's")
    names = [n for n in r if n.split("/")[1:3] == ["moments", "central"]]
    for name in sorted(names, key=lambda n: n.split("/")[3:6] + [int(n.split("/")[6])]):
        parts = name.split("/")  # ss, moments, who, precision, layout, weights, p
        mine = r[name]
        raw = r.get("/".join(parts[:2] + ["raw"] + parts[3:]))
        gsl = r.get("/".join(parts[:2] + ["gsl"] + parts[3:]))
        print("%-4s %-4s %-11s p%-3s %8.3f M/s  /raw %5.2f  /gsl %s" %
              (parts[3], parts[4], parts[5], parts[6], mine / 1e6, mine / raw if raw else 0,
               "%5.2f" % (mine / gsl) if gsl else "-"))


if __name__ == "__main__":
    main(sys.argv[1])
