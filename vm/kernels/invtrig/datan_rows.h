// What the double arc tangent kernels share (datan.cpp, datan_ha.cpp): the
// constants, the reduction to the five intervals, and the blocks whose
// intervals are read as rows of a table.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/atan2/atan2_core.h"

namespace qor_vm::datan {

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
inline constexpr Constants k{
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

// The polynomials' relative errors against arctan r, measured in MPFR with
// the coefficients as stored, on r up to 7/16 and the 2^-20 the high-word
// comparison lets y above it (interval k = 4, r = y; the others give |r|
// below 0.42); low accuracy is the two-argument arc tangent's polynomial.
inline constexpr accuracy::Fit kFits[] = {
    qor_vm::atan2::kLaFit,
    {"ha: arctan r on r", {0.0, 0x1.c0002p-2}, 8.9e-18, accuracy::Fit::kRelative, nullptr},
    {"ep: arctan r on r", {0.0, 0x1.c0002p-2}, 1.3e-9, accuracy::Fit::kRelative, nullptr},
};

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
alignas(64) inline constexpr Rows kRows = make_rows();

// The reduced argument from a row: the operations of reduce() on the same
// values.
QOR_ALWAYS_INLINE D2 reduced_from_row(D2 x, const Row& row) {
  const D2 y = magnitude(x);
  const D2 numerator = from_bits(bits(y) & row.keep) - row.c;
  const D2 denominator = row.c * y + row.one;
  return numerator / denominator;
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

// The call of the vector kernels, under the mode rule: blocks of Block
// elements, then of four, through from_row(x, row), and a last element
// through formula(x).
template <int32_t Block, typename FromRow, typename Formula>
QOR_ALWAYS_INLINE void rows_kernel(int32_t n, const double* a, double* r, FromRow from_row, Formula formula) {
  kernel_call<Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<Blocks<Block>, Blocks<4>, Elements>(n, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, from_row);
      } else {
        pure<D2>(unit, a, r, formula, Fill::kBroadcast, 0.0);
      }
    });
  });
}

}  // namespace qor_vm::datan
