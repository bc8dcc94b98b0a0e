// The polynomials the root and power families declare, each evaluated with
// its coefficients as the kernel stores them in 160-bit arithmetic against
// the power it approximates on a dense grid of its declared interval: the
// largest relative error found must stay within the declared bound and come
// close to it (within a factor 0.8). Every declared fit of these families
// has a case here, and every case names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/kernels/pow/float_cbrt.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::Term;

enum class Power { kThird, kMinusThird, kTwoThirds, kThreeHalves };

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Power power;
  double shift;  // the function is (shift + x)^power
};

void exact(mpfr_ptr out, mpfr_srcptr x, const Case& c) {
  mpfr_add_d(out, x, c.shift, MPFR_RNDN);
  switch (c.power) {
    case Power::kThird:
      mpfr_cbrt(out, out, MPFR_RNDN);
      break;
    case Power::kMinusThird:
      mpfr_cbrt(out, out, MPFR_RNDN);
      mpfr_ui_div(out, 1, out, MPFR_RNDN);
      break;
    case Power::kTwoThirds:
      mpfr_cbrt(out, out, MPFR_RNDN);
      mpfr_sqr(out, out, MPFR_RNDN);
      break;
    case Power::kThreeHalves: {
      fitcheck::Big root;
      mpfr_sqrt(root.v, out, MPFR_RNDN);
      mpfr_mul(out, out, root.v, MPFR_RNDN);
      break;
    }
  }
}

// c[0] + c[1] x + ...
template <typename T, size_t N>
std::vector<Term> powers(const T (&c)[N]) {
  std::vector<Term> out;
  for (size_t k = 0; k < N; ++k) out.push_back({static_cast<int>(k), static_cast<double>(c[k])});
  return out;
}

// 1 + t (p[0] + p[1] t + ...)
template <typename T, size_t N>
std::vector<Term> one_plus_t_times(const T (&p)[N]) {
  std::vector<Term> out = {{0, 1.0}};
  for (size_t k = 0; k < N; ++k) out.push_back({static_cast<int>(k + 1), static_cast<double>(p[k])});
  return out;
}

float f32(uint32_t w) { return std::bit_cast<float>(w); }

// The kernels' coefficients as their constants records give them (the float
// cube root's through its header).
std::vector<Case> cases() {
  const auto& cb = qor_vm::powk::kFloatCbrt;
  // The inverse cube root's, the double roots' and powers' and the float
  // two-thirds power's, private to their kernels.
  const float sic_ep[] = {f32(0x3FD5F3ABu), f32(0xBF969914u), f32(0x3F32E120u), f32(0xBE63D275u), f32(0x3CEB9D35u)};
  const double sic_ha[] = {2.051005875359301,   -2.8917314422511442,  4.0462837807548935,
                           -3.933466274430391,  2.6066436989264772,   -1.1590944996155002,
                           0.33144235930349208, -0.055144903516790862, 0.0040613831440180622};
  const double cbrt_la[] = {0.333333333333342,    -0.11111111111115433, 0.06172839442449254,
                            -0.04115226225333646, 0.030185286318645244, -0.023479765303421718};
  const double cbrt_ha[] = {0.3333333333333333,  -0.1111111111111111,   0.06172839506172839,
                            -0.0411522633744856, 0.03017832647462277,   -0.023472031702484377,
                            0.019001168521058782, -0.01583430710088232};
  const double icbrt_ha[] = {-0.3333333333333333, 0.2222222222222222,  -0.17283950617283947,
                             0.14403292181124233, -0.1248285322371294, 0.11095868731815177,
                             -0.10039118855487097, 0.0920689676517955};
  const double p23_ep[] = {0.6666666666666666, -0.1111111111111111, 0.04938271604938271};
  const double p23_la[] = {0.6666666666666666,    -0.11111111111116091, 0.049382715723719196,
                           -0.028806583394654414, 0.019208238753083626, -0.01387505158019738};
  const double p23_ha[] = {0.6666666666666666,    -0.11111111111113359, 0.049382716049477096,
                           -0.028806583804519968, 0.01920438846475599,  -0.013873768944592883,
                           0.010572274330113525};
  const double p23_scalar[] = {0.6666666666666666,   -0.1111111111111111,   0.04938271604938271,
                               -0.02880658436213992, 0.019204389574759947,  -0.013869836915104405,
                               0.010567494792460498, -0.008365933377364562};
  const double p32_ep[] = {1.500000001135282, 0.3750057220385407, -0.06250858460056127};
  const double p32_ha[] = {1.5, 0.375000000000011, -0.06250000000001715, 0.023437499774878603,
                           -0.011718749722604078, 0.006837412895505742, -0.004395916664249654};
  const double p32_scalar[] = {1.5, 0.375, -0.06250000000000819, 0.02343750000002038,
                               -0.011718749827519557, 0.006835937229531017, -0.004395630177111848,
                               0.003022413452684821};
  const float sp23_la[] = {1.0f,           f32(0x3F2AAA8Au), f32(0xBDE37609u), f32(0x3D488A6Du),
                           f32(0xBCDC0785u), f32(0x3C663641u), f32(0xBBAF8E6Du), f32(0x3A83F4C2u)};
  const float sp23_ha[] = {f32(0x3F2AAAABu), f32(0xBDE39149u), f32(0x3D4A4F63u)};
  const float sp23_routine[] = {f32(0x3F2AAAABu), f32(0xBDE38E39u), f32(0x3D4A4588u), f32(0xBCEBFBC9u)};
  return {
      {&accuracy::sCbrt, "ep: m^(1/3) on m", powers(cb.ep), Power::kThird, 0},
      {&accuracy::sCbrt, "la: (1 + t)^(1/3) on t", powers(cb.la), Power::kThird, 1},
      {&accuracy::sCbrt, "ha: m^(1/3) on m", powers(cb.ha), Power::kThird, 0},
      {&accuracy::sInvCbrt, "ep, la: m^(-1/3) on m", powers(sic_ep), Power::kMinusThird, 0},
      {&accuracy::sInvCbrt, "ha: m^(-1/3) on m", powers(sic_ha), Power::kMinusThird, 0},
      {&accuracy::dCbrt, "la, ep: (1 + t)^(1/3) on t", one_plus_t_times(cbrt_la), Power::kThird, 1},
      {&accuracy::dCbrt, "ha: (1 + t)^(1/3) on t", one_plus_t_times(cbrt_ha), Power::kThird, 1},
      {&accuracy::dInvCbrt, "ha: (1 + t)^(-1/3) on t", one_plus_t_times(icbrt_ha), Power::kMinusThird, 1},
      {&accuracy::dPow2o3, "ep: (1 + t)^(2/3) on t", one_plus_t_times(p23_ep), Power::kTwoThirds, 1},
      {&accuracy::dPow2o3, "la: (1 + t)^(2/3) on t", one_plus_t_times(p23_la), Power::kTwoThirds, 1},
      {&accuracy::dPow2o3, "ha: (1 + t)^(2/3) on t", one_plus_t_times(p23_ha), Power::kTwoThirds, 1},
      {&accuracy::dPow2o3, "scalar: (1 + t)^(2/3) on t", one_plus_t_times(p23_scalar), Power::kTwoThirds, 1},
      {&accuracy::dPow3o2, "ep: (1 + t)^(3/2) on t", one_plus_t_times(p32_ep), Power::kThreeHalves, 1},
      {&accuracy::dPow3o2, "ha: (1 + t)^(3/2) on t", one_plus_t_times(p32_ha), Power::kThreeHalves, 1},
      {&accuracy::dPow3o2, "scalar: (1 + t)^(3/2) on t", one_plus_t_times(p32_scalar), Power::kThreeHalves, 1},
      // Enhanced performance squares the float cube root.
      {&accuracy::sPow2o3, "ep: m^(1/3) on m", powers(cb.ep), Power::kThird, 0},
      {&accuracy::sPow2o3, "la: (1 + t)^(2/3) on t", powers(sp23_la), Power::kTwoThirds, 1},
      {&accuracy::sPow2o3, "ha: (1 + t)^(2/3) on t", one_plus_t_times(sp23_ha), Power::kTwoThirds, 1},
      {&accuracy::sPow2o3, "ha routine: (1 + t)^(2/3) on t", one_plus_t_times(sp23_routine), Power::kTwoThirds, 1},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::sCbrt, &accuracy::sInvCbrt, &accuracy::dCbrt,
                                             &accuracy::dInvCbrt, &accuracy::dPow2o3, &accuracy::dPow3o2,
                                             &accuracy::sPow2o3};

TEST(RootFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases())
    fitcheck::expect_fit_holds(*c.family, c.fit, accuracy::Fit::kRelative, c.terms,
                               [&](mpfr_ptr out, mpfr_srcptr x) { exact(out, x, c); });
}

// No declared fit goes unchecked: each has its case above.
TEST(RootFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFamilies, cases()); }

}  // namespace
