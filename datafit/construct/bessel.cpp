// Bessel cubic spline construction, double and single precision.
//
// The derivative at an inner point is the slope there of the parabola through
// the point and its two neighbours,
//   d_k = (h_k m_{k-1} + h_{k-1} m_k) / (x_{k+1} - x_{k-1}),
// on a uniform partition the central difference (v_{k+1} - v_{k-1}) g with
// g = r/2. Each cell is then the cubic with the values and derivatives at its
// two ends (cubic_frame.h), so data from a polynomial of degree two are
// reproduced wherever the end derivatives are exact for them.
//
// End derivatives by slot: 0 the three-point rule, which here gives the end
// cell the parabola through the three points nearest the end (on a uniform
// partition 2 m_0 - d_1, the same slope in fewer operations), 1 zero second
// derivative, 2 to 5 given first or second derivatives, 6 periodic: the
// parabola rule at the joint with the last cell placed before the first,
// (m_0 h_{n-2} + m_{n-2} h_0)/(h_{n-2} + h_0), on a uniform partition the
// central difference (v_1 - v_{n-2}) g; first and last values must be equal.
#include "datafit/construct/cubic_frame.h"

namespace qor_df {
namespace {

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot>
struct BesselKernel {
  static int32_t run(const DfTask* task, int64_t, const ThreadingServiceTable*) {
    const int64_t n = task->nx;
    CubicWorkspace<T, Uniform> work;
    if (!work.allocate(n)) return QOR_DF_STATUS_NO_MEMORY;
    CubicPartition<T, Uniform> part(partition<T>(task), n, work.rows, function_count(task));
    const T* x = partition<T>(task);
    const T* bc = static_cast<const T*>(task->bc);
    const T g = T(0.5) * part.r;

    auto ends = [&](const auto& v, T* d0, T* d_end) {
      auto slope = [&](int64_t i) { return slope_at(part, v, i); };
      // The parabola rule at inner point k, straight from the points.
      auto derivative = [&](int64_t k) -> T {
        if constexpr (Uniform) {
          return (v[k + 1] - v[k - 1]) * g;
        } else {
          return (part.step_at(k) * slope(k - 1) + part.step_at(k - 1) * slope(k)) /
                 (x[k + 1] - x[k - 1]);
        }
      };
      if constexpr (Slot == kBcSlot64) {
        if (!(v[0] == v[n - 1])) return false;
        if constexpr (Uniform) {
          *d0 = (v[1] - v[n - 2]) * g;
        } else {
          const T h0 = part.step_at(0), hl = part.step_at(n - 2);
          *d0 = (slope(0) * hl + slope(n - 2) * h0) / (hl + h0);
        }
        *d_end = *d0;
      } else if constexpr (Uniform && Slot == kBcSlot1) {
        *d0 = T(2) * slope(0) - derivative(1);
        *d_end = T(2) * slope(n - 2) - derivative(n - 2);
      } else {
        standard_ends<T, Uniform, Slot>(cubic_ends(part, v, derivative(1), derivative(n - 2)), bc,
                                        d0, d_end);
      }
      return true;
    };
    auto derive = [&](const auto& v, int64_t b, int64_t e, int64_t cl, int64_t, const T* M, T* D) {
      const int64_t k0 = std::max<int64_t>(b, 1), k1 = std::min(e, n - 2);
      if constexpr (Uniform) {
        for (int64_t k = k0; k <= k1; ++k) D[k - b] = (v[k + 1] - v[k - 1]) * g;
      } else {
        for (int64_t k = k0; k <= k1; ++k)
          D[k - b] =
              (part.step(k) * M[k - 1 - cl] + part.step(k - 1) * M[k - cl]) / (x[k + 1] - x[k - 1]);
      }
    };
    constexpr int64_t reach = Uniform ? 0 : 1;
    return build_functions<T, PointMajor, Uniform, reach>(task, part, work.block_rows, ends,
                                                          derive);
  }
};

// Four points at least; no slot 7; the periodic kernels read no boundary values.
constexpr CubicFamily kBessel{4, 4, false, false, false};

}  // namespace

QOR_DF_CUBIC_CONSTRUCTION(bessel_construction, BesselKernel, kBessel)

}  // namespace qor_df
