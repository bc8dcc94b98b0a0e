// Akima cubic spline construction, double and single precision.
//
// The derivative at an inner point k is the weighted mean of the slopes m of
// the two cells that meet there, each weighted by how much the slopes change
// on the far side of the point:
//   d_k = (w_{k+1} m_{k-1} + w_{k-1} m_k) / (w_{k+1} + w_{k-1}),
//   w_k = |m_k - m_{k-1}| for 1 <= k <= n-2, w_0 = w_1, w_{n-1} = w_{n-2}
// (the copied end weights are those of slopes continued linearly beyond each
// end). Where both weights vanish (the slopes do not change on either side)
// the derivative is +0, not a mean of the two slopes; only a sum that is
// exactly zero takes that branch, a NaN sum takes the quotient. The end
// rules of slots 6 and 7 blend the same way. Each cell is then the cubic
// with the values and derivatives at its two ends (cubic_frame.h).
//
// End derivatives by slot: 0 the three-point rule (the end cell's cubic also
// passes through the third point; in floats on a uniform partition with the
// two-step span 2h, so that equal steps given as points or as two ends
// agree), except on a uniform partition for doubles and for floats given
// point by point (y hint 0x20), which take the central difference of
// kCentralEnds; 1 zero second derivative, 2 to 5 given first or
// second derivatives, 6 periodic (the interior rule across the joint of the
// last and the first cell, first and last values equal), 7 the interior rule
// at the end point with the slope continued beyond it, 2 m_0 - m_1
// (2 m_{n-2} - m_{n-3} at the right).
//
// Two blocks per call: the main workspace (partition rows and block rows) and
// the weights; the weights are given back first.
#include <smmintrin.h>

#include <type_traits>

#include "datafit/construct/cubic_frame.h"

namespace qor_df {
namespace {

// The weighted mean of two slopes, or +0 when both weights are zero. The
// quotient is formed whatever the sum, with 1 in place of a zero sum, so
// that the loops over points need no branch.
template <typename T>
inline T akima_blend(T w_right, T w_left, T m_left, T m_right) {
  const T sum = w_right + w_left;
  const T weighted = w_right * m_left + w_left * m_right;
  const T quotient = weighted / (sum == T(0) ? T(1) : sum);
  return sum == T(0) ? T(0) : quotient;
}

// The rule over consecutive points: d[i] from w_right[i], w_left[i],
// m_left[i], m_right[i]; two doubles or four floats per step, the same
// operations in the same order as akima_blend, which takes the rest.
inline __m128d blend_lanes(__m128d wr, __m128d wl, __m128d ml, __m128d mr) {
  const __m128d sum = _mm_add_pd(wr, wl);
  const __m128d weighted = _mm_add_pd(_mm_mul_pd(wr, ml), _mm_mul_pd(wl, mr));
  const __m128d zero = _mm_cmpeq_pd(sum, _mm_setzero_pd());
  const __m128d quotient = _mm_div_pd(weighted, _mm_blendv_pd(sum, _mm_set1_pd(1.0), zero));
  return _mm_andnot_pd(zero, quotient);
}
inline __m128 blend_lanes(__m128 wr, __m128 wl, __m128 ml, __m128 mr) {
  const __m128 sum = _mm_add_ps(wr, wl);
  const __m128 weighted = _mm_add_ps(_mm_mul_ps(wr, ml), _mm_mul_ps(wl, mr));
  const __m128 zero = _mm_cmpeq_ps(sum, _mm_setzero_ps());
  const __m128 quotient = _mm_div_ps(weighted, _mm_blendv_ps(sum, _mm_set1_ps(1.0f), zero));
  return _mm_andnot_ps(zero, quotient);
}
inline __m128d load(const double* p) { return _mm_loadu_pd(p); }
inline __m128 load(const float* p) { return _mm_loadu_ps(p); }
inline void store(double* p, __m128d v) { _mm_storeu_pd(p, v); }
inline void store(float* p, __m128 v) { _mm_storeu_ps(p, v); }

template <typename T>
void blend_rows(const T* w_right, const T* w_left, const T* m_left, const T* m_right, T* d,
                int64_t count) {
  constexpr int64_t lanes = 16 / sizeof(T);
  int64_t i = 0;
  for (; i + lanes <= count; i += lanes)
    store(d + i,
          blend_lanes(load(w_right + i), load(w_left + i), load(m_left + i), load(m_right + i)));
  for (; i < count; ++i) d[i] = akima_blend(w_right[i], w_left[i], m_left[i], m_right[i]);
}

// Slot 0 of the double kernels on a uniform partition: the end derivative is
// the central difference over the two end cells less twice the derivative at
// the neighbouring point, (v_2 - v_0) / 2h - 2 d_1 (mirrored at the right
// end). That is 2 m_0 less than the three-point rule on equal steps, so the
// end cell does not in general pass through the third point, and the same
// equally spaced data given as their points take the three-point rule. The
// single-precision kernels take the same central difference, in float
// arithmetic, when the values are stored point by point (y hint 0x20) and
// the three-point rule for the other storages. A 0x20 task with one function
// runs the kernel of one array per function, so the float kernels read the
// hint itself, once per call (kCentralWhenPointByPoint).
template <typename T, bool Uniform, DfBcSlot Slot>
inline constexpr bool kCentralEnds = std::is_same_v<T, double> && Uniform && Slot == kBcSlot1;
template <typename T, bool Uniform, DfBcSlot Slot>
inline constexpr bool kCentralWhenPointByPoint =
    std::is_same_v<T, float> && Uniform && Slot == kBcSlot1;

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot>
struct AkimaKernel {
  static int32_t run(const DfTask* task, int64_t, const ThreadingServiceTable*) {
    const int64_t n = task->nx;
    CubicWorkspace<T, Uniform> work;
    if (!work.allocate(n)) return QOR_DF_STATUS_NO_MEMORY;
    CubicPartition<T, Uniform> part(partition<T>(task), n, work.rows, function_count(task));
    Workspace weight_block;
    T* const W = allocate_workspace<T>(weight_block, n, 1, 0);
    if (W == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    const T* bc = static_cast<const T*>(task->bc);
    [[maybe_unused]] const bool point_by_point = task->yhint == kPointMajor;

    auto ends = [&](const auto& v, T* d0, T* d_end) {
      auto slope = [&](int64_t i) { return slope_at(part, v, i); };
      auto weight = [&](int64_t p) {
        p = std::clamp<int64_t>(p, 1, n - 2);
        return std::fabs(slope(p) - slope(p - 1));
      };
      if constexpr (Slot == kBcSlot64) {
        if (!(v[0] == v[n - 1])) return false;
        // Across the joint: the last cell's slope on the left, the first's on the right.
        *d0 = *d_end = akima_blend(weight(1), weight(n - 2), slope(n - 2), slope(0));
      } else if constexpr (Slot == kBcNone) {
        const T m0 = slope(0), m1 = slope(1), ml = slope(n - 2), mb = slope(n - 3);
        *d0 = akima_blend(weight(1), weight(0), T(2) * m0 - m1, m0);
        *d_end = akima_blend(weight(n - 1), weight(n - 2), ml, T(2) * ml - mb);
      } else {
        const T d1 = akima_blend(weight(2), weight(0), slope(0), slope(1));
        const T d_before = akima_blend(weight(n - 1), weight(n - 3), slope(n - 3), slope(n - 2));
        // The central difference over the two end cells less twice the
        // neighbouring derivative, with the span 2h formed once.
        auto central = [&] {
          const T span = part.h * T(2);
          *d0 = (v[2] - v[0]) / span - d1 * T(2);
          *d_end = (v[n - 1] - v[n - 3]) / span - d_before * T(2);
        };
        if constexpr (kCentralEnds<T, Uniform, Slot>) {
          central();
        } else if constexpr (kCentralWhenPointByPoint<T, Uniform, Slot>) {
          if (point_by_point)
            central();
          else
            standard_ends<T, Uniform, Slot>(cubic_ends(part, v, d1, d_before), bc, d0, d_end);
        } else {
          standard_ends<T, Uniform, Slot>(cubic_ends(part, v, d1, d_before), bc, d0, d_end);
        }
      }
      return true;
    };
    // Weights W[p - cl] of points cl .. ch + 1 from the slopes of cells cl .. ch,
    // then the derivatives of the block's inner points.
    auto derive = [&](const auto&, int64_t b, int64_t e, int64_t cl, int64_t ch, const T* M, T* D) {
      for (int64_t p = cl + 1; p <= ch; ++p) W[p - cl] = std::fabs(M[p - cl] - M[p - 1 - cl]);
      if (cl == 0) W[0] = W[1];
      if (ch == n - 2) W[ch + 1 - cl] = W[ch - cl];
      const int64_t k0 = std::max<int64_t>(b, 1), k1 = std::min(e, n - 2);
      blend_rows(W + (k0 + 1 - cl), W + (k0 - 1 - cl), M + (k0 - 1 - cl), M + (k0 - cl),
                 D + (k0 - b), k1 - k0 + 1);
    };
    return build_functions<T, PointMajor, Uniform, 2>(task, part, work.block_rows, ends, derive);
  }
};

// Five points at least; bctype 0 is slot 7; the periodic kernels read no
// boundary values; the float kernels of slot 0 read the hint 0x20.
constexpr CubicFamily kAkima{5, 5, true, false, false, true};

}  // namespace

QOR_DF_CUBIC_CONSTRUCTION(akima_construction, AkimaKernel, kAkima)

}  // namespace qor_df
