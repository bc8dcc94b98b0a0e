// Bit views of doubles and floats shared by the kernel tests: the raw
// encoding of a value and the value of an encoding.
#pragma once

#include <bit>
#include <cstdint>

namespace qor_test {

inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline double double_from_bits(uint64_t u) { return std::bit_cast<double>(u); }
inline float float_from_bits(uint32_t u) { return std::bit_cast<float>(u); }

// The encoding of v in the element format of the type letter: float for 's',
// double otherwise (the value rounded to float first).
inline uint64_t word_of(char letter, double v) {
  return letter == 's' ? bits(static_cast<float>(v)) : bits(v);
}

}  // namespace qor_test
