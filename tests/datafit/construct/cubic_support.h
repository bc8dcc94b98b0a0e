// Helpers of the local cubic construction tests: the four kinds behind one
// descriptor, problems (partition, functions, conditions) and the tasks that
// hold them, polynomial evaluation in long double, and reference models that
// compute the coefficients the plain way: whole rows of widths, slopes,
// weights and derivatives, then the cells, one formula at a time in the
// task's precision, as the construction rules state them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "df_test_support.h"
#include "datafit/df_internal.h"
#include "qor_df.h"

namespace cubic_test {

using df_test::Df;
using df_test::Guarded;
using df_test::TaskHolder;

// ---- Kinds --------------------------------------------------------------------------------------
enum class Kind { Akima, Bessel, Hermite, Default };
constexpr Kind kKinds[] = {Kind::Akima, Kind::Bessel, Kind::Hermite, Kind::Default};

using Entry = int32_t (*)(const DfTask*, int64_t, int64_t, const ThreadingServiceTable*);

struct KindInfo {
  const char* name;
  int64_t min_nx;
  int slots;      // 8 for Akima (bctype 0 is slot 7), 7 otherwise
  int64_t type;   // spline type of the tasks made here
  bool needs_ic;  // ic: first (Hermite) or second (default) derivatives
  Entry d, s;
};
inline const KindInfo& info(Kind k) {
  static const KindInfo infos[] = {
      {"Akima", 5, 8, 5, false, &qor_df_kernel_dDFAkimaCubicSpline1D,
       &qor_df_kernel_sDFAkimaCubicSpline1D},
      {"Bessel", 4, 7, 4, false, &qor_df_kernel_dDFBesselCubicSpline1D,
       &qor_df_kernel_sDFBesselCubicSpline1D},
      {"Hermite", 3, 7, 3, true, &qor_df_kernel_dDFHermiteCubicSpline1D,
       &qor_df_kernel_sDFHermiteCubicSpline1D},
      {"Default", 3, 7, 0, true, &qor_df_kernel_dDFDefaultCubicSpline1D,
       &qor_df_kernel_sDFDefaultCubicSpline1D},
  };
  return infos[static_cast<int>(k)];
}
template <typename T>
inline Entry entry(Kind k) {
  return sizeof(T) == 8 ? info(k).d : info(k).s;
}
// bctype of each slot.
constexpr int64_t kSlotBcType[8] = {1, 2, 12, 36, 24, 48, 64, 0};

// ---- Problems ---------------------------------------------------------------------------------
template <typename T>
struct Problem {
  int64_t n = 0;
  bool uniform = false;
  std::vector<T> x;                    // n points, or the two ends
  std::vector<std::vector<T>> values;  // one row of n values per function
  std::vector<T> ic;                   // n - 2 inner conditions (Hermite, default)
  std::vector<T> bc = {T(0), T(0)};
  int slot = 0;
  // Akima slot 0 on a uniform partition: the central-difference ends rather
  // than the three-point rule, as doubles take them in every storage and
  // floats for values point by point (a long-double model of a double build
  // sets it; reference(kind, p, yhint) sets it for the storage).
  bool central_ends = sizeof(T) == 8;
  int64_t functions() const { return static_cast<int64_t>(values.size()); }
  // Partition point k.
  T point(int64_t k) const {
    if (!uniform) return x[k];
    const T h = (x[1] - x[0]) / static_cast<T>(n - 1);
    return x[0] + static_cast<T>(k) * h;
  }
};

// Random problems: steps in [0.2, 1.8) (or the ends (x0, x0 + n - 1 scaled)),
// values and conditions in [-2, 2).
template <typename T>
inline Problem<T> random_problem(std::mt19937_64& rng, int64_t n, int64_t functions, bool uniform,
                                 int slot) {
  std::uniform_real_distribution<double> step(0.2, 1.8), value(-2.0, 2.0);
  Problem<T> p;
  p.n = n;
  p.uniform = uniform;
  p.slot = slot;
  const double x0 = value(rng);
  if (uniform) {
    p.x = {static_cast<T>(x0), static_cast<T>(x0 + 0.75 * static_cast<double>(n - 1))};
  } else {
    double t = x0;
    for (int64_t i = 0; i < n; ++i, t += step(rng)) p.x.push_back(static_cast<T>(t));
  }
  p.values.assign(functions, std::vector<T>(n));
  for (auto& row : p.values)
    for (auto& v : row) v = static_cast<T>(value(rng));
  if (slot == 6)
    for (auto& row : p.values) row[n - 1] = row[0];
  p.ic.resize(n - 2);
  for (auto& v : p.ic) v = static_cast<T>(value(rng));
  p.bc = {static_cast<T>(value(rng)), static_cast<T>(value(rng))};
  return p;
}

// ---- Tasks --------------------------------------------------------------------------------------
// A task on a problem: values point by point (0x20), in one block (0, 0x10)
// or in arrays of their own (0x80); coefficients in a guarded array per
// function set through the indexed editor, or in one guarded block laid out
// by the editor.
template <typename T>
struct CubicTask {
  static constexpr T kFill = T(-777);
  TaskHolder task;
  std::vector<T> x, y, ic, bc;
  std::vector<std::vector<T>> own_values;
  std::vector<Guarded<T>> coeff;  // per function
  Guarded<T> block{0};            // one block for all
  bool one_block = false;
  int64_t n, nf;

  CubicTask(Kind kind, const Problem<T>& p, int64_t yhint, bool coefficient_block = false,
            int64_t xhint = -1)
      : x(p.x), ic(p.ic), bc(p.bc), one_block(coefficient_block), n(p.n), nf(p.functions()) {
    if (xhint < 0) xhint = p.uniform ? 4 : 0;
    if (yhint == 0x20) {
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < nf; ++j) y.push_back(p.values[j][i]);
    } else {
      for (int64_t j = 0; j < nf; ++j) y.insert(y.end(), p.values[j].begin(), p.values[j].end());
    }
    EXPECT_EQ(Df<T>::new_task(task.out(), n, x.data(), xhint, nf, y.data(), yhint, 1), 0);
    if (yhint == 0x80) {
      own_values = p.values;
      for (int64_t j = 1; j < nf; ++j)
        EXPECT_EQ(Df<T>::edit_idx_ptr(task.get(), 2, j, own_values[j].data()), 0);
    }
    const size_t per = static_cast<size_t>(4 * (n - 1));
    const int64_t bctype = kSlotBcType[p.slot];
    const T* bcp = bc.data();
    if (one_block) {
      block = Guarded<T>(per * nf, kFill);
      EXPECT_EQ(Df<T>::edit_spline(task.get(), 4, info(kind).type, bctype, bcp, ic.empty() ? 0 : 1,
                                   ic.empty() ? nullptr : ic.data(), block.data(), 0),
                0);
    } else {
      for (int64_t j = 0; j < nf; ++j) coeff.emplace_back(per, kFill);
      EXPECT_EQ(Df<T>::edit_spline(task.get(), 4, info(kind).type, bctype, bcp, ic.empty() ? 0 : 1,
                                   ic.empty() ? nullptr : ic.data(), coeff[0].data(), 0x80),
                0);
      for (int64_t j = 1; j < nf; ++j)
        EXPECT_EQ(Df<T>::edit_idx_ptr(task.get(), 5, j, coeff[j].data()), 0);
    }
  }
  DfTask* get() const { return task.get(); }
  int32_t build(Kind kind, int64_t method = 0, const ThreadingServiceTable* threading = nullptr) {
    return entry<T>(kind)(task.get(), 0, method, threading);
  }
  std::vector<T> function(int64_t j) const {
    const size_t per = static_cast<size_t>(4 * (n - 1));
    if (one_block) return std::vector<T>(block.data() + j * per, block.data() + (j + 1) * per);
    return coeff[j].values();
  }
  bool untouched(int64_t j) const {
    for (T c : function(j))
      if (df_test::bits(c) != df_test::bits(kFill)) return false;
    return true;
  }
  bool guards_intact() const {
    if (one_block) return block.intact();
    for (const auto& c : coeff)
      if (!c.intact()) return false;
    return true;
  }
};

// ---- Polynomials
// ---------------------------------------------------------------------------------- Value and
// first two derivatives of a cell's cubic at t from its left end.
struct Jet {
  long double f, d1, d2;
};
template <typename T>
inline Jet cell_jet(const std::vector<T>& c, int64_t i, long double t) {
  const long double a = c[4 * i], b = c[4 * i + 1], q = c[4 * i + 2], r = c[4 * i + 3];
  return {a + t * (b + t * (q + t * r)), b + t * (2 * q + 3 * r * t), 2 * q + 6 * r * t};
}
// |a - b| within rel * scale (scale at least 1).
inline bool close(long double a, long double b, long double rel, long double scale = 1) {
  const long double s = std::max<long double>({1, scale, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) <= rel * s;
}

// ---- Reference models ---------------------------------------------------------------------------
template <typename T>
struct Reference {
  int32_t status = 0;
  int64_t refused = -1;                      // the function that -1018 names
  std::vector<std::vector<T>> coefficients;  // functions before the refused one
};

template <typename T>
struct Rows {
  std::vector<T> h, r, q;  // per cell
  T hs = T(0), rs = T(0), qs = T(0);
};
// Widths, reciprocals, squared reciprocals: general r = 1/h, q = r*r;
// uniform h = (x1 - x0)/(n - 1), r = 1/h, q = 1/(h*h).
template <typename T>
inline Rows<T> rows(const Problem<T>& p) {
  Rows<T> w;
  const int64_t n = p.n;
  if (p.uniform) {
    w.hs = (p.x[1] - p.x[0]) / static_cast<T>(n - 1);
    w.rs = T(1) / w.hs;
    w.qs = T(1) / (w.hs * w.hs);
    w.h.assign(n - 1, w.hs);
    w.r.assign(n - 1, w.rs);
    w.q.assign(n - 1, w.qs);
  } else {
    for (int64_t i = 0; i + 1 < n; ++i) {
      w.h.push_back(p.x[i + 1] - p.x[i]);
      w.r.push_back(T(1) / w.h.back());
      w.q.push_back(w.r.back() * w.r.back());
    }
  }
  return w;
}

// The 0.25 term of a given second derivative S at an end cell of width h:
// (h*S)*0.25 in double, (0.25*h)*S for floats on a general partition and
// (S*0.25)*h on a uniform one.
template <typename T>
inline T curvature_term(T h, T s, bool uniform) {
  if (sizeof(T) == 8) return (h * s) * T(0.25);
  return uniform ? (s * T(0.25)) * h : (T(0.25) * h) * s;
}

// End derivatives of slots 1 to 5 (slot 0 is the kind's); d1, dl the
// derivatives at points 1 and n-2, m the slopes.
template <typename T>
inline void slot_ends(int slot, const std::vector<T>& m, T d1, T dl, const Rows<T>& w, bool uniform,
                      const std::vector<T>& bc, T* d0, T* dn) {
  const int64_t c = static_cast<int64_t>(m.size());  // cells
  const T free_left = m[0] * T(1.5) - d1 * T(0.5);
  const T free_right = m[c - 1] * T(1.5) - dl * T(0.5);
  switch (slot) {
    case 1:
      *d0 = free_left, *dn = free_right;
      break;
    case 2:
      *d0 = bc[0], *dn = bc[1];
      break;
    case 3:
      *d0 = bc[0], *dn = free_right + curvature_term(w.h[c - 1], bc[1], uniform);
      break;
    case 4:
      *d0 = free_left - curvature_term(w.h[0], bc[0], uniform), *dn = bc[1];
      break;
    case 5:
      *d0 = free_left - curvature_term(w.h[0], bc[0], uniform);
      *dn = free_right + curvature_term(w.h[c - 1], bc[1], uniform);
      break;
  }
}
// The three-point rule: H and G the two-cell spans at the ends.
template <typename T>
inline void three_point(const std::vector<T>& m, T d1, T dl, const std::vector<T>& h, T H, T G,
                        T* d0, T* dn) {
  const int64_t c = static_cast<int64_t>(m.size());
  *d0 = ((m[1] * h[0] * h[0] + (m[0] * h[1]) * (T(2) * H + h[0])) / H - d1 * H) / h[1];
  *dn = ((h[c - 1] * h[c - 1] * m[c - 2] + (m[c - 1] * h[c - 2]) * (h[c - 1] + T(2) * G)) / G -
         dl * G) /
        h[c - 2];
}
template <typename T>
inline std::vector<T> hermite_cells(const std::vector<T>& v, const std::vector<T>& m,
                                    const std::vector<T>& d, const Rows<T>& w) {
  std::vector<T> c;
  for (size_t i = 0; i < m.size(); ++i) {
    c.push_back(v[i]);
    c.push_back(d[i]);
    c.push_back(((m[i] * T(3) - d[i] * T(2)) - d[i + 1]) * w.r[i]);
    c.push_back(((d[i] + d[i + 1]) - m[i] * T(2)) * w.q[i]);
  }
  return c;
}

// The derivatives of one function at every point, or false when the periodic
// end values differ.
template <typename T>
inline bool derivatives(Kind kind, const Problem<T>& p, const Rows<T>& w, const std::vector<T>& v,
                        const std::vector<T>& m, std::vector<T>& d) {
  const int64_t n = p.n;
  const int slot = p.slot;
  d.assign(n, T(0));
  if (slot == 6 && !(v[0] == v[n - 1])) return false;
  const T H = p.uniform ? w.hs * T(2) : p.x[2] - p.x[0];
  const T G = p.uniform ? w.hs * T(2) : p.x[n - 1] - p.x[n - 3];
  if (kind == Kind::Akima) {
    std::vector<T> wt(n);
    for (int64_t k = 1; k <= n - 2; ++k) wt[k] = std::fabs(m[k] - m[k - 1]);
    wt[0] = wt[1];
    wt[n - 1] = wt[n - 2];
    auto blend = [](T wr, T wl, T ml, T mr) {
      const T s = wr + wl;
      return s == T(0) ? T(0) : (wr * ml + wl * mr) / s;
    };
    for (int64_t k = 1; k <= n - 2; ++k) d[k] = blend(wt[k + 1], wt[k - 1], m[k - 1], m[k]);
    if (slot == 0 && p.uniform && p.central_ends) {
      // Doubles on a uniform partition: the central difference over the two
      // end cells less twice the neighbouring derivative.
      const T e = w.hs * T(2);
      d[0] = (v[2] - v[0]) / e - d[1] * T(2);
      d[n - 1] = (v[n - 1] - v[n - 3]) / e - d[n - 2] * T(2);
    } else if (slot == 0) {
      three_point(m, d[1], d[n - 2], w.h, H, G, &d[0], &d[n - 1]);
    } else if (slot == 6) {
      d[0] = d[n - 1] = blend(wt[1], wt[n - 2], m[n - 2], m[0]);
    } else if (slot == 7) {
      d[0] = blend(wt[1], wt[0], T(2) * m[0] - m[1], m[0]);
      d[n - 1] = blend(wt[n - 1], wt[n - 2], m[n - 2], T(2) * m[n - 2] - m[n - 3]);
    } else {
      slot_ends(slot, m, d[1], d[n - 2], w, p.uniform, p.bc, &d[0], &d[n - 1]);
    }
  } else if (kind == Kind::Bessel) {
    const T g = T(0.5) * w.rs;
    for (int64_t k = 1; k <= n - 2; ++k)
      d[k] = p.uniform ? (v[k + 1] - v[k - 1]) * g
                       : (w.h[k] * m[k - 1] + w.h[k - 1] * m[k]) / (p.x[k + 1] - p.x[k - 1]);
    if (slot == 0 && p.uniform) {
      d[0] = T(2) * m[0] - d[1];
      d[n - 1] = T(2) * m[n - 2] - d[n - 2];
    } else if (slot == 0) {
      three_point(m, d[1], d[n - 2], w.h, H, G, &d[0], &d[n - 1]);
    } else if (slot == 6) {
      d[0] = d[n - 1] = p.uniform ? (v[1] - v[n - 2]) * g
                                  : (m[0] * w.h[n - 2] + m[n - 2] * w.h[0]) / (w.h[n - 2] + w.h[0]);
    } else {
      slot_ends(slot, m, d[1], d[n - 2], w, p.uniform, p.bc, &d[0], &d[n - 1]);
    }
  } else {
    for (int64_t k = 1; k <= n - 2; ++k) d[k] = p.ic[k - 1];
    if (slot == 0) {
      three_point(m, d[1], d[n - 2], w.h, H, G, &d[0], &d[n - 1]);
    } else if (slot == 6) {
      d[0] = d[n - 1] = p.bc[0];
    } else {
      slot_ends(slot, m, d[1], d[n - 2], w, p.uniform, p.bc, &d[0], &d[n - 1]);
    }
  }
  return true;
}

// Slot 6 of the default spline: s - (h/6)(a*2 + b), floats in double, long
// double (references of values near the ends of the range) in long double.
template <typename T>
inline T default_periodic_slope(T s, T h, T a, T b) {
  if (sizeof(T) > 8) return s - (h / T(6)) * (a * T(2) + b);
  if (sizeof(T) == 8) return s - (h * T(0.16666666666666666)) * (a * T(2) + b);
  const double hs = static_cast<double>(h * T(0.16666667f));
  return static_cast<T>(static_cast<double>(s) -
                        hs * (static_cast<double>(a) * 2.0 + static_cast<double>(b)));
}

template <typename T>
inline bool default_cells(const Problem<T>& p, const Rows<T>& w, const std::vector<T>& v,
                          const std::vector<T>& s, std::vector<T>& c) {
  const int64_t n = p.n, L = n - 2;
  // The constants of each precision; long double takes its own thirds.
  const T sixth = sizeof(T) > 8    ? T(1) / T(6)
                  : sizeof(T) == 8 ? T(0.16666666666666666)
                                   : T(0.16666667f);
  const T third = sizeof(T) > 8    ? T(1) / T(3)
                  : sizeof(T) == 8 ? T(0.3333333333333333)
                                   : T(0.33333334f);
  const std::vector<T>& ic = p.ic;
  const std::vector<T>& bc = p.bc;
  const auto& h = w.h;
  const auto& r = w.r;
  if (p.slot == 6 && !(v[0] == v[n - 1])) return false;
  c.assign(4 * (n - 1), T(0));
  auto C = [&](int64_t i, int k) -> T& { return c[4 * i + k]; };
  C(0, 0) = v[0];
  C(L, 0) = v[L];
  C(L, 2) = ic[n - 3] * T(0.5);
  for (int64_t i = 1; i <= n - 3; ++i) {
    C(i, 0) = v[i];
    C(i, 1) = s[i] - (ic[i] * sixth + ic[i - 1] * third) * h[i];
    C(i, 2) = ic[i - 1] * T(0.5);
    C(i, 3) =
        p.uniform ? (ic[i] - ic[i - 1]) * (w.rs * sixth) : ((ic[i] - ic[i - 1]) * sixth) * r[i];
  }
  const int slot = p.slot;
  if (slot == 0) {
    C(0, 3) = C(1, 3);
    C(0, 2) = ic[0] * T(0.5) - (T(3) * h[0]) * C(0, 3);
    C(0, 1) = s[0] - h[0] * (C(0, 2) + C(0, 3) * h[0]);
    C(L, 3) = C(n - 3, 3);
  } else if (slot == 1) {
    C(0, 2) = T(0);
    C(0, 3) = (r[0] * sixth) * ic[0];
    C(0, 1) = p.uniform ? s[0] - C(0, 3) * (w.hs * w.hs) : s[0] - (C(0, 3) * h[0]) * h[0];
    C(L, 3) = (r[L] * sixth) * (T(0) - ic[n - 3]);
  } else if (slot == 6) {
    C(0, 1) = default_periodic_slope(s[0], h[0], bc[0], ic[0]);
    C(0, 2) = bc[0] * T(0.5);
    C(0, 3) = (r[0] * sixth) * (ic[0] - bc[0]);
    C(L, 1) = default_periodic_slope(s[L], h[L], ic[n - 3], bc[0]);
    C(L, 3) = (r[L] * sixth) * (bc[0] - ic[n - 3]);
    return true;
  } else {
    if (slot == 2 || slot == 3) {
      C(0, 1) = bc[0];
      if (sizeof(T) == 4 && p.uniform)
        C(0, 3) = (((bc[0] - s[0]) * T(0.5)) * w.rs) * w.rs + ic[0] * (T(0.25) * w.rs);
      else
        C(0, 3) = (ic[0] * T(0.25) + ((bc[0] - s[0]) * T(0.5)) * r[0]) * r[0];
      C(0, 2) = ic[0] * T(0.5) - (T(3) * h[0]) * C(0, 3);
    } else {
      C(0, 2) = bc[0] * T(0.5);
      C(0, 3) = (r[0] * third) * (ic[0] * T(0.5) - C(0, 2));
      C(0, 1) = s[0] - h[0] * (C(0, 2) + C(0, 3) * h[0]);
    }
    if (slot == 2 || slot == 4)
      C(L, 3) = (T(0.5) * r[L]) * (r[L] * (bc[1] - s[L]) - C(L, 2));
    else
      C(L, 3) = (r[L] * sixth) * (bc[1] - ic[n - 3]);
  }
  C(L, 1) = s[L] - h[L] * (C(L, 3) * h[L] + C(L, 2));
  return true;
}

template <typename T>
inline Reference<T> reference(Kind kind, const Problem<T>& p) {
  Reference<T> out;
  const Rows<T> w = rows(p);
  for (int64_t j = 0; j < p.functions(); ++j) {
    const std::vector<T>& v = p.values[j];
    std::vector<T> m(p.n - 1), d, c;
    for (int64_t i = 0; i + 1 < p.n; ++i) m[i] = (v[i + 1] - v[i]) * w.r[i];
    const bool ok =
        kind == Kind::Default ? default_cells(p, w, v, m, c) : derivatives(kind, p, w, v, m, d);
    if (!ok) {
      out.status = -1018;
      out.refused = j;
      return out;
    }
    out.coefficients.push_back(kind == Kind::Default ? c : hermite_cells(v, m, d, w));
  }
  return out;
}

// Whether a build of precision T with the values stored as `yhint` takes
// Akima's central ends of slot 0 on a uniform partition: doubles in every
// storage, floats for values point by point (0x20) only.
template <typename T>
inline bool central_ends_in(int64_t yhint) {
  return sizeof(T) == 8 || yhint == 0x20;
}
// The model of a build with the values stored as `yhint`.
template <typename T>
inline Reference<T> reference(Kind kind, Problem<T> p, int64_t yhint) {
  p.central_ends = p.central_ends || yhint == 0x20;
  return reference(kind, p);
}

inline std::string describe(Kind kind, int slot, bool uniform, int64_t yhint, int64_t n,
                            int64_t nf) {
  return std::string(info(kind).name) + " slot " + std::to_string(slot) +
         (uniform ? " uniform" : " general") + " yhint " + std::to_string(yhint) + " n " +
         std::to_string(n) + " nf " + std::to_string(nf);
}

}  // namespace cubic_test
