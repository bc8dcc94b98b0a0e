#!/usr/bin/python3
"""The Python peer of the spline-integration benchmarks: scipy's PPoly, whose
antiderivative is evaluated at both limits of every pair, on a partition and
limits made as integrate_bench.cpp makes them (same sizes and distributions).
The antiderivative is formed once, outside the timing, as a caller who
integrates many times would. Prints Google-Benchmark-style JSON.

Usage: /usr/bin/python3 bench/datafit/integrate_peers.py > integrate_peers.json
"""
import json

import numpy as np
from scipy.interpolate import PPoly

from peers import rate  # items per second, the best of several timed repetitions

NX = 1000


def partition():
    i = np.arange(NX, dtype=np.float64)
    return i + 0.3 * np.sin(i)


def limits(n, ordered, span):
    rng = np.random.default_rng(42)
    top = NX - 1.0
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


def main():
    x = partition()
    rng = np.random.default_rng(7)
    out = []
    for kind, order in (("linear", 2), ("quadratic", 3), ("cubic", 4)):
        for n in (1000, 1000000):
            for ny in (1, 16):
                c = rng.uniform(-1, 1, (order, NX - 1, ny))
                anti = PPoly(c, x, extrapolate=True).antiderivative()
                for span in ("short", "long", "peaks"):
                    for ordered in (False, True):
                        if ordered and span == "peaks":
                            continue
                        a, b = limits(n, ordered, span)
                        name = "datafit_integ/scipy/%s/%d/%d/%s/%s" % (
                            kind, n, ny, "sorted" if ordered else "random", span)
                        out.append({"name": name, "items_per_second":
                                    rate(lambda: anti(b) - anti(a), n * ny)})
    print(json.dumps({"benchmarks": out}, indent=1))


if __name__ == "__main__":
    main()
