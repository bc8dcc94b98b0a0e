// Integration of quadratic splines with knots between the partition points
// (kind 2). The spline has nx cells between the knots t_0 = x_0 < t_1 < ...
// < t_nx = x_end; cell k contains the point x_k and its row is written about
// x_k, so every piece, a whole cell included, is integrated between two free
// ends in the mean-value form
//   G_k(a, b) = (b - a)*((c0 + (c1*0.5)*S) + (c2/3)*(S*S - A*B)),
// A = a - x_k, B = b - x_k, S = A + B (the float twin takes B - A for the
// length). The knots are those of construction and evaluation (KnotRule);
// the compact form's knots are laid out once per call in a workspace. A limit
// lies in the cell of its partition cell c, or in cell c from the knot t_c
// on; cell 0 continues left of x_0 and cell nx - 1 right of x_end.
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

template <typename T>
struct KnotShared {
  KnotRule<T> rule;
  Workspace block;
  const T* laid_out = nullptr;
  bool have = true;

  explicit KnotShared(const IntegrArgs<T>& a)
      : rule(a.x, a.nx, a.uniform(), a.h, a.ic, a.ictype) {
    if (!rule.compact) return;
    T* w = static_cast<T*>(block.take(static_cast<uint64_t>(a.nx) + 1, sizeof(T)));
    if (w == nullptr) {
      have = false;
      return;
    }
    for (int64_t k = 0; k <= a.nx; ++k) w[k] = rule.knot(k);
    laid_out = w;
  }
  bool ok() const { return have; }
  T knot(int64_t k) const { return laid_out != nullptr ? laid_out[k] : rule.knot(k); }
};

struct QuadraticMidKind {
  // How the float twin groups long runs: uniform, two interleaved partial
  // sums from 19 cells apart on more than 16 points; listed, one at a time.
  // (The double twin: kDoubleRule.) No span cache.
  static constexpr SumRule kRule = {Grouping::kTwoPartial, Grouping::kSequential, kNever, 16, 19,
                                    kNever, kNever, kNever};
  static constexpr bool kSpanCache = false;
  static constexpr bool kSameCellGroups = false;
  template <typename T>
  using Shared = KnotShared<T>;

  template <typename T, bool Uniform>
  struct Locate {
    const Partition<T, Uniform>& g;
    const KnotShared<T>& knots;
    Locate(const Partition<T, Uniform>& g_in, const IntegrArgs<T>&, const KnotShared<T>& s)
        : g(g_in), knots(s) {}
    int64_t piece(int64_t c, T s) const {
      if (c <= 0) return 0;
      if (c >= g.nx) return g.nx - 1;
      return s < knots.knot(c) ? c - 1 : c;
    }
    // The inside part is cut at the partition's ends.
    void clip(T lo, T hi, int64_t, int64_t, T* left, T* right) const {
      const T xend = g.last_point();
      *left = lo > g.x0 ? lo : g.x0;
      *right = hi < xend ? hi : xend;
    }
  };

  template <typename T, bool Uniform>
  struct Pieces {
    const Partition<T, Uniform>& g;
    const KnotShared<T>& knots;
    const T* c;

    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const KnotShared<T>& s,
           const Locate<T, Uniform>&, int64_t j)
        : g(g_in), knots(s), c(a.coeff[j]) {}

    T G(int64_t k, T a, T b) const {
      const T* r = c + 3 * k;
      const T A = g.offset(a, k), B = g.offset(b, k), S = A + B;
      T len;
      if constexpr (std::is_same_v<T, float>)
        len = B - A;
      else
        len = b - a;
      return len * ((r[0] + (r[1] * T(0.5)) * S) + mean_square_term(r[2] * kThird<T>, S, A, B));
    }
    T same(int64_t p, T lo, T hi) const { return G(p, lo, hi); }
    T tail(int64_t p, T lo) const { return G(p, lo, knots.knot(p + 1)); }
    T head(int64_t q, T hi) const { return G(q, knots.knot(q), hi); }
    T add_whole(T S, int64_t k) const { return S + G(k, knots.knot(k), knots.knot(k + 1)); }

    T cb_left(T r, T lo, T a) const { return r + G(0, lo, a); }
    T cb_right(T r, T b, T hi) const { return r + G(g.nx - 1, b, hi); }
    T cb_inside(T r, T lo, T hi, int64_t P, int64_t Q) const {
      if (P >= Q) return r + G(P, lo, hi);
      r = r + tail(P, lo);
      for (int64_t k = P + 1; k < Q; ++k) r = add_whole(r, k);
      return r + head(Q, hi);
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNELS(QuadraticMidKnot, QuadraticMidKind)

}  // namespace qor_df
