// Lookup evaluation (kind 7): every site must be a partition point, and takes
// that point's function value; only the value can be asked for. Every site
// of the call is tested before anything is written or any callback called.
// On a listed partition a site matches x[c-1] or x[c] exactly; on a uniform
// one it matches point c-1 within the tolerance (2^-40 in double, 2^-12 in
// single), else point c strictly within it. A NaN site matches nothing.
#include <cmath>

#include "datafit/interpolate/interp.h"

namespace qor_df {
namespace {

// The matched point of site i, or -1.
template <typename T>
int64_t matched_point(const KernelArgs<T>& a, int64_t i) {
  const int64_t c = a.cell_of(i);
  if (c == 0) return -1;
  const T s = a.site[i];
  if (a.uniform()) {
    const T tolerance = DfReal<T>::kLookupTolerance;
    const T below = static_cast<T>(c - 1);
    if (std::fabs((s - below * a.step) - a.x[0]) <= tolerance) return c - 1;
    if (c <= a.nx - 1 && std::fabs((s - (below + T(1)) * a.step) - a.x[0]) < tolerance) return c;
    return -1;
  }
  if (s == a.x[c - 1]) return c - 1;
  if (c <= a.nx - 1 && s == a.x[c]) return c;
  return -1;
}

// The request must be the value alone.
template <typename T>
int32_t request_status(const KernelArgs<T>& a) {
  if (a.nder != 1) return QOR_DF_STATUS_LOOKUP_NOT_ONE_VALUE;
  if (a.dflags[0] == 0) return QOR_DF_STATUS_LOOKUP_NOT_VALUE;
  return QOR_DF_STATUS_OK;
}

template <typename T, bool Callback>
int32_t lookup_kernel(const KernelArgs<T>& a) {
  for (int64_t i = 0; i < a.n; ++i)
    if (matched_point(a, i) < 0) return QOR_DF_STATUS_LOOKUP_NOT_A_POINT;
  if (!Callback) {
    const int32_t status = request_status(a);
    if (status != QOR_DF_STATUS_OK) return status;
    for (int64_t i = 0; i < a.n; ++i) a.result[i] = a.value_at(a.f, matched_point(a, i));
    return QOR_DF_STATUS_OK;
  }
  int32_t status = QOR_DF_STATUS_OK;
  const int32_t failed = callback_sites(
      a, 0, a.n, &status, [&](int64_t i) { return matched_point(a, i); },
      [&](int64_t i) {
        const int32_t request = request_status(a);
        if (request != QOR_DF_STATUS_OK) return request;
        const int64_t j = matched_point(a, i);
        for (int64_t fn = 0; fn < a.ny; ++fn) a.result[(fn * a.n + i) * a.nder] = a.value_at(fn, j);
        return QOR_DF_STATUS_OK;
      });
  if (failed < 0) return failed;
  return status;
}

}  // namespace

QOR_DF_INTERP_KERNELS(Lookup, (lookup_kernel<T, Callback>))

}  // namespace qor_df
