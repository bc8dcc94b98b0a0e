#!/usr/bin/env python3
"""Rows of the per-element-mean Poisson coefficient table.

Row e (0 <= e <= 16) serves means 2^(e-4) <= lam < 2^(e-3), row 17 every mean
from 2^13 up. With t = lam / 2^(e-4) - 1 the row gives
  A = (1 + lam) + T0 + T1 t,   s = sqrt(lam) + T2 + T3 t,
  Q_k = T(4+4k) + t (T(5+4k) + t (T(6+4k) + t T(7+4k))),  k = 0..3,
  x = A + z (Q0 + z (Q1 + z (Q2 + z Q3))) s,
and the variate is trunc(max(0, x)) for a standard normal z. Rows 0 and 17
are fixed; rows 1 to 16 are fitted here: with T2 = T3 = 0 the model is linear
in the other 18 entries, which are fitted by weighted least squares to
x(z_k) = k at the normal values z_k = Phi^-1(F(k - 1)) where the exact
quantile steps up to k, over a grid of means; the weight of a step is the
normal density there times the spacing of the steps (the probability that an
error in x moves). Two variants are fitted beside it, with points at x = 1/2
below the first step (where any x under 1 gives 0 but a polynomial may turn
back up) and to the steps joined linearly on a dense grid of z; each row
keeps the variant of the smallest worst distance. A row still worse than the
telling rows (8e-4) is refined in all 20 entries by Powell's method on its
summed distance at five means of the octave (rows 1 to 3).

Each row is then scored by the total-variation distance between
trunc(max(0, x)) and Poisson(lam): the probability of k is the normal mass of
the z interval on which trunc(max(0, x(z))) = k, found by bisection of x(z) = k
on a fine grid, x taken linear between its points. The script prints each
octave's worst distance beside those of the fixed rows and writes the header.

Offline only (numpy and scipy); deterministic; about five minutes. Usage:
  /usr/bin/python3 tools/gen/poisson_v_rows.py [stats/rng/poisson_v_rows.h]
"""
import struct
import sys

import numpy as np
from scipy import optimize, special, stats

ROW0 = [-0.7784668838132114, 0.029461530258082718, -0.06517070906207373, 0.0036449873888969348,
        1.6205362989562542, -0.46699528871421164, 0.23304269836518293, -0.07922767895873659,
        0.5930275870746857, -0.34760651856416375, 0.28535078668918984, -0.09676892212962193,
        -0.01824465021393026, 0.017711836753638327, -0.026868714436064506, 0.008095052737288775,
        0.0006098103914128319, -0.0012341802068427158, 0.0022642616243167724, -0.0006192578274675482]
ROW17 = [0.0] * 20
ROW17[0] = -0.6666820010897254
ROW17[2] = -0.0007703976275531421
ROW17[4] = 1.0000018477147035
ROW17[8] = 0.0005292644082678417
ROW17[12] = -2.9979684774583143e-07
ROW17[16] = 2.0756382616430046e-10

# The worst distance of the telling rows on their octaves (row 17 at 8192).
TARGET = 8e-4

Z = np.linspace(-7.5, 7.5, 3001)
W = np.exp(-0.5 * Z * Z)


def transform(row, lam, t, z):
    T = row
    a = (1.0 + lam) + T[0] + T[1] * t
    s = np.sqrt(lam) + T[2] + T[3] * t
    q = [T[4 + 4 * k] + t * (T[5 + 4 * k] + t * (T[6 + 4 * k] + t * T[7 + 4 * k])) for k in range(4)]
    return a + z * (q[0] + z * (q[1] + z * (q[2] + z * q[3]))) * s


def crossings(lam):
    """The normal values z_k at which the exact quantile steps up to k, and the
    weight of an error there: the normal density times the spacing, which
    turns an error in x(z_k) into the probability it moves."""
    ks = np.arange(1, int(lam + 12 * np.sqrt(lam) + 30))
    cdf = stats.poisson.cdf(ks - 1, lam)
    keep = (cdf > 1e-13) & (cdf < 1 - 1e-13)
    ks, z = ks[keep], special.ndtri(cdf[keep])
    grad = np.gradient(z) if len(z) > 1 else np.ones_like(z)
    return ks, z, np.exp(-0.5 * z * z) * np.abs(grad)


def below_points(ks, z, w):
    """Below the first step every x under 1 gives 0, but a polynomial that
    turns back up there would not: points at x = 1/2 keep it down."""
    zb = np.arange(z[0] - 0.5, -7.0, -0.5)
    return (np.concatenate((ks, np.full(len(zb), 0.5))), np.concatenate((z, zb)),
            np.concatenate((w, 0.5 * np.exp(-0.5 * zb * zb))))


def dense_points(ks, z, w):
    """The steps joined linearly (and continued at the end slopes) on a dense
    grid of z, each point weighted by the normal density over the slope."""
    zd = np.linspace(-7.0, 7.0, 561)
    if len(z) > 1:
        s0 = 1.0 / (z[1] - z[0])
        s1 = 1.0 / (z[-1] - z[-2])
    else:
        s0 = s1 = 1.0
    x = np.interp(zd, z, ks.astype(float))
    x = np.where(zd < z[0], ks[0] + (zd - z[0]) * s0, x)
    x = np.where(zd > z[-1], ks[-1] + (zd - z[-1]) * s1, x)
    slope = np.gradient(x, zd)
    return x, zd, np.exp(-0.5 * zd * zd) / np.maximum(slope, 1e-3) * (zd[1] - zd[0])


def fit_row(e):
    """The best by total-variation distance of three fits (see the module's
    description): at the steps only, with points below the first step, and
    to the joined steps on a dense grid."""
    best = None
    for extra in (None, below_points, dense_points):
        row = fit_with(e, extra)
        d = worst(row, e)
        if best is None or d < best[0]:
            best = (d, row)
    if best[0] <= TARGET:
        return best[1]
    # Few steps constrain the small means: refine all 20 entries (T2 and T3
    # too) by Powell's method on the summed distance at five means.
    def score(row):
        return sum(tv_distance(list(row), 2.0 ** (e - 4) * (1 + t), t) for t in (0, 0.25, 0.5, 0.75, 0.999))
    refined = optimize.minimize(score, np.array(best[1]), method="Powell",
                                options={"maxfev": 2500, "xtol": 1e-6, "ftol": 1e-9})
    row = [float(v) for v in refined.x]
    return row if worst(row, e) < best[0] else best[1]


def fit_with(e, extra):
    """Weighted least squares on x(z_k) = k over a grid of means: with
    T2 = T3 = 0 the model is linear in T0, T1 and the 16 cubic entries."""
    rows, rhs, wts = [], [], []
    for i in range(48):
        t = (i + 0.5) / 48
        lam = 2.0 ** (e - 4) * (1 + t)
        ks, z, w = crossings(lam)
        if extra is not None:
            ks, z, w = extra(ks, z, w)
        sq = np.sqrt(lam)
        cols = [np.ones_like(z), t * np.ones_like(z)]
        for k in range(4):
            for j in range(4):
                cols.append(z ** (k + 1) * t ** j * sq)
        rows.append(np.stack(cols, axis=1))
        rhs.append(ks - (1.0 + lam))
        wts.append(w)
    X = np.concatenate(rows)
    y = np.concatenate(rhs)
    w = np.concatenate(wts)
    beta, *_ = np.linalg.lstsq(X * w[:, None], y * w, rcond=None)
    return [beta[0], beta[1], 0.0, 0.0] + list(beta[2:])


def tv_distance(row, lam, t):
    """Exact up to the grid: x is taken linear between grid points of z and
    the normal mass of each piece is split where x crosses an integer."""
    z = np.linspace(-9.0, 9.0, 36001)
    x = np.maximum(0.0, transform(row, lam, t, z))
    mass = np.diff(special.ndtr(z))
    x0, x1 = x[:-1], x[1:]
    k0, k1 = np.floor(x0), np.floor(x1)
    kmax = int(max(x.max(), lam + 40 * np.sqrt(lam) + 40)) + 2
    probs = np.zeros(kmax + 1)
    same = k0 == k1
    np.add.at(probs, np.minimum(k0[same], kmax).astype(int), mass[same])
    for i in np.nonzero(~same)[0]:
        a, b = x0[i], x1[i]
        lo, hi = (a, b) if a < b else (b, a)
        ks = np.arange(np.floor(lo), np.floor(hi) + 1)
        # the fraction of the piece on which floor(x) = k
        frac = (np.minimum(ks + 1, hi) - np.maximum(ks, lo)) / (hi - lo)
        np.add.at(probs, np.minimum(ks, kmax).astype(int), mass[i] * frac)
    probs[0] += special.ndtr(z[0])
    probs[min(int(np.floor(x[-1])), kmax)] += 1 - special.ndtr(z[-1])
    ks = np.arange(0, kmax + 1)
    exact = stats.poisson.pmf(ks, lam)
    return 0.5 * (np.abs(probs - exact).sum() + max(0.0, 1.0 - exact.sum()))


def worst(row, e, show=False):
    out = 0.0
    for i in range(17):
        t = i / 16 if i < 16 else 1 - 2 ** -20
        lam = 2.0 ** (e - 4) * (1 + t) if e < 17 else 8192.0 * (1 + t)
        d = tv_distance(row, lam, t)
        if show:
            print("   mean %.6g  %.3g" % (lam, d))
        out = max(out, d)
    return out


def hexd(v):
    return float(v).hex()


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "stats/rng/poisson_v_rows.h"
    rows = [ROW0] + [fit_row(e) for e in range(1, 17)] + [ROW17]
    for e, row in enumerate(rows):
        print("row %2d  worst total-variation distance %.3g" % (e, worst(row, e)))
    for e in range(1, 17):
        lam = 2.0 ** (e - 4)
        below = transform(rows[e - 1], lam, 1.0, Z)
        above = transform(rows[e], lam, 0.0, Z)
        print("edge %2d  largest jump %.3g" % (e, np.max(np.abs(below - above) * W)))
    with open(path, "w") as f:
        f.write("// Generated by tools/gen/poisson_v_rows.py; not edited by hand.\n")
        f.write("// Per-octave coefficients of the per-element-mean Poisson transform:\n")
        f.write("// row e serves 2^(e-4) <= mean < 2^(e-3), row 17 every mean from 2^13.\n")
        f.write("#pragma once\n\nnamespace qor_rng::dist {\n\n")
        f.write("inline constexpr double kPoissonVRows[18][20] = {\n")
        for row in rows:
            f.write("    {" + ", ".join(hexd(v) for v in row) + "},\n")
        f.write("};\n\n}  // namespace qor_rng::dist\n")


if __name__ == "__main__":
    main()
