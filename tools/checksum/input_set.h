// The fixed input set of the checksum: special values of both precisions,
// mixed arrays (the special values first, then values of every kind: the
// unit interval, everyday magnitudes, random exponents over the whole range,
// integers and half-integers), and the mode environments under which the
// vector-math kernels give different results.
//
// The set is data with a small interface (special_doubles(),
// special_floats(), mixed<T>(count, seed), kEnvironments), so that any other
// digest of the kernels (a build with another compiler, a fuzzing build) can
// take the same inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor_checksum {

// Zeros, subnormals, the edges of the normal range, small integers and
// fractions, the thresholds where exponentials, logarithms and the gamma
// functions change path, reduction bounds and huge arguments of the
// trigonometric kernels, the edges of the inverse error functions'
// domains, infinities and NaNs (quiet, signalling, with payloads, negative).
const std::vector<double>& special_doubles();
const std::vector<float>& special_floats();

// count values: the special values of the type, then values drawn with a
// fixed generator from `seed`, by kind in turn: uniform in [-1, 1], in
// [0, 1], in [-10, 10], in [-1000, 1000], a random exponent in [-12, 12], a
// random exponent over the type's whole range, an integer or half-integer,
// and a value near 1.
template <typename T>
std::vector<T> mixed(size_t count, uint64_t seed);

// The values that the problems "with specials" of the other components write
// over their smooth data, k-th in turn (cyclic): quiet NaNs of both signs, one
// with a payload, both infinities, both zeros and a subnormal. A change in
// which operand an addition or a product keeps shows in the NaNs' signs and
// payloads of the results.
template <typename T>
T special_in_turn(size_t k);

// A vector-math environment: the thread's mode word, the caller's MXCSR and
// the caller's x87 control word.
struct Environment {
  const char* name;
  uint32_t mode;
  uint32_t mxcsr;
  uint16_t x87;
};
// plain, flush (the mode's denormal flushing), caller-ftz, caller-daz (the
// caller's own flush-to-zero and denormals-are-zero bits), toward-zero (the
// caller's rounding), x87-53 (the caller's x87 precision of 53 bits). Every
// mode word names its denormal field (keep or flush) and the callback as
// error handling: the mode call leaves fields without bits as they were.
extern const Environment kEnvironments[];
extern const int kEnvironmentCount;

// The control registers, set and read in helpers that are not inlined; the
// x87 status word's exception flags read and cleared.
void set_mxcsr(uint32_t value);
uint32_t get_mxcsr();
void set_x87_control(uint16_t value);
uint16_t get_x87_control();
uint16_t get_x87_status();
void clear_x87_flags();

}  // namespace qor_checksum
