// Float hyperbolic tangent, high accuracy: the formula of stanh.cpp with
// 27 intervals and degree 6, both halves of a vector in lockstep, in blocks
// of sixteen, then four, then single elements. Kept apart from the
// other two kernels: its Horner chains side by side run faster scheduled
// without the register-pressure limit, which those two kernels need.
#pragma GCC optimize("schedule-insns")
#include <bit>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/held.h"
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

}  // namespace

extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { qor_vm::tanh_common::run<F4, kSaturated, 16>(
                 n, a, r, [](F4 x) { return high_formula<true>(x); }, QOR_LANES_FN(high_formula<>)); });
}

