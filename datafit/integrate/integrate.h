// Spline integration, shared by the entry, the driver and the kernels of every
// evaluation kind in both precisions: the kernel contract, the partition
// arithmetic, the sums of runs of whole pieces and the two kernel frames.
//
// A pair of limits is ordered first (sign -1 when the right limit is below the
// left one, a NaN included) and then composed of pieces of one cell's
// polynomial: the tail of the lower limit's piece, the whole pieces between
// in ascending order, the head of the upper limit's piece; a pair inside one
// piece is one inner piece. The plain row integrates the spline's own
// polynomials everywhere (the end pieces continue beyond the partition) and
// may skip the run between two clustered groups of limits through the span
// cache; the callback row splits a pair into the part left of the partition,
// the part right of it and the part inside, in that order, and hands each
// part to its callback where one is given.
//
// A kind is a policy: how a limit maps to its piece, the formulas of the
// pieces in each row and precision, and how long runs of whole pieces are
// grouped. See datafit/README.md.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "datafit/df_internal.h"
#include "datafit/search/search.h"

namespace qor_df {

// Pairs per kernel call, and the driver's frame area for the work buffer.
inline constexpr int64_t kPairsPerCall = 128;
inline constexpr int64_t kWorkFrame = 2048;
// Functions whose span cache fits the frame.
inline constexpr int64_t kCacheFrameFunctions = 16;

// The integration kind, the index of the kernel rows: the rows of
// datafit/kinds.def but lookup, at the index of the same evaluation kind.
enum DfIntegrKind : int64_t {
#define QOR_DF_KIND(Name) kIntegr##Name,
#include "datafit/kinds.def"
  kIntegrKinds
};

// What the twins do apart.
template <typename T>
struct IntegrReal;
template <>
struct IntegrReal<double> {
  // The span cache wants both peak cells inside 0 .. nx.
  static constexpr bool kPeakCellsInPartition = true;
};
template <>
struct IntegrReal<float> {
  static constexpr bool kPeakCellsInPartition = false;
};
template <typename T>
using IntegrCallbackOf = typename DfReal<T>::IntegrCallback;

// One third as the kernels multiply by it: the nearest double, and the
// nearest float (0.3333333432674408).
template <typename T>
inline constexpr T kThird = static_cast<T>(1.0 / 3.0);

// ---- The kernel contract ---------------------------------------------------------------
// The plain row (34 arguments): one function j, n pairs, values to out[m].
template <typename T>
using DfIntegrKernelT = int32_t (*)(int64_t nx, const T* x, int64_t xhint, T h, T* const* coeff,
                                    int64_t n, const T* llim, const int64_t* lcell, const T* rlim,
                                    const int64_t* rcell, const T* ic, int64_t ictype,
                                    const T* const* y, int64_t ny, int64_t j, int64_t yhint,
                                    int64_t order, int64_t llimhint, int64_t rlimhint,
                                    const T* ldatahint, const T* rdatahint, T* out,
                                    IntegrCallbackOf<T> lcb, void* lparams,
                                    IntegrCallbackOf<T> rcb, void* rparams,
                                    IntegrCallbackOf<T> icb, void* iparams, int64_t cached,
                                    int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                                    const T* cache);
// The callback row (26 arguments): all functions, pair m's values at
// work[ny + m*ny + j], the first ny values the callbacks' scratch.
template <typename T>
using DfIntegrCbKernelT = int32_t (*)(int64_t nx, const T* x, int64_t xhint, T h,
                                      T* const* coeff, int64_t n, const T* llim,
                                      const int64_t* lcell, const T* rlim, const int64_t* rcell,
                                      const T* ic, int64_t ictype, const T* const* y, int64_t ny,
                                      int64_t yhint, int64_t order, const T* ldatahint,
                                      const T* rdatahint, T* work, IntegrCallbackOf<T> lcb,
                                      void* lparams, IntegrCallbackOf<T> rcb, void* rparams,
                                      IntegrCallbackOf<T> icb, void* iparams, int64_t intwidth);

// The arguments of one kernel call as a record (the callback row leaves j,
// the hints, out and the cache fields at zero).
template <typename T>
struct IntegrArgs {
  int64_t nx;
  const T* x;
  int64_t xhint;
  T h;
  T* const* coeff;
  int64_t n;
  const T* llim;
  const int64_t* lcell;
  const T* rlim;
  const int64_t* rcell;
  const T* ic;
  int64_t ictype;
  const T* const* y;
  int64_t ny;
  int64_t j;
  int64_t yhint;
  int64_t order;
  int64_t llimhint, rlimhint;
  T* out;   // plain row
  T* work;  // callback row
  IntegrCallbackOf<T> lcb;
  void* lparams;
  IntegrCallbackOf<T> rcb;
  void* rparams;
  IntegrCallbackOf<T> icb;
  void* iparams;
  int64_t cached;
  int64_t c1, c2, c3, c4;
  const T* cache;

  bool uniform() const { return (xhint & kUniformPartition) != 0; }
};

// The kernel rows of each precision, plain and with the user's integration
// callbacks, indexed by DfIntegrKind (rows.cpp).
template <typename T>
struct IntegrRows {
  static const DfIntegrKernelT<T> plain[kIntegrKinds];
  static const DfIntegrCbKernelT<T> callback[kIntegrKinds];
};

// ---- The partition ---------------------------------------------------------------------
// Points, offsets and widths. A uniform partition stores only its two ends:
// point k is k*h + x0 and the offset of s from point p is (s - p*h) - x0,
// formed in that order; nothing beyond x[0] is read.
template <typename T, bool Uniform>
struct Partition {
  const T* x;
  int64_t nx;
  T x0, h;
  Partition(const T* x_in, int64_t nx_in, T h_in) : x(x_in), nx(nx_in), x0(x_in[0]), h(h_in) {}

  T point(int64_t k) const {
    if constexpr (Uniform) return static_cast<T>(k) * h + x0;
    return x[k];
  }
  T offset(T s, int64_t p) const {
    if constexpr (Uniform) return (s - static_cast<T>(p) * h) - x0;
    return s - x[p];
  }
  // Width of piece p: (p+1 - p)*h, or x[p+1] - x[p].
  T width(int64_t p) const {
    if constexpr (Uniform) return (static_cast<T>(p + 1) - static_cast<T>(p)) * h;
    return x[p + 1] - x[p];
  }
  // Width of piece p as the distance of its two end points formed from x0.
  T point_width(int64_t p) const {
    if constexpr (Uniform)
      return ((static_cast<T>(p + 1) * h - static_cast<T>(p) * h) + x0) - x0;
    return x[p + 1] - x[p];
  }
  T last_point() const {
    if constexpr (Uniform) return x0 + static_cast<T>(nx - 1) * h;
    return x[nx - 1];
  }
  // The piece of a cell: 0 for cell 0, c - 1 inside, nx - 2 for cell nx.
  int64_t piece(int64_t c) const { return c <= 0 ? 0 : (c >= nx ? nx - 2 : c - 1); }
};

// ---- Runs of whole pieces ------------------------------------------------------------
// How a long run is grouped; the groupings change only the rounding.
enum class Grouping : uint8_t {
  kSequential,
  // Groups of 8: pieces 0-3 of a group lane by lane into A (which starts with
  // the running sum), 4-7 into B; then D = A + B and (D0 + D2) + (D1 + D3).
  kTwoVectors8,
  // The same with groups of 16 (0-3 and 8-11 into A), from the first piece
  // whose left point lies on a 64-byte boundary of the partition array.
  kTwoVectors16Aligned,
  // Groups of 4 into one vector: (l0 + l2) + (l1 + l3).
  kOneVector4,
  // Groups of 16 into one vector, piece m to lane m mod 4, from the first
  // aligned piece.
  kOneVector16Aligned,
  // Two interleaved partial sums, a pair of pieces at a time.
  kTwoPartial,
};

// When a kind groups its runs (plain row): with the span cache, by the number
// of whole pieces of a pair summed directly; without it, by the partition
// size and the pieces' distance Q - P.
struct SumRule {
  Grouping uniform, listed;
  int64_t uniform_cached_min, uniform_nx_above, uniform_span_min;
  int64_t listed_cached_min, listed_nx_from, listed_span_min;
};
inline constexpr int64_t kNever = INT64_MAX;
inline constexpr SumRule kSequentialRule = {Grouping::kSequential, Grouping::kSequential,
                                            kNever, kNever, kNever, kNever, kNever, kNever};
// The double twin of every kind: four lanes from 8 whole cells on, which
// breaks the chain of dependent additions of a long run.
inline constexpr SumRule kDoubleRule = {Grouping::kOneVector4, Grouping::kOneVector4, 8, 0, 9,
                                        8, 0, 9};
template <class Kind, typename T>
inline constexpr const SumRule& sum_rule() {
  if constexpr (std::is_same_v<T, double>)
    return kDoubleRule;
  else
    return Kind::kRule;
}

template <bool Uniform>
inline Grouping grouping_of(const SumRule& rule, bool cached, int64_t nx, int64_t P, int64_t Q) {
  const int64_t span = Q - P;
  if constexpr (Uniform) {
    const bool grouped = cached ? span - 1 >= rule.uniform_cached_min
                                : nx > rule.uniform_nx_above && span >= rule.uniform_span_min;
    return grouped ? rule.uniform : Grouping::kSequential;
  } else {
    const bool grouped = cached ? span - 1 >= rule.listed_cached_min
                                : nx >= rule.listed_nx_from && span >= rule.listed_span_min;
    return grouped ? rule.listed : Grouping::kSequential;
  }
}

// S plus the whole pieces k .. end - 1, each added by add(acc, k).
template <typename T, typename Add>
inline T sum_sequential(T S, int64_t k, int64_t end, const Add& add) {
  for (; k < end; ++k) S = add(S, k);
  return S;
}

// S plus the whole pieces k .. end - 1 in Block-piece groups over 4 or 8
// lanes (Vectors 1 or 2), the rest one at a time. Block and Vectors are
// constants so that the lanes stay in registers.
template <int Block, int Vectors, typename T, typename Add>
inline T sum_lanes(T S, int64_t k, int64_t end, const Add& add) {
  T lanes[Vectors][4] = {};
  lanes[0][0] = S;
  for (; end - k >= Block; k += Block)
    for (int m = 0; m < Block; ++m) {
      T& lane = lanes[(m / 4) % Vectors][m % 4];
      lane = add(lane, k + m);
    }
  T d[4];
  for (int i = 0; i < 4; ++i) d[i] = Vectors == 2 ? lanes[0][i] + lanes[Vectors - 1][i] : lanes[0][i];
  return sum_sequential((d[0] + d[2]) + (d[1] + d[3]), k, end, add);
}

template <typename T, typename Add>
inline T sum_wholes(T S, int64_t k, int64_t end, Grouping g, const T* x, const Add& add) {
  switch (g) {
    case Grouping::kSequential:
      return sum_sequential(S, k, end, add);
    case Grouping::kTwoPartial: {
      T first = S, second = T(0);
      for (; end - k >= 2; k += 2) {
        first = add(first, k);
        second = add(second, k + 1);
      }
      return sum_sequential(first + second, k, end, add);
    }
    case Grouping::kTwoVectors8:
      return sum_lanes<8, 2>(S, k, end, add);
    case Grouping::kOneVector4:
      return sum_lanes<4, 1>(S, k, end, add);
    case Grouping::kTwoVectors16Aligned:
    case Grouping::kOneVector16Aligned: {
      // One at a time up to the first piece whose left point is aligned; an
      // array not aligned to its element never gets there.
      const uintptr_t base = reinterpret_cast<uintptr_t>(x);
      if (base % sizeof(T) != 0) return sum_sequential(S, k, end, add);
      while (k < end && (base + static_cast<uintptr_t>(k) * sizeof(T)) % 64 != 0) S = add(S, k++);
      if (end - k < 16) return sum_sequential(S, k, end, add);
      return g == Grouping::kTwoVectors16Aligned ? sum_lanes<16, 2>(S, k, end, add)
                                                 : sum_lanes<16, 1>(S, k, end, add);
    }
  }
  return sum_sequential(S, k, end, add);
}

// ---- Shared arithmetic of the kinds --------------------------------------------------
// S + w*(q + g*w2), the float twin in double with one rounding at the end.
// A finite width whose square w2 overflowed gives g*w times w instead (for
// the float twin, the square in double); out of line, as it is rare.
template <typename T>
[[gnu::noinline, gnu::cold]] T widened_step_far(T S, T w, T q, T g, T w2) {
  const bool square_overflowed = std::isfinite(w);
  if constexpr (std::is_same_v<T, float>) {
    const double wd = static_cast<double>(w);
    const double w2d = square_overflowed ? wd * wd : static_cast<double>(w2);
    return static_cast<float>(static_cast<double>(S) +
                              wd * (static_cast<double>(q) + static_cast<double>(g) * w2d));
  }
  if (square_overflowed) return S + w * (q + (g * w) * w);
  return S + w * (q + g * w2);
}
template <typename T>
inline T widened_step(T S, T w, T q, T g, T w2) {
  if (!std::isfinite(w2)) [[unlikely]]
    return widened_step_far(S, w, q, g, w2);
  if constexpr (std::is_same_v<T, float>)
    return static_cast<float>(static_cast<double>(S) +
                              static_cast<double>(w) *
                                  (static_cast<double>(q) +
                                   static_cast<double>(g) * static_cast<double>(w2)));
  return S + w * (q + g * w2);
}

// a2*(s*s - ua*ub), the quadratic term of the mean-value forms. Where finite
// offsets are so far apart from the piece's point that a product of two of
// them overflows, a2 goes into each product first (out of line, as it is
// rare).
template <typename T>
[[gnu::noinline, gnu::cold]] T mean_square_term_far(T a2, T s, T ua, T ub, T q) {
  if (std::isfinite(s) && std::isfinite(ua) && std::isfinite(ub))
    return (a2 * s) * s - (a2 * ua) * ub;
  return a2 * q;
}
template <typename T>
inline T mean_square_term(T a2, T s, T ua, T ub) {
  const T q = s * s - ua * ub;
  if (!std::isfinite(q)) [[unlikely]]
    return mean_square_term_far(a2, s, ua, ub, q);
  return a2 * q;
}

// A whole cell's term c*q of a uniform partition, q = f*h^n formed once per
// call. Where q itself is not a normal number (h^n overflowed, or came out
// subnormal or zero), the product loses what c*f*h^n means: the term is then
// c*f multiplied by h n times, each intermediate between c*f and the term, so
// that none leaves the range unless the term does.
template <typename T>
inline bool normal_factor(T q) {
  const T m = q < T(0) ? -q : q;
  return m >= std::numeric_limits<T>::min() && m <= std::numeric_limits<T>::max();
}
template <typename T>
inline T whole_term(T c, T q, bool q_normal, T f, T h, int n) {
  if (q_normal) return c * q;
  T t = c * f;
  for (int i = 0; i < n; ++i) t = t * h;
  return t;
}

// ---- The plain row ------------------------------------------------------------------
// A kind supplies:
// - `Shared<T>`, made once per kernel call from its arguments (`ok()` false
//   when its workspace cannot be had);
// - `Locate<T, Uniform>(partition, args, shared)`: piece(cell, s), the piece
//   of a limit, and clip(lo, hi, clo, chi, &lo', &hi'), the inside part of a
//   pair for the callback row;
// - `Pieces<T, Uniform>(partition, args, shared, locate, j)` for function j,
//   made only where its coefficients or values are read: same(p, lo, hi),
//   tail(p, lo), head(q, hi), add_whole(S, k), and with the span cache
//   head_value(p, lo) (from the piece's left point to lo) and
//   right_correction(S, q, hi) (S less the part of piece q right of hi); for
//   the callback row cb_left(r, lo, a), cb_right(r, b, hi) and
//   cb_inside(r, lo, hi, P, Q), each adding its part to r;
// - kRule (the grouping of long runs), kSpanCache, kSameCellGroups.
// A pair P < Q with the span cache: the cells between the two reference
// points come from the cache (inner: from the point of cell c1 to that of
// c3 - 1; outer: one cell more at each end), and only the cells between a
// limit and the nearer reference point are summed. False when the pair lies
// too far from the reference points, so that the direct sum serves.
template <class Pieces, typename T>
inline bool span_cache_sum(const Pieces& p, int64_t c1, int64_t c3, T inner, T outer, int64_t P,
                           int64_t Q, T lo, T hi, T* sum) {
  const auto add = [&](T S, int64_t k) { return p.add_whole(S, k); };
  const int64_t A0 = c1 - 1, A1 = c1, B1 = c3 - 1, B0 = c3;
  T S;
  if (P < A0 && Q >= B0) {
    S = sum_sequential(p.tail(P, lo), P + 1, A0, add) + outer;
    S = sum_sequential(S, B0, Q, add) + p.head(Q, hi);
  } else if (P < A1 && Q >= B1) {
    S = sum_sequential(p.tail(P, lo), P + 1, A1, add) + inner;
    S = sum_sequential(S, B1, Q, add) + p.head(Q, hi);
  } else if ((P > A1 ? P - A1 : A1 - P) + (Q > B1 ? Q - B1 : B1 - Q) <= B1 - A1) {
    if (P < A1) {
      S = sum_sequential(p.tail(P, lo), P + 1, A1, add) + inner;
    } else {
      // The cache less the cells from the reference point up to lo.
      T D = p.head_value(P, lo);
      for (int64_t k = P - 1; k >= A1; --k) D = add(D, k);
      S = (T(0) - D) + inner;
    }
    if (Q < B1) {
      // Less the cells from hi up to the reference point.
      T E = T(0);
      for (int64_t k = B1 - 1; k > Q; --k) E = add(E, k);
      S = p.right_correction(S - E, Q, hi);
    } else {
      S = sum_sequential(S, B1, Q, add) + p.head(Q, hi);
    }
  } else {
    return false;
  }
  *sum = S;
  return true;
}

// A pair whose two limits are equal spans nothing: its integral is 0. The
// rows form it from terms that cancel, which fails far from the partition: an
// antiderivative that overflows at the limit (or an infinite limit) gives
// inf - inf, and the single-precision step widths, which subtract a partition
// point from the limit and add it back, keep the point's own value where it
// lies below the limit's rounding. Such a value becomes the 0.
template <typename T>
inline T empty_pair_value(T lo, T hi, T value) {
  return lo == hi && value != T(0) ? T(0) : value;
}

template <class Kind, typename T, bool Uniform>
int32_t plain_row_on(const IntegrArgs<T>& a, const typename Kind::template Shared<T>& shared) {
  using Locate = typename Kind::template Locate<T, Uniform>;
  using Pieces = typename Kind::template Pieces<T, Uniform>;
  const Partition<T, Uniform> g(a.x, a.nx, a.h);
  const Locate loc(g, a, shared);
  const Pieces p(g, a, shared, loc, a.j);
  const auto add = [&](T S, int64_t k) { return p.add_whole(S, k); };
  const bool cached = Kind::kSpanCache && a.cached != 0;
  const T inner = cached ? a.cache[2 * a.j] : T(0);
  const T outer = cached ? a.cache[2 * a.j + 1] : T(0);
  constexpr bool kSameCellGroups = Kind::kSameCellGroups && !Uniform && std::is_same_v<T, float>;
  // The pieces of pair m's lower and upper limit, and its sign.
  const auto order = [&](int64_t m, T* lo, T* hi, int64_t* P, int64_t* Q) {
    *lo = a.llim[m], *hi = a.rlim[m];
    int64_t clo = a.lcell[m], chi = a.rcell[m];
    T sign = T(1);
    if (!(*hi >= *lo)) {
      const T s = *lo;
      *lo = *hi, *hi = s;
      const int64_t c = clo;
      clo = chi, chi = c;
      sign = T(-1);
    }
    *P = loc.piece(clo, *lo), *Q = loc.piece(chi, *hi);
    return sign;
  };
  // Pairs inside one piece, counted where the form of such a pair depends on
  // whether it falls in a group of four of them.
  int64_t grouped_same = 0, same_seen = 0;
  if constexpr (kSameCellGroups) {
    for (int64_t m = 0; m < a.n; ++m) {
      T lo, hi;
      int64_t P, Q;
      order(m, &lo, &hi, &P, &Q);
      grouped_same += P >= Q;
    }
    grouped_same -= grouped_same % 4;
  }
  for (int64_t m = 0; m < a.n; ++m) {
    T lo, hi;
    int64_t P, Q;
    const T sign = order(m, &lo, &hi, &P, &Q);
    if (P >= Q) {
      // One piece (or cells that disagree with the limits' order, which only
      // a search callback delivers: the lower limit's piece serves).
      if constexpr (kSameCellGroups)
        a.out[m] = p.same_unswapped(P, a.llim[m], a.rlim[m], same_seen++ < grouped_same);
      else
        a.out[m] = sign * p.same(P, lo, hi);
      a.out[m] = empty_pair_value(lo, hi, a.out[m]);
      continue;
    }
    T S;
    bool summed = false;
    if constexpr (Kind::kSpanCache)
      summed = cached && span_cache_sum(p, a.c1, a.c3, inner, outer, P, Q, lo, hi, &S);
    if (!summed) {
      const Grouping grouping = grouping_of<Uniform>(sum_rule<Kind, T>(), cached, a.nx, P, Q);
      S = sum_wholes(p.tail(P, lo), P + 1, Q, grouping, a.x, add) + p.head(Q, hi);
    }
    a.out[m] = sign * S;
  }
  return QOR_DF_STATUS_OK;
}

// ---- The callback row ------------------------------------------------------------------
// Calls one of the user's callbacks on [lo, hi] with copies of its arguments
// after zeroing the scratch; adds the scratch to the pair's values.
template <typename T>
inline int32_t integration_callback(IntegrCallbackOf<T> cb, void* params, int64_t lcell, T lo,
                                    int64_t rcell, T hi, T* scratch, T* row, int64_t ny) {
  for (int64_t j = 0; j < ny; ++j) scratch[j] = T(0);
  int64_t one = 1;
  const int32_t status = cb(&one, &lcell, &lo, &rcell, &hi, scratch, params);
  if (status < 0) return status;
  for (int64_t j = 0; j < ny; ++j) row[j] += scratch[j];
  return status;
}

template <class Kind, typename T, bool Uniform>
int32_t callback_row_on(const IntegrArgs<T>& a, const typename Kind::template Shared<T>& shared) {
  using Locate = typename Kind::template Locate<T, Uniform>;
  using Pieces = typename Kind::template Pieces<T, Uniform>;
  const Partition<T, Uniform> g(a.x, a.nx, a.h);
  const Locate loc(g, a, shared);
  const T x0 = g.x0, xend = g.last_point();
  T* const scratch = a.work;
  int32_t status = QOR_DF_STATUS_OK;
  for (int64_t m = 0; m < a.n; ++m) {
    T* const row = a.work + a.ny + m * a.ny;
    for (int64_t j = 0; j < a.ny; ++j) row[j] = T(0);
    T lo = a.llim[m], hi = a.rlim[m];
    int64_t clo = a.lcell[m], chi = a.rcell[m];
    T sign = T(1);
    if (!(hi >= lo)) {
      const T s = lo;
      lo = hi, hi = s;
      const int64_t c = clo;
      clo = chi, chi = c;
      sign = T(-1);
    }
    // Whether a callback gave part of the pair (its values stay as given).
    bool called = false;
    if (clo == 0) {
      const T right = hi < x0 ? hi : x0;
      if (a.lcb != nullptr) {
        called = true;
        status = integration_callback(a.lcb, a.lparams, clo, lo, clo, right, scratch, row, a.ny);
        if (status < 0) return status;
      } else {
        for (int64_t j = 0; j < a.ny; ++j)
          row[j] = Pieces(g, a, shared, loc, j).cb_left(row[j], lo, right);
      }
    }
    if (chi == a.nx) {
      const T left = lo > xend ? lo : xend;
      if (a.rcb != nullptr) {
        called = true;
        status = integration_callback(a.rcb, a.rparams, chi, left, chi, hi, scratch, row, a.ny);
        if (status < 0) return status;
      } else {
        for (int64_t j = 0; j < a.ny; ++j)
          row[j] = Pieces(g, a, shared, loc, j).cb_right(row[j], left, hi);
      }
    }
    if (clo < a.nx && chi > 0) {
      T left, right;
      loc.clip(lo, hi, clo, chi, &left, &right);
      if (a.icb != nullptr) {
        called = true;
        status = integration_callback(a.icb, a.iparams, clo, left, chi, right, scratch, row, a.ny);
        if (status < 0) return status;
      } else {
        const int64_t P = loc.piece(clo, lo), Q = loc.piece(chi, hi);
        for (int64_t j = 0; j < a.ny; ++j)
          row[j] = Pieces(g, a, shared, loc, j).cb_inside(row[j], left, right, P, Q);
      }
    }
    if (!called)
      for (int64_t j = 0; j < a.ny; ++j) row[j] = empty_pair_value(lo, hi, row[j]);
    for (int64_t j = 0; j < a.ny; ++j) row[j] = sign * row[j];
  }
  return status;
}

// A row of either form: the kind's shared state, then the pairs on a uniform
// or a listed partition.
template <class Kind, typename T, bool Callback>
int32_t integration_row(const IntegrArgs<T>& a) {
  if (a.n < 1) return QOR_DF_STATUS_OK;
  const typename Kind::template Shared<T> shared(a);
  if (!shared.ok()) return QOR_DF_STATUS_NO_MEMORY;
  if constexpr (Callback) {
    return a.uniform() ? callback_row_on<Kind, T, true>(a, shared)
                       : callback_row_on<Kind, T, false>(a, shared);
  } else {
    return a.uniform() ? plain_row_on<Kind, T, true>(a, shared)
                       : plain_row_on<Kind, T, false>(a, shared);
  }
}

// The locator of the kinds whose pieces are the partition's cells: the
// frame's piece of a cell, and the inside part clipped to the points that
// bound the pieces of the two cells.
template <typename T, bool Uniform>
struct CellLocate {
  const Partition<T, Uniform>& g;
  template <class Args, class Shared>
  CellLocate(const Partition<T, Uniform>& g_in, const Args&, const Shared&) : g(g_in) {}
  int64_t piece(int64_t c, T) const { return g.piece(c); }
  void clip(T lo, T hi, int64_t clo, int64_t chi, T* left, T* right) const {
    const T a = g.point(g.piece(clo)), b = g.point(g.piece(chi) + 1);
    *left = lo > a ? lo : a;
    *right = hi < b ? hi : b;
  }
};

// Kinds without a per-call workspace.
struct NoShared {
  template <typename T>
  explicit NoShared(const IntegrArgs<T>&) {}
  bool ok() const { return true; }
};

// What the kinds whose pieces are the partition cells share: no workspace,
// the frame's locator, the span cache.
struct CellKindTraits {
  static constexpr bool kSpanCache = true;
  static constexpr bool kSameCellGroups = false;
  template <typename T>
  using Shared = NoShared;
  template <typename T, bool Uniform>
  using Locate = CellLocate<T, Uniform>;
};

// The pieces of a kind that forms every piece as a difference of two values
// of its antiderivative from the cell's left point, Kind::F(p, u): the inner
// piece F(b) - F(a), the tail F(width) - F(a), the head F(b). The kind adds
// add_whole; the callback row measures its inside part's first partial
// piece by the width `callback_tail_width`.
template <class Kind, typename T, bool Uniform>
struct DifferencePieces {
  const Partition<T, Uniform>& g;
  explicit DifferencePieces(const Partition<T, Uniform>& g_in) : g(g_in) {}
  const Kind& kind() const { return static_cast<const Kind&>(*this); }
  T F(int64_t p, T u) const { return kind().F(p, u); }

  T same(int64_t p, T lo, T hi) const { return F(p, g.offset(hi, p)) - F(p, g.offset(lo, p)); }
  T tail(int64_t p, T lo) const { return F(p, g.width(p)) - F(p, g.offset(lo, p)); }
  T head(int64_t q, T hi) const { return F(q, g.offset(hi, q)); }
  T head_value(int64_t p, T lo) const { return head(p, lo); }
  T right_correction(T S, int64_t q, T hi) const {
    return (S - F(q, g.width(q))) + F(q, g.offset(hi, q));
  }

  T cb_left(T r, T lo, T a) const { return r + same(0, lo, a); }
  T cb_right(T r, T b, T hi) const { return r + same(g.nx - 2, b, hi); }
  T cb_inside(T r, T lo, T hi, int64_t P, int64_t Q) const {
    if (P >= Q) return r + same(P, lo, hi);
    r = r + (F(P, kind().callback_tail_width(P)) - F(P, g.offset(lo, P)));
    for (int64_t k = P + 1; k < Q; ++k) r = r + F(k, g.width(k));
    return r + head(Q, hi);
  }
};

// ---- Kernel definitions ------------------------------------------------------------------
#define QOR_DF_INTEGR_KERNEL(name, T, body)                                                   \
  int32_t name(int64_t nx, const T* x, int64_t xhint, T h, T* const* coeff, int64_t n,        \
               const T* llim, const int64_t* lcell, const T* rlim, const int64_t* rcell,      \
               const T* ic, int64_t ictype, const T* const* y, int64_t ny, int64_t j,         \
               int64_t yhint, int64_t order, int64_t llimhint, int64_t rlimhint, const T*,    \
               const T*, T* out, IntegrCallbackOf<T>, void*, IntegrCallbackOf<T>, void*,      \
               IntegrCallbackOf<T>, void*, int64_t cached, int64_t c1, int64_t c2, int64_t c3, \
               int64_t c4, const T* cache) {                                                  \
    const IntegrArgs<T> args{nx,    x,       xhint,    h,        coeff,   n,       llim,    \
                             lcell, rlim,    rcell,    ic,       ictype,  y,       ny,      \
                             j,     yhint,   order,    llimhint, rlimhint, out,    nullptr, \
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cached,  \
                             c1,    c2,      c3,       c4,       cache};                      \
    return body(args);                                                                        \
  }
#define QOR_DF_INTEGR_CB_KERNEL(name, T, body)                                                  \
  int32_t name(int64_t nx, const T* x, int64_t xhint, T h, T* const* coeff, int64_t n,          \
               const T* llim, const int64_t* lcell, const T* rlim, const int64_t* rcell,        \
               const T* ic, int64_t ictype, const T* const* y, int64_t ny, int64_t yhint,       \
               int64_t order, const T*, const T*, T* work, IntegrCallbackOf<T> lcb,             \
               void* lparams, IntegrCallbackOf<T> rcb, void* rparams, IntegrCallbackOf<T> icb, \
               void* iparams, int64_t) {                                                        \
    const IntegrArgs<T> args{nx,    x,     xhint, h,       coeff, n,       llim,    lcell,      \
                             rlim,  rcell, ic,    ictype,  y,     ny,      0,       yhint,      \
                             order, 0,     0,     nullptr, work,  lcb,     lparams, rcb,        \
                             rparams, icb, iparams, 0,     0,     0,       0,       0,          \
                             nullptr};                                                          \
    return body(args);                                                                          \
  }
#define QOR_DF_INTEGR_KERNEL_DECL(name, T)                                                      \
  int32_t name(int64_t, const T*, int64_t, T, T* const*, int64_t, const T*, const int64_t*,     \
               const T*, const int64_t*, const T*, int64_t, const T* const*, int64_t, int64_t,  \
               int64_t, int64_t, int64_t, int64_t, const T*, const T*, T*, IntegrCallbackOf<T>, \
               void*, IntegrCallbackOf<T>, void*, IntegrCallbackOf<T>, void*, int64_t, int64_t, \
               int64_t, int64_t, int64_t, const T*);
#define QOR_DF_INTEGR_CB_KERNEL_DECL(name, T)                                                  \
  int32_t name(int64_t, const T*, int64_t, T, T* const*, int64_t, const T*, const int64_t*,    \
               const T*, const int64_t*, const T*, int64_t, const T* const*, int64_t, int64_t, \
               int64_t, const T*, const T*, T*, IntegrCallbackOf<T>, void*,                    \
               IntegrCallbackOf<T>, void*, IntegrCallbackOf<T>, void*, int64_t);
// The four kernels of the row `Name` of datafit/kinds.def, on the policy
// `Kind`: both precisions, plain and with callbacks.
#define QOR_DF_INTEGR_KERNELS(Name, Kind)                                                   \
  QOR_DF_INTEGR_KERNEL(dIntegrate##Name, double, (integration_row<Kind, double, false>))    \
  QOR_DF_INTEGR_CB_KERNEL(dIntegrate##Name##Callback, double,                              \
                          (integration_row<Kind, double, true>))                           \
  QOR_DF_INTEGR_KERNEL(sIntegrate##Name, float, (integration_row<Kind, float, false>))      \
  QOR_DF_INTEGR_CB_KERNEL(sIntegrate##Name##Callback, float, (integration_row<Kind, float, true>))
// The kernels of every row, declared.
#define QOR_DF_KIND(Name)                                               \
  QOR_DF_INTEGR_KERNEL_DECL(dIntegrate##Name, double)                   \
  QOR_DF_INTEGR_CB_KERNEL_DECL(dIntegrate##Name##Callback, double)      \
  QOR_DF_INTEGR_KERNEL_DECL(sIntegrate##Name, float)                    \
  QOR_DF_INTEGR_CB_KERNEL_DECL(sIntegrate##Name##Callback, float)
#include "datafit/kinds.def"

}  // namespace qor_df
