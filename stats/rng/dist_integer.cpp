// Integer uniform distribution and uniform bits.
//
// `_joxiRngUniform` floors double uniforms on [a, b). `_joxiRngUniformBits`
// hands out the generator's raw output units. The 32- and 64-bit entries go
// through one kernel per built-in generator record: raw words (and word pairs)
// for the 32-bit twisters and the hardware generator, the top 32 of the 59
// bits for MCG59, and for SFMT19937, whose unit is 128 bits, words carried
// over from one call to the next in the stream's leftover blocks 11 and 12, so
// that consecutive calls continue the generator's word sequence without gaps.
#include <cmath>

#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr int32_t kIntegerBlock = 1024;
constexpr int32_t kMCG59Block = 2048;
// Results per generator call of the word-pair kernels: 2 * kPairPiece words
// stay far inside an i32.
constexpr int32_t kPairPiece = 1 << 29;

// Leftover block of the 32-bit entry: up to three words not yet delivered,
// oldest first, and their count.
struct Bits32Leftover {
  uint32_t words[3];
  uint32_t count;
};
// Leftover block of the 64-bit entry: one value and its count (0 or 1); the
// last four bytes are never written.
struct Bits64Leftover {
  uint64_t value;
  uint32_t count;
  uint32_t unused;
};
static_assert(sizeof(Bits32Leftover) == 16 && sizeof(Bits64Leftover) == 16);

int32_t raw_units(int32_t, JoxStream* stream, int32_t n, uint32_t* r) {
  return generator_record(stream)->iOutput(stream, n, r);
}

// ---- Kernels -----------------------------------------------------------------------------
int32_t unsupported32(int32_t, JoxStream*, int32_t, uint32_t*) { return JOX_RNG_STATUS_NO_BITS; }
int32_t unsupported64(int32_t, JoxStream*, int32_t, uint64_t*) { return JOX_RNG_STATUS_NO_BITS; }

int32_t raw_words32(int32_t method, JoxStream* stream, int32_t n, uint32_t* r) {
  return raw_units(method, stream, n, r);
}

// Result i is word 2i in its low half and word 2i + 1 in its high half. Counts
// of 2^30 results or more go in pieces, so that the word count never wraps.
int32_t raw_words64(int32_t method, JoxStream* stream, int32_t n, uint64_t* r) {
  if (n < 1) return raw_units(method, stream, 0, reinterpret_cast<uint32_t*>(r));
  int32_t status = JOX_RNG_STATUS_OK;
  for (int64_t done = 0; done < n;) {
    const int32_t m = n - done < kPairPiece ? static_cast<int32_t>(n - done) : kPairPiece;
    status = raw_units(method, stream, 2 * m, reinterpret_cast<uint32_t*>(r + done));
    if (status < 0) return status;
    done += m;
  }
  return status;
}

// Bits 27 to 58 of `count` MCG59 values: full blocks of 2048, then one draw of
// the remainder, made also when it is 0.
int32_t mcg59_top_words(int32_t method, JoxStream* stream, int64_t count, uint32_t* r) {
  alignas(32) uint64_t buffer[kMCG59Block];
  uint32_t* words = reinterpret_cast<uint32_t*>(buffer);
  const int64_t full = count / kMCG59Block;
  int64_t k = 0;
  for (int64_t b = 0; b < full; ++b) {
    const int32_t status = raw_units(method, stream, kMCG59Block, words);
    if (status < 0) return status;
    for (int32_t i = 0; i < kMCG59Block; ++i) r[k + i] = static_cast<uint32_t>(buffer[i] >> 27);
    k += kMCG59Block;
  }
  const int32_t rest = static_cast<int32_t>(count - full * kMCG59Block);
  const int32_t status = raw_units(method, stream, rest, words);
  if (status < 0 || rest < 1) return status;
  for (int32_t i = 0; i < rest; ++i) r[k + i] = static_cast<uint32_t>(buffer[i] >> 27);
  return status;
}

int32_t mcg59_words32(int32_t method, JoxStream* stream, int32_t n, uint32_t* r) {
  return mcg59_top_words(method, stream, n, r);
}

// Result i is (w[2i + 1] << 32) | w[2i] with w[j] the top 32 bits of value j.
int32_t mcg59_words64(int32_t method, JoxStream* stream, int32_t n, uint64_t* r) {
  return mcg59_top_words(method, stream, 2 * static_cast<int64_t>(n), reinterpret_cast<uint32_t*>(r));
}

int32_t sfmt_words32(int32_t method, JoxStream* stream, int32_t n, uint32_t* r) {
  Bits32Leftover* block = nullptr;
  int32_t status = cache_block(stream, JOX_CHUNK_BITS32_LEFTOVER, sizeof(Bits32Leftover), &block,
                               [](Bits32Leftover* b) { b->count = 0; });
  if (status < 0) return status;
  if (n < 1) return JOX_RNG_STATUS_OK;
  const uint32_t c = block->count;
  if (static_cast<uint32_t>(n) <= c) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) r[i] = block->words[i];
    for (uint32_t i = static_cast<uint32_t>(n); i < c; ++i) block->words[i - n] = block->words[i];
    block->count = c - static_cast<uint32_t>(n);
    return JOX_RNG_STATUS_OK;
  }
  for (uint32_t i = 0; i < c; ++i) r[i] = block->words[i];
  block->count = 0;
  // The words still wanted after the leftover ones: whole 128-bit outputs
  // straight into the caller's array, then one more for the last 1 to 3.
  const int32_t wanted = n - static_cast<int32_t>(c);
  const int32_t q = wanted / 4;
  status = raw_units(method, stream, q, r + c);
  if (status < 0) return status;
  const int32_t t = wanted - 4 * q;
  if (t == 0) return status;
  uint32_t unit[4];
  status = raw_units(method, stream, 1, unit);
  if (status < 0) return status;
  for (int32_t i = 0; i < t; ++i) r[n - t + i] = unit[i];
  for (int32_t i = t; i < 4; ++i) block->words[i - t] = unit[i];
  block->count = static_cast<uint32_t>(4 - t);
  return status;
}

int32_t sfmt_words64(int32_t method, JoxStream* stream, int32_t n, uint64_t* r) {
  Bits64Leftover* block = nullptr;
  int32_t status = cache_block(stream, JOX_CHUNK_BITS64_LEFTOVER, sizeof(Bits64Leftover), &block,
                               [](Bits64Leftover* b) { b->count = 0; });
  if (status < 0) return status;
  if (n < 1) return JOX_RNG_STATUS_OK;
  int32_t k = 0;
  if (block->count == 1) {
    r[0] = block->value;
    k = 1;
  }
  block->count = 0;
  if (n == k) return JOX_RNG_STATUS_OK;
  const int32_t p = (n - k) / 2;
  status = raw_units(method, stream, p, reinterpret_cast<uint32_t*>(r + k));
  if (status < 0) return status;
  if (n - k - 2 * p == 1) {
    uint64_t unit[2];
    status = raw_units(method, stream, 1, reinterpret_cast<uint32_t*>(unit));
    if (status < 0) return status;
    r[n - 1] = unit[0];
    block->value = unit[1];
    block->count = 1;
  }
  return status;
}

// ---- Tables, in the order of the built-in generator records ---------------------------------
using Bits32Kernel = int32_t (*)(int32_t, JoxStream*, int32_t, uint32_t*);
using Bits64Kernel = int32_t (*)(int32_t, JoxStream*, int32_t, uint64_t*);

constexpr Bits32Kernel kBits32Kernels[kBuiltInRecords] = {
    unsupported32, unsupported32, unsupported32, mcg59_words32, unsupported32,
    unsupported32, unsupported32, raw_words32,   raw_words32,   unsupported32,
    unsupported32, unsupported32, sfmt_words32,  raw_words32,
};
constexpr Bits64Kernel kBits64Kernels[kBuiltInRecords] = {
    unsupported64, unsupported64, unsupported64, mcg59_words64, unsupported64,
    unsupported64, unsupported64, raw_words64,   raw_words64,   unsupported64,
    unsupported64, unsupported64, sfmt_words64,  raw_words64,
};

// The row of the stream's record index; user-registered generators (index 14
// and above) and the legacy Sobol and Niederreiter records (277, 278) have
// none.
template <typename Kernel, size_t N>
Kernel bits_kernel(const JoxStream* stream, const Kernel (&table)[N], Kernel unsupported) {
  int32_t index = 0, sub = 0;
  __joxGetBrngBaseOffset(stream->id, &index, &sub);
  return index >= 0 && index < static_cast<int32_t>(N) ? table[index] : unsupported;
}

}  // namespace

extern "C" {

QOR_API int32_t _joxiRngUniform(int32_t, JoxStream* stream, int32_t n, int32_t* r, int32_t a,
                                int32_t b) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  if (n < 1) return JOX_RNG_STATUS_OK;
  alignas(32) double buffer[kIntegerBlock];
  const double lower = a, upper = b;
  // The values a draw between a and b can floor to. A caller's stream can
  // hand out numbers outside [0, 1), or numbers that are not numbers: those
  // are taken to the nearer end, and one that is not a number to the lower,
  // so that no value outside the i32 range is ever converted.
  const double least = a < b ? lower : upper, most = a < b ? upper : lower;
  int32_t status = JOX_RNG_STATUS_OK;
  for (int64_t k = 0; k < n; k += kIntegerBlock) {
    const int32_t m = static_cast<int32_t>(n - k < kIntegerBlock ? n - k : kIntegerBlock);
    status = uniform(stream, m, buffer, lower, upper);
    if (status < 0) return status;
    for (int32_t i = 0; i < m; ++i) {
      double x = std::floor(buffer[i]);
      if (!(x >= least && x <= most)) x = x > most ? most : least;
      int32_t value = static_cast<int32_t>(x);
      // The double uniform rounds to b itself when |a| is much larger than
      // b - a; the result stays in [a, b).
      if (value == b && a < b) value = b - 1;
      r[k + i] = value;
    }
  }
  return status;
}

QOR_API int32_t _joxiRngUniformBits(int32_t method, JoxStream* stream, int32_t n, uint32_t* r) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  return raw_units(method, stream, n, r);
}

QOR_API int32_t _joxiRngUniformBits32(int32_t method, JoxStream* stream, int32_t n, uint32_t* r) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  return bits_kernel(stream, kBits32Kernels, unsupported32)(method, stream, n, r);
}

QOR_API int32_t _joxiRngUniformBits64(int32_t method, JoxStream* stream, int32_t n, uint64_t* r) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  return bits_kernel(stream, kBits64Kernels, unsupported64)(method, stream, n, r);
}

}  // extern "C"
