// Direct one-dimensional convolution of real data (DD, SD, SS) and
// correlation in double precision (DD, SD). What is fixed is which products
// make up each partial sum (the common sum, head and tail of an output in a
// group, or a lone output's whole range) and that an output is (C + H) + T;
// within a partial sum the order is this file's: with both operands
// contiguous, vector lanes (two doubles or four floats) over the terms,
// combined at the end, then the remaining terms one by one; otherwise one by
// one. Every partial sum starts from 0, in the arithmetic type; SD widens
// each float before its product and rounds each output once when storing it.
#include <pmmintrin.h>

#include <cstdint>

#include "stats/conv/direct1d.h"
#include "stats/conv/pair_sums.h"
#include "stats/conv/simd.h"

namespace {

using namespace qor_conv;

// Vector lanes of the arithmetic type and loads of the data type into them.
template <typename Arith>
struct Lanes;

// Lanes for DD and SD: the arithmetic is the same and the overload of load picks the data type.
template <>
struct Lanes<double> {
  using Vector = __m128d;
  static constexpr int kWidth = 2;
  static Vector zero() { return _mm_setzero_pd(); }
  static Vector load(const double* p) { return _mm_loadu_pd(p); }
  // The conversion uses only the two low floats, which matches kWidth, and is exact.
  static Vector load(const float* p) {
    return _mm_cvtps_pd(_mm_castpd_ps(load_low(p)));
  }
  // Product and sum are separate operations. Fusing them could change the last bits for DD; for SD
  // the product of two widened floats is exact (24 + 24 significant bits fit in 53), so only the
  // addition rounds.
  static Vector multiply_add(Vector s, Vector a, Vector b) {
    return _mm_add_pd(s, _mm_mul_pd(a, b));
  }
  static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
  // unpackhi copies lane 1 into the low place, so the result is lane 0 + lane 1.
  static double total(Vector s) { return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s))); }
};

template <>
struct Lanes<float> {
  using Vector = __m128;
  static constexpr int kWidth = 4;
  static Vector zero() { return _mm_setzero_ps(); }
  // An unaligned load, so p may be any float address and no terms need to be taken first to reach
  // a boundary.
  static Vector load(const float* p) { return _mm_loadu_ps(p); }
  static Vector multiply_add(Vector s, Vector a, Vector b) {
    return _mm_add_ps(s, _mm_mul_ps(a, b));
  }
  static Vector add(Vector a, Vector b) { return _mm_add_ps(a, b); }
  // (lane 0 + lane 2) + (lane 1 + lane 3)
  static float total(Vector s) {
    // movehl brings lanes 2 and 3 down onto lanes 0 and 1; only the low two lanes of pairs are
    // used. For lanes (1, 2, 3, 4) they hold 4 and 6, and the total is 10.
    const __m128 pairs = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
  }
};

// Sum policy for sliding_core, with T the stored type and Arith the type of products and sums. Its
// grouping depends on strides and counts, not on addresses or the decimation, so equal input gives
// equal bits wherever it lies, unlike SingleCorrelationSums.
template <typename T, typename Arith>
struct RealSums : RealSum<T, Arith> {
  using L = Lanes<Arith>;
  static constexpr int kWidth = L::kWidth;

  // Widening comes before the product so that SD neither rounds nor overflows in float: 1e30f
  // times 1e30f is infinite in float but about 1e60 in double.
  static Arith term(const T* u, const T* v) {
    return widen<Arith>(*u) * widen<Arith>(*v);
  }

  void common(const T* u, int32_t su, const T* const v[4], int32_t sv, int64_t c, int64_t,
              Arith out[4]) const {
    int64_t t = 0;
    for (int q = 0; q < 4; ++q) out[q] = Arith(0);
    // Only contiguous operands take the lanes. With c = 7, floats make one step and leave t = 4,
    // doubles make three and leave t = 6. Other strides leave t = 0, so every term goes to the
    // scalar pass below.
    if (su == 1 && sv == 1 && c >= kWidth) {
      typename L::Vector s0 = L::zero(), s1 = s0, s2 = s0, s3 = s0;
      for (; t + kWidth <= c; t += kWidth) {
        const typename L::Vector ut = L::load(u + t);
        s0 = L::multiply_add(s0, ut, L::load(v[0] + t));
        s1 = L::multiply_add(s1, ut, L::load(v[1] + t));
        s2 = L::multiply_add(s2, ut, L::load(v[2] + t));
        s3 = L::multiply_add(s3, ut, L::load(v[3] + t));
      }
      // The lane totals replace the zeros in out and become the starting values of the scalar
      // pass, so they must be stored before it runs.
      out[0] = L::total(s0);
      out[1] = L::total(s1);
      out[2] = L::total(s2);
      out[3] = L::total(s3);
    }
    // Adds the c - t remaining terms onto out. t is above 0 only when both strides are 1, so the
    // offsets t * sv and t * su are right in either case. When the lanes took every term, out is
    // already final.
    if (t < c) {
      const T* vt[4];
      for (int q = 0; q < 4; ++q) vt[q] = v[q] + t * sv;
      four_real_sums<T, Arith>(u + t * su, su, vt, sv, c - t, out);
    }
  }

  Arith single(const T* u, int32_t su, const T* v, int32_t sv, int64_t c) const {
    int64_t t = 0;
    Arith s = 0;
    // The limit is two vectors, eight floats or four doubles, while common starts its lanes at
    // one. A lone sum of five floats thus runs term by term where a common sum of five uses a
    // vector step. Changing either limit regroups the terms and can change the last bits.
    if (su == 1 && sv == 1 && c >= 2 * kWidth) {
      typename L::Vector s0 = L::zero(), s1 = s0;
      for (; t + 2 * kWidth <= c; t += 2 * kWidth) {
        s0 = L::multiply_add(s0, L::load(u + t), L::load(v + t));
        s1 = L::multiply_add(s1, L::load(u + t + kWidth), L::load(v + t + kWidth));
      }
      // The two vectors are added lane by lane first. For eight floats t0 to t7 this gives ((t0 +
      // t4) + (t2 + t6)) + ((t1 + t5) + (t3 + t7)).
      s = L::total(L::add(s0, s1));
    }
    // Goes on from the lane total: with c = 11 floats, terms 8, 9 and 10 are added in turn. With c
    // = 0 nothing is read and the result is 0.
    for (; t < c; ++t) s += term(u + t * su, v + t * sv);
    return s;
  }
};

// Arith appears in no parameter, so callers must spell out both types; it is all that separates SD
// from SS, whose pointers are alike. a is read with stride 1 and must already be reversed, since
// nothing here turns it round.
template <typename T, typename Arith>
int32_t convolution_core(const T* a, int32_t na, const T* b, int32_t nb, int32_t bstride, T* z,
                         int32_t nz, int32_t zstride, int32_t offset, int32_t dec) {
  if (nz <= 0) return JOX_CC_STATUS_OK;
  sliding_core(RealSums<T, Arith>{}, Strided<T>{a, na, 1}, strided(b, nb, bstride), z, nz,
               zstride, offset, dec);
  return JOX_CC_STATUS_OK;
}

template <typename T, typename Arith>
int32_t correlation_core(const T* x, int32_t nx, int32_t xstride, const T* y, int32_t ny,
                         int32_t ystride, T* z, int32_t nz, int32_t zstride, int32_t start,
                         int32_t dec) {
  // Tested before the operands are wrapped, so a zero or negative nz succeeds without writing z.
  if (nz <= 0) return JOX_CC_STATUS_OK;
  sliding_core(RealSums<T, Arith>{}, strided(x, nx, xstride), strided(y, ny, ystride), z, nz,
               zstride, start, dec);
  return JOX_CC_STATUS_OK;
}

}  // namespace

extern "C" {

int32_t joxConvDDDirect1DCore(const double* a, int32_t na, const double* b, int32_t nb,
                              int32_t bstride, double* z, int32_t nz, int32_t zstride,
                              int32_t offset, int32_t dec) {
  return convolution_core<double, double>(a, na, b, nb, bstride, z, nz, zstride, offset, dec);
}
int32_t joxConvSDDirect1DCore(const float* a, int32_t na, const float* b, int32_t nb,
                              int32_t bstride, float* z, int32_t nz, int32_t zstride,
                              int32_t offset, int32_t dec) {
  return convolution_core<float, double>(a, na, b, nb, bstride, z, nz, zstride, offset, dec);
}
int32_t joxConvSSDirect1DCore(const float* a, int32_t na, const float* b, int32_t nb,
                              int32_t bstride, float* z, int32_t nz, int32_t zstride,
                              int32_t offset, int32_t dec) {
  return convolution_core<float, float>(a, na, b, nb, bstride, z, nz, zstride, offset, dec);
}
// Gives the same result as joxConvSSDirect1DCore with dec = 1, since both run the same template.
int32_t joxConvSSDirect1DNodecCore(const float* a, int32_t na, const float* b, int32_t nb,
                                   int32_t bstride, float* z, int32_t nz, int32_t zstride,
                                   int32_t offset) {
  return convolution_core<float, float>(a, na, b, nb, bstride, z, nz, zstride, offset, 1);
}
int32_t joxCorrDDDirect1DCore(const double* x, int32_t nx, int32_t xstride, const double* y,
                              int32_t ny, int32_t ystride, double* z, int32_t nz, int32_t zstride,
                              int32_t start, int32_t dec) {
  return correlation_core<double, double>(x, nx, xstride, y, ny, ystride, z, nz, zstride, start,
                                          dec);
}
int32_t joxCorrSDDirect1DCore(const float* x, int32_t nx, int32_t xstride, const float* y,
                              int32_t ny, int32_t ystride, float* z, int32_t nz, int32_t zstride,
                              int32_t start, int32_t dec) {
  return correlation_core<float, double>(x, nx, xstride, y, ny, ystride, z, nz, zstride, start,
                                         dec);
}

}  // extern "C"

namespace {

// The nodec core in the shape the convolution entry calls (its decimation is
// always 1 there).
int32_t nodec_core(const float* a, int32_t na, const float* b, int32_t nb, int32_t bstride,
                   float* z, int32_t nz, int32_t zstride, int32_t offset, int32_t) {
  // The unnamed last argument is dropped, so any decimation other than 1 would be ignored without
  // an error.
  return joxConvSSDirect1DNodecCore(a, na, b, nb, bstride, z, nz, zstride, offset);
}

}  // namespace

extern "C" {

// op, shape, rules and core must agree: a convolution core needs convolve_direct_1d to prepare its
// first operand, while a correlation core takes both operands with their own strides. T serves as
// both input and output type.
#define QOR_CONV_REAL_KERNEL(op, pair, T, shape, rules, core)                                 \
  QOR_API int32_t _jox##op##pair##Direct1D_dec(const T* x, int32_t xstride, const T* y,       \
                                               int32_t ystride, T* z, int32_t zstride,        \
                                               int32_t nx, int32_t ny, int32_t start,         \
                                               int32_t nz, int32_t dec) {                     \
    return shape<T, T, core>(rules, x, xstride, y, ystride, z, zstride, nx, ny, start, nz,    \
                             dec);                                                            \
  }

// Correlation has no SS row here because its entries are in direct1d_ss_corr.cpp, where sums are
// grouped by address.
QOR_CONV_REAL_KERNEL(Conv, DD, double, convolve_direct_1d, kDirectConvolution, joxConvDDDirect1DCore)
QOR_CONV_REAL_KERNEL(Conv, SD, float, convolve_direct_1d, kDirectConvolution, joxConvSDDirect1DCore)
QOR_CONV_REAL_KERNEL(Conv, SS, float, convolve_direct_1d, kDirectConvolution, joxConvSSDirect1DCore)
QOR_CONV_REAL_KERNEL(Corr, DD, double, correlate_direct_1d, kDirectCorrelation, joxCorrDDDirect1DCore)
QOR_CONV_REAL_KERNEL(Corr, SD, float, correlate_direct_1d, kDirectCorrelation, joxCorrSDDirect1DCore)

QOR_API int32_t _joxConvSSDirect1D_nodec(const float* x, int32_t xstride, const float* y,
                                         int32_t ystride, float* z, int32_t zstride, int32_t nx,
                                         int32_t ny, int32_t start, int32_t nz) {
  return convolve_direct_1d<float, float, nodec_core>(kDirectConvolutionNodec, x, xstride, y,
                                                      ystride, z, zstride, nx, ny, start, nz, 1);
}

}  // extern "C"
