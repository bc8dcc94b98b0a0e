// Float hyperbolic tangent, high accuracy: the formula of stanh.cpp with
// 27 intervals and degree 6, both halves of a vector in lockstep, in blocks
// of sixteen, then four, then single elements (calls of 32 and more: steps
// of sixteen with one step held, then the same walk for the rest). Kept apart from the
// other two kernels: its Horner chains side by side run faster scheduled
// without the register-pressure limit, which those two kernels need.
#pragma GCC optimize("schedule-insns")
#include <bit>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/held.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/hyp/float_tanh.h"
#include "vm/kernels/hyp/tanh_common.h"

namespace {

using namespace qor_vm::float_tanh;

// High accuracy on both halves in lockstep, the operations of stanh.cpp's formula on kHigh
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

// The front half of high_formula: the byte offsets in kHighPairs of the
// pair entries of lanes 0, 1 (low word) and of lanes 2, 3 (high word).
QOR_ALWAYS_INLINE uint64_t high_offsets(F4 x) {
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
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_madd_epi16(
      words, _mm_setr_epi16(kHighRecords * kHighPairBytes, kHighPairBytes, kHighRecords * kHighPairBytes,
                            kHighPairBytes, 0, 0, 0, 0))));
}

// The back half: the polynomials of the pair entries at those offsets on
// |x| (cut at 10 unless Finite), narrowed, with the sign of x put back. The
// sign is x's sign bit alone, x ^ |x|.
template <bool Finite = false>
QOR_ALWAYS_INLINE F4 high_back(uint64_t offsets, F4 x) {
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

template <bool Finite = false>
QOR_ALWAYS_INLINE F4 high_formula(F4 x) {
  return high_back<Finite>(high_offsets(x), x);
}

// The long calls: steps of kHeldVectors vectors with one step held
// (held_steps_alternating). A step whose magnitudes all lie below 10 (no
// infinity, no NaN) is held after its pair-entry offsets, which stay in the
// general registers, and its polynomials run while the next step's offsets
// are formed; a step with such a lane goes the way of the short calls once
// the held step is stored. The back half reads the step's arguments again,
// through an address the compiler cannot match with the first reads (they
// are still unchanged: a step is stored after its own back half, so r may
// be a). Every lane gets the operations of high_formula<true> on a clean
// step and the common walk's otherwise, and no result depends on the
// grouping (tanh_common::run), so the order of the steps shows nowhere.
constexpr int32_t kHeldVectors = 4;
constexpr int32_t kHeldStep = 4 * kHeldVectors;
constexpr int32_t kHeldFrom = 32;
struct HeldOffsets {
  uint64_t offsets[kHeldVectors];
};

// Copy: the short calls' walk (0) and the long calls' (1) are separate
// copies, so that the short one stays inlined in its kernel alone.
template <int Copy>
QOR_ALWAYS_INLINE void run_common(int32_t n, const float* a, float* r) {
  qor_vm::tanh_common::run<F4, kSaturated, 16>(n, a, r, [](F4 x) { return high_formula<true>(x); },
                                               QOR_LANES_FN(high_formula<>));
}

QOR_ALWAYS_INLINE void run_long(int32_t n, const float* a, float* r) {
  const int32_t done = qor_vm::loops::held_steps_alternating<kHeldStep, HeldOffsets>(
      n,
      [&](int32_t i, HeldOffsets& s) {
        F4 x[kHeldVectors];
        for (int32_t v = 0; v < kHeldVectors; ++v) x[v] = _mm_loadu_ps(a + i + 4 * v);
        __m128i largest = _mm_castps_si128(magnitude(x[0]));
        for (int32_t v = 1; v < kHeldVectors; ++v) largest = _mm_max_epu32(largest, _mm_castps_si128(magnitude(x[v])));
        for (int32_t v = 0; v < kHeldVectors; ++v) s.offsets[v] = high_offsets(x[v]);
        return !qor_vm::tanh_common::any_from(F4(_mm_castsi128_ps(largest)), static_cast<uint32_t>(kSaturated));
      },
      [&](const HeldOffsets& s, int32_t i) {
        const float* p = a + i;
        __asm__("" : "+r"(p));
        F4 y[kHeldVectors];
        for (int32_t v = 0; v < kHeldVectors; ++v) y[v] = high_back<true>(s.offsets[v], _mm_loadu_ps(p + 4 * v));
        for (int32_t v = 0; v < kHeldVectors; ++v) _mm_storeu_ps(r + i + 4 * v, y[v]);
      },
      [&](int32_t i, const HeldOffsets&) { run_common<1>(kHeldStep, a + i, r + i); });
  run_common<1>(n - done, a + done, r + done);
}

// The long calls' steps out of line, so that the short calls keep their
// walk inlined in the call frame as it was.
[[gnu::noinline]] void run_long_call(int32_t n, const float* a, float* r) { run_long(n, a, r); }

}  // namespace

extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= kHeldFrom) run_long_call(n, a, r);
    else run_common<0>(n, a, r);
  });
}
