#!/usr/bin/env python3
"""Ratios of the convolution kernels to their peers from one benchmark run.

Usage: qor_bench --benchmark_filter='^conv/' --benchmark_repetitions=3 \\
           --benchmark_format=json > run.json
       python3 bench/conv/conv_ratios.py run.json
Direct kernels: the plain loop's time over ours (above 1: ours is faster).
FFT kernels: our time over the FFTW convolution's (at most 1.5 is the goal).
Crossover: the first length of y (x of 10^4 values) at which an FFT kernel
(one-dimensional, and multidimensional in one dimension) is faster than the
direct one.
"""
import json
import sys


def times(path):
    best = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or "error_occurred" in b:
            continue
        name = b["name"].split("/min_time:")[0]
        best[name] = min(best.get(name, float("inf")), b["real_time"])
    return best


def main(path):
    t = times(path)
    pairs = ["CC", "CZ", "ZZ", "SS", "SD", "DD"]
    cases = sorted({n.split("/")[-1] for n in t if n.split("/")[3:4] == ["ours"]})
    print("%-5s %-16s %10s %10s %12s %12s" %
          ("pair", "case", "direct ms", "loop/ours", "fft/fftw", "fftall/fftw"))
    for p in pairs:
        for c in cases:
            get = lambda kind, who: t.get("conv/%s/%s/%s/%s" % (p, kind, who, c))
            direct, loop = get("direct", "ours"), get("direct", "loop")
            fft, fftall, fftw = get("fft", "ours"), get("fftall", "ours"), get("fftall", "fftw")
            if direct is None and fftall is None:
                continue
            cell = lambda a, b: "%12.2f" % (a / b) if a and b else "%12s" % "-"
            print("%-5s %-16s %10s %10s %s %s" %
                  (p, c, "%.4g" % direct if direct else "-",
                   "%.2f" % (loop / direct) if loop and direct else "-",
                   cell(fft, fftw), cell(fftall, fftw)))
    print()
    print("crossover (x of 10^4 values): first y length where the FFT kernel is faster")
    for p in pairs:
        lengths = sorted({int(n.split("x")[-1]) for n in t
                          if n.startswith("conv/%s/crossover/" % p)})
        for kind in ("fft", "fftall"):
            first = None
            row = []
            for ny in lengths:
                d = t.get("conv/%s/crossover/direct/10000x%d" % (p, ny))
                f = t.get("conv/%s/crossover/%s/10000x%d" % (p, kind, ny))
                if d and f:
                    row.append("%d:%.2f" % (ny, f / d))
                    if first is None and f < d:
                        first = ny
            print("%-4s %-6s %-6s %s/direct %s" % (p, kind, first if first else ">1024", kind,
                                                   " ".join(row)))


if __name__ == "__main__":
    main(sys.argv[1])
