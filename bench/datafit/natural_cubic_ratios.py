#!/usr/bin/env python3
"""Ratios of the natural cubic construction to its peers, from one run of the
benchmark program and one of natural_cubic_peers.py right after it.

Usage: qor_bench --benchmark_filter=datafit/natural/ --benchmark_repetitions=5 \\
           --benchmark_format=json > natural.json
       /usr/bin/python3 bench/datafit/natural_cubic_peers.py > natural_peers.json
       python3 bench/datafit/natural_cubic_ratios.py natural.json natural_peers.json

Each benchmark counts by its fastest repetition (the machine may be shared).
A ratio above 1 means the library builds more points per second than the
peer; "8 / 1" compares the library on 8 threads with itself on one.
"""
import json
import sys


def load(paths):
    """Points per second by name: the fastest repetition of each benchmark."""
    rate = {}
    for path in paths:
        for b in json.load(open(path))["benchmarks"]:
            if b.get("run_type") == "aggregate" or "items_per_second" not in b:
                continue
            name = b["name"].replace("/real_time", "")
            rate[name] = max(rate.get(name, 0.0), b["items_per_second"])
    return rate


def main(paths):
    rate = load(paths)
    print("%-44s %10s %8s %8s %8s" % ("ours", "M pts/s", "/ gsl", "/ scipy", "8 / 1"))
    for name in sorted(rate):
        parts = name.split("/")
        # datafit/natural/ours/<slot>/<type>/<nx>/<ny>/<threads>
        if len(parts) != 8 or parts[2] != "ours":
            continue
        slot, nx, ny, threads = parts[3], parts[5], parts[6], parts[7]
        peer = lambda who: rate.get("datafit/natural/peer/%s/%s/d/%s/%s/1" % (who, slot, nx, ny))
        one = rate.get("/".join(parts[:7] + ["1"]))
        cells = []
        for value in (peer("gsl"), peer("scipy")):
            cells.append("%8.2f" % (rate[name] / value) if value else "%8s" % "-")
        cells.append("%8.2f" % (rate[name] / one) if threads != "1" and one else "%8s" % "")
        print("%-44s %10.1f %s" % (name, rate[name] / 1e6, " ".join(cells)))


if __name__ == "__main__":
    main(sys.argv[1:])
