// The per-site rules of the cell-search methods, shared by the per-call
// methods, the batch kernels and the interpolation drivers so that every path
// gives a site the same cell.
//
// Cell 0 lies left of x[0], cell i holds x[i-1] <= s < x[i] and cell nx
// holds x[nx-1] and beyond. Comparisons are ordered, so every test with a NaN
// site is false; each rule below says what that gives. No rule reads a
// partition index outside 0 .. nx-1.
//
// The walks of the rules (up from a cell until the next point lies above the
// site, down while the point below lies above it) gallop: steps of 1, 2, 4,
// ... and then a bisection of the last step. On an ascending partition the
// tests they stand for are monotone, so a gallop ends where the walk ends,
// in O(log d) tests for a walk of d cells, and a NaN site, which fails every
// test, stops or runs on exactly as the walk does.
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <limits>

#include "datafit/df_internal.h"

namespace qor_df {

// The bisection of both walks: the first k in [a, b] with x[k] > s, where
// x[b] lies above s or b is the end of the bracket.
template <typename T>
inline int64_t first_above(const T* x, int64_t a, int64_t b, T s) {
  while (a < b) {
    const int64_t mid = a + (b - a) / 2;
    const bool above = x[mid] > s;
    b = above ? mid : b;
    a = above ? a : mid + 1;
  }
  return a;
}

// The first k in [lo, hi) with x[k] > s, or hi: the walk up from lo.
template <typename T>
inline int64_t walk_up(const T* x, int64_t lo, int64_t hi, T s) {
  int64_t step = 1;
  while (lo < hi && !(x[lo] > s)) {
    // x[lo] is not above s: the answer lies in (lo, lo + step].
    int64_t top = lo + step;
    if (top >= hi || x[top] > s) {
      if (top > hi) top = hi;
      return first_above(x, lo + 1, top, s);
    }
    lo = top;
    step *= 2;
  }
  return lo;
}

// The least k <= hi such that every x[j], k <= j < hi, lies above s: the
// walk down from hi, which stops at 0 or at a point not above s.
template <typename T>
inline int64_t walk_down(const T* x, int64_t hi, T s) {
  int64_t step = 1;
  while (hi > 0 && x[hi - 1] > s) {
    // x[hi - 1] lies above s: the answer lies in [hi - step, hi - 1].
    int64_t bottom = hi - step;
    if (bottom <= 0 || !(x[bottom - 1] > s)) {
      if (bottom < 0) bottom = 0;
      return first_above(x, bottom, hi - 1, s);
    }
    hi = bottom;
    step *= 2;
  }
  return hi;
}

// The multiplier of the uniform rule and the step h behind it: param is 1/h
// (on a task's partition (nx - 1)/(x[1] - x[0])); step is h where the caller
// knows it, 0 where it gives param alone (the per-call methods).
template <typename T>
struct UniformScale {
  T param, step;
};
// The scale of a task's uniform partition, stored by its two ends.
template <typename T>
inline UniformScale<T> task_uniform_scale(const T* x, int64_t nx) {
  return {static_cast<T>(nx - 1) / (x[1] - x[0]), uniform_step(x, nx)};
}

// Method 0: the cell from the step alone. g = trunc((s - x0)*param) + 1,
// nx when the scaled offset is not below nx, at most nx; 0 unless x0 <= s.
// A negative param, which no ascending partition has, would give the sites
// from x0 on cells below 1: they get cell 1, so that every cell stays in
// 0 .. nx (a param of 0 or more never gives a g below 1).
//
// A step below the reciprocal of the largest real has an infinite param, and
// the product would send every site above x0 to nx and x0 itself (0 times
// infinity) to nx too. Then the offset is divided by the step where the
// caller knows it (a task's partition), and otherwise x0 keeps cell 1.
template <typename T>
struct UniformRule {
  T x0, param;
  int64_t nx;
  T nx_real;
  T step;  // the step behind param, or 0 when only param is known
  UniformRule(T x0_in, UniformScale<T> scale, int64_t nx_in)
      : x0(x0_in),
        param(scale.param),
        nx(nx_in),
        nx_real(static_cast<T>(nx_in)),
        step(scale.step) {}
  int64_t operator()(T s) const {
    const T offset = s - x0;
    T scaled = offset * param;
    if (param == std::numeric_limits<T>::infinity())
      scaled = step > T(0) ? offset / step : (offset == T(0) ? T(0) : scaled);
    int64_t g = nx;
    if (scaled < nx_real) {
      g = truncate_to_i64(scaled) + 1;
      if (g > nx) g = nx;
      if (g < 1) g = 1;
    }
    return x0 <= s ? g : 0;
  }
};

// Method 1: the uniform guess over the whole partition, corrected by a walk.
// A NaN site gets nx (its scaled offset is not below nx).
template <typename T>
struct QuasiUniformRule {
  const T* x;
  int64_t nx;
  T x0, param, nx_real;
  QuasiUniformRule(const T* x_in, int64_t nx_in, T param_in)
      : x(x_in), nx(nx_in), x0(x_in[0]), param(param_in), nx_real(static_cast<T>(nx_in)) {}
  int64_t operator()(T s) const {
    if (x0 > s) return 0;
    const T scaled = (s - x0) * param;
    int64_t k = nx;
    if (scaled < nx_real) {
      k = truncate_to_i64(scaled) + 1;
      if (k < 0) k = 0;  // only a partition that is not ascending gets here
    }
    if (k >= nx) return walk_down(x, nx, s);
    if (s >= x[k]) return walk_up(x, k, nx, s);
    return walk_down(x, k, s);
  }
};

// Method 2: the start of a run of ascending sites. From cell c, halve the
// bracket [c, nx] while it is wider than nx/2 cells (at most twice). A
// partition of one point has nothing to halve (nx/2 is 0, and the bracket of
// one cell would never narrow): the walk alone finds the cell.
template <typename T>
inline int64_t sorted_start(const T* x, int64_t nx, int64_t c, T s) {
  const int64_t half = nx / 2;
  int64_t hi = nx;
  while (hi - c > half && hi - c > 1) {
    const int64_t mid = (c + hi) / 2;
    if (x[mid] > s)
      hi = mid;
    else
      c = mid;
  }
  return c;
}
// ... and the walk that never goes down (a NaN site walks to nx).
template <typename T>
inline int64_t sorted_walk(const T* x, int64_t nx, int64_t c, T s) {
  return walk_up(x, c, nx, s);
}

// Method 3: a walk from the peak cell p (0 <= p <= nx). A NaN site gets p.
template <typename T>
struct PeakRule {
  const T* x;
  int64_t nx, p;
  int64_t operator()(T s) const {
    if (p >= nx) return x[nx - 1] > s ? walk_down(x, nx - 1, s) : nx;
    if (s >= x[p]) return walk_up(x, p, nx, s);
    if (p > 0 && x[p - 1] > s) return walk_down(x, p, s);
    return p;
  }
};
// The peak cell of a data-hint entry that the selection accepted.
template <typename T>
inline int64_t peak_cell(T entry, int64_t nx) {
  int64_t p = truncate_to_i64(entry);
  if (p < 0) p = 0;  // NaN or below 0: never selected, kept in range all the same
  if (p > nx) p = nx;
  return p;
}

// Method 4: the two ends first, then bisection while the bracket is wider
// than W cells, then a linear scan. A NaN site starts from [nx/2, nx-1] and
// scans on to nx-1. The bisection is branch-free; the scan of the last
// bracket [lo, hi) is a count: on an ascending partition the points not above
// s form a prefix of any window from lo, so the scan ends at lo plus the
// number of them in a window of W points, at most hi.
template <typename T>
inline int64_t points_not_above(const T* x, T s);
template <>
inline int64_t points_not_above<double>(const double* x, double s) {
  constexpr int64_t W = DfReal<double>::kHybridBracket;
  static_assert(W % 2 == 0);
  const __m128d v = _mm_set1_pd(s);
  __m128i above = _mm_setzero_si128();
  for (int64_t j = 0; j < W; j += 2)
    above = _mm_sub_epi64(above, _mm_castpd_si128(_mm_cmpgt_pd(_mm_loadu_pd(x + j), v)));
  return W - (_mm_cvtsi128_si64(above) + _mm_extract_epi64(above, 1));
}
template <>
inline int64_t points_not_above<float>(const float* x, float s) {
  constexpr int64_t W = DfReal<float>::kHybridBracket;
  static_assert(W % 4 == 0);
  const __m128 v = _mm_set1_ps(s);
  __m128i above = _mm_setzero_si128();
  for (int64_t j = 0; j < W; j += 4)
    above = _mm_sub_epi32(above, _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + j), v)));
  above = _mm_add_epi32(above, _mm_srli_si128(above, 8));
  above = _mm_add_epi32(above, _mm_srli_si128(above, 4));
  return W - _mm_cvtsi128_si32(above);
}

// The number of the n points from x that are not above s; on an ascending
// partition the first point above s, or n.
template <typename T>
inline int64_t count_not_above(const T* x, int64_t n, T s) {
  int64_t count = 0;
  for (int64_t j = 0; j < n; ++j) count += x[j] > s ? 0 : 1;
  return count;
}

template <typename T>
struct HybridRule {
  static constexpr int64_t W = DfReal<T>::kHybridBracket;
  const T* x;
  int64_t nx;

  // The ends and the first bracket: false with the cell in *lo when the
  // site needs no bisection, else true with the bracket [*lo, *hi].
  bool start(T s, int64_t* lo, int64_t* hi) const {
    if (s >= x[nx - 1]) {
      *lo = nx;
      return false;
    }
    if (x[0] > s) {
      *lo = 0;
      return false;
    }
    const int64_t m = nx / 2;
    *lo = s < x[m] ? 0 : m;
    *hi = x[m] > s ? m : nx - 1;
    return true;
  }
  // One step of the bisection.
  void halve(T s, int64_t* lo, int64_t* hi) const {
    const int64_t mid = (*lo + *hi) / 2;
    const bool above = x[mid] > s;
    *hi = above ? mid : *hi;
    *lo = above ? *lo : mid;
  }
  // The scan of [lo, hi): lo is 0 or a point not above s, so every point
  // below lo is not above s either, and a count over any window of W points
  // holding [lo, hi) gives where the scan ends.
  int64_t finish(T s, int64_t lo, int64_t hi) const {
    const int64_t run = lo + W <= nx ? points_not_above(x + lo, s)
                                     : points_not_above(x + nx - W, s) - (lo - (nx - W));
    return lo + (run < hi - lo ? run : hi - lo);
  }

  int64_t operator()(T s) const {
    // No bisection below W points: the scan covers the whole bracket, and a
    // count over all points gives the same cell (a NaN site: nx - 1).
    if (nx <= W) return s == s ? count_not_above(x, nx, s) : nx - 1;
    int64_t lo, hi;
    if (!start(s, &lo, &hi)) return lo;
    while (hi - lo > W) {
      if (hi - lo > 4096) {
        // Far apart: fetch both candidates of the next step meanwhile.
        __builtin_prefetch(x + (3 * lo + hi) / 4);
        __builtin_prefetch(x + (lo + 3 * hi) / 4);
      }
      halve(s, &lo, &hi);
    }
    return finish(s, lo, hi);
  }
};
// The batch kernels' rule for small partitions: the first point above the
// site, or nx (a NaN site gets nx).
template <typename T>
struct ScanRule {
  const T* x;
  int64_t nx;
  int64_t operator()(T s) const { return count_not_above(x, nx, s); }
};

// The cell c or c + 1 when the site lies in it (x[c-1] <= s < x[c]), else -1:
// every rule gives a site in a cell that cell, so sorted or clustered sites
// can skip their search.
template <typename T>
inline int64_t cell_near(const T* x, int64_t nx, int64_t c, T s) {
  if (c < 1 || c >= nx) return -1;
  // Both tests of a cell at once: one branch, rarely taken for random sites.
  const T above = x[c];
  if ((x[c - 1] <= s) & (s < above)) return c;
  if (c + 1 < nx && (above <= s) & (s < x[c + 1])) return c + 1;
  return -1;
}

// Applies a rule to a run of sites. When the run starts in ascending order,
// each site tries the previous site's cell (or the next) first; otherwise
// the sites are searched independently of each other, which lets the
// searches of neighbouring sites overlap.
template <typename T, typename Rule>
inline void apply_rule_from_last(const Rule& rule, const T* x, int64_t nx, int64_t n, const T* site,
                                 void* cells, bool narrow) {
  bool ascending = true;
  for (int64_t i = 1; i < n && i < 8; ++i) ascending &= site[i - 1] <= site[i];
  if (!ascending) {
    apply_rule(rule, n, site, cells, narrow);
    return;
  }
  int64_t c = 0;
  for (int64_t i = 0; i < n; ++i) {
    const T s = site[i];
    const int64_t near = cell_near(x, nx, c, s);
    c = near >= 0 ? near : rule(s);
    write_cell(cells, narrow, i, c);
  }
}

// The hybrid cells of n sites.
template <typename T>
inline void hybrid_cells(const T* x, int64_t nx, int64_t n, const T* site, void* cells,
                         bool narrow) {
  apply_rule_from_last(HybridRule<T>{x, nx}, x, nx, n, site, cells, narrow);
}

// Method 5's completion of a site whose callback cell is the guess g: the
// guess is clamped to 0 .. nx, accepted when x[c-1] <= s <= x[c], walked up
// when s lies above x[c], and otherwise replaced by a count of the points
// above s. A NaN site keeps its clamped guess.
template <typename T>
inline int64_t corrected_cell(const T* x, int64_t nx, T s, int64_t g) {
  int64_t c = g > 0 ? g : 0;
  if (c >= nx) {
    int64_t above = 0;
    for (int64_t j = 0; j < nx; ++j) above += s < x[j] ? 1 : 0;
    return nx - above;
  }
  if (s > x[c]) return walk_up(x, c + 1, nx, s);
  if (c == 0) return 0;
  if (!(x[c - 1] > s)) return c;
  int64_t above = 0;
  for (int64_t j = 0; j < c; ++j) above += s < x[j] ? 1 : 0;
  return c - above;
}

// Applies a per-site rule to n sites, writing cells of either width.
template <typename T, typename Rule>
inline void apply_rule(const Rule& rule, int64_t n, const T* site, void* cells, bool narrow) {
  if (narrow) {
    int32_t* c = static_cast<int32_t*>(cells);
    for (int64_t i = 0; i < n; ++i)
      c[i] = static_cast<int32_t>(static_cast<uint64_t>(rule(site[i])));
  } else {
    int64_t* c = static_cast<int64_t*>(cells);
    for (int64_t i = 0; i < n; ++i) c[i] = rule(site[i]);
  }
}

// ---- The uniform rule, two doubles or four floats at a time ------------------------
// Exactly the cells of UniformRule when the parameter is finite and not
// negative and nx is small enough for 32-bit lanes: the scaled offset is
// clamped to nx (a NaN offset too, which the rule also sends to nx),
// truncated, incremented and limited to nx, and the cell is 0 where x0 <= s
// fails.
inline bool uniform_vector_applies(double param, int64_t nx) {
  return param >= 0.0 && param < std::numeric_limits<double>::infinity() &&
         nx < (int64_t{1} << 30);
}
inline bool uniform_vector_applies(float param, int64_t nx) {
  return param >= 0.0f && param < std::numeric_limits<float>::infinity() &&
         nx <= (int64_t{1} << 24);
}

inline bool ranges_overlap(const void* a, uint64_t a_bytes, const void* b, uint64_t b_bytes) {
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + b_bytes && pb < pa + a_bytes;
}

template <typename T>
inline void uniform_cells(const UniformRule<T>& rule, int64_t n, const T* site, void* cells,
                          bool narrow);

template <>
inline void uniform_cells<double>(const UniformRule<double>& rule, int64_t n, const double* site,
                                  void* cells, bool narrow) {
  int64_t i = 0;
  if (uniform_vector_applies(rule.param, rule.nx) &&
      !ranges_overlap(cells, static_cast<uint64_t>(n) * (narrow ? 4 : 8), site,
                      static_cast<uint64_t>(n) * sizeof(double))) {
    const __m128d x0 = _mm_set1_pd(rule.x0), param = _mm_set1_pd(rule.param);
    const __m128d nx_real = _mm_set1_pd(static_cast<double>(rule.nx));
    const __m128i nx = _mm_set1_epi32(static_cast<int32_t>(rule.nx)), one = _mm_set1_epi32(1);
    for (; i + 2 <= n; i += 2) {
      const __m128d s = _mm_loadu_pd(site + i);
      const __m128d clamped = _mm_min_pd(_mm_mul_pd(_mm_sub_pd(s, x0), param), nx_real);
      __m128i g = _mm_min_epi32(_mm_add_epi32(_mm_cvttpd_epi32(clamped), one), nx);
      const __m128i inside = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(x0, s)), 0x08);
      g = _mm_and_si128(g, inside);
      if (narrow)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(static_cast<int32_t*>(cells) + i), g);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<int64_t*>(cells) + i),
                         _mm_cvtepi32_epi64(g));
    }
  }
  for (; i < n; ++i) write_cell(cells, narrow, i, rule(site[i]));
}

template <>
inline void uniform_cells<float>(const UniformRule<float>& rule, int64_t n, const float* site,
                                 void* cells, bool narrow) {
  int64_t i = 0;
  if (uniform_vector_applies(rule.param, rule.nx) &&
      !ranges_overlap(cells, static_cast<uint64_t>(n) * (narrow ? 4 : 8), site,
                      static_cast<uint64_t>(n) * sizeof(float))) {
    const __m128 x0 = _mm_set1_ps(rule.x0), param = _mm_set1_ps(rule.param);
    const __m128 nx_real = _mm_set1_ps(rule.nx_real);
    const __m128i nx = _mm_set1_epi32(static_cast<int32_t>(rule.nx)), one = _mm_set1_epi32(1);
    for (; i + 4 <= n; i += 4) {
      const __m128 s = _mm_loadu_ps(site + i);
      const __m128 clamped = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(s, x0), param), nx_real);
      __m128i g = _mm_min_epi32(_mm_add_epi32(_mm_cvttps_epi32(clamped), one), nx);
      g = _mm_and_si128(g, _mm_castps_si128(_mm_cmple_ps(x0, s)));
      if (narrow) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<int32_t*>(cells) + i), g);
      } else {
        int64_t* c = static_cast<int64_t*>(cells) + i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), _mm_cvtepi32_epi64(g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 2),
                         _mm_cvtepi32_epi64(_mm_srli_si128(g, 8)));
      }
    }
  }
  for (; i < n; ++i) write_cell(cells, narrow, i, rule(site[i]));
}

// ---- Per-call searches -------------------------------------------------------------
// Cells of n sites by methods 0 to 4 into cells of either width; the sorted
// method carries its cell in *state (start cell in, last cell out).
template <typename T>
inline void search_uniform(int64_t nx, const T* x, int64_t n, const T* site, UniformScale<T> scale,
                           void* cells, bool narrow) {
  if (n <= 0) return;
  uniform_cells(UniformRule<T>(x[0], scale, nx), n, site, cells, narrow);
}
template <typename T>
inline void search_quasi_uniform(int64_t nx, const T* x, int64_t n, const T* site, T param,
                                 void* cells, bool narrow) {
  if (n <= 0) return;
  apply_rule_from_last(QuasiUniformRule<T>(x, nx, param), x, nx, n, site, cells, narrow);
}
template <typename T>
inline int64_t search_sorted(int64_t nx, const T* x, int64_t n, const T* site, int64_t c,
                             void* cells, bool narrow) {
  if (n <= 0) return c;
  if (c < 0) c = 0;
  if (c > nx) c = nx;
  c = sorted_start(x, nx, c, site[0]);
  for (int64_t i = 0; i < n; ++i) {
    c = sorted_walk(x, nx, c, site[i]);
    write_cell(cells, narrow, i, c);
  }
  return c;
}
template <typename T>
inline void search_peak(int64_t nx, const T* x, int64_t n, const T* site, int64_t p, void* cells,
                        bool narrow) {
  if (n <= 0) return;
  apply_rule_from_last(PeakRule<T>{x, nx, p}, x, nx, n, site, cells, narrow);
}
template <typename T>
inline void search_hybrid(int64_t nx, const T* x, int64_t n, const T* site, void* cells,
                          bool narrow) {
  if (n <= 0) return;
  hybrid_cells(x, nx, n, site, cells, narrow);
}

// ---- The user-defined methods ----------------------------------------------------------
// Completes the cells whose flag is 0 after a callback result other than
// 1000: method 5 by the corrected search from the callback's cell, method 6
// by the uniform rule with scale m (not read by method 5).
template <typename T, bool Uniform>
inline void complete_cells(int64_t nx, const T* x, UniformScale<T> m, int64_t n, const T* site,
                           int64_t* cells, const int32_t* flags) {
  if (Uniform) {
    const UniformRule<T> rule(x[0], m, nx);
    for (int64_t i = 0; i < n; ++i)
      if (flags[i] == 0) cells[i] = rule(site[i]);
  } else {
    for (int64_t i = 0; i < n; ++i)
      if (flags[i] == 0) cells[i] = corrected_cell(x, nx, site[i], cells[i]);
  }
}

// One callback call over n sites into the 64-bit cells `work`, completed as
// the result asks. Returns the callback's negative result, 0 for 1000, or its
// other result.
template <typename T, bool Uniform>
inline int32_t user_search_call(typename DfReal<T>::SearchCallback cb, void* params, int64_t nx,
                                const T* x, UniformScale<T> m, int64_t n, const T* site,
                                int64_t* work, int32_t* flags) {
  int64_t count = n;
  const int32_t r = call_search_callback(cb, &count, site, work, flags, params);
  if (r < 0) return r;
  if (r == QOR_DF_SEARCH_ALL_CELLS_SET) return QOR_DF_STATUS_OK;
  complete_cells<T, Uniform>(nx, x, m, n, site, work, flags);
  return r;
}

// Copies 64-bit cells to a cell array of either width.
inline void store_cells(const int64_t* from, int64_t n, void* to, bool narrow) {
  if (narrow) {
    int32_t* c = static_cast<int32_t*>(to);
    for (int64_t i = 0; i < n; ++i) c[i] = static_cast<int32_t>(static_cast<uint64_t>(from[i]));
  } else if (n > 0) {
    std::memcpy(to, from, static_cast<size_t>(n) * sizeof(int64_t));
  }
}

// The per-call functions of methods 5 and 6. With flags 3 the callback fills
// the caller's 64-bit cells directly (their previous values are method 5's
// guesses) and sees the caller's per-site flags. Otherwise it fills a frame
// buffer of 1024 cells, which goes to the caller's array at its width; more
// than 1024 sites run in slices of 1024, the first negative result ending the
// call and the last slice's result being the status.
inline constexpr int64_t kUserSearchBuffer = 1024;

template <typename T, bool Uniform>
inline int32_t user_search(int64_t nx, const T* x, int64_t nsite, const T* site,
                           UniformScale<T> param, void* cells, int64_t flags,
                           typename DfReal<T>::SearchCallback cb, void* params,
                           int32_t* siteflags) {
  if (nsite < 0) nsite = 0;
  if ((flags & 3) == 3)
    return user_search_call<T, Uniform>(cb, params, nx, x, param, nsite, site,
                                        static_cast<int64_t*>(cells), siteflags);
  const bool narrow = cells_are_32bit(flags);
  int64_t buffer[kUserSearchBuffer];
  int32_t status = QOR_DF_STATUS_OK;
  int64_t first = 0;
  do {
    const int64_t n = nsite - first < kUserSearchBuffer ? nsite - first : kUserSearchBuffer;
    std::memset(buffer, 0, static_cast<size_t>(n) * sizeof(int64_t));
    status = user_search_call<T, Uniform>(cb, params, nx, x, param, n, site + first, buffer,
                                          siteflags + first);
    if (status < 0) return status;
    store_cells(buffer, n, cells_from(cells, narrow, first), narrow);
    first += n;
  } while (first < nsite);
  return status;
}

}  // namespace qor_df
