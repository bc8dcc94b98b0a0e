// Integration of quadratic splines with knots at the partition points (kind 1):
// three coefficients per cell about its left point. From the left point the
// antiderivative is F(u) = ((a2*u + a1)*u + c0)*u with a1 = c1*0.5 and
// a2 = c2/3 (as a product); between two free points a and b of a cell the
// integral is taken in the mean-value form
//   (b - a)*((c0 + a1*s) + a2*(s*s - ua*ub)),  s = ua + ub,
// which keeps its relative accuracy for a short interval far from the left
// point, where a difference of two antiderivative values would cancel.
// A whole cell on a uniform partition is c0*h + c1*H2 + c2*H3 in the plain
// row; elsewhere the float twin adds whole cells in double with one rounding.
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

struct QuadraticKind : CellKindTraits {
  // How the float twin groups long runs: uniform, groups of 8 from 67 cells
  // apart on more than 64 points; listed, aligned groups of 16 in four lanes
  // from 35 cells apart on 33 points or more; with the span cache, from 8 and
  // 16 whole cells. (The double twin: kDoubleRule.)
  static constexpr SumRule kRule = {Grouping::kTwoVectors8, Grouping::kOneVector16Aligned, 8, 64,
                                    67, 16, 33, 35};

  template <typename T, bool Uniform>
  struct Pieces {
    const Partition<T, Uniform>& g;
    const T* c;
    T h2, h3;  // (h*h)*0.5 and (h*(h*h))/3
    bool n2, n3, normal;  // whether they are normal numbers, and both

    template <class Shared, class Locate>
    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const Shared&,
           const Locate&, int64_t j)
        : g(g_in),
          c(a.coeff[j]),
          h2((g_in.h * g_in.h) * T(0.5)),
          h3((g_in.h * (g_in.h * g_in.h)) * kThird<T>),
          n2(normal_factor(h2)),
          n3(normal_factor(h3)),
          normal(n2 && n3) {}

    T F(int64_t p, T u) const {
      const T* r = c + 3 * p;
      return (((r[2] * kThird<T>)*u + r[1] * T(0.5)) * u + r[0]) * u;
    }
    // The mean-value form on piece p from offsets ua, ub over the length len.
    T G(int64_t p, T ua, T ub, T len) const {
      const T* r = c + 3 * p;
      const T s = ua + ub;
      return len * ((r[0] + (r[1] * T(0.5)) * s) + mean_square_term(r[2] * kThird<T>, s, ua, ub));
    }
    T same(int64_t p, T lo, T hi) const { return G(p, g.offset(lo, p), g.offset(hi, p), hi - lo); }
    T tail(int64_t p, T lo) const { return G(p, g.offset(lo, p), g.width(p), g.point(p + 1) - lo); }
    T head(int64_t q, T hi) const { return F(q, g.offset(hi, q)); }
    T head_value(int64_t p, T lo) const { return head(p, lo); }
    // S plus whole piece k of width w, in double with one rounding for floats.
    T add_width(T S, int64_t k, T w) const {
      const T* r = c + 3 * k;
      return widened_step(S, w, r[0] + (r[1] * T(0.5)) * w, r[2] * kThird<T>, w * w);
    }
    // A whole uniform cell where h2 or h3 is no normal number.
    [[gnu::noinline, gnu::cold]] T add_far_whole(T S, const T* r) const {
      return S + ((r[0] * g.h + whole_term(r[1], h2, n2, T(0.5), g.h, 2)) +
                  whole_term(r[2], h3, n3, kThird<T>, g.h, 3));
    }
    T add_whole(T S, int64_t k) const {
      if constexpr (Uniform) {
        const T* r = c + 3 * k;
        if (normal) [[likely]]
          return S + ((r[0] * g.h + r[1] * h2) + r[2] * h3);
        return add_far_whole(S, r);
      }
      return add_width(S, k, g.width(k));
    }
    T right_correction(T S, int64_t q, T hi) const {
      return S - G(q, g.offset(hi, q), g.width(q), g.point(q + 1) - hi);
    }

    T cb_left(T r, T lo, T a) const { return r + same(0, lo, a); }
    T cb_right(T r, T b, T hi) const { return r + same(g.nx - 2, b, hi); }
    T cb_inside(T r, T lo, T hi, int64_t P, int64_t Q) const {
      if (P >= Q) return r + same(P, lo, hi);
      r = r + tail(P, lo);
      for (int64_t k = P + 1; k < Q; ++k) r = add_width(r, k, g.width(k));
      // The last partial piece from its offset t, widened as a whole piece.
      const T t = g.offset(hi, Q);
      return add_width(r, Q, t);
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNELS(Quadratic, QuadraticKind)

}  // namespace qor_df
