// Accuracy of every slot of the double kernels against MPFR, over |x| < 10,
// |x| < 2^20, log-uniform magnitudes over the whole range and the doubles on
// both sides of every switch point. High accuracy and low accuracy are
// measured in ulps; the enhanced-performance sine and cosine by their
// absolute error and the enhanced-performance tangent by its relative
// error, as their methods promise. The maxima measured are kept as
// regression bounds.
#include <cfloat>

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

struct Bound {
  double ulps;      // <= 0: not judged in ulps
  double absolute;  // <= 0: not judged absolutely
  double relative;  // <= 0: not judged relatively
};

void judge(const Measure& m, const Bound& b, const char* what) {
  m.print(what);
  if (b.ulps > 0) {
    EXPECT_LE(m.ulps, b.ulps) << what << " at " << m.at_ulps;
  }
  if (b.absolute > 0) {
    EXPECT_LE(m.absolute, b.absolute) << what << " at " << m.at_absolute;
  }
  if (b.relative > 0) {
    EXPECT_LE(m.relative, b.relative) << what << " at " << m.at_relative;
  }
}

void check_unary(const ZamKernel_dSin* table, MpfrFn f, const char* family,
                 const Bound (&bounds)[3]) {
  const std::vector<double>& args = arguments();
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<double> out = run(table[s], args);
    Measure m;
    for (size_t i = 0; i < args.size(); ++i) m.add(args[i], out[i], f);
    judge(m, bounds[s], (std::string(family) + " " + slot_name(s)).c_str());
    EXPECT_TRUE(reports().empty());
  }
}

// The maxima measured over these arguments, kept as regression bounds.
TEST(TrigAccuracy, DSin) {
  const Bound bounds[3] = {{3.15, 0, 0}, {0.505, 0, 0}, {0, 6.1e-9, 0}};
  check_unary(qor_zam_kernel_dSin_ttab, mpfr_sin, "dSin", bounds);
}

TEST(TrigAccuracy, DCos) {
  const Bound bounds[3] = {{3.14, 0, 0}, {0.505, 0, 0}, {0, 6.1e-9, 0}};
  check_unary(qor_zam_kernel_dCos_ttab, mpfr_cos, "dCos", bounds);
}

TEST(TrigAccuracy, DTan) {
  const Bound bounds[3] = {{2.62, 0, 0}, {0.88, 0, 0}, {0, 0, 2.22e-11}};
  check_unary(qor_zam_kernel_dTan_ttab, mpfr_tan, "dTan", bounds);
}

TEST(TrigAccuracy, DSinCos) {
  const Bound bounds[3] = {{3.22, 0, 0}, {0.53, 0, 0}, {0, 6.1e-9, 0}};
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
    judge(ms, bounds[s], (std::string("dSinCos sin ") + slot_name(s)).c_str());
    judge(mc, bounds[s], (std::string("dSinCos cos ") + slot_name(s)).c_str());
  }
}

}  // namespace
