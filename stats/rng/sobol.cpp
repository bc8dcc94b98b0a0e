// Sobol quasi-random generator in base 2. Dimension j has 32 direction
// numbers v[j][0..31] (the word w stands for w / 2^32); point i is the XOR of
// v[j][b] over the set bits b of the Gray code of i, delivered coordinate by
// coordinate from point 1 on.
//
// Up to 40 dimensions of the built-in table (primitive polynomials and initial
// numbers), or of a caller's polynomials (kind 1) or initial numbers (kind 2),
// keep their tables in the state; a caller's polynomials and initial numbers
// (kinds 3 and 11) or direction numbers (kind 4) for any dimension keep them
// in data block 9 (direction numbers and their transpose, shared between
// copies) and block 13 (the current point).
//
// Leapfrog is component mode only. Skip-ahead counts numbers of the ordinary
// sequence, coordinates of whole points, in either mode: a stream in component
// mode moves on by N / dimension points, not by N of its own numbers.
//
// The double output maps the coordinates of whole points at 16 dimensions or
// more as (w >> 1) 2^-31 (b - a) + a, and every other number as w 2^-32 (b - a)
// + a: the two differ for odd words only, which the built-in and well-formed
// tables give from point 2^31 on.
#include <cstddef>

#include "stats/rng/gray_code.h"

namespace qor_rng {

struct JoxSobolState {
  uint32_t index;
  int32_t dimension;
  int32_t component;
  uint32_t offset;
  uint32_t tables_in_blocks;  // kTablesInBlocks for kinds 3, 4 and 11, else 0
  uint32_t reserved[7];
  uint32_t point[40];
  uint32_t directions[40][33];  // v[j][0..31] and a spare word
  uint32_t transposed[32][48];  // transposed[c][j] = v[j][c]
};
static_assert(sizeof(JoxSobolState) == 11632 && offsetof(JoxSobolState, transposed) == 5488);

}  // namespace qor_rng

namespace {

using namespace qor_rng;

constexpr int32_t kStateDimensions = 40;
// Marks a state whose tables were built into data blocks 9 and 13 (kinds 3,
// 4 and 11): the state's own tables were never written, so without the
// blocks the stream has no tables at all, whatever its dimension.
constexpr uint32_t kTablesInBlocks = 0x50424c4bu;
constexpr int32_t kStackWords = 1024;

// Dimensions 1 to 39 of the built-in table: degree, primitive polynomial and
// initial direction numbers (dimension 0 has every m[k] = 1).
constexpr int32_t kSobolDegree[39] = {1, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7,
                                      7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8};
constexpr uint32_t kSobolPolynomial[39] = {3,   7,   11,  13,  19,  25,  37,  59,  47,  61,
                                           55,  41,  67,  97,  91,  109, 103, 115, 131, 193,
                                           137, 145, 143, 241, 157, 185, 167, 229, 171, 213,
                                           191, 253, 203, 211, 239, 247, 285, 369, 299};
constexpr uint32_t kSobolInitial[39][8] = {
    {1},
    {1, 1},
    {1, 3, 7},
    {1, 1, 5},
    {1, 3, 1, 1},
    {1, 1, 3, 7},
    {1, 3, 3, 9, 9},
    {1, 3, 7, 13, 3},
    {1, 1, 5, 11, 27},
    {1, 3, 5, 1, 15},
    {1, 1, 7, 3, 29},
    {1, 3, 7, 7, 21},
    {1, 1, 1, 9, 23, 37},
    {1, 3, 3, 5, 19, 33},
    {1, 1, 3, 13, 11, 7},
    {1, 1, 7, 13, 25, 5},
    {1, 3, 5, 11, 7, 11},
    {1, 1, 1, 3, 13, 39},
    {1, 3, 1, 15, 17, 63, 13},
    {1, 1, 5, 5, 1, 27, 33},
    {1, 3, 3, 3, 25, 17, 115},
    {1, 1, 3, 15, 29, 15, 41},
    {1, 3, 1, 7, 3, 23, 79},
    {1, 3, 7, 9, 31, 29, 17},
    {1, 1, 5, 13, 11, 3, 29},
    {1, 3, 1, 9, 5, 21, 119},
    {1, 1, 3, 1, 23, 13, 75},
    {1, 3, 3, 11, 27, 31, 73},
    {1, 1, 7, 7, 19, 25, 105},
    {1, 3, 5, 5, 21, 9, 7},
    {1, 1, 1, 15, 5, 49, 59},
    {1, 1, 1, 1, 1, 33, 65},
    {1, 3, 5, 15, 17, 19, 21},
    {1, 1, 7, 11, 13, 29, 3},
    {1, 3, 7, 5, 7, 11, 113},
    {1, 1, 5, 3, 15, 19, 61},
    {1, 3, 1, 1, 9, 27, 89, 7},
    {1, 1, 3, 7, 31, 15, 45, 23},
    {1, 3, 3, 9, 9, 25, 107, 39},
};

// The position of the highest set bit: the degree of a caller's polynomial.
int32_t degree_of(uint32_t polynomial) { return polynomial == 0 ? -1 : 31 - __builtin_clz(polynomial); }

// Direction numbers of one dimension from its polynomial of degree s >= 1 and
// m[0 .. s-1]: m[k] = m[k-s] ^ XOR over the set bits i < s of the polynomial of
// (m[k-s+i] << (s-i)); then v[k] = m[k] << (31 - k).
void directions_from(uint32_t polynomial, int32_t s, uint32_t* m, uint32_t* v) {
  for (int k = s; k < 32; ++k) {
    uint32_t next = m[k - s];
    for (int i = 0; i < s; ++i)
      if ((polynomial >> i) & 1u) next ^= m[k - s + i] << (s - i);
    m[k] = next;
  }
  for (int k = 0; k < 32; ++k) v[k] = m[k] << (31 - k);
}

void all_ones(uint32_t* v) {
  for (int k = 0; k < 32; ++k) v[k] = uint32_t{1} << (31 - k);
}

// Which description the seed words give.
struct SobolPlan {
  int32_t dimension;
  uint32_t kind;  // 0 built-in, else the caller's kind 1, 2, 3, 4 or 11
  uint32_t width;
};

SobolPlan plan_of(int32_t n, const uint32_t* params) {
  if (n <= 0) return {1, 0, 0};
  if (n == 1) return {params[0] >= 1 && params[0] <= kStateDimensions ? static_cast<int32_t>(params[0]) : 1, 0, 0};
  const int32_t d = static_cast<int32_t>(params[0]);
  if (d <= 0) return {1, 0, 0};
  const SobolPlan built_in{d <= kStateDimensions ? d : 1, 0, 0};
  if (n < 4 || params[1] != 1) return built_in;
  // Minimum lengths in 64 bits; a description that is short, or that leaves a
  // dimension undefined, takes the built-in table.
  const int64_t words = n, dims = d;
  const uint32_t kind = params[2];
  auto width_at = [&](int64_t at, int64_t* width) {
    *width = static_cast<int32_t>(params[at]);
    return *width >= 0;
  };
  auto degrees_fit = [&](int64_t first, int64_t count, int64_t width) {
    for (int64_t j = 0; j < count; ++j) {
      const int32_t s = degree_of(params[first + j]);
      if (s < 1 || s > width) return false;
    }
    return true;
  };
  int64_t w = 0;
  switch (kind) {
    case 1:
      if (d > kStateDimensions || words < dims + 2 || !degrees_fit(3, dims - 1, 8)) return built_in;
      return {d, 1, 0};
    case 2:
      if (d > kStateDimensions || !width_at(3, &w) || words < (dims - 1) * w + 4) return built_in;
      for (int32_t j = 1; j < d; ++j)
        if (kSobolDegree[j - 1] > w) return built_in;
      return {d, 2, static_cast<uint32_t>(w)};
    case 3:
      if (words < dims + 3 || !width_at(dims + 2, &w) || words < (dims - 1) * (w + 1) + 4 ||
          !degrees_fit(3, dims - 1, w))
        return built_in;
      return {d, 3, static_cast<uint32_t>(w)};
    case 4:
      if (words < 32 * dims + 3) return built_in;
      return {d, 4, 0};
    case 11:
      if (words < dims + 4 || !width_at(dims + 3, &w) || words < (w + 1) * dims + 4 ||
          !degrees_fit(3, dims, w))
        return built_in;
      return {d, 11, static_cast<uint32_t>(w)};
    default: return built_in;
  }
}

// The tables a stream works on: data blocks 9 and 13 when it has both, else
// the state's. A stream that built its tables into blocks and has lost them
// (to __joxDeleteChunks, say) has none, and neither has one beyond the
// state's 40 dimensions without its blocks: its outputs and methods refuse.
bool table_of(JoxStream* stream, GrayTable* table) {
  auto* s = state_of<JoxSobolState>(stream);
  auto* directions = static_cast<uint32_t*>(__joxSearchChunk(stream, JOX_CHUNK_SOBOL_DIRECTIONS));
  auto* point = static_cast<uint32_t*>(__joxSearchChunk(stream, JOX_CHUNK_SOBOL_POINT));
  const int32_t d = s->dimension;
  if (directions != nullptr && point != nullptr) {
    *table = {point, directions, 32, directions + 32 * static_cast<int64_t>(d), 16 * (d / 16) + 16, 32};
    return true;
  }
  if (s->tables_in_blocks == kTablesInBlocks || d < 1 || d > kStateDimensions) return false;
  *table = {s->point, &s->directions[0][0], 33, &s->transposed[0][0], 48, 32};
  return true;
}

// Point 1 and the transposed table (row stride `stride`) from the direction
// numbers (32 or 33 words per dimension), and the counters.
void finish_tables(JoxSobolState* s, uint32_t* point, const uint32_t* directions, int32_t per_dimension,
                   uint32_t* transposed, int32_t stride) {
  const int32_t d = s->dimension;
  for (int32_t j = 0; j < d; ++j) {
    const uint32_t* v = directions + static_cast<int64_t>(j) * per_dimension;
    point[j] = v[0];
    for (int c = 0; c < 32; ++c) transposed[static_cast<int64_t>(c) * stride + j] = v[c];
  }
  s->index = 1;
  s->offset = 0;
  s->component = -1;
}

// Built-in table (kinds 0), a caller's polynomials (1) or initial numbers (2),
// all in the state.
void init_in_state(JoxStream* stream, const SobolPlan& plan, const uint32_t* params) {
  auto* s = state_of<JoxSobolState>(stream);
  s->dimension = plan.dimension;
  s->tables_in_blocks = 0;
  all_ones(s->directions[0]);
  for (int32_t j = 1; j < plan.dimension; ++j) {
    uint32_t m[32] = {};
    uint32_t polynomial = kSobolPolynomial[j - 1];
    int32_t degree = kSobolDegree[j - 1];
    const uint32_t* initial = kSobolInitial[j - 1];
    if (plan.kind == 1) {
      polynomial = params[2 + j];
      degree = degree_of(polynomial);
    } else if (plan.kind == 2) {
      initial = params + 4 + static_cast<int64_t>(j - 1) * plan.width;
    }
    for (int k = 0; k < degree; ++k) m[k] = initial[k];
    directions_from(polynomial, degree, m, s->directions[j]);
  }
  finish_tables(s, s->point, &s->directions[0][0], 33, &s->transposed[0][0], 48);
}

int64_t directions_block_size(int64_t d) { return 4 * (64 * d + 32 * (64 - (4 * d) % 64)); }

}  // namespace

extern "C" {

// Kind 1: the caller's polynomials with the built-in initial numbers.
void __joxBRngSobolInitUserPolynomials(JoxStream* stream, int32_t n, const uint32_t* params) {
  init_in_state(stream, plan_of(n, params), params);
}

// Kinds 3, 4 (kind & 7 = 4) and 11 into data blocks 9 and 13.
void __joxBRngSobolInitUserTables(JoxStream* stream, int32_t n, const uint32_t* params, uint32_t* directions,
                                  uint32_t* point, uint32_t kind) {
  auto* s = state_of<JoxSobolState>(stream);
  const int32_t d = static_cast<int32_t>(params[0]);
  s->dimension = d;
  s->tables_in_blocks = kTablesInBlocks;
  if (kind == 4) {
    std::memcpy(directions, params + 3, static_cast<size_t>(d) * 32 * 4);
  } else {
    // Kind 3: dimension 0 is all ones and the caller describes 1 .. d-1;
    // kind 11 describes every dimension.
    const bool from_zero = (params[2] & 8u) != 0;
    const int64_t first_polynomial = from_zero ? 3 : 2;  // word of dimension j: first + j
    const int64_t width_at = from_zero ? static_cast<int64_t>(d) + 3 : static_cast<int64_t>(d) + 2;
    const uint32_t width = params[width_at];
    const int64_t first_initial = width_at + 1;
    if (!from_zero) all_ones(directions);
    for (int32_t j = from_zero ? 0 : 1; j < d; ++j) {
      const uint32_t polynomial = params[first_polynomial + j];
      const int32_t degree = degree_of(polynomial);
      const uint32_t* initial = params + first_initial + static_cast<int64_t>(from_zero ? j : j - 1) * width;
      uint32_t m[32] = {};
      for (int k = 0; k < degree; ++k) m[k] = initial[k];
      directions_from(polynomial, degree, m, directions + 32 * static_cast<int64_t>(j));
    }
  }
  (void)n;
  finish_tables(s, point, directions, 32, directions + 32 * static_cast<int64_t>(d), 16 * (d / 16) + 16);
}

QOR_API int32_t __joxBRngSobolInitStream(int32_t method, JoxStream* stream, int32_t n, const uint32_t* params) {
  if (int32_t status; gray_init_method(method, stream, n, params, table_of, &status)) return status;
  auto* s = state_of<JoxSobolState>(stream);
  const SobolPlan plan = plan_of(n, params);
  if (plan.kind == 1) {
    __joxBRngSobolInitUserPolynomials(stream, n, params);
    return JOX_RNG_STATUS_OK;
  }
  if (plan.kind <= 2) {
    init_in_state(stream, plan, params);
    return JOX_RNG_STATUS_OK;
  }
  // Data block 9, shared by key with the stream's copies, and block 13. The
  // state says so at once: a stream left without them by a failure below has
  // no tables.
  s->tables_in_blocks = kTablesInBlocks;
  const int64_t size = directions_block_size(plan.dimension);
  const int64_t point_size = 4 * static_cast<int64_t>(plan.dimension);
  if (size > INT32_MAX) return JOX_RNG_STATUS_NO_MEMORY;
  auto* directions = static_cast<uint32_t*>(qor_serv_qor_malloc(static_cast<uint64_t>(size), kStreamAlignment));
  if (directions == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  uint64_t key[2];
  __joxGenerateNewGlobalRODataTableEntryId(key, reinterpret_cast<uintptr_t>(directions));
  int32_t status = __joxAddChunk(stream, JOX_CHUNK_SOBOL_DIRECTIONS, key, directions, static_cast<uint32_t>(size));
  if (status < 0) {
    qor_serv_qor_free(directions);
    return status;
  }
  auto* point = static_cast<uint32_t*>(qor_serv_qor_malloc(static_cast<uint64_t>(point_size), kStreamAlignment));
  if (point == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  status = __joxAddChunk(stream, JOX_CHUNK_SOBOL_POINT, nullptr, point, static_cast<uint32_t>(point_size));
  if (status < 0) {
    qor_serv_qor_free(point);
    return status;
  }
  __joxBRngSobolInitUserTables(stream, n, params, directions, point, plan.kind & 7u);
  return status;
}

}  // extern "C"

namespace {

constexpr double kScale31 = 1.0 / 2147483648.0;

// Whole points of 16 or more coordinates: copied, shifted right by one bit,
// into the work buffer while the row is XORed into the point, then converted
// from the buffer.
template <typename Out>
void shift_into_work(Out& out, int64_t i, uint32_t* x, int32_t dimension, const uint32_t* row) {
  uint32_t* work = out.work;
  int32_t j = 0;
  for (; j + 4 <= dimension; j += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work + j), _mm_srli_epi32(v, 1));
    if (row != nullptr)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(x + j),
                       _mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j))));
  }
  for (; j < dimension; ++j) {
    work[j] = x[j] >> 1;
    if (row != nullptr) x[j] ^= row[j];
  }
  out.convert_shifted(i, work, dimension);
}

// (w >> 1) * s2 + a in single precision, s2 = (b - a) * 2^-31 with b - a in float.
struct SobolSingleOut {
  float* r;
  float s, a;
  uint32_t* work;
  void put(int64_t i, uint32_t w) const { r[i] = static_cast<float>(static_cast<int32_t>(w >> 1)) * s + a; }
  void put4(int64_t i, __m128i w) const { store4(i, _mm_srli_epi32(w, 1)); }
  void store4(int64_t i, __m128i shifted) const {
    const __m128 v = _mm_cvtepi32_ps(shifted);
    _mm_storeu_ps(r + i, _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(s)), _mm_set1_ps(a)));
  }
  void step_point(int64_t i, uint32_t* x, int32_t dimension, const uint32_t* row) {
    shift_into_work(*this, i, x, dimension, row);
  }
  void convert_shifted(int64_t i, const uint32_t* shifted, int32_t dimension) const {
    int32_t j = 0;
    for (; j + 4 <= dimension; j += 4) store4(i + j, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shifted + j)));
    for (; j < dimension; ++j) r[i + j] = static_cast<float>(static_cast<int32_t>(shifted[j])) * s + a;
  }
};

// w * s + a in double, except whole points of 16 or more coordinates, which
// become (w >> 1) * s2 + a with s2 = (b - a) * 2^-31.
struct SobolDoubleOut {
  UnsignedScaledOut<double> plain;
  double s2;
  uint32_t* work;
  void put(int64_t i, uint32_t w) const { plain.put(i, w); }
  void put4(int64_t i, __m128i w) const { plain.put4(i, w); }
  void step_point(int64_t i, uint32_t* x, int32_t dimension, const uint32_t* row) {
    shift_into_work(*this, i, x, dimension, row);
  }
  void convert_shifted(int64_t i, const uint32_t* shifted, int32_t dimension) const {
    const __m128d vs = _mm_set1_pd(s2), va = _mm_set1_pd(plain.a);
    double* out = plain.r + i;
    int32_t j = 0;
    for (; j + 4 <= dimension; j += 4) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shifted + j));
      _mm_storeu_pd(out + j, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(w), vs), va));
      _mm_storeu_pd(out + j + 2, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(w, 8)), vs), va));
    }
    for (; j < dimension; ++j) out[j] = static_cast<double>(static_cast<int32_t>(shifted[j])) * s2 + plain.a;
  }
};

template <typename Out>
int32_t output(JoxStream* stream, int32_t n, Out out) {
  auto* g = state_of<GrayCounters>(stream);
  if (!within_limit(g, n)) return JOX_RNG_STATUS_QUASI_END;
  if (n <= 0) return JOX_RNG_STATUS_OK;
  // The single and double outputs convert whole points through a work buffer:
  // on the stack up to 1024 coordinates, from the heap above.
  constexpr bool kWithWork = requires { out.work; };
  uint32_t stack_work[kWithWork ? kStackWords : 1];
  uint32_t* work = stack_work;
  if (kWithWork && g->dimension > kStackWords) {
    work = static_cast<uint32_t*>(qor_serv_qor_malloc(4 * static_cast<uint64_t>(g->dimension), kStreamAlignment));
    if (work == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  }
  if constexpr (kWithWork) out.work = work;
  GrayTable t{};
  const bool has_table = table_of(stream, &t);
  if (has_table) gray_output(g, t, n, out);
  if (work != stack_work) qor_serv_qor_free(work);
  return has_table ? JOX_RNG_STATUS_OK : JOX_RNG_STATUS_BAD_GENERATOR;
}

// The map of the real outputs (uniform_output): SobolDoubleOut and
// SobolSingleOut (above), b - a formed in the precision of the bounds.
struct SobolMap {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const Real difference = b - a;
    if constexpr (sizeof(Real) == 8)
      return output(stream, n,
                    SobolDoubleOut{UnsignedScaledOut<double>{r, difference * kScale32, a}, difference * kScale31, nullptr});
    else
      return output(stream, n, SobolSingleOut{r, difference * static_cast<float>(kScale31), a, nullptr});
  }
};

}  // namespace

namespace qor_rng {

bool sobol_state_is_valid(const JoxStream* stream, bool has_blocks) {
  if (!has_blocks && state_of<JoxSobolState>(stream)->tables_in_blocks == kTablesInBlocks) return false;
  return gray_counters_are_valid(state_of<GrayCounters>(stream), kStateDimensions, has_blocks);
}

int64_t sobol_directions_block_size(int32_t dimension) { return directions_block_size(dimension); }

}  // namespace qor_rng

extern "C" {

QOR_API int32_t __joxiBRngSobol(JoxStream* stream, int32_t n, uint32_t* r) { return output(stream, n, WordOut{r}); }

}  // extern "C"

#define QOR_RNG_IN_sobol(...) __VA_ARGS__
#include "stats/rng/twins.h"
