// The generated hard-case tables against MPFR and GNU MPC: every row with a
// finite value and finite arguments is computed again at 320 bits (the
// generator uses mpmath), rounded to the row's format, and must give the
// row's correctly rounded value and its remainder. The inverse functions
// that MPFR lacks are checked through their forward functions: the exact
// inverse must lie within half a unit of the row's value, with the row's
// remainder.
#include <gtest/gtest.h>
#include <mpc.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "tests/support/bit_views.h"
#include "tests/vm/hard_cases/tables.h"

namespace vmhard {
namespace {

// A 53-bit value subtracted from the exact result cancels about 53 leading bits, which leaves some
// 267 for the remainder. That is far more than the tolerance in compare needs, even after several
// roundings in a composed formula.
constexpr mpfr_prec_t kPrec = 320;

// precision counts the implicit leading bit; emin and emax are the exponents of normal numbers
// written 1.x * 2^e. MPFR writes significands as 0.1x, so its exponent bounds for the same numbers
// are one higher.
struct Fmt {
  int precision, emin, emax;
  bool is_float;
  // A float's bits sit in the low half of the word; widening them to double is exact, so both
  // formats can be handled as double from here on.
  double value(uint64_t w) const {
    return is_float ? static_cast<double>(qor_test::float_from_bits(static_cast<uint32_t>(w)))
                    : qor_test::double_from_bits(w);
  }
  // Exponent of the unit in the last place at hi. For 1.0 as a double, frexp gives e = 1, so the
  // result is 0 - 53 + 1 = -52. Infinity takes the unit of the top binade (104 for float) and zero
  // that of the smallest subnormal (-149 for float); the clamp to emin gives every subnormal that
  // same unit.
  int ulp_exp(double hi) const {
    if (std::isinf(hi)) return emax - precision + 1;
    if (hi == 0) return emin - precision + 1;
    int e;
    std::frexp(hi, &e);
    return std::max(e - 1, emin) - precision + 1;
  }
};
constexpr Fmt kFloat{24, -126, 127, true};
constexpr Fmt kDouble{53, -1022, 1023, false};

// Owns one 320-bit number, a NaN until it is set. Any double fits exactly. Copying is deleted
// because a copied mpfr_t would share its limbs, and both destructors would free them.
struct Mp {
  mpfr_t v;
  Mp() { mpfr_init2(v, kPrec); }
  explicit Mp(double x) : Mp() { mpfr_set_d(v, x, MPFR_RNDN); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
};

// The value exact rounded to the format (subnormals, overflow to infinity)
// and its remainder in units of the row convention.
void round_to(const Fmt& f, mpfr_srcptr exact, double& hi, double& frac) {
  // d has exactly the format's precision, so assigning to it performs the rounding under test.
  mpfr_t d;
  mpfr_init2(d, f.precision);
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  // Smallest and largest exponents in MPFR's 0.1x convention. For double the lower bound is -1022
  // - 53 + 2 = -1073, and 0.5 * 2^-1073 = 2^-1074 is the smallest subnormal.
  mpfr_set_emin(f.emin - f.precision + 2);
  mpfr_set_emax(f.emax + 1);
  // t records in which direction the first rounding went. mpfr_subnormalize needs it to round
  // again to the fewer bits of a subnormal without a double-rounding error, so the three calls
  // must stay in this order and pass t along.
  int t = mpfr_set(d, exact, MPFR_RNDN);
  t = mpfr_check_range(d, t, MPFR_RNDN);
  mpfr_subnormalize(d, t, MPFR_RNDN);
  hi = mpfr_get_d(d, MPFR_RNDN);
  // The exponent range is MPFR's global state, not a property of d. It must be restored before the
  // remainder is formed, as a fraction of the smallest subnormal would underflow in the narrow
  // range.
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_clear(d);
  Mp r;
  // An overflowed result has no finite value to subtract, so its remainder is measured from
  // 2^(emax + 1), the power of two just past the largest finite number: 2^128 for float, in units
  // of 2^104.
  if (std::isinf(hi)) {
    mpfr_set_ui_2exp(r.v, 1, f.emax + 1, MPFR_RNDN);
    if (hi < 0) mpfr_neg(r.v, r.v, MPFR_RNDN);
  } else {
    mpfr_set_d(r.v, hi, MPFR_RNDN);
  }
  mpfr_sub(r.v, exact, r.v, MPFR_RNDN);
  // Dividing by the unit gives the signed remainder. For float, exact = 1 + 2^-25 rounds to 1 with
  // unit 2^-23, so frac = 0.25.
  mpfr_mul_2si(r.v, r.v, -f.ulp_exp(hi), MPFR_RNDN);
  frac = mpfr_get_d(r.v, MPFR_RNDN);
  // An exact value far beyond the overflow threshold can give a remainder that is itself infinite
  // as a double; the cap keeps it finite and keeps its sign.
  if (std::isinf(hi)) frac = std::copysign(std::min(std::fabs(frac), 0x1p60), frac);
}

using Unary = std::function<void(mpfr_ptr, mpfr_srcptr)>;
using Binary = std::function<void(mpfr_ptr, mpfr_srcptr, mpfr_srcptr)>;

// The normal distribution function as erfc(-x / sqrt 2) / 2. This form keeps its relative accuracy
// for very negative x, where 1 + erf would cancel; x = 0 gives 0.5.
void cdfnorm(mpfr_ptr r, mpfr_srcptr x) {
  Mp t;
  mpfr_sqrt_ui(t.v, 2, MPFR_RNDN);
  mpfr_div(t.v, x, t.v, MPFR_RNDN);
  mpfr_neg(t.v, t.v, MPFR_RNDN);
  mpfr_erfc(r, t.v, MPFR_RNDN);
  mpfr_div_2ui(r, r, 1, MPFR_RNDN);
}

// Keyed by family name without the type letter, so the float and double tables share one
// reference. The map is built once, on the first call.
const std::map<std::string, Unary>& unary_functions() {
  static const std::map<std::string, Unary> m = {
      {"Exp", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_exp(r, x, MPFR_RNDN); }},
      {"Expm1", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_expm1(r, x, MPFR_RNDN); }},
      {"Ln", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_log(r, x, MPFR_RNDN); }},
      {"Log10", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_log10(r, x, MPFR_RNDN); }},
      {"Log1p", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_log1p(r, x, MPFR_RNDN); }},
      {"Sqrt", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_sqrt(r, x, MPFR_RNDN); }},
      {"Inv", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_ui_div(r, 1, x, MPFR_RNDN); }},
      {"InvSqrt", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rec_sqrt(r, x, MPFR_RNDN); }},
      {"Cbrt", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_cbrt(r, x, MPFR_RNDN); }},
      {"InvCbrt",
       [](mpfr_ptr r, mpfr_srcptr x) {
         // Both steps round at 320 bits, so the extra rounding is far too small to show in the
         // remainder. MPFR allows r as both source and destination.
         mpfr_cbrt(r, x, MPFR_RNDN);
         mpfr_ui_div(r, 1, r, MPFR_RNDN);
       }},
      {"Pow2o3",
       [](mpfr_ptr r, mpfr_srcptr x) {
         mpfr_cbrt(r, x, MPFR_RNDN);
         mpfr_sqr(r, r, MPFR_RNDN);
       }},
      {"Pow3o2",
       [](mpfr_ptr r, mpfr_srcptr x) {
         // x is read again after r is written, so r and x must be different variables here.
         mpfr_sqrt(r, x, MPFR_RNDN);
         mpfr_mul(r, r, x, MPFR_RNDN);
       }},
      {"Sin", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_sin(r, x, MPFR_RNDN); }},
      {"Cos", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_cos(r, x, MPFR_RNDN); }},
      {"Tan", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_tan(r, x, MPFR_RNDN); }},
      {"Asin", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_asin(r, x, MPFR_RNDN); }},
      {"Acos", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_acos(r, x, MPFR_RNDN); }},
      {"Atan", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_atan(r, x, MPFR_RNDN); }},
      {"Sinh", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_sinh(r, x, MPFR_RNDN); }},
      {"Cosh", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_cosh(r, x, MPFR_RNDN); }},
      {"Tanh", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_tanh(r, x, MPFR_RNDN); }},
      {"Asinh", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_asinh(r, x, MPFR_RNDN); }},
      {"Acosh", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_acosh(r, x, MPFR_RNDN); }},
      {"Atanh", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_atanh(r, x, MPFR_RNDN); }},
      {"Erf", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_erf(r, x, MPFR_RNDN); }},
      {"Erfc", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_erfc(r, x, MPFR_RNDN); }},
      {"CdfNorm", cdfnorm},
      {"LGamma",
       [](mpfr_ptr r, mpfr_srcptr x) {
         // The sign of the gamma function is discarded: the reference value is the logarithm of
         // its absolute value.
         int sign;
         mpfr_lgamma(r, &sign, x, MPFR_RNDN);
       }},
      {"TGamma", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_gamma(r, x, MPFR_RNDN); }},
      {"Abs", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_abs(r, x, MPFR_RNDN); }},
      {"Sqr", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_sqr(r, x, MPFR_RNDN); }},
      {"Ceil", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_ceil(r, x); }},
      {"Floor", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_floor(r, x); }},
      {"Trunc", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_trunc(r, x); }},
      {"Round", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_round(r, x); }},
      {"Rint", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rint(r, x, MPFR_RNDN); }},
      {"NearbyInt", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rint(r, x, MPFR_RNDN); }},
  };
  return m;
}

// Inverse functions checked by their forward functions: forward(hi +- half
// a unit) must bracket the argument.
const std::map<std::string, Unary>& forward_functions() {
  // The key names the inverse, the function is its forward counterpart. A lookup here therefore
  // yields a check on the argument and not a value to hand to compare.
  static const std::map<std::string, Unary> m = {
      {"ErfInv", [](mpfr_ptr r, mpfr_srcptr y) { mpfr_erf(r, y, MPFR_RNDN); }},
      {"ErfcInv", [](mpfr_ptr r, mpfr_srcptr y) { mpfr_erfc(r, y, MPFR_RNDN); }},
      {"CdfNormInv", cdfnorm},
  };
  return m;
}

// Operands arrive in the row's order, arg[0] then arg[1]; for Atan2 the first is the ordinate, as
// in the C library.
const std::map<std::string, Binary>& binary_functions() {
  static const std::map<std::string, Binary> m = {
      {"Add", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_add(r, a, b, MPFR_RNDN); }},
      {"Sub", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_sub(r, a, b, MPFR_RNDN); }},
      {"Mul", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_mul(r, a, b, MPFR_RNDN); }},
      {"Div", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_div(r, a, b, MPFR_RNDN); }},
      {"Hypot", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_hypot(r, a, b, MPFR_RNDN); }},
      {"Atan2", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_atan2(r, a, b, MPFR_RNDN); }},
      {"Pow", [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_pow(r, a, b, MPFR_RNDN); }},
  };
  return m;
}

using ComplexUnary = int (*)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
// MPC's functions share one signature, so plain pointers suffice. The returned int tells only how
// each part was rounded and is ignored.
const std::map<std::string, ComplexUnary>& complex_functions() {
  static const std::map<std::string, ComplexUnary> m = {
      {"Acos", mpc_acos}, {"Acosh", mpc_acosh}, {"Asin", mpc_asin}, {"Asinh", mpc_asinh}, {"Atan", mpc_atan},
      {"Atanh", mpc_atanh}, {"Cos", mpc_cos},   {"Cosh", mpc_cosh},  {"Exp", mpc_exp},     {"Ln", mpc_log},
      {"Log10", mpc_log10}, {"Sin", mpc_sin},   {"Sinh", mpc_sinh},  {"Sqrt", mpc_sqrt},   {"Tan", mpc_tan},
      {"Tanh", mpc_tanh},
  };
  return m;
}

// failed counts every mismatch, though only the first 20 of a table are reported in detail.
struct Tally {
  int checked = 0, failed = 0;
};

// A row's part against an exact value computed here.
void compare(const Fmt& f, const char* family, const HardCase& c, int k, mpfr_srcptr exact, Tally& t) {
  // Exact zeros and infinities (signed zeros, poles) are the rules' values,
  // not computed ones: the families' own tests check those.
  const double row = f.value(c.expect[k]);
  if (c.frac[k] == 0 && (row == 0 || std::isinf(row))) return;
  double hi, frac;
  round_to(f, exact, hi, frac);
  const double want = f.value(c.expect[k]);
  ++t.checked;
  // The sign test matters for zeros, since +0 and -0 compare equal; the second condition then
  // accepts either sign where the row's nonzero remainder shows that the zero came from underflow.
  const bool same_hi = (hi == want && std::signbit(hi) == std::signbit(want)) ||
                       (hi == 0 && want == 0 && c.frac[k] != 0);  // an underflowed zero's sign is the result's
  // Absolute up to a remainder of 1, relative beyond. Finite results stay within half a unit and
  // so get 1e-6; only overflowed rows, whose remainder may reach 2^60, need the relative form.
  const bool same_frac = std::fabs(frac - c.frac[k]) <= 1e-6 * std::max(1.0, std::fabs(frac));
  if (same_hi && same_frac) return;
  if (++t.failed <= 20)
    ADD_FAILURE() << family << " part " << k << " args 0x" << std::hex << c.arg[0] << " 0x" << c.arg[1] << " 0x"
                  << c.arg[2] << " 0x" << c.arg[3] << std::dec << ": table " << want << " + " << c.frac[k]
                  << " ulp, here " << hi << " + " << frac << " ulp";
}

void check_real(const Fmt& f, const HardCaseTable& table, Tally& t) {
  // Skips the type letter: "sLn" becomes "Ln".
  const std::string name = table.family + 1;
  const auto& unary = unary_functions();
  const auto& binary = binary_functions();
  const auto& forward = forward_functions();
  for (size_t i = 0; i < table.count; ++i) {
    const HardCase& c = table.cases[i];
    const double x = f.value(c.arg[0]), y = f.value(c.arg[1]);
    Mp a(x), b(y), r;
    if (name == "SinCos" || name == "Modf") {
      if (!std::isfinite(x)) continue;
      // Part 0 is the sine or the integer part, part 1 the cosine or the fraction. Both Modf parts
      // keep the argument's sign: -2.75 gives -2 and -0.75.
      for (int k = 0; k < 2; ++k) {
        if (c.kind[k] != kValue) continue;
        if (name == "SinCos")
          (k == 0 ? mpfr_sin : mpfr_cos)(r.v, a.v, MPFR_RNDN);
        else if (k == 0)
          mpfr_trunc(r.v, a.v);
        else
          mpfr_frac(r.v, a.v, MPFR_RNDN);
        compare(f, table.family, c, k, r.v, t);
      }
      continue;
    }
    if (c.kind[0] != kValue) continue;
    if (auto u = unary.find(name); u != unary.end()) {
      if (!std::isfinite(x)) continue;
      u->second(r.v, a.v);
      compare(f, table.family, c, 0, r.v, t);
    } else if (auto g = binary.find(name); g != binary.end()) {
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      g->second(r.v, a.v, b.v);
      compare(f, table.family, c, 0, r.v, t);
    } else if (auto v = forward.find(name); v != forward.end()) {
      const double hi = f.value(c.expect[0]);
      // An infinite value has no half unit on either side to bracket with, and zeros are left out
      // too.
      if (!std::isfinite(x) || !std::isfinite(hi) || hi == 0) continue;
      // forward is decreasing for ErfcInv; the exact inverse lies between
      // hi - u/2 and hi + u/2 when forward(hi -+ u/2) brackets x.
      Mp lo_end, hi_end, flo, fhi;
      mpfr_set_d(lo_end.v, hi, MPFR_RNDN);
      mpfr_set_d(hi_end.v, hi, MPFR_RNDN);
      Mp half;
      // Half a unit, for example 2^-25 for a float hi of 0.5. Adding it to hi or subtracting it is
      // exact at 320 bits.
      mpfr_set_ui_2exp(half.v, 1, f.ulp_exp(hi) - 1, MPFR_RNDN);
      mpfr_sub(lo_end.v, lo_end.v, half.v, MPFR_RNDN);
      mpfr_add(hi_end.v, hi_end.v, half.v, MPFR_RNDN);
      v->second(flo.v, lo_end.v);
      v->second(fhi.v, hi_end.v);
      const bool bracketed = (mpfr_cmp(flo.v, a.v) <= 0 && mpfr_cmp(a.v, fhi.v) <= 0) ||
                             (mpfr_cmp(fhi.v, a.v) <= 0 && mpfr_cmp(a.v, flo.v) <= 0);
      ++t.checked;
      if (!bracketed && ++t.failed <= 20)
        ADD_FAILURE() << table.family << " 0x" << std::hex << c.arg[0] << std::dec << ": " << hi
                      << " is not the rounded inverse";
    }
  }
}

void check_complex(const Fmt& f, const HardCaseTable& table, Tally& t) {
  const std::string name = table.family + 1;
  const auto& functions = complex_functions();
  for (size_t i = 0; i < table.count; ++i) {
    const HardCase& c = table.cases[i];
    const double x = f.value(c.arg[0]), y = f.value(c.arg[1]);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    // One real argument, and the cosine comes first, the reverse of SinCos. This branch leaves
    // before the mpc_t variables exist, so its continue leaks nothing.
    if (name == "CIS") {
      Mp s, co, a(x);
      mpfr_sin_cos(s.v, co.v, a.v, MPFR_RNDN);
      if (c.kind[0] == kValue) compare(f, table.family, c, 0, co.v, t);
      if (c.kind[1] == kValue) compare(f, table.family, c, 1, s.v, t);
      continue;
    }
    // These have no owning wrapper, so every path below must reach the mpc_clear calls at the end
    // of the loop body; hence the done flag where a continue would leak.
    mpc_t a, r;
    mpc_init2(a, kPrec);
    mpc_init2(r, kPrec);
    mpc_set_d_d(a, x, y, MPC_RNDNN);
    bool done = true;
    if (name == "Abs" || name == "Arg") {
      Mp m;
      (name == "Abs" ? mpc_abs : mpc_arg)(m.v, a, MPFR_RNDN);
      if (c.kind[0] == kValue) compare(f, table.family, c, 0, m.v, t);
    } else if ((name == "Tan" && std::fabs(y) > 50) || (name == "Tanh" && std::fabs(x) > 50)) {
      // Far from the real (imaginary) axis MPC's tangent takes seconds: the
      // closed form (sin 2x + i sinh 2y) / (cos 2x + cosh 2y), and its mirror
      // for tanh, is well conditioned there.
      const bool hyperbolic = name == "Tanh";
      // u2 is twice the component that goes through sine and cosine, v2 twice the one that goes
      // through sinh and cosh. As the latter exceeds 50 in magnitude, cosh is above 1e43 and the
      // cosine cannot cancel the denominator.
      Mp u2, v2, su, cu, sv, cv, den;
      mpfr_set_d(u2.v, hyperbolic ? y : x, MPFR_RNDN);
      mpfr_set_d(v2.v, hyperbolic ? x : y, MPFR_RNDN);
      mpfr_mul_2ui(u2.v, u2.v, 1, MPFR_RNDN);
      mpfr_mul_2ui(v2.v, v2.v, 1, MPFR_RNDN);
      mpfr_sin_cos(su.v, cu.v, u2.v, MPFR_RNDN);
      mpfr_sinh_cosh(sv.v, cv.v, v2.v, MPFR_RNDN);
      mpfr_add(den.v, cu.v, cv.v, MPFR_RNDN);
      mpfr_div(su.v, su.v, den.v, MPFR_RNDN);
      mpfr_div(sv.v, sv.v, den.v, MPFR_RNDN);
      // tan: (su, sv); tanh: (sv, su).
      mpc_set_fr_fr(r, hyperbolic ? sv.v : su.v, hyperbolic ? su.v : sv.v, MPC_RNDNN);
    } else if (auto fn = functions.find(name); fn != functions.end()) {
      fn->second(r, a, MPC_RNDNN);
    } else if (name == "Add" || name == "Sub" || name == "Mul" || name == "Div" || name == "MulByConj" ||
               name == "Pow") {
      const double u = f.value(c.arg[2]), v = f.value(c.arg[3]);
      if (!std::isfinite(u) || !std::isfinite(v)) {
        done = false;
      } else {
        mpc_t b;
        mpc_init2(b, kPrec);
        // Conjugating the second operand turns MulByConj into a plain product: (1 + 2i) with (3 +
        // 4i) is computed as (1 + 2i)(3 - 4i) = 11 + 2i.
        mpc_set_d_d(b, u, name == "MulByConj" ? -v : v, MPC_RNDNN);
        if (name == "Add") mpc_add(r, a, b, MPC_RNDNN);
        if (name == "Sub") mpc_sub(r, a, b, MPC_RNDNN);
        if (name == "Mul" || name == "MulByConj") mpc_mul(r, a, b, MPC_RNDNN);
        if (name == "Div") mpc_div(r, a, b, MPC_RNDNN);
        if (name == "Pow") mpc_pow(r, a, b, MPC_RNDNN);
        mpc_clear(b);
      }
    } else {
      // A family with no reference function is passed over, and its printed count stays at 0.
      done = false;
    }
    // Abs and Arg have one real result, compared above, and never set r.
    if (done && name != "Abs" && name != "Arg") {
      for (int k = 0; k < 2; ++k) {
        mpfr_srcptr part = k == 0 ? mpc_realref(r) : mpc_imagref(r);
        // Rows whose expected part is zero are not compared, nor are parts computed as NaN or
        // infinity, such as the quotient left when sinh and cosh overflow even MPFR's range.
        if (c.kind[k] == kValue && f.value(c.expect[k]) != 0 && mpfr_number_p(part))
          compare(f, table.family, c, k, part, t);
      }
    }
    mpc_clear(a);
    mpc_clear(r);
  }
}

// One test per type letter (one process each under CTest).

class TablesAgainstMpfr : public testing::TestWithParam<char> {};

TEST_P(TablesAgainstMpfr, RowsAgree) {
  const char letter = GetParam();
  // A complex type uses the format of its components, so c shares float's and z double's.
  const Fmt& f = (letter == 's' || letter == 'c') ? kFloat : kDouble;
  for (const HardCaseTable& table : tables_of(letter)) {
    Tally t;
    if (letter == 's' || letter == 'd')
      check_real(f, table, t);
    else
      check_complex(f, table, t);
    std::printf("%s: %d values checked\n", table.family, t.checked);
    // A non-fatal check, so a bad table does not keep the remaining ones from being checked.
    EXPECT_EQ(t.failed, 0) << table.family;
  }
}

// The letter becomes the test's name suffix, so one type can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Types, TablesAgainstMpfr, testing::Values('s', 'd', 'c', 'z'),
                         [](const testing::TestParamInfo<char>& info) { return std::string(1, info.param); });

}  // namespace
}  // namespace vmhard
