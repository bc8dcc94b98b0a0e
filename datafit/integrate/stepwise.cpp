// Integration of step-wise constant splines from the function values (kinds 5
// and 6, spline types 8 and 7). Type 7 holds value i on [x_i, x_{i+1}), value
// 0 also left of x_0 and value nx - 1 from x_end on. Type 8 takes each cell's
// value from its right end point: value i holds on (x_{i-1}, x_i], value 0 up
// to x_0 and value nx - 1 beyond x_end. A limit gets the index of the value
// range that holds it, and the pieces of value i are products of a width and
// the value: type 7 measures range i from x_i to x_{i+1}, type 8 from x_{i-1}
// to x_i. The float twin adds whole cells in double with one rounding and
// forms its widths by fixed sequences of operations.
#include "datafit/integrate/integrate.h"

namespace qor_df {
namespace {

template <bool RightEnd>
struct StepKind {
  // The float twin sums long runs one at a time (the double twin: kDoubleRule).
  static constexpr SumRule kRule = kSequentialRule;
  static constexpr bool kSpanCache = false;
  // The float twin on a listed partition forms a one-cell pair's width by
  // one sequence in groups of four such pairs and by another for the rest.
  static constexpr bool kSameCellGroups = true;
  template <typename T>
  using Shared = NoShared;

  // The value index of a limit in cell c. Type 7: c - 1 (0 left of x_0).
  // Type 8: c, nx - 1 in cell nx, and one less for a limit exactly on the
  // cell's left point other than x_end, so that an inner point belongs to
  // the range that ends there.
  template <typename T, bool Uniform>
  struct Locate : CellLocate<T, Uniform> {
    using CellLocate<T, Uniform>::CellLocate;
    int64_t piece(int64_t c, T s) const {
      if constexpr (!RightEnd) return c >= 1 ? c - 1 : 0;
      const int64_t nx = this->g.nx;
      int64_t k = c <= 0 ? 0 : (c >= nx ? nx - 1 : c);
      if (c >= 1 && s == this->g.point(c - 1) && s != this->g.last_point()) --k;
      return k;
    }
  };

  template <typename T, bool Uniform>
  struct Pieces {
    const Partition<T, Uniform>& g;
    const T* v;
    int64_t stride;
    static constexpr bool kSingle = std::is_same_v<T, float>;

    template <class Shared>
    Pieces(const Partition<T, Uniform>& g_in, const IntegrArgs<T>& a, const Shared&,
           const Locate<T, Uniform>&, int64_t j)
        : g(g_in),
          v(a.yhint == kPointMajor ? a.y[0] + j : a.y[j]),
          stride(a.yhint == kPointMajor ? a.ny : 1) {}

    T value(int64_t i) const { return v[i * stride]; }
    static T product_in_double(T S, T y, T w) {
      if constexpr (kSingle)
        return static_cast<float>(static_cast<double>(S) +
                                  static_cast<double>(y) * static_cast<double>(w));
      return S + y * w;
    }
    // Widths of the partial ranges, from a to the right end of range p and
    // from the left end of range q to b.
    T tail_width(int64_t p, T a) const {
      if constexpr (RightEnd) {
        if constexpr (Uniform) {
          if constexpr (kSingle)
            return ((static_cast<T>(p) + static_cast<T>(p)) - static_cast<T>(p)) * g.h +
                   ((((T(0) - a) + g.x0) - g.x0) + g.x0);
          return (g.x0 + static_cast<T>(p) * g.h) - a;
        } else {
          if constexpr (kSingle) return ((g.x[p] - a) - g.x[p]) + g.x[p];
          return g.x[p] - a;
        }
      }
      if constexpr (Uniform) {
        if constexpr (kSingle)
          return ((static_cast<T>(p + 1) + static_cast<T>(p)) - static_cast<T>(p)) * g.h +
                 ((((T(0) - a) + g.x0) - g.x0) + g.x0);
        return (g.x0 + static_cast<T>(p + 1) * g.h) - a;
      } else {
        if constexpr (kSingle) return ((g.x[p + 1] - a) - g.x[p]) + g.x[p];
        return g.x[p + 1] - a;
      }
    }
    T head_width(int64_t q, T b) const {
      if constexpr (RightEnd) {
        if constexpr (Uniform) {
          if constexpr (kSingle)
            return (((T(0) - static_cast<T>(q - 1)) + static_cast<T>(q)) - static_cast<T>(q)) *
                       g.h +
                   (((b - g.x0) - g.x0) + g.x0);
          return (b - g.x0) - static_cast<T>(q - 1) * g.h;
        } else {
          if constexpr (kSingle) return ((b - g.x[q]) - g.x[q - 1]) + g.x[q];
          return b - g.x[q - 1];
        }
      }
      if constexpr (Uniform) {
        if constexpr (kSingle) return (b - static_cast<T>(q) * g.h) - g.x0;
        return (b - g.x0) - static_cast<T>(q) * g.h;
      }
      return b - g.x[q];
    }
    // Width of a pair inside cell k.
    T same_width(int64_t k, T a, T b) const {
      if constexpr (!kSingle) return b - a;
      if constexpr (Uniform) return ((b - a) - g.x0) + g.x0;
      return ((b - g.x[k]) - a) + g.x[k];
    }

    T same(int64_t k, T lo, T hi) const { return same_width(k, lo, hi) * value(k); }
    // A one-cell pair of a listed partition with its limits as given; in a
    // group of four such pairs the width is formed from the two offsets.
    T same_unswapped(int64_t k, T left, T right, bool grouped) const {
      const T w = grouped ? (right - g.x[k]) - (left - g.x[k]) : same_width(k, left, right);
      return w * value(k);
    }
    T tail(int64_t p, T lo) const { return tail_width(p, lo) * value(p); }
    T head(int64_t q, T hi) const { return head_width(q, hi) * value(q); }
    // Width of the whole range m on a listed partition: x_{m+1} - x_m for
    // type 7, x_m - x_{m-1} for type 8 (m >= 1 whenever a range is whole).
    T listed_width(int64_t m) const { return g.width(RightEnd ? m - 1 : m); }
    T add_whole(T S, int64_t m) const {
      if constexpr (Uniform) return product_in_double(S, value(m), g.h);
      return product_in_double(S, value(m), listed_width(m));
    }

    T cb_left(T r, T lo, T a) const {
      if constexpr (kSingle) return (((a - lo) - g.x0) + g.x0) * value(0) + r;
      return r + (a - lo) * value(0);
    }
    T cb_right(T r, T b, T hi) const {
      const int64_t L = g.nx - 2;
      if constexpr (!kSingle) return r + (hi - b) * value(g.nx - 1);
      T w;
      if constexpr (Uniform) {
        const T xl = static_cast<T>(L) * g.h;
        w = ((((hi - xl) + xl) - g.x0) - b) + g.x0;
      } else {
        w = ((hi - g.x[L]) + g.x[L]) - b;
      }
      return w * value(g.nx - 1) + r;
    }
    T cb_inside(T r, T a, T b, int64_t P, int64_t Q) const {
      if constexpr (!kSingle) {
        if (P >= Q) return r + same(P, a, b);
        T S = tail(P, a);
        for (int64_t m = P + 1; m < Q; ++m) S = add_whole(S, m);
        return r + (S + head(Q, b));
      }
      if (P >= Q) return same(P, a, b) + r;
      r = tail(P, a) + r;
      for (int64_t m = P + 1; m < Q; ++m)
        r = product_in_double(r, value(m), Uniform ? g.width(m) : listed_width(m));
      return product_in_double(r, value(Q), head_width(Q, b));
    }
  };
};

}  // namespace

QOR_DF_INTEGR_KERNELS(StepLeft, StepKind<true>)
QOR_DF_INTEGR_KERNELS(StepRight, StepKind<false>)

}  // namespace qor_df
