// Niederreiter quasi-random generator in base 2. Dimension d has a 32 x 32
// generator matrix over GF(2) whose columns are the words G[d][0..31] (bit
// 31 - j of G[d][r] is row j, digit j + 1 after the point); point n is the XOR
// of G[d][r] over the set bits r of the Gray code of n, delivered coordinate
// by coordinate from point 1 on.
//
// The built-in dimensions take the first 318 irreducible polynomials; a caller
// may give its own polynomials or generator words for any dimension, kept in
// the state up to 318 dimensions and in data block 10 (table and point) above.
// Leapfrog is component mode only. Skip-ahead counts numbers of the ordinary
// sequence, coordinates of whole points, in either mode: a stream in component
// mode moves on by N / dimension points, not by N of its own numbers.
#include <cstddef>

#include "stats/rng/gray_code.h"
#include "stats/rng/niederr_tables.h"

namespace qor_rng {

struct JoxNiederrState {
  uint32_t index;
  int32_t dimension;
  int32_t component;
  uint32_t offset;
  uint32_t point[318];
  uint32_t table[318][33];  // G[d][0..31] and a spare word
};
static_assert(sizeof(JoxNiederrState) == 43264 && offsetof(JoxNiederrState, table) == 1288);

}  // namespace qor_rng

namespace {

using namespace qor_rng;

constexpr int32_t kStateDimensions = 318;
constexpr int32_t kTableAlignment = 32;
constexpr int32_t kLargestBuiltInDegree = 11;
constexpr int32_t kColumnCacheWords = 4096;

int32_t degree_of(uint32_t polynomial) { return polynomial == 0 ? -1 : 31 - __builtin_clz(polynomial); }

// Carry-less product of two polynomials, terms of degree 32 and above dropped.
uint32_t times(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int i = 0; i < 32; ++i)
    if ((b >> i) & 1u) product ^= a << i;
  return product;
}

// The generator words of one dimension from its polynomial P of degree e, with
// every free choice of the construction 1. `v` is a work array of e + 31 bits
// (one byte each). Row j of the matrix is v[u .. u + 31], where v is rebuilt
// from the power P^(k+1) (truncated to 32 bits, its degree m counted apart)
// whenever u comes back to 0.
void generator_words(uint32_t polynomial, int32_t e, uint8_t* v, uint32_t* g) {
  uint32_t power = 1;
  int32_t m = 0, u = 0;
  for (int r = 0; r < 32; ++r) g[r] = 0;
  for (int j = 0; j < 32; ++j) {
    if (u == 0) {
      const int32_t previous = m;
      power = times(power, polynomial);
      m = previous + e;
      for (int32_t i = 0; i < previous; ++i) v[i] = 0;
      v[previous] = 1;
      for (int32_t i = previous + 1; i < m; ++i) v[i] = 1;
      for (int32_t i = m; i <= e + 30; ++i) {
        uint8_t bit = 0;
        for (int32_t t = 0; t < m && t < 32; ++t)
          if ((power >> t) & 1u) bit ^= v[i - m + t];
        v[i] = bit;
      }
    }
    for (int r = 0; r < 32; ++r)
      if (v[u + r] != 0) g[r] |= uint32_t{1} << (31 - j);
    if (++u == e) u = 0;
  }
}

struct NiederrPlan {
  int32_t dimension;
  uint32_t kind;  // 0 built-in, 1 the caller's polynomials, 4 the caller's words
};

NiederrPlan plan_of(int32_t n, const uint32_t* params) {
  if (n <= 0) return {1, 0};
  if (n == 1) return {params[0] >= 1 && params[0] <= kStateDimensions ? static_cast<int32_t>(params[0]) : 1, 0};
  const int32_t d = static_cast<int32_t>(params[0]);
  if (d <= 0) return {1, 0};
  const NiederrPlan built_in{d <= kStateDimensions ? d : 1, 0};
  if (n < 3 || params[1] != 1) return built_in;
  // Minimum lengths in 64 bits; a polynomial of degree 0 defines no dimension.
  const int64_t words = n, dims = d;
  if (params[2] == 1 && words >= dims + 3) {
    for (int64_t j = 0; j < dims; ++j)
      if (degree_of(params[3 + j]) < 1) return built_in;
    return {d, 1};
  }
  if (params[2] == 4 && words >= 32 * dims + 3) return {d, 4};
  return built_in;
}

// Point 1 and the counters, the table (32 or 33 words per dimension) filled.
void start(JoxNiederrState* s, uint32_t* point, const uint32_t* table, int32_t per_dimension) {
  for (int32_t d = 0; d < s->dimension; ++d) point[d] = table[static_cast<int64_t>(d) * per_dimension];
  s->index = 1;
  s->offset = 0;
  s->component = -1;
}

// The caller's table into `table` (per_dimension words a row): polynomials
// through a work array from the heap, or the words as they stand.
int32_t fill_from_caller(JoxNiederrState* s, const uint32_t* params, uint32_t* table, int32_t per_dimension) {
  const int32_t d = static_cast<int32_t>(params[0]);
  if (params[2] == 1) {
    int32_t largest = 1;
    for (int32_t j = 0; j < d; ++j) largest = std::max(largest, degree_of(params[3 + j]));
    auto* v = static_cast<uint8_t*>(qor_serv_qor_malloc(static_cast<uint64_t>(largest) + 31, kTableAlignment));
    if (v == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
    for (int32_t j = 0; j < d; ++j)
      generator_words(params[3 + j], degree_of(params[3 + j]), v, table + static_cast<int64_t>(j) * per_dimension);
    qor_serv_qor_free(v);
  } else {
    for (int32_t j = 0; j < d; ++j)
      std::memcpy(table + static_cast<int64_t>(j) * per_dimension, params + 3 + 32 * static_cast<int64_t>(j), 128);
  }
  s->dimension = d;
  return JOX_RNG_STATUS_OK;
}

// The table a stream works on: data block 10 when it has it, else the state's.
// A stream beyond the state's 318 dimensions without its block has none.
bool table_of(JoxStream* stream, GrayTable* table) {
  auto* s = state_of<JoxNiederrState>(stream);
  const int32_t d = s->dimension;
  if (auto* block = static_cast<uint32_t*>(__joxSearchChunk(stream, JOX_CHUNK_NIEDERR_TABLE))) {
    *table = {block + 32 * static_cast<int64_t>(d), block, 32, nullptr, 0, 0};
    return true;
  }
  if (d < 1 || d > kStateDimensions) return false;
  *table = {s->point, &s->table[0][0], 33, nullptr, 0, 0};
  return true;
}

}  // namespace

extern "C" {

int32_t __joxBRngNiederrInitUserState(JoxStream* stream, int32_t n, const uint32_t* params) {
  (void)n;
  auto* s = state_of<JoxNiederrState>(stream);
  const int32_t status = fill_from_caller(s, params, &s->table[0][0], 33);
  if (status == JOX_RNG_STATUS_OK) start(s, s->point, &s->table[0][0], 33);
  return status;
}

int32_t __joxBRngNiederrInitUserChunk(JoxStream* stream, int32_t n, const uint32_t* params, uint32_t* block) {
  (void)n;
  auto* s = state_of<JoxNiederrState>(stream);
  const int32_t status = fill_from_caller(s, params, block, 32);
  if (status == JOX_RNG_STATUS_OK)
    start(s, block + 32 * static_cast<int64_t>(s->dimension), block, 32);
  return status;
}

QOR_API int32_t __joxBRngNiederrInitStream(int32_t method, JoxStream* stream, int32_t n, const uint32_t* params) {
  if (int32_t status; gray_init_method(method, stream, n, params, table_of, &status)) return status;
  auto* s = state_of<JoxNiederrState>(stream);
  const NiederrPlan plan = plan_of(n, params);
  if (plan.kind == 0) {
    uint8_t v[kLargestBuiltInDegree + 31];
    s->dimension = plan.dimension;
    for (int32_t d = 0; d < plan.dimension; ++d) generator_words(JoxNiederrPolynomials[d], JoxNiederrDegrees[d], v, s->table[d]);
    start(s, s->point, &s->table[0][0], 33);
    return JOX_RNG_STATUS_OK;
  }
  if (plan.dimension <= kStateDimensions) return __joxBRngNiederrInitUserState(stream, n, params);
  // Above the state's dimensions: the table and point in data block 10.
  const int64_t size = 132 * static_cast<int64_t>(plan.dimension);
  if (size > INT32_MAX) return JOX_RNG_STATUS_NO_MEMORY;
  auto* block = static_cast<uint32_t*>(qor_serv_qor_malloc(static_cast<uint64_t>(size), kTableAlignment));
  if (block == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  const int32_t status = __joxAddChunk(stream, JOX_CHUNK_NIEDERR_TABLE, nullptr, block, static_cast<uint32_t>(size));
  if (status < 0) {
    qor_serv_qor_free(block);
    return status;
  }
  return __joxBRngNiederrInitUserChunk(stream, n, params, block);
}

}  // extern "C"

namespace {

template <typename Out>
int32_t output(JoxStream* stream, int32_t n, Out out) {
  auto* g = state_of<GrayCounters>(stream);
  if (!within_limit(g, n)) return JOX_RNG_STATUS_QUASI_END;
  if (n <= 0) return JOX_RNG_STATUS_OK;
  GrayTable t{};
  if (!table_of(stream, &t)) return JOX_RNG_STATUS_BAD_GENERATOR;
  // Long requests in ordinary mode step through a copy of the low columns.
  alignas(16) uint32_t cache[kColumnCacheWords];
  if (g->component == -1) cache_columns(&t, g, n / g->dimension, cache, kColumnCacheWords);
  gray_output(g, t, n, out);
  return JOX_RNG_STATUS_OK;
}

// The map of the real outputs (uniform_output): w (b - a) 2^-32 + a in
// double, rounded to Real; b - a is formed in the precision of the bounds.
struct NiederrMap {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const Real difference = b - a;
    return output(stream, n, UnsignedScaledOut<Real>{r, static_cast<double>(difference) * kScale32, a});
  }
};

}  // namespace

namespace qor_rng {

bool niederr_state_is_valid(const JoxStream* stream, bool has_block) {
  return gray_counters_are_valid(state_of<GrayCounters>(stream), kStateDimensions, has_block);
}

}  // namespace qor_rng

extern "C" {

QOR_API int32_t __joxiBRngNiederr(JoxStream* stream, int32_t n, uint32_t* r) { return output(stream, n, WordOut{r}); }

}  // extern "C"

#define QOR_RNG_IN_niederr(...) __VA_ARGS__
#include "stats/rng/twins.h"
