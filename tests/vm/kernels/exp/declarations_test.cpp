// The records shared by the exponential, logarithm and hyperbolic kernels
// and the accuracy declarations of those families.
//
// Each polynomial of a shared record is evaluated with its stored
// coefficients in 256-bit arithmetic against the function it approximates
// on a dense grid of its interval: the largest relative error found must
// stay within the declared bound and come close to it (the bound is the
// measured maximum rounded up to two digits). Each family declares one bound
// per slot.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "vm/core/accuracy.h"
#include "vm/shared/exp/exp64_constants.h"
#include "vm/shared/log/log_constants.h"
#include "qor_vm.h"
#include "tests/support/declared_bounds.h"

namespace {

namespace accuracy = qor_vm::accuracy;

struct Big {
  mpfr_t v;
  Big() { mpfr_init2(v, 256); }
  ~Big() { mpfr_clear(v); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

enum class Target { kExpm1, kLog1p };

// The largest relative error of sum c_k r^(k+1) against the target on
// `points` + 1 evenly spaced points of [lo, hi].
double largest_error(std::span<const double> c, double lo, double hi, Target target, int points) {
  Big r, p, term, exact, error, worst;
  mpfr_set_zero(worst.v, 1);
  for (int i = 0; i <= points; ++i) {
    mpfr_set_d(r.v, lo, MPFR_RNDN);
    mpfr_set_d(term.v, hi - lo, MPFR_RNDN);
    mpfr_mul_si(term.v, term.v, i, MPFR_RNDN);
    mpfr_div_si(term.v, term.v, points, MPFR_RNDN);
    mpfr_add(r.v, r.v, term.v, MPFR_RNDN);
    if (mpfr_zero_p(r.v)) continue;
    // Horner form of r (c0 + r (c1 + ...)).
    mpfr_set_d(p.v, c[c.size() - 1], MPFR_RNDN);
    for (size_t k = c.size() - 1; k-- > 0;) {
      mpfr_mul(p.v, p.v, r.v, MPFR_RNDN);
      mpfr_add_d(p.v, p.v, c[k], MPFR_RNDN);
    }
    mpfr_mul(p.v, p.v, r.v, MPFR_RNDN);
    if (target == Target::kExpm1) {
      mpfr_expm1(exact.v, r.v, MPFR_RNDN);
    } else {
      mpfr_log1p(exact.v, r.v, MPFR_RNDN);
    }
    mpfr_sub(error.v, p.v, exact.v, MPFR_RNDN);
    mpfr_div(error.v, error.v, exact.v, MPFR_RNDN);
    mpfr_abs(error.v, error.v, MPFR_RNDN);
    if (mpfr_cmp(error.v, worst.v) > 0) mpfr_set(worst.v, error.v, MPFR_RNDN);
  }
  return mpfr_get_d(worst.v, MPFR_RNDU);
}

struct FitCase {
  const char* what;
  std::span<const double> coefficients;
  const accuracy::Fit& fit;
  Target target;
};

TEST(SharedRecords, EveryPolynomialWithinItsDeclaredBound) {
  constexpr auto& e = qor_vm::shared_exp::kExp64;
  constexpr auto& l = qor_vm::shared_log::kLog;
  const FitCase cases[] = {
      {"exp vector", e.vector, qor_vm::shared_exp::kExp64Fits[0], Target::kExpm1},
      {"exp scalar", e.scalar, qor_vm::shared_exp::kExp64Fits[1], Target::kExpm1},
      {"log vector", l.vector, qor_vm::shared_log::kLogConstantsFits[0], Target::kLog1p},
      {"log scalar", l.scalar, qor_vm::shared_log::kLogConstantsFits[1], Target::kLog1p},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(c.fit.kind, accuracy::Fit::kRelative) << c.what;
    const double worst = largest_error(c.coefficients, c.fit.on.lo, c.fit.on.hi, c.target, 20000);
    EXPECT_LE(worst, c.fit.error) << c.what;
    EXPECT_GE(worst, c.fit.error / 1.25) << c.what << ": the declared bound is far above the error";
  }
}

// The reduction constants: the splits of ln2/64 and ln 2 add up to the
// constant within their low part's last place, the high parts carry trailing
// zero bits (so that n hi is exact for the n the kernels reach), and 64/ln2 and
// the shifter are the nearest doubles.
TEST(SharedRecords, SplitsAndScales) {
  constexpr auto& e = qor_vm::shared_exp::kExp64;
  constexpr auto& l = qor_vm::shared_log::kLog;
  Big exact, sum, error;
  struct Split {
    const char* what;
    double hi, lo;
    int divisor;  // ln 2 / divisor
    int zero_bits;
  };
  const Split splits[] = {
      {"exp vector", e.vector_ln2_64_hi, e.vector_ln2_64_lo, 64, 16},
      {"exp scalar", e.scalar_ln2_64_hi, e.scalar_ln2_64_lo, 64, 12},
      {"log", l.ln2_hi, l.ln2_lo, 1, 11},
  };
  for (const Split& s : splits) {
    mpfr_const_log2(exact.v, MPFR_RNDN);
    mpfr_div_si(exact.v, exact.v, s.divisor, MPFR_RNDN);
    mpfr_set_d(sum.v, s.hi, MPFR_RNDN);
    mpfr_add_d(sum.v, sum.v, s.lo, MPFR_RNDN);
    mpfr_sub(error.v, sum.v, exact.v, MPFR_RNDN);
    EXPECT_LE(std::abs(mpfr_get_d(error.v, MPFR_RNDN)), std::abs(s.lo) * 0x1p-52) << s.what;
    uint64_t bits;
    std::memcpy(&bits, &s.hi, sizeof bits);
    EXPECT_EQ(bits & ((uint64_t{1} << s.zero_bits) - 1), 0u) << s.what;
  }
  mpfr_const_log2(exact.v, MPFR_RNDN);
  mpfr_ui_div(exact.v, 64, exact.v, MPFR_RNDN);
  EXPECT_EQ(e.inv_ln2_64, mpfr_get_d(exact.v, MPFR_RNDN));
  EXPECT_EQ(e.shifter, 0x1.8p52);
}

// The families of the exponential, logarithm and hyperbolic kernels declare
// one bound per slot.
TEST(AccuracyDeclarations, OneBoundPerSlot) {
  const char* const families[] = {"dExp",   "dExpm1", "dLn",    "dLog10", "dLog1p", "sExp",   "sExpm1", "sLn",
                                  "sLog10", "sLog1p", "dAcosh", "dAsinh", "dAtanh", "dCosh",  "dSinh",  "dTanh",
                                  "sAcosh", "sAsinh", "sAtanh", "sCosh",  "sSinh",  "sTanh"};
  for (const char* name : families) {
    const accuracy::Family* family = nullptr;
    for (int32_t k = 0; k < accuracy::kFamilyCount; ++k) {
      if (std::strcmp(accuracy::kAllFamilies[k]->name, name) == 0) family = accuracy::kAllFamilies[k];
    }
    ASSERT_NE(family, nullptr) << name;
    EXPECT_TRUE(family->declared) << name;
    for (const uint8_t slot : {accuracy::kLA, accuracy::kHA, accuracy::kEP}) {
      int declared_rows = 0;
      double declared = -1;
      for (const accuracy::Bound& b : family->bounds) {
        if (b.slots & slot) {
          ++declared_rows;
          declared = b.ulps;
        }
      }
      EXPECT_EQ(declared_rows, 1) << name << " slot " << int(slot);
      EXPECT_GT(declared, 0.0) << name << " slot " << int(slot);
    }
  }
}

// Arguments where random sampling found the largest errors of the slots:
// each lies within its slot's declared bound (the bounds were raised to
// these maxima), alone and inside a block of sixteen.
TEST(AccuracyDeclarations, HoldWhereRandomArgumentsErredMost) {
  using Kernel = void (*)(int32_t, const double*, double*);
  struct Case {
    const char* family;
    int slot;  // 0 LA, 1 HA, 2 EP
    Kernel kernel;
    int (*exact)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    double x;
    double at_least;  // the measured error, so that the case keeps its point
  } cases[] = {
      {"dExp", 0, qor_zam_kernel_dExp_ttab[0], mpfr_exp, -0x1.7205aadbe4a11p-3, 2.1},
      {"dExp", 2, qor_zam_kernel_dExp_ttab[2], mpfr_exp, -0x1.96ed3f22e93abp-9, 5.7e7},
      {"dExp", 2, qor_zam_kernel_dExp_ttab[2], mpfr_exp, -0x1.0b2810600fe42p+1, 5.7e7},
      {"dExpm1", 2, qor_zam_kernel_dExpm1_ttab[2], mpfr_expm1, 0x1.0c38e83e95d08p-9, 1.68e6},
      // Two million random arguments per family, from the whole range and
      // the places where the error concentrates, in calls of mixed sizes.
      {"dExp", 0, qor_zam_kernel_dExp_ttab[0], mpfr_exp, 0x1.a277f5b9e4388p+6, 2.57},
      {"dExp", 2, qor_zam_kernel_dExp_ttab[2], mpfr_exp, 0x1.45c6c67a72f68p+8, 5.94e7},
      {"dExpm1", 0, qor_zam_kernel_dExpm1_ttab[0], mpfr_expm1, -0x1.d4b134ebdacedp-11, 0.602},
      {"dExpm1", 1, qor_zam_kernel_dExpm1_ttab[1], mpfr_expm1, -0x1.d4b134ebdacedp-11, 0.602},
      {"dExpm1", 2, qor_zam_kernel_dExpm1_ttab[2], mpfr_expm1, 0x1.62f667d9214p-9, 5.18e6},
      {"dLn", 0, qor_zam_kernel_dLn_ttab[0], mpfr_log, 0x1.00e06c6d58df3p+0, 1.56},
      {"dLn", 1, qor_zam_kernel_dLn_ttab[1], mpfr_log, 0x1.000f5ece90612p+0, 0.575},
      {"dLog10", 0, qor_zam_kernel_dLog10_ttab[0], mpfr_log10, 0x1.0024a97018759p+0, 2.02},
      {"dLog10", 1, qor_zam_kernel_dLog10_ttab[1], mpfr_log10, 0x1.001253def7a13p+0, 0.58},
      {"dLog1p", 0, qor_zam_kernel_dLog1p_ttab[0], mpfr_log1p, 0x1.da8ea62362131p-9, 1.57},
      {"dLog1p", 1, qor_zam_kernel_dLog1p_ttab[1], mpfr_log1p, -0x1.fc389c442b4d6p-11, 0.739},
      {"dLog1p", 2, qor_zam_kernel_dLog1p_ttab[2], mpfr_log1p, -0x1.ff7f560802e16p-11, 2.09e6},
      {"dAcosh", 0, qor_zam_kernel_dAcosh_ttab[0], mpfr_acosh, 0x1.758c3a7868e3cp+0, 3.76},
      {"dAcosh", 1, qor_zam_kernel_dAcosh_ttab[1], mpfr_acosh, 0x1.0007df73a19e4p+0, 0.755},
      {"dAcosh", 2, qor_zam_kernel_dAcosh_ttab[2], mpfr_acosh, 0x1.758c3a7868e3cp+0, 3.76},
  };
  for (const Case& c : cases) {
    const double bound = vmtest::declared_ulps(c.family, c.slot);
    for (const int n : {1, 16}) {
      double in[16], out[16];
      for (double& v : in) v = c.x;
      c.kernel(n, in, out);
      Big arg, exact, diff;
      mpfr_set_d(arg.v, c.x, MPFR_RNDN);
      c.exact(exact.v, arg.v, MPFR_RNDN);
      const double rounded = mpfr_get_d(exact.v, MPFR_RNDN);
      const double ulp = std::ldexp(1.0, std::ilogb(rounded) - 52);
      mpfr_set_d(diff.v, out[0], MPFR_RNDN);
      mpfr_sub(diff.v, diff.v, exact.v, MPFR_RNDN);
      const double error = std::fabs(mpfr_get_d(diff.v, MPFR_RNDN)) / ulp;
      EXPECT_LE(error, bound) << c.family << " slot " << c.slot << " n " << n;
      EXPECT_GE(error, c.at_least) << c.family << " slot " << c.slot << " n " << n;
    }
  }
}

}  // namespace
