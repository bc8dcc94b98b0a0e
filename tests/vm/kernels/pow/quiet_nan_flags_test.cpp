// The invalid-operation flag the caller sees after a call with NaN elements:
// a quiet NaN raises nothing (IEEE arithmetic on it is silent, so the flag
// keeps meaning a real invalid operation), a signalling NaN raises invalid.
// Each case puts one special element (or pair) at every position of calls of
// several lengths (single elements, steps of eight, tails), the other elements
// ordinary values with exact results, and checks the flag, the special
// element's result and the others' results. The caller's control register is
// at its default, so the kernels load nothing and their flags stay with it.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

template <typename T>
using Binary = void (*)(int32_t, const T*, const T*, T*);
template <typename T>
using Unary = void (*)(int32_t, const T*, T*);

template <typename T>
T quiet_nan(bool negative, bool payload) {
  if constexpr (sizeof(T) == 4) {
    return qor_test::float_from_bits((negative ? 0xFFC00000u : 0x7FC00000u) | (payload ? 0x12345u : 0u));
  } else {
    return from_bits((negative ? 0xFFF8000000000000ull : 0x7FF8000000000000ull) | (payload ? 0x123456789ull : 0u));
  }
}
template <typename T>
T signalling_nan() {
  if constexpr (sizeof(T) == 4) return qor_test::float_from_bits(0x7FA00000u);
  else return from_bits(0x7FF4000000000000ull);
}


enum class Want { kNan, kPlusInf };

template <typename T>
struct PairCase {
  T x, y;
  Want want;
  bool invalid;
  const char* why;
};

// The cases of both hypotenuses. The ordinary pairs are (3, 4), whose
// result 5 every slot gives within 2^-10.
template <typename T>
std::vector<PairCase<T>> hypot_cases() {
  const T inf = std::numeric_limits<T>::infinity();
  const T big = std::numeric_limits<T>::max();
  const T one_and_half = T(1.5), zero = T(0);
  return {
      {quiet_nan<T>(false, false), one_and_half, Want::kNan, false, "quiet NaN first"},
      {one_and_half, quiet_nan<T>(true, false), Want::kNan, false, "negative quiet NaN second"},
      {quiet_nan<T>(false, true), quiet_nan<T>(true, true), Want::kNan, false, "two quiet NaNs with payloads"},
      {quiet_nan<T>(false, false), inf, Want::kPlusInf, false, "quiet NaN against +inf"},
      {-inf, quiet_nan<T>(true, false), Want::kPlusInf, false, "-inf against a quiet NaN"},
      {quiet_nan<T>(false, false), zero, Want::kNan, false, "quiet NaN against zero"},
      {big, quiet_nan<T>(false, false), Want::kNan, false, "quiet NaN against the largest number"},
      {signalling_nan<T>(), one_and_half, Want::kNan, true, "signalling NaN first"},
      {one_and_half, signalling_nan<T>(), Want::kNan, true, "signalling NaN second"},
      {inf, signalling_nan<T>(), Want::kNan, true, "signalling NaN against +inf"},
      {quiet_nan<T>(false, false), signalling_nan<T>(), Want::kNan, true, "quiet and signalling NaN"},
  };
}

template <typename T>
void check_pairs(const char* name, Binary<T> const* table, const std::vector<PairCase<T>>& cases, T x0, T y0,
                 T r0) {
  for (const auto& c : cases) {
    for (int slot = 0; slot < 3; ++slot) {
      for (int32_t n : {1, 3, 8, 16, 21, 40}) {
        for (int32_t pos = 0; pos < n; ++pos) {
          std::vector<T> a(n, x0), b(n, y0), r(n, T{7});
          a[pos] = c.x;
          b[pos] = c.y;
          std::feclearexcept(FE_ALL_EXCEPT);
          table[slot](n, a.data(), b.data(), r.data());
          const bool invalid = std::fetestexcept(FE_INVALID) != 0;
          const std::string where = std::string(name) + " " + slot_name(slot) + " " + c.why +
                                    " n=" + std::to_string(n) + " at " + std::to_string(pos);
          ASSERT_EQ(invalid, c.invalid) << where;
          if (c.want == Want::kNan) EXPECT_TRUE(std::isnan(r[pos])) << where;
          else EXPECT_EQ(r[pos], std::numeric_limits<T>::infinity()) << where;
          for (int32_t i = 0; i < n; ++i)
            if (i != pos) {
              ASSERT_NEAR(r[i], r0, r0 * T(0x1p-10)) << where << ", element " << i;
            }
        }
      }
    }
  }
}

TEST(PowQuietNanFlags, FloatHypotenuse) {
  ReportCapture capture;
  check_pairs<float>("sHypot", qor_zam_kernel_sHypot_ttab, hypot_cases<float>(), 3.0f, 4.0f, 5.0f);
  EXPECT_TRUE(reports().empty());
}

TEST(PowQuietNanFlags, DoubleHypotenuse) {
  ReportCapture capture;
  check_pairs<double>("dHypot", qor_zam_kernel_dHypot_ttab, hypot_cases<double>(), 3.0, 4.0, 5.0);
  EXPECT_TRUE(reports().empty());
}

// A quiet NaN does not hide an invalid flag raised for something else: a
// signalling NaN elsewhere in the call (before or after it, in the same step
// or another), or a flag the caller had set before the call.
template <typename T>
void check_quiet_nan_keeps_other_invalid(const char* name, Binary<T> const* table) {
  const T quiet = quiet_nan<T>(false, false), signalling = signalling_nan<T>();
  for (int slot = 0; slot < 3; ++slot) {
    for (int32_t n : {8, 16, 24}) {
      for (int32_t q = 0; q < n; ++q) {
        for (int32_t s = -1; s < n; ++s) {
          if (s == q) continue;
          std::vector<T> a(n, T(3)), b(n, T(4)), r(n, T(7));
          a[q] = quiet;
          if (s >= 0) b[s] = signalling;
          std::feclearexcept(FE_ALL_EXCEPT);
          if (s < 0) std::feraiseexcept(FE_INVALID);
          table[slot](n, a.data(), b.data(), r.data());
          ASSERT_TRUE(std::fetestexcept(FE_INVALID) != 0)
              << name << " " << slot_name(slot) << " n=" << n << " quiet NaN at " << q
              << (s < 0 ? ", invalid set before the call" : ", signalling NaN at ") << (s < 0 ? "" : std::to_string(s));
          EXPECT_TRUE(std::isnan(r[q]));
          if (s >= 0) {
            EXPECT_TRUE(std::isnan(r[s]));
          }
        }
      }
    }
  }
}

TEST(PowQuietNanFlags, HypotenuseKeepsOtherInvalidFlags) {
  ReportCapture capture;
  check_quiet_nan_keeps_other_invalid<float>("sHypot", qor_zam_kernel_sHypot_ttab);
  check_quiet_nan_keeps_other_invalid<double>("dHypot", qor_zam_kernel_dHypot_ttab);
}

// One-argument kernels: a quiet NaN among ordinary arguments leaves no
// invalid flag and gives a NaN; a zero is still reported as a pole and a
// negative argument of the square-root inverse as a domain error, at their
// positions. The ordinary arguments are small enough that a group's copy
// rescaled for subnormals (times 2^126) stays finite: larger ones raise
// flags of their own there.
struct UnaryCase {
  const char* name;
  Unary<float> const* table;
  float ordinary, result;  // result within 2^-10 relative in every slot
  float special;
  int status;  // expected report of the special element, 0 for none
  bool nan;    // the special element's result is a NaN
};

TEST(PowQuietNanFlags, FloatInverseRoots) {
  const UnaryCase cases[] = {
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, quiet_nan<float>(false, false), 0, true},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, quiet_nan<float>(true, true), 0, true},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, -0.0f, ZAM_STATUS_SING, false},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, -2.0f, ZAM_STATUS_ERRDOM, true},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, -INFINITY, ZAM_STATUS_ERRDOM, true},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, -FLT_TRUE_MIN, ZAM_STATUS_ERRDOM, true},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, 4.0f, 0.5f, FLT_TRUE_MIN, 0, false},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, 0.125f, 2.0f, quiet_nan<float>(false, false), 0, true},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, 0.125f, 2.0f, quiet_nan<float>(true, true), 0, true},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, 0.125f, 2.0f, -0.0f, ZAM_STATUS_SING, false},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, 0.125f, 2.0f, -FLT_TRUE_MIN, 0, false},
  };
  for (const UnaryCase& c : cases) {
    for (int slot = 0; slot < 3; ++slot) {
      for (int32_t n : {1, 5, 8, 16, 21, 40}) {
        for (int32_t pos = 0; pos < n; ++pos) {
          ReportCapture capture;
          std::vector<float> a(n, c.ordinary), r(n, 7.0f);
          a[pos] = c.special;
          std::feclearexcept(FE_ALL_EXCEPT);
          c.table[slot](n, a.data(), r.data());
          const bool invalid = std::fetestexcept(FE_INVALID) != 0;
          const std::string where = std::string(c.name) + " " + slot_name(slot) + " special " +
                                    std::to_string(c.special) + " n=" + std::to_string(n) + " at " +
                                    std::to_string(pos);
          if (std::isnan(c.special)) {
            ASSERT_FALSE(invalid) << where;
          }
          EXPECT_EQ(std::isnan(r[pos]), c.nan) << where;
          for (int32_t i = 0; i < n; ++i)
            if (i != pos) {
              ASSERT_NEAR(r[i], c.result, c.result * 0x1p-10f) << where << ", element " << i;
            }
          if (c.status == 0) {
            EXPECT_TRUE(reports().empty()) << where;
          } else {
            ASSERT_EQ(reports().size(), 1u) << where;
            EXPECT_EQ(reports()[0].status, c.status) << where;
            EXPECT_EQ(reports()[0].index, pos) << where;
          }
        }
      }
    }
  }
}

}  // namespace
