// Double log-gamma kernel: anchors with statuses, the zeros judged by their
// relative error, the region switches, the x87 control word (kept whole,
// results independent of the precision field, final rounding by the caller's
// rounding control), reporting and lengths, and accuracy against MPFR.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<double> slot(int s) { return qor_zam_kernel_dLGamma_ttab[s]; }

TEST(DLGamma, OneKernelInEverySlot) {
  expect_one_kernel(slot, qor_zam_kernel_dLGamma_ctab, 222.25f);
}

TEST(DLGamma, Anchors) {
  check_anchors<double>(slot,
                        {
                            {kAllSlots, 1.0, 0.0, 0, 0, "ln Gamma(1)"},
                            {kAllSlots, 2.0, 0.0, 0, 0, "ln Gamma(2)"},
                            {kAllSlots, 0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                            {kAllSlots, -0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                            {kAllSlots, -1.0, INFINITY, ZAM_STATUS_SING, 0, "negative integers"},
                            {kAllSlots, -2.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                            {kAllSlots, -0x1p53, INFINITY, ZAM_STATUS_SING, 0, ""},
                            {kAllSlots, -1e300, INFINITY, ZAM_STATUS_SING, 0, ""},
                            {kAllSlots, INFINITY, INFINITY, 0, 0, ""},
                            {kAllSlots, -INFINITY, INFINITY, 0, 0, ""},
                            {kAllSlots, NAN, NAN, 0, 0, ""},
                            {kAllSlots, next_up(2.5599833278516383e+305), INFINITY,
                             ZAM_STATUS_OVERFLOW, 0, "overflow"},
                            {kAllSlots, 0x1p-1074, 744.4400719213812, 0, 0, "-ln x"},
                            {kAllSlots, -0.5, 1.2655121234846454, 0, 0, "ln(2 sqrt(pi))"},
                        },
                        "vdLGamma");
  Recording rec;
  EXPECT_TRUE(std::isfinite(run_one(slot(1), 2.5599833278516383e+305)));
  EXPECT_TRUE(reports().empty());
}

// Subnormal arguments enter exactly under either denormal mode.
TEST(DLGamma, SubnormalsUnderFlush) {
  for (uint32_t mode : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    Recording rec(mode);
    EXPECT_EQ(run_one(slot(1), 0x1p-1074), 744.4400719213812);
    EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(1), 1e-310), 1e-310, mpfr_lgamma_abs), 0.51);
  }
}

TEST(DLGamma, Accuracy) {
  std::mt19937_64 rng(121);
  std::vector<double> x = uniform<double>(rng, 0.0, 20.0, 800);
  for (double v : log_uniform<double>(rng, -60, 1000, 800, false)) x.push_back(v);
  for (double v : uniform<double>(rng, -600.0, 0.0, 800)) x.push_back(v);
  for (double v : uniform<double>(rng, -17.0, -2.0, 800)) x.push_back(v);
  for (double v : log_uniform<double>(rng, -60, 1, 400, false)) x.push_back(-v);
  // The zeros and the bounds of their neighbourhoods, and the region switches.
  for (double v :
       {-2.7476826467274127, -2.4570247382208006, -3.9552942848585979, -3.1435808883499798,
        -8.9999972442509772, -14.999999999999236, -14.00000000001147, -2.7886826467274126,
        -2.7066826467274128, -16.5, -511.5, -512.5, -15.000000000001, -17.0000000001, 0.875, 512.0})
    around(x, v, 2);
  std::erase_if(x, [](double v) { return v <= 0 && v == std::nearbyint(v); });
  const References refs(x, mpfr_lgamma_abs);
  const double bound[3] = {1.0, 1.0, 1.0};
  check_slots(slot, x, refs, bound, "dLGamma", 2);
  // Near its zeros ln|Gamma| is judged by its relative error.
  for (double v : {-2.7476826467274127, -2.4570247382208006, -14.999999999999236}) {
    const std::vector<double> one = {v};
    const References r1(one, mpfr_lgamma_abs);
    const double rel = max_relative_error(slot(1), one, r1);
    EXPECT_LT(rel, 1e-15) << v;
  }
}

// The control word comes back whole, also from 53-bit precision with upward
// rounding; the precision field does not change the results, the rounding
// control rounds the final result.
TEST(DLGamma, X87ControlWord) {
  const std::vector<double> x = {0.3,  1.7,   7.5,    100.25,  1000.5, -0.4,
                                 -2.6, -16.5, -100.3, -3000.7, 3e-300};
  check_x87_words(slot(1), x, {uint16_t(0x037F), uint16_t(0x027F), uint16_t(0x0A7F), uint16_t(0x0B7F)},
                  expect_x87_final_rounding);
}

// With r one element past a, every element reads the result stored just
// before it, also where neighbours could be taken two at a time.
TEST(DLGamma, OverlappingArraysElementByElement) {
  std::vector<double> buf = {100.0, 50.0, 7.5, 300.0, 4.5, 20.0, 64.0, 5.0, 480.0, 11.0};
  const double first = buf[0];
  {
    Recording rec;
    slot(1)(static_cast<int32_t>(buf.size() - 1), buf.data(), buf.data() + 1);
  }
  EXPECT_EQ(bits(buf[0]), bits(first));
  for (size_t i = 0; i + 1 < buf.size(); ++i)
    EXPECT_LE(qor_test::ulp_error_unary(buf[i + 1], buf[i], mpfr_lgamma_abs), 1.0) << i;
}

// In place, the pairs of the octave region (4 <= x < 512) read both
// arguments before either result is written: the same bits as into a
// separate array, each within an ulp of MPFR.
TEST(DLGamma, InPlacePairs) {
  const std::vector<double> x = {100.0, 50.0, 7.5, 300.0, 4.0, 511.75, 64.0, 5.0,
                                 480.0, 11.0, 2.5, 9.25, 0.3, 200.5, 33.0};
  std::vector<double> apart(x.size()), buf = x;
  {
    Recording rec;
    slot(1)(static_cast<int32_t>(x.size()), x.data(), apart.data());
    slot(1)(static_cast<int32_t>(buf.size()), buf.data(), buf.data());
  }
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(bits(buf[i]), bits(apart[i])) << x[i];
    EXPECT_LE(qor_test::ulp_error_unary(buf[i], x[i], mpfr_lgamma_abs), 1.0) << x[i];
  }
}

TEST(DLGamma, ReportsAndLengths) {
  std::vector<double> pool = {2.5, -3.0, 0.5, 0.0, 1e306, -7.25, 12.0, -0.0, 3.5};
  check_lengths(slot(1), pool, {1, 3, 4, 7}, "dLGamma");
  check_in_place_argument(slot(1), -4.0, double(INFINITY));
  Recording rec;
  replace_results() = true;
  replacement() = 42.0;
  EXPECT_EQ(run_one(slot(1), -5.0), 42.0);
}

}  // namespace
