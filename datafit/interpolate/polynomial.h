// The kernels of the polynomial kinds of fixed order (linear, quadratic with
// knots at or between the partition points, cubic): one template over the
// kind, the real type and the row.
//
// First every site's row index and the row's left end are formed, then the
// values. Rows are in ascending powers of t = site - left end and are
// evaluated by Horner's rule from the highest power down; the end rows
// continue beyond the partition. The value-only and value-and-slope requests
// take their own loops; every path computes each value by the same function.
#pragma once

#include "datafit/interpolate/interp.h"

namespace qor_df {

// Row index and left end for the kinds whose rows are the partition cells.
template <typename T>
struct CellRows {
  const KernelArgs<T>& a;
  explicit CellRows(const KernelArgs<T>& args) : a(args) {}
  void operator()(int64_t c, T, int64_t* row, T* left) const {
    *row = row_of(c, a.nx);
    *left = a.point(*row);
  }
};

// The quadratic spline with knots between the partition points: the cell's
// row j, or j + 1 from the knot inside the cell on (a NaN site keeps j); the
// row's left end is its partition point.
template <typename T>
struct KnotRows {
  const KernelArgs<T>& a;
  KnotRule<T> knots;
  explicit KnotRows(const KernelArgs<T>& args)
      : a(args), knots(args.x, args.nx, args.uniform(), args.step, args.ic, args.ictype) {}
  void operator()(int64_t c, T s, int64_t* row, T* left) const {
    const int64_t j = row_of(c, a.nx);
    *row = s >= knots.inner(j + 1) ? j + 1 : j;
    *left = a.point(*row);
  }
};

// The row index and left end of every site of a batch, for the kinds whose
// sites are evaluated from a row of coefficients: the locate step of
// site_batches, with Rows (CellRows or KnotRows) finding each site's row.
template <class Rows, typename T>
struct SiteRows {
  const KernelArgs<T>& a;
  const Rows locate;
  int64_t row[kKernelSites];
  T left[kKernelSites];
  explicit SiteRows(const KernelArgs<T>& args) : a(args), locate(args) {}
  void operator()(int64_t first, int64_t n, const T* site) {
    for (int64_t i = 0; i < n; ++i) locate(a.cell_of(first + i), site[i], &row[i], &left[i]);
  }
};

// Writes the orders asked for of one row at t into a site's slot: at most
// nder values, in increasing order.
template <class Kind, typename T>
inline void site_orders(const KernelArgs<T>& a, const T* c, T t, T* slot) {
  int64_t k = 0;
  for (int d = 0; d < Kind::kCoefficients && d < 4; ++d)
    if (a.dflags[d] != 0 && k < a.nder) slot[k++] = Kind::derivative(c, t, d);
}

template <class Kind, typename T, bool Callback>
int32_t fixed_order_kernel(const KernelArgs<T>& a) {
  constexpr int64_t P = Kind::kCoefficients;
  SiteRows<typename Kind::template Rows<T>, T> located(a);
  return site_batches<Callback>(
      a, located,
      [&](int64_t first, int64_t n, const T* site) {
        const T* coef = a.coeff[a.f];
        if (a.values_only()) {
          T* out = a.result + first;
          for (int64_t i = 0; i < n; ++i)
            out[i] = Kind::value(coef + P * located.row[i], site[i] - located.left[i]);
        } else if (a.values_and_slopes()) {
          T* out = a.result + 2 * first;
          for (int64_t i = 0; i < n; ++i) {
            const T* c = coef + P * located.row[i];
            const T t = site[i] - located.left[i];
            out[2 * i] = Kind::value(c, t);
            out[2 * i + 1] = Kind::slope(c, t);
          }
        } else if (a.nder > 0) {
          for (int64_t i = 0; i < n; ++i)
            site_orders<Kind>(a, coef + P * located.row[i], site[i] - located.left[i],
                              a.result + (first + i) * a.nder);
        }
      },
      [&](int64_t, int64_t j) { return located.row[j]; },
      [&](int64_t i, int64_t j) {
        const T t = a.site[i] - located.left[j];
        for (int64_t fn = 0; fn < a.ny; ++fn)
          site_orders<Kind>(a, a.coeff[fn] + P * located.row[j], t,
                            a.result + (fn * a.n + i) * a.nder);
        return QOR_DF_STATUS_OK;
      });
}

}  // namespace qor_df
