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
//   enhanced performance: the same intervals, degree 1; under flush-to-zero
//     the normal |x| below 2^-100 are taken as their results (the
//     polynomial would fall below the normal range just above 2^-126).
// Infinities and NaNs are settled by the mask select (+-1, or the NaN made
// quiet as the conversions leave it).
// Groups of four (eight side by side in the low-accuracy and
// enhanced-performance kernels; in the high-accuracy one, stanh_ha.cpp,
// sixteen where they fit), then single elements. Nothing is
// ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/encodings.h"
#include "vm/kernels/hyp/float_tanh.h"
#include "vm/kernels/hyp/tanh_common.h"

namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::float_tanh;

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

// Under flush-to-zero the degree-1 polynomial of a normal |x| just above
// 2^-126 gives a value below the normal range (its slope is a little under
// 1), which the narrowing would flush; tanh(x) rounds to x there.
template <bool Finite>
QOR_ALWAYS_INLINE F4 ep_formula_flush(F4 x) {
  return tiny_normals_as_results(x, formula_on_floats<kEnhanced, Finite>(x));
}

}  // namespace

// The high-accuracy kernel is in stanh_ha.cpp.
extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r);

extern "C" void qor_zam_kernel_sTanh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { qor_vm::tanh_common::run<F4, kSaturated, 8>(
                 n, a, r, [](F4 x) { return formula<kLow, true>(x); }, QOR_LANES_FN(formula<kLow>)); });
}

extern "C" void qor_zam_kernel_sTanh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      qor_vm::tanh_common::run<F4, kSaturated, 8>(
          n, a, r, [](F4 x) { return ep_formula_flush<true>(x); }, QOR_LANES_FN(ep_formula_flush<false>));
    else
      qor_vm::tanh_common::run<F4, kSaturated, 8>(
          n, a, r, [](F4 x) { return formula_on_floats<kEnhanced, true>(x); },
          QOR_LANES_FN(formula_on_floats<kEnhanced>));
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 1.03}, {kHA, 0.52}, {kEP, 2740}};
// Past the cut at 10 where the result is 1, both signs from 2^-60 through
// the binade intervals, and [8, 10) with the cut.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-12.0, 12.0}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-60, 8.0}, {}}, 1000, Sweep::kLogarithmic},
    {kAllSlots, {{-8.0, -0x1p-60}, {}}, 1000, Sweep::kLogarithmic},
    {kAllSlots, {{7.5, 10.5}, {}}, 500, Sweep::kLinear},
};
}  // namespace
// The records' fits: the generator's rows beside the tables.
QOR_VM_ACCURACY(s, Tanh, kBounds, {}, kSweeps, qor_vm::hyp_tables::tanh_s_fits)

QOR_VM_FAMILY(s, Tanh, UNARY, qor_zam_kernel_sTanh_LA, qor_zam_kernel_sTanh_HA,
              qor_zam_kernel_sTanh_EP, 12.47f, 15.8f, 10.43f)
