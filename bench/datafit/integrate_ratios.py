#!/usr/bin/env python3
"""Ratios of the integration entry to its fastest peer, from one run of the
benchmark program and one of integrate_peers.py right after it.

Usage: qor_bench --benchmark_filter=datafit/integ/ --benchmark_format=json > run.json
       /usr/bin/python3 bench/datafit/integrate_peers.py > integrate_peers.json
       python3 bench/datafit/integrate_ratios.py run.json integrate_peers.json
A ratio above 1 means the library computes more integrals per second than the
fastest peer on the same sizes. The clustered limits are one case for the
peers; the library's runs with (peaks) and without (peaks_nocache) the span
cache are both set against it, and their ratio is printed too.
"""
import json
import sys


def load(paths):
    rate = {}
    for path in paths:
        for b in json.load(open(path))["benchmarks"]:
            if b["name"].startswith("datafit/integ/") and "items_per_second" in b:
                rate[b["name"]] = b["items_per_second"]
    return rate


def main(paths):
    rate = load(paths)
    print("%-58s %10s %8s %-10s" % ("ours", "M/s", "ratio", "fastest peer"))
    for name in sorted(rate):
        parts = name.split("/")
        if parts[2] != "ours":
            continue
        key = parts[3:]
        peer_key = key[:-1] + ["peaks" if key[-1] == "peaks_nocache" else key[-1]]
        peers = {n: r for n, r in rate.items()
                 if n.split("/")[2] == "peer" and n.split("/")[4:] == peer_key}
        line = "%-58s %10.2f" % (name[len("datafit/integ/ours/"):], rate[name] / 1e6)
        if peers:
            best = max(peers, key=peers.get)
            line += " %8.2f %-10s" % (rate[name] / peers[best], best.split("/")[3])
        if key[-1] == "peaks":
            other = name.replace("/peaks", "/peaks_nocache")
            if other in rate:
                line += "  cache %.1fx" % (rate[name] / rate[other])
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
