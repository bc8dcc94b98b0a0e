// Double arc tangent r[i] = arctan(a[i]).
//
// Every kernel computes on y = |x| and puts the sign of x back.
//   low accuracy: v = 1/y above 1 (arctan y = pi/2 - arctan(1/y)), else v = y;
//     one polynomial of 20 terms in v^2; aligned frame of steps of eight;
//   high accuracy and enhanced performance: five intervals around the
//     reference points 0, 1/2, 1, 3/2 and infinity, the reduced argument
//     (y - c)/(1 + c y) (or -1/y) by one division, arctan of the reference
//     point in two parts (high accuracy) or one; 11 or 5 coefficients;
//     blocks of eight (high accuracy) or sixteen, then four, whose intervals
//     are counted on the high words, four elements to a register, and read
//     as rows of a table; then single elements, whose intervals are picked by blends.
// Arc tangent has no special element: infinities and NaNs come out of the
// same arithmetic, and nothing is reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/atan2/atan2_core.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------
// The five intervals (k = 4 .. 0, from small y up) end at the high words of
// 7/16, 11/16, 19/16 and 39/16; the reference point c_k enters as
// numerator (y - c) and denominator (c y + 1), or -1 and y for k = 0.
struct Intervals {
  int64_t bound_7_16, bound_11_16, bound_19_16, bound_39_16;
  double c1, c2, c3;          // the reference points 3/2, 1, 1/2 of k = 1, 2, 3
  double hi1, hi2, hi3, hi0;  // arctan of them, and pi/2 for k = 0
  double lo1, lo2, lo3, lo0;  // the low parts (high accuracy)
};

// arctan(r) = r + r Q(r^2) on the reduced interval: |r| up to just above
// 7/16 (the end of the interval k = 4, where r = y); the other intervals give
// |r| below 0.42.
struct HighAccuracy {
  double c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11;
};
// The same form with five coefficients, on the same reduced interval.
struct EnhancedPerformance {
  double c1, c2, c3, c4, c5;
};

// All of them in one record.
struct Constants {
  double half_pi;
  // Low accuracy, on v in [0, 1]: arctan(v)/v = 1 + c1 v^2 + ... + c19 v^38,
  // the low-accuracy polynomial of the two-argument arc tangent (coefficient
  // k is la[k], la[0] = 1).
  const double (&la)[20];
  Intervals iv;
  HighAccuracy ha;
  EnhancedPerformance ep;
};
constexpr Constants k{
    .half_pi = 1.5707963267948966,
    .la = qor_vm::atan2::kv.la,
    .iv =
        {
            .bound_7_16 = 0x3FDC0000,
            .bound_11_16 = 0x3FE60000,
            .bound_19_16 = 0x3FF30000,
            .bound_39_16 = 0x40038000,
            .c1 = 1.5,
            .c2 = 1.0,
            .c3 = 0.5,
            .hi1 = 0.982793723247329,
            .hi2 = 0.7853981633974483,
            .hi3 = 0.4636476090008061,
            .hi0 = 1.5707963267948966,
            .lo1 = 1.3903311031230998e-17,
            .lo2 = 3.061616997868383e-17,
            .lo3 = 2.2698777452961687e-17,
            .lo0 = 6.123233995736766e-17,
        },
    .ha =
        {
            .c1 = -0.3333333333333291,
            .c2 = 0.1999999999987137,
            .c3 = -0.1428571427204347,
            .c4 = 0.11111110384890255,
            .c5 = -0.09090886604129111,
            .c6 = 0.07691867780124478,
            .c7 = -0.06660987441918431,
            .c8 = 0.058330121300346816,
            .c9 = -0.049746277587675004,
            .c10 = 0.03648039840195557,
            .c11 = -0.016235650234303227,
        },
    .ep =
        {
            .c1 = -0.3333330281497627,
            .c2 = 0.19997700899147056,
            .c3 = -0.14228913431132378,
            .c4 = 0.10486136313595862,
            .c5 = -0.05807991340267073,
        },
};

// ---- Low accuracy --------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 y = magnitude(x);
  const U2 sign = sign_of(x);
  // 1/y where it is used, from 1 on, and 1/(1 + f) below with f the fraction
  // of y: the upper words raised to at least that of 1 by a signed maximum
  // (the lower words kept, their bound INT32_MIN), since 1/y of a zero or a
  // subnormal would raise divide-by-zero or overflow for a result that never
  // uses it. A NaN keeps its encoding.
  const I4 floor_of_one = {INT32_MIN, static_cast<int32_t>(0x3FF00000), INT32_MIN, static_cast<int32_t>(0x3FF00000)};
  const D2 q = 1.0 / reinterpret_cast<D2>(
                         _mm_max_epi32(reinterpret_cast<__m128i>(y), reinterpret_cast<__m128i>(floor_of_one)));
  // Above 1 up to inf (NaNs not).
  const I2 big = qor_vm::lanes::encoding_within(y, bits(1.0) + 1, bits(__builtin_inf()));
  const D2 v = pick(big, q, y);
  const D2 z = v * v;
  const D2 z2 = z * z;
  const D2 z4 = z2 * z2;
  const D2 t1 = (((k.la[19] * z4 + k.la[15]) * z4 + k.la[11]) * z4 + k.la[7]) * z4 + k.la[3];
  const D2 t2 = (((k.la[18] * z4 + k.la[14]) * z4 + k.la[10]) * z4 + k.la[6]) * z4 + k.la[2];
  const D2 t3 = (((k.la[17] * z4 + k.la[13]) * z4 + k.la[9]) * z4 + k.la[5]) * z4 + k.la[1];
  const D2 t4 = (((k.la[16] * z4 + k.la[12]) * z4 + k.la[8]) * z4 + k.la[4]) * z4 + 1.0;
  const D2 p = (t1 * z + t2) * z2 + t3 * z + t4;
  // pi/2 - v P above 1, v P below, with the sign of x.
  const D2 m = or_sign(v, sign ^ (as_unsigned(big) & kSignBit64));
  const D2 h = or_sign(pick(big, broadcast(k.half_pi), broadcast(0.0)), sign);
  // p first in the product, so that a NaN argument's result is p's NaN (without the sign)
  // whatever order the compiler would give the operands.
  return qor_vm::kernels::mul(p, m) + h;
}

// ---- High accuracy and enhanced performance ------------------------------------------------
// The reduced argument r and the interval's reference arc tangent hi (+ lo).
struct Reduced {
  D2 r, hi, lo;
};
QOR_ALWAYS_INLINE Reduced reduce(D2 y) {
  const I2 hw = high_word(y);
  const I2 above1 = hw > k.iv.bound_39_16;  // k = 0
  const I2 above2 = hw > k.iv.bound_19_16;  // k <= 1
  const I2 above3 = hw > k.iv.bound_11_16;  // k <= 2
  const I2 above4 = hw > k.iv.bound_7_16;   // k <= 3
  const D2 c = pick(above1, broadcast(1.0),
                    pick(above2, broadcast(k.iv.c1),
                         pick(above3, broadcast(k.iv.c2), pick(above4, broadcast(k.iv.c3), broadcast(0.0)))));
  Reduced p;
  p.hi = pick(above1, broadcast(k.iv.hi0),
              pick(above2, broadcast(k.iv.hi1),
                   pick(above3, broadcast(k.iv.hi2), pick(above4, broadcast(k.iv.hi3), broadcast(0.0)))));
  p.lo = pick(above1, broadcast(k.iv.lo0),
              pick(above2, broadcast(k.iv.lo1),
                   pick(above3, broadcast(k.iv.lo2), pick(above4, broadcast(k.iv.lo3), broadcast(0.0)))));
  // The mask is clear for k = 0: numerator 0 - 1, denominator 1 y + 0.
  const D2 numerator = pick(above1, broadcast(0.0), y) - c;
  const D2 denominator = c * y + pick(above1, broadcast(0.0), broadcast(1.0));
  p.r = numerator / denominator;
  return p;
}

// ---- The interval's row from the arguments' high words ---------------------------------------
// The interval of an element is counted on its high word (the number of
// thresholds it exceeds, 0 for k = 4 up to 4 for k = 0), and the values the blends of reduce() would give a vector of two
// elements are read as one row of a table of the 25 pairs of counts: the
// reference point c, hi and lo, the mask that keeps y (clear for k = 0) and
// the denominator's 1 (0 for k = 0). The vector arithmetic then has no
// comparison and no blend left.
struct Row {
  D2 c, hi, lo;
  U2 keep;
  D2 one;
};
struct Rows {
  Row at[25];  // at[5 * count of the first element + count of the second]
};
constexpr Rows make_rows() {
  const double c[5] = {0.0, k.iv.c3, k.iv.c2, k.iv.c1, 1.0};
  const double hi[5] = {0.0, k.iv.hi3, k.iv.hi2, k.iv.hi1, k.iv.hi0};
  const double lo[5] = {0.0, k.iv.lo3, k.iv.lo2, k.iv.lo1, k.iv.lo0};
  const uint64_t keep[5] = {~0ull, ~0ull, ~0ull, ~0ull, 0};
  const double one[5] = {1.0, 1.0, 1.0, 1.0, 0.0};
  Rows rows{};
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 5; ++j) {
      Row& row = rows.at[5 * i + j];
      row.c = D2{c[i], c[j]};
      row.hi = D2{hi[i], hi[j]};
      row.lo = D2{lo[i], lo[j]};
      row.keep = U2{keep[i], keep[j]};
      row.one = D2{one[i], one[j]};
    }
  }
  return rows;
}
alignas(64) constexpr Rows kRows = make_rows();

// The reduced argument from a row: the operations of reduce() on the same
// values.
QOR_ALWAYS_INLINE D2 reduced_from_row(D2 x, const Row& row) {
  const D2 y = magnitude(x);
  const D2 numerator = from_bits(bits(y) & row.keep) - row.c;
  const D2 denominator = row.c * y + row.one;
  return numerator / denominator;
}

// The formulas with the interval's values from a row: the same operations
// as ha_formula and ep_formula on the same values.
QOR_ALWAYS_INLINE D2 ha_from_row(D2 x, const Row& row) {
  const D2 r = reduced_from_row(x, row);
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * r) + row.lo) + r) + row.hi, sign_of(x));
}

QOR_ALWAYS_INLINE D2 ep_from_row(D2 x, const Row& row) {
  const D2 r = reduced_from_row(x, row);
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = ((k.ep.c5 * w + k.ep.c3) * w + k.ep.c1) * z + (k.ep.c4 * w + k.ep.c2) * w;
  return or_sign(((q * r) + r) + row.hi, sign_of(x));
}

// The counts of the four elements of two vectors at once, on their
// magnitudes' high words gathered into one register: each comparison that
// holds adds -1, so a lane holds minus its count.
QOR_ALWAYS_INLINE __m128i negated_counts(D2 y0, D2 y1) {
  const __m128i hw = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(y0), _mm_castpd_ps(y1), 0xDD));
  auto above = [&](int64_t bound) { return _mm_cmpgt_epi32(hw, _mm_set1_epi32(static_cast<int32_t>(bound))); };
  return _mm_add_epi32(_mm_add_epi32(above(k.iv.bound_7_16), above(k.iv.bound_11_16)),
                       _mm_add_epi32(above(k.iv.bound_19_16), above(k.iv.bound_39_16)));
}

// The byte offsets in kRows of the rows of up to four vectors from the
// negated counts of their pairs of vectors: the counts narrowed to 16 bits
// and each vector's two weighted by -5 and -1 rows and added by one
// multiply-add, vector v's offset in lane v.
QOR_ALWAYS_INLINE __m128i row_offsets(__m128i counts01, __m128i counts23) {
  constexpr int16_t kFirst = -5 * static_cast<int16_t>(sizeof(Row));
  constexpr int16_t kSecond = -static_cast<int16_t>(sizeof(Row));
  return _mm_madd_epi16(_mm_packs_epi32(counts01, counts23),
                        _mm_setr_epi16(kFirst, kSecond, kFirst, kSecond, kFirst, kSecond, kFirst, kSecond));
}

QOR_ALWAYS_INLINE const Row& row_at(uint32_t offset) {
  return *reinterpret_cast<const Row*>(reinterpret_cast<const unsigned char*>(&kRows) + offset);
}

// A whole unit of Max elements through formula(x, row), its arguments loaded
// before any result is stored (r may be a).
template <int32_t Max, typename Formula>
QOR_ALWAYS_INLINE void rows_unit(int32_t i, const double* a, double* r, Formula formula) {
  using M = qor_vm::lanes::Memory<D2>;
  constexpr int32_t kVectors = Max / 2;
  static_assert(kVectors % 2 == 0);
  D2 x[kVectors];
  const Row* row[kVectors];
  for (int32_t v = 0; v < kVectors; ++v) x[v] = M::load(a + i + 2 * v);
  for (int32_t v = 0; v < kVectors; v += 4) {
    const __m128i counts01 = negated_counts(magnitude(x[v]), magnitude(x[v + 1]));
    if constexpr (kVectors % 4 == 0) {
      const __m128i offsets = row_offsets(counts01, negated_counts(magnitude(x[v + 2]), magnitude(x[v + 3])));
      row[v] = &row_at(static_cast<uint32_t>(_mm_cvtsi128_si32(offsets)));
      row[v + 1] = &row_at(static_cast<uint32_t>(_mm_extract_epi32(offsets, 1)));
      row[v + 2] = &row_at(static_cast<uint32_t>(_mm_extract_epi32(offsets, 2)));
      row[v + 3] = &row_at(static_cast<uint32_t>(_mm_extract_epi32(offsets, 3)));
    } else {
      const __m128i offsets = row_offsets(counts01, counts01);
      row[v] = &row_at(static_cast<uint32_t>(_mm_cvtsi128_si32(offsets)));
      row[v + 1] = &row_at(static_cast<uint32_t>(_mm_extract_epi32(offsets, 1)));
    }
  }
  D2 y[kVectors];
  for (int32_t v = 0; v < kVectors; ++v) y[v] = formula(x[v], *row[v]);
  for (int32_t v = 0; v < kVectors; ++v) M::store(r + i + 2 * v, y[v]);
}

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * p.r) + p.lo) + p.r) + p.hi, sign_of(x));
}

QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = ((k.ep.c5 * w + k.ep.c3) * w + k.ep.c1) * z + (k.ep.c4 * w + k.ep.c2) * w;
  return or_sign(((q * p.r) + p.r) + p.hi, sign_of(x));
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dAtan_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<HeadToBoundary<2>, Blocks<8>, Blocks<2>, Rest<2>>(
        n, a, [&](auto unit) { pure<D2>(unit, a, r, QOR_LANES_FN(la_formula), Fill::kPad, 0.75); });
  });
}

extern "C" void qor_zam_kernel_dAtan_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<Blocks<8>, Blocks<4>, Elements>(n, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, QOR_LANES_FN(ha_from_row));
      } else {
        pure<D2>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0);
      }
    });
  });
}

extern "C" void qor_zam_kernel_dAtan_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<Blocks<16>, Blocks<4>, Elements>(n, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, QOR_LANES_FN(ep_from_row));
      } else {
        pure<D2>(unit, a, r, QOR_LANES_FN(ep_formula), Fill::kBroadcast, 0.0);
      }
    });
  });
}

// Accuracy: the error bound of each slot in ulps, the largest error over the hard cases
// and over random arguments against MPFR (the long sweep's sample and the
// random-argument audit's), rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 4.1},
                                                        {qor_vm::accuracy::kHA, 0.85},
                                                        {qor_vm::accuracy::kEP, 9.66e+06}};
QOR_VM_ACCURACY(d, Atan, kAccuracyBounds, {}, {}, {})

QOR_VM_FAMILY(d, Atan, UNARY, qor_zam_kernel_dAtan_LA, qor_zam_kernel_dAtan_HA, qor_zam_kernel_dAtan_EP, 30.53f,
              35.93f, 22.82f)
