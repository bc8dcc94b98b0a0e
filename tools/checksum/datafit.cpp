// Data fitting, both precisions: every construction (linear, both quadratic
// types, natural cubic with every end condition, Akima, Bessel, Hermite and
// the default cubic) on a non-uniform and a uniform partition, functions
// stored by function and by point; interpolation of every kind (orders 0 to
// 4, order 6, step-wise, lookup) for several derivative requests, site
// orders and result layouts, writing cells; integration of linear,
// quadratic and cubic splines for random, sorted, evenly spaced and
// clustered limits; every per-call search method for both cell widths and
// the batch search. The threaded entries receive the run's table.
//   datafit <construct|interpolate|integrate|search> <d|s> <case>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qor_df.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tests/support/twin_entries.h"

namespace qor_checksum {
namespace {

namespace df = qor_twins::df;
using qor_twins::kLetter;

// 41 points bound 40 cells. More than one function is needed to tell storage by function from
// storage by point.
constexpr int64_t kNx = 41, kNy = 3;

// The entries of one precision; tasks of this section have 64-bit cells and
// coefficients stored by function.
template <typename Real>
int32_t new_task(DfTask** t, int64_t nx, const Real* x, int64_t xh, int64_t ny, const Real* y, int64_t yh) {
  return df::NewTask1D<Real>(t, nx, x, xh, ny, y, yh, 1);
}
template <typename Real>
int32_t edit_spline(DfTask* t, int64_t order, int64_t type, int64_t bct, const Real* bc, int64_t ict, const Real* ic,
                    Real* c) {
  return df::EditPPSpline1D<Real>(t, order, type, bct, bc, ict, ic, c, 0);
}

// A non-uniform partition of [0, 40] (or the two ends of a uniform one).
template <typename Real>
Buffer<Real> partition(bool uniform) {
  // A uniform partition has just these two entries, although callers still pass kNx as the point
  // count. Code that needs the inner points has to compute them.
  if (uniform) return {Real(0), Real(kNx - 1)};
  Buffer<Real> x(kNx);
  // The sine moves neighbouring points by less than 0.29 against each other, so the steps stay
  // between 0.71 and 1.29 and the points strictly increase. The last one is about 40.22.
  for (int64_t i = 0; i < kNx; ++i) x[static_cast<size_t>(i)] = static_cast<Real>(i + 0.3 * std::sin(1.0 * i));
  return x;
}
// kNy functions, by function (y[j*nx + i]) or by point (y[i*ny + j]); the
// last value of each equals its first (periodic ends accept them).
template <typename Real>
Buffer<Real> values(bool by_point) {
  Buffer<Real> y(static_cast<size_t>(kNx * kNy));
  for (int64_t j = 0; j < kNy; ++j)
    for (int64_t i = 0; i < kNx; ++i) {
      // At i = 0 the general formula also gives sin(j), so the first and last values are the same
      // double.
      const double v = i == kNx - 1 ? std::sin(static_cast<double>(j)) : std::sin(0.37 * i + j) + 0.1 * j * i;
      // Point 2 of function 1 is at 2 * 3 + 1 = 7 by point and at 1 * 41 + 2 = 43 by function.
      y[static_cast<size_t>(by_point ? i * kNy + j : j * kNx + i)] = static_cast<Real>(v);
    }
  return y;
}

// One construction to run. The order is also the number of coefficients per cell, and which picks
// the routine from kConstructions, so its numbering must match that table.
struct Kind {
  const char* name;
  int64_t order, type, bctype, ictype;
  int which;  // 0 linear, 1 quadratic, 2 natural, 3 akima, 4 bessel, 5 hermite, 6 default
};
// The last column but one steers the array ic in Spline: 0 passes none, 8 and 12 fill it with
// knots, and 1 and 2 leave the cosine values in it.
const Kind kKinds[] = {
    {"linear", 2, 0, 0, 0, 0},           {"quadratic-midpoint", 3, 0, 128, 0, 1},
    {"quadratic-knots-12", 3, 1, 12, 8, 1}, {"quadratic-knots-36", 3, 1, 36, 8, 1},
    {"quadratic-knots-24", 3, 1, 24, 12, 1}, {"quadratic-knots-48", 3, 1, 48, 8, 1},
    {"natural-1", 4, 2, 1, 0, 2},         {"natural-2", 4, 2, 2, 0, 2},
    {"natural-12", 4, 2, 12, 0, 2},       {"natural-36", 4, 2, 36, 0, 2},
    {"natural-24", 4, 2, 24, 0, 2},       {"natural-48", 4, 2, 48, 0, 2},
    {"natural-64", 4, 2, 64, 0, 2},       {"akima-0", 4, 5, 0, 0, 3},
    {"akima-1", 4, 5, 1, 0, 3},           {"akima-64", 4, 5, 64, 0, 3},
    {"bessel-1", 4, 4, 1, 0, 4},          {"bessel-2", 4, 4, 2, 0, 4},
    {"bessel-48", 4, 4, 48, 0, 4},        {"hermite-12", 4, 3, 12, 1, 5},
    {"hermite-64", 4, 3, 64, 1, 5},       {"default-2", 4, 0, 2, 2, 6},
    {"default-36", 4, 0, 36, 2, 6},
};

// Cells of coefficients a kind writes per function.
int64_t cells_of(const Kind& k) { return k.order == 3 && k.type == 1 ? kNx : kNx - 1; }

// A constructed spline of a task that owns its arrays.
template <typename Real>
struct Spline {
  // The task is given pointers into these buffers, so they live beside it. The destructor's body
  // deletes the task before the members are destroyed.
  Buffer<Real> x, y, bc, ic, c;
  DfTask* task = nullptr;
  // The three steps run whatever the earlier ones returned, and their statuses are kept apart so
  // that the output shows which one failed.
  int32_t new_status = 0, edit_status = 0, build_status = 0;
  Spline(const Kind& k, bool uniform, bool by_point)
      : x(partition<Real>(uniform)), y(values<Real>(by_point)), bc{Real(0.5), Real(-0.25)},
        ic(static_cast<size_t>(kNx + 1), Real(0)),
        c(static_cast<size_t>(cells_of(k) * std::max<int64_t>(k.order, 1) * kNy), Real(0)) {
    // A default filling of all 42 entries, which the knot cases below replace wholly or in part.
    for (int64_t i = 0; i < kNx + 1; ++i) ic[static_cast<size_t>(i)] = static_cast<Real>(0.2 * std::cos(0.5 * i));
    if (k.ictype == 8) {
      // Knots between the points: the partition's ends and the midpoints,
      // moved a quarter towards the left point.
      const auto point = [uniform](int64_t i) { return uniform ? static_cast<double>(i) : i + 0.3 * std::sin(1.0 * i); };
      ic[0] = static_cast<Real>(point(0));
      ic[kNx] = static_cast<Real>(point(kNx - 1));
      // Each inner knot lies at 0.4 of its cell, for example 0.4 between points 0 and 1 when
      // uniform. With the two ends this makes 42 knots and 41 intervals, the kNx cells that
      // cells_of reports for this type.
      for (int64_t i = 1; i < kNx; ++i) ic[static_cast<size_t>(i)] = static_cast<Real>(0.6 * point(i - 1) + 0.4 * point(i));
    }
    if (k.ictype == 12) {  // evenly spaced knots from the first to the last inner knot
      // Two numbers describe all 40 inner knots, 0.5 to 39.5 in steps of 1. The entries after them
      // keep their cosine values.
      ic[0] = Real(0.5);
      ic[1] = Real(kNx - 1.5);
    }
    // The hint must match what partition built: for a uniform partition x has two entries, and the
    // count of 41 alone would suggest a longer array.
    new_status = new_task<Real>(&task, kNx, x.data(), uniform ? QOR_DF_PARTITION_UNIFORM : 0, kNy, y.data(),
                                     by_point ? QOR_DF_VALUES_BY_POINT : QOR_DF_VALUES_BY_FUNCTION);
    edit_status = edit_spline<Real>(task, k.order, k.type, k.bctype, bc.data(), k.ictype,
                                  k.ictype == 0 ? nullptr : ic.data(), c.data());
    // The constructor ends with the coefficients in c, so a Spline is ready for hashing or
    // integration once it exists.
    build_status = df::kConstructions<Real>[k.which](task, 0, 0, threading());
  }
  ~Spline() { qor_df_kernel_DeleteTask(&task); }
};

template <typename Real>
void construct_entries() {
  for (const Kind& k : kKinds)
    for (const bool uniform : {false, true})
      for (const bool by_point : {false, true}) {
        const std::string name = std::string("datafit construct ") + kLetter<Real> + " " + k.name +
                                 (uniform ? " uniform" : " listed") + (by_point ? " by-point" : " by-function");
        if (!selected(name)) continue;
        // Built after the selection test, since the constructor does all the numerical work.
        Spline<Real> s(k, uniform, by_point);
        Digest d;
        // c starts as zeros, so coefficients the routine leaves alone hash as zeros and not as
        // leftover memory.
        d.add_vector(s.c);
        Statuses st;
        st.add(s.new_status);
        st.add(s.edit_status);
        st.add(s.build_status);
        print_line(name, d, st.text());
      }
}

// Sites: inside and outside the partition, on partition points, in a fixed
// scattered order (or sorted).
template <typename Real>
Buffer<Real> sites(bool sorted) {
  Buffer<Real> s;
  const Buffer<double> m = buffer_of(mixed<double>(600, 5));
  for (size_t i = 0; i < 300; ++i) {
    // The remainder is below 1 in size, so u is in [0, 1). A NaN or infinity gives NaN here and
    // becomes site 1.0 below; the sort therefore meets no NaN, which would break its ordering.
    const double u = std::fabs(std::fmod(m[i + 200], 1.0));
    // Maps u to -3 up to 43, past both ends of the partition.
    s.push_back(static_cast<Real>(std::isfinite(u) ? -3.0 + 46.0 * u : 1.0));
  }
  // The formula of partition again, so after rounding these sites equal listed points exactly and
  // test which cell a point itself belongs to. They are 14, so the list has 300 + 14 + 2 = 316
  // sites, with 0 in it twice.
  for (int64_t i = 0; i < kNx; i += 3) s.push_back(static_cast<Real>(i + 0.3 * std::sin(1.0 * i)));
  s.push_back(Real(0));
  s.push_back(Real(kNx - 1));
  if (sorted) std::sort(s.begin(), s.end());
  return s;
}

template <typename Real>
void interpolate_entries() {
  const struct {
    const char* name;
    int64_t order, type;
  } kinds[] = {{"linear", 2, 0},  {"quadratic", 3, 0},     {"cubic", 4, 2},    {"order6", 6, 0},
               {"step-right", 0, 7}, {"step-left", 0, 8}, {"lookup", 0, 6}};
  // A nonzero entry asks for the derivative of its position, starting at the value itself: {0, 1,
  // 0, 1} wants the first and third.
  const std::vector<Buffer<int64_t>> requests = {{1}, {1, 1}, {1, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 1, 1, 1, 1}};
  for (const auto& k : kinds)
    for (const bool uniform : {false, true}) {
      const std::string name = std::string("datafit interpolate ") + kLetter<Real> + " " + k.name +
                               (uniform ? " uniform" : " listed");
      if (!selected(name)) continue;
      Digest d;
      Statuses st;
      const Buffer<Real> x = partition<Real>(uniform), y = values<Real>(false);
      const int64_t cells = kNx - 1;
      Buffer<Real> c(static_cast<size_t>(cells * std::max<int64_t>(k.order, 1) * kNy));
      // Made-up coefficients, not a constructed spline: this section tests evaluation alone, and
      // order 6 has no construction in kKinds.
      for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<Real>(std::sin(0.1 * static_cast<double>(i)) * 0.5);
      DfTask* task = nullptr;
      st.add(new_task<Real>(&task, kNx, x.data(), uniform ? QOR_DF_PARTITION_UNIFORM : 0, kNy, y.data(),
                                 QOR_DF_VALUES_BY_FUNCTION));
      // The order-0 kinds work from the function values and get no coefficients.
      st.add(edit_spline<Real>(task, k.order, k.type, 0, nullptr, 0, nullptr, k.order > 0 ? c.data() : nullptr));
      for (const int64_t sitehint : {int64_t{0}, int64_t{QOR_DF_SITES_ASCENDING}, int64_t{QOR_DF_SITES_EVENLY_SPACED}}) {
        Buffer<Real> s = sites<Real>(sitehint == QOR_DF_SITES_ASCENDING);
        if (k.type == QOR_DF_TYPE_LOOKUP && sitehint != QOR_DF_SITES_EVENLY_SPACED) {
          // Lookup takes partition points only: each point, in a scattered
          // order (or ascending), some twice.
          const Buffer<Real> points = partition<Real>(false);
          s.clear();
          // 17 and 41 have no common factor, so 82 steps visit each of the 41 points exactly
          // twice, in the order 0, 17, 34, 10 and so on.
          for (int64_t i = 0; i < 2 * kNx; ++i)
            s.push_back(uniform ? static_cast<Real>((i * 17) % kNx) : points[static_cast<size_t>((i * 17) % kNx)]);
          if (sitehint == QOR_DF_SITES_ASCENDING) std::sort(s.begin(), s.end());
        }
        // Counted after the lookup case may have replaced the sites: 82 there, otherwise 316.
        const int64_t nsite = static_cast<int64_t>(s.size());
        if (sitehint == QOR_DF_SITES_EVENLY_SPACED) {
          // Evenly spaced sites are described by their two ends alone. The count stays nsite, and
          // both ends lie outside the partition.
          s[0] = Real(-1.5);
          s[1] = Real(41.25);
        }
        for (const auto& dorder : requests) {
          int64_t nder = 0;
          // Counts the derivatives asked for, which sets the size of the result: {1, 0, 1, 1, 1,
          // 1, 1} has 6 per site and function.
          for (int64_t o : dorder) nder += o != 0;
          for (const int64_t resulthint : {int64_t{QOR_DF_INTERP_BY_DERIVATIVE}, int64_t{QOR_DF_INTERP_BY_SITE}}) {
            // The filler -7, and -1 for the cells, makes entries that were not written stand out
            // in the same way on each run.
            Buffer<Real> result(static_cast<size_t>(nsite * std::max<int64_t>(nder, 1) * kNy), Real(-7));
            Buffer<int64_t> cell(static_cast<size_t>(nsite), -1);
            st.add(df::DFInterpolate1D<Real>(task, QOR_DF_INTERP_WRITE_CELLS, 0, nsite, s.data(), sitehint,
                                          static_cast<int64_t>(dorder.size()), dorder.data(), nullptr, result.data(),
                                          resulthint, cell.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, threading()));
            d.add_vector(result);
            d.add_vector(cell);
          }
        }
      }
      qor_df_kernel_DeleteTask(&task);
      print_line(name, d, st.text());
    }
}

template <typename Real>
void integrate_entries() {
  const Kind kinds[] = {{"linear", 2, 0, 0, 0, 0}, {"quadratic", 3, 0, 128, 0, 1}, {"cubic", 4, 2, 2, 0, 2},
                        {"akima", 4, 5, 0, 0, 3}};
  for (const Kind& k : kinds)
    for (const bool uniform : {false, true}) {
      const std::string name = std::string("datafit integrate ") + kLetter<Real> + " " + k.name +
                               (uniform ? " uniform" : " listed");
      if (!selected(name)) continue;
      Digest d;
      Statuses st;
      Spline<Real> sp(k, uniform, false);
      // The creation and edit statuses are left to the construct section; here the build is what
      // the integrals depend on.
      st.add(sp.build_status);
      const Buffer<Real> a = sites<Real>(false), b = sites<Real>(true);
      const int64_t n = static_cast<int64_t>(a.size());
      Buffer<Real> left(a), right(b);
      // The left limits are scattered and the right ones now descend, so some pairs have the left
      // limit above the right one and run backwards.
      std::reverse(right.begin(), right.end());  // pairs in both orders
      Buffer<Real> sl(a), sr(a);
      std::sort(sl.begin(), sl.end());
      // Adding a constant keeps the order, so both lists are ascending as the hint for this case
      // promises.
      for (size_t i = 0; i < sr.size(); ++i) sr[i] = sl[i] + Real(2.5);
      Buffer<Real> cl(static_cast<size_t>(n)), cr(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) {
        // Left limits gather in 12.00 to 12.49 and right ones in 27.64 to 28.00, close to the
        // values 12 and 28 that the peak hints below carry. Periods of 50 and 37 vary the pairing.
        cl[static_cast<size_t>(i)] = static_cast<Real>(12.0 + 0.01 * (i % 50));
        cr[static_cast<size_t>(i)] = static_cast<Real>(28.0 - 0.01 * (i % 37));
      }
      const Real peaks_left[5] = {Real(0), Real(1), Real(0), Real(0), Real(12)};
      const Real peaks_right[5] = {Real(0), Real(1), Real(0), Real(0), Real(28)};
      // The clustered limits appear twice, with and without the peak hints, so the effect of the
      // hint can be seen on equal input.
      const struct {
        const Buffer<Real>* l;
        const Buffer<Real>* r;
        int64_t hint;
        bool peaks;
      } cases[] = {{&left, &right, 0, false}, {&sl, &sr, QOR_DF_SITES_ASCENDING, false},
                   {&left, &right, QOR_DF_SITES_EVENLY_SPACED, false}, {&cl, &cr, 0, true}, {&cl, &cr, 0, false}};
      for (const auto& c : cases)
        for (const int64_t resulthint : {int64_t{QOR_DF_INTEGRAL_BY_PAIR}, int64_t{QOR_DF_INTEGRAL_BY_FUNCTION}}) {
          Buffer<Real> result(static_cast<size_t>(n * kNy), Real(-7));
          st.add(df::DFIntegrate1D<Real>(sp.task, 0, n, c.l->data(), c.hint, c.r->data(), c.hint,
                                      c.peaks ? peaks_left : nullptr, c.peaks ? peaks_right : nullptr, result.data(),
                                      resulthint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr));
          d.add_vector(result);
        }
      print_line(name, d, st.text());
    }
}

// A user search: sets the cells of the sites below 10 by a plain walk and
// leaves the others to the library.
template <typename Real>
int32_t user_search(int64_t* n, const Real* s, int64_t* cell, int32_t* flags, void* params) {
  // The partition arrives through params. It must be the listed one with all kNx points, since the
  // walk reads them one by one.
  const Real* x = static_cast<const Real*>(params);
  for (int64_t i = 0; i < *n; ++i) {
    // Flag 0 leaves the site to the library, flag 1 says that its cell is set.
    flags[i] = 0;
    if (s[i] < Real(10)) {
      int64_t k = 0;
      while (k < kNx && x[k] <= s[i]) ++k;
      // The cell is the number of points not above the site: 0 for a site before the first point,
      // 1 for a site at 0. A site on a point thus belongs to the cell on its right.
      cell[i] = k;
      flags[i] = 1;
    }
  }
  return 0;
}
// The two precisions need separate wrappers, because the double callback takes its sites as const
// and the float one does not.
int32_t user_search_d(int64_t* n, const double* s, int64_t* cell, int32_t* flags, void* params) {
  return user_search<double>(n, s, cell, flags, params);
}
int32_t user_search_s(int64_t* n, float* s, int64_t* cell, int32_t* flags, void* params) {
  return user_search<float>(n, s, cell, flags, params);
}

template <typename Real>
void search_entries() {
  // The listed partition serves the uniform methods too, so for them the cell computed from a
  // constant step is only near the true one.
  const Buffer<Real> x = partition<Real>(false);
  // The position in this list is also the index into kSearchMethods, so the two orders must agree.
  const char* names[7] = {"uniform", "quasi-uniform", "sorted", "peak", "hybrid", "user", "uniform-user"};
  for (int m = 0; m < 7; ++m) {
    const std::string name = std::string("datafit search ") + kLetter<Real> + " " + names[m];
    if (!selected(name)) continue;
    Digest d;
    Statuses st;
    const bool sorted = m == 2;
    const Buffer<Real> s = sites<Real>(sorted);
    const int64_t n = static_cast<int64_t>(s.size());
    // The first two methods get cells per unit length, 40 / 40.22 = 0.9945, the peak method gets
    // the place of the peak, and the others get 0.
    const Real param = m <= 1 ? static_cast<Real>(kNx - 1) / (x[kNx - 1] - x[0]) : m == 3 ? Real(20) : Real(0);
    const Real peak_hint[5] = {Real(0), Real(1), Real(0), Real(0), Real(20)};
    for (const int64_t flags : {int64_t{0}, int64_t{QOR_DF_SEARCH_CALLER_CELLS}, int64_t{3}}) {
      Buffer<int64_t> wide(static_cast<size_t>(n), -1);
      Buffer<int32_t> narrow(static_cast<size_t>(n), -1), siteflags(static_cast<size_t>(n), 0);
      // Flags 3 is not equal to the caller-cells flag, so that run uses the 64-bit array, as flags
      // 0 does.
      void* cells = flags == QOR_DF_SEARCH_CALLER_CELLS ? static_cast<void*>(narrow.data()) : static_cast<void*>(wide.data());
      int64_t state = 0;
      const df::SearchCallback<Real> cb = m >= 5 ? qor_precision::by_precision<Real>(&user_search_d, &user_search_s) : nullptr;
      st.add(df::kSearchMethods<Real>[m](kNx, x.data(), n, s.data(), &state, param, m == 4 ? peak_hint : nullptr, cells,
                                         flags, cb, const_cast<Real*>(x.data()), siteflags.data()));
      // Both arrays are hashed although one is in use: the other must still hold -1 throughout,
      // and a write of the wrong width would show.
      d.add_vector(wide);
      d.add_vector(narrow);
      d.add_value(state);
    }
    print_line(name, d, st.text());
  }
  const std::string name = std::string("datafit search ") + kLetter<Real> + " batch";
  // Returning is enough, since the batch search is the last entry of this function.
  if (!selected(name)) return;
  Digest d;
  Statuses st;
  for (const bool uniform : {false, true}) {
    const Buffer<Real> px = partition<Real>(uniform), y = values<Real>(false);
    DfTask* task = nullptr;
    // The search needs no coefficients, so the task is used without an edit.
    st.add(new_task<Real>(&task, kNx, px.data(), uniform ? QOR_DF_PARTITION_UNIFORM : 0, kNy, y.data(), 0));
    for (const int64_t hint : {int64_t{0}, int64_t{QOR_DF_SITES_ASCENDING}, int64_t{QOR_DF_SITES_EVENLY_SPACED}})
      for (const bool peaks : {false, true}) {
        Buffer<Real> s = sites<Real>(hint == QOR_DF_SITES_ASCENDING);
        const int64_t n = static_cast<int64_t>(s.size());
        if (hint == QOR_DF_SITES_EVENLY_SPACED) {
          // As in the interpolation section, the two ends stand for all n evenly spaced sites,
          // here reaching beyond the partition on both sides.
          s[0] = Real(-2);
          s[1] = Real(43);
        }
        const Real peak_hint[5] = {Real(0), Real(1), Real(0), Real(0), Real(20)};
        Buffer<int64_t> cells(static_cast<size_t>(n), -1);
        st.add(df::DFSearch1D<Real>(task, 0, n, s.data(), hint, peaks ? peak_hint : nullptr, cells.data(), nullptr, nullptr,
                                threading()));
        d.add_vector(cells);
      }
    qor_df_kernel_DeleteTask(&task);
  }
  print_line(name, d, st.text());
}

template <typename Real>
void run_precision() {
  construct_entries<Real>();
  interpolate_entries<Real>();
  integrate_entries<Real>();
  search_entries<Real>();
}

}  // namespace

// Double comes before float, and the lines keep that fixed order.
void run_datafit() {
  run_precision<double>();
  run_precision<float>();
}

}  // namespace qor_checksum
