// General-order spline evaluation (evaluation kind 4): rows of k = order
// coefficients per partition cell, any derivative. Also the callback-only
// splines of order 0, whose every site goes to a callback.
//
// The value alone and the value with the first derivative run a Horner pass
// over the row. Any other request copies the row into a work array, highest
// power first, and differentiates it in place between the orders: order q is
// the Horner value of the row differentiated q times. The work array lives in
// the frame for k <= 10 and comes from the allocator above that: once per call
// in the plain kernel, once per evaluated site in the callback kernel.
#include "datafit/interpolate/polynomial.h"

namespace qor_df {
namespace {

constexpr int64_t kFrameCoefficients = 10;

template <typename T>
T general_value(const T* c, int64_t k, T t) {
  T p = c[k - 1];
  for (int64_t m = k - 2; m >= 0; --m) p = p * t + c[m];
  return p;
}

// Value and first derivative in one pass (k >= 3).
template <typename T>
void general_value_slope(const T* c, int64_t k, T t, T* value, T* slope) {
  T v = c[k - 1];
  T d = static_cast<T>(k - 1) * c[k - 1];
  for (int64_t m = k - 2; m >= 2; --m) {
    v = v * t + c[m];
    d = d * t + static_cast<T>(m) * c[m];
  }
  *value = (v * t + c[1]) * t + c[0];
  *slope = d * t + c[1];
}

// The orders that dorder asks for, by differentiation of the work array.
// `wanted` has bit q set when dorder asks for order q < 64.
template <typename T>
void general_orders(const KernelArgs<T>& a, uint64_t wanted, const T* c, int64_t k, T t, T* w,
                    T* slot) {
  for (int64_t m = 0; m < k; ++m) w[m] = c[k - 1 - m];
  int64_t len = k, j = 0;
  const int64_t last = k < a.ndorder ? k : a.ndorder;
  for (int64_t q = 0; q < last && j < a.nder; ++q) {
    if (q < 64 ? (wanted >> q) & 1 : a.dorder_at(q) != 0) {
      T v = w[0];
      for (int64_t m = 1; m < len; ++m) v = v * t + w[m];
      slot[j++] = v;
    }
    for (int64_t m = 0; m + 1 < len; ++m) w[m] = static_cast<T>(len - 1 - m) * w[m];
    --len;
  }
}

// Bit q for every order q < 64 that dorder asks for.
template <typename T>
uint64_t wanted_orders(const KernelArgs<T>& a) {
  uint64_t wanted = 0;
  for (int64_t q = 0; q < a.ndorder && q < 64; ++q)
    if (a.dorder_at(q) != 0) wanted |= uint64_t{1} << q;
  return wanted;
}

enum class Path { kValues, kValuesAndSlopes, kOrders };
template <typename T>
Path path_of(const KernelArgs<T>& a, int64_t k) {
  if (a.values_only()) return Path::kValues;
  if (a.values_and_slopes() && k >= 3) return Path::kValuesAndSlopes;
  return Path::kOrders;
}

// One site of one function by the chosen path.
template <typename T>
void general_site(const KernelArgs<T>& a, Path path, uint64_t wanted, const T* c, int64_t k, T t,
                  T* w, T* slot) {
  switch (path) {
    case Path::kValues:
      slot[0] = general_value(c, k, t);
      break;
    case Path::kValuesAndSlopes:
      general_value_slope(c, k, t, &slot[0], &slot[1]);
      break;
    default:
      general_orders(a, wanted, c, k, t, w, slot);
      break;
  }
}

// A work array of k reals: the frame's for k <= 10, else a heap block.
template <typename T>
class WorkArray {
 public:
  bool obtain(int64_t k) {
    if (k <= kFrameCoefficients) {
      data_ = frame_;
      return true;
    }
    heap_.take(static_cast<uint64_t>(k), sizeof(T));
    data_ = static_cast<T*>(heap_.get());
    return data_ != nullptr;
  }
  void release() { heap_.release(); }
  T* get() const { return data_; }

 private:
  T frame_[kFrameCoefficients];
  Workspace heap_;
  T* data_ = nullptr;
};

template <typename T, bool Callback>
int32_t general_kernel(const KernelArgs<T>& a) {
  const int64_t k = a.order;
  const Path path = k >= 1 ? path_of(a, k) : Path::kOrders;
  const uint64_t wanted = wanted_orders(a);
  WorkArray<T> work;
  if (!Callback && k >= 1 && path == Path::kOrders && !work.obtain(k))
    return QOR_DF_STATUS_NO_MEMORY;
  SiteRows<CellRows<T>, T> located(a);
  return site_batches<Callback>(
      a, located,
      [&](int64_t first, int64_t n, const T* site) {
        if (k < 1 || a.nder <= 0) return;
        const T* coef = a.coeff[a.f];
        for (int64_t i = 0; i < n; ++i)
          general_site(a, path, wanted, coef + k * located.row[i], k, site[i] - located.left[i],
                       work.get(), a.result + (first + i) * a.nder);
      },
      [&](int64_t, int64_t j) { return located.row[j]; },
      [&](int64_t i, int64_t j) {
        if (k < 1 || a.nder <= 0) return QOR_DF_STATUS_OK;
        if (path == Path::kOrders && !work.obtain(k)) return QOR_DF_STATUS_NO_MEMORY;
        const T t = a.site[i] - located.left[j];
        for (int64_t fn = 0; fn < a.ny; ++fn)
          general_site(a, path, wanted, a.coeff[fn] + k * located.row[j], k, t, work.get(),
                       a.result + (fn * a.n + i) * a.nder);
        work.release();
        return QOR_DF_STATUS_OK;
      });
}

}  // namespace

QOR_DF_INTERP_KERNELS(General, (general_kernel<T, Callback>))

}  // namespace qor_df
