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

}  // namespace qor_test
