#!/usr/bin/python3
"""The Python peer of the natural cubic construction benchmark:
scipy.interpolate.CubicSpline with 'natural' and 'periodic' ends, on the
partitions, values and sizes natural_cubic_bench.cpp uses (all functions of
a size in one call, as CubicSpline takes them). Prints Google-Benchmark-style
JSON on standard output, points (partition points times functions) per
second, the best of several timed repetitions.

Usage: /usr/bin/python3 bench/datafit/natural_cubic_peers.py > natural_peers.json
"""
import json

import numpy as np
from scipy.interpolate import CubicSpline

from peers import rate

SIZES = ((1000, 1), (1000000, 1), (1000, 1000))


def data(nx, ny):
    i = np.arange(nx, dtype=np.float64)
    x = i + 0.3 * np.sin(i)
    y = np.sin(0.01 * i[:, None] + np.arange(ny, dtype=np.float64)[None, :])
    y[-1, :] = y[0, :]
    return x, y


def main():
    out = []
    for nx, ny in SIZES:
        x, y = data(nx, ny)
        for slot, ends in (("slot1", "natural"), ("slot6", "periodic")):
            name = "datafit_natural/scipy/%s/d/%d/%d" % (slot, nx, ny)
            out.append({"name": name, "items_per_second":
                        rate(lambda: CubicSpline(x, y, axis=0, bc_type=ends), nx * ny)})
    print(json.dumps({"benchmarks": out}, indent=1))


if __name__ == "__main__":
    main()
