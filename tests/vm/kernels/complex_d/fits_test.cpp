// The polynomials the complex double CIS, exponential, logarithm, modulus and
// square root kernels declare, each evaluated with its coefficients as the
// kernels store them in 160-bit arithmetic against sin, cos, e^x - 1,
// ln(1 + x), arctan or (1 + x)^(-1/2) on a dense grid of its declared interval: the largest
// error found (relative, or absolute where declared so) must stay within the
// declared bound and come close to it (within a factor 0.8). The rows the
// family shares with the double sine and sine-cosine routines (the
// logarithm's with the double arc tangent) are measured with the
// coefficients of the shared records; the kernels' own copies of the
// routine's coefficients must equal them, and the two table paths' copies
// each other.
// Every declared fit has a case here, and every case names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "tests/vm/xprec/routine_rows.h"
#include "vm/core/accuracy.h"
#include "vm/shared/atan2/atan2_core.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/xprec/xprec_fits.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::even;
using fitcheck::odd;
using fitcheck::Term;

enum class Target { kSin, kCos, kExpm1, kLog1p, kArctan, kInverseRoot };

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Target target;
};


// x + c[0] x^(n+1) + ... + c[n-1] x^2 from P's coefficients c, highest
// first (the logarithm's x + x^2 P(x)); `linear` is the x term's coefficient.
std::vector<Term> log_series(std::initializer_list<double> c, double linear = 1.0) {
  std::vector<Term> out = {{1, linear}};
  int power = static_cast<int>(c.size()) + 1;
  for (const double v : c) out.push_back({power--, v});
  return out;
}

// t (c[0] + c[1] t^2 + c[2] t^4 + ...): an odd polynomial from its
// coefficients, lowest first.
std::vector<Term> odd_from(std::span<const double> c) {
  std::vector<Term> out;
  int power = 1;
  for (const double v : c) out.push_back({power, v}), power += 2;
  return out;
}

// The logarithm kernel's arc tangent coefficients, as its file gives them:
// even and odd halves in t^4, highest first; the polynomial is
// t (even(t^4) + t^2 odd(t^4)) for enhanced performance and low accuracy and
// t + t (t^4 even(t^4) + t^2 odd(t^4)) for high accuracy.
constexpr double kLnAtanEPEven[] = {0.010687668252723471, 0.05748661919552888, 0.1094087900142272,
                                    0.1999824773672677, 0.9999999975964405};
constexpr double kLnAtanEPOdd[] = {-0.001744677935340833, -0.03073538896825735, -0.08373722167114864,
                                   -0.14261727144416822, -0.3333328302138168};
constexpr double kLnAtanLAEven[] = {9.261339912262429e-05, 0.0019907868844299234, 0.010825420966055316,
                                    0.025663230085351332,  0.038029290002428294,  0.04742352132868649,
                                    0.05881581240964504,   0.07692297417013859,   0.11111111076650429,
                                    0.199999999999844,     1.0};
constexpr double kLnAtanLAOdd[] = {-7.568894958866582e-06, -0.0005386852510625338, -0.005283437071933734,
                                   -0.01805654529043247,   -0.03245058332872358,    -0.0427869616822471,
                                   -0.05258762301252949,   -0.06666563225549846,    -0.09090908364695348,
                                   -0.1428571428470855,    -0.33333333333333237};
constexpr double kLnAtanHAEven[] = {0.013620346040990536, 0.044291178811409156, 0.05873828916435921,
                                    0.07692257854969578,  0.11111111053617004,  0.19999999999992654};
constexpr double kLnAtanHAOdd[] = {-0.03183624515899973, -0.05199019199118939, -0.06665880662004371,
                                   -0.09090906973094913, -0.1428571428479737,  -0.33333333333333315};

// The coefficients lowest first, t^1 onwards (t^3 onwards for high accuracy):
// the odd halves' terms come between the even halves'.
template <size_t N>
std::vector<double> interleave(const double (&even)[N], const double (&odd)[N]) {
  std::vector<double> out;
  for (size_t k = N; k-- > 0;) out.push_back(even[k]), out.push_back(odd[k]);
  return out;
}
std::vector<double> ha_interleave() {
  std::vector<double> out;
  for (size_t k = std::size(kLnAtanHAOdd); k-- > 0;) out.push_back(kLnAtanHAOdd[k]), out.push_back(kLnAtanHAEven[k]);
  return out;
}

// The high-accuracy arc tangent t + ha[0] t^3 + ha[1] t^5 + ... of the
// shared record.
std::vector<Term> ha_arctan() {
  std::vector<Term> out = {{1, 1.0}};
  int power = 3;
  for (const double v : qor_vm::atan2::kv.ha) out.push_back({power, v}), power += 2;
  return out;
}

std::vector<Case> cases() {
  const auto& ep = qor_vm::dtrig::kEpSine;
  const auto& la = qor_vm::dtrig::kLaSine;
  const auto& routine = qor_vm::trig_cores::kSinCos;
  return {
      {&accuracy::zCIS, "ep: sin p on p", odd({ep.c1, ep.c2, ep.c3, ep.c4}), Target::kSin},
      {&accuracy::zCIS, "la: sin p on p", odd({la.c1, la.c2, la.c3, la.c4, la.c5, la.c6, la.c7}), Target::kSin},
      // The high-accuracy Taylor terms and the low-accuracy table path's, as
      // the kernel file gives them.
      {&accuracy::zCIS, "ha: sin r on r", odd({-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0}), Target::kSin},
      {&accuracy::zCIS, "ha: cos r on r", even({-0.5, 1.0 / 24.0, -1.0 / 720.0}), Target::kCos},
      {&accuracy::zCIS, "la, table: sin r on r", odd({-0.1666666666665455, 0.008333322932609515}), Target::kSin},
      {&accuracy::zCIS, "la, table: cos r on r", even({-0.5, 0.041666666666651524, -0.0013888875887985619}), Target::kCos},
      {&accuracy::zCIS, "routine: sin r on r", odd({routine.s1, routine.s2, routine.s3, routine.s4}), Target::kSin},
      {&accuracy::zCIS, "routine: cos r on r", even({routine.c1, routine.c2, routine.c3, routine.c4}), Target::kCos},
      // The exponential's e^r - 1 of high and of low accuracy, as the kernel
      // file gives them; the rest as for CIS.
      {&accuracy::zExp, "ha: e^r - 1 on r",
       {{1, 1.0}, {2, 0.5}, {3, 0.1666666666665788}, {4, 0.04166666666677052}, {5, 0.008333341995140497},
        {6, 0.0013888870459233254}},
       Target::kExpm1},
      {&accuracy::zExp, "la: e^r - 1 on r",
       {{1, 1.0}, {2, 0.4999999999994775}, {3, 0.1666666666667797}, {4, 0.04166672368662385},
        {5, 0.00833333416441411}},
       Target::kExpm1},
      {&accuracy::zExp, "routine: sin r on r", odd({routine.s1, routine.s2, routine.s3, routine.s4}), Target::kSin},
      {&accuracy::zExp, "routine: cos r on r", even({routine.c1, routine.c2, routine.c3, routine.c4}), Target::kCos},
      {&accuracy::zExp, "la, table: sin r on r", odd({-0.1666666666665455, 0.008333322932609515}), Target::kSin},
      {&accuracy::zExp, "la, table: cos r on r", even({-0.5, 0.041666666666651524, -0.0013888875887985619}),
       Target::kCos},
      // The logarithm: the double arc tangent's shared rows with that record's
      // coefficients, its own rows as the kernel file gives them.
      {&accuracy::zLn, "ep: arctan t on t", odd_from(qor_vm::atan2::kv.ep), Target::kArctan},
      {&accuracy::zLn, "ha: arctan t on t", ha_arctan(), Target::kArctan},
      {&accuracy::zLn, "la: arctan t on t", odd_from(interleave(kLnAtanLAEven, kLnAtanLAOdd)), Target::kArctan},
      {&accuracy::zLn, "ep: ln(1 + t) on t = |z|^2 - 1",
       log_series({-0.16750876082345773, 0.2008417135890568, -0.24999840130221515, 0.3333320964322065,
                   -0.5000000007406807}),
       Target::kLog1p},
      {&accuracy::zLn, "la: ln(1 + t) on t = |z|^2 - 1",
       log_series({-0.10089486309142254, 0.11200555611907916, -0.1249965269924019, 0.14285407396380942,
                   -0.16666667253937745, 0.200000004293863, -0.2499999999959678, 0.3333333333312314,
                   -0.5000000000000008}),
       Target::kLog1p},
      {&accuracy::zLn, "ha: ln(1 + t) on t = |z|^2 - 1",
       log_series({0.09182826229415286, -0.1009187336901967, 0.1111070168270699, -0.12499633165662631,
                   0.1428571512348511, -0.1666666730682888, 0.19999999999228005, -0.24999999999544206,
                   0.3333333333333359, -0.5000000000000009}),
       Target::kLog1p},
      {&accuracy::zLn, "la: ln(1 + r) on the table's r",
       log_series({0.13871134284597175, -0.16661224430955382, 0.19999964749660223, -0.24999999884426233,
                   0.33333333333159015, -0.4999999999999991}),
       Target::kLog1p},
      {&accuracy::zLn, "ha: ln(1 + r) on the table's r",
       log_series({-0.1250214602960357, 0.1428756883852146, -0.1666666651884978, 0.19999999911565072,
                   -0.25000000000003386, 0.33333333333334386, -0.5}),
       Target::kLog1p},
      {&accuracy::zLn, "ep: ln(1 + r) on the table's r",
       {{1, 0.9999999999997261}, {2, -0.5000007166884665}, {3, 0.33333405002209304}}, Target::kLog1p},
      // The modulus' and the square root's Taylor terms of (1 + e)^(-1/2):
      // 1, -1/2, 3/8, -5/16, 35/128, -63/256.
      {&accuracy::zAbs, "ep: (1 + e)^(-1/2) on e = s y0^2 - 1", {{0, 1.0}, {1, -0.5}, {2, 0.375}},
       Target::kInverseRoot},
      {&accuracy::zAbs, "la: (1 + e)^(-1/2) on e = s y0^2 - 1",
       {{0, 1.0}, {1, -0.5}, {2, 0.375}, {3, -0.3125}, {4, 0.2734375}}, Target::kInverseRoot},
      {&accuracy::zAbs, "ha: (1 + e)^(-1/2) on e = s y0^2 - 1",
       {{0, 1.0}, {1, -0.5}, {2, 0.375}, {3, -0.3125}, {4, 0.2734375}, {5, -0.24609375}}, Target::kInverseRoot},
      {&accuracy::zSqrt, "refinement: (1 + e)^(-1/2) on e = v s^2 - 1",
       {{0, 1.0}, {1, -0.5}, {2, 3.0 / 8}, {3, -5.0 / 16}, {4, 35.0 / 128}, {5, -63.0 / 256}}, Target::kInverseRoot},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::zCIS, &accuracy::zExp, &accuracy::zLn, &accuracy::zAbs,
                                             &accuracy::zSqrt};

TEST(ComplexDoubleFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases()) {
    fitcheck::expect_fit_holds(*c.family, c.fit, std::nullopt, c.terms, [&](mpfr_ptr out, mpfr_srcptr x) {
      if (c.target == Target::kCos) mpfr_cos(out, x, MPFR_RNDN);
      if (c.target == Target::kSin) mpfr_sin(out, x, MPFR_RNDN);
      if (c.target == Target::kExpm1) mpfr_expm1(out, x, MPFR_RNDN);
      if (c.target == Target::kLog1p) mpfr_log1p(out, x, MPFR_RNDN);
      if (c.target == Target::kArctan) mpfr_atan(out, x, MPFR_RNDN);
      if (c.target == Target::kInverseRoot) {
        mpfr_add_ui(out, x, 1, MPFR_RNDN);
        mpfr_rec_sqrt(out, out, MPFR_RNDN);
      }
    });
  }
}

// CIS's enhanced-performance scalar routine and the exponential's
// high-accuracy sine and cosine hold the shared routine's coefficients (as
// the kernel files give them: s4 .. s1, c4 .. c1), whose rows the families
// declare.
TEST(ComplexDoubleFits, OwnCopiesOfTheSharedRoutine) {
  const auto& routine = qor_vm::trig_cores::kSinCos;
  const double shared[8] = {routine.s4, routine.s3, routine.s2, routine.s1,
                            routine.c4, routine.c3, routine.c2, routine.c1};
  const double cis[8] = {2.7557319223985893e-06, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0,
                         2.48015873015873e-05,   -1.0 / 720.0,  1.0 / 24.0,  -0.5};
  const double exp[8] = {2.7557319223985893e-06, -0.0001984126984126984, 0.008333333333333333,
                         -0.16666666666666666,   2.48015873015873e-05,   -0.001388888888888889,
                         0.041666666666666664,   -0.5};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(cis[k], shared[k]) << "CIS " << k;
    EXPECT_EQ(exp[k], shared[k]) << "Exp " << k;
  }
}

// The logarithm's arc tangents of enhanced performance and high accuracy
// hold the double arc tangent's coefficients, whose rows it declares.
TEST(ComplexDoubleFits, LogarithmArcTangentsAreTheSharedOnes) {
  const std::vector<double> ep = interleave(kLnAtanEPEven, kLnAtanEPOdd), ha = ha_interleave();
  ASSERT_EQ(ep.size(), std::size(qor_vm::atan2::kv.ep));
  ASSERT_EQ(ha.size(), std::size(qor_vm::atan2::kv.ha));
  for (size_t k = 0; k < ep.size(); ++k) EXPECT_EQ(ep[k], qor_vm::atan2::kv.ep[k]) << "ep " << k;
  for (size_t k = 0; k < ha.size(); ++k) EXPECT_EQ(ha[k], qor_vm::atan2::kv.ha[k]) << "ha " << k;
}

// No declared fit goes unchecked: each has its case above, but for the rows
// of the long-double routines the scalar paths call, declared as those
// routines declare them and measured with their own coefficients in
// tests/vm/xprec.
TEST(ComplexDoubleFits, EveryDeclaredFitHasACase) {
  fitcheck::expect_one_case_per_fit(std::span<const accuracy::Family* const>(kFamilies), cases(),
                                    routine_rows::routine_row);
}

}  // namespace
