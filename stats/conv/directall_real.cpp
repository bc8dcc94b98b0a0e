// Direct multidimensional convolution and correlation of real data: double
// data (DD) and float data computed in double (SD), and float data computed
// in float (SS). A slab carries one running sum s from zero through its rows.
// A row of eight or more products runs in blocks of eight into two lane
// pairs: with two-double lanes A = (s, 0) and B = (0, 0) taking the pairs of
// each block as A, B, A, B and s = (A0 + B0) + (A1 + B1) at the end; with
// four-float lanes u = (s, 0, 0, 0) and v = 0 taking the first and the last
// four of each block and s = (t0 + t2) + (t1 + t3), t = u + v. Unit rows
// first bring the row's element of b to a 16-byte boundary (DD: one element
// when 8 but not 16-byte aligned and at least nine products; SS: zero to three
// elements), so results depend on where b lies; SD peels nothing. A row of
// four unit products is ((s + p0) + p2) + (p1 + p3); every other row goes one
// product at a time.
#include <pmmintrin.h>

#include <cstdint>

#include "stats/conv/directall.h"
#include "stats/conv/pair_sums.h"
#include "stats/conv/simd.h"

namespace {

using namespace qor_conv;

template <typename T, typename Arith>
Arith one_at_a_time(const T* a, int64_t as, const T* b, int64_t bs, int64_t begin, int64_t end,
                    Arith s) {
  for (int64_t e = begin; e < end; ++e) s += widen<Arith>(a[e * as]) * widen<Arith>(b[e * bs]);
  return s;
}

template <typename T>
inline __m128d load_two(const T* p, int64_t stride) {
  if constexpr (sizeof(T) == 8) {
    if (stride == 1) return _mm_loadu_pd(reinterpret_cast<const double*>(p));
  } else {
    if (stride == 1)
      return _mm_cvtps_pd(_mm_castpd_ps(load_low(p)));
  }
  return _mm_setr_pd(static_cast<double>(p[0]), static_cast<double>(p[stride]));
}

inline __m128 load_four(const float* p, int64_t stride) {
  if (stride == 1) return _mm_loadu_ps(p);
  return _mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride]);
}

template <typename T>
double blocks_of_eight(const T* a, int64_t as, const T* b, int64_t bs, int64_t n, int64_t peel,
                       double s) {
  s = one_at_a_time(a, as, b, bs, 0, peel, s);
  const int64_t end = n - (n - peel) % 8;
  __m128d lanes_a = _mm_setr_pd(s, 0.0), lanes_b = _mm_setzero_pd();
  for (int64_t e = peel; e < end; e += 8) {
    lanes_a = _mm_add_pd(lanes_a, _mm_mul_pd(load_two(a + e * as, as), load_two(b + e * bs, bs)));
    lanes_b = _mm_add_pd(lanes_b, _mm_mul_pd(load_two(a + (e + 2) * as, as),
                                             load_two(b + (e + 2) * bs, bs)));
    lanes_a = _mm_add_pd(lanes_a, _mm_mul_pd(load_two(a + (e + 4) * as, as),
                                             load_two(b + (e + 4) * bs, bs)));
    lanes_b = _mm_add_pd(lanes_b, _mm_mul_pd(load_two(a + (e + 6) * as, as),
                                             load_two(b + (e + 6) * bs, bs)));
  }
  const double low = _mm_cvtsd_f64(_mm_add_sd(lanes_a, lanes_b));
  const __m128d high = _mm_add_pd(_mm_unpackhi_pd(lanes_a, lanes_a), _mm_unpackhi_pd(lanes_b, lanes_b));
  return one_at_a_time(a, as, b, bs, end, n, low + _mm_cvtsd_f64(high));
}

float blocks_of_eight(const float* a, int64_t as, const float* b, int64_t bs, int64_t n,
                      int64_t peel, float s) {
  s = one_at_a_time(a, as, b, bs, 0, peel, s);
  const int64_t end = n - (n - peel) % 8;
  __m128 u = _mm_setr_ps(s, 0.0f, 0.0f, 0.0f), v = _mm_setzero_ps();
  for (int64_t e = peel; e < end; e += 8) {
    u = _mm_add_ps(u, _mm_mul_ps(load_four(a + e * as, as), load_four(b + e * bs, bs)));
    v = _mm_add_ps(v, _mm_mul_ps(load_four(a + (e + 4) * as, as), load_four(b + (e + 4) * bs, bs)));
  }
  const __m128 t = _mm_add_ps(u, v);
  const __m128 pairs = _mm_add_ps(t, _mm_movehl_ps(t, t));
  const float combined = _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
  return one_at_a_time(a, as, b, bs, end, n, combined);
}

// How a unit row of n >= 8 products starts its blocks: the number of
// products taken one at a time first, or -1 for the whole row one at a time.
enum class UnitPeel { double_member, float_member, single_member };

inline int64_t unit_peel(UnitPeel rule, const void* b, int64_t n) {
  const uintptr_t at = address(b);
  switch (rule) {
    case UnitPeel::double_member:
      if (at % 16 == 0) return 0;
      if (at % 8 == 0) return n >= 9 ? 1 : -1;
      return -1;
    case UnitPeel::float_member:
      return 0;
    case UnitPeel::single_member: {
      if (at % 4 != 0) return -1;
      const int64_t h = static_cast<int64_t>((16 - at % 16) % 16 / 4);
      return n >= h + 8 ? h : -1;
    }
  }
  return -1;
}

template <typename T, typename Arith, UnitPeel kRule>
struct RealSlabs : RealSum<T, Arith> {

  static Arith row(const T* a, int64_t as, const T* b, int64_t bs, int64_t n, Arith s) {
    if (as == 1 && bs == 1) {
      if (n == 4) {
        const Arith p0 = widen<Arith>(a[0]) * widen<Arith>(b[0]);
        const Arith p1 = widen<Arith>(a[1]) * widen<Arith>(b[1]);
        const Arith p2 = widen<Arith>(a[2]) * widen<Arith>(b[2]);
        const Arith p3 = widen<Arith>(a[3]) * widen<Arith>(b[3]);
        return ((s + p0) + p2) + (p1 + p3);
      }
      if (n >= 8) {
        const int64_t peel = unit_peel(kRule, b, n);
        if (peel >= 0) return blocks_of_eight(a, 1, b, 1, n, peel, s);
      }
      return one_at_a_time(a, 1, b, 1, 0, n, s);
    }
    if (n >= 8 && as != 0 && bs != 0) return blocks_of_eight(a, as, b, bs, n, 0, s);
    return one_at_a_time(a, as, b, bs, 0, n, s);
  }

  Arith slab(const T* a, const int64_t* as, const T* b, const int64_t* bs, int64_t c0,
             int64_t c1) const {
    Arith s = 0;
    for (int64_t r = 0; r <= c1; ++r) s = row(a + r * as[1], as[0], b + r * bs[1], bs[0], c0 + 1, s);
    return s;
  }

  // Four accumulators, one product at a time into each, in vector lanes.
  void joint(const T* a, int64_t as, const T* const b[4], int64_t bs, int64_t n, Arith acc[4],
             int64_t rows, int64_t arow, int64_t brow) const {
    four_real_sums<T, Arith>(a, as, b, bs, n, acc, rows, arow, brow);
  }
  // The same for four consecutive outputs of each of the four (b of unit
  // step).
  void wide_joint(const T* a, int64_t as, const T* const b[4], int64_t n, Arith acc[4][4],
                  int64_t rows, int64_t arow, int64_t brow) const {
    four_by_four_real_sums<T, Arith>(a, as, b, n, acc, rows, arow, brow);
  }
};

using DoubleSlabs = RealSlabs<double, double, UnitPeel::double_member>;
using FloatDataSlabs = RealSlabs<float, double, UnitPeel::float_member>;
using SingleSlabs = RealSlabs<float, float, UnitPeel::single_member>;

}  // namespace

extern "C" {

double joxDDDirectAllDot2D(const double* a, const int64_t* astride, const double* b,
                           const int64_t* bstride, const int32_t* counts) {
  return DoubleSlabs{}.slab(a, astride, b, bstride, counts[0], counts[1]);
}
double joxSDDirectAllDot2D(const float* a, const int64_t* astride, const float* b,
                           const int64_t* bstride, const int32_t* counts) {
  return FloatDataSlabs{}.slab(a, astride, b, bstride, counts[0], counts[1]);
}
float __joxSSDirectAllBlockDot(const float* a, const int64_t* astride, const float* b,
                               const int64_t* bstride, const int32_t* bounds) {
  return SingleSlabs{}.slab(a, astride, b, bstride, bounds[0], bounds[1]);
}

void joxDDDirectAllGather(double* dst, const double* src, int32_t dims, const int32_t* shape,
                          const int32_t* stride, int32_t reverse) {
  if (dims >= 1 && dims <= kMaxDims) gather_dense(dst, src, dims, shape, stride, reverse != 0);
}
void joxSDDirectAllGather(float* dst, const float* src, int32_t dims, const int32_t* shape,
                          const int32_t* stride, int32_t reverse) {
  if (dims >= 1 && dims <= kMaxDims) gather_dense(dst, src, dims, shape, stride, reverse != 0);
}
void __joxSSDirectAllGather(float* dst, const float* src, int32_t dims, const int32_t* shape,
                            const int32_t* stride, int32_t reverse) {
  if (dims >= 1 && dims <= kMaxDims) gather_dense(dst, src, dims, shape, stride, reverse != 0);
}

#define QOR_CONV_REAL_CORE(name, T, slabs)                                                     \
  int32_t name(int32_t dims, const T* a, const int32_t* ashape, const int64_t* astride,       \
               const T* b, const int32_t* bshape, const int64_t* bstride, T* z,               \
               const int32_t* zshape, const int32_t* zstride, const int32_t* offset,          \
               const int32_t* dec) {                                                           \
    return run_direct_all_core(slabs{}, dims, a, ashape, astride, b, bshape, bstride, z,       \
                               zshape, zstride, offset, dec);                                 \
  }
QOR_CONV_REAL_CORE(joxDDDirectAllCore, double, DoubleSlabs)
QOR_CONV_REAL_CORE(joxSDDirectAllCore, float, FloatDataSlabs)
QOR_CONV_REAL_CORE(__joxCorrSSDirectAllCore, float, SingleSlabs)

#define QOR_CONV_REAL_DIRECT_ALL(pair, T, core)                                                \
  QOR_API int32_t _joxConv##pair##DirectAll_dec(                                               \
      int32_t dims, const T* x, const int32_t* xshape, const int32_t* xstride, const T* y,     \
      const int32_t* yshape, const int32_t* ystride, T* z, const int32_t* zshape,              \
      const int32_t* zstride, const int32_t* start, const int32_t* dec) {                      \
    return convolve_direct_all<T, T, core>(dims, x, xshape, xstride, y, yshape, ystride, z,    \
                                           zshape, zstride, start, dec);                       \
  }                                                                                            \
  QOR_API int32_t _joxCorr##pair##DirectAll_dec(                                               \
      int32_t dims, const T* x, const int32_t* xshape, const int32_t* xstride, const T* y,     \
      const int32_t* yshape, const int32_t* ystride, T* z, const int32_t* zshape,              \
      const int32_t* zstride, const int32_t* start, const int32_t* dec) {                      \
    return correlate_direct_all<T, T, core>(dims, x, xshape, xstride, y, yshape, ystride, z,   \
                                            zshape, zstride, start, dec);                      \
  }
QOR_CONV_REAL_DIRECT_ALL(DD, double, joxDDDirectAllCore)
QOR_CONV_REAL_DIRECT_ALL(SD, float, joxSDDirectAllCore)
QOR_CONV_REAL_DIRECT_ALL(SS, float, __joxCorrSSDirectAllCore)

}  // extern "C"
