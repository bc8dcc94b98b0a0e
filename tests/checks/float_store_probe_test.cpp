// The configure-time probe of the float store rounding fault, kept honest:
// the minimal case compiled here with the flags the probe compiled it with
// shows the fault exactly when the probe recorded it, and compiled with the
// library's flags it keeps every rounding.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qor_build_probes.h"

extern "C" void qor_float_store_with_library_flags(double* a);
extern "C" void qor_float_store_with_probed_flags(double* a);

namespace {

// 3 v rounded to double, then to float, by MPFR.
double product_rounded_to_float(double v) {
  mpfr_t p, f;
  mpfr_init2(p, 53);
  mpfr_init2(f, 24);
  mpfr_set_d(p, v, MPFR_RNDN);
  mpfr_mul_ui(p, p, 3, MPFR_RNDN);
  mpfr_set(f, p, MPFR_RNDN);
  const double out = mpfr_get_d(f, MPFR_RNDN);
  mpfr_clears(p, f, static_cast<mpfr_ptr>(nullptr));
  return out;
}

bool case_keeps_roundings(void (*run_case)(double*), double x, double y) {
  double a[2] = {x, y};
  run_case(a);
  return a[0] == product_rounded_to_float(x) && a[1] == product_rounded_to_float(y);
}

TEST(FloatStoreProbe, FindingMatchesTheCompiler) {
  // The hand-derived case: 1.1 * 3 = 3.3000000000000003, as a float
  // 3.2999999523162842.
  EXPECT_EQ(product_rounded_to_float(1.1), 3.2999999523162842);
  const bool dropped = !case_keeps_roundings(qor_float_store_with_probed_flags, 1.1, 1.1);
  EXPECT_EQ(dropped, QOR_FLOAT_STORE_FAULT == 1)
      << "the probe recorded " << QOR_FLOAT_STORE_FAULT << ", the case compiled with its flags "
      << (dropped ? "drops" : "keeps") << " the roundings";
  EXPECT_EQ(QOR_FLOAT_STORE_FAULT == 1, std::string(QOR_FLOAT_STORE_FLAG) != "") << QOR_FLOAT_STORE_FLAG;
}

TEST(FloatStoreProbe, LibraryFlagsKeepTheRoundings) {
  std::vector<double> args = {1.1, 0.1, -2.7, 1e-30, 3e37, 1.0 / 3.0};
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-120, 120);
  for (int i = 0; i < 2000; ++i) args.push_back(std::ldexp(mantissa(rng), exponent(rng)) * (i % 2 ? -1 : 1));
  for (size_t i = 0; i + 1 < args.size(); ++i)
    EXPECT_TRUE(case_keeps_roundings(qor_float_store_with_library_flags, args[i], args[i + 1]))
        << std::hexfloat << args[i] << ", " << args[i + 1];
}

}  // namespace
