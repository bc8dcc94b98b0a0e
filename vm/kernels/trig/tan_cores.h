// The arithmetic of the scalar tangent routines, written once over the lane
// type (double for the routines themselves, D2 for the kernels that hand
// them whole blocks): the tangent against its 32 expansions, on the large
// reduction modulo pi/2 of the sine and cosine routines. The vector forms
// give, lane by lane, the bits of the one-lane form.
#pragma once

#include <cstdint>

#include "vm/kernels/trig/tan_table.h"
#include "vm/shared/sincos/trig_cores.h"

namespace qor_vm::trig_cores {

// ---- Tangent against its 32 expansions ----------------------------------------------------------
struct TanConstants {
  double thirty_two_over_pi;
  double shifter;     // 1.5 2^52: rounds to an integer
  double shifter16;   // 1.5 2^56: rounds to a multiple of 16
  double a1, a2, a3;  // pi/32 for the offset from a_j (35, 35, 53 bits)
  double b1, b2, b3;  // pi/32 for the distance to a multiple of pi/2 (39, 39, 53 bits)
  double b2_neg;      // -(b2 + b3) rounded
};
inline constexpr TanConstants kTan{
    .thirty_two_over_pi = 10.185916357881302,
    .shifter = 6755399441055744.0,
    .shifter16 = 108086391056891904.0,
    .a1 = 0.09817477042452083,
    .a2 = 1.6020900947399724e-13,
    .a3 = 6.6018744168671423e-25,
    .b1 = 0.098174770424748203,
    .b2 = -6.7164665968614437e-14,
    .b3 = 3.9801982271943437e-26,
    .b2_neg = 6.7164665968574641e-14,
};
inline constexpr uint64_t kDivisorMask = 0xFFFFFFFFFFFC0000ull;

// The fields of the expansion of each lane.
template <typename V>
struct TanRow {
  V c[16];  // c[k]: coefficient of degree k (2 .. 15)
  V value, value_tail, slope_lead, slope_tail, pole;
  UWord<V> mask;
};

inline constexpr int kTanDegrees[14] = {8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7};

inline void tan_row(uint64_t index, TanRow<double>& out) {
  const trig_tables::ZamTanExpansion& E = trig_tables::ZamTanTable32[index];
  for (int f = 0; f < 14; ++f) out.c[kTanDegrees[f]] = E.coefficient[f];
  out.value = E.value;
  out.value_tail = E.value_tail;
  out.slope_lead = E.slope_lead;
  out.slope_tail = E.slope_tail;
  out.pole = E.pole;
  out.mask = E.pole_mask;
}
inline void tan_row(U2 index, TanRow<D2>& out) {
  const trig_tables::ZamTanExpansion& P = trig_tables::ZamTanTable32[index[0]];
  const trig_tables::ZamTanExpansion& Q = trig_tables::ZamTanTable32[index[1]];
  const auto both = [](const double& p, const double& q) {
    return D2(_mm_loadh_pd(_mm_load_sd(&p), &q));
  };
  for (int f = 0; f < 14; ++f) out.c[kTanDegrees[f]] = both(P.coefficient[f], Q.coefficient[f]);
  out.value = both(P.value, Q.value);
  out.value_tail = both(P.value_tail, Q.value_tail);
  out.slope_lead = both(P.slope_lead, Q.slope_lead);
  out.slope_tail = both(P.slope_tail, Q.slope_tail);
  out.pole = both(P.pole, Q.pole);
  out.mask = U2{P.pole_mask, Q.pole_mask};
}

// tan x for finite x with |x| >= 2^-252: from 12800 up the large reduction
// first; then the row (16 q + j) mod 32 of j = rint(x 32/pi), the offset
// r + rl from a_j and, in pole rows, the reciprocal of the distance to the
// nearest multiple of pi/2 as a 17-bit head rh plus a first-order term.
//
// tan_from takes x already reduced: the remainder x + lo of quadrant q (x
// itself, 0 and 0 below 12800).
template <typename V>
inline V tan_from(V x, V lo, UWord<V> q) {
  const V t = x * kTan.thirty_two_over_pi;
  const V s1 = t + kTan.shifter;
  const V j = s1 - kTan.shifter;
  const V s2 = t + kTan.shifter16;
  const V J = s2 - kTan.shifter16;
  TanRow<V> E;
  tan_row((q * 16u + (bits(s1) & 0xFFFFFFFFu)) & 31u, E);

  // Offset from a_j, and distance to the nearest multiple of pi/2.
  const V ta = x - j * kTan.a1;
  const V r = ta - j * kTan.a2;
  const V rl = (((ta - r) - j * kTan.a2) - j * kTan.a3) + lo;
  const V tb = x - J * kTan.b1;
  const V w = tb - J * kTan.b2;
  const V wl = (((tb - w) - J * kTan.b2) - J * kTan.b3) + lo;
  const V wh = as_value<V>(bits(J * kTan.b2_neg + tb) & kDivisorMask);
  const V y = 1.0 / wh;
  const V rh = as_value<V>(bits(y) & E.mask);

  // The expansion beyond its linear part, split Horner in r^2, r^4 and r^8.
  const V* c = E.c;
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r5 = r * r4;
  const V r8 = r4 * r4;
  const V U1 = ((c[3] * r + c[2]) * r2 + c[4] * r4) + ((c[6] * r + c[5]) + c[7] * r2) * r5;
  const V V1 = (((c[9] * r + c[8]) + (c[11] * r + c[10]) * r2) + c[12] * r4) +
               ((c[14] * r + c[13]) + c[15] * r2) * r5;
  V P = U1 + r8 * V1;

  // Linear part and value at a_j, the pole term, with their error terms.
  const V L0 = r * E.slope_lead;
  const V L1 = r * E.slope_tail;
  const V S = L1 + L0;
  V err = L1 + (L0 - S);
  err = err + (E.slope_lead + E.slope_tail) * rl;
  // The pole reciprocal's head rh minus the value: in pole rows the
  // difference needs more bits than a double holds, so its rounding error
  // joins the error terms (without it the result misses by up to 1.3 ulps).
  const V X = rh - E.value;
  const V M = S - X;
  err = err + E.value_tail;
  err = err - ((rh - X) - E.value);
  P = P + err;
  P = P + (S - (X + M));
  const V eps = (1.0 - rh * wh) - y * ((w - wh) + wl);
  P = P - (E.pole * y) * eps;
  return M + P;
}

// The large-argument test of the tangent: |x| >= 12800.
template <typename V>
inline auto tan_large(V x) {
  return ((bits(x) & kAbsMask) >> 48) >= 0x40C9u;
}

template <typename V>
inline V tan_core(V x) {
  using U = UWord<V>;
  const auto large = tan_large(x);
  V lo{};
  U q{};
  if (!no_lane(large)) {
    V p0, p1;
    const U quadrant = reduce_large(x, p0, p1);
    x = choose(large, p0, x);
    lo = choose(large, p1, V{});
    q = select_word(large, quadrant, U{});
  }
  return tan_from(x, lo, q);
}

}  // namespace qor_vm::trig_cores
