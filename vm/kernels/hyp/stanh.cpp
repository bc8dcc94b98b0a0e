// Float hyperbolic tangent r[i] = tanh(a[i]).
//
// The argument is widened to double; the exponent and the leading fraction
// bits of its float encoding select an interval, whose minimax polynomial in
// |x| itself is evaluated in double (|x| taken as 0 beyond 10, so that the
// last record's constant 1 is exact and an infinity never meets a zero
// coefficient; a group of finite arguments skips the cut, which changes
// nothing there), the sign of x put back, and the result rounded to float.
//   high accuracy: 27 intervals (4 a binade from 1/8, [8, 10), beyond), degree 6;
//   low accuracy: 134 intervals (16 a binade from 1/32), degree 3;
//   enhanced performance: the same intervals, degree 1.
// Infinities and NaNs are settled by the mask select (+-1, or the NaN made
// quiet as the conversions leave it).
// Groups of four (eight side by side in the low-accuracy and
// enhanced-performance kernels; in the high-accuracy one thirty-two where
// they fit, then sixteen), then
// single elements. Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/held.h"
#include "vm/kernels/hyp/tanh_common.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// One kernel's table: records of Width doubles, a polynomial of Degree,
// records chosen by ((encoding & mask) - start) >> shift limited to 0 .. last.
struct TableShape {
  const double* records;
  int width, degree;
  int32_t mask, start, shift, last;
};
constexpr TableShape kHigh{tables::tanh_s_ha_records, 8, 6, 0x7FE00000, 0x3DE00000, 21, 26};
constexpr TableShape kLow{tables::tanh_s_la_records, 4, 3, 0x7FF80000, 0x3CF80000, 19, 133};
constexpr TableShape kEnhanced{tables::tanh_s_ep_records, 2, 1, 0x7FF80000, 0x3CF80000, 19, 133};

// The records of the four lanes of x: min(max(((w & mask) - start) >> shift,
// 0), last) for each encoding w, formed side by side in one vector (max and
// min in place of tests and branches) and read out as byte offsets.
template <const TableShape& shape>
QOR_ALWAYS_INLINE void records_of(F4 x, RowPair& low, RowPair& high) {
  static_assert(shape.width == 2 || shape.width == 4 || shape.width == 8);
  constexpr int kRecordShift = shape.width == 2 ? 4 : shape.width == 4 ? 5 : 6;  // log2 of the record's bytes
  const __m128i field = _mm_sub_epi32(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(shape.mask)),
                                      _mm_set1_epi32(shape.start));
  const __m128i k = _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(field, shape.shift), _mm_setzero_si128()),
                                  _mm_set1_epi32(shape.last));
  const __m128i offset = _mm_slli_epi32(k, kRecordShift);
  const auto first = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
  const auto second = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
  const char* base = reinterpret_cast<const char*>(shape.records);
  low = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(first)),
         reinterpret_cast<const double*>(base + (first >> 32))};
  high = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(second)),
          reinterpret_cast<const double*>(base + (second >> 32))};
}

// |x| is taken as 0 beyond 10: the lanes to keep (all ones) are those whose
// magnitude's encoding is not in (10, +infinity], so NaNs are kept, as an
// ordered comparison m > 10 would keep them, without its invalid flag.
QOR_ALWAYS_INLINE I2 beyond_ten_kept(U2 m) {
  return qor_vm::lanes::outside_words<std::bit_cast<uint64_t>(10.0) + 1, qor_vm::lanes::kInfinityBits64>(m);
}
QOR_ALWAYS_INLINE I4 beyond_ten_kept(U4 m) {
  return qor_vm::lanes::outside_words<std::bit_cast<uint32_t>(10.0f) + 1, qor_vm::lanes::kInfinityBits32>(m);
}

// y of the magnitude m. Finite: the group holds no infinity and no NaN (the
// loop's test), and y = m itself gives what the cut gives: every magnitude
// beyond 10 selects the last record, whose coefficients after b0 = 1 are
// zeros, and a finite y times a zero is an exact zero, so b0 + y (0 + ...)
// is exactly 1 there too, with no flag.
template <bool Finite, typename V>
QOR_ALWAYS_INLINE V cut_beyond_ten(V m) {
  if constexpr (Finite) {
    return m;
  } else {
    return from_bits(bits(m) & as_unsigned(beyond_ten_kept(bits(m))));
  }
}

template <const TableShape& shape, bool Finite = false>
QOR_ALWAYS_INLINE F4 formula(F4 x) {
  RowPair low, high;
  records_of<shape>(x, low, high);
  D2 x_lo, x_hi;
  widen(x, x_lo, x_hi);
  auto half = [&](D2 wide, RowPair rec) {
    const D2 m = magnitude(wide);
    const D2 y = cut_beyond_ten<Finite>(m);
    D2 p = rec.field(shape.degree);
    for (int k = shape.degree - 1; k >= 0; --k) p = rec.field(k) + y * p;
    return or_sign(p, sign_of(wide));
  };
  return narrow(half(x_lo, low), half(x_hi, high));
}

// The same operations with the magnitude, the cut at 10 and the sign taken
// on the four floats before the widening, which is exact, and the sign put
// back on the narrowed result: rounding to nearest is symmetric, so
// narrowing p with the sign ORed in and ORing the sign into the narrowed p
// give the same bits (and the same flags). Faster for the degree-1 kernel in
// blocks of eight; the degree-3 one keeps formula, which its timing favours.
template <const TableShape& shape, bool Finite = false>
QOR_ALWAYS_INLINE F4 formula_on_floats(F4 x) {
  RowPair low, high;
  records_of<shape>(x, low, high);
  const F4 m = magnitude(x);
  const F4 sign = from_bits(bits(x) ^ bits(m));
  const F4 y = cut_beyond_ten<Finite>(m);
  D2 y_lo, y_hi;
  widen(y, y_lo, y_hi);
  auto half = [&](D2 wide, RowPair rec) {
    D2 p = rec.field(shape.degree);
    for (int k = shape.degree - 1; k >= 0; --k) p = rec.field(k) + wide * p;
    return p;
  };
  return from_bits(bits(narrow(half(y_lo, low), half(y_hi, high))) | bits(sign));
}

// High accuracy on both halves in lockstep, the operations of formula<kHigh>
// on the same values: the record offsets from the encodings by vector
// operations (max and min in place of the tests), field f of the records of
// two lanes by one load from the table of record pairs below, the constants
// in registers. The magnitude, the cut at
// 10 and the sign are taken on the four floats before the widening, which is
// exact, and the sign is put back on the narrowed result: rounding to nearest
// is symmetric, so narrowing p with the sign ORed in and ORing the sign into
// the narrowed p give the same bits (and the same flags), with half the
// operations and one register for the sign of all four lanes.

// The high-accuracy records paired: entry (k0, k1) holds, for each field f,
// field f of record k0 beside field f of record k1, so that one aligned
// 16-byte load gives two lanes their coefficient (the same values as the
// records, copied at compile time).
constexpr int kHighRecords = kHigh.last + 1;
constexpr int kHighFields = kHigh.degree + 1;
struct HighPairs {
  alignas(16) double v[kHighRecords * kHighRecords * kHighFields * 2];
};
constexpr HighPairs make_high_pairs() {
  HighPairs t{};
  for (int k0 = 0; k0 < kHighRecords; ++k0)
    for (int k1 = 0; k1 < kHighRecords; ++k1)
      for (int f = 0; f < kHighFields; ++f) {
        double* e = t.v + ((k0 * kHighRecords + k1) * kHighFields + f) * 2;
        e[0] = kHigh.records[k0 * kHigh.width + f];
        e[1] = kHigh.records[k1 * kHigh.width + f];
      }
  return t;
}
constexpr HighPairs kHighPairs = make_high_pairs();
constexpr int kHighPairBytes = kHighFields * 16;

template <bool Finite = false>
QOR_ALWAYS_INLINE F4 high_formula(F4 x) {
  static_assert(kHigh.width == 8 && kHigh.degree == 6);
  // Records min(max(((b & mask) - start) >> 21, 0), last), then the byte
  // offsets of the pair entries of lanes 0, 1 and of lanes 2, 3:
  // (k0 records + k1) times the entry's bytes.
  const __m128i field = _mm_sub_epi32(
      _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(kHigh.mask)), _mm_set1_epi32(kHigh.start));
  const __m128i k =
      _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(field, kHigh.shift), _mm_setzero_si128()),
                    _mm_set1_epi32(kHigh.last));
  // The four records as 16-bit words side by side, then one multiply-add
  // of adjacent words: k0 times the records' row bytes plus k1 times the
  // entry's bytes, and the same for k2, k3 (at most 26 * 3136, exact in the
  // 32-bit sums).
  static_assert(kHighRecords * kHighPairBytes < 32768 && kHigh.last < 32768);
  const __m128i words = _mm_packus_epi32(k, k);
  const auto offsets = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_madd_epi16(
      words, _mm_setr_epi16(kHighRecords * kHighPairBytes, kHighPairBytes, kHighRecords * kHighPairBytes,
                            kHighPairBytes, 0, 0, 0, 0))));
  const char* base = reinterpret_cast<const char*>(kHighPairs.v);
  const double* pair0 = reinterpret_cast<const double*>(base + static_cast<uint32_t>(offsets));
  const double* pair1 = reinterpret_cast<const double*>(base + (offsets >> 32));
  const __m128 abs_mask = qor_vm::lanes::held(_mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 m = _mm_and_ps(x, abs_mask);
  const __m128 sign = _mm_xor_ps(x, m);
  // |x| taken as 0 beyond 10 (NaNs kept).
  const __m128 y = cut_beyond_ten<Finite>(F4(m));
  const __m128d y0 = _mm_cvtps_pd(y), y1 = _mm_cvtps_pd(_mm_movehl_ps(y, y));
  __m128d p0 = _mm_load_pd(pair0 + 12), p1 = _mm_load_pd(pair1 + 12);
  for (int f = 5; f >= 0; --f) {
    p0 = _mm_add_pd(_mm_load_pd(pair0 + 2 * f), _mm_mul_pd(y0, p0));
    p1 = _mm_add_pd(_mm_load_pd(pair1 + 2 * f), _mm_mul_pd(y1, p1));
  }
  return _mm_or_ps(_mm_movelh_ps(_mm_cvtpd_ps(p0), _mm_cvtpd_ps(p1)), sign);
}

// From 10 on the formulas give +-1 by exact steps (the last record's
// constant): the loop raises inexact there.
constexpr uint64_t kSaturated = std::bit_cast<uint32_t>(10.0f);

}  // namespace

extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { qor_vm::tanh_common::run<F4, kSaturated, 32, 16>(
                 n, a, r, [](F4 x) { return high_formula<true>(x); }, QOR_LANES_FN(high_formula<>)); });
}

extern "C" void qor_zam_kernel_sTanh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { qor_vm::tanh_common::run<F4, kSaturated, 8>(
                 n, a, r, [](F4 x) { return formula<kLow, true>(x); }, QOR_LANES_FN(formula<kLow>)); });
}

extern "C" void qor_zam_kernel_sTanh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { qor_vm::tanh_common::run<F4, kSaturated, 8>(
                 n, a, r, [](F4 x) { return formula_on_floats<kEnhanced, true>(x); },
                 QOR_LANES_FN(formula_on_floats<kEnhanced>)); });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 1.03}, {kHA, 0.52}, {kEP, 2740}};
}  // namespace
QOR_VM_ACCURACY(s, Tanh, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, Tanh, UNARY, qor_zam_kernel_sTanh_LA, qor_zam_kernel_sTanh_HA,
              qor_zam_kernel_sTanh_EP, 12.47f, 15.8f, 10.43f)
