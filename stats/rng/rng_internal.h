// Internal declarations shared by the stream layer and the generators.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qor_rng.h"
#include "stats/rng/rng_memory.h"

// The shared table's spin lock (internal: the table operations take it).
extern "C" void __joxLockGlobRODataTable();
extern "C" void __joxUnlockGlobRODataTable();

// Statistical routines used inside the component: ln |Gamma(x)| with the sign
// of Gamma(x) (1 or -1) in *sign, and ln Gamma(x) unrounded for
// 0.875 <= x < 512 (0 below 0.875).
extern "C" double __joxdLGammaSigned(double x, int32_t* sign);
extern "C" long double* __joxdLGammaExt(long double* result, const long double* x);

// Every status is spelled by its name in qor_rng.h (JOX_RNG_STATUS_*). The one
// status the header does not name, that of a rejection method whose stream
// never gives a result, has the value of JOX_RNG_STATUS_BAD_ARGUMENTS.
#define JOX_RNG_STATUS_NO_RESULT_FROM_STREAM JOX_RNG_STATUS_BAD_ARGUMENTS

namespace qor_rng {

inline constexpr int32_t kMethodSeed = 0;
inline constexpr int32_t kMethodLeapfrog = 1;
inline constexpr int32_t kMethodSkipAhead = 2;

inline constexpr int32_t kHeaderSize = 16;
inline constexpr int32_t kStreamAlignment = 64;
inline constexpr int32_t kRegistryCapacity = 512;
inline constexpr int32_t kBuiltInRecords = 14;
inline constexpr int32_t kLegacyRecords = 279;

// Record indices of the built-in generators in __RegBrngsNew.
enum BuiltInRecord : int32_t {
  kRecordMCG31M1 = 0,
  kRecordR250 = 1,
  kRecordMRG32K3A = 2,
  kRecordMCG59 = 3,
  kRecordWH = 4,
  kRecordSobol = 5,
  kRecordNiederr = 6,
  kRecordMT19937 = 7,
  kRecordMT2203 = 8,
  kRecordIAbstract = 9,
  kRecordDAbstract = 10,
  kRecordSAbstract = 11,
  kRecordSFMT19937 = 12,
  kRecordTRNG = 13,
};

inline constexpr int32_t kWHMembers = 273;

// The generator's state begins right after the stream header.
template <typename State>
inline State* state_of(JoxStream* stream) {
  return reinterpret_cast<State*>(reinterpret_cast<unsigned char*>(stream) + kHeaderSize);
}
template <typename State>
inline const State* state_of(const JoxStream* stream) {
  return reinterpret_cast<const State*>(reinterpret_cast<const unsigned char*>(stream) +
                                        kHeaderSize);
}

// Leapfrog arguments that name a member of a real split: at least one stream,
// and a member index k (params[0], unsigned) below their number. Zero streams
// would freeze the sequence on one number, and an index outside the split
// would silently give another member's numbers.
inline bool leapfrog_arguments_valid(int32_t nstreams, const uint32_t* params) {
  return nstreams >= 1 && params != nullptr && params[0] < static_cast<uint32_t>(nstreams);
}

// The status of an initialisation method the generator does not have:
// leapfrog and skip-ahead each have their own, any other method is unknown.
inline int32_t unsupported_method(int32_t method) {
  if (method == kMethodLeapfrog) return JOX_RNG_STATUS_NO_LEAPFROG;
  if (method == kMethodSkipAhead) return JOX_RNG_STATUS_NO_SKIPAHEAD;
  return JOX_RNG_STATUS_BAD_METHOD;
}

// Reads a u64 count handed over as two u32 words, low word first.
inline uint64_t read_count64(const uint32_t* params) {
  return static_cast<uint64_t>(params[0]) | (static_cast<uint64_t>(params[1]) << 32);
}

// 2^-32, the scale of a 32-bit word onto [0, 1).
inline constexpr double kScale32 = 1.0 / 4294967296.0;

// Stores word * (b - a) * scale + a into r[i], worked in double for float
// outputs as well.
template <typename Real>
struct UniformOut {
  Real* r;
  double c;
  double a;
  UniformOut(Real* out, Real lo, Real hi, double scale)
      : r(out), c((static_cast<double>(hi) - static_cast<double>(lo)) * scale), a(lo) {}
  template <typename Word>
  void operator()(int32_t i, Word w) const {
    r[i] = static_cast<Real>(static_cast<double>(w) * c + a);
  }
};

// The real outputs map the generator's numbers onto [a, b) by an affine map.
// Its rounding can carry a number at the top of the range onto b itself, and
// past b when the scale is subnormal or b - a was rounded up; the centred
// maps (mid-point plus a signed number times the half width) can also fall
// just below a. After a successful draw of n doubles, a result at or above b
// becomes the largest double below b and one below a becomes a; every result
// inside [a, b) stays as it is. Nothing is changed without an interval
// (a >= b, a NaN bound) or when a bound is infinite.
inline int32_t keep_in_interval(int32_t status, double* r, int32_t n, double a, double b) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (status < 0 || !(a < b) || !(-kInf < a) || !(b < kInf)) return status;
  const double below = std::nextafter(b, a);
  for (int32_t i = 0; i < n; ++i) {
    const double v = r[i];
    r[i] = v >= b ? below : (v < a ? a : v);
  }
  return status;
}

// The float outputs round the map once to float, which may give b; a result
// above b (b - a rounded up) becomes b, one below a becomes a.
inline int32_t keep_in_interval(int32_t status, float* r, int32_t n, float a, float b) {
  if (status < 0 || !(a < b)) return status;
  for (int32_t i = 0; i < n; ++i) {
    const float v = r[i];
    r[i] = v > b ? b : (v < a ? a : v);
  }
  return status;
}

// Finite bounds so far apart, or both so large, that b - a or b + a
// overflows in the precision of the bounds: an affine map onto [a, b) (a + w
// (b - a) s, or the centred (b + a)/2 + w (b - a) s) would give every number
// infinite or not a number, which keep_in_interval would then put at the end
// of the interval.
template <typename Real>
inline bool interval_overflows(Real a, Real b) {
  constexpr Real kLargest = std::numeric_limits<Real>::max();
  if (!(a < b) || !(a >= -kLargest) || !(b <= kLargest)) return false;
  const Real width = b - a, sum = b + a;
  return !(width <= kLargest && sum >= -kLargest && sum <= kLargest);
}

// A real output (stream, n, r, lo, hi) run on [a/2, b/2) for an interval
// [a, b) that overflows (above), its numbers then doubled. That is what the
// map means: at such magnitudes halving the bounds halves every rounded step
// of the map exactly, and doubling is exact, so every number is the map's
// own value scaled by 2 and stays inside [a, b). The halved interval never
// overflows, so an output may call this on itself. A failed draw returns at
// once, its numbers as the output left them. Every real output of a
// generator begins so (uniform_output below) and draws every other interval
// as it is.
template <typename Real, typename Output>
[[gnu::noinline, gnu::noclone]] int32_t draw_halved(Output output, JoxStream* stream, int32_t n, Real* r, Real a,
                                                    Real b) {
  const int32_t status = output(stream, n, r, a * Real(0.5), b * Real(0.5));
  if (status < 0) return status;
  for (int32_t i = 0; i < n; ++i) r[i] = r[i] * Real(2);
  return status;
}

// The real outputs of a generator, one template for both precisions. G is
// the generator's map of its numbers onto [a, b):
//   template <typename Real>
//   static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b);
// returning the status of the draw, and optionally a type Scope, an object
// of which lives around the draw and the keep_in_interval that follows (the
// floating-point settings a generator works under). self is the exported
// output calling this: an interval that overflows is drawn halved through it.
template <typename G>
struct ScopeOf {
  struct type {};
};
template <typename G>
  requires requires { typename G::Scope; }
struct ScopeOf<G> {
  using type = typename G::Scope;
};

template <typename G, typename Real>
inline int32_t uniform_output(int32_t (*self)(JoxStream*, int32_t, Real*, Real, Real), JoxStream* stream,
                              int32_t n, Real* r, Real a, Real b) {
  if (interval_overflows(a, b)) [[unlikely]]
    return draw_halved(self, stream, n, r, a, b);
  [[maybe_unused]] const typename ScopeOf<G>::type scope;
  return keep_in_interval(G::template draw<Real>(stream, n, r, a, b), r, n, a, b);
}

// A resolved generator id.
struct ResolvedId {
  const JoxBrngProperties* table;
  int32_t index;
  int32_t sub;
  const JoxBrngProperties* record() const { return table + index; }
};
ResolvedId resolve_id(int32_t id);
bool is_legacy_table(const JoxBrngProperties* table);
// The record of a live stream (its id is trusted).
const JoxBrngProperties* record_of(const JoxStream* stream);
// The WH member (0 .. 272) that a stream's id names.
int32_t wh_member_of(const JoxStream* stream);

// The record index in __RegBrngsNew that a resolved id stands for: legacy
// records map to the built-in record they copy; -1 when none.
int32_t canonical_record_index(const ResolvedId& resolved);

// ---- Data blocks and shared table -----------------------------------------------------
// Releases one node as the list operations do (shared reference or private data,
// then the node).
void release_chunk(JoxChunk* node);
// Attaches a block; with required_size set, a key found in the shared table must
// have been recorded with exactly that size, otherwise nothing is attached and
// JOX_RNG_STATUS_BAD_IMAGE_HEADER is returned.
int32_t add_chunk(JoxStream* stream, uint32_t id, const uint64_t* key, void* data, uint32_t size,
                  bool check_shared_size);
// The first block of this id with a zero key, or null. The distributions keep
// their caches only in such blocks: a keyed block holds data that the stream
// may share with others, which a cache must never write or free.
JoxChunk* find_private_chunk(const JoxStream* stream, uint32_t id);
// Puts new data of a new size in place of a private block's data, freeing the
// old; the stream's other blocks keep their order.
void replace_private_data(JoxChunk* node, void* data, uint32_t size);
// Number of entries in use in the shared table (for tests).
int32_t shared_table_count();

// ---- Image rules ----------------------------------------------------------------------------
// Whether a loaded state of the generator is one its functions can run on.
bool loaded_state_is_valid(const ResolvedId& resolved, const JoxStream* stream);
// Whether a data block of this id, key and size can belong to the loaded stream.
bool block_is_possible(const ResolvedId& resolved, const JoxStream* stream, uint32_t id, const uint64_t* key,
                       uint32_t size);
// Whether the bytes of a block that block_is_possible accepted are ones the
// block's owner can run on.
bool block_content_is_valid(uint32_t id, const void* data, uint32_t size);
// Whether the blocks a loaded stream received complete its state.
bool loaded_blocks_are_valid(const ResolvedId& resolved, const JoxStream* stream);
int32_t quasi_random_dimension(const JoxStream* stream);
// Whether block_is_possible holds for this id and some size; the number of
// such ids, the most blocks an image of the generator can hold.
bool block_kind_carried(const ResolvedId& resolved, uint32_t id);
uint32_t block_kinds_carried(const ResolvedId& resolved);

// ---- Generator state checks used by the image loader ----------------------------------
bool mcg31m1_state_is_valid(const JoxStream* stream);
bool mcg59_state_is_valid(const JoxStream* stream);
bool r250_state_is_valid(const JoxStream* stream);
bool mrg32k3a_state_is_valid(const JoxStream* stream);
bool wh_state_is_valid(const JoxStream* stream, int32_t member);
bool trng_state_is_valid(const JoxStream* stream);
bool mt19937_state_is_valid(const JoxStream* stream);
bool mt2203_state_is_valid(const JoxStream* stream);
bool sfmt19937_state_is_valid(const JoxStream* stream);
// The quasi-random states are checked once their data blocks are known:
// beyond the dimensions the state holds, only with the blocks.
bool sobol_state_is_valid(const JoxStream* stream, bool has_blocks);
bool niederr_state_is_valid(const JoxStream* stream, bool has_block);

// Bytes of the Sobol direction-number block for a dimension.
int64_t sobol_directions_block_size(int32_t dimension);

}  // namespace qor_rng
