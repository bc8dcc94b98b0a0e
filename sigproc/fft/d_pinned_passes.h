// The double engine's twiddled passes with every addition's operand order
// fixed, so that the steps may be issued in any order without changing a bit.
//
// When both operands of an addpd are NaN the result is the first (the
// destination) operand's NaN: which NaN, sign and payload, an output carries
// depends on the operand order of each addition, which the compiler otherwise
// picks per copy of a loop. Here each addition goes through `sum<Swap>`, whose
// destination is fixed by an asm statement, and an order word (one bit per
// addition of a step, in the order listed below) says which operand is the
// destination. Subtractions have a fixed order; the products are of finite
// twiddles and roots, so their order never shows.
//
// Additions of a radix-4 step (bit: addition):
//   0-2  the twiddle product of leg 1, 2, 3 (forward: imaginary part, inverse: real part)
//   3-4  t0 = a0 + a2 (re, im)        5-6  t2 = a1 + a3 (re, im)
//   7-8  y0 = t0 + t2 (re, im)        9    y1's addition   10  y3's addition
// Additions of a radix-8 step:
//   0-6  the twiddle product of leg 1 .. 7
//   7-14 s04, s26, s15, s37 (re, im each)   15-16 E0   17-18 O0
//   19-22 the additions of E1, E3, O1, O3   23-24 of the rotations U, V
//   25-26 y0   27-28 y1   29-30 y3   31 y2's addition   32 y6's addition
// A set bit: the second operand as written is the destination.
//
// The shape: each twiddle lane is read once and held in a register for both
// of its products, and a radix-8 step forms its odd half (legs at phases 1,
// 5, 3, 7) before the even legs are read.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "sigproc/fft/butterflies.h"
#include "sigproc/fft/units.h"

namespace sigp_double_pinned {

using Lane = sigp_lanes::D2;
using Cv = sigp_lanes::Cv<Lane>;

// a + b with a as the destination, or b + a with b as the destination.
template <bool Swap>
[[gnu::always_inline]] inline Lane sum(Lane a, Lane b) {
  if constexpr (Swap) {
    __asm__("addpd %1, %0" : "+x"(b.v) : "x"(a.v));
    return b;
  } else {
    __asm__("addpd %1, %0" : "+x"(a.v) : "x"(b.v));
    return a;
  }
}

template <uint64_t Order, int I>
inline constexpr bool kSwap = ((Order >> I) & 1) != 0;

// The value of v, made opaque so it stays in the register it was loaded into.
[[gnu::always_inline]] inline void hold(Lane& v) { __asm__("" : "+x"(v.v)); }

// Leg a times its twiddle (c, d) (forward) or conj (inverse); addition I.
template <uint64_t Order, int I, bool Inverse>
[[gnu::always_inline]] inline Cv twiddle(Cv a, const double* w) {
  Lane c = Lane::load_aligned(w), d = Lane::load_aligned(w + 2);
  hold(c);
  hold(d);
  if (Inverse) return {sum<kSwap<Order, I>>(a.re * c, a.im * d), a.im * c - a.re * d};
  return {a.re * c - a.im * d, sum<kSwap<Order, I>>(a.im * c, a.re * d)};
}

template <uint64_t Order, int I>
[[gnu::always_inline]] inline Cv add(Cv a, Cv b) {
  return {sum<kSwap<Order, I>>(a.re, b.re), sum<kSwap<Order, I + 1>>(a.im, b.im)};
}
inline Cv sub(Cv a, Cv b) { return {a.re - b.re, a.im - b.im}; }
// a - i b and a + i b; addition I.
template <uint64_t Order, int I>
[[gnu::always_inline]] inline Cv sub_i(Cv a, Cv b) {
  return {sum<kSwap<Order, I>>(a.re, b.im), a.im - b.re};
}
template <uint64_t Order, int I>
[[gnu::always_inline]] inline Cv add_i(Cv a, Cv b) {
  return {a.re - b.im, sum<kSwap<Order, I>>(a.im, b.re)};
}

// The radix-4 step at `at` (legs at at + rev4(r) L) of the shared twiddled pass.
template <uint64_t Order, bool Inverse, typename Source, typename Sink>
[[gnu::always_inline]] inline void step4(const Source& in, const Sink& out, int64_t at, int64_t L,
                                         const double* w) {
  const Cv a0 = in.unit(at);
  const Cv a1 = twiddle<Order, 0, Inverse>(in.unit(at + 2 * L), w);
  const Cv a2 = twiddle<Order, 1, Inverse>(in.unit(at + L), w + 4);
  const Cv a3 = twiddle<Order, 2, Inverse>(in.unit(at + 3 * L), w + 8);
  const Cv t0 = add<Order, 3>(a0, a2), t1 = sub(a0, a2);
  const Cv t2 = add<Order, 5>(a1, a3), t3 = sub(a1, a3);
  out.put(at, add<Order, 7>(t0, t2));
  out.put(at + 2 * L, sub(t0, t2));
  if (Inverse) {
    out.put(at + L, add_i<Order, 9>(t1, t3));
    out.put(at + 3 * L, sub_i<Order, 10>(t1, t3));
  } else {
    out.put(at + L, sub_i<Order, 9>(t1, t3));
    out.put(at + 3 * L, add_i<Order, 10>(t1, t3));
  }
}

// The radix-8 step at `at` (legs at at + rev8(r) L): the radix-8 butterfly of
// butterflies.h, the odd half first.
template <uint64_t Order, bool Inverse, typename Rotation, typename Source, typename Sink>
[[gnu::always_inline]] inline void step8(const Source& in, const Sink& out, int64_t at, int64_t L,
                                         const double* w) {
  // Leg r (phase r) sits at rev8(r) L and takes record pair r - 1.
  const Cv A1 = twiddle<Order, 0, Inverse>(in.unit(at + 4 * L), w);
  const Cv A5 = twiddle<Order, 4, Inverse>(in.unit(at + 5 * L), w + 16);
  const Cv A3 = twiddle<Order, 2, Inverse>(in.unit(at + 6 * L), w + 8);
  const Cv A7 = twiddle<Order, 6, Inverse>(in.unit(at + 7 * L), w + 24);
  const Cv s15 = add<Order, 11>(A1, A5), d15 = sub(A1, A5);
  const Cv s37 = add<Order, 13>(A3, A7), d37 = sub(A3, A7);
  const Cv O0 = add<Order, 17>(s15, s37), O2 = sub(s15, s37);
  Cv O1, O3;
  if (Inverse) {
    O1 = add_i<Order, 21>(d15, d37), O3 = sub_i<Order, 22>(d15, d37);
  } else {
    O1 = sub_i<Order, 21>(d15, d37), O3 = add_i<Order, 22>(d15, d37);
  }
  Cv U, V;
  Rotation::template rotate<Order, Inverse>(O1, O3, U, V);
  const Cv A0 = in.unit(at);
  const Cv A4 = twiddle<Order, 3, Inverse>(in.unit(at + L), w + 12);
  const Cv A2 = twiddle<Order, 1, Inverse>(in.unit(at + 2 * L), w + 4);
  const Cv A6 = twiddle<Order, 5, Inverse>(in.unit(at + 3 * L), w + 20);
  const Cv s04 = add<Order, 7>(A0, A4), d04 = sub(A0, A4);
  const Cv s26 = add<Order, 9>(A2, A6), d26 = sub(A2, A6);
  const Cv E0 = add<Order, 15>(s04, s26), E2 = sub(s04, s26);
  Cv E1, E3;
  if (Inverse) {
    E1 = add_i<Order, 19>(d04, d26), E3 = sub_i<Order, 20>(d04, d26);
  } else {
    E1 = sub_i<Order, 19>(d04, d26), E3 = add_i<Order, 20>(d04, d26);
  }
  out.put(at, add<Order, 25>(E0, O0));
  out.put(at + 4 * L, sub(E0, O0));
  out.put(at + L, add<Order, 27>(E1, U));
  out.put(at + 5 * L, sub(E1, U));
  out.put(at + 3 * L, add<Order, 29>(E3, V));
  out.put(at + 7 * L, sub(E3, V));
  if (Inverse) {
    out.put(at + 2 * L, add_i<Order, 31>(E2, O2));
    out.put(at + 6 * L, sub_i<Order, 32>(E2, O2));
  } else {
    out.put(at + 2 * L, sub_i<Order, 31>(E2, O2));
    out.put(at + 6 * L, add_i<Order, 32>(E2, O2));
  }
}

// The radix-8 butterfly alone on legs A0..A7 (already twiddled, or the
// first pass's inputs), with the additions numbered as in a radix-8 step
// (7 to 32).
template <uint64_t Order, bool Inverse, typename Rotation>
[[gnu::always_inline]] inline void butterfly8(const Cv A[8], Cv Y[8]) {
  const Cv s04 = add<Order, 7>(A[0], A[4]), d04 = sub(A[0], A[4]);
  const Cv s26 = add<Order, 9>(A[2], A[6]), d26 = sub(A[2], A[6]);
  const Cv s15 = add<Order, 11>(A[1], A[5]), d15 = sub(A[1], A[5]);
  const Cv s37 = add<Order, 13>(A[3], A[7]), d37 = sub(A[3], A[7]);
  const Cv E0 = add<Order, 15>(s04, s26), E2 = sub(s04, s26);
  const Cv O0 = add<Order, 17>(s15, s37), O2 = sub(s15, s37);
  Cv E1, E3, O1, O3;
  if (Inverse) {
    E1 = add_i<Order, 19>(d04, d26), E3 = sub_i<Order, 20>(d04, d26);
    O1 = add_i<Order, 21>(d15, d37), O3 = sub_i<Order, 22>(d15, d37);
  } else {
    E1 = sub_i<Order, 19>(d04, d26), E3 = add_i<Order, 20>(d04, d26);
    O1 = sub_i<Order, 21>(d15, d37), O3 = add_i<Order, 22>(d15, d37);
  }
  Cv U, V;
  Rotation::template rotate<Order, Inverse>(O1, O3, U, V);
  Y[0] = add<Order, 25>(E0, O0);
  Y[4] = sub(E0, O0);
  Y[1] = add<Order, 27>(E1, U);
  Y[5] = sub(E1, U);
  Y[3] = add<Order, 29>(E3, V);
  Y[7] = sub(E3, V);
  Y[2] = Inverse ? add_i<Order, 31>(E2, O2) : sub_i<Order, 31>(E2, O2);
  Y[6] = Inverse ? sub_i<Order, 32>(E2, O2) : add_i<Order, 32>(E2, O2);
}

// The eighth-turn rotations of butterflies.h with their two additions (23, 24).
// Root::value is the constant k.
template <typename Root>
struct MultiplyFirst {  // the radix passes
  template <uint64_t Order, bool Inverse>
  [[gnu::always_inline]] static void rotate(Cv u, Cv v, Cv& U, Cv& V) {
    const Lane k = Lane::splat(Root::value), minus_k = Lane::splat(-Root::value);
    const Lane p = k * u.re, q = k * u.im, r = minus_k * v.re, t = minus_k * v.im;
    if (Inverse) {
      U = {p - q, sum<kSwap<Order, 23>>(q, p)};
      V = {sum<kSwap<Order, 24>>(r, t), t - r};
    } else {
      U = {sum<kSwap<Order, 23>>(p, q), q - p};
      V = {r - t, sum<kSwap<Order, 24>>(t, r)};
    }
  }
};
template <typename Root>
struct SumFirst {  // the column passes and the first pass
  template <uint64_t Order, bool Inverse>
  [[gnu::always_inline]] static void rotate(Cv u, Cv v, Cv& U, Cv& V) {
    const Lane k = Lane::splat(Root::value), minus_k = Lane::splat(-Root::value);
    if (Inverse) {
      U = {(u.re - u.im) * k, sum<kSwap<Order, 23>>(u.re, u.im) * k};
      V = {sum<kSwap<Order, 24>>(v.re, v.im) * minus_k, (v.im - v.re) * minus_k};
    } else {
      U = {sum<kSwap<Order, 23>>(u.re, u.im) * k, (u.im - u.re) * k};
      V = {(v.re - v.im) * minus_k, sum<kSwap<Order, 24>>(v.re, v.im) * minus_k};
    }
  }
};
struct RadixRoot {
  static constexpr double value = sigp_lanes::kDoubleRadixRoot;
};
struct ColumnRoot {
  static constexpr double value = sigp_lanes::kDoubleColumnRoot;
};
using RadixRotation = MultiplyFirst<RadixRoot>;
using FirstRotation = SumFirst<RadixRoot>;  // the first pass
using ColumnRotation = SumFirst<ColumnRoot>;

// The pass of sigp_lanes::twiddled_pass (bit-reversed legs, all columns) with
// these steps.
template <int R, uint64_t Order, bool Inverse, typename Rotation, typename Source, typename Sink>
inline void twiddled_pass(const Source& source, int64_t n, int64_t L, const double* records,
                          const Sink& sink) {
  const Source in = source;
  const Sink out = sink;
  for (int64_t B = 0; B < n; B += R * L) {
    const double* w = records;
    for (int64_t j = 0; j < L; j += 2, w += 4 * (R - 1)) {
      if constexpr (R == 4) {
        step4<Order, Inverse>(in, out, B + j, L, w);
      } else {
        step8<Order, Inverse, Rotation>(in, out, B + j, L, w);
      }
    }
  }
}

// The order words of the six pass copies of one plan run: the radix-8 and
// radix-4 passes of the chunked leading passes, of the in-place passes and of
// the last pass.
struct PassOrders {
  uint64_t chunk8, chunk4, middle8, middle4, last8, last4;
};

// sigp_lanes::run_twiddled_passes for the double engine with these passes:
// the same plan, the same chunking, each value formed as there.
template <PassOrders O, bool Inverse, typename Sink>
[[gnu::always_inline]] inline void run_twiddled_passes(double* area, int64_t n, const int* radix, int passes, int64_t L,
                                const double* records, const Sink& last) {
  using Units = sigp_lanes::UnitsOf<double>;
  using AreaSource = sigp_lanes::AreaSource<double>;
  using InPlaceSink = sigp_lanes::InPlaceSink<double>;
  constexpr int64_t chunk = Units::kChunkPoints;
  int first = 0;
  if (n > chunk) {
    int fused = 0;
    for (int64_t span = L; fused < passes - 1 && span * radix[fused] <= chunk; ++fused) {
      span *= radix[fused];
    }
    if (fused >= 2) {
      for (int64_t c = 0; c < n; c += chunk) {
        const AreaSource source{area + 2 * c};
        const InPlaceSink in_place{area + 2 * c};
        const double* w = records;
        int64_t span = L;
        for (int p = 0; p < fused; ++p) {
          if (radix[p] == 8) {
            twiddled_pass<8, O.chunk8, Inverse, RadixRotation>(source, chunk, span, w, in_place);
          } else {
            twiddled_pass<4, O.chunk4, Inverse, RadixRotation>(source, chunk, span, w, in_place);
          }
          w += 2 * span * (radix[p] - 1);
          span *= radix[p];
        }
      }
      for (; first < fused; ++first) {
        records += 2 * L * (radix[first] - 1);
        L *= radix[first];
      }
    }
  }
  const AreaSource source{area};
  const InPlaceSink in_place{area};
  for (int p = first; p < passes; ++p) {
    const bool final_pass = p == passes - 1;
    if (radix[p] == 8) {
      if (final_pass) {
        twiddled_pass<8, O.last8, Inverse, RadixRotation>(source, n, L, records, last);
      } else {
        twiddled_pass<8, O.middle8, Inverse, RadixRotation>(source, n, L, records, in_place);
      }
    } else {
      if (final_pass) {
        twiddled_pass<4, O.last4, Inverse, RadixRotation>(source, n, L, records, last);
      } else {
        twiddled_pass<4, O.middle4, Inverse, RadixRotation>(source, n, L, records, in_place);
      }
    }
    records += 2 * L * (radix[p] - 1);
    L *= radix[p];
  }
}

}  // namespace sigp_double_pinned
