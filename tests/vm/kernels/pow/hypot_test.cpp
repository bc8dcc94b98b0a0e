// Hypotenuse kernels: special values (never a status), signs that do not
// matter, the rescaled paths at both ends of the range, the steps of four of
// the high-accuracy kernel, and accuracy against MPFR.
#include <xmmintrin.h>

#include <limits>
#include <vector>

#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

extern "C" int32_t qor_zam_kernel_dHypot_callout(const double* a, const double* b, double* r);

namespace {

using namespace pow_test;

std::vector<double> run(int slot, std::vector<double> a, std::vector<double> b) {
  std::vector<double> r(a.size(), 7.0);
  qor_zam_kernel_dHypot_ttab[slot](static_cast<int32_t>(a.size()), a.data(), b.data(), r.data());
  return r;
}

double error_of(double got, double x, double y) { return qor_test::ulp_error_binary(got, x, y, mpfr_hypot); }

POW_TEST(PowHypot, SpecialValuesWithoutStatus) {
  struct {
    double a, b, want;
    const char* why;
  } const cases[] = {
      {kNan, kInf, kInf, "inf wins over NaN"},
      {kInf, kNan, kInf, "inf wins over NaN, either side"},
      {-kInf, 3.0, kInf, "-inf"},
      {2.0, -kInf, kInf, "-inf second"},
      {kNan, 1.0, kNan, "NaN"},
      {1.0, kNan, kNan, "NaN second"},
      {kNan, kNan, kNan, "both NaN"},
      {0.0, -0.0, 0.0, "zeros give +0"},
      {-0.0, -0.0, 0.0, "negative zeros give +0"},
      {kMax, kMax, kInf, "overflow, silently"},
      {kMinSub, kMinSub, kMinSub, "sqrt(2) times the smallest subnormal rounds to it"},
      {1e300, 1e300, 1.4142135623730951e300, "rescaled down"},
      {3.0, -4.0, 5.0, "exact"},
      {-0.0, 7.5, 7.5, "one zero"},
  };
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        ReportCapture capture;
        std::vector<double> a(n, 1.5), b(n, 2.0);
        a[n - 1] = c.a;
        b[n - 1] = c.b;
        const double got = run(slot, a, b)[n - 1];
        if (std::isnan(c.want)) {
          EXPECT_TRUE(std::isnan(got)) << c.why << " " << slot_name(slot);
        } else if (slot == 1 || std::isinf(c.want) || c.want == 0.0 || c.want == kMinSub) {
          EXPECT_TRUE(same_bits(got, c.want)) << c.why << " " << slot_name(slot) << " n=" << n << ": " << show(got);
        } else {
          EXPECT_NEAR(got / c.want, 1.0, slot == 0 ? 4e-16 : 1e-10) << c.why << " " << slot_name(slot);
        }
        EXPECT_TRUE(reports().empty()) << c.why;
      }
    }
  }
}

// A signalling NaN operand gives a quiet NaN and raises invalid, in every
// slot and wherever it sits among other pairs, also against an infinity;
// only a quiet NaN gives way to the infinity (the case above). Against an
// infinity or a number the NaN is the signalling one made quiet, with its
// payload; against another NaN any quiet NaN.
POW_TEST(PowHypot, SignallingNanOperands) {
  const double signalling = from_bits(0x7FF0000000000123ull), negative = from_bits(0xFFF0000000000456ull);
  struct {
    double a, b;
    uint64_t nan;  // 0: any quiet NaN
  } const cases[] = {{kInf, signalling, bits(signalling)},  {-kInf, signalling, bits(signalling)},
                     {signalling, kInf, bits(signalling)},  {signalling, -kInf, bits(signalling)},
                     {kInf, negative, bits(negative)},      {negative, -kInf, bits(negative)},
                     {signalling, 2.0, bits(signalling)},   {-3.0, negative, bits(negative)},
                     {signalling, 1e-320, bits(signalling)}, {signalling, kNan, 0},
                     {kNan, signalling, 0},                 {signalling, negative, 0}};
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{8}, size_t{17}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          ReportCapture capture;
          std::vector<double> a(n), b(n);
          for (size_t i = 0; i < n; ++i) {
            a[i] = 1.5 + static_cast<double>(i);
            b[i] = i % 3 == 0 ? kNan : i % 3 == 1 ? -kInf : 1e-300;
          }
          a[at] = c.a;
          b[at] = c.b;
          const uint32_t saved = _mm_getcsr();
          _mm_setcsr(0x1F80u);
          const std::vector<double> r = run(slot, a, b);
          const uint32_t flags = _mm_getcsr() & 0x3Fu;
          _mm_setcsr(saved);
          const uint64_t quiet = c.nan | 0x0008000000000000ull;
          EXPECT_TRUE(std::isnan(r[at]) && (bits(r[at]) & 0x0008000000000000ull) != 0)
              << slot_name(slot) << " n=" << n << " at " << at << ": " << show(r[at]);
          if (c.nan != 0) {
            EXPECT_EQ(bits(r[at]), quiet) << slot_name(slot) << " n=" << n << " at " << at << ": " << show(r[at]);
          }
          EXPECT_NE(flags & 0x1u, 0u) << slot_name(slot) << " invalid";
          for (size_t i = 0; i < n; ++i) {
            if (i == at) continue;
            const double alone = run(slot, {a[i]}, {b[i]})[0];
            EXPECT_TRUE(same_value(r[i], alone)) << slot_name(slot) << " neighbour " << i;
          }
          EXPECT_TRUE(reports().empty());
        }
      }
    }
  }
}

POW_TEST(PowHypot, SignsNeverMatter) {
  std::mt19937_64 gen(21);
  auto a = log_uniform(gen, 64, -1074, 1023);
  auto b = log_uniform(gen, 64, -1074, 1023);
  for (int slot : {0, 1, 2}) {
    const auto r = run(slot, a, b);
    std::vector<double> na(a), nb(b);
    for (auto& v : na) v = -v;
    for (auto& v : nb) v = -v;
    const auto r1 = run(slot, na, b), r2 = run(slot, a, nb), r3 = run(slot, na, nb);
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(same_bits(r[i], r1[i]) && same_bits(r[i], r2[i]) && same_bits(r[i], r3[i])) << i;
    }
  }
}

// The routine of the low-accuracy and enhanced-performance kernels: sums of
// squares just below 2^-67 and from 2^66 go to it; compared with MPFR.
POW_TEST(PowHypot, PlainRangeBoundaries) {
  const double below = std::sqrt(0x1p-67) * (1.0 - 1e-15);
  const double above = std::sqrt(7.378704666358238e+19);
  std::vector<double> a{below, above, 0x1p-34, 3e9, 1e-200, 1e200, kMinNormal, 1e-310},
      b{0.0, 0.0, 0x1p-34, 8e9, 3e-201, 2e199, kMinNormal, 3e-311};
  for (int slot : {0, 2}) {
    const auto r = run(slot, a, b);
    for (size_t i = 0; i < a.size(); ++i) {
      double direct;
      qor_zam_kernel_dHypot_callout(&a[i], &b[i], &direct);
      EXPECT_LE(error_of(direct, a[i], b[i]), 1.0) << show(a[i]) << " " << show(b[i]);
      if (i < 2 || i >= 4) {
        EXPECT_TRUE(same_bits(r[i], direct)) << "element " << i << " " << slot_name(slot);
      }
    }
  }
}

// High accuracy works in steps of four counted from element 0: a step that
// holds a zero pair goes wholly through the one-element routine, which
// rescales elements outside [2^-500, 2^511]; the results stay accurate on
// both paths.
POW_TEST(PowHypot, HighAccuracyStepsOfFour) {
  std::vector<double> a{1e-155, 3.0, 1e150, 2.0, 1e-155, 3.0, 1e150, 0.0},
      b{1.0, 4.0, 3e149, 1e-160, 1.0, 4.0, 3e149, 0.0};
  const auto r = run(1, a, b);
  EXPECT_TRUE(same_bits(r[7], 0.0));
  for (size_t i = 0; i < 7; ++i) EXPECT_LE(error_of(r[i], a[i], b[i]), 0.55) << i;
  EXPECT_TRUE(same_bits(r[1], 5.0));
  EXPECT_TRUE(same_bits(r[5], 5.0));
}

// An element outside the routine window whose sum of squares is normal: the
// vector step and the rescaling routine round it differently, so its result
// follows the step it falls in (steps of four from element 0).
POW_TEST(PowHypot, HighAccuracyResultFollowsItsStep) {
  const double x = 0x1.455d1b06a1995p-529, y = 0x1.0e4e97802f188p-511;
  std::vector<double> a{x, 1.0, 1.0, 1.0, 0.0, 1.0}, b{y, 1.0, 1.0, 1.0, 0.0, 1.0};
  const double in_clean_step = run(1, a, b)[0];
  std::swap(a[3], a[4]);
  std::swap(b[3], b[4]);
  const double in_special_step = run(1, a, b)[0];
  EXPECT_FALSE(same_bits(in_clean_step, in_special_step));
  EXPECT_LE(error_of(in_clean_step, x, y), 0.8);  // parts of the sum are subnormal here
  EXPECT_LE(error_of(in_special_step, x, y), 0.55);
  // A lone element (the tail) goes through the routine as well.
  EXPECT_TRUE(same_bits(run(1, {x}, {y})[0], in_special_step));
}

// The edges of the sums a step keeps on the vector path: the smallest and
// a large normal sum stay there, a subnormal or infinite sum (and a NaN of
// either sign) sends the whole step to the one-element routine. The pair
// of the test above shows which way its step went; the partners have
// exact results.
POW_TEST(PowHypot, HighAccuracyStepKeepsEveryNormalSum) {
  const double x = 0x1.455d1b06a1995p-529, y = 0x1.0e4e97802f188p-511;
  const double by_routine = run(1, {x}, {y})[0];
  const double by_vector = run(1, {x, 1.0, 1.0, 1.0}, {y, 1.0, 1.0, 1.0})[0];
  ASSERT_FALSE(same_bits(by_routine, by_vector));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double a, b, value;
    bool vector;
  } partners[] = {
      {0x1p-511, 0.0, 0x1p-511, true},     // the sum 2^-1022, the smallest normal
      {0x1p-512, 0.0, 0x1p-512, false},    // 2^-1024, subnormal
      {0x1.6p511, 0.0, 0x1.6p511, true},   // 1.890625 * 2^1022
      {0x1p512, 0.0, 0x1p512, false},      // 2^1024 overflows to infinity
      {0.0, 0x1p-511, 0x1p-511, true},     // the legs either way round
      {-0x1p512, -0.0, 0x1p512, false},
      {nan, 1.0, nan, false},
      {-nan, 1.0, nan, false},
  };
  for (const auto& p : partners) {
    const auto r = run(1, {x, 1.0, p.a, 1.0, 3.0}, {y, 1.0, p.b, 1.0, 4.0});
    EXPECT_TRUE(same_bits(r[0], p.vector ? by_vector : by_routine)) << show(p.a) << " " << show(p.b);
    if (std::isnan(p.value)) EXPECT_TRUE(std::isnan(r[2])) << show(p.a);
    else EXPECT_TRUE(same_bits(r[2], p.value)) << show(p.a) << " gave " << show(r[2]);
    EXPECT_TRUE(same_bits(r[1], std::sqrt(2.0)));
    EXPECT_TRUE(same_bits(r[4], 5.0));
  }
}

// Pairs whose larger leg lies just above 2^-511 and whose smaller leg lies
// far below: the sum of squares is normal, but below 2^-1000, where the low
// parts of the squares are subnormal. Alone, an element goes through the
// one-element routine, which scales, and is correctly rounded here; among
// ordinary neighbours in calls of 16, 1000 and 4099 (every position mod 16)
// its step takes the vector formula unscaled, within the declared bound of
// that range. The correctly rounded results are from MPFR at 400 bits.
POW_TEST(PowHypot, HighAccuracySmallSumsKeepTheirBound) {
  const struct {
    double a, b, rounded;
  } cases[] = {
      {-0x1.10280a8870fbcp-511, 0x1.2cc0d1ee1a0f3p-517, 0x1.10326d2c582e1p-511},
      {-0x1.40d88ef4157b5p-511, -0x1.447409aac60d4p-515, 0x1.417c720c04c98p-511},
      {0x1.455d1b06a1995p-529, 0x1.0e4e97802f188p-511, 0x1.0e4e97803b559p-511},
      {0x1p-511, 0x1p-540, 0x1p-511},
      {0x1.fffffffffffffp-501, 0x1.8p-530, 0x1.fffffffffffffp-501},
  };
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("dHypot");
  ASSERT_NE(declared, nullptr);
  std::mt19937_64 gen(41);
  for (const auto& c : cases) {
    vmtest::Magnitudes m;
    m.add(c.a);
    m.add(c.b);
    const double bound = vmtest::ulps_of(vmtest::bound_on(*declared, 1, m));
    EXPECT_LE(bound, 1.02);
    const double alone = run(1, {c.a}, {c.b})[0];
    EXPECT_TRUE(same_bits(alone, c.rounded)) << show(c.a) << " " << show(c.b) << " gave " << show(alone);
    for (size_t n : {16, 1000, 4099}) {
      for (size_t p = 0; p < 16; ++p) {
        auto a = log_uniform(gen, n, -400, 400, true), b = log_uniform(gen, n, -400, 400, true);
        const size_t at = n - 16 + p;
        a[at] = c.a;
        b[at] = c.b;
        const double got = run(1, a, b)[at];
        EXPECT_LE(error_of(got, c.a, c.b), bound) << "n=" << n << " at " << at << ": " << show(c.a) << " "
                                                  << show(c.b) << " gave " << show(got);
      }
    }
  }
}

POW_TEST(PowHypot, InPlaceMatchesSeparateArrays) {
  std::mt19937_64 gen(2);
  for (int slot : {0, 1, 2}) {
    auto a = log_uniform(gen, 37, -1074, 1023, true);
    auto b = log_uniform(gen, 37, -1074, 1023, true);
    const auto r = run(slot, a, b);
    auto ra = a, rb = b;
    qor_zam_kernel_dHypot_ttab[slot](37, ra.data(), b.data(), ra.data());
    qor_zam_kernel_dHypot_ttab[slot](37, a.data(), rb.data(), rb.data());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_bits(r[i], ra[i]) && same_bits(r[i], rb[i])) << i;
  }
}

std::vector<float> run_float(int slot, std::vector<float> a, std::vector<float> b) {
  std::vector<float> r(a.size(), 7.0f);
  qor_zam_kernel_sHypot_ttab[slot](static_cast<int32_t>(a.size()), a.data(), b.data(), r.data());
  return r;
}

// Under the mode's flush-to-zero, normal results at both ends of the range
// stay within the declared bounds: sums of squares from 2^1021 up (whose
// seed squared is below the normal range) and down near 2^-1022 (whose low
// parts are), and arguments near 2^-1022 themselves (whose rescaled root's
// low parts, scaled back one by one, would be), alone, in a step of four and
// in the steps of eight, first, in the middle and last. In float,
// sums of squares below about 2^-100, whose squares' tails, residual terms
// or smaller square fall below 2^-126, and sums of squares near the float
// and double overflow.
// Pairs of subnormal arguments (either sign, down to the smallest) at every
// position of calls of one and two steps of four and in the tails, beside
// ordinary pairs and beside pairs that send the step to the one-element
// path: kept, the result lies within the slot's declared bound of MPFR's
// hypotenuse; under denormals-are-zero both arguments are read as zeros and
// the result is +0, as for two zeros. A hypotenuse is never negative.
POW_TEST(PowHypot, SubnormalPairsInEveryPosition) {
  const double subnormals[] = {0x1p-1074, 0x1.8p-1073, 1e-310, 0x0.fffffffffffffp-1022, 0x1p-1040};
  const double neighbours[][2] = {{1.5, 2.0}, {0.0, 3.0}, {INFINITY, 1.0}, {1e300, 1e-300}};
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("dHypot");
  ASSERT_NE(declared, nullptr);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    qor_test::IgnoringMode mode(denormals);
    for (double x : subnormals) {
      for (double y : subnormals) {
        for (double sx : {1.0, -1.0}) {
          for (double sy : {1.0, -1.0}) {
            const double a0 = sx * x, b0 = sy * y;
            vmtest::Magnitudes m;
            m.add(a0);
            m.add(b0);
            for (int slot : {0, 1, 2}) {
              const double bound = vmtest::ulps_of(vmtest::bound_on(*declared, slot, m));
              for (const auto& other : neighbours) {
                for (size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{8}, size_t{11}}) {
                  for (size_t at = 0; at < n; ++at) {
                    std::vector<double> a(n, other[0]), b(n, other[1]);
                    a[at] = a0;
                    b[at] = b0;
                    const double r = run(slot, a, b)[at];
                    const std::string where = std::string(slot_name(slot)) + " n=" + std::to_string(n) +
                                              " at " + std::to_string(at) + " (" + show(a0) + ", " + show(b0) +
                                              "): " + show(r);
                    if (denormals == ZAM_DENORMALS_FLUSH) {
                      EXPECT_TRUE(same_bits(r, 0.0)) << where;
                    } else {
                      EXPECT_FALSE(std::signbit(r)) << where;
                      EXPECT_LE(error_of(r, a0, b0), bound) << where;
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

POW_TEST(PowHypot, FlushModeKeepsNormalResultsAccurate) {
  struct {
    double a, b;
  } const cases[] = {
      {0x1p511, 0.0},
      {0x1.8p511, 1.0},
      {0x1.fp510, 0x1.ef810624dd2f2p510},
      {0x1.6d24e51d99743p511, 0x1.66d0ed29d6869p511},
      {0x1.fffffffffffffp1022, 0x1p1000},
      {0x1.01b4953a4493bp-511, 0x1.f5bcad5690b28p-512},
      {0x1.0000000000001p-499, 0x1.ff7ced916872dp-500},
      {0x1.47ea9d40b5137p-480, 0x1.5fc025f28e078p-481},
      // Arguments near the smallest normal number (the first gave 0x1.6dad638p-1021,
      // 1.75e14 ulps below 0x1.7799f9bb6ef98p-1021).
      {0x1.0314854265fcp-1021, -0x1.0ff1d97f0330cp-1021},
      {0x1p-1022, -0x1p-1022},
      {0x1.0000000000001p-1022, 0x1.fffffffffffffp-1022},
      {-0x1.4969dbfb23a0fp-1016, 0x1.c2d86f978485bp-1017},
      {0x1.d8049d3e43596p-1010, -0x1.34b0a948c0dc2p-1012},
      {0x1.2401ce6b72824p-1007, 0x1.801e66a93eb6ep-1009},
      {0x1.fffffffffffffp-997, -0x1.0000000000001p-1022},
  };
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("dHypot");
  ASSERT_NE(declared, nullptr);
  qor_test::IgnoringMode flush(ZAM_DENORMALS_FLUSH);
  for (const auto& c : cases) {
    vmtest::Magnitudes m;
    m.add(c.a);
    m.add(c.b);
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<double> a(n, 1.5), b(n, 2.0);
          a[at] = c.a;
          b[at] = c.b;
          const std::vector<double> r = run(slot, a, b);
          EXPECT_LE(error_of(r[at], c.a, c.b), vmtest::ulps_of(vmtest::bound_on(*declared, slot, m)))
              << "(" << show(c.a) << ", " << show(c.b) << ") " << slot_name(slot) << " n=" << n << " at " << at
              << ": " << show(r[at]);
          if (n > 1) {
            vmtest::Magnitudes ordinary;
            ordinary.add(1.5);
            ordinary.add(2.0);
            const double bound = vmtest::ulps_of(vmtest::bound_on(*declared, slot, ordinary));
            EXPECT_LE(error_of(r[at == 0 ? 1 : 0], 1.5, 2.0), bound) << slot_name(slot) << " n=" << n << " at " << at;
          }
        }
      }
    }
  }
  struct {
    float a, b;
  } const float_cases[] = {
      // The tail of the sum below 2^-126 (high accuracy was 7.3e5 ulps off).
      {0x1.2fba7cp-62f, 0x1.1fd99ep-62f},
      {0x1.07c1bap-61f, 0x1.fdbc9p-64f},
      {0x1.01fde4p-60f, 0x1.01b142p-60f},
      // The smaller square below 2^-126 beside a sum near it (enhanced
      // performance was 3.4e6 ulps off, and 5463 at 2^-115).
      {0x1.00d6f4p-63f, 0x1.ff0092p-64f},
      {0x1.bfec7ap-63f, 0x1.ff4214p-64f},
      {0x1.fbcbaep-58f, 0x1.db9c38p-64f},
      {0x1.000ffcp-57f, 0x1.72de4ap-88f},
      // Terms of the residual below 2^-126 (high accuracy 7.4 to 0.684 ulps).
      {0x1.0081bcp-53f, 0x1.65af52p-58f},
      {0x1.12ce1cp-52f, 0x1.38e422p-56f},
      {0x1.a7a92p-52f, 0x1.bcdad6p-53f},
      {0x1.433fb6p-51f, 0x1.b979cap-60f},
      // The smallest normal arguments, and sums near and beyond the float
      // overflow.
      {0x1p-126f, 0x1p-126f},
      {0x1p-126f, 0x1.000002p-63f},
      {0x1.fffffcp63f, 0x1.fffffcp63f},
      {0x1.8p64f, -0x1.8p64f},
      {0x1.fffffep127f, 0x1p100f},
      {0x1.6a09e4p127f, 0x1.6a09e4p127f},
  };
  const qor_vm::accuracy::Family* declared_float = vmtest::declared_family("sHypot");
  ASSERT_NE(declared_float, nullptr);
  for (const auto& c : float_cases) {
    vmtest::Magnitudes m;
    m.add(c.a);
    m.add(c.b);
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        std::vector<float> a(n, 1.5f), b(n, 2.0f);
        a[n / 2] = c.a;
        b[n / 2] = c.b;
        const float got = run_float(slot, a, b)[n / 2];
        EXPECT_LE(qor_test::ulp_error_binary(got, c.a, c.b, mpfr_hypot),
                  vmtest::ulps_of(vmtest::bound_on(*declared_float, slot, m)))
            << "(" << show(c.a) << ", " << show(c.b) << ") " << slot_name(slot) << " n=" << n << ": " << show(got);
      }
    }
  }
}

// Float pairs under flush-to-zero over the ranges where squares, their
// tails or the residual's terms leave the normal range: floats x from
// 2^-75 up to 2^-40 and from 2^56 up to the largest float, each against
// partners y at ratios from 2^-40 to 1 (and one just above x), judged by
// the declared bounds against the root taken in double of the squares
// summed in double (within 2^-29 ulp of the exact hypotenuse).
void flush_sweep(uint32_t stride) {
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("sHypot");
  ASSERT_NE(declared, nullptr);
  qor_test::IgnoringMode flush(ZAM_DENORMALS_FLUSH);
  std::vector<float> xs, ys;
  const struct {
    uint32_t first, end;
  } ranges[] = {{0x1A000000u, 0x2B800000u}, {0x5B800000u, 0x7F800000u}};
  for (const auto& range : ranges) {
    for (uint32_t u = range.first; u < range.end; u += stride) {
      const float x = qor_test::float_from_bits(u);
      for (int k : {0, 1, 3, 7, 12, 20, 29, 40}) {
        // Partners with the fraction bits of x turned, so that heads and
        // tails differ from x's.
        const float y = std::ldexp(qor_test::float_from_bits(0x3F800000u | ((u * 2654435761u) >> 9)), std::ilogb(x) - k);
        if (!std::isfinite(y) || y == 0.0f) continue;
        xs.push_back(x);
        ys.push_back((k & 1) != 0 ? -y : y);
      }
    }
  }
  for (int slot : {0, 1, 2}) {
    const std::vector<float> r = run_float(slot, xs, ys);
    qor_test::UlpRecord record, over;
    for (size_t i = 0; i < xs.size(); ++i) {
      const double exact = std::sqrt(static_cast<double>(xs[i]) * xs[i] + static_cast<double>(ys[i]) * ys[i]);
      double error;
      if (exact >= 0x1.ffffffp127) {  // rounds to infinity
        error = std::isinf(r[i]) ? 0.0 : INFINITY;
      } else {
        const double ulp = std::ldexp(1.0, std::ilogb(exact) - 23);
        error = std::fabs(static_cast<double>(r[i]) - exact) / ulp;
      }
      record.add(error, xs[i], ys[i]);
      vmtest::Magnitudes m;
      m.add(xs[i]);
      m.add(ys[i]);
      if (!(error <= vmtest::ulps_of(vmtest::bound_on(*declared, slot, m)))) over.add(error, xs[i], ys[i]);
    }
    EXPECT_EQ(over.count, 0u) << slot_name(slot) << " results beyond their bound: " << over.describe();
    std::printf("sHypot flush-to-zero %s, %zu pairs: %s\n", slot_name(slot), xs.size(), record.describe().c_str());
  }
}

POW_TEST(PowHypot, FloatFlushModeSample) { flush_sweep(4099); }
POW_LONG_TEST(PowHypot, FloatFlushModeSweep) { flush_sweep(613); }

// Pairs over the whole range: independent exponents, and close exponents
// (where the split of the smaller value matters).
void sweep(size_t count, uint64_t seed) {
  std::mt19937_64 gen(seed);
  auto a = log_uniform(gen, count, -1074, 1023, true);
  auto b = log_uniform(gen, count, -1074, 1023, true);
  std::uniform_int_distribution<int> near(-8, 8);
  for (size_t i = 0; i < count; i += 2) b[i] = std::ldexp(b[i] / std::ldexp(1.0, std::ilogb(b[i])), std::ilogb(a[i]) + near(gen));
  // Each result within the bound the family declares for the magnitudes of
  // its arguments (subnormal results, rounded twice in the rescaled paths,
  // come from arguments below the normal range, which have a bound of their
  // own); the worst of normal and of subnormal results are printed apart.
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("dHypot");
  ASSERT_NE(declared, nullptr);
  for (int slot : {0, 1, 2}) {
    const auto r = run(slot, a, b);
    qor_test::UlpRecord record, subnormal, over;
    for (size_t i = 0; i < count; ++i) {
      const double error = error_of(r[i], a[i], b[i]);
      (std::fabs(r[i]) < kMinNormal ? subnormal : record).add(error, a[i], b[i]);
      vmtest::Magnitudes m;
      m.add(a[i]);
      m.add(b[i]);
      if (!(error <= vmtest::ulps_of(vmtest::bound_on(*declared, slot, m)))) over.add(error, a[i], b[i]);
    }
    EXPECT_EQ(over.count, 0u) << slot_name(slot) << " results beyond their bound: " << over.describe();
    std::printf("dHypot %s: %s; subnormal results: %s\n", slot_name(slot), record.describe().c_str(),
                subnormal.describe().c_str());
  }
  qor_test::UlpRecord record;
  for (size_t i = 0; i < count; ++i) {
    double v;
    qor_zam_kernel_dHypot_callout(&a[i], &b[i], &v);
    record.add(error_of(v, a[i], b[i]), a[i], b[i]);
  }
  EXPECT_LE(record.max_error, 1.0) << "routine " << record.describe();
  std::printf("dHypot routine: %s\n", record.describe().c_str());
}

POW_TEST(PowHypot, AccuracySample) { sweep(20000, 1); }
POW_LONG_TEST(PowHypot, AccuracySweep) { sweep(1000000, 2); }

}  // namespace
