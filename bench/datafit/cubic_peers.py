#!/usr/bin/python3
"""The Python peers of the local cubic construction benchmark: scipy's
Akima1DInterpolator and CubicHermiteSpline built on partitions and values made
as cubic_construct_bench.cpp makes them (same sizes; ny functions as the
columns of one array, which both accept in one call). Prints
Google-Benchmark-style JSON on standard output; items are points times
functions.

Usage: /usr/bin/python3 bench/datafit/cubic_peers.py > cubic_peers.json
"""
import json
import sys

import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline

from peers import rate  # items per second, the best of several timed repetitions

SIZES = ((1000, 1), (1000000, 1), (1000, 1000))


def main():
    out = []
    for nx, ny in SIZES:
        i = np.arange(nx, dtype=np.float64)
        x = i + 0.3 * np.sin(i)
        y = np.sin(0.01 * i[:, None] + np.arange(ny)[None, :])
        if ny == 1:
            y = y[:, 0]
        dydx = np.full_like(y, 0.5)
        items = nx * ny
        tail = "d/separate/%d/%d" % (nx, ny)
        out.append({"name": "dfcubic/scipy_akima/" + tail,
                    "items_per_second": rate(lambda: Akima1DInterpolator(x, y), items)})
        out.append({"name": "dfcubic/scipy_hermite/" + tail,
                    "items_per_second": rate(lambda: CubicHermiteSpline(x, y, dydx), items)})
    json.dump({"benchmarks": out}, sys.stdout, indent=1)


if __name__ == "__main__":
    main()
