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

}  // namespace
