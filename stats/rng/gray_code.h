// What the two quasi-random generators (Sobol, Niederreiter) share: point i of
// a sequence is the XOR of the generator words of dimension j over the set
// bits of the Gray code of i, so consecutive points differ by one word per
// coordinate, x_j(i + 1) = x_j(i) ^ word(j, c(i)) with c(i) the number of
// trailing one bits of i. Both generators keep the same four counters at the
// start of their state and differ only in where their words and point live
// and in how a word becomes a number.
#pragma once

#include <smmintrin.h>

#include <algorithm>

#include "stats/rng/rng_internal.h"
#include "stats/rng/word_doubles.h"

namespace qor_rng {

// The first four fields of both quasi-random states.
struct GrayCounters {
  uint32_t index;     // number of the current point, 1 .. 2^32 - 1
  int32_t dimension;  // coordinates per point
  int32_t component;  // -1 in ordinary mode, else the coordinate delivered
  uint32_t offset;    // coordinates of the current point still to deliver
};

// Where a stream's generator words and current point are: word c of dimension
// j at by_dimension[j * dimension_stride + c], and for the columns c below
// columns_by_column also at by_column[c * column_stride + j] (one row per
// column, so that a step XORs contiguous words into the point).
struct GrayTable {
  uint32_t* point;
  const uint32_t* by_dimension;
  int32_t dimension_stride;
  const uint32_t* by_column;
  int32_t column_stride;
  int32_t columns_by_column;
  uint32_t word(int32_t j, int c) const {
    return by_dimension[static_cast<int64_t>(j) * dimension_stride + c];
  }
  // Row c as `count` contiguous words: from by_column, or gathered into scratch.
  const uint32_t* row(int c, int32_t count, uint32_t* scratch) const {
    if (c < columns_by_column) return by_column + static_cast<int64_t>(c) * column_stride;
    for (int32_t j = 0; j < count; ++j) scratch[j] = word(j, c);
    return scratch;
  }
};

inline int trailing_ones(uint32_t i) { return __builtin_ctz(~i); }

// x_j = x_j ^ word(j, c) for every coordinate.
inline void xor_column(const GrayTable& t, int32_t dimension, int c) {
  uint32_t* x = t.point;
  if (c < t.columns_by_column) {
    const uint32_t* row = t.by_column + static_cast<int64_t>(c) * t.column_stride;
    int32_t j = 0;
    for (; j + 4 <= dimension; j += 4) {
      __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(x + j), v);
    }
    for (; j < dimension; ++j) x[j] ^= row[j];
  } else {
    for (int32_t j = 0; j < dimension; ++j) x[j] ^= t.word(j, c);
  }
}

// A copy of the low columns of a table that has no rows by column (the
// Niederreiter tables are by dimension), made when enough whole points follow
// to repay it: column c serves one step in 2^(c+1), so the columns that the
// next `points` steps use more than once, as many as `capacity` words hold.
inline void cache_columns(GrayTable* t, const GrayCounters* g, int64_t points, uint32_t* cache, int32_t capacity) {
  const int32_t d = g->dimension;
  if (t->columns_by_column > 0 || points < 16 || d < 5) return;
  const int32_t stride = (d + 3) / 4 * 4;
  int32_t columns = std::min<int32_t>(32, 64 - __builtin_clzll(static_cast<uint64_t>(points)));
  columns = std::min(columns, capacity / stride);
  for (int c = 0; c < columns; ++c)
    for (int32_t j = 0; j < d; ++j) cache[c * stride + j] = t->word(j, c);
  t->by_column = cache;
  t->column_stride = stride;
  t->columns_by_column = columns;
}

// The point moves from `index` to `index` + 1.
inline void advance_point(GrayCounters* g, const GrayTable& t) {
  xor_column(t, g->dimension, trailing_ones(g->index));
  ++g->index;
}

// x_k(i) from the bits of i: word 0 if bit 0 is set, and word b ^ word b-1
// for every set bit b >= 1.
inline uint32_t coordinate_at(const GrayTable& t, int32_t k, uint32_t i) {
  uint32_t x = (i & 1u) != 0 ? t.word(k, 0) : 0u;
  for (int b = 1; b < 32; ++b)
    if ((i >> b) & 1u) x ^= t.word(k, b) ^ t.word(k, b - 1);
  return x;
}

// Method 1: the stream delivers coordinate params[0] of successive points.
inline int32_t gray_component_mode(GrayCounters* g, const GrayTable& t, int32_t n, const uint32_t* params) {
  const uint32_t k = params[0];
  if (n != 0x7fffffff || k >= static_cast<uint32_t>(g->dimension))
    return JOX_RNG_STATUS_NO_LEAPFROG;
  const int32_t component = static_cast<int32_t>(k);
  if (g->component == component) return JOX_RNG_STATUS_OK;
  // Both ways of switching can move the index on; at the last point that
  // would wrap it to 0 and look for column 32.
  if (g->index == 0xffffffffu) return JOX_RNG_STATUS_QUASI_END;
  if (g->component != -1) {
    ++g->index;
    t.point[component] = coordinate_at(t, component, g->index);
  } else if (g->offset != 0 && k < static_cast<uint32_t>(g->dimension) - g->offset) {
    t.point[component] ^= t.word(component, trailing_ones(g->index));
    ++g->index;
  }
  g->offset = 0;
  g->component = component;
  return JOX_RNG_STATUS_OK;
}

// Method 2: skips N numbers of the ordinary sequence, counted as coordinates of
// whole points whatever the mode, by walking the bits of the number of points.
inline int32_t gray_skip_ahead(GrayCounters* g, const GrayTable& t, int32_t n, const uint32_t* params) {
  if (n < 1) return JOX_RNG_STATUS_NO_SKIPAHEAD;
  const uint64_t count = n >= 2 ? read_count64(params) : params[0];
  const uint64_t dimension = static_cast<uint32_t>(g->dimension);
  const uint64_t whole = count / dimension;
  if (whole >= 0xffffffffu || g->index + whole >= 0xffffffffu) return JOX_RNG_STATUS_NO_SKIPAHEAD;
  if (g->offset > count) {
    g->offset -= static_cast<uint32_t>(count);
    return JOX_RNG_STATUS_OK;
  }
  uint64_t points = whole, remainder = count % dimension;
  if (g->offset > 0) {
    points = (count - g->offset) / dimension + 1;
    remainder = (count - g->offset) % dimension;
  }
  if (points > 0) {
    // The columns whose words make up the change of every coordinate: adding
    // 2^b to a number whose lower b digits stay changes its Gray code in
    // digits b + t and b - 1, t the trailing ones of the number >> b.
    int columns[65];
    int count_columns = 0;
    uint64_t u = g->index;
    if (points & 1u) {
      columns[count_columns++] = trailing_ones(g->index);
      u = u + 1;
    }
    u >>= 1;
    for (int b = 1; (points >> b) != 0; ++b) {
      if ((points >> b) & 1u) {
        columns[count_columns++] = b + trailing_ones(static_cast<uint32_t>(u));
        columns[count_columns++] = b - 1;
        u = u + 1;
      }
      u >>= 1;
    }
    for (int32_t j = 0; j < g->dimension; ++j) {
      uint32_t change = 0;
      for (int c = 0; c < count_columns; ++c) change ^= t.word(j, columns[c]);
      t.point[j] ^= change;
    }
    g->index += static_cast<uint32_t>(points);
  }
  g->offset = remainder != 0 ? static_cast<uint32_t>(dimension - remainder) : 0u;
  return JOX_RNG_STATUS_OK;
}

// Methods 1 and 2 on a stream whose table is `t` (null: a stream beyond the
// dimensions its state holds that has lost its data blocks).
inline int32_t gray_split(int32_t method, GrayCounters* g, const GrayTable* t, int32_t n, const uint32_t* params) {
  if (t == nullptr) return JOX_RNG_STATUS_BAD_GENERATOR;
  return method == kMethodLeapfrog ? gray_component_mode(g, *t, n, params) : gray_skip_ahead(g, *t, n, params);
}

// The start of both generators' InitStream: methods 1 and 2 on the stream's
// table (`table_of(stream, &t)` fills t, or says the stream has none), any
// method but seeding refused. True when the method is handled here, its
// status in *status; false for seeding, which each generator does its own way.
template <typename TableOf>
inline bool gray_init_method(int32_t method, JoxStream* stream, int32_t n, const uint32_t* params, TableOf table_of,
                             int32_t* status) {
  if (method == kMethodLeapfrog || method == kMethodSkipAhead) {
    GrayTable t{};
    *status = gray_split(method, state_of<GrayCounters>(stream), table_of(stream, &t) ? &t : nullptr, n, params);
    return true;
  }
  if (method != kMethodSeed) {
    *status = JOX_RNG_STATUS_BAD_METHOD;
    return true;
  }
  return false;
}

// Whether loaded counters describe a state the generator can run on: a
// dimension of at least 1 (at most `state_dimensions` without data blocks), a
// component of -1 or below the dimension, an offset below it, index 1 or more.
inline bool gray_counters_are_valid(const GrayCounters* g, int32_t state_dimensions, bool has_blocks) {
  const int32_t d = g->dimension;
  if (d < 1 || (!has_blocks && d > state_dimensions)) return false;
  if (g->component < -1 || g->component >= d) return false;
  return g->offset < static_cast<uint32_t>(d) && g->index >= 1;
}

// Whether n more numbers stay within the last point (n taken with its sign,
// counted as points whatever the dimension).
inline bool within_limit(const GrayCounters* g, int32_t n) {
  return static_cast<uint64_t>(static_cast<int64_t>(g->index) + n) <= 0xffffffffu;
}

// ---- Output kernels -----------------------------------------------------------------------
//
// Out maps words to results: put(i, w) one word, put4(i, words) four
// consecutive results, and step_point(i, x, dimension, row) the coordinates of
// a whole point of 16 or more in ordinary mode (where a generator may map them
// its own way), XORing the row (when given) into the point as it goes.

template <typename Out>
inline void put_run(Out& out, int64_t i, const uint32_t* w, int32_t count) {
  int32_t k = 0;
  for (; k + 4 <= count; k += 4) out.put4(i + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k)));
  for (; k < count; ++k) out.put(i + k, w[k]);
}

// Points in groups of four for up to four coordinates (the coordinates
// `coordinate[0 .. D-1]`): four consecutive points are D registers, point p
// coordinate q at lane (p D + q) mod 4 of register (p D + q) / 4, and the group
// after the one starting at point 4m is this group XOR, per coordinate,
// word 1 ^ word (2 + z), z the trailing zeros of m + 1.
template <int D, typename Out>
void grouped_points(GrayCounters* g, const GrayTable& t, const int32_t* coordinate, int64_t points,
                    Out& out, int64_t i) {
  uint32_t* x = t.point;
  auto single = [&] {
    for (int q = 0; q < D; ++q) out.put(i + q, x[coordinate[q]]);
    const int c = trailing_ones(g->index);
    for (int q = 0; q < D; ++q) x[coordinate[q]] ^= t.word(coordinate[q], c);
    ++g->index;
    i += D;
    --points;
  };
  while (points > 0 && (g->index & 3u) != 0) single();
  if (points >= 4) {
    // Points index .. index + 3, by the columns 0, 1, 0 between them.
    uint32_t lanes[4 * D];
    uint32_t word1[D];
    for (int q = 0; q < D; ++q) {
      const int32_t j = coordinate[q];
      uint32_t v = x[j];
      word1[q] = t.word(j, 1);
      lanes[q] = v;
      v ^= t.word(j, 0);
      lanes[D + q] = v;
      v ^= word1[q];
      lanes[2 * D + q] = v;
      v ^= t.word(j, 0);
      lanes[3 * D + q] = v;
    }
    __m128i group[D];
    for (int r = 0; r < D; ++r) group[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * r));
    for (;;) {
      for (int r = 0; r < D; ++r) out.put4(i + 4 * r, group[r]);
      i += 4 * D;
      points -= 4;
      g->index += 4;
      if (points < 4) break;
      const int z = __builtin_ctz(g->index >> 2);
      uint32_t change[D];
      for (int q = 0; q < D; ++q) change[q] = word1[q] ^ t.word(coordinate[q], 2 + z);
      // Lane l of register r is coordinate (4 r + l) mod D.
      for (int r = 0; r < D; ++r)
        group[r] = _mm_xor_si128(group[r], _mm_setr_epi32(static_cast<int32_t>(change[(4 * r) % D]),
                                                          static_cast<int32_t>(change[(4 * r + 1) % D]),
                                                          static_cast<int32_t>(change[(4 * r + 2) % D]),
                                                          static_cast<int32_t>(change[(4 * r + 3) % D])));
    }
    // The point after the last group: its point 3 stepped by column c(index - 1).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4 * (D - 1)), group[D - 1]);
    const int c = trailing_ones(g->index - 1);
    for (int q = 0; q < D; ++q) x[coordinate[q]] = lanes[3 * D + q] ^ t.word(coordinate[q], c);
  }
  while (points > 0) single();
}

// The first K lanes of a register from memory (the others zero), and K
// results from the first K lanes.
template <int K>
inline __m128i load_lanes(const uint32_t* p) {
  if constexpr (K == 1) return _mm_cvtsi32_si128(static_cast<int32_t>(p[0]));
  if constexpr (K == 2) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  if constexpr (K == 3)
    return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), static_cast<int32_t>(p[2]), 2);
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <int K, typename Out>
inline void put_lanes(Out& out, int64_t i, __m128i v) {
  alignas(16) uint32_t w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
  for (int k = 0; k < K; ++k) out.put(i + k, w[k]);
}

// Whole points of a fixed dimension 5 .. 15 with the point held in registers.
template <int D, typename Out>
void fixed_points(GrayCounters* g, const GrayTable& t, int64_t points, Out& out, int64_t i) {
  constexpr int kFull = D / 4, kTail = D % 4, kRegisters = (D + 3) / 4;
  __m128i x[kRegisters];
  for (int r = 0; r < kFull; ++r) x[r] = load_lanes<4>(t.point + 4 * r);
  if constexpr (kTail != 0) x[kFull] = load_lanes<kTail>(t.point + 4 * kFull);
  uint32_t scratch[4 * kRegisters];
  uint32_t index = g->index;
  for (; points > 0; --points, i += D) {
    for (int r = 0; r < kFull; ++r) out.put4(i + 4 * r, x[r]);
    if constexpr (kTail != 0) put_lanes<kTail>(out, i + 4 * kFull, x[kFull]);
    const uint32_t* row = t.row(trailing_ones(index++), D, scratch);
    for (int r = 0; r < kFull; ++r) x[r] = _mm_xor_si128(x[r], load_lanes<4>(row + 4 * r));
    if constexpr (kTail != 0) x[kFull] = _mm_xor_si128(x[kFull], load_lanes<kTail>(row + 4 * kFull));
  }
  g->index = index;
  alignas(16) uint32_t back[4 * kRegisters];
  for (int r = 0; r < kRegisters; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(back + 4 * r), x[r]);
  std::memcpy(t.point, back, sizeof(uint32_t) * D);
}

// The whole point x as results, then x ^= row (row may be null): one pass.
template <typename Out>
inline void emit_and_step(Out& out, int64_t i, uint32_t* x, int32_t dimension, const uint32_t* row) {
  int32_t j = 0;
  for (; j + 4 <= dimension; j += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
    out.put4(i + j, v);
    if (row != nullptr)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(x + j),
                       _mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j))));
  }
  for (; j < dimension; ++j) {
    out.put(i + j, x[j]);
    if (row != nullptr) x[j] ^= row[j];
  }
}

// Whole points of 16 or more coordinates; a column without a row goes word by
// word through the table by dimension.
template <typename Out>
void general_points(GrayCounters* g, const GrayTable& t, int64_t points, Out& out, int64_t i) {
  const int32_t dimension = g->dimension;
  for (; points > 0; --points, i += dimension) {
    const int c = trailing_ones(g->index);
    if (c < t.columns_by_column) {
      out.step_point(i, t.point, dimension, t.by_column + static_cast<int64_t>(c) * t.column_stride);
    } else {
      out.step_point(i, t.point, dimension, nullptr);
      xor_column(t, dimension, c);
    }
    ++g->index;
  }
}

template <typename Out>
void whole_points(GrayCounters* g, const GrayTable& t, int64_t points, Out& out, int64_t i) {
  static constexpr int32_t kFirst[4] = {0, 1, 2, 3};
  switch (g->dimension) {
    case 1: return grouped_points<1>(g, t, kFirst, points, out, i);
    case 2: return grouped_points<2>(g, t, kFirst, points, out, i);
    case 3: return grouped_points<3>(g, t, kFirst, points, out, i);
    case 4: return grouped_points<4>(g, t, kFirst, points, out, i);
    case 5: return fixed_points<5>(g, t, points, out, i);
    case 6: return fixed_points<6>(g, t, points, out, i);
    case 7: return fixed_points<7>(g, t, points, out, i);
    case 8: return fixed_points<8>(g, t, points, out, i);
    case 9: return fixed_points<9>(g, t, points, out, i);
    case 10: return fixed_points<10>(g, t, points, out, i);
    case 11: return fixed_points<11>(g, t, points, out, i);
    case 12: return fixed_points<12>(g, t, points, out, i);
    case 13: return fixed_points<13>(g, t, points, out, i);
    case 14: return fixed_points<14>(g, t, points, out, i);
    case 15: return fixed_points<15>(g, t, points, out, i);
    default: return general_points(g, t, points, out, i);
  }
}

// Delivers the next n > 0 numbers of the stream (the limit already checked).
template <typename Out>
void gray_output(GrayCounters* g, const GrayTable& t, int32_t n, Out& out) {
  uint32_t* x = t.point;
  if (g->component != -1) {
    const int32_t k = g->component;
    grouped_points<1>(g, t, &k, n, out, 0);
    return;
  }
  const int32_t dimension = g->dimension;
  int64_t i = 0;
  int64_t rest = n;
  // The rest of the current point.
  if (g->offset > 0) {
    const int64_t offset = g->offset;
    const uint32_t* from = x + (dimension - offset);
    if (offset > rest) {
      put_run(out, 0, from, static_cast<int32_t>(rest));
      g->offset -= static_cast<uint32_t>(rest);
      return;
    }
    put_run(out, 0, from, static_cast<int32_t>(offset));
    g->offset = 0;
    advance_point(g, t);
    i = offset;
    rest -= offset;
  }
  const int64_t points = rest / dimension;
  whole_points(g, t, points, out, i);
  i += points * dimension;
  // The start of the next point.
  const int32_t started = static_cast<int32_t>(rest % dimension);
  if (started > 0) {
    put_run(out, i, x, started);
    g->offset = static_cast<uint32_t>(dimension - started);
  }
}

// ---- Mappings shared by both generators --------------------------------------------------

struct WordOut {
  uint32_t* r;
  void put(int64_t i, uint32_t w) const { r[i] = w; }
  void put4(int64_t i, __m128i w) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), w); }
  void step_point(int64_t i, uint32_t* x, int32_t dimension, const uint32_t* row) {
    emit_and_step(*this, i, x, dimension, row);
  }
};

// r[i] = w * s + a in double, in Real.
template <typename Real>
struct UnsignedScaledOut {
  Real* r;
  double s, a;
  void put(int64_t i, uint32_t w) const { r[i] = static_cast<Real>(static_cast<double>(w) * s + a); }
  void put4(int64_t i, __m128i w) const {
    __m128d lo, hi;
    words_to_doubles(w, 0.0, &lo, &hi);
    const __m128d vs = _mm_set1_pd(s), va = _mm_set1_pd(a);
    lo = _mm_add_pd(_mm_mul_pd(lo, vs), va);
    hi = _mm_add_pd(_mm_mul_pd(hi, vs), va);
    if constexpr (sizeof(Real) == 8) {
      _mm_storeu_pd(reinterpret_cast<double*>(r + i), lo);
      _mm_storeu_pd(reinterpret_cast<double*>(r + i + 2), hi);
    } else {
      _mm_storeu_ps(reinterpret_cast<float*>(r + i), _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
  }
  void step_point(int64_t i, uint32_t* x, int32_t dimension, const uint32_t* row) {
    emit_and_step(*this, i, x, dimension, row);
  }
};

}  // namespace qor_rng
