// How each type pair of the direct kernels sums, shared by the one- and
// multidimensional paths:
//   - the pair's record: the data, result and accumulator types, how two
//     partial sums join and how a sum is stored (rounded to the data type
//     where the arithmetic is wider);
//   - the joint pass: four running sums over the same run of terms of one
//     operand against four runs of the other, acc[q] = acc[q] + u[t] v[q][t]
//     for t = 0 .. n-1, one product at a time into each sum, in ascending t.
//     Each product is rounded on its own and added as `sum + product`, so a
//     sum kept in a vector lane gets exactly the bits of the same sum formed
//     one scalar at a time.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "stats/conv/conv_internal.h"
#include "stats/conv/simd.h"

namespace qor_conv {

// ---- The records -----------------------------------------------------------------------
// Complex data in double arithmetic: ComplexFloat widened as it is read (CZ)
// or ComplexDouble (ZZ).
template <typename T>
struct ComplexDoubleSum {
  using Data = T;
  using Out = T;
  using Acc = ComplexDouble;
  Acc add(Acc a, Acc b) const { return qor_conv::add(a, b); }
  void store(T& out, Acc value) const { narrow(out, value); }
};

// Complex single data in single arithmetic (CC).
struct ComplexSingleSum {
  using Data = ComplexFloat;
  using Out = ComplexFloat;
  using Acc = ComplexFloat;
  Acc add(Acc a, Acc b) const { return qor_conv::add(a, b); }
  void store(Out& out, Acc value) const { out = value; }
};

// Real data T in the arithmetic Arith: DD, SD (float data in double), SS.
template <typename T, typename Arith>
struct RealSum {
  using Data = T;
  using Out = T;
  using Acc = Arith;
  Acc add(Acc a, Acc b) const { return a + b; }
  void store(T& out, Acc value) const { narrow(out, value); }
};

// ---- The joint pass --------------------------------------------------------------------
// Over `rows` rows of n terms each, in ascending row and term order, with
// the sums in registers throughout: row r's terms lie at u + r urow + t su
// and v[q] + r vrow + t sv. One row (the default) is the plain run.

// Complex data in double arithmetic (ComplexFloat widened as it is read, or
// ComplexDouble): one sum per register.
template <typename T>
inline void four_complex_double_sums(const T* u, int64_t su, const T* const v[4], int64_t sv,
                                     int64_t n, ComplexDouble acc[4], int64_t rows = 1,
                                     int64_t urow = 0, int64_t vrow = 0) {
  __m128d s0 = _mm_loadu_pd(&acc[0].re), s1 = _mm_loadu_pd(&acc[1].re);
  __m128d s2 = _mm_loadu_pd(&acc[2].re), s3 = _mm_loadu_pd(&acc[3].re);
  for (int64_t r = 0; r < rows; ++r) {
    const T* ur = u + r * urow;
    const int64_t vr = r * vrow;
    for (int64_t t = 0; t < n; ++t) {
      const __m128d ut = load_complex(ur + t * su);
      const int64_t at = vr + t * sv;
      s0 = _mm_add_pd(s0, multiply(ut, load_complex(v[0] + at)));
      s1 = _mm_add_pd(s1, multiply(ut, load_complex(v[1] + at)));
      s2 = _mm_add_pd(s2, multiply(ut, load_complex(v[2] + at)));
      s3 = _mm_add_pd(s3, multiply(ut, load_complex(v[3] + at)));
    }
  }
  acc[0] = value_of(s0);
  acc[1] = value_of(s1);
  acc[2] = value_of(s2);
  acc[3] = value_of(s3);
}

// Complex single data in single arithmetic: the four sums as two registers.
inline void four_complex_single_sums(const ComplexFloat* u, int64_t su,
                                     const ComplexFloat* const v[4], int64_t sv, int64_t n,
                                     ComplexFloat acc[4], int64_t rows = 1, int64_t urow = 0,
                                     int64_t vrow = 0) {
  __m128 s01 = pair_of(acc[0], acc[1]);
  __m128 s23 = pair_of(acc[2], acc[3]);
  for (int64_t r = 0; r < rows; ++r) {
    const ComplexFloat* ur = u + r * urow;
    const int64_t vr = r * vrow;
    for (int64_t t = 0; t < n; ++t) {
      const __m128 ut = broadcast(ur + t * su);
      const int64_t at = vr + t * sv;
      s01 = _mm_add_ps(s01, multiply_pairs(ut, load_two(v[0] + at, v[1] + at)));
      s23 = _mm_add_ps(s23, multiply_pairs(ut, load_two(v[2] + at, v[3] + at)));
    }
  }
  acc[0] = low_of(s01);
  acc[1] = high_of(s01);
  acc[2] = low_of(s23);
  acc[3] = high_of(s23);
}

// Real data in the arithmetic type Arith (float data may be widened to
// double): the four sums as the lanes of one or two registers.
template <typename T, typename Arith>
inline void four_real_sums(const T* u, int64_t su, const T* const v[4], int64_t sv, int64_t n,
                           Arith acc[4], int64_t rows = 1, int64_t urow = 0, int64_t vrow = 0) {
  if constexpr (sizeof(Arith) == 8) {
    __m128d s01 = _mm_setr_pd(acc[0], acc[1]), s23 = _mm_setr_pd(acc[2], acc[3]);
    for (int64_t r = 0; r < rows; ++r) {
      const T* ur = u + r * urow;
      const int64_t vr = r * vrow;
      for (int64_t t = 0; t < n; ++t) {
        const __m128d ut = _mm_set1_pd(widen<double>(ur[t * su]));
        const int64_t at = vr + t * sv;
        s01 = _mm_add_pd(s01, _mm_mul_pd(ut, _mm_setr_pd(widen<double>(v[0][at]),
                                                         widen<double>(v[1][at]))));
        s23 = _mm_add_pd(s23, _mm_mul_pd(ut, _mm_setr_pd(widen<double>(v[2][at]),
                                                         widen<double>(v[3][at]))));
      }
    }
    acc[0] = _mm_cvtsd_f64(s01);
    acc[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(s01, s01));
    acc[2] = _mm_cvtsd_f64(s23);
    acc[3] = _mm_cvtsd_f64(_mm_unpackhi_pd(s23, s23));
  } else {
    __m128 s = _mm_setr_ps(acc[0], acc[1], acc[2], acc[3]);
    for (int64_t r = 0; r < rows; ++r) {
      const T* ur = u + r * urow;
      const int64_t vr = r * vrow;
      for (int64_t t = 0; t < n; ++t) {
        const int64_t at = vr + t * sv;
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ur[t * su]),
                                     _mm_setr_ps(v[0][at], v[1][at], v[2][at], v[3][at])));
      }
    }
    alignas(16) float out[4];
    _mm_store_ps(out, s);
    for (int q = 0; q < 4; ++q) acc[q] = out[q];
  }
}

// The joint pass of four runs of four consecutive outputs each along the
// fastest dimension: acc[q][j] = acc[q][j] + u[t] v[q][t + j], j = 0 .. 3,
// one product at a time in ascending row and term order, so that every
// acc[q][j] gets exactly the bits of four_real_sums on the runs v[q] + j.
// Row r's terms lie at u + r urow + t su and v[q] + r vrow + t (unit steps).
template <typename T, typename Arith>
inline void four_by_four_real_sums(const T* u, int64_t su, const T* const v[4], int64_t n,
                                   Arith acc[4][4], int64_t rows, int64_t urow, int64_t vrow) {
  if constexpr (sizeof(Arith) == 8) {
    auto two = [](const T* p) {
      if constexpr (sizeof(T) == 8) {
        return _mm_loadu_pd(reinterpret_cast<const double*>(p));
      } else {
        return _mm_cvtps_pd(_mm_castpd_ps(load_low(p)));
      }
    };
    __m128d s[4][2];
    for (int q = 0; q < 4; ++q) {
      s[q][0] = _mm_setr_pd(acc[q][0], acc[q][1]);
      s[q][1] = _mm_setr_pd(acc[q][2], acc[q][3]);
    }
    for (int64_t r = 0; r < rows; ++r) {
      const T* ur = u + r * urow;
      const int64_t vr = r * vrow;
      for (int64_t t = 0; t < n; ++t) {
        const __m128d ut = _mm_set1_pd(widen<double>(ur[t * su]));
        for (int q = 0; q < 4; ++q) {
          const T* at = v[q] + vr + t;
          s[q][0] = _mm_add_pd(s[q][0], _mm_mul_pd(ut, two(at)));
          s[q][1] = _mm_add_pd(s[q][1], _mm_mul_pd(ut, two(at + 2)));
        }
      }
    }
    for (int q = 0; q < 4; ++q) {
      acc[q][0] = _mm_cvtsd_f64(s[q][0]);
      acc[q][1] = _mm_cvtsd_f64(_mm_unpackhi_pd(s[q][0], s[q][0]));
      acc[q][2] = _mm_cvtsd_f64(s[q][1]);
      acc[q][3] = _mm_cvtsd_f64(_mm_unpackhi_pd(s[q][1], s[q][1]));
    }
  } else {
    __m128 s[4];
    for (int q = 0; q < 4; ++q) s[q] = _mm_loadu_ps(acc[q]);
    for (int64_t r = 0; r < rows; ++r) {
      const T* ur = u + r * urow;
      const int64_t vr = r * vrow;
      for (int64_t t = 0; t < n; ++t) {
        const __m128 ut = _mm_set1_ps(ur[t * su]);
        for (int q = 0; q < 4; ++q) s[q] = _mm_add_ps(s[q], _mm_mul_ps(ut, _mm_loadu_ps(v[q] + vr + t)));
      }
    }
    for (int q = 0; q < 4; ++q) _mm_storeu_ps(acc[q], s[q]);
  }
}

}  // namespace qor_conv
