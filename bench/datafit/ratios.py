#!/usr/bin/env python3
"""Ratios of the data-fitting entries to their fastest peer, from one run of
the benchmark program and one of peers.py right after it.

Usage: qor_bench --benchmark_filter=datafit/ --benchmark_repetitions=3 \
           --benchmark_format=json > run.json
       /usr/bin/python3 bench/datafit/peers.py > peers.json
       python3 bench/datafit/ratios.py run.json peers.json
A ratio above 1 means the library handles more sites per second than the
fastest peer on the same sizes (cubic evaluation peers for every kind).
"""
import json
import sys


def load(paths):
    """Sites per second by benchmark name; the median where the run repeated
    each benchmark (--benchmark_repetitions)."""
    rate, medians = {}, {}
    for path in paths:
        for b in json.load(open(path))["benchmarks"]:
            if not b["name"].startswith("datafit/") or "items_per_second" not in b:
                continue
            name = b["name"].replace("/real_time", "")
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name.replace("_median", "")] = b["items_per_second"]
            else:
                rate[name] = b["items_per_second"]
    rate.update(medians)
    return rate


def main(paths):
    rate = load(paths)
    print("%-62s %10s %10s %-22s" % ("ours", "M sites/s", "ratio", "fastest peer"))
    for name in sorted(rate):
        parts = name.split("/")
        if len(parts) < 8 or parts[2] != "ours":
            continue
        if parts[1] == "search":
            # datafit/search/ours/<method>/<type>/<nx>/<sites>/<order>
            key = (parts[5], parts[6], parts[7])
            peers = {n: r for n, r in rate.items() if n.split("/")[1:3] == ["search", "peer"]
                     and tuple(n.split("/")[5:8]) == key}
        else:
            # datafit/eval/ours/<kind>/<request>/<nx>/<sites>/<threads>
            key = (parts[4], parts[5], parts[6])
            peers = {n: r for n, r in rate.items() if n.split("/")[1:3] == ["eval", "peer"]
                     and tuple(n.split("/")[4:7]) == key}
        if not peers:
            print("%-62s %10.1f %10s" % (name, rate[name] / 1e6, "-"))
            continue
        best = max(peers, key=peers.get)
        print("%-62s %10.1f %10.2f %-22s" % (name, rate[name] / 1e6, rate[name] / peers[best],
                                            best.split("/")[3]))


if __name__ == "__main__":
    main(sys.argv[1:])
