// Integration of linear splines (kind 0): two coefficients per cell, the value
// at the cell's left point and the slope. The antiderivative from the left
// point is F(u) = ((c1*0.5)*u + c0)*u; a whole cell on a uniform partition
// is c1*((h*h)*0.5) + c0*h in the plain row.
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

struct LinearKind {
  // Uniform: groups of 8 from 19 cells apart on more than 16 points; listed:
  // aligned groups of 16 from 35 cells apart on 33 points or more; with the
  // span cache, from 8 and 16 whole cells.
  static constexpr SumRule kRule = {Grouping::kTwoVectors8, Grouping::kTwoVectors16Aligned, 8, 16,
                                    19, 16, 33, 35};
  static constexpr bool kSpanCache = true;
  static constexpr bool kSameCellGroups = false;
  template <typename T>
  using Shared = NoShared;
  template <typename T, bool Uniform>
  using Locate = CellLocate<T, Uniform>;

  template <typename T, bool Uniform>
  struct Pieces {
    const Partition<T, Uniform>& g;
    const T* c;
    T hh;  // (h*h)*0.5

    template <class Shared, class Locate>
    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const Shared&,
           const Locate&, int64_t j)
        : g(g_in), c(a.coeff[j]), hh((g_in.h * g_in.h) * T(0.5)) {}

    T F(int64_t p, T u) const { return ((c[2 * p + 1] * T(0.5)) * u + c[2 * p]) * u; }
    T same(int64_t p, T lo, T hi) const { return F(p, g.offset(hi, p)) - F(p, g.offset(lo, p)); }
    T tail(int64_t p, T lo) const { return F(p, g.width(p)) - F(p, g.offset(lo, p)); }
    T head(int64_t q, T hi) const { return F(q, g.offset(hi, q)); }
    T head_value(int64_t p, T lo) const { return head(p, lo); }
    T add_whole(T S, int64_t k) const {
      if constexpr (Uniform) return S + (c[2 * k + 1] * hh + c[2 * k] * g.h);
      return S + F(k, g.width(k));
    }
    T right_correction(T S, int64_t q, T hi) const {
      return (S - F(q, g.width(q))) + F(q, g.offset(hi, q));
    }

    T cb_left(T r, T lo, T a) const { return r + same(0, lo, a); }
    T cb_right(T r, T b, T hi) const { return r + same(g.nx - 2, b, hi); }
    T cb_inside(T r, T lo, T hi, int64_t P, int64_t Q) const {
      if (P >= Q) return r + same(P, lo, hi);
      r = r + (F(P, g.point_width(P)) - F(P, g.offset(lo, P)));
      for (int64_t k = P + 1; k < Q; ++k) r = r + F(k, g.width(k));
      return r + F(Q, g.offset(hi, Q));
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNEL(df_dIntegrLinear, double, (plain_row<LinearKind, double>))
QOR_DF_INTEGR_CB_KERNEL(df_dIntegrLinearCb, double, (callback_row<LinearKind, double>))
QOR_DF_INTEGR_KERNEL(sdf_integr_linear, float, (plain_row<LinearKind, float>))
QOR_DF_INTEGR_CB_KERNEL(sdf_integr_linear_cb, float, (callback_row<LinearKind, float>))

}  // namespace qor_df
