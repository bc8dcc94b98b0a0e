// The polynomials the root and power families declare, each evaluated with
// its coefficients as the kernel stores them in 160-bit arithmetic against
// the function it approximates on a dense grid of its declared interval: the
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
#include "vm/kernels/pow/double_hypot.h"
#include "vm/kernels/pow/float_cbrt.h"
#include "vm/kernels/pow/float_pow.h"
#include "vm/kernels/pow/pow_lanes.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::Term;

// Exponents that exact() can evaluate with MPFR's cube and square roots alone. A new enumerator
// needs its own case there, because the switch has no default and would leave the bare shifted
// argument as the result.
enum class Power { kThird, kMinusThird, kTwoThirds, kThreeHalves };

// One fit of the root families: the coefficients to check and the function they stand for. The
// string has to match the name under which the family declares the fit, since that is how a case
// and its declaration are paired.
struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Power power;
  double shift;  // the function is (shift + x)^power
};

// Builds (shift + x)^power in out, step by step, at the precision out was created with. Thirds go
// through mpfr_cbrt because 1/3 has no exact binary value to hand to a general power. With shift 0
// and x = 8 the root is 2, so kMinusThird gives 0.5 and kTwoThirds gives 4.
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
      // v^(3/2) is formed as v times sqrt(v). The root needs a variable of its own because out
      // still holds v, the other factor: v = 4 gives root 2 and product 8.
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
  // The index is the degree, so the array must include its constant term. Widening a float
  // coefficient to double is exact, so the check sees the very value that is stored.
  std::vector<Term> out;
  for (size_t k = 0; k < N; ++k) out.push_back({static_cast<int>(k), static_cast<double>(c[k])});
  return out;
}

// 1 + t (p[0] + p[1] t + ...)
template <typename T, size_t N>
std::vector<Term> one_plus_t_times(const T (&p)[N]) {
  // The leading 1 is not in the array, so entry k belongs to degree k + 1: {1.5, 0.375} becomes 1
  // + 1.5 t + 0.375 t^2. An array that already starts with its constant term must go through
  // powers() instead, or every coefficient lands one degree too high.
  std::vector<Term> out = {{0, 1.0}};
  for (size_t k = 0; k < N; ++k) out.push_back({static_cast<int>(k + 1), static_cast<double>(p[k])});
  return out;
}

// Coefficients given as bit patterns reach the check without any decimal rounding.
float f32(uint32_t w) { return std::bit_cast<float>(w); }

// The kernels' coefficients as their constants records give them (the float
// cube root's through its header).
std::vector<Case> cases() {
  // This record is read through its header, so a change to it is tested at once. The arrays below
  // are copies: a coefficient changed in one of those kernels must be changed here too, or the
  // test goes on checking the old value.
  const auto& cb = qor_vm::powk::kFloatCbrt;
  // The inverse cube root's, the double roots' and powers' and the float
  // two-thirds power's, private to their kernels.
  const float sic_ep[] = {f32(0x3FD5F3ABu), f32(0xBF969914u), f32(0x3F32E120u), f32(0xBE63D275u), f32(0x3CEB9D35u)};
  // A float family with double coefficients: nine of them, constant term first, for a polynomial
  // of degree 8.
  const double sic_ha[] = {2.051005875359301,   -2.8917314422511442,  4.0462837807548935,
                           -3.933466274430391,  2.6066436989264772,   -1.1590944996155002,
                           0.33144235930349208, -0.055144903516790862, 0.0040613831440180622};
  // The arrays for (1 + t)^(1/3) omit the leading 1. Their first entries lie close to the binomial
  // series 1/3, -1/9, 5/81, which gives a quick check of order and sign when a coefficient is
  // replaced.
  const double cbrt_la[] = {0.333333333333342,    -0.11111111111115433, 0.06172839442449254,
                            -0.04115226225333646, 0.030185286318645244, -0.023479765303421718};
  const double cbrt_ha[] = {0.3333333333333333,  -0.1111111111111111,   0.06172839506172839,
                            -0.0411522633744856, 0.03017832647462277,   -0.023472031702484377,
                            0.019001168521058782, -0.01583430710088232};
  // The binomial series here starts -1/3, 2/9, -14/81, with alternating signs.
  const double icbrt_ha[] = {-0.3333333333333333, 0.2222222222222222,  -0.17283950617283947,
                             0.14403292181124233, -0.1248285322371294, 0.11095868731815177,
                             -0.10039118855487097, 0.0920689676517955};
  // The four sets for (1 + t)^(2/3) start near 2/3, -1/9, 4/81 and differ in length: degree 3
  // here, then 6, 7 and 8 once the leading 1 is counted.
  const double p23_ep[] = {0.6666666666666666, -0.1111111111111111, 0.04938271604938271};
  const double p23_la[] = {0.6666666666666666,    -0.11111111111116091, 0.049382715723719196,
                           -0.028806583394654414, 0.019208238753083626, -0.01387505158019738};
  const double p23_ha[] = {0.6666666666666666,    -0.11111111111113359, 0.049382716049477096,
                           -0.028806583804519968, 0.01920438846475599,  -0.013873768944592883,
                           0.010572274330113525};
  const double p23_scalar[] = {0.6666666666666666,   -0.1111111111111111,   0.04938271604938271,
                               -0.02880658436213992, 0.019204389574759947,  -0.013869836915104405,
                               0.010567494792460498, -0.008365933377364562};
  // The series values would be 3/2, 3/8 and -1/16. These are shifted slightly away from them, so
  // they must not be rounded to the neat fractions: the error check is made against the declared
  // bound for exactly these values.
  const double p32_ep[] = {1.500000001135282, 0.3750057220385407, -0.06250858460056127};
  const double p32_ha[] = {1.5, 0.375000000000011, -0.06250000000001715, 0.023437499774878603,
                           -0.011718749722604078, 0.006837412895505742, -0.004395916664249654};
  const double p32_scalar[] = {1.5, 0.375, -0.06250000000000819, 0.02343750000002038,
                               -0.011718749827519557, 0.006835937229531017, -0.004395630177111848,
                               0.003022413452684821};
  // Unlike the two arrays after it, this one stores its constant term 1, which is why it is passed
  // to powers() and they are passed to one_plus_t_times().
  const float sp23_la[] = {1.0f,           f32(0x3F2AAA8Au), f32(0xBDE37609u), f32(0x3D488A6Du),
                           f32(0xBCDC0785u), f32(0x3C663641u), f32(0xBBAF8E6Du), f32(0x3A83F4C2u)};
  const float sp23_ha[] = {f32(0x3F2AAAABu), f32(0xBDE39149u), f32(0x3D4A4F63u)};
  const float sp23_routine[] = {f32(0x3F2AAAABu), f32(0xBDE38E39u), f32(0x3D4A4588u), f32(0xBCEBFBC9u)};
  // The shift follows the variable in the fit's name: 0 for fits on m, where the argument itself
  // is raised to the power, and 1 for fits on t, where the polynomial expands around 1. Changing
  // one without the other tests the wrong function.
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

// Keep this list in step with the families used in cases(): it selects the declarations that are
// matched against them.
const accuracy::Family* const kFamilies[] = {&accuracy::sCbrt, &accuracy::sInvCbrt, &accuracy::dCbrt,
                                             &accuracy::dInvCbrt, &accuracy::dPow2o3, &accuracy::dPow3o2,
                                             &accuracy::sPow2o3};

TEST(RootFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  // The lambda binds the current case to exact(), giving the checker a function of the output and
  // the argument only.
  for (const Case& c : cases())
    fitcheck::expect_fit_holds(*c.family, c.fit, accuracy::Fit::kRelative, c.terms,
                               [&](mpfr_ptr out, mpfr_srcptr x) { exact(out, x, c); });
}

// No declared fit goes unchecked: each has its case above.
TEST(RootFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFamilies, cases()); }

// The power lanes' logarithms and exponentials and the square-root
// corrections, each against its own function.
struct FunctionCase {
  // Carries the reference function itself instead of a Power and a shift, as logarithms and
  // exponentials do not fit that form.
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  fitcheck::Exact f;
};

// (1 + sign*t)^(-1/2).
fitcheck::Exact inverse_root_of_one_plus(int sign) {
  // The sign is captured by value because the returned function outlives this call. With sign 1, t
  // = 3 gives 1/sqrt(4) = 0.5; with sign -1, t = 0.75 gives 1/sqrt(0.25) = 2.
  return [sign](mpfr_ptr out, mpfr_srcptr t) {
    mpfr_mul_si(out, t, sign, MPFR_RNDN);
    mpfr_add_ui(out, out, 1, MPFR_RNDN);
    mpfr_rec_sqrt(out, out, MPFR_RNDN);
  };
}

std::vector<FunctionCase> function_cases() {
  const auto& c = qor_vm::powk::kPowC;
  const auto& ep = qor_vm::powk::kPowEpC;
  // Copied into a local so that the closure below can hold it by value; the closures are returned
  // inside the cases and used after this function has ended.
  const double lambda = c.lambda;
  const double first_row = qor_vm::pow_tables::kPowExp2048[0];
  // log2(1 + u/lambda).
  const fitcheck::Exact log2_scaled = [lambda](mpfr_ptr out, mpfr_srcptr u) {
    mpfr_div_d(out, u, lambda, MPFR_RNDN);
    // log1p keeps full relative accuracy for small arguments, where forming 1 + u/lambda first
    // would round away low bits of the quotient. The error is measured relative to this value,
    // which goes to zero with u.
    mpfr_log1p(out, out, MPFR_RNDN);
    fitcheck::Big ln2;
    // Despite its name, mpfr_const_log2 yields the natural logarithm of 2, about 0.693, so the
    // division turns ln into log2.
    mpfr_const_log2(ln2.v, MPFR_RNDN);
    mpfr_div(out, out, ln2.v, MPFR_RNDN);
  };
  const fitcheck::Exact exp2_minus_one = [](mpfr_ptr out, mpfr_srcptr r) {
    mpfr_exp2(out, r, MPFR_RNDN);
    // The subtraction cancels leading bits when r is small, which the wide working precision
    // absorbs: at r = 2^-20 about 21 of 160 bits go, leaving some 139.
    mpfr_sub_ui(out, out, 1, MPFR_RNDN);
  };
  const fitcheck::Exact ln_one_plus = [](mpfr_ptr out, mpfr_srcptr t) { mpfr_log1p(out, t, MPFR_RNDN); };
  // 2^(s/2048) over the table's first row, the factor all its rows carry.
  const fitcheck::Exact exp2_step = [first_row](mpfr_ptr out, mpfr_srcptr s) {
    // A table row times the interpolation has to give the true power, so the factor in the rows is
    // divided out of the target. At s = 0 the target is therefore 1/first_row while the polynomial
    // gives 1, a relative difference of |first_row - 1|.
    mpfr_div_ui(out, s, 2048, MPFR_RNDN);
    mpfr_exp2(out, out, MPFR_RNDN);
    mpfr_div_d(out, out, first_row, MPFR_RNDN);
  };
  // Degree 1 appears twice on purpose: the linear coefficient is the sum 1 + c1, held in two
  // parts, and both entries count.
  const std::vector<Term> log2_series = {{1, 1.0}, {1, c.c1}, {2, c.c2}, {3, c.c3}, {4, c.c4}, {5, c.c5}, {6, c.c6}};
  // There is no constant term, because the target 2^r - 1 is zero at r = 0; a nonzero constant
  // would make the relative error grow without limit there.
  const std::vector<Term> exp2_series = {{1, c.e1}, {2, c.e2}, {3, c.e3}, {4, c.e4}, {5, c.e5}};
  const std::vector<Term> ln_cubic = {{1, 1.0}, {2, ep.a2}, {3, ep.a3}};
  const std::vector<Term> interpolation = {{0, 1.0}, {1, ep.step}};
  // The square roots' coefficients, private to their kernels.
  const std::vector<Term> dsqrt_series = {{0, 1.0},
                                          {1, std::bit_cast<double>(0x3FDFFFFFFFFFFE71ull)},
                                          {2, std::bit_cast<double>(0x3FD80000000000F6ull)},
                                          {3, std::bit_cast<double>(0x3FD40000B13001D9ull)},
                                          {4, std::bit_cast<double>(0x3FD1800032338CBBull)}};
  // These are the exact binomial coefficients of (1 + e)^(-1/2): -1/2, 3/8, -5/16, 35/128,
  // -63/256, all representable in binary. The error is thus mostly the first omitted term: for
  // this row about 0.3125 |e|^3, or 2.9e-10 at |e| = 2^-10.
  const std::vector<Term> half_series2 = {{0, 1.0}, {1, -0.5}, {2, 0.375}};
  const std::vector<Term> half_series3 = {{0, 1.0}, {1, -0.5}, {2, 0.375}, {3, -0.3125}};
  const std::vector<Term> half_series4 = {{0, 1.0}, {1, -0.5}, {2, 0.375}, {3, -0.3125}, {4, 0.2734375}};
  const std::vector<Term> half_series5 = {{0, 1.0},    {1, -0.5},      {2, 0.375},
                                          {3, -0.3125}, {4, 0.2734375}, {5, -0.24609375}};
  // The float powers' logarithms (their record) and exponentials (private
  // to their kernels).
  const auto& fp = qor_vm::powk::kFloatPow;
  const std::vector<Term> ln_degree7 = {{1, 1.0},   {2, fp.l2}, {3, fp.l3}, {4, fp.l4},
                                        {5, fp.l5}, {6, fp.l6}, {7, fp.l7}};
  // This one runs to degree 4.
  const std::vector<Term> ln_la_cubic = {{1, 1.0}, {2, fp.la_c2}, {3, fp.la_c3}, {4, fp.la_c4}};
  const fitcheck::Exact exp = [](mpfr_ptr out, mpfr_srcptr r) { mpfr_exp(out, r, MPFR_RNDN); };
  const float spow_ep[] = {f32(0x3F800000u), f32(0x3F8003DEu), f32(0x3F00F2D6u), f32(0x3E2963ACu)};
  const float spow_la[] = {f32(0x3F800000u), f32(0x3F7FFFFEu), f32(0x3EFFFF34u),
                           f32(0x3E2AACACu), f32(0x3D2B8392u), f32(0x3C07D9FEu)};
  const float spowx_ep[] = {f32(0x3F7FFB0Du), f32(0x3F7FFC0Bu), f32(0x3F014935u), f32(0x3E2C359Fu)};
  const float spowx_la[] = {f32(0x3F800001u), f32(0x3F800001u), f32(0x3EFFFE85u),
                            f32(0x3E2AA9C6u), f32(0x3D2BB1B6u), f32(0x3C0950EFu)};
  std::vector<FunctionCase> out;
  // Adds the rows of the vector formulas. The two kinds are told apart by the first letter of the
  // family's name, so that letter decides which logarithm and exponential a family is checked
  // with.
  for (const accuracy::Family* f : {&accuracy::dPow, &accuracy::dPowx, &accuracy::sPow, &accuracy::sPowx}) {
    if (f->name[0] == 'd') {
      out.push_back({f, "ha, la: log2(1 + u/lambda) on u", log2_series, log2_scaled});
      out.push_back({f, "ha, la: 2^r - 1 on r", exp2_series, exp2_minus_one});
    } else {
      out.push_back({f, "ep: ln(1 + f) on f", ln_degree7, ln_one_plus});
      out.push_back({f, "la: ln(1 + r) on r", ln_la_cubic, ln_one_plus});
    }
    out.push_back({f, "ep, float ha: ln(1 + t) on t", ln_cubic, ln_one_plus});
    out.push_back({f, "ep, float ha: 2^(s/2048) over the first table row on s", interpolation, exp2_step});
  }
  // The scalar routines': the double one's (which the float scalar-exponent
  // power runs too) and the float power's.
  const std::vector<Term> routine_log2 = {{1, 1.0},
                                          {1, 9.597935033233503e-08},
                                          {2, c.c2},
                                          {3, 0.16015105075870564},
                                          {4, -0.08325619496470027}};
  // The second and third coefficients are the series values (ln 2)^2/2 and (ln 2)^3/6, written out
  // here; the others come from the shared record.
  const std::vector<Term> routine_exp2 = {{1, c.e1}, {2, 0.24022650695910072}, {3, 0.05550410866482158}, {4, c.e4},
                                          {5, c.e5}};
  // sPow is absent because its routine has a logarithm and an exponential of its own, added
  // further down.
  for (const accuracy::Family* f : {&accuracy::dPow, &accuracy::dPowx, &accuracy::sPowx}) {
    out.push_back({f, "routine: log2(1 + u/lambda) on u", routine_log2, log2_scaled});
    out.push_back({f, "routine: 2^r - 1 on r", routine_exp2, exp2_minus_one});
  }
  // A short constant near 1/ln 2 = 1.442695, exact in float (369/256). The linear coefficient of
  // log2(1 + u/lambda) is 1/(lambda ln 2), about 1.000894 here, so it can again be stored as 1
  // plus a small correction.
  const float float_lambda = 1.44140625f;
  const fitcheck::Exact float_log2_scaled = [float_lambda](mpfr_ptr out, mpfr_srcptr u) {
    mpfr_div_d(out, u, float_lambda, MPFR_RNDN);
    mpfr_log1p(out, out, MPFR_RNDN);
    fitcheck::Big ln2;
    mpfr_const_log2(ln2.v, MPFR_RNDN);
    mpfr_div(out, out, ln2.v, MPFR_RNDN);
  };
  out.push_back({&accuracy::sPow, "routine: log2(1 + u/lambda) on u",
                 {{1, 1.0}, {1, f32(0x3A6A6369u)}, {2, f32(0xBEB1C35Du)}, {3, f32(0x3E246F69u)}, {4, f32(0xBDAB1EA1u)}},
                 float_log2_scaled});
  out.push_back({&accuracy::sPow, "routine: 2^r - 1 on r",
                 {{1, f32(0x3F317218u)}, {2, f32(0x3E75FDF0u)}, {3, f32(0x3D635847u)}}, exp2_minus_one});
  // The four e^r arrays store their constant term, so they go through powers(). sPow and sPowx
  // have different coefficients and must not be exchanged.
  out.push_back({&accuracy::sPow, "ep: e^r on r", powers(spow_ep), exp});
  out.push_back({&accuracy::sPow, "la: e^r on r", powers(spow_la), exp});
  out.push_back({&accuracy::sPowx, "ep: e^r on r", powers(spowx_ep), exp});
  out.push_back({&accuracy::sPowx, "la: e^r on r", powers(spowx_la), exp});
  // The sign is -1 because this fit is in 1 - t, whose series has only positive terms; the
  // half_series rows alternate and need sign 1.
  out.push_back({&accuracy::dSqrt, "la, ha: (1 - t)^(-1/2) on t", dsqrt_series, inverse_root_of_one_plus(-1)});
  out.push_back({&accuracy::dSqrt, "ep: (1 + t)^(-1/2) on t", half_series2, inverse_root_of_one_plus(1)});
  out.push_back({&accuracy::dInvSqrt, "ha: (1 + e)^(-1/2) on e", half_series5, inverse_root_of_one_plus(1)});
  out.push_back({&accuracy::dInvSqrt, "la: (1 + e)^(-1/2) on e", half_series4, inverse_root_of_one_plus(1)});
  // The hypotenuse's record holds the same series.
  const auto& hy = qor_vm::powk::double_hypot::kHy;
  // The three accuracy levels are prefixes of one record: la drops s5 and ep also drops s3 and s4.
  // A change to s1 or s2 therefore affects all three checks.
  const std::vector<Term> hypot_ha = {{0, 1.0}, {1, hy.s1}, {2, hy.s2}, {3, hy.s3}, {4, hy.s4}, {5, hy.s5}};
  const std::vector<Term> hypot_la = {{0, 1.0}, {1, hy.s1}, {2, hy.s2}, {3, hy.s3}, {4, hy.s4}};
  const std::vector<Term> hypot_ep = {{0, 1.0}, {1, hy.s1}, {2, hy.s2}};
  out.push_back({&accuracy::dHypot, "ha: (1 + e)^(-1/2) on e", hypot_ha, inverse_root_of_one_plus(1)});
  out.push_back({&accuracy::dHypot, "la: (1 + e)^(-1/2) on e", hypot_la, inverse_root_of_one_plus(1)});
  out.push_back({&accuracy::dHypot, "ep: (1 + e)^(-1/2) on e", hypot_ep, inverse_root_of_one_plus(1)});
  // The same terms serve several rows, but each is checked on the interval and against the bound
  // of its own declaration.
  out.push_back({&accuracy::sInvSqrt, "ha: (1 + t)^(-1/2) on t", half_series3, inverse_root_of_one_plus(1)});
  out.push_back({&accuracy::sPow3o2, "ha: (1 + e)^(-1/2) on e", half_series3, inverse_root_of_one_plus(1)});
  out.push_back({&accuracy::sPow3o2, "la: (1 + e)^(-1/2) on e", half_series3, inverse_root_of_one_plus(1)});
  return out;
}

// Every family pushed in function_cases() has to be listed here, and the reverse.
const accuracy::Family* const kFunctionFamilies[] = {&accuracy::dPow,     &accuracy::dPowx,    &accuracy::sPow,
                                                     &accuracy::sPowx,    &accuracy::dSqrt,    &accuracy::dInvSqrt,
                                                     &accuracy::sInvSqrt, &accuracy::sPow3o2,  &accuracy::dHypot};

TEST(PowerFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const FunctionCase& c : function_cases())
    fitcheck::expect_fit_holds(*c.family, c.fit, accuracy::Fit::kRelative, c.terms, c.f);
}

TEST(PowerFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFunctionFamilies, function_cases()); }

// The two power families run the same lane formulas: one set of rows.
TEST(PowerFits, BothDoublePowersDeclareTheSharedRows) {
  // Compares addresses, not contents: a separate table with equal rows would fail. The size is
  // compared as well, since two views can start at the same row and differ in length.
  EXPECT_EQ(accuracy::dPow.fits.data(), accuracy::dPowx.fits.data());
  EXPECT_EQ(accuracy::dPow.fits.size(), accuracy::dPowx.fits.size());
}

}  // namespace
