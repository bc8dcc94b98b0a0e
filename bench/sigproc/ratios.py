#!/usr/bin/env python3
"""Ratios of the signal-processing benchmarks of one run.

Usage: qor_bench --benchmark_filter=sigproc_ --benchmark_format=json \
           [--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true] > run.json
       python3 bench/sigproc/ratios.py run.json
With repetitions, the fastest run of each case is used (the machine may be
shared). A ratio above 1 means the library is faster than the peer.
  FFT: ns per N log2 N of ours, and FFTW estimate / ours and measure / ours.
  Convolution: ours against the plain direct loop and the FFTW convolution.
  Sort: std::sort / ours. Fill and copy: memset / ours and memcpy / ours.
"""
import collections
import json
import sys

times = collections.defaultdict(list)
items = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
        continue
    times[b["run_name"] if "run_name" in b else b["name"]].append(b["real_time"])
best = {name: min(t) for name, t in times.items()}


def ratio(peer, ours):
    if peer in best and ours in best:
        return "%8.2f" % (best[peer] / best[ours])
    return "%8s" % "-"


fft = sorted({tuple(n.split("/")[1:4]) + (int(n.split("/")[5]),) for n in best if n.startswith("sigproc_fft/")})
if fft:
    print("FFT (ns per N log2 N of ours; ratios peer time / our time)")
    print("%-4s %-4s %-9s %5s %10s %9s %9s" % ("type", "dir", "placement", "order", "ns/NlogN", "estimate", "measure"))
    for prec, direction, place, order in fft:
        stem = "sigproc_fft/%s/%s/%s/" % (prec, direction, place)
        ours = stem + "ours/%d" % order
        if ours not in best:
            continue
        per = best[ours] / ((1 << order) * order)
        print("%-4s %-4s %-9s %5d %10.3f %s %s" % (prec, direction, place, order, per,
                                                   ratio(stem + "estimate/%d" % order, ours),
                                                   ratio(stem + "measure/%d" % order, ours)))

conv = sorted({(n.split("/")[1], int(n.split("/")[3]), int(n.split("/")[4])) for n in best
               if n.startswith("sigproc_conv/")})
if conv:
    print("\nConvolution (ratios peer time / our time)")
    print("%-4s %9s %9s %12s %9s %9s" % ("type", "na", "nb", "ours us", "direct", "fftw"))
    for prec, na, nb in conv:
        stem = "sigproc_conv/%s/" % prec
        tail = "/%d/%d" % (na, nb)
        ours = stem + "ours" + tail
        if ours in best:
            print("%-4s %9d %9d %12.1f %s %s" % (prec, na, nb, best[ours] / 1e3, ratio(stem + "direct" + tail, ours),
                                                 ratio(stem + "fftw" + tail, ours)))

sorts = sorted({(n.split("/")[1], int(n.split("/")[3])) for n in best if n.startswith("sigproc_sort/")})
if sorts:
    print("\nRadix sort (std::sort time / our time)")
    for prec, n in sorts:
        print("%-4s %10d %s" % (prec, n, ratio("sigproc_sort/%s/std/%d" % (prec, n), "sigproc_sort/%s/ours/%d" % (prec, n))))

memory = sorted({(n.split("/")[1], int(n.split("/")[3])) for n in best if n.startswith("sigproc_memory/")})
if memory:
    print("\nFill and copy (memset or memcpy time / our time)")
    for op, n in memory:
        print("%-5s %10d %s" % (op, n, ratio("sigproc_memory/%s/libc/%d" % (op, n), "sigproc_memory/%s/ours/%d" % (op, n))))
