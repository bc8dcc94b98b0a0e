// Integration of linear splines (kind 0): two coefficients per cell, the value
// at the cell's left point and the slope. The antiderivative from the left
// point is F(u) = ((c1*0.5)*u + c0)*u; a whole cell on a uniform partition
// is c1*((h*h)*0.5) + c0*h in the plain row. The callback row measures the
// first partial piece of its inside part between the two points formed from
// x0 and h.
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

struct LinearKind : CellKindTraits {
  // How the float twin groups long runs: uniform, groups of 8 from 19 cells
  // apart on more than 16 points; listed, aligned groups of 16 from 35 cells
  // apart on 33 points or more; with the span cache, from 8 and 16 whole
  // cells. (The double twin: kDoubleRule.)
  static constexpr SumRule kRule = {Grouping::kTwoVectors8, Grouping::kTwoVectors16Aligned, 8, 16,
                                    19, 16, 33, 35};

  template <typename T, bool Uniform>
  struct Pieces : DifferencePieces<Pieces<T, Uniform>, T, Uniform> {
    using Base = DifferencePieces<Pieces<T, Uniform>, T, Uniform>;
    const T* c;
    T hh;       // (h*h)*0.5
    bool nhh;   // whether it is a normal number

    template <class Shared, class Locate>
    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const Shared&,
           const Locate&, int64_t j)
        : Base(g_in),
          c(a.coeff[j]),
          hh((g_in.h * g_in.h) * T(0.5)),
          nhh(normal_factor(hh)) {}

    T F(int64_t p, T u) const { return ((c[2 * p + 1] * T(0.5)) * u + c[2 * p]) * u; }
    T callback_tail_width(int64_t p) const { return this->g.point_width(p); }
    // A whole uniform cell where hh is no normal number.
    [[gnu::noinline, gnu::cold]] T add_far_whole(T S, int64_t k) const {
      return S + (whole_term(c[2 * k + 1], hh, false, T(0.5), this->g.h, 2) + c[2 * k] * this->g.h);
    }
    T add_whole(T S, int64_t k) const {
      if constexpr (Uniform) {
        if (nhh) [[likely]]
          return S + (c[2 * k + 1] * hh + c[2 * k] * this->g.h);
        return add_far_whole(S, k);
      }
      return S + F(k, this->g.width(k));
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNELS(Linear, LinearKind)

}  // namespace qor_df
