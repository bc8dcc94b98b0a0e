#!/usr/bin/python3
"""The Python peers of the data-fitting benchmarks, on partitions, values,
sites and limits made as the C++ benchmarks make them (same sizes and
distributions). Prints Google-Benchmark-style JSON on standard output, items
per second, the best of several timed repetitions; bench/ratios.py merges it
with the C++ run.

Groups (default: all of them):
  search     numpy.searchsorted for cell search and scipy's PPoly for cubic
             evaluation (datafit_bench.cpp)
  construct  scipy's Akima1DInterpolator and CubicHermiteSpline
             (construct/cubic_construct_bench.cpp); items are points times
             functions
  natural    scipy's CubicSpline with natural and periodic ends
             (construct/natural_cubic_bench.cpp), all functions of a size in
             one call
  integrate  scipy's PPoly antiderivative evaluated at both limits of every
             pair, formed once outside the timing as a caller who integrates
             many times would (integrate/integrate_bench.cpp)

Usage: /usr/bin/python3 bench/datafit/peers.py [GROUP ...] > peers.json
"""
import json
import sys
import time

import numpy as np
from scipy.interpolate import (Akima1DInterpolator, CubicHermiteSpline, CubicSpline,
                               PPoly)

# (nx, ny) of the construction benchmarks.
CONSTRUCT_SIZES = ((1000, 1), (1000000, 1), (1000, 1000))


def rate(run, n):
    """Items per second: the best of several timed repetitions."""
    repeats = max(3, int(2e6 // n))
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(repeats):
            run()
        best = min(best, (time.perf_counter() - start) / repeats)
    return n / best


def partition(nx):
    i = np.arange(nx, dtype=np.float64)
    return i + 0.3 * np.sin(i)


def functions(nx, ny):
    """ny functions sampled on partition(nx), one per column."""
    i = np.arange(nx, dtype=np.float64)
    return np.sin(0.01 * i[:, None] + np.arange(ny, dtype=np.float64)[None, :])


def entry(name, items_per_second):
    return {"name": name, "items_per_second": items_per_second}


def search():
    def sites(n, nx, ordered):
        s = np.random.default_rng(42).uniform(-0.5, nx - 0.5, n)
        return np.sort(s) if ordered else s

    out = []
    for nx in (10, 1000, 1000000):
        x = partition(nx)
        for n in (1000, 1000000):
            for ordered in (False, True):
                s = sites(n, nx, ordered)
                name = "datafit_search/numpy_searchsorted/d/%d/%d/%s" % (
                    nx, n, "sorted" if ordered else "random")
                out.append(entry(name, rate(lambda: np.searchsorted(x, s, side="right"), n)))
    nx = 1000
    p = PPoly(np.full((4, nx - 1), 0.25), partition(nx))
    d1, d2, d3 = p.derivative(1), p.derivative(2), p.derivative(3)
    for n in (1000, 1000000):
        s = sites(n, nx, False)
        requests = {"value": lambda: p(s),
                    "slope": lambda: (p(s), d1(s)),
                    "four": lambda: (p(s), d1(s), d2(s), d3(s))}
        for request, run in requests.items():
            out.append(entry("datafit_eval/scipy_ppoly/%s/%d/%d/1" % (request, nx, n),
                             rate(run, n)))
    return out


def construct():
    out = []
    for nx, ny in CONSTRUCT_SIZES:
        x = partition(nx)
        y = functions(nx, ny)
        if ny == 1:
            y = y[:, 0]
        dydx = np.full_like(y, 0.5)
        tail = "d/separate/%d/%d" % (nx, ny)
        out.append(entry("dfcubic/scipy_akima/" + tail,
                         rate(lambda: Akima1DInterpolator(x, y), nx * ny)))
        out.append(entry("dfcubic/scipy_hermite/" + tail,
                         rate(lambda: CubicHermiteSpline(x, y, dydx), nx * ny)))
    return out


def natural():
    out = []
    for nx, ny in CONSTRUCT_SIZES:
        x = partition(nx)
        y = functions(nx, ny)
        y[-1, :] = y[0, :]
        for slot, ends in (("slot1", "natural"), ("slot6", "periodic")):
            out.append(entry("datafit_natural/scipy/%s/d/%d/%d" % (slot, nx, ny),
                             rate(lambda: CubicSpline(x, y, axis=0, bc_type=ends), nx * ny)))
    return out


def integrate():
    nx = 1000

    def limits(n, ordered, span):
        rng = np.random.default_rng(42)
        top = nx - 1.0
        if span == "short":
            a = rng.uniform(0.5, top - 0.5, n)
            b = a + 0.5 * rng.uniform(0, 1, n)
        elif span == "long":
            a = (top - 51) * rng.uniform(0, 1, n) + 0.5
            b = a + 50 * rng.uniform(0, 1, n) + 25
        else:
            a = 300 + rng.uniform(-3, 3, n)
            b = 700 + rng.uniform(-3, 3, n)
        b = np.minimum(b, top)
        if ordered:
            a, b = np.sort(a), np.sort(b)
        return a, b

    x = partition(nx)
    rng = np.random.default_rng(7)
    out = []
    for kind, order in (("linear", 2), ("quadratic", 3), ("cubic", 4)):
        for n in (1000, 1000000):
            for ny in (1, 16):
                c = rng.uniform(-1, 1, (order, nx - 1, ny))
                anti = PPoly(c, x, extrapolate=True).antiderivative()
                for span in ("short", "long", "peaks"):
                    for ordered in (False, True):
                        if ordered and span == "peaks":
                            continue
                        a, b = limits(n, ordered, span)
                        name = "datafit_integ/scipy/%s/%d/%d/%s/%s" % (
                            kind, n, ny, "sorted" if ordered else "random", span)
                        out.append(entry(name, rate(lambda: anti(b) - anti(a), n * ny)))
    return out


GROUPS = {"search": search, "construct": construct, "natural": natural, "integrate": integrate}


def main(argv):
    chosen = argv or list(GROUPS)
    unknown = [g for g in chosen if g not in GROUPS]
    if unknown:
        sys.exit("unknown group %s; groups: %s" % (", ".join(unknown), " ".join(GROUPS)))
    out = []
    for g in chosen:
        out += GROUPS[g]()
    json.dump({"benchmarks": out}, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main(sys.argv[1:])
