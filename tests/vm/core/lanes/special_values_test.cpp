// The special results of vm/core/lanes/special_values.h: each gives the value
// IEEE arithmetic gives the operation it names and raises exactly its flags,
// in MXCSR for float and double and in the x87 status word for long double
// (and nothing in the other), with the control register at its default and
// with flush-to-zero and denormals-are-zero.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "vm/core/lanes/special_values.h"

namespace {

namespace kernels = qor_vm::kernels;

constexpr unsigned kInvalid = 0x01, kDivideByZero = 0x04, kOverflow = 0x08, kUnderflow = 0x10,
                   kInexact = 0x20;

// A result's bytes (10 for a long double: the rest is padding) and the flags
// the call raised in each unit.
struct Outcome {
  unsigned char bytes[16];
  unsigned sse;
  unsigned x87;
};

uint16_t x87_status() {
  uint16_t s;
  __asm__ volatile("fnstsw %0" : "=m"(s));
  return s;
}

template <typename T>
constexpr size_t kBytes = sizeof(T) == 16 ? 10 : sizeof(T);

template <typename T>
Outcome outcome_of(T (*make)(), unsigned control) {
  Outcome o{};
  const unsigned saved = _mm_getcsr();
  __asm__ volatile("fnclex");
  _mm_setcsr(control);
  const T value = make();
  o.sse = _mm_getcsr() & 0x3Fu;
  o.x87 = x87_status() & 0x3Du;  // the exception flags without denormal
  _mm_setcsr(saved);
  __asm__ volatile("fnclex");
  std::memcpy(o.bytes, &value, kBytes<T>);
  return o;
}

// The default NaN of each type (the sign set, the top fraction bit alone),
// built from its bits.
float default_nan_float() {
  const uint32_t b = 0xFFC00000u;
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
double default_nan_double() {
  const uint64_t b = 0xFFF8000000000000ull;
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
long double default_nan_extended() {
  const unsigned char b[16] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
  long double v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

template <typename T, T (*F)()>
T call() {
  return F();
}
template <typename T, T (*F)(bool), bool Negative>
T call() {
  return F(Negative);
}

// Every helper of type T at the default control word and with flush-to-zero
// and denormals-are-zero (which change neither value nor flags here).
template <typename T>
void check_type(const std::string& type, T nan) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  struct Row {
    const char* what;
    T (*make)();
    T want;
    unsigned flags;
  };
  const Row rows[] = {
      {"invalid_nan", call<T, kernels::invalid_nan<T>>, nan, kInvalid},
      {"divided_by_zero_inf(+)", call<T, kernels::divided_by_zero_inf<T>, false>, inf, kDivideByZero},
      {"divided_by_zero_inf(-)", call<T, kernels::divided_by_zero_inf<T>, true>, -inf, kDivideByZero},
      {"overflowed_inf(+)", call<T, kernels::overflowed_inf<T>, false>, inf, kOverflow | kInexact},
      {"overflowed_inf(-)", call<T, kernels::overflowed_inf<T>, true>, -inf, kOverflow | kInexact},
      {"underflowed_zero(+)", call<T, kernels::underflowed_zero<T>, false>, T(0), kUnderflow | kInexact},
      {"underflowed_zero(-)", call<T, kernels::underflowed_zero<T>, true>, -T(0), kUnderflow | kInexact},
  };
  for (const Row& r : rows) {
    for (unsigned control : {0x1F80u, 0x1F80u | 0x8000u | 0x0040u}) {
      const Outcome o = outcome_of<T>(r.make, control);
      const std::string where = type + " " + r.what + (control & 0x8000u ? " (flush to zero)" : "");
      unsigned char want[16] = {};
      std::memcpy(want, &r.want, kBytes<T>);
      EXPECT_EQ(std::memcmp(o.bytes, want, kBytes<T>), 0) << where << ": wrong value";
      const bool x87 = sizeof(T) == 16;
      EXPECT_EQ(x87 ? o.x87 : o.sse, r.flags) << where;
      EXPECT_EQ(x87 ? o.sse : o.x87, 0u) << where << ": flags in the other unit";
    }
  }
}

TEST(VmLanes, SpecialValuesCarryTheirFlags) {
  check_type<float>("float", default_nan_float());
  check_type<double>("double", default_nan_double());
  check_type<long double>("long double", default_nan_extended());
}

}  // namespace
