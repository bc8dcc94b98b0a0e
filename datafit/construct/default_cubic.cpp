// Default cubic spline construction, double and single precision.
//
// The caller gives the second derivatives M_k at the inner points (ic, one
// set for every function). An inner cell i (1 <= i <= n-3) takes its values
// at both ends and M_i, M_{i+1} there:
//   c_i1 = s_i - h_i (M_{i+1}/6 + M_i/3),  c_i2 = M_i/2,  c_i3 = (M_{i+1} - M_i)/(6 h_i),
// with s_i the cell's slope. The two end cells take their inner second
// derivative (M_1, M_{n-2}) and the boundary condition:
//   slot 0  the third derivative of its neighbour (needs an inner cell, n >= 4),
//   slot 1  second derivative zero at the end point,
//   2 to 5  a given first or second derivative at each end,
//   slot 6  the second derivative bc[0] at both ends, first and last values
//           equal; the single kernels form its two slope coefficients in
//           double and round them once.
// The second derivative is continuous at every inner point; the first only
// as far as the given values make it so.
#include "datafit/construct/cubic_frame.h"

namespace qor_df {
namespace {

// c_{n-2,1} or c_{0,1} of slot 6: s - (h/6)(twice*2 + once).
inline double periodic_slope(double s, double h, double twice, double once) {
  return s - (h * CubicReal<double>::kSixth) * (twice * 2.0 + once);
}
inline float periodic_slope(float s, float h, float twice, float once) {
  const double sixth_h = static_cast<double>(h * CubicReal<float>::kSixth);
  return static_cast<float>(static_cast<double>(s) - sixth_h * (static_cast<double>(twice) * 2.0 +
                                                                static_cast<double>(once)));
}

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot>
struct DefaultKernel {
  static constexpr T kSixth = CubicReal<T>::kSixth;
  static constexpr T kThird = CubicReal<T>::kThird;

  // The third-degree coefficient of inner cell i.
  static T inner_c3(const T* ic, int64_t i, T r) {
    if constexpr (Uniform) {
      return (ic[i] - ic[i - 1]) * (r * kSixth);
    } else {
      return ((ic[i] - ic[i - 1]) * kSixth) * r;
    }
  }

  static int32_t run(const DfTask* task, int64_t, const ThreadingServiceTable*) {
    const int64_t n = task->nx, functions = function_count(task);
    CubicWorkspace<T, Uniform> work;
    if (!work.allocate(n)) return QOR_DF_STATUS_NO_MEMORY;
    CubicPartition<T, Uniform> part(partition<T>(task), n, work.rows, functions);
    const T* ic = static_cast<const T*>(task->ic);
    const T* bc = static_cast<const T*>(task->bc);
    const int64_t last = n - 2;  // the last cell
    const T h0 = part.step_at(0), r0 = part.recip_at(0);
    const T hl = part.step_at(last), rl = part.recip_at(last);
    const T ic0 = ic[0], icl = ic[n - 3];

    for (int64_t j = 0; j < functions; ++j) {
      const auto v = cubic_values<T, PointMajor>(task, j);
      if constexpr (Slot == kBcSlot64) {
        if (!(v[0] == v[n - 1])) return QOR_DF_STATUS_BAD_PERIODIC_VALUES;
      }
      const T s0 = slope_at(part, v, 0), sl = slope_at(part, v, last);

      // Cell 0.
      T a1, a2, a3;
      if constexpr (Slot == kBcSlot1) {
        a3 = inner_c3(ic, 1, part.recip_at(1));
        a2 = ic0 * T(0.5) - (T(3) * h0) * a3;
        a1 = s0 - h0 * (a2 + a3 * h0);
      } else if constexpr (Slot == kBcSlot2) {
        a2 = T(0);
        a3 = (r0 * kSixth) * ic0;
        if constexpr (Uniform) {
          a1 = s0 - a3 * (h0 * h0);
        } else {
          a1 = s0 - (a3 * h0) * h0;
        }
      } else if constexpr (Slot == kBcFirstFirst || Slot == kBcFirstSecond) {
        a1 = bc[0];
        if constexpr (Uniform && sizeof(T) == 4) {
          a3 = (((bc[0] - s0) * T(0.5)) * r0) * r0 + ic0 * (T(0.25) * r0);
        } else {
          a3 = (ic0 * T(0.25) + ((bc[0] - s0) * T(0.5)) * r0) * r0;
        }
        a2 = ic0 * T(0.5) - (T(3) * h0) * a3;
      } else if constexpr (Slot == kBcSecondFirst || Slot == kBcSecondSecond) {
        a2 = bc[0] * T(0.5);
        a3 = (r0 * kThird) * (ic0 * T(0.5) - a2);
        a1 = s0 - h0 * (a2 + a3 * h0);
      } else {
        a1 = periodic_slope(s0, h0, bc[0], ic0);
        a2 = bc[0] * T(0.5);
        a3 = (r0 * kSixth) * (ic0 - bc[0]);
      }
      // Cell n-2.
      const T z2 = icl * T(0.5);
      T z1, z3;
      if constexpr (Slot == kBcSlot64) {
        z1 = periodic_slope(sl, hl, icl, bc[0]);
        z3 = (rl * kSixth) * (bc[0] - icl);
      } else {
        if constexpr (Slot == kBcSlot1) {
          z3 = inner_c3(ic, n - 3, part.recip_at(n - 3));
        } else if constexpr (Slot == kBcSlot2) {
          z3 = (rl * kSixth) * (T(0) - icl);
        } else if constexpr (Slot == kBcFirstFirst || Slot == kBcSecondFirst) {
          z3 = (T(0.5) * rl) * (rl * (bc[1] - sl) - z2);
        } else {
          z3 = (rl * kSixth) * (bc[1] - icl);
        }
        z1 = sl - hl * (z3 * hl + z2);
      }

      T* c = static_cast<T*>(task->coeff[j]);
      // The inner cells, block by block.
      for (int64_t b = 1; b < last; b += kCubicBlock) {
        const int64_t e = std::min(b + kCubicBlock, last);
        part.window(b, e - 1);
        for (int64_t i = b; i < e; ++i) {
          const T r = part.recip(i);
          const T s = (v[i + 1] - v[i]) * r;
          T* cell = c + 4 * i;
          cell[0] = v[i];
          cell[1] = s - (ic[i] * kSixth + ic[i - 1] * kThird) * part.step(i);
          cell[2] = ic[i - 1] * T(0.5);
          cell[3] = inner_c3(ic, i, r);
        }
      }
      c[0] = v[0];
      c[1] = a1;
      c[2] = a2;
      c[3] = a3;
      T* z = c + 4 * last;
      z[0] = v[last];
      z[1] = z1;
      z[2] = z2;
      z[3] = z3;
    }
    return QOR_DF_STATUS_OK;
  }
};

// Three points at least, four for the third-derivative ends of slot 0 (they
// take the third derivative of an inner cell); no slot 7; the periodic
// kernels read bc[0]; ic.
constexpr CubicFamily kDefault{3, 4, false, true, true};

}  // namespace

QOR_DF_CUBIC_CONSTRUCTION(default_cubic_construction, DefaultKernel, kDefault)

}  // namespace qor_df
