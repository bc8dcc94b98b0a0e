// Step-wise constant evaluation from the function values, without
// coefficients: kind 5 (spline type 8, continuous from the left) and kind 6
// (type 7, continuous from the right). A site in cell c takes value
// j = max(c - 1, 0); from the left, a site exactly on the left end of its
// cell takes the value of the cell before (j - 1, for j > 0). Only the value
// exists: every derivative slot keeps its zero.
#include "datafit/interpolate/interp.h"

namespace qor_df {
namespace {

template <typename T, bool FromLeft>
int64_t value_index(const KernelArgs<T>& a, int64_t c, T s) {
  int64_t j = c >= 1 ? c - 1 : 0;
  if (FromLeft && j > 0 && s == a.point(j)) --j;
  return j;
}

template <typename T, bool FromLeft, bool Callback>
int32_t stepwise_kernel(const KernelArgs<T>& a) {
  int64_t index[kKernelSites];
  const bool value_wanted = a.dflags[0] != 0 && a.nder >= 1;
  if (!Callback && !value_wanted) return QOR_DF_STATUS_OK;  // every slot keeps its zero
  return site_batches<Callback>(
      a,
      [&](int64_t first, int64_t n, const T* site) {
        for (int64_t i = 0; i < n; ++i)
          index[i] = value_index<T, FromLeft>(a, a.cell_of(first + i), site[i]);
      },
      [&](int64_t first, int64_t n, const T*) {
        for (int64_t i = 0; i < n; ++i) a.result[(first + i) * a.nder] = a.value_at(a.f, index[i]);
      },
      // From the right, cell nx: the callback gets the value index (nx - 1),
      // or in the single twin the piece index (nx - 2).
      [&](int64_t i, int64_t j) {
        return !FromLeft && DfReal<T>::kStepRightCallbackGetsPiece ? row_of(a.cell_of(i), a.nx) : index[j];
      },
      [&](int64_t i, int64_t j) {
        if (value_wanted)
          for (int64_t fn = 0; fn < a.ny; ++fn) a.result[(fn * a.n + i) * a.nder] = a.value_at(fn, index[j]);
        return QOR_DF_STATUS_OK;
      });
}

}  // namespace

QOR_DF_INTERP_KERNELS(StepLeft, (stepwise_kernel<T, true, Callback>))
QOR_DF_INTERP_KERNELS(StepRight, (stepwise_kernel<T, false, Callback>))

}  // namespace qor_df
