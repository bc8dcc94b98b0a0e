// The exception flags the inverse trigonometric kernels leave with a caller
// whose control register needs no change (so the kernel loads nothing and
// its flags stay), for arguments whose results are all finite: invalid,
// overflow and divide-by-zero must stay clear (inexact, underflow and
// denormal may be set). The arguments are the edges of the vector formulas'
// ranges (|x| = 1 for arc cosine and arc sine; zeros, subnormals, the
// largest magnitudes and infinities for the arc tangents), each alone and
// among ordinary neighbours, at n = 1, 4, 5, 16 and 37, first, in the middle
// and last, at an aligned and a misaligned start. Every result is checked
// against MPFR within its slot's declared bound.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

struct Family {
  const char* name;
  bool is_double;
  bool binary;
  const void* const* table;
  qor_test::MpfrUnary unary;
};

const Family kAcosD{"dAcos", true, false, reinterpret_cast<const void* const*>(qor_zam_kernel_dAcos_ttab), mpfr_acos};
const Family kAcosS{"sAcos", false, false, reinterpret_cast<const void* const*>(qor_zam_kernel_sAcos_ttab), mpfr_acos};
const Family kAsinD{"dAsin", true, false, reinterpret_cast<const void* const*>(qor_zam_kernel_dAsin_ttab), mpfr_asin};
const Family kAsinS{"sAsin", false, false, reinterpret_cast<const void* const*>(qor_zam_kernel_sAsin_ttab), mpfr_asin};
const Family kAtanD{"dAtan", true, false, reinterpret_cast<const void* const*>(qor_zam_kernel_dAtan_ttab), mpfr_atan};
const Family kAtanS{"sAtan", false, false, reinterpret_cast<const void* const*>(qor_zam_kernel_sAtan_ttab), mpfr_atan};
const Family kAtan2D{"dAtan2", true, true, reinterpret_cast<const void* const*>(qor_zam_kernel_dAtan2_ttab), nullptr};
const Family kAtan2S{"sAtan2", false, true, reinterpret_cast<const void* const*>(qor_zam_kernel_sAtan2_ttab), nullptr};

// One special element: y (the only argument of a unary family) and, for
// the two-argument families, x; NAN in x means "an ordinary neighbour".
struct Case {
  const Family* family;
  double y, x;
  const char* what;
};

constexpr double kDmin = 4.9406564584124654e-324;
constexpr float kFmin = 1.4012984643248171e-45f;
constexpr double kInf = INFINITY;

const Case kCases[] = {
    // |x| = 1: the square root of 1 - |x| is 0 in the reflected form.
    {&kAcosD, 1.0, NAN, "1"},
    {&kAcosD, -1.0, NAN, "-1"},
    {&kAsinD, 1.0, NAN, "1"},
    {&kAsinD, -1.0, NAN, "-1"},
    {&kAcosS, 1.0, NAN, "1"},
    {&kAcosS, -1.0, NAN, "-1"},
    {&kAsinS, 1.0, NAN, "1"},
    {&kAsinS, -1.0, NAN, "-1"},
    // The reciprocal of a zero or a subnormal in a branch the result does not
    // take; the largest magnitudes and the infinities for completeness.
    {&kAtanD, 0.0, NAN, "+0"},
    {&kAtanD, -0.0, NAN, "-0"},
    {&kAtanD, kDmin, NAN, "smallest subnormal"},
    {&kAtanD, -1e-320, NAN, "-1e-320"},
    {&kAtanD, DBL_MAX, NAN, "largest"},
    {&kAtanD, -kInf, NAN, "-inf"},
    {&kAtanS, 0.0, NAN, "+0"},
    {&kAtanS, -0.0, NAN, "-0"},
    {&kAtanS, kFmin, NAN, "smallest subnormal"},
    {&kAtanS, FLT_MAX, NAN, "largest"},
    {&kAtanS, kInf, NAN, "+inf"},
    // Lanes the two-argument formulas do not take (the scalar routine's
    // results), in y, in x or in both.
    {&kAtan2D, 1.3482698511467369e+308, NAN, "huge y"},
    {&kAtan2D, NAN, -DBL_MAX, "-largest x"},
    {&kAtan2D, DBL_MAX, DBL_MAX, "largest y and x"},
    {&kAtan2D, -DBL_MAX, 1e-300, "-largest y, tiny x"},
    {&kAtan2D, kDmin, NAN, "subnormal y"},
    {&kAtan2D, NAN, 1e-320, "subnormal x"},
    {&kAtan2D, kDmin, -kDmin, "subnormal y and x"},
    {&kAtan2D, 0.0, NAN, "+0 y"},
    {&kAtan2D, NAN, -0.0, "-0 x"},
    {&kAtan2D, 0.0, 0.0, "+0 y and x"},
    {&kAtan2D, -0.0, -0.0, "-0 y and x"},
    {&kAtan2D, kInf, NAN, "+inf y"},
    {&kAtan2D, NAN, -kInf, "-inf x"},
    {&kAtan2D, kInf, -kInf, "+inf y, -inf x"},
    {&kAtan2S, 3.4028234663852886e+38, NAN, "largest y"},
    {&kAtan2S, NAN, -3.0000000054977558e+38, "huge x"},
    {&kAtan2S, 2.5000000721894951e+38, 3.4028234663852886e+38, "huge y and x"},
    {&kAtan2S, kFmin, NAN, "subnormal y"},
    {&kAtan2S, NAN, 9.9999461011147596e-41, "subnormal x"},
    {&kAtan2S, -1.0999999565761737e-38, 1e-39, "tiny y, subnormal x"},
    {&kAtan2S, 0.0, NAN, "+0 y"},
    {&kAtan2S, NAN, -0.0, "-0 x"},
    {&kAtan2S, -0.0, 0.0, "-0 y, +0 x"},
    {&kAtan2S, -kInf, NAN, "-inf y"},
    {&kAtan2S, NAN, kInf, "+inf x"},
    {&kAtan2S, kInf, kInf, "+inf y and x"},
};

constexpr int kSpurious = FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO;

std::string flag_names(int f) {
  std::string s;
  if (f & FE_INVALID) s += " invalid";
  if (f & FE_OVERFLOW) s += " overflow";
  if (f & FE_DIVBYZERO) s += " divide-by-zero";
  return s;
}

// Ordinary neighbours: y in [0.3, 0.66), x in [0.45, 0.65), both signs.
double neighbour_y(int32_t i) { return (i % 3 == 2 ? -1 : 1) * (0.3 + 0.01 * (i % 37)); }
double neighbour_x(int32_t i) { return (i % 5 == 4 ? -1 : 1) * (0.45 + 0.007 * (i % 29)); }

// One call; the flags raised, with every result's error against MPFR above
// the slot's bound appended to `failures`.
template <typename T>
int run(const Case& c, int slot, int32_t n, int32_t pos, int32_t offset, double bound, std::string& failures) {
  std::vector<T> store_y(n + 8), store_x(n + 8), store_r(n + 8);
  auto at = [&](std::vector<T>& v) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(v.data());
    return v.data() + ((16 - p % 16) % 16) / sizeof(T) + offset;
  };
  T* y = at(store_y);
  T* x = at(store_x);
  T* r = at(store_r);
  for (int32_t i = 0; i < n; ++i) {
    y[i] = static_cast<T>(neighbour_y(i));
    x[i] = static_cast<T>(neighbour_x(i));
  }
  if (!std::isnan(c.y)) y[pos] = static_cast<T>(c.y);
  if (!std::isnan(c.x)) x[pos] = static_cast<T>(c.x);
  const void* fn = c.family->table[slot];
  std::feclearexcept(FE_ALL_EXCEPT);
  if (c.family->binary) {
    reinterpret_cast<void (*)(int32_t, const T*, const T*, T*)>(const_cast<void*>(fn))(n, y, x, r);
  } else {
    reinterpret_cast<void (*)(int32_t, const T*, T*)>(const_cast<void*>(fn))(n, y, r);
  }
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  for (int32_t i = 0; i < n; ++i) {
    const double err = c.family->binary ? qor_test::ulp_error_binary(r[i], y[i], x[i], mpfr_atan2)
                                        : qor_test::ulp_error_unary(r[i], y[i], c.family->unary);
    if (!(err <= bound)) {
      failures += std::string(c.family->name) + " slot " + std::to_string(slot) + " " + c.what + " n=" +
                  std::to_string(n) + " pos " + std::to_string(pos) + ": element " + std::to_string(i) + " error " +
                  std::to_string(err) + " ulps\n";
    }
  }
  return raised;
}

TEST(InvtrigFiniteFlags, NoInvalidOverflowOrDivideByZeroForFiniteResults) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  std::string failures;
  for (const Case& c : kCases) {
    const double(&bounds)[3] = declared_slot_ulps(c.family->name);
    for (int slot = 0; slot < 3; ++slot)
      for (int32_t n : {1, 4, 5, 16, 37})
        for (int32_t pos : {0, n / 2, n - 1})
          for (int32_t offset : {0, 1}) {
            const int raised = c.family->is_double ? run<double>(c, slot, n, pos, offset, bounds[slot], failures)
                                                   : run<float>(c, slot, n, pos, offset, bounds[slot], failures);
            if (raised & kSpurious) {
              failures += std::string(c.family->name) + " slot " + std::to_string(slot) + " " + c.what + " n=" +
                          std::to_string(n) + " pos " + std::to_string(pos) + " offset " + std::to_string(offset) +
                          ":" + flag_names(raised & kSpurious) + "\n";
            }
          }
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
