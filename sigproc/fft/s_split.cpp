// The float real split (half-length complex spectrum to packed real spectrum
// and back), scaling, and complex pair products.
//
// Each split step takes the four points k..k+3 from the front and their four
// mirrors N2-k..N2-k-3 from the back, reads all eight before it writes, and
// moves the front up and the back down by four; the mirrors are loaded in
// reversed lane order, which is why the tables interleave their pairs as
// bins 2, 1, 4, 3, .... At k = N2/2 both formulas address one point; the back
// one is written last.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/s_passes.h"
#include "sigproc/fft/scale.h"
#include "sigproc/fft/split_steps.h"

using sigp_float::Cv;
using sigp_lanes::F4;

namespace {

inline F4 reverse_lanes(F4 v) { return {_mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(0, 1, 2, 3))}; }
inline Cv reverse_lanes(Cv v) { return {reverse_lanes(v.re), reverse_lanes(v.im)}; }

// The four table pairs of bins k..k+3 (k = 1 mod 4), stored at positions
// k-1 .. k+2 as bins k+1, k, k+3, k+2: first and second members in bin order.
inline void table_pairs(const float* table, int64_t k, F4& first, F4& second) {
  const __m128 a = _mm_loadu_ps(table + 2 * (k - 1)), b = _mm_loadu_ps(table + 2 * (k - 1) + 4);
  first = {_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 2))};
  second = {_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 3, 1, 3))};
}

// The twiddles of bins 1024 j + r .. + 3 in the two-level form: coarse pair j
// times the fine pairs of r .. r + 3, (c.re f.re - c.im f.im, c.im f.re + c.re f.im).
inline void two_level_pairs(const float* table, int64_t j, int64_t r, F4& wre, F4& wim) {
  F4 fre, fim;
  table_pairs(table, r, fre, fim);
  const float* coarse = table + 2048 + 2 * j;
  const F4 cre = F4::splat(coarse[0]), cim = F4::splat(coarse[1]);
  wre = cre * fre - cim * fim;
  wim = cim * fre + cre * fim;
}

inline Cv front_points(const float* data, int64_t k) { return sigp_float::load_interleaved(data + 2 * k); }
// Points n-k .. n-k-3 as lanes 0..3: one shuffle per part takes the upper
// pair of points in reversed order, then the lower pair.
inline Cv back_points(const float* data, int64_t n, int64_t k) {
  const __m128 lower = _mm_loadu_ps(data + 2 * (n - k - 3)), upper = _mm_loadu_ps(data + 2 * (n - k - 1));
  return {{_mm_shuffle_ps(upper, lower, _MM_SHUFFLE(0, 2, 0, 2))},
          {_mm_shuffle_ps(upper, lower, _MM_SHUFFLE(1, 3, 1, 3))}};
}
inline void store_pair_of_steps(float* data, int64_t n, int64_t k, Cv front, Cv back) {
  sigp_float::store_interleaved(data + 2 * k, front);
  sigp_float::store_interleaved(data + 2 * (n - k - 3), reverse_lanes(back));
}

// The layout of a step: bins k..k+3 in the four lanes, their table pairs
// from two records.
struct Points {
  using Lane = F4;
  using Cv = sigp_float::Cv;
  static Cv front(const float* data, int64_t k) { return front_points(data, k); }
  static Cv back(const float* data, int64_t n, int64_t k) { return back_points(data, n, k); }
  static void store(float* data, int64_t n, int64_t k, Cv front, Cv back) {
    store_pair_of_steps(data, n, k, front, back);
  }
  static void pairs(const float* table, int64_t k, F4& first, F4& second) { table_pairs(table, k, first, second); }
  static constexpr bool kSumsFirst = true;
  static constexpr int64_t kTwoLevelFloor = int64_t{1} << 20;
  static constexpr int64_t kFine = 1024;
  static void two_level(const float* table, int64_t j, int64_t r, F4& wre, F4& wim) {
    two_level_pairs(table, j, r, wre, wim);
  }
};

}  // namespace

void sigp_sRealSplitFwd(float* data, int32_t n, const float* table) {
  sigp_split::forward_split<Points>(data, n, table);
}

void sigp_sRealSplitInv(const float* src, float* dst, int32_t n, const float* table) {
  sigp_split::inverse_split<Points>(sigp_split::PackedBins<Points, float>{src}, dst, n, table);
}

void sigp_sRealSplitInvOfProduct(const float* a, const float* b, float* dst, int32_t n, const float* table) {
  sigp_split::inverse_split<Points>(sigp_split::ProductBins<Points, float>{a, b}, dst, n, table);
}

// The forward split then the inverse split of the product, in one sweep.
void sigp_sRealSplitFwdThenInvOfProduct(const float* a, float* data, int32_t n, const float* splitForward,
                                        const float* splitInverse) {
  sigp_split::forward_then_inverse_of_product<Points>(a, data, n, splitForward, splitInverse);
}

// ---- Scaling -----------------------------------------------------------------------------
// Single elements below 11; up to three before the 16-byte boundary; steps of
// eight; 64 bytes ahead beyond 1 MiB.
void sigp_sMulScalar(float scale, float* data, int32_t n) {
  sigp_scale::multiply_all<F4, 11, 64>(scale, data, n);
}

// ---- Pair products ---------------------------------------------------------------------------
namespace {

// Complex products of interleaved pairs, two pairs per lane vector.
struct FloatPairs {
  using Lane = F4;
  // (ar br - ai bi, ar bi + ai br) for both pairs.
  static F4 product(F4 a, F4 b) {
    const __m128 ar = _mm_moveldup_ps(a.v), ai = _mm_movehdup_ps(a.v);
    const __m128 b_swapped = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(2, 3, 0, 1));
    return {_mm_addsub_ps(_mm_mul_ps(ar, b.v), _mm_mul_ps(ai, b_swapped))};
  }
  static void one(const float* a, const float* b, float* c) {
    const float re = a[0] * b[0] - a[1] * b[1];
    const float im = a[1] * b[0] + a[0] * b[1];
    c[0] = re;
    c[1] = im;
  }
};

}  // namespace

void sigp_sMulPackedPairs(const float* a, float* b, uint32_t n) {
  sigp_scale::pair_products<FloatPairs>(a, b, b, n);
}

void sigp_sMulPackedPairsOut(const float* a, const float* b, float* c, uint32_t n) {
  sigp_scale::pair_products<FloatPairs>(a, b, c, n);
}
