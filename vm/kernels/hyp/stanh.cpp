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
// sixteen where they fit), then single elements; a call of 32 or more first
// takes steps with one step held (of eight in the low-accuracy and
// enhanced-performance kernels, see run_held_biased; their held steps read
// each record's coefficients in aligned pairs). Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/hyp/float_tanh.h"
#include "vm/kernels/hyp/tanh_common.h"

namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::float_tanh;

// The records of the four lanes of x: min(max(((w & mask) - start) >> shift,
// 0), last) for each encoding w, formed side by side in one vector (max and
// min in place of tests and branches) and read out as byte offsets, those of
// lanes 0, 1 in `first` and of lanes 2, 3 in `second`.
template <const TableShape& shape>
QOR_ALWAYS_INLINE void record_offsets(F4 x, uint64_t& first, uint64_t& second) {
  static_assert(shape.width == 2 || shape.width == 4 || shape.width == 8);
  constexpr int kRecordShift = shape.width == 2 ? 4 : shape.width == 4 ? 5 : 6;  // log2 of the record's bytes
  const __m128i field = _mm_sub_epi32(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(shape.mask)),
                                      _mm_set1_epi32(shape.start));
  const __m128i k = _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(field, shape.shift), _mm_setzero_si128()),
                                  _mm_set1_epi32(shape.last));
  const __m128i offset = _mm_slli_epi32(k, kRecordShift);
  first = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
  second = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
}

// The records at those offsets.
template <const TableShape& shape>
QOR_ALWAYS_INLINE void records_at(uint64_t first, uint64_t second, RowPair& low, RowPair& high) {
  const char* base = reinterpret_cast<const char*>(shape.records);
  low = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(first)),
         reinterpret_cast<const double*>(base + (first >> 32))};
  high = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(second)),
          reinterpret_cast<const double*>(base + (second >> 32))};
}

template <const TableShape& shape>
QOR_ALWAYS_INLINE void records_of(F4 x, RowPair& low, RowPair& high) {
  uint64_t first, second;
  record_offsets<shape>(x, first, second);
  records_at<shape>(first, second, low, high);
}

// The formula from the records of the lanes of x: the magnitude, the cut at
// 10 and the sign taken on the four floats before the widening, which is
// exact, the polynomial in double on each half, and the sign put back on the
// narrowed result. Rounding to nearest is symmetric, so this gives the bits
// (and the flags) of narrowing the polynomial with the sign put back in
// double, in fewer operations: one magnitude and one sign for four lanes in
// place of one for each half.
template <const TableShape& shape, bool Finite = false>
QOR_ALWAYS_INLINE F4 formula_on_floats_at(RowPair low, RowPair high, F4 x) {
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

template <const TableShape& shape, bool Finite = false>
QOR_ALWAYS_INLINE F4 formula_on_floats(F4 x) {
  RowPair low, high;
  records_of<shape>(x, low, high);
  return formula_on_floats_at<shape, Finite>(low, high, x);
}

// Under flush-to-zero the degree-1 polynomial of a normal |x| just above
// 2^-126 gives a value below the normal range (its slope is a little under
// 1), which the narrowing would flush; tanh(x) rounds to x there.
template <bool Finite>
QOR_ALWAYS_INLINE F4 ep_formula_flush(F4 x) {
  return tiny_normals_as_results(x, formula_on_floats<kEnhanced, Finite>(x));
}

// The long calls: steps of Vectors vectors with one step held
// (held_steps_alternating). A step whose magnitudes all lie below 10 (no
// infinity, no NaN) is held after its record offsets, which stay in the
// general registers, and its polynomials run while the next step's offsets
// are formed; a step with such a lane goes through `common` (the walk of
// the short calls) once the held step is stored, and so do the elements
// after the last step. The back half reads the step's arguments again,
// through an address the compiler cannot match with the first reads (they
// are still unchanged: a step is stored after its own back half, so r may
// be a). A clean step's lanes get back(records, x), which is what the walk
// gives a block without such a lane, and no result depends on the grouping
// (tanh_common::run), so the order of the steps shows nowhere.
template <int32_t Vectors>
struct HeldOffsets {
  uint64_t first[Vectors], second[Vectors];
};

// The record offsets of a held step, from the magnitude m of each lane, in
// few vector operations: a record index is min(max(m, start), top)
// >> shift less start >> shift, with top = start + (last << shift): m below
// start gives 0, m up to top its own field, and m beyond top (whose field
// is last or more) last, as the clamp of the field itself gives. The
// subtraction is left out and its bytes taken off the table's address
// instead (start has no bits below the shift), and the shift to bytes is
// left to the general registers, one shift for the words of two lanes (the
// largest record's offset fits 32 bits). A step is clean when its largest
// magnitude (the words are magnitudes, so an unsigned max) is below 10.
template <const TableShape& shape>
QOR_ALWAYS_INLINE void biased_record_offsets_of_magnitude(__m128i m, uint64_t& first, uint64_t& second) {
  static_assert(shape.width == 2 || shape.width == 4);
  static_assert((shape.start & ~shape.mask) == 0 && (shape.mask | 0x80000000) == ~((1 << shape.shift) - 1));
  constexpr int kRecordShift = shape.width == 2 ? 4 : 5;  // log2 of the record's bytes
  constexpr int32_t kTop = shape.start + (shape.last << shape.shift);
  static_assert(shape.start >= 0 && kTop > shape.start && (int64_t{kTop} >> shape.shift << kRecordShift) < (int64_t{1} << 32));
  const __m128i k = _mm_srli_epi32(
      _mm_min_epi32(_mm_max_epi32(m, _mm_set1_epi32(shape.start)), _mm_set1_epi32(kTop)), shape.shift);
  first = static_cast<uint64_t>(_mm_cvtsi128_si64(k)) << kRecordShift;
  second = static_cast<uint64_t>(_mm_extract_epi64(k, 1)) << kRecordShift;
}

// The records at those offsets: the table's address less the bytes of
// start >> shift records.
template <const TableShape& shape>
QOR_ALWAYS_INLINE void records_at_biased(uint64_t first, uint64_t second, RowPair& low, RowPair& high) {
  constexpr uintptr_t kBias = uintptr_t{static_cast<uint32_t>(shape.start) >> shape.shift} * (shape.width * 8);
  const uintptr_t base = reinterpret_cast<uintptr_t>(shape.records) - kBias;
  low = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(first)),
         reinterpret_cast<const double*>(base + (first >> 32))};
  high = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(second)),
          reinterpret_cast<const double*>(base + (second >> 32))};
}

// formula_on_floats_at for records of four doubles on 16-byte boundaries
// (the table is 16-byte aligned and a record is 32 bytes): each record's
// coefficients as two aligned pairs, lane 0's pair loaded (and copied) and
// lane 1's read by the two unpacks from memory, so two fields cost three
// vector operations in place of four (a load and a load-high each). Each
// half is one asm block: left to itself the compiler loads every pair into
// a register of its own, early, and spills. The operations on each lane
// are those of formula_on_floats_at in its order (p * y + b_k is y * p +
// b_k: both operations are commutative).
template <const TableShape& shape>
QOR_ALWAYS_INLINE F4 formula_on_floats_at_pairs(RowPair low, RowPair high, F4 x) {
  static_assert(shape.width == 4 && shape.degree == 3);
  static_assert(__alignof__(tables::tanh_s_la_records) >= 16 && shape.records == tables::tanh_s_la_records);
  const F4 m = magnitude(x);
  const F4 sign = from_bits(bits(x) ^ bits(m));
  D2 y_lo, y_hi;
  widen(m, y_lo, y_hi);
  auto half = [&](D2 wide, RowPair rec) {
    __m128d p, t, u;
    __asm__(
        "movapd 16(%[a]), %[p]\n\t"
        "movapd %[p], %[t]\n\t"
        "unpckhpd 16(%[b]), %[p]\n\t"
        "unpcklpd 16(%[b]), %[t]\n\t"
        "mulpd %[w], %[p]\n\t"
        "addpd %[t], %[p]\n\t"
        "movapd (%[a]), %[t]\n\t"
        "movapd %[t], %[u]\n\t"
        "unpckhpd (%[b]), %[t]\n\t"
        "unpcklpd (%[b]), %[u]\n\t"
        "mulpd %[w], %[p]\n\t"
        "addpd %[t], %[p]\n\t"
        "mulpd %[w], %[p]\n\t"
        "addpd %[u], %[p]"
        : [p] "=&x"(p), [t] "=&x"(t), [u] "=&x"(u)
        : [w] "x"(__m128d(wide)), [a] "r"(rec.lane0), [b] "r"(rec.lane1),
          "m"(*reinterpret_cast<const double(*)[4]>(rec.lane0)), "m"(*reinterpret_cast<const double(*)[4]>(rec.lane1)));
    return D2(p);
  };
  return from_bits(bits(narrow(half(y_lo, low), half(y_hi, high))) | bits(sign));
}

// The same for the enhanced-performance kernel's records of two doubles (its
// line b0 + y b1): each record is one aligned pair, lane 0's loaded (and
// copied) and lane 1's read by the two unpacks from memory, so the two fields
// cost three vector operations in place of four. The operations on each
// lane are those of formula_on_floats_at<shape, true> in its order (y * b1
// as b1 * y, then b0 added).
template <const TableShape& shape>
QOR_ALWAYS_INLINE F4 line_on_floats_at_pairs(RowPair low, RowPair high, F4 x) {
  static_assert(shape.width == 2 && shape.degree == 1);
  static_assert(__alignof__(tables::tanh_s_ep_records) >= 16 && shape.records == tables::tanh_s_ep_records);
  const F4 m = magnitude(x);
  const F4 sign = from_bits(bits(x) ^ bits(m));
  D2 y_lo, y_hi;
  widen(m, y_lo, y_hi);
  auto half = [&](D2 wide, RowPair rec) {
    __m128d p, t;
    __asm__(
        "movapd (%[a]), %[t]\n\t"
        "movapd %[t], %[p]\n\t"
        "unpckhpd (%[b]), %[p]\n\t"
        "unpcklpd (%[b]), %[t]\n\t"
        "mulpd %[w], %[p]\n\t"
        "addpd %[t], %[p]"
        : [p] "=&x"(p), [t] "=&x"(t)
        : [w] "x"(__m128d(wide)), [a] "r"(rec.lane0), [b] "r"(rec.lane1),
          "m"(*reinterpret_cast<const double(*)[2]>(rec.lane0)), "m"(*reinterpret_cast<const double(*)[2]>(rec.lane1)));
    return D2(p);
  };
  return from_bits(bits(narrow(half(y_lo, low), half(y_hi, high))) | bits(sign));
}

template <const TableShape& shape, int32_t Vectors, typename Back, typename Common>
QOR_ALWAYS_INLINE void run_held_biased(int32_t n, const float* a, float* r, Back back, Common common) {
  constexpr int32_t kStep = 4 * Vectors;
  const int32_t done = qor_vm::loops::held_steps_alternating<kStep, HeldOffsets<Vectors>>(
      n,
      [&](int32_t i, HeldOffsets<Vectors>& s) {
        __m128i m[Vectors];
        for (int32_t v = 0; v < Vectors; ++v) m[v] = _mm_castps_si128(magnitude(F4(_mm_loadu_ps(a + i + 4 * v))));
        __m128i largest = m[0];
        for (int32_t v = 1; v < Vectors; ++v) largest = _mm_max_epu32(largest, m[v]);
        for (int32_t v = 0; v < Vectors; ++v) biased_record_offsets_of_magnitude<shape>(m[v], s.first[v], s.second[v]);
        return _mm_movemask_ps(_mm_castsi128_ps(
                   _mm_cmpgt_epi32(largest, _mm_set1_epi32(static_cast<int32_t>(kSaturated) - 1)))) == 0;
      },
      [&](const HeldOffsets<Vectors>& s, int32_t i) {
        const float* p = a + i;
        __asm__("" : "+r"(p));
        F4 y[Vectors];
        for (int32_t v = 0; v < Vectors; ++v) {
          RowPair low, high;
          records_at_biased<shape>(s.first[v], s.second[v], low, high);
          y[v] = back(low, high, F4(_mm_loadu_ps(p + 4 * v)));
        }
        for (int32_t v = 0; v < Vectors; ++v) _mm_storeu_ps(r + i + 4 * v, y[v]);
      },
      [&](int32_t i, const HeldOffsets<Vectors>&) { common(kStep, a + i, r + i); });
  common(n - done, a + done, r + done);
}

constexpr int32_t kHeldFrom = 32;
constexpr int32_t kLaHeldVectors = 2;
constexpr int32_t kEpHeldVectors = 2;

// Copy: the short calls' walk (0) and the long calls' (1) are separate
// copies, so that the short one stays inlined in its kernel alone.
template <int Copy>
QOR_ALWAYS_INLINE void la_common(int32_t n, const float* a, float* r) {
  qor_vm::tanh_common::run<F4, kSaturated, 8>(
      n, a, r, [](F4 x) { return formula_on_floats<kLow, true>(x); }, QOR_LANES_FN(formula_on_floats<kLow>));
}

[[gnu::noinline]] void la_long(int32_t n, const float* a, float* r) {
  run_held_biased<kLow, kLaHeldVectors>(
      n, a, r, [](RowPair low, RowPair high, F4 x) { return formula_on_floats_at_pairs<kLow>(low, high, x); },
      [](int32_t m, const float* b, float* q) { la_common<1>(m, b, q); });
}

template <bool Flush, int Copy>
QOR_ALWAYS_INLINE void ep_common(int32_t n, const float* a, float* r) {
  if constexpr (Flush)
    qor_vm::tanh_common::run<F4, kSaturated, 8>(
        n, a, r, [](F4 x) { return ep_formula_flush<true>(x); }, QOR_LANES_FN(ep_formula_flush<false>));
  else
    qor_vm::tanh_common::run<F4, kSaturated, 8>(
        n, a, r, [](F4 x) { return formula_on_floats<kEnhanced, true>(x); },
        QOR_LANES_FN(formula_on_floats<kEnhanced>));
}

template <bool Flush>
[[gnu::noinline]] void ep_long(int32_t n, const float* a, float* r) {
  run_held_biased<kEnhanced, kEpHeldVectors>(
      n, a, r,
      [](RowPair low, RowPair high, F4 x) {
        const F4 y = line_on_floats_at_pairs<kEnhanced>(low, high, x);
        if constexpr (Flush) return tiny_normals_as_results(x, y);
        else return y;
      },
      [](int32_t m, const float* b, float* q) { ep_common<Flush, 1>(m, b, q); });
}

}  // namespace

// The high-accuracy kernel is in stanh_ha.cpp.
extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r);

// Aligned: where the long walk's size leaves this entry decides the short
// calls' speed (one placement cost 5 % at 16 elements).
extern "C" [[gnu::aligned(64)]] void qor_zam_kernel_sTanh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n < 8) la_common<0>(n, a, r);
    else if (n < kHeldFrom) la_common<2>(n, a, r);
    else la_long(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sTanh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) {
      if (n < 8) ep_common<true, 0>(n, a, r);
      else if (n < kHeldFrom) ep_common<true, 2>(n, a, r);
      else ep_long<true>(n, a, r);
    } else {
      if (n < 8) ep_common<false, 0>(n, a, r);
      else if (n < kHeldFrom) ep_common<false, 2>(n, a, r);
      else ep_long<false>(n, a, r);
    }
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
