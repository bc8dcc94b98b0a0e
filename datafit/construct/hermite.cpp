// Hermite cubic spline construction, double and single precision.
//
// The caller gives the first derivatives at the inner points (ic, one set
// for every function); each cell is the cubic with the values and
// derivatives at its two ends (cubic_frame.h), so the first derivative is
// continuous and the second in general is not.
//
// End derivatives by slot: 0 the three-point rule (the end cell's cubic,
// continued over its neighbour, passes through the third point), 1 zero
// second derivative, 2 to 5 given first or second derivatives, 6 the first
// derivative bc[0] at both ends, first and last values equal.
#include "datafit/construct/cubic_frame.h"

namespace qor_df {
namespace {

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot>
struct HermiteKernel {
  static int32_t run(const DfTask* task, int64_t, const ThreadingServiceTable*) {
    const int64_t n = task->nx;
    CubicWorkspace<T, Uniform> work;
    if (!work.allocate(n)) return QOR_DF_STATUS_NO_MEMORY;
    CubicPartition<T, Uniform> part(partition<T>(task), n, work.rows, function_count(task));
    const T* ic = static_cast<const T*>(task->ic);
    const T* bc = static_cast<const T*>(task->bc);
    auto ends = [&](const auto& v, T* d0, T* d_end) {
      if constexpr (Slot == kBcSlot64) {
        if (!(v[0] == v[n - 1])) return false;
        *d0 = *d_end = bc[0];
      } else {
        standard_ends<T, Uniform, Slot>(cubic_ends(part, v, ic[0], ic[n - 3]), bc, d0, d_end);
      }
      return true;
    };
    auto derive = [&](const auto&, int64_t b, int64_t e, int64_t, int64_t, const T*, T* D) {
      const int64_t k0 = std::max<int64_t>(b, 1), k1 = std::min(e, n - 2);
      for (int64_t k = k0; k <= k1; ++k) D[k - b] = ic[k - 1];
    };
    return build_functions<T, PointMajor, Uniform, 0>(task, part, work.block_rows, ends, derive);
  }
};

// Three points at least; no slot 7; the periodic kernels read bc[0]; ic.
constexpr CubicFamily kHermite{3, 3, false, true, true};

}  // namespace

QOR_DF_CUBIC_CONSTRUCTION(hermite_construction, HermiteKernel, kHermite)

}  // namespace qor_df
