// Direct one-dimensional correlation of float data in single precision.
// Sums run in four-lane vectors whose start is brought to an alignment of the
// data, so the grouping (and the last bits) follow the addresses:
//   - terms taken one by one are added left to right from zero;
//   - terms taken one by one to reach an alignment form the starting value of
//     lane 0 of the lane sum, whose other lanes start at zero;
//   - lanes are combined as (lane 0 + lane 2) + (lane 1 + lane 3), and the
//     terms after the last vector step are added one by one to that value.
// The unit layout is the one in which the core reads both operands with
// stride 1; every other pair of strides is the strided layout.
#include <pmmintrin.h>

#include <cstdint>

#include "stats/conv/direct1d.h"

namespace {

using namespace qor_conv;

inline uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline __m128 load4(const float* p, int32_t stride) {
  if (stride == 1) return _mm_loadu_ps(p);
  return _mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride]);
}

inline float combine(__m128 s) {
  const __m128 pairs = _mm_add_ps(s, _mm_movehl_ps(s, s));
  return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

inline float one_by_one(const float* u, int32_t su, const float* v, int32_t sv, int64_t begin,
                        int64_t end, float s) {
  for (int64_t i = begin; i < end; ++i) s += u[i * su] * v[i * sv];
  return s;
}

// Terms until an element of 4-byte aligned address p reaches a multiple of
// `boundary` bytes; -1 when p is not 4-byte aligned.
inline int64_t aligning_terms(const float* p, uintptr_t boundary) {
  const uintptr_t a = address(p);
  if (a % 4 != 0) return -1;
  return static_cast<int64_t>((boundary - a % boundary) % boundary / 4);
}

// A lone sum: h aligning terms, then steps of eight terms into two four-lane
// sums A (the first four of a step) and B (the last four), combined lane by
// lane before the lanes are combined.
float eight_term_sum(const float* u, int32_t su, const float* v, int32_t sv, int64_t n,
                     int64_t h) {
  const float lead = one_by_one(u, su, v, sv, 0, h, 0.0f);
  __m128 a = _mm_setr_ps(lead, 0.0f, 0.0f, 0.0f);
  __m128 b = _mm_setzero_ps();
  int64_t i = h;
  for (; i + 8 <= n; i += 8) {
    a = _mm_add_ps(a, _mm_mul_ps(load4(u + i * su, su), load4(v + i * sv, sv)));
    b = _mm_add_ps(b, _mm_mul_ps(load4(u + (i + 4) * su, su), load4(v + (i + 4) * sv, sv)));
  }
  return one_by_one(u, su, v, sv, i, n, combine(_mm_add_ps(a, b)));
}

// The four common sums of a group: h aligning terms each, then steps of
// `step` terms (4 or 16) into one four-lane sum per output, which adds the
// step's four-term groups in order.
void lane_common(const float* u, int32_t su, const float* const v[4], int32_t sv, int64_t m,
                 int64_t h, int64_t step, float out[4]) {
  __m128 s[4];
  for (int q = 0; q < 4; ++q) s[q] = _mm_setr_ps(one_by_one(u, su, v[q], sv, 0, h, 0.0f), 0, 0, 0);
  int64_t i = h;
  for (; i + step <= m; i += step) {
    for (int64_t g = i; g < i + step; g += 4) {
      const __m128 ug = load4(u + g * su, su);
      for (int q = 0; q < 4; ++q) s[q] = _mm_add_ps(s[q], _mm_mul_ps(ug, load4(v[q] + g * sv, sv)));
    }
  }
  for (int q = 0; q < 4; ++q) out[q] = one_by_one(u, su, v[q], sv, i, m, combine(s[q]));
}

void one_by_one_common(const float* u, int32_t su, const float* const v[4], int32_t sv,
                       int64_t m, float out[4]) {
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  for (int64_t i = 0; i < m; ++i) {
    const float ui = u[i * su];
    const int64_t at = i * sv;
    s0 += ui * v[0][at];
    s1 += ui * v[1][at];
    s2 += ui * v[2][at];
    s3 += ui * v[3][at];
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

struct SingleCorrelationSums {
  using Data = float;
  using Out = float;
  using Acc = float;
  bool unit;
  bool zero_stride;

  void common(const float* u, int32_t su, const float* const v[4], int32_t sv, int64_t m,
              int64_t dec, float out[4]) const {
    if (unit && dec == 1) {
      // Align the y element of the group's last output to 64 bytes.
      const int64_t h = m >= 16 ? aligning_terms(v[3], 64) : -1;
      if (h >= 0 && m - h >= 16) return lane_common(u, su, v, sv, m, h, 16, out);
    } else if (unit) {
      // Align the x element to 16 bytes.
      const int64_t h = m >= 4 ? aligning_terms(u, 16) : -1;
      if (h >= 0 && m - h >= 4) return lane_common(u, su, v, sv, m, h, 4, out);
    } else if (!zero_stride && m >= 4) {
      return lane_common(u, su, v, sv, m, 0, 4, out);
    }
    one_by_one_common(u, su, v, sv, m, out);
  }

  float single(const float* u, int32_t su, const float* v, int32_t sv, int64_t n) const {
    if (unit) {
      if (n == 4) return (u[0] * v[0] + u[2] * v[2]) + (u[1] * v[1] + u[3] * v[3]);
      if (n >= 8) {
        const int64_t h = aligning_terms(v, 16);
        if (h >= 0 && n - h >= 8) return eight_term_sum(u, su, v, sv, n, h);
      }
    } else if (!zero_stride && n >= 8) {
      return eight_term_sum(u, su, v, sv, n, 0);
    }
    return one_by_one(u, su, v, sv, 0, n, 0.0f);
  }

  float add(float a, float b) const { return a + b; }
  void store(float& out, float value) const { out = value; }
};

int32_t correlation_core(const float* x, int32_t nx, int32_t xstride, const float* y, int32_t ny,
                         int32_t ystride, float* z, int32_t nz, int32_t zstride, int32_t start,
                         int32_t dec) {
  if (nz < 1) return JOX_CC_STATUS_OK;
  const SingleCorrelationSums sums{xstride == 1 && ystride == 1, xstride == 0 || ystride == 0};
  sliding_core(sums, strided(x, nx, xstride), strided(y, ny, ystride), z, nz, zstride, start, dec);
  return JOX_CC_STATUS_OK;
}

}  // namespace

extern "C" {

int32_t __joxCorrSSDirect1DCore_dec(const float* x, int32_t nx, int32_t xstride, const float* y,
                                    int32_t ny, int32_t ystride, float* z, int32_t nz,
                                    int32_t zstride, int32_t start, int32_t dec) {
  return correlation_core(x, nx, xstride, y, ny, ystride, z, nz, zstride, start, dec);
}

// The same algorithm with a step of 1; dec is never read.
int32_t __joxCorrSSDirect1DCore_nodec(const float* x, int32_t nx, int32_t xstride,
                                      const float* y, int32_t ny, int32_t ystride, float* z,
                                      int32_t nz, int32_t zstride, int32_t start, int32_t) {
  return correlation_core(x, nx, xstride, y, ny, ystride, z, nz, zstride, start, 1);
}

QOR_API int32_t _joxCorrSSDirect1D_dec(const float* x, int32_t xstride, const float* y,
                                       int32_t ystride, float* z, int32_t zstride, int32_t nx,
                                       int32_t ny, int32_t start, int32_t nz, int32_t dec) {
  return correlate_direct_1d<float, float, __joxCorrSSDirect1DCore_dec>(
      kDirectCorrelation, x, xstride, y, ystride, z, zstride, nx, ny, start, nz, dec);
}

QOR_API int32_t _joxCorrSSDirect1D_nodec(const float* x, int32_t xstride, const float* y,
                                         int32_t ystride, float* z, int32_t zstride, int32_t nx,
                                         int32_t ny, int32_t start, int32_t nz) {
  return correlate_direct_1d<float, float, __joxCorrSSDirect1DCore_nodec>(
      kDirectCorrelationNodec, x, xstride, y, ystride, z, zstride, nx, ny, start, nz, 1);
}

}  // extern "C"
