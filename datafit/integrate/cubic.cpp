// Integration of cubic splines (kind 3, every cubic construction type): four
// coefficients per cell about its left point. The antiderivative from the
// left point, in Horner form,
//   F(u) = ((((c3*0.25)*u + c2/3)*u + c1*0.5)*u + c0)*u,
// gives every piece as a difference of two values; a whole cell on a uniform
// partition is c0*h + c1*H2 + c2*H3 + c3*H4 in the plain row (whole_term forms
// a term whose factor H2, H3 or H4 is not a normal number).
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

struct CubicKind : CellKindTraits {
  // How the float twin groups long runs: uniform, groups of 4 from 27 cells
  // apart on more than 24 points; listed, aligned groups of 16 in four lanes
  // from 35 cells apart on 33 points or more; with the span cache, from 4 and
  // 16 whole cells. (The double twin: kDoubleRule.)
  static constexpr SumRule kRule = {Grouping::kOneVector4, Grouping::kOneVector16Aligned, 4, 24,
                                    27, 16, 33, 35};

  template <typename T, bool Uniform>
  struct Pieces : DifferencePieces<Pieces<T, Uniform>, T, Uniform> {
    using Base = DifferencePieces<Pieces<T, Uniform>, T, Uniform>;
    const T* c;
    T h2, h3, h4;  // (h*h)*0.5, (h*(h*h))/3, ((h*h)*(h*h))*0.25
    bool n2, n3, n4, normal;  // which of them are normal numbers, and all three

    template <class Shared, class Locate>
    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const Shared&,
           const Locate&, int64_t j)
        : Base(g_in),
          c(a.coeff[j]),
          h2((g_in.h * g_in.h) * T(0.5)),
          h3((g_in.h * (g_in.h * g_in.h)) * kThird<T>),
          h4(((g_in.h * g_in.h) * (g_in.h * g_in.h)) * T(0.25)),
          n2(normal_factor(h2)),
          n3(normal_factor(h3)),
          n4(normal_factor(h4)),
          normal(n2 && n3 && n4) {}

    T F(int64_t p, T u) const {
      const T* r = c + 4 * p;
      return ((((r[3] * T(0.25)) * u + r[2] * kThird<T>)*u + r[1] * T(0.5)) * u + r[0]) * u;
    }
    T callback_tail_width(int64_t p) const { return this->g.width(p); }
    // A whole uniform cell where h2, h3 or h4 is no normal number.
    [[gnu::noinline, gnu::cold]] T add_far_whole(T S, const T* r) const {
      const T h = this->g.h;
      return S + (((r[0] * h + whole_term(r[1], h2, n2, T(0.5), h, 2)) +
                   whole_term(r[2], h3, n3, kThird<T>, h, 3)) +
                  whole_term(r[3], h4, n4, T(0.25), h, 4));
    }
    T add_whole(T S, int64_t k) const {
      if constexpr (Uniform) {
        const T* r = c + 4 * k;
        if (normal) [[likely]]
          return S + (((r[0] * this->g.h + r[1] * h2) + r[2] * h3) + r[3] * h4);
        return add_far_whole(S, r);
      }
      return S + F(k, this->g.width(k));
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNELS(Cubic, CubicKind)

}  // namespace qor_df
