#!/usr/bin/env python3
"""Ratio tables from Google Benchmark's JSON output of qor_bench.

Usage:
  qor_bench [--benchmark_filter=...] [--benchmark_repetitions=K] \\
      --benchmark_out=run.json --benchmark_out_format=json
  python3 bench/ratios.py [VIEW ...] run.json [more.json ...] [--out FILE]

VIEW is one or more of
  all        every area: each case's ours variants beside its peers (default)
  vm         the vector-math table: every pair and slot against the C
             library's SSE4 vector function and SLEEF, n = 1, 16, 1000, 10^6
  shortcall  the n = 1 cost of our frame beside stmxcsr/ldmxcsr and the C
             library's scalar function
  conv       convolution by FFT against FFTW doing the whole convolution
  fft        the FFT engine against FFTW, float and double, orders 5 to 20
  tables     vm, shortcall, conv and fft
The tables are Markdown, printed and, with --out, written to FILE.

Names follow one grammar (bench/harness.h): <area>/<who>/<case...>, who being
"ours" or "ours_<variant>" for the library and the peer's label otherwise.
Interleaved cases (<area>/interleaved/<case...>) carry one counter
<who>_ns per variant. Every figure is a ratio from one run, peer time over
ours (above 1: ours is faster). With repetitions, the fastest of each case
counts; files given together are merged (the Python peers of bench/datafit
write the same JSON form).
"""
import collections
import json
import math
import re
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
GOOGLE_SUFFIX = re.compile(r"^(min_time|iterations|repeats|real_time|manual_time|threads|process_time)(:.*)?$")


# ---- Loading -------------------------------------------------------------------------------
class Run:
    """Per-item times (ns) by (area, case) and who; labels by (area, case)."""

    def __init__(self):
        self.times = collections.OrderedDict()  # (area, case) -> OrderedDict(who -> ns)
        self.labels = {}

    def put(self, area, who, case, ns):
        row = self.times.setdefault((area, case), collections.OrderedDict())
        if who not in row or ns < row[who]:
            row[who] = ns

    def areas(self):
        seen = collections.OrderedDict()
        for area, _ in self.times:
            seen[area] = True
        return list(seen)


def split_name(name):
    parts = [p for p in name.split("/") if not GOOGLE_SUFFIX.match(p)]
    return parts


def load(paths):
    run = Run()
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            parts = split_name(b.get("run_name", b["name"]))
            if len(parts) < 3:
                continue
            area, who, case = parts[0], parts[1], tuple(parts[2:])
            if who == "interleaved":
                for key, value in b.items():
                    if key.endswith("_ns") and isinstance(value, (int, float)) and value > 0:
                        run.put(area, key[:-3], case, float(value))
                if b.get("label"):
                    run.labels[(area, case)] = b["label"]
                continue
            if b.get("items_per_second"):
                ns = 1e9 / b["items_per_second"]
            elif "real_time" in b:
                scale = UNIT_NS.get(b.get("time_unit", "ns"), 1.0)
                timed = b["real_time"] if "/real_time" in b["name"] else b.get("cpu_time", b["real_time"])
                ns = timed * scale
            else:
                continue
            run.put(area, who, case, ns)
    return run


def is_ours(who):
    return who == "ours" or who.startswith("ours_")


def label_fields(label):
    fields = {}
    for item in (label or "").split(";"):
        if "=" in item:
            k, v = item.split("=", 1)
            fields[k] = v
    return fields


# ---- Formatting --------------------------------------------------------------------------------
def ratio(peer, ours):
    return peer / ours if peer and ours else None


def cell(value, digits=2):
    return "-" if value is None else "%.*f" % (digits, value)


def ns_cell(ns):
    if ns is None:
        return "-"
    if ns < 0:
        return "-" + ns_cell(-ns)
    if ns >= 1e6:
        return "%.3g ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.3g us" % (ns / 1e3)
    return "%.3g ns" % ns


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    out += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(out)


def geomean(values):
    values = [v for v in values if v]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def summary_cells(values):
    """Geometric mean, count below 0.9, count below 1, count."""
    values = [v for v in values if v]
    if not values:
        return ["-", "-", "-", "0"]
    return [cell(geomean(values)), str(sum(v < 0.9 for v in values)), str(sum(v < 1.0 for v in values)),
            str(len(values))]


# ---- The generic view ------------------------------------------------------------------------------
def case_matches(case, other):
    """A peer's case matches when every part is equal or "any"."""
    return len(case) == len(other) and all(b == "any" or a == b for a, b in zip(case, other))


def view_all(run):
    out = []
    for area in run.areas():
        cases = [(case, row) for (a, case), row in run.times.items() if a == area]
        peers_of = {}
        for case, row in cases:
            peers = collections.OrderedDict()
            for other, orow in cases:
                if case_matches(case, other):
                    for who, ns in orow.items():
                        if not is_ours(who):
                            peers[who] = ns
            peers_of[case] = peers
        columns = []
        for case, _ in cases:
            for who in peers_of[case]:
                if who not in columns:
                    columns.append(who)
        threads = any(re.fullmatch(r"ours_T\d+", who) for _, row in cases for who in row)
        header = ["case", "ours", "time/item"] + columns + (["x T1"] if threads else [])
        rows = []
        for case, row in cases:
            for who, ns in row.items():
                if not is_ours(who):
                    continue
                line = ["/".join(case), who, ns_cell(ns)]
                line += [cell(ratio(peers_of[case].get(p), ns)) for p in columns]
                if threads:
                    one = row.get("ours_T1")
                    line.append(cell(ratio(one, ns)) if re.fullmatch(r"ours_T\d+", who) else "")
                rows.append(line)
        if not rows:
            continue
        out.append("### %s\n\nPeer time over ours (above 1: ours is faster).\n\n%s" % (area, table(header, rows)))
        if area == "conv":
            out.append(crossover(run))
        if area == "ss_missing":
            out.append(missing_values(run))
    return "\n\n".join(out)


def crossover(run):
    """The first length of y (x of 10^4 values) at which an FFT kernel beats the direct one."""
    rows = []
    for pair in ["CC", "CZ", "ZZ", "SS", "SD", "DD"]:
        lengths = sorted({int(case[1].split("x")[1]) for (a, case) in run.times
                          if a == "conv" and case[0] == pair and case[1].startswith("cross_")})
        for kind in ("ours_fft", "ours_fftall"):
            first, steps = None, []
            for ny in lengths:
                row = run.times.get(("conv", (pair, "cross_10000x%d" % ny)), {})
                d, f = row.get("ours_direct"), row.get(kind)
                if d and f:
                    steps.append("%d:%.2f" % (ny, f / d))
                    if first is None and f < d:
                        first = ny
            if steps:
                rows.append([pair, kind, str(first) if first else "> %d" % lengths[-1], " ".join(steps)])
    if not rows:
        return ""
    return "Crossover (x of 10^4 values): the first y length at which the FFT kernel is faster; " \
           "FFT time over direct time per length.\n\n" + table(["pair", "kernel", "first", "fft/direct"], rows)


def missing_values(run):
    lines = []
    for prec in ("d", "s"):
        t = run.times.get(("ss_missing", (prec, "10")), {})
        base, em2, da2, draws = (t.get("ours_" + k) for k in ("em1da1", "em2da1", "em1da2", "draws"))
        if base and em2 and da2:
            da = da2 - base
            lines.append("missing %s: call %s, EM iteration %s, DA iteration %s, draws %s (%.0f %% of DA)" % (
                prec, ns_cell(base), ns_cell(em2 - base), ns_cell(da), ns_cell(draws),
                100 * (draws or 0) / da if da > 0 else 0))
    return "\n\n".join(lines)


# ---- The vector-math table ---------------------------------------------------------------------------
COUNTS = ("1", "16", "1000", "1000000")
COUNT_NAMES = {"1": "1", "16": "16", "1000": "1000", "1000000": "10^6"}
SLOTS = (("HA", "ours_HA", "sleef_high"), ("LA", "ours_LA", "sleef_low"), ("EP", "ours_EP", "sleef_low"))


def view_vm(run):
    pairs = []
    for (area, case) in run.times:
        if area == "vmtable" and case[0] not in pairs:
            pairs.append(case[0])
    if not pairs:
        return ""
    out = ["## Vector math: our slots against the C library's SSE4 vector functions and SLEEF",
           "Ratios of one run: peer time per element over ours (above 1: ours is faster), each the fastest "
           "of alternating batches on the same arrays. Peers: the C library's SSE4 vector function "
           "(libmvec, _ZGVbN2v_/_ZGVbN4v_) and SLEEF's SSE4 function, u10 beside HA and u35 beside LA and EP, "
           "or the nearest accuracy SLEEF has (named in the column). A dash: the peer has no such function. "
           "n = 1 is 512 calls of one element, n = 16 64 calls of 16, n = 1000 four calls, 10^6 one call."]
    summary = []
    for slot, ours_key, sleef_key in SLOTS:
        header = ["pair", "range"] + ["mvec %s" % COUNT_NAMES[n] for n in COUNTS] + \
                 ["SLEEF"] + ["SLEEF %s" % COUNT_NAMES[n] for n in COUNTS] + ["ours ns/elem (1000)"]
        rows = []
        columns = collections.defaultdict(list)
        for pair in pairs:
            label = label_fields(run.labels.get(("vmtable", (pair, "1000"))) or
                                 run.labels.get(("vmtable", (pair, "1"))))
            sleef = label.get(sleef_key, "-")
            line = [pair, label.get("range", "?").replace("|", "/") + (" (no row)" if "norow" in label else "")]
            mvec_cells, sleef_cells = [], []
            for n in COUNTS:
                t = run.times.get(("vmtable", (pair, n)), {})
                ours = t.get(ours_key)
                m = ratio(t.get("mvec"), ours)
                s = ratio(t.get(sleef), ours) if sleef != "-" else None
                columns[("mvec", n)].append(m)
                columns[("sleef", n)].append(s)
                mvec_cells.append(cell(m))
                sleef_cells.append(cell(s))
            ours_1000 = run.times.get(("vmtable", (pair, "1000")), {}).get(ours_key)
            line += mvec_cells + [sleef.replace("sleef_", "") if sleef != "-" else "-"] + sleef_cells
            line.append(cell(ours_1000, 3) if ours_1000 else "-")
            rows.append(line)
        for what, name in (("geometric mean", 0), ("below 0.9", 1), ("below 1", 2), ("pairs with the peer", 3)):
            line = ["**%s**" % what, ""]
            line += [summary_cells(columns[("mvec", n)])[name] for n in COUNTS] + [""]
            line += [summary_cells(columns[("sleef", n)])[name] for n in COUNTS] + [""]
            rows.append(line)
        for n in COUNTS:
            for peer in ("mvec", "sleef"):
                summary.append([slot, "mvec" if peer == "mvec" else "SLEEF", COUNT_NAMES[n]] +
                               summary_cells(columns[(peer, n)]))
        out.append("### %s slot\n\n%s" % (slot, table(header, rows)))
    out.insert(2, "### Summary\n\n" + table(["slot", "peer", "n", "geometric mean", "below 0.9", "below 1",
                                               "pairs"], summary))
    return "\n\n".join(out)


# ---- Short calls ------------------------------------------------------------------------------------------
def view_shortcall(run):
    floor = run.times.get(("shortcall", ("floor", "1")), {})
    pairs = []
    for (area, case) in run.times:
        if area == "shortcall" and case[0] != "floor" and case[0] not in pairs:
            pairs.append(case[0])
    if not floor and not pairs:
        return ""
    out = ["## Short calls: the frame at n = 1",
           "Through the shared library as a host calls it (entries resolved by name), 512 calls on distinct "
           "elements per batch, the fastest of alternating batches; ns per call."]
    names = [("empty_call", "an empty call (not inlined)"), ("stmxcsr", "the same call reading MXCSR"),
             ("stmxcsr_ldmxcsr", "reading MXCSR and writing it back"), ("inline_add", "an inline add"),
             ("scalar_call", "a scalar add called through a pointer"), ("ours_dAdd", "_zamdAdd, n = 1"),
             ("baseline_dAdd", "_zamdAdd, n = 1, baseline build")]
    rows = [[text, cell(floor.get(key), 2)] for key, text in names if key in floor]
    if rows:
        out.append(table(["floor", "ns per call"], rows))
    mxcsr = floor.get("stmxcsr")
    baseline = any("baseline_HA" in run.times.get(("shortcall", (p, "1")), {}) for p in pairs)
    header = ["pair", "ours HA ns", "libm ns", "libm/ours", "ours - stmxcsr ns", "mvec/ours n=16",
              "mvec/ours n=1000"] + (["before ns", "after/before"] if baseline else [])
    rows = []
    for pair in pairs:
        one = run.times.get(("shortcall", (pair, "1")), {})
        ours = one.get("ours_HA")
        line = [pair, cell(ours), cell(one.get("libm")), cell(ratio(one.get("libm"), ours)),
                cell(ours - mxcsr) if ours and mxcsr else "-"]
        for n in ("16", "1000"):
            t = run.times.get(("shortcall", (pair, n)), {})
            line.append(cell(ratio(t.get("mvec"), t.get("ours_HA"))))
        if baseline:
            line += [cell(one.get("baseline_HA")), cell(ratio(ours, one.get("baseline_HA")))]
        rows.append(line)
    if rows:
        out.append(table(header, rows))
    return "\n\n".join(out)


# ---- Convolution by FFT ---------------------------------------------------------------------------------
def view_conv(run):
    out = ["## Convolution by FFT against FFTW",
           "FFTW's time over ours (above 1: ours is faster; the goal, within 1.5x of FFTW, is a ratio of at "
           "least 0.67, against FFTW doing the whole convolution). fftw_whole: FFTW as a user would do the "
           "convolution, one padded transform (2^a 3^b 5^c 7^d at or above the full result per dimension) of "
           "each operand, pointwise product, inverse. fftw_blocks: FFT of both operands, pointwise product, "
           "inverse with the kernels' own blocking and transform lengths. Plans FFTW_MEASURE, made before "
           "timing."]
    rows = []
    pairs = {p: i for i, p in enumerate(["CC", "CZ", "ZZ", "SS", "SD", "DD"])}

    def case_order(item):
        (area, case), _ = item
        dims, sizes = case[1].split("_", 1)
        return (pairs.get(case[0], 9), dims, [int(v) for v in sizes.split("x")])

    for (area, case), t in sorted(((k, v) for k, v in run.times.items()
                                   if k[0] == "conv" and not k[1][1].startswith(("cross_", "smoke_"))),
                                  key=case_order):
        if "fftw" not in t and "fftw_whole" not in t:
            continue
        for kernel in ("ours_fft", "ours_fftall"):
            if kernel in t:
                whole = ratio(t.get("fftw_whole"), t[kernel])
                rows.append([case[0], case[1], kernel, ns_cell(t[kernel]), ns_cell(t.get("fftw_whole")),
                             cell(whole), ns_cell(t.get("fftw")), cell(ratio(t.get("fftw"), t[kernel])),
                             "" if whole is None or whole >= 1 / 1.5 else "**beyond 1.5x**"])
    if rows:
        out.append("### Convolution and correlation kernels (one-dimensional kernel and multidimensional "
                   "kernel; time per output)\n\n" +
                   table(["pair", "case", "kernel", "ours", "fftw_whole", "fftw_whole/ours", "fftw_blocks",
                          "fftw_blocks/ours", ""], rows))
    rows = []
    for (area, case), t in sorted(((k, v) for k, v in run.times.items() if k[0] == "sigproc_conv"),
                                  key=lambda item: (item[0][1][0], int(item[0][1][1]), int(item[0][1][2]))):
        if "fftw" not in t or "ours" not in t:
            continue
        r = ratio(t["fftw"], t["ours"])
        rows.append([case[0], case[1], case[2], ns_cell(t["ours"]), ns_cell(t["fftw"]), cell(r),
                     "" if r is None or r >= 1 / 1.5 else "**beyond 1.5x**"])
    if rows:
        out.append("### Linear convolution of the signal-processing primitives (time per output)\n\n" +
                   table(["type", "na", "nb", "ours", "fftw", "fftw/ours", ""], rows))
    return "\n\n".join(out) if len(out) > 2 else ""


# ---- The FFT engine --------------------------------------------------------------------------------------
def view_fft(run):
    out = ["## The FFT engine against FFTW",
           "FFTW's time over ours for the real transform of 2^order points (above 1: ours is faster); FFTW "
           "plans made with FFTW_MEASURE and with FFTW_ESTIMATE, same size and placement."]
    found = False
    for peer in ("fftw_measure", "fftw_estimate"):
        for prec, name in (("s", "float"), ("d", "double")):
            header = ["order", "fwd in place", "fwd out of place", "inv in place", "inv out of place",
                      "ours ns/(N log2 N), fwd in place"]
            rows, columns = [], collections.defaultdict(list)
            for order in range(5, 21):
                line = [str(order)]
                for direction in ("fwd", "inv"):
                    for place in ("inplace", "outplace"):
                        t = run.times.get(("sigproc_fft", (prec, direction, place, str(order))), {})
                        r = ratio(t.get(peer), t.get("ours"))
                        columns[(direction, place)].append(r)
                        line.append(cell(r))
                t = run.times.get(("sigproc_fft", (prec, "fwd", "inplace", str(order))), {})
                line.append(cell(t.get("ours"), 3))
                if any(c != "-" for c in line[1:5]):
                    rows.append(line)
            if not rows:
                continue
            found = True
            rows.append(["**geometric mean**"] + [cell(geomean(columns[(d, p)])) for d in ("fwd", "inv")
                                                  for p in ("inplace", "outplace")] + [""])
            out.append("### %s, against %s\n\n%s" % (name, peer.replace("_", " "), table(header, rows)))
    return "\n\n".join(out) if found else ""


VIEWS = {"all": view_all, "vm": view_vm, "shortcall": view_shortcall, "conv": view_conv, "fft": view_fft}


def main(argv):
    views, paths, out_path = [], [], None
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--out":
            out_path = argv[i + 1]
            i += 2
            continue
        if a in VIEWS or a == "tables":
            views += ["vm", "shortcall", "conv", "fft"] if a == "tables" else [a]
        else:
            paths.append(a)
        i += 1
    if not paths:
        print(__doc__)
        return 2
    run = load(paths)
    text = "\n\n".join(t for t in (VIEWS[v](run) for v in (views or ["all"])) if t) + "\n"
    sys.stdout.write(text)
    if out_path:
        with open(out_path, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
