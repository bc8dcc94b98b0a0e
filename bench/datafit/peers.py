#!/usr/bin/python3
"""The Python peers of the data-fitting benchmarks: numpy.searchsorted for
cell search and scipy.interpolate.PPoly for cubic evaluation, on partitions
and sites made as datafit_bench.cpp makes them (same sizes and
distributions). Prints Google-Benchmark-style JSON on standard output.

Usage: /usr/bin/python3 bench/datafit/peers.py > peers.json
"""
import json
import time

import numpy as np
from scipy.interpolate import PPoly

PARTITIONS = (10, 1000, 1000000)
SITE_COUNTS = (1000, 1000000)


def partition(nx):
    i = np.arange(nx, dtype=np.float64)
    return i + 0.3 * np.sin(i)


def sites(n, nx, ordered):
    s = np.random.default_rng(42).uniform(-0.5, nx - 0.5, n)
    return np.sort(s) if ordered else s


def rate(run, n):
    """Sites per second: the best of several timed repetitions."""
    repeats = max(3, int(2e6 // n))
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(repeats):
            run()
        best = min(best, (time.perf_counter() - start) / repeats)
    return n / best


def main():
    out = []
    for nx in PARTITIONS:
        x = partition(nx)
        for n in SITE_COUNTS:
            for ordered in (False, True):
                s = sites(n, nx, ordered)
                name = "datafit_search/numpy_searchsorted/d/%d/%d/%s" % (
                    nx, n, "sorted" if ordered else "random")
                out.append({"name": name, "items_per_second":
                            rate(lambda: np.searchsorted(x, s, side="right"), n)})
    nx = 1000
    x = partition(nx)
    c = np.full((4, nx - 1), 0.25)
    p = PPoly(c, x)
    d1, d2, d3 = p.derivative(1), p.derivative(2), p.derivative(3)
    for n in SITE_COUNTS:
        s = sites(n, nx, False)
        requests = {"value": lambda: p(s),
                    "slope": lambda: (p(s), d1(s)),
                    "four": lambda: (p(s), d1(s), d2(s), d3(s))}
        for request, run in requests.items():
            name = "datafit_eval/scipy_ppoly/%s/%d/%d/1" % (request, nx, n)
            out.append({"name": name, "items_per_second": rate(run, n)})
    print(json.dumps({"benchmarks": out}, indent=1))


if __name__ == "__main__":
    main()
