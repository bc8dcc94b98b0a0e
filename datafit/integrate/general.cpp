// Integration of splines of any order above 4 (kind 4), and of splines known
// only through the three callbacks (order 0). A cell's k coefficients are
// power coefficients about its left point; the antiderivative is one Horner
// loop from the highest coefficient down, A = (A + c_m/(m + 1))*u, dividing
// by the integer m + 1 (the loop counts in 64 bits). A piece with two free
// ends shares each quotient between two running values.
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

struct GeneralKind : CellKindTraits {
  // The float twin sums long runs one at a time (the double twin: kDoubleRule).
  static constexpr SumRule kRule = kSequentialRule;

  template <typename T, bool Uniform>
  struct Pieces {
    const Partition<T, Uniform>& g;
    const T* c;
    int64_t k;  // the order

    template <class Shared, class Locate>
    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const Shared&,
           const Locate&, int64_t j)
        : g(g_in), c(a.order > 0 ? a.coeff[j] : nullptr), k(a.order) {}

    T F(int64_t p, T u) const {
      T A = T(0);
      for (int64_t m = k - 1; m >= 0; --m) A = (A + c[p * k + m] / static_cast<T>(m + 1)) * u;
      return A;
    }
    // F at two offsets of piece p in one pass.
    void F2(int64_t p, T ua, T ub, T* fa, T* fb) const {
      T A = T(0), B = T(0);
      for (int64_t m = k - 1; m >= 0; --m) {
        const T d = c[p * k + m] / static_cast<T>(m + 1);
        A = (A + d) * ua;
        B = (B + d) * ub;
      }
      *fa = A, *fb = B;
    }
    T diff(int64_t p, T ua, T ub) const {
      T fa, fb;
      F2(p, ua, ub, &fa, &fb);
      return fb - fa;
    }
    // (F(ub) + r) - F(ua).
    T add_diff(T r, int64_t p, T ua, T ub) const {
      T fa, fb;
      F2(p, ua, ub, &fa, &fb);
      return (fb + r) - fa;
    }
    T whole_width(int64_t q) const {
      if constexpr (Uniform) return g.h;
      return g.width(q);
    }

    T same(int64_t p, T lo, T hi) const { return diff(p, g.offset(lo, p), g.offset(hi, p)); }
    T tail(int64_t p, T lo) const { return diff(p, g.offset(lo, p), g.point_width(p)); }
    T head(int64_t q, T hi) const { return F(q, g.offset(hi, q)); }
    T head_value(int64_t p, T lo) const { return head(p, lo); }
    T add_whole(T S, int64_t q) const { return S + F(q, whole_width(q)); }
    T right_correction(T S, int64_t q, T hi) const {
      return (S - F(q, g.point_width(q))) + F(q, g.offset(hi, q));
    }

    T cb_left(T r, T lo, T a) const { return add_diff(r, 0, g.offset(lo, 0), g.offset(a, 0)); }
    T cb_right(T r, T b, T hi) const {
      const int64_t L = g.nx - 2;
      return add_diff(r, L, g.offset(b, L), g.offset(hi, L));
    }
    T cb_inside(T r, T lo, T hi, int64_t P, int64_t Q) const {
      if (P >= Q) return add_diff(r, P, g.offset(lo, P), g.offset(hi, P));
      r = add_diff(r, P, g.offset(lo, P), g.point_width(P));
      for (int64_t q = P + 1; q < Q; ++q) r = r + F(q, g.width(q));
      return r + F(Q, g.offset(hi, Q));
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNELS(General, GeneralKind)

}  // namespace qor_df
