// Shared pieces of the power and root kernel tests: bit access, a recorder of
// reported elements, the mode switches the tests need, and accuracy sweeps
// against MPFR.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "tests/support/ulp.h"

// Each test source builds twice: the unit binary runs the POW_TEST cases,
// the binary labelled long (POW_LONG_SWEEPS) only the POW_LONG_TEST sweeps.
#ifdef POW_LONG_SWEEPS
#define POW_TEST(suite, name) [[maybe_unused]] static void suite##_##name##_unit_only()
#define POW_LONG_TEST(suite, name) TEST(suite, name)
#else
#define POW_TEST(suite, name) TEST(suite, name)
#define POW_LONG_TEST(suite, name) [[maybe_unused]] static void suite##_##name##_long_only()
#endif

namespace pow_test {

using qor_test::bits;
inline constexpr auto& from_bits = qor_test::double_from_bits;
inline bool same_bits(double x, double y) { return bits(x) == bits(y); }
inline std::string show(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (0x%016llx)", x, static_cast<unsigned long long>(bits(x)));
  return text;
}
// Equal bit for bit, or both NaN when the NaN's payload is not fixed.
inline bool same_value(double x, double y) { return same_bits(x, y) || (std::isnan(x) && std::isnan(y)); }

inline constexpr double kInf = __builtin_inf();
inline const double kNan = std::nan("");
inline const double kDefaultNan = from_bits(0xFFF8000000000000ull);
inline constexpr double kMinSub = 4.9406564584124654e-324;
inline constexpr double kMinNormal = 2.2250738585072014e-308;
inline constexpr double kMax = 1.7976931348623157e308;

// MPFR references of the root families, each with its inner step carried at
// 20 or more bits beyond the result's precision, so that only the last
// rounding counts.
inline int mpfr_invcbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t c;
  mpfr_init2(c, mpfr_get_prec(r) + 20);
  mpfr_cbrt(c, x, MPFR_RNDN);
  const int inexact = mpfr_ui_div(r, 1, c, rnd);
  mpfr_clear(c);
  return inexact;
}
inline int mpfr_pow2o3(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t s;
  mpfr_init2(s, 2 * mpfr_get_prec(x) + 2);
  mpfr_sqr(s, x, MPFR_RNDN);  // exact
  const int inexact = mpfr_cbrt(r, s, rnd);
  mpfr_clear(s);
  return inexact;
}
inline int mpfr_pow3o2(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t s;
  mpfr_init2(s, mpfr_get_prec(r) + 20);
  mpfr_sqrt(s, x, MPFR_RNDN);  // NaN for a negative x
  const int inexact = mpfr_mul(r, s, x, rnd);
  mpfr_clear(s);
  return inexact;
}

struct Report {
  int32_t status;
  int32_t index;
};

inline std::vector<Report>& reports() {
  static thread_local std::vector<Report> list;
  return list;
}
inline int record_report(ZamErrorContext* context) {
  reports().push_back({context->status, context->index});
  return 0;
}

// While alive: reports go to the recorder (and nowhere else), and the
// denormal field is as asked. Restores the default mode afterwards.
class ReportCapture {
 public:
  explicit ReportCapture(uint32_t denormals = ZAM_DENORMALS_KEEP) {
    _zamSetMode(ZAM_ERRMODE_CALLBACK | ZAM_HA | denormals);
    _zamSetErrorCallBack(record_report);
    reports().clear();
    _zamClearErrStatus();
  }
  ~ReportCapture() {
    _zamClearErrorCallBack();
    _zamSetMode(ZAM_ERRMODE_DEFAULT | ZAM_HA | ZAM_DENORMALS_KEEP);
    _zamClearErrStatus();
  }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;
};

// Slots of a kernel table, named for messages.
inline const char* slot_name(int slot) { return slot == 0 ? "LA" : slot == 1 ? "HA" : "EP"; }

// Random doubles with uniformly distributed exponents in [lo_exp, hi_exp]
// and random fractions, positive (or of random sign when signed_values).
inline std::vector<double> log_uniform(std::mt19937_64& gen, size_t count, int lo_exp, int hi_exp,
                                       bool signed_values = false) {
  std::vector<double> out(count);
  std::uniform_int_distribution<int> exp_dist(lo_exp, hi_exp);
  std::uniform_int_distribution<uint64_t> frac(0, (uint64_t{1} << 52) - 1);
  for (auto& x : out) {
    const int e = exp_dist(gen);
    double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(frac(gen)), -52), e);
    if (signed_values && (gen() & 1)) v = -v;
    x = v;
  }
  return out;
}

// Largest ulp error of kernel results r against f over the arguments.
inline qor_test::UlpRecord unary_errors(const std::vector<double>& a, const std::vector<double>& r,
                                        qor_test::MpfrUnary f) {
  qor_test::UlpRecord record;
  for (size_t i = 0; i < a.size(); ++i) record.add(qor_test::ulp_error_unary(r[i], a[i], f), a[i]);
  return record;
}

// pow(x, +-0) and pow(+1, y) with a NaN operand (x, y), a signalling one
// included, in one slot: the pair in the middle of n pairs (1.5, 2) through
// the two-argument kernel, and alone through the scalar-exponent kernel,
// each under the register 0x1F80. Both results are 1 bit for bit and both
// calls raise invalid. Returns the result of the first pair, which the
// caller judges by its own measure where the NaN pair is not the first.
template <typename T, typename PowKernel, typename PowxKernel>
T expect_unit_result_of_nan(PowKernel pow, PowxKernel powx, int slot, int32_t n, T x, T y) {
  const size_t at = static_cast<size_t>(n / 2);
  std::vector<T> a(static_cast<size_t>(n), T(1.5)), b(static_cast<size_t>(n), T(2)), r(static_cast<size_t>(n), T(7));
  a[at] = x;
  b[at] = y;
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(0x1F80u);
  pow(n, a.data(), b.data(), r.data());
  const uint32_t flags = _mm_getcsr();
  T rx = T(7);
  _mm_setcsr(0x1F80u);
  powx(1, &x, y, &rx);
  const uint32_t flags_x = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(bits(r[at]), bits(T(1))) << slot_name(slot) << " n=" << n << ": " << r[at];
  EXPECT_EQ(bits(rx), bits(T(1))) << slot_name(slot) << " powx: " << rx;
  EXPECT_NE(flags & 0x1u, 0u) << slot_name(slot) << " invalid";
  EXPECT_NE(flags_x & 0x1u, 0u) << slot_name(slot) << " powx invalid";
  return r[0];
}

}  // namespace pow_test
