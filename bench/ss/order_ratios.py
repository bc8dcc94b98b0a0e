#!/usr/bin/env python3
"""Ratios of the order-based estimators to their peers from one benchmark run.

Usage: qor_bench --benchmark_filter=ss_adv/ --benchmark_repetitions=3 \\
           --benchmark_format=json > run.json
       python3 bench/ss/order_ratios.py run.json
Each figure is a peer's time over ours (observations per second of ours over
the peer's), from the fastest repetition: above 1 we are faster.
"""
import json
import sys


def main(path):
    best = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or "items_per_second" not in b:
            continue
        best[b["name"]] = max(best.get(b["name"], 0.0), b["items_per_second"])
    print("%-11s %-4s %-10s %12s %8s" % ("what", "prec", "peer", "ours obs/s", "ratio"))
    for name, rate in sorted(best.items()):
        parts = name.split("/")
        if len(parts) < 4 or not parts[2].startswith("ours"):
            continue
        what, prec = parts[1], parts[3]
        for peer_name, peer in sorted(best.items()):
            q = peer_name.split("/")
            if len(q) >= 4 and q[1] == what and q[3] == prec and not q[2].startswith("ours"):
                print("%-11s %-4s %-10s %12.4g %8.2f" % (what, prec, q[2], rate, rate / peer))
        if what in ("outliers", "robustcov"):
            print("%-11s %-4s %-10s %12.4g %8s" % (what + "/" + parts[-1] if len(parts) > 4 else what, prec, "-", rate, "-"))


if __name__ == "__main__":
    main(sys.argv[1])
