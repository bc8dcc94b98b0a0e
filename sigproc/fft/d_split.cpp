// The double real split, scaling and pair products.
//
// Each split step handles two consecutive bins k, k+1 in the two lanes (one
// pair-interleaved record) together with their mirrors M-k, M-k-1, which are
// loaded in reversed lane order; every input of a step is read before any of
// its outputs is written, front pair first, so at k = M/2 the back formula's
// values remain and src may equal dst in the inverse split.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "sigproc/fft/d_passes.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/scale.h"
#include "sigproc/fft/split_steps.h"

using sigp_double::Cv;
using sigp_lanes::D2;

namespace {

inline Cv front_points(const double* data, int64_t k) {
  return sigp_double::load_interleaved(data + 2 * k);
}
// Points M-k and M-k-1 as lanes 0 and 1: unpacking the later point first
// gives the reversed lane order in one shuffle per part.
inline Cv back_points(const double* data, int64_t M, int64_t k) {
  const __m128d lower = _mm_loadu_pd(data + 2 * (M - k - 1)), upper = _mm_loadu_pd(data + 2 * (M - k));
  return {{_mm_unpacklo_pd(upper, lower)}, {_mm_unpackhi_pd(upper, lower)}};
}
inline void store_step(double* data, int64_t M, int64_t k, Cv front, Cv back) {
  sigp_double::store_interleaved(data + 2 * k, front);
  // Lane 1 of the back pair is point M-k-1, lane 0 point M-k: each unpack
  // takes one point's (re, im) straight from the reversed lanes.
  _mm_storeu_pd(data + 2 * (M - k - 1), _mm_unpackhi_pd(back.re.v, back.im.v));
  _mm_storeu_pd(data + 2 * (M - k), _mm_unpacklo_pd(back.re.v, back.im.v));
}
inline void record(const double* r, D2& first, D2& second) {
  first = {_mm_load_pd(r)}, second = {_mm_load_pd(r + 2)};
}

// The layout of a step: bins k, k+1 in the two lanes, their table pairs one
// record.
struct Points {
  using Lane = D2;
  using Cv = sigp_double::Cv;
  static Cv front(const double* data, int64_t k) { return front_points(data, k); }
  static Cv back(const double* data, int64_t M, int64_t k) { return back_points(data, M, k); }
  static void store(double* data, int64_t M, int64_t k, Cv front, Cv back) { store_step(data, M, k, front, back); }
  static void pairs(const double* table, int64_t k, D2& first, D2& second) { record(table + 2 * (k - 1), first, second); }
  static constexpr bool kSumsFirst = false;
  static constexpr int64_t kTwoLevelFloor = int64_t{1} << 18;
  static constexpr int64_t kFine = 512;
  // The twiddles of bins 512 g + r and r + 1 in the two-level form, h = r - 1:
  // wr = Pg Ph - Qg Qh, wi = Qh Pg + Ph Qg (coarse pair g, fine record of h).
  static void two_level(const double* table, int64_t g, int64_t r, D2& wr, D2& wi) {
    D2 ph, qh;
    record(table + 2 * (r - 1), ph, qh);
    const double* coarse = table + 1024 + 2 * g;  // behind 512 fine entries of 16 bytes
    const D2 pg = D2::splat(coarse[0]), qg = D2::splat(coarse[1]);
    wr = pg * ph - qg * qh;
    wi = qh * pg + ph * qg;
  }
};

}  // namespace

void sigp_dRealSplitFwd(double* data, int32_t half, int32_t, const double* splitForward) {
  sigp_split::forward_split<Points>(data, int64_t{half}, splitForward);
}

void sigp_dRealSplitInv(const double* src, double* dst, int32_t half, int32_t,
                        const double* splitInverse) {
  sigp_split::inverse_split<Points>(sigp_split::PackedBins<Points, double>{src}, dst, int64_t{half}, splitInverse);
}

void sigp_dRealSplitInvOfProduct(const double* a, const double* b, double* dst, int32_t half,
                                 const double* splitInverse) {
  sigp_split::inverse_split<Points>(sigp_split::ProductBins<Points, double>{a, b}, dst, int64_t{half}, splitInverse);
}

// The forward split then the inverse split of the product, in one sweep.
void sigp_dRealSplitFwdThenInvOfProduct(const double* a, double* data, int32_t half,
                                        const double* splitForward, const double* splitInverse) {
  sigp_split::forward_then_inverse_of_product<Points>(a, data, int64_t{half}, splitForward, splitInverse);
}

// Single elements below 5; element 0 alone when data is 8 bytes off a 16-byte
// boundary; steps of four; prefetches 32 bytes ahead beyond 1 MiB.
void sigp_dScaleKernel(double scale, double* data, int32_t n) {
  sigp_scale::multiply_all<D2, 5, 32>(scale, data, n);
}

namespace {

// Complex products of interleaved pairs, one pair per lane vector.
struct DoublePairs {
  using Lane = D2;
  // (ar br - ai bi, ar bi + ai br).
  static D2 product(D2 a, D2 b) {
    const __m128d ar = _mm_movedup_pd(a.v), ai = _mm_unpackhi_pd(a.v, a.v);
    const __m128d b_swapped = _mm_shuffle_pd(b.v, b.v, 1);
    return {_mm_addsub_pd(_mm_mul_pd(ar, b.v), _mm_mul_pd(ai, b_swapped))};
  }
  static void one(const double* a, const double* b, double* out) {
    const double ar = a[0], ai = a[1], br = b[0], bi = b[1];
    out[0] = ar * br - ai * bi;
    out[1] = br * ai + bi * ar;
  }
};

}  // namespace

void sigp_dMulPackedPairs(const double* a, double* b, uint32_t n) {
  sigp_scale::pair_products<DoublePairs>(a, b, b, n);
}

void sigp_dMulPackedPairsTo(const double* a, const double* b, double* out, uint32_t n) {
  sigp_scale::pair_products<DoublePairs>(a, b, out, n);
}
