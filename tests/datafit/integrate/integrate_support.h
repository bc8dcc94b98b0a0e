// Helpers of the spline-integration tests: the entries of either precision
// behind one name, spline tasks built from rows or values, and the exact
// integral of a piecewise polynomial with MPFR.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "df_test_support.h"

namespace df_test {

template <typename T>
struct Integ {
  using Callback = qor_twins::df::IntegrCallback<T>;
  using Search = qor_twins::df::SearchCallback<T>;
  static int32_t run(const DfTask* t, int64_t nlim, const T* l, int64_t lh, const T* r, int64_t rh,
                     const T* ldh, const T* rdh, T* res, int64_t resh, Callback lc, void* lp,
                     Callback rc, void* rp, Callback ic, void* ip, Search sc, void* sp) {
    return qor_twins::df::DFIntegrate1D<T>(t, 0, nlim, l, lh, r, rh, ldh, rdh, res, resh, lc, lp,
                                           rc, rp, ic, ip, sc, sp, nullptr);
  }
};

// The optional arguments of one integration call.
template <typename T>
struct Options {
  int64_t llimhint = 0, rlimhint = 0;
  const T* ldh = nullptr;
  const T* rdh = nullptr;
  int64_t resulthint = 0;
  typename Integ<T>::Callback lcb = nullptr, rcb = nullptr, icb = nullptr;
  void *lp = nullptr, *rp = nullptr, *ip = nullptr;
  typename Integ<T>::Search scb = nullptr;
  void* sp = nullptr;
};

template <typename T>
int32_t integrate(const DfTask* t, int64_t nlim, const T* l, const T* r, T* result,
                  const Options<T>& o = {}) {
  return Integ<T>::run(t, nlim, l, o.llimhint, r, o.rlimhint, o.ldh, o.rdh, result, o.resulthint,
                       o.lcb, o.lp, o.rcb, o.rp, o.icb, o.ip, o.scb, o.sp);
}

// A task and the arrays it points into.
template <typename T>
struct SplineTask {
  TaskHolder holder;
  std::vector<T> x, y, coeff, ic;
  int64_t nx = 0, ny = 0;
  const DfTask* get() const { return holder.get(); }
};

// A task of the given order and type whose coefficients are `coeff` (the
// functions' rows one after another).
template <typename T>
void make_rows(SplineTask<T>& s, const std::vector<T>& x, int64_t xhint, int64_t nx, int64_t ny,
               int64_t order, int64_t type, const std::vector<T>& coeff, int64_t ictype = 0,
               const std::vector<T>& ic = {}) {
  s.x = x, s.coeff = coeff, s.ic = ic, s.nx = nx, s.ny = ny;
  s.y.assign(static_cast<size_t>(nx * (ny > 0 ? ny : 1)), T(0));
  ASSERT_EQ(Df<T>::new_task(s.holder.out(), nx, s.x.data(), xhint, ny,
                            ny > 0 ? s.y.data() : nullptr, 0, 1),
            0);
  ASSERT_EQ(Df<T>::edit_spline(s.holder.get(), order, type, 0, nullptr, ictype,
                               s.ic.empty() ? nullptr : s.ic.data(),
                               s.coeff.empty() ? nullptr : s.coeff.data(), 0),
            0);
}

// A step-wise constant task (order 0, type 7 or 8) on the values y.
template <typename T>
void make_steps(SplineTask<T>& s, const std::vector<T>& x, int64_t xhint, int64_t nx, int64_t ny,
                int64_t type, const std::vector<T>& y, int64_t yhint = 0) {
  s.x = x, s.y = y, s.nx = nx, s.ny = ny;
  ASSERT_EQ(Df<T>::new_task(s.holder.out(), nx, s.x.data(), xhint, ny, s.y.data(), yhint, 1), 0);
  ASSERT_EQ(Df<T>::edit_spline(s.holder.get(), 0, type, 0, nullptr, 0, nullptr, nullptr, 0), 0);
}

// The points of a partition as the library forms them: listed, or k*h + x0
// with h = (x1 - x0)/(nx - 1).
template <typename T>
std::vector<T> partition_points(const std::vector<T>& stored, bool uniform, int64_t nx) {
  if (!uniform) return stored;
  const T h = (stored[1] - stored[0]) / static_cast<T>(nx - 1);
  std::vector<T> p(static_cast<size_t>(nx));
  for (int64_t k = 0; k < nx; ++k) p[k] = static_cast<T>(k) * h + stored[0];
  return p;
}

// ---- The exact integral -------------------------------------------------------------------
// A piecewise polynomial: piece i holds sum c_k (t - base)^k on [lo, hi); the
// first piece reaches to -infinity, the last to +infinity.
struct Piece {
  double lo, hi, base;
  std::vector<double> c;
};

class Mp {
 public:
  Mp() { mpfr_init2(v_, 320), mpfr_set_zero(v_, 1); }
  explicit Mp(double d) : Mp() { mpfr_set_d(v_, d, MPFR_RNDN); }
  Mp(const Mp& o) : Mp() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Mp& operator=(const Mp& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }

 private:
  mpfr_t v_;
};

// The integral of a piecewise polynomial from lo to hi (negated for lo > hi),
// and the sum of the magnitudes of its pieces' integrals.
inline Mp exact_integral(const std::vector<Piece>& pieces, double lo, double hi,
                         double* abs_sum) {
  Mp total;
  *abs_sum = 0;
  const bool swapped = hi < lo;
  if (swapped) std::swap(lo, hi);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const double a = i == 0 ? lo : std::max(lo, pieces[i].lo);
    const double b = i + 1 == pieces.size() ? hi : std::min(hi, pieces[i].hi);
    if (!(a < b)) continue;
    Mp part, ua(a), ub(b), base(pieces[i].base), pa, pb, term;
    mpfr_sub(ua.get(), ua.get(), base.get(), MPFR_RNDN);
    mpfr_sub(ub.get(), ub.get(), base.get(), MPFR_RNDN);
    for (size_t k = 0; k < pieces[i].c.size(); ++k) {
      mpfr_pow_ui(pa.get(), ua.get(), k + 1, MPFR_RNDN);
      mpfr_pow_ui(pb.get(), ub.get(), k + 1, MPFR_RNDN);
      mpfr_sub(term.get(), pb.get(), pa.get(), MPFR_RNDN);
      mpfr_mul_d(term.get(), term.get(), pieces[i].c[k], MPFR_RNDN);
      mpfr_div_ui(term.get(), term.get(), k + 1, MPFR_RNDN);
      mpfr_add(part.get(), part.get(), term.get(), MPFR_RNDN);
    }
    *abs_sum += std::fabs(part.to_double());
    mpfr_add(total.get(), total.get(), part.get(), MPFR_RNDN);
  }
  if (swapped) mpfr_neg(total.get(), total.get(), MPFR_RNDN);
  return total;
}

// |value - exact| in double.
inline double error_of(double value, const Mp& exact) {
  Mp d(value);
  mpfr_sub(d.get(), d.get(), exact.get(), MPFR_RNDN);
  return std::fabs(d.to_double());
}

// A bound of the rounding a pair's value may carry, beside the sum of the
// pieces' magnitudes: for each piece met and each end e of its stretch, with
// u = e - base, sum |c_k| (|u|^(k+1)/(k+1) + |e| |u|^k), the size of the
// antiderivative there plus the polynomial's size times the end's distance
// from 0 (offsets from points far from 0 carry their rounding into it).
inline double antiderivative_majorant(const std::vector<Piece>& pieces, double lo, double hi) {
  if (hi < lo) std::swap(lo, hi);
  double sum = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const double a = i == 0 ? lo : std::max(lo, pieces[i].lo);
    const double b = i + 1 == pieces.size() ? hi : std::min(hi, pieces[i].hi);
    if (!(a < b)) continue;
    for (double e : {a, b}) {
      const double u = std::fabs(e - pieces[i].base);
      double power = 1;
      for (size_t k = 0; k < pieces[i].c.size(); ++k) {
        sum += std::fabs(pieces[i].c[k]) * (power * u / static_cast<double>(k + 1) + std::fabs(e) * power);
        power *= u;
      }
    }
  }
  return sum;
}

// Pieces of the kinds whose pieces are the partition cells: row i about x_i.
template <typename T>
std::vector<Piece> cell_pieces(const std::vector<T>& pts, const T* rows, int64_t order) {
  std::vector<Piece> out;
  const int64_t nx = static_cast<int64_t>(pts.size());
  for (int64_t i = 0; i + 1 < nx; ++i) {
    Piece p{static_cast<double>(pts[i]), static_cast<double>(pts[i + 1]),
            static_cast<double>(pts[i]), {}};
    for (int64_t k = 0; k < order; ++k) p.c.push_back(static_cast<double>(rows[i * order + k]));
    out.push_back(p);
  }
  return out;
}
// Pieces of the quadratic spline with knots between the points: cell k from
// knot k to knot k + 1, about x_k.
template <typename T>
std::vector<Piece> knot_pieces(const std::vector<T>& pts, const std::vector<T>& knots,
                               const T* rows) {
  std::vector<Piece> out;
  for (size_t k = 0; k < pts.size(); ++k)
    out.push_back({static_cast<double>(knots[k]), static_cast<double>(knots[k + 1]),
                   static_cast<double>(pts[k]),
                   {static_cast<double>(rows[3 * k]), static_cast<double>(rows[3 * k + 1]),
                    static_cast<double>(rows[3 * k + 2])}});
  return out;
}
// Pieces of a step function. Type 7: value i from x_i to x_{i+1}, the last
// value from the last point on. Type 8: value i from x_{i-1} to x_i, value 0
// up to x_0 and the last value from x_{nx-2} on.
template <typename T>
std::vector<Piece> step_pieces(const std::vector<T>& pts, const std::vector<T>& values,
                               int64_t type) {
  std::vector<Piece> out;
  const size_t nx = pts.size();
  const double inf = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < nx; ++i) {
    double lo, hi;
    if (type == 8) {
      lo = i == 0 ? -inf : static_cast<double>(pts[i - 1]);
      hi = i + 1 < nx ? static_cast<double>(pts[i]) : inf;
    } else {
      lo = static_cast<double>(pts[i]);
      hi = i + 1 < nx ? static_cast<double>(pts[i + 1]) : inf;
    }
    out.push_back({lo, hi, 0.0, {static_cast<double>(values[i])}});
  }
  return out;
}

// An array whose neighbourhood is poisoned with NaN: a read outside it turns
// a result into NaN. The whole block has exactly its size, so that the
// sanitizer sees any read beyond the guards as well.
template <typename T>
class NanFenced {
 public:
  static constexpr size_t kFence = 8;
  explicit NanFenced(const std::vector<T>& v)
      : size_(v.size()), data_(v.size() + 2 * kFence, std::numeric_limits<T>::quiet_NaN()) {
    std::copy(v.begin(), v.end(), data_.begin() + kFence);
  }
  T* data() { return data_.data() + kFence; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  std::vector<T> data_;
};

}  // namespace df_test
