/*
 * Supplies the checksum with inputs that come out bit for bit the same in each run, and with the
 * register states to compute them under. The two special lists are built once, on first use;
 * mixed() copies the list of its type to the front and fills the rest from a seeded generator.
 * Because the filling starts where the list ends, an insertion in a list also moves the generated
 * values and the kinds they get. The register helpers act on the calling thread and restore
 * nothing, so a caller that needs the old words has to read them first.
 */
#include "tools/checksum/input_set.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>

#include "tools/checksum/xorshift.h"

namespace qor_checksum {

const std::vector<double>& special_doubles() {
  static const std::vector<double> values = [] {
    const double pi = 3.141592653589793;
    // The NaNs are given as bits because a plain literal carries neither a payload nor a clear
    // quiet bit: 0x7ff0000000000001 has bit 51 clear and is signalling, 0x7ff8000000012345 has it
    // set and is quiet.
    std::vector<double> v = {
        0.0, -0.0, from_bits<double>(uint64_t{1}), -from_bits<double>(uint64_t{1}),
        from_bits<double>(uint64_t{0x000fffffffffffff}), DBL_MIN, -DBL_MIN, DBL_MIN * 0.5,
        1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, 0.1, -0.1, 10.0, 100.0, 1e-300, -1e-300, 1e300, -1e300,
        DBL_MAX, -DBL_MAX, DBL_EPSILON, 1.0 + DBL_EPSILON, 1.0 - DBL_EPSILON / 2,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        from_bits<double>(uint64_t{0x7ff0000000000001}), from_bits<double>(uint64_t{0x7ff8000000012345}),
        from_bits<double>(uint64_t{0xfff4000000000001}),
        // Exponentials: overflow and underflow thresholds, double and float.
        709.782712893384, 709.79, 710.0, -708.3964185322641, -745.1332191019411, -745.14, -746.0,
        88.72283935546875, 88.8, -87.33654475, -103.97208404541016, -104.0, 1e-20, -1e-20,
        // Logarithms near 1, log1p near -1.
        1.0 + 1e-10, 1.0 - 1e-10, -0.9999999999, -1.0 + DBL_EPSILON,
        // Trigonometric reduction: multiples of pi, huge arguments.
        pi, -pi, pi / 2, pi / 4, 2 * pi, 3 * pi / 4, 1e5, 1048576.0 * pi, 1e9, 1e15, 1e22, 1e200,
        5.0e-324 * 1e10, 0x1p1023, -0x1p1000,
        // Integers and half-integers, around the rounding functions' edges.
        1.5, 2.5, -2.5, 0.49999999999999994, 4503599627370496.0, 4503599627370495.5, -4503599627370497.0,
        9007199254740992.0, 2147483647.5, -2147483648.5,
        // Gamma functions: poles, tiny arguments, overflow.
        -1.0, -2.5, -170.5, 1e-310, 170.6, 171.7, 171.625, 1e-5,
        // Inverse functions' domains.
        1.0 - 1e-16, 0.9999999, -0.9999999, 1e-300 * 1e-10, 0.999999999999, 2.0 - 1e-12, 1.9999999999999998,
        // Hyperbolic and inverse hyperbolic edges.
        0.9999999999, -0.9999999999, 1.0000000001, 22.0, 355.0, -355.0, 1e-8, 19.0625,
    };
    return v;
  }();
  return values;
}

const std::vector<float>& special_floats() {
  static const std::vector<float> values = [] {
    const float pi = 3.14159265f;
    std::vector<float> v = {
        0.0f, -0.0f, from_bits<float>(uint32_t{1}), -from_bits<float>(uint32_t{1}),
        from_bits<float>(uint32_t{0x007fffff}), FLT_MIN, -FLT_MIN, FLT_MIN * 0.5f,
        1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -2.0f, 3.0f, 0.1f, -0.1f, 10.0f, 100.0f, 1e-30f, -1e-30f, 1e30f,
        -1e30f, FLT_MAX, -FLT_MAX, FLT_EPSILON, 1.0f + FLT_EPSILON, 1.0f - FLT_EPSILON / 2,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        from_bits<float>(uint32_t{0x7f800001}), from_bits<float>(uint32_t{0x7fc01234}),
        from_bits<float>(uint32_t{0xffa00001}),
        88.72283935546875f, 88.8f, 89.0f, -87.33654475f, -103.97208404541016f, -104.0f, -110.0f, 1e-10f,
        -1e-10f, 1.0f + 1e-6f, 1.0f - 1e-6f, -0.9999999f, pi, -pi, pi / 2, pi / 4, 2 * pi, 1e5f,
        1048576.0f * pi, 1e9f, 1e15f, 1e22f, 1e38f, 0x1p127f, -0x1p120f,
        1.5f, 2.5f, -2.5f, 0.49999997f, 8388608.0f, 8388607.5f, -8388609.0f, 16777216.0f,
        -1.0f, -2.5f, -30.5f, 1e-40f, 35.04f, 35.1f, 34.5f, 1e-5f,
        1.0f - 1e-7f, 0.9999f, -0.9999f, 1.9999999f, 0.99999994f, -0.99999994f, 1.0000001f, 9.0f,
        89.5f, -89.5f, 1e-4f, 7.9375f,
    };
    return v;
  }();
  return values;
}

template <typename T>
std::vector<T> mixed(size_t count, uint64_t seed) {
  std::vector<T> v;
  if constexpr (sizeof(T) == 8) v = special_doubles();
  else v = special_floats();
  // The 1 keeps seed 0 from handing the generator a zero, a state that a xorshift never leaves.
  Xorshift g{seed * 0x9e3779b97f4a7c15ull + 1};
  const int top = sizeof(T) == 8 ? 1023 : 127;
  for (size_t i = v.size(); v.size() < count; ++i) {
    // u and sign are drawn on every pass, even for the kinds that ignore sign, and the last four
    // kinds draw once more in the switch. Moving or dropping a draw changes the values after it.
    const double u = g.unit();
    const double sign = (g.next() >> 63) != 0 ? -1.0 : 1.0;
    double x = 0;
    switch (i % 8) {
      case 0: x = 2 * u - 1; break;
      case 1: x = u; break;
      case 2: x = 20 * u - 10; break;
      case 3: x = 2000 * u - 1000; break;
      case 4: x = sign * std::ldexp(1.0 + u, static_cast<int>(g.next() % 25) - 12); break;
      // For double the remainder runs from 0 to 2046, which makes exponents from -1023 to 1023;
      // the lowest one reaches the subnormals.
      case 5: x = sign * std::ldexp(1.0 + u, static_cast<int>(g.next() % (2 * top + 1)) - top); break;
      case 6: x = sign * 0.5 * static_cast<double>(g.next() % 2001); break;
      default: x = 1.0 + sign * std::ldexp(u, -static_cast<int>(g.next() % 40)); break;
    }
    v.push_back(static_cast<T>(x));
  }
  // This cuts only when count is below the length of the special list, in which case the loop
  // above has not run.
  v.resize(count);
  return v;
}
// The template's body is visible in this source alone, so a further element type needs its own
// line here or its callers fail to link.
template std::vector<double> mixed<double>(size_t, uint64_t);
template std::vector<float> mixed<float>(size_t, uint64_t);

// Each row after plain changes one column. In the MXCSR, 0x9F80 adds bit 15 to 0x1F80, 0x1FC0 adds
// bit 6, and 0x7F80 sets the rounding bits 13 and 14.
const Environment kEnvironments[] = {
    {"plain", 0x141002, 0x1F80, 0x037F},      {"flush", 0x281002, 0x1F80, 0x037F},
    {"caller-ftz", 0x141002, 0x9F80, 0x037F}, {"caller-daz", 0x141002, 0x1FC0, 0x037F},
    {"toward-zero", 0x141002, 0x7F80, 0x037F}, {"x87-53", 0x141002, 0x1F80, 0x027F},
};
const int kEnvironmentCount = static_cast<int>(sizeof(kEnvironments) / sizeof(kEnvironments[0]));

// The compiler does not know that this changes arithmetic. The volatile asm, the memory clobber
// and the real call keep loads and stores from crossing it. A reserved bit in value makes ldmxcsr
// fault.
__attribute__((noinline)) void set_mxcsr(uint32_t value) {
  __asm__ __volatile__("ldmxcsr %0" : : "m"(value) : "memory");
}
// The low six bits are sticky exception flags, so after an inexact result 0x1F80 can read back as
// 0x1FA0.
__attribute__((noinline)) uint32_t get_mxcsr() {
  uint32_t value;
  __asm__ __volatile__("stmxcsr %0" : "=m"(value) : : "memory");
  return value;
}
__attribute__((noinline)) void set_x87_control(uint16_t value) {
  __asm__ __volatile__("fldcw %0" : : "m"(value) : "memory");
}
__attribute__((noinline)) uint16_t get_x87_control() {
  uint16_t value;
  __asm__ __volatile__("fnstcw %0" : "=m"(value) : : "memory");
  return value;
}
__attribute__((noinline)) uint16_t get_x87_status() {
  uint16_t value;
  __asm__ __volatile__("fnstsw %0" : "=m"(value) : : "memory");
  return value;
}
__attribute__((noinline)) void clear_x87_flags() { __asm__ __volatile__("fnclex" : : : "memory"); }

template <>
double special_in_turn<double>(size_t k) {
  // The order matches the float table, so a given k yields the same kind in both precisions; k =
  // 10 wraps to 2, the NaN with a payload.
  constexpr uint64_t kBits[] = {
      0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff80000deadb000ull, 0x7ff0000000000000ull,
      0xfff0000000000000ull, 0x0000000000000000ull, 0x8000000000000000ull, 0x000000000000beefull,
  };
  return from_bits<double>(kBits[k % std::size(kBits)]);
}

template <>
float special_in_turn<float>(size_t k) {
  constexpr uint32_t kBits[] = {
      0x7fc00000u, 0xffc00000u, 0x7fc0dea0u, 0x7f800000u, 0xff800000u, 0x00000000u, 0x80000000u, 0x0000beefu,
  };
  return from_bits<float>(kBits[k % std::size(kBits)]);
}

}  // namespace qor_checksum
