// Accuracy of every slot of the double kernels against MPFR, over |x| < 10,
// |x| < 2^20, log-uniform magnitudes over the whole range and the doubles on
// both sides of every switch point. High accuracy and low accuracy are
// measured in ulps; the enhanced-performance sine and cosine by their
// absolute error and the enhanced-performance tangent by its relative
// error, as their methods promise. Every slot is held to the bound its
// family declares beside its kernels (the enhanced-performance absolute and
// relative errors are the ones the rows accept instead of ulps).
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

struct Measure {
  double ulps = 0, at_ulps = 0;
  double absolute = 0, at_absolute = 0;
  double relative = 0, at_relative = 0;
  void add(double x, double y, MpfrFn f) {
    const double u = qor_test::ulp_error_unary(y, x, f);
    if (u > ulps || u != u) {
      ulps = u;
      at_ulps = x;
    }
    const double a = mpfr_abs_error(f, x, y);
    if (a > absolute || a != a) {
      absolute = a;
      at_absolute = x;
    }
    // Relative errors of subnormal results are those of their spacing.
    const double r = std::fabs(y) >= DBL_MIN ? mpfr_rel_error(f, x, y) : 0.0;
    if (r > relative || r != r) {
      relative = r;
      at_relative = x;
    }
  }
  void print(const char* what) const {
    std::printf("%-12s max %.3f ulp at %.17g; abs %.3g at %.17g; rel %.3g at %.17g\n", what, ulps,
                at_ulps, absolute, at_absolute, relative, at_relative);
  }
};

const std::vector<double>& arguments() {
  static const std::vector<double> v = double_ranges(12, 6000, 6000, 3000);
  return v;
}

// The slot's results against its family's declaration, by the measure the
// declaration names.
void judge(const Measure& m, const char* family, int slot, const char* what) {
  m.print(what);
  const DeclaredMeasure b = declared_measure(family, slot);
  switch (b.kind) {
    case DeclaredMeasure::kUlps:
      EXPECT_LE(m.ulps, b.bound) << what << " at " << m.at_ulps;
      break;
    case DeclaredMeasure::kAbsolute:
      EXPECT_LE(m.absolute, b.bound) << what << " at " << m.at_absolute;
      break;
    case DeclaredMeasure::kRelative:
      EXPECT_LE(m.relative, b.bound) << what << " at " << m.at_relative;
      break;
  }
}

void check_unary(const ZamKernel_dSin* table, MpfrFn f, const char* family) {
  const std::vector<double>& args = arguments();
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<double> out = run(table[s], args);
    Measure m;
    for (size_t i = 0; i < args.size(); ++i) m.add(args[i], out[i], f);
    judge(m, family, s, (std::string(family) + " " + slot_name(s)).c_str());
    EXPECT_TRUE(reports().empty());
  }
}

TEST(TrigAccuracy, DSin) { check_unary(qor_zam_kernel_dSin_ttab, mpfr_sin, "dSin"); }

TEST(TrigAccuracy, DCos) { check_unary(qor_zam_kernel_dCos_ttab, mpfr_cos, "dCos"); }

TEST(TrigAccuracy, DTan) { check_unary(qor_zam_kernel_dTan_ttab, mpfr_tan, "dTan"); }

TEST(TrigAccuracy, DSinCos) {
  const std::vector<double>& args = arguments();
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    std::vector<double> sines, cosines;
    run2(qor_zam_kernel_dSinCos_ttab[s], args, sines, cosines);
    Measure ms, mc;
    for (size_t i = 0; i < args.size(); ++i) {
      ms.add(args[i], sines[i], mpfr_sin);
      mc.add(args[i], cosines[i], mpfr_cos);
    }
    judge(ms, "dSinCos", s, (std::string("dSinCos sin ") + slot_name(s)).c_str());
    judge(mc, "dSinCos", s, (std::string("dSinCos cos ") + slot_name(s)).c_str());
  }
}

// The arguments where dense sampling against MPFR found the largest errors
// of the low-accuracy fast paths: results just below 1 in magnitude (the
// sine near pi/2, the cosine near 0, whose unit in the last place is half
// that of the reduced argument) and results just below 1/4 from arguments
// near the top of the fast path's range (the reduction's error grows with
// the multiple of pi taken off). Each within the declared bound, alone and
// as the last of sixteen arguments, and with an error near the measured one
// (at_least), so that the case keeps its point.
TEST(TrigAccuracy, LowAccuracyWorstArguments) {
  struct Case {
    const char* family;
    bool cosine;  // which result of dSinCos
    double x;
    double at_least;
  } const cases[] = {
      {"dSin", false, 0x1.8927b8a217e24p+23, 3.78},  {"dSin", false, 0x1.991442aa7b16ep+0, 3.47},
      {"dCos", true, 0x1.bdeaf3a3d4c48p+22, 3.76},   {"dCos", true, -0x1.b354d22fcb5dcp-6, 3.63},
      {"dSinCos", true, 0x1.645917a586af9p+20, 3.76}, {"dSinCos", false, 0x1.8c01fa1d6be14p+0, 3.66},
      {"dSinCos", true, 0x1.7c4a7630d139p-6, 3.63},
  };
  for (const Case& c : cases) {
    const DeclaredMeasure b = declared_measure(c.family, 0);
    ASSERT_EQ(b.kind, DeclaredMeasure::kUlps) << c.family;
    for (size_t n : {size_t{1}, size_t{16}}) {
      std::vector<double> args(n, 0.75);
      args[n - 1] = c.x;
      Recording rec;
      double y;
      if (std::string(c.family) == "dSinCos") {
        std::vector<double> sines, cosines;
        run2(qor_zam_kernel_dSinCos_ttab[0], args, sines, cosines);
        y = c.cosine ? cosines[n - 1] : sines[n - 1];
      } else {
        y = run(c.cosine ? qor_zam_kernel_dCos_ttab[0] : qor_zam_kernel_dSin_ttab[0], args)[n - 1];
      }
      const double error = qor_test::ulp_error_unary(y, c.x, c.cosine ? mpfr_cos : mpfr_sin);
      EXPECT_LE(error, b.bound) << c.family << " " << c.x << " n=" << n;
      EXPECT_GE(error, c.at_least) << c.family << " " << c.x << " n=" << n;
    }
  }
}

}  // namespace
