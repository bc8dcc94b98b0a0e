/*
 * Measures how far the kernels' results lie from 192-bit MPFR references. The first letter of a
 * family name gives the element type ('s' is float, otherwise double) and the rest names the
 * function, which selects the reference and the argument regions. measure_family draws arguments
 * and judges three slots on the same calls, judge_points judges one slot on given points, and
 * ulp_error_at repeats a single point. All three pass through exact_value, which leaves the
 * reference in a Numbers object for the judging code to read. The kernel must run first where its
 * result is to serve as m.guess, the start of the inverse functions' iterations.
 */
#include "tests/vm/accuracy/random_arguments.h"

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "tests/support/bit_views.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/vm/accuracy/audit_support.h"
#include "tests/vm/hard_cases/families.h"
#include "tests/vm/hard_cases/linear_fraction_parameters.h"
#include "vm/core/accuracy.h"

namespace vmaccuracy {
namespace {

// More than three times the 53 bits of a double, so loading an argument is exact and the rounding
// of one reference operation is negligible beside an ulp of the result.
constexpr int kPrecision = 192;

// ---- References -------------------------------------------------------------------------------
struct Numbers {
  // The arguments go in a and b and the results in r0 and r1; t, u and v are scratch. inverse_erf
  // overwrites u and inverse_erfc overwrites v, so a reference that calls them may keep its own
  // intermediate in t, as CdfNormInv does, but must not pass in the one they overwrite.
  mpfr_t a, b, r0, r1, t, u, v;
  // A value near the result (a kernel's), where an inverse function may
  // start its iteration instead of its own first estimate; NaN for none.
  double guess = NAN;
  // The variadic list ends at a null pointer; the cast makes sure a pointer is passed and not an
  // integer zero of another width.
  Numbers() { mpfr_inits2(kPrecision, a, b, r0, r1, t, u, v, static_cast<mpfr_ptr>(nullptr)); }
  ~Numbers() { mpfr_clears(a, b, r0, r1, t, u, v, static_cast<mpfr_ptr>(nullptr)); }
  // A copy would share the limb storage of the mpfr_t members, and both destructors would free it.
  Numbers(const Numbers&) = delete;
  Numbers& operator=(const Numbers&) = delete;
};

constexpr mpfr_rnd_t N = MPFR_RNDN;

// True once the Newton step is more than 180 binary places below y, which leaves 12 bits of slack
// for rounding noise in the last places. The zero tests come first because mpfr_get_exp has a
// meaning only for regular numbers: a zero step ends the iteration, while a zero y with a nonzero
// step continues it.
bool converged(mpfr_srcptr step, mpfr_srcptr y) {
  if (mpfr_zero_p(step)) return true;
  if (mpfr_zero_p(y)) return false;
  return mpfr_get_exp(step) < mpfr_get_exp(y) - (kPrecision - 12);
}

// y with erf(y) = s for 0 <= s <= 1/2: Newton's method from s sqrt(pi) / 2,
// which lies below the root; erf is concave there, so the iterates rise to
// it monotonically.
void inverse_erf_small(Numbers& m, mpfr_ptr y, mpfr_srcptr s) {
  mpfr_t f, d, two_over_root_pi;
  mpfr_inits2(kPrecision, f, d, two_over_root_pi, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(two_over_root_pi, N);
  mpfr_sqrt(two_over_root_pi, two_over_root_pi, N);
  mpfr_ui_div(two_over_root_pi, 2, two_over_root_pi, N);
  mpfr_div(y, s, two_over_root_pi, N);
  // The root lies in [s sqrt(pi) / 2, 1.08 s sqrt(pi) / 2] for s <= 1/2; a
  // guess inside that bracket is a closer start from either side.
  const double start = mpfr_get_d(y, N), g = std::fabs(m.guess);
  if (g >= start && g <= 1.08 * start) mpfr_set_d(y, g, N);
  // For s = 0 the start is already the exact answer and the loop is skipped. The cap of 200 ends
  // an iteration whose last bits keep flickering and never satisfy converged.
  for (int k = 0; k < 200 && !mpfr_zero_p(s); ++k) {
    mpfr_erf(f, y, N);
    mpfr_sub(f, f, s, N);
    // d becomes erf'(y) = 2 / sqrt(pi) exp(-y^2), the divisor of the Newton step.
    mpfr_sqr(d, y, N);
    mpfr_neg(d, d, N);
    mpfr_exp(d, d, N);
    mpfr_mul(d, d, two_over_root_pi, N);
    mpfr_div(f, f, d, N);
    mpfr_sub(y, y, f, N);
    if (converged(f, y)) break;
  }
  mpfr_clears(f, d, two_over_root_pi, static_cast<mpfr_ptr>(nullptr));
}

// y with erfc(y) = t for 0 < t <= 1/2: Newton's method on ln erfc(y) = ln t,
// a concave decreasing function, which converges from any start after its
// first step lands right of the root.
void inverse_erfc_small(mpfr_ptr y, mpfr_srcptr t, double guess) {
  mpfr_t lt, h, d, e, two_over_root_pi;
  mpfr_inits2(kPrecision, lt, h, d, e, two_over_root_pi, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(two_over_root_pi, N);
  mpfr_sqrt(two_over_root_pi, two_over_root_pi, N);
  mpfr_ui_div(two_over_root_pi, 2, two_over_root_pi, N);
  mpfr_log(lt, t, N);
  // erfc(y) falls roughly like exp(-y^2), so sqrt(-ln t) has the right size: for t = 0.5 it is
  // about 0.83 against a root of 0.477. With t at most 1/2 the radicand is positive.
  mpfr_neg(y, lt, N);
  mpfr_sqrt(y, y, N);
  // Zero, infinity and NaN are refused as starts. From an infinite y, erfc would be zero and its
  // logarithm infinite, and no iteration could recover from that.
  if (std::fabs(guess) > 0 && std::isfinite(guess)) mpfr_set_d(y, std::fabs(guess), N);
  for (int k = 0; k < 400; ++k) {
    mpfr_erfc(e, y, N);
    mpfr_log(h, e, N);
    mpfr_sub(h, h, lt, N);
    mpfr_sqr(d, y, N);
    mpfr_neg(d, d, N);
    mpfr_exp(d, d, N);
    mpfr_mul(d, d, two_over_root_pi, N);
    mpfr_div(d, d, e, N);  // -h'(y)
    mpfr_div(h, h, d, N);
    mpfr_add(y, y, h, N);  // y - h / h'
    if (converged(h, y)) break;
  }
  mpfr_clears(lt, h, d, e, two_over_root_pi, static_cast<mpfr_ptr>(nullptr));
}

// erf^-1(s) for |s| <= 1.
void inverse_erf(Numbers& m, mpfr_ptr y, mpfr_srcptr s) {
  if (mpfr_nan_p(s) || mpfr_cmpabs_ui(s, 1) > 0) {
    mpfr_set_nan(y);
    return;
  }
  if (mpfr_cmpabs_ui(s, 1) == 0) {
    mpfr_set_inf(y, mpfr_sgn(s));
    return;
  }
  mpfr_abs(m.u, s, N);
  if (mpfr_cmp_d(m.u, 0.5) <= 0) {
    inverse_erf_small(m, y, m.u);
  } else {
    mpfr_ui_sub(m.u, 1, m.u, N);  // exact at this precision
    inverse_erfc_small(y, m.u, m.guess);
  }
  if (mpfr_sgn(s) < 0) mpfr_neg(y, y, N);
}

// erfc^-1(t) for 0 <= t <= 2.
void inverse_erfc(Numbers& m, mpfr_ptr y, mpfr_srcptr t) {
  if (mpfr_nan_p(t) || mpfr_sgn(t) < 0 || mpfr_cmp_ui(t, 2) > 0) {
    mpfr_set_nan(y);
    return;
  }
  if (mpfr_zero_p(t) || mpfr_cmp_ui(t, 2) == 0) {
    mpfr_set_inf(y, mpfr_zero_p(t) ? 1 : -1);
    return;
  }
  const bool upper = mpfr_cmp_ui(t, 1) > 0;
  mpfr_set(m.v, t, N);
  if (upper) mpfr_ui_sub(m.v, 2, m.v, N);  // erfc^-1(t) = -erfc^-1(2 - t)
  if (mpfr_cmp_d(m.v, 0.5) <= 0) {
    inverse_erfc_small(y, m.v, m.guess);
  } else {
    mpfr_ui_sub(m.v, 1, m.v, N);  // erfc^-1(t) = erf^-1(1 - t)
    inverse_erf_small(m, y, m.v);
  }
  if (upper) mpfr_neg(y, y, N);
}

using Reference = std::function<void(Numbers&)>;  // a, b -> r0 (, r1)

// The name leaves out the type letter, so one entry serves the float and the double family. The
// function reads m.a and m.b and must fill m.r0, and also m.r1 when the kernel has two results.
struct Function {
  const char* name;
  Reference exact;
};

// Computed at the precision of r, since a double constant would limit the references that use it
// to 53 bits.
void sqrt2(mpfr_ptr r) {
  mpfr_set_ui(r, 2, N);
  mpfr_sqrt(r, r, N);
}

// For two results the order must match the kernel's output words: Modf puts the integral part in
// r0 and the fraction in r1, and SinCos puts the sine in r0 and the cosine in r1. LinearFrac has
// no entry because exact_value computes it from its parameters.
const Function kFunctions[] = {
    {"Abs", [](Numbers& m) { mpfr_abs(m.r0, m.a, N); }},
    {"Acos", [](Numbers& m) { mpfr_acos(m.r0, m.a, N); }},
    {"Acosh", [](Numbers& m) { mpfr_acosh(m.r0, m.a, N); }},
    {"Add", [](Numbers& m) { mpfr_add(m.r0, m.a, m.b, N); }},
    {"Asin", [](Numbers& m) { mpfr_asin(m.r0, m.a, N); }},
    {"Asinh", [](Numbers& m) { mpfr_asinh(m.r0, m.a, N); }},
    {"Atan", [](Numbers& m) { mpfr_atan(m.r0, m.a, N); }},
    {"Atan2", [](Numbers& m) { mpfr_atan2(m.r0, m.a, m.b, N); }},
    {"Atanh", [](Numbers& m) { mpfr_atanh(m.r0, m.a, N); }},
    {"Cbrt", [](Numbers& m) { mpfr_cbrt(m.r0, m.a, N); }},
    {"CdfNorm",
     [](Numbers& m) {  // erfc(-x / sqrt 2) / 2
       // The erfc form keeps the lower tail accurate, where (1 + erf) / 2 would cancel. For x = -1
       // it is erfc(0.7071) / 2, about 0.1587.
       sqrt2(m.t);
       mpfr_div(m.t, m.a, m.t, N);
       mpfr_neg(m.t, m.t, N);
       mpfr_erfc(m.r0, m.t, N);
       mpfr_div_2ui(m.r0, m.r0, 1, N);
     }},
    {"CdfNormInv",
     [](Numbers& m) {  // -sqrt 2 erfc^-1(2p)
       // The guess arrives as a quantile and has to be on the scale of erfc^-1. For p = 0.025 a
       // guess of -1.96 becomes 1.386, whose erfc is about 0.05 = 2p. Double precision is enough
       // for a starting point.
       m.guess /= -1.4142135623730951;
       mpfr_mul_2ui(m.t, m.a, 1, N);
       inverse_erfc(m, m.r0, m.t);
       // t held the argument of inverse_erfc until now, so it can be reused only after that call.
       sqrt2(m.t);
       mpfr_mul(m.r0, m.r0, m.t, N);
       mpfr_neg(m.r0, m.r0, N);
     }},
    {"Ceil", [](Numbers& m) { mpfr_ceil(m.r0, m.a); }},
    {"Cos", [](Numbers& m) { mpfr_cos(m.r0, m.a, N); }},
    {"Cosh", [](Numbers& m) { mpfr_cosh(m.r0, m.a, N); }},
    {"Div", [](Numbers& m) { mpfr_div(m.r0, m.a, m.b, N); }},
    {"Erf", [](Numbers& m) { mpfr_erf(m.r0, m.a, N); }},
    {"ErfInv", [](Numbers& m) { inverse_erf(m, m.r0, m.a); }},
    {"Erfc", [](Numbers& m) { mpfr_erfc(m.r0, m.a, N); }},
    {"ErfcInv", [](Numbers& m) { inverse_erfc(m, m.r0, m.a); }},
    {"Exp", [](Numbers& m) { mpfr_exp(m.r0, m.a, N); }},
    {"Expm1", [](Numbers& m) { mpfr_expm1(m.r0, m.a, N); }},
    {"Floor", [](Numbers& m) { mpfr_floor(m.r0, m.a); }},
    {"Hypot", [](Numbers& m) { mpfr_hypot(m.r0, m.a, m.b, N); }},
    {"Inv", [](Numbers& m) { mpfr_ui_div(m.r0, 1, m.a, N); }},
    {"InvCbrt",
     [](Numbers& m) {
       mpfr_cbrt(m.t, m.a, N);
       mpfr_ui_div(m.r0, 1, m.t, N);
     }},
    {"InvSqrt", [](Numbers& m) { mpfr_rec_sqrt(m.r0, m.a, N); }},
    {"LGamma",
     [](Numbers& m) {
       int sign;
       // The sign of Gamma is dropped: the reference is ln |Gamma(a)|.
       mpfr_lgamma(m.r0, &sign, m.a, N);
     }},
    {"Ln", [](Numbers& m) { mpfr_log(m.r0, m.a, N); }},
    {"Log10", [](Numbers& m) { mpfr_log10(m.r0, m.a, N); }},
    {"Log1p", [](Numbers& m) { mpfr_log1p(m.r0, m.a, N); }},
    {"Modf", [](Numbers& m) { mpfr_modf(m.r0, m.r1, m.a, N); }},
    {"Mul", [](Numbers& m) { mpfr_mul(m.r0, m.a, m.b, N); }},
    {"NearbyInt", [](Numbers& m) { mpfr_rint(m.r0, m.a, N); }},
    {"Pow", [](Numbers& m) { mpfr_pow(m.r0, m.a, m.b, N); }},
    {"Pow2o3",
     [](Numbers& m) {  // the real cube root of a^2
       // Taking the root first lets a negative a through: -8 gives -2 and then 4.
       mpfr_cbrt(m.t, m.a, N);
       mpfr_sqr(m.r0, m.t, N);
     }},
    {"Pow3o2",
     [](Numbers& m) {
       // A negative a gives NaN here, and the power carries it on. For a = 4 the steps are 2 and
       // then 8.
       mpfr_sqrt(m.t, m.a, N);
       mpfr_pow_ui(m.r0, m.t, 3, N);
     }},
    {"Powx", [](Numbers& m) { mpfr_pow(m.r0, m.a, m.b, N); }},
    {"Rint", [](Numbers& m) { mpfr_rint(m.r0, m.a, N); }},
    {"Round", [](Numbers& m) { mpfr_round(m.r0, m.a); }},
    {"Sin", [](Numbers& m) { mpfr_sin(m.r0, m.a, N); }},
    {"SinCos", [](Numbers& m) { mpfr_sin_cos(m.r0, m.r1, m.a, N); }},
    {"Sinh", [](Numbers& m) { mpfr_sinh(m.r0, m.a, N); }},
    {"Sqr", [](Numbers& m) { mpfr_sqr(m.r0, m.a, N); }},
    {"Sqrt", [](Numbers& m) { mpfr_sqrt(m.r0, m.a, N); }},
    {"Sub", [](Numbers& m) { mpfr_sub(m.r0, m.a, m.b, N); }},
    {"TGamma", [](Numbers& m) { mpfr_gamma(m.r0, m.a, N); }},
    {"Tan", [](Numbers& m) { mpfr_tan(m.r0, m.a, N); }},
    {"Tanh", [](Numbers& m) { mpfr_tanh(m.r0, m.a, N); }},
    {"Trunc", [](Numbers& m) { mpfr_trunc(m.r0, m.a); }},
};

// Skips the type letter before comparing. The result is null for LinearFrac as well as for unknown
// names, so a null does not by itself mean that there is no reference.
const Function* function_of(const char* family) {
  for (const Function& f : kFunctions)
    if (std::strcmp(f.name, family + 1) == 0) return &f;
  return nullptr;
}

// Gamma beyond the format's range: MPFR would spend long on values that
// every format rounds to an infinity or a zero. Returns whether it set r0.
bool gamma_far_out(Numbers& m, double x, bool log_gamma) {
  // ln |Gamma| grows slowly enough to stay in reach, so LGamma always goes to MPFR. Gamma itself
  // overflows a double just above 171.6, which leaves the limit of 1000 a wide margin.
  if (log_gamma || std::fabs(x) < 1000) return false;
  if (x > 0) {
    // Far above both formats' largest values, with the right sign; the exact magnitude no longer
    // matters.
    mpfr_set_ui_2exp(m.r0, 1, 5000, N);
  } else if (x == std::floor(x)) {
    // Gamma has a pole at each negative integer. Doubles of magnitude 2^53 and more are all
    // integers, so large negative arguments end here.
    mpfr_set_nan(m.r0);
  } else {  // |Gamma| far below the smallest subnormal; the sign of (-1)^(floor(-x) + 1)
    mpfr_set_ui_2exp(m.r0, 1, -5000, N);
    // For x = -1000.5 the floor of 1000.5 is even and Gamma is negative there; in the next
    // interval, at -1001.5, it is odd and Gamma is positive.
    if (std::fmod(std::floor(-x), 2.0) == 0) mpfr_neg(m.r0, m.r0, N);
  }
  return true;
}

// ---- Regions of each function ----------------------------------------------------------------
struct Regions {
  std::vector<Part> x, y;  // y: the second argument (BINARY and Powx), drawn with x
  // Says how draw_element turns the second draw into y. Except for kIndependent the draw is not y
  // itself but a share of the exponent range, a base-2 logarithm of the ratio, or a relative
  // offset.
  enum Pairing { kIndependent, kPowInRange, kRatio, kCancel } pairing = kIndependent;
};

struct PairRegions {
  std::vector<Regions> sets;  // chosen with equal weight
};

// Chooses the regions by function name, without the type letter; f selects the float limits. A
// name that matches no test falls through to the sets for Add, Sub, Mul and Div, so a new function
// with other needs must be tested for above them.
PairRegions regions_of(const std::string& fn, bool f) {
  const double big = f ? FLT_MAX : DBL_MAX;
  // The smallest subnormal, and below it the smallest normal value, of the element type.
  const double sub = f ? 0x1p-149 : 0x1p-1074;
  const double nrm = f ? 0x1p-126 : 0x1p-1022;
  const double pi = 3.14159265358979323846;
  // Every unary function gets these parts in addition to its own. draw_element picks the parts
  // with equal weight, so each added part thins out the others.
  std::vector<Part> common = {bits(), log_range(sub, nrm), near(1, 0.5), log_range(0x1p-60, 1)};
  auto unary = [&](std::vector<Part> extra) {
    PairRegions p;
    Regions r;
    r.x = common;
    r.x.insert(r.x.end(), extra.begin(), extra.end());
    p.sets.push_back(r);
    return p;
  };
  // The narrow regions sit on the edges of the result range. For float, ln of the largest value is
  // 88.72, ln 2^-126 = -87.34 where results turn subnormal, and ln 2^-150 = -103.97 where they
  // round to zero; the double edges follow in the same way.
  if (fn == "Exp")
    return f ? unary({linear(-104, 89), near(88.72, 1e-3), near(-87.34, 1e-3), near(-103.97, 1e-3), linear(-1, 1)})
             : unary({linear(-746, 710), near(709.78, 1e-3), near(-708.4, 1e-3), near(-745.13, 1e-3), linear(-1, 1)});
  if (fn == "Expm1")
    return f ? unary({linear(-18, 89), near(88.72, 1e-3), linear(-1, 1), linear(-0.5, 0.5)})
             : unary({linear(-40, 710), near(709.78, 1e-3), linear(-1, 1), linear(-0.5, 0.5)});
  if (fn == "Ln" || fn == "Log10")
    return unary({log_range(sub, big, false), near(1, 0x1p-8), linear(0.5, 2), log_range(sub, nrm, false)});
  if (fn == "Log1p")
    return unary({log_range(0x1p-60, big, false), linear(-1, 1), near(-1, 0.5), linear(-0.5, 0.5)});
  // Near a multiple of pi/2 either the sine or the cosine is close to zero, and argument reduction
  // cancels the leading bits. Larger multiples make that cancellation harder.
  if (fn == "Sin" || fn == "Cos" || fn == "Tan" || fn == "SinCos")
    return unary({linear(-10, 10), multiples(pi / 2, 1e3), multiples(pi / 2, f ? 1e6 : 1e12), log_range(1, big),
                  multiples(pi / 4, 1e3), linear(-1e5, 1e5)});
  if (fn == "Asin" || fn == "Acos")
    return unary({linear(-1, 1), near(1, 0.5), near(-1, 0.5), near(0.5, 0.2), near(-0.5, 0.2), linear(-0.6, 0.6)});
  if (fn == "Atan")
    return unary({linear(-20, 20), near(-1, 0.5), log_range(1, big), linear(-2, 2)});
  // sinh and cosh behave like e^|x| / 2, so they overflow ln 2 later than exp: at about 89.416 for
  // float and 710.476 for double.
  if (fn == "Sinh" || fn == "Cosh")
    return f ? unary({linear(-90, 90), near(89.415, 1e-3), near(-89.415, 1e-3), linear(-2, 2)})
             : unary({linear(-711, 711), near(710.475, 1e-3), near(-710.475, 1e-3), linear(-2, 2)});
  if (fn == "Tanh") return unary({linear(-20, 20), linear(-2, 2), linear(-0.7, 0.7)});
  if (fn == "Asinh") return unary({linear(-4, 4), log_range(1, big), linear(-0.7, 0.7)});
  if (fn == "Acosh") return unary({linear(1, 4), near(1, 0.5), log_range(1, big, false), linear(1, 1.5)});
  if (fn == "Atanh") return unary({linear(-1, 1), near(1, 0.5), near(-1, 0.5), linear(-0.7, 0.7)});
  if (fn == "Sqrt" || fn == "Cbrt" || fn == "InvSqrt" || fn == "InvCbrt" || fn == "Inv" || fn == "Pow2o3" ||
      fn == "Pow3o2" || fn == "Sqr")
    return unary({log_range(sub, big), log_range(sub, nrm), linear(0, 4), log_range(0x1p-140, 0x1p140)});
  if (fn == "Erf") return f ? unary({linear(-4, 4), linear(-1, 1)}) : unary({linear(-6, 6), linear(-1, 1)});
  if (fn == "Erfc")
    return f ? unary({linear(-4, 10.1), near(10.05, 1e-3), linear(-1, 1), linear(0.4, 3)})
             : unary({linear(-6, 27.3), near(26.55, 1e-3), linear(-1, 1), linear(0.4, 6)});
  if (fn == "CdfNorm")
    return f ? unary({linear(-14.2, 6), near(-14.1, 1e-3), linear(-1.5, 1.5), linear(-6, -1)})
             : unary({linear(-39, 9), near(-38.5, 1e-3), linear(-1.5, 1.5), linear(-10, -1)});
  if (fn == "ErfInv") return unary({linear(-1, 1), near(1, 0.5), near(-1, 0.5), linear(-0.8, 0.8)});
  if (fn == "ErfcInv")
    return unary({linear(0, 2), log_range(sub, 1, false), near(2, 0.5), near(1, 0.5), linear(0.1, 1.9)});
  if (fn == "CdfNormInv")
    return unary({linear(0, 1), log_range(sub, 0.5, false), near(1, 0.5), linear(0.02, 0.98)});
  // The whole numbers cover the poles at zero and the negative integers; 35.04 and 171.62 are
  // where Gamma overflows float and double.
  if (fn == "TGamma")
    return f ? unary({linear(-42, 36), multiples(1, 40), near(35.04, 1e-3), linear(0, 3), linear(-3, 0)})
             : unary({linear(-180, 172), multiples(1, 180), near(171.62, 1e-3), linear(0, 3), linear(-3, 0)});
  // The two long constants are zeros of ln |Gamma| between -3 and -2, and 2 is another. Close to a
  // zero a small absolute error becomes a large relative one.
  if (fn == "LGamma")
    return unary({linear(-180, 180), near(2, 0.5), multiples(1, 180), log_range(1, big, false), linear(-10, 0),
                  near(-2.457024738220800, 1e-2), near(-2.747682646727412, 1e-2), linear(0, 3)});
  // From 2^23 for float and 2^52 for double every value is an integer. The regions run past that
  // point to cover both the last fractions and arguments that must come back unchanged.
  if (fn == "Floor" || fn == "Ceil" || fn == "Trunc" || fn == "Round" || fn == "Rint" || fn == "NearbyInt" ||
      fn == "Modf")
    return unary({linear(-100, 100), half_integers(f ? 0x1p24 : 0x1p53), log_range(1, f ? 0x1p25 : 0x1p54)});
  if (fn == "Abs") return unary({});
  if (fn == "LinearFrac") {
    PairRegions p;
    p.sets.push_back({{bits()}, {bits()}});
    p.sets.push_back({{log_range(0x1p-20, 0x1p20)}, {log_range(0x1p-20, 0x1p20)}});
    p.sets.push_back({{linear(-10, 10)}, {linear(-10, 10)}});
    return p;
  }
  PairRegions p;
  const std::vector<Part> wide = {bits(), log_range(sub, big), log_range(0x1p-30, 0x1p30)};
  if (fn == "Pow" || fn == "Powx") {
    p.sets.push_back({{bits()}, {bits()}});
    // The second part is not the exponent but its share of the range in which the power neither
    // overflows nor vanishes.
    p.sets.push_back({{log_range(sub, big, false)}, {linear(-1, 1)}, Regions::kPowInRange});
    p.sets.push_back({{near(1, 0.5)}, {linear(-1, 1)}, Regions::kPowInRange});
    p.sets.push_back({{near(1, 0x1p-20)}, {linear(-1, 1)}, Regions::kPowInRange});
    p.sets.push_back({{log_range(0x1p-4, 16)}, {linear(-8, 8)}});
    p.sets.push_back({{log_range(0x1p-10, 1024)}, {half_integers(40)}});  // integral and half-integral exponents
    p.sets.push_back({{linear(0, 4)}, {log_range(0x1p-40, 0x1p10)}});
    return p;
  }
  if (fn == "Hypot" || fn == "Atan2") {
    p.sets.push_back({{bits()}, {bits()}});
    // The second part is the base-2 logarithm of |y / x|, so the arguments range from equal size
    // to a factor of 2^64 apart.
    p.sets.push_back({{log_range(sub, big)}, {linear(-64, 64)}, Regions::kRatio});
    p.sets.push_back({{log_range(0x1p-30, 0x1p30)}, {linear(-3, 3)}, Regions::kRatio});
    p.sets.push_back({{linear(-2, 2)}, {linear(-2, 2)}});
    p.sets.push_back({{log_range(sub, nrm)}, {log_range(sub, nrm)}});
    p.sets.push_back({{log_range(big / 4, big)}, {log_range(big / 64, big)}});
    return p;
  }
  // Add, Sub, Mul, Div
  p.sets.push_back({{bits()}, {bits()}});
  p.sets.push_back({wide, wide});
  // y becomes x or -x with a relative offset of at most 2^-20, so that either the sum or the
  // difference loses about 20 leading bits or more.
  p.sets.push_back({{log_range(0x1p-30, 0x1p30)}, {linear(-0x1p-20, 0x1p-20)}, Regions::kCancel});
  p.sets.push_back({{log_range(sub, nrm)}, {log_range(0x1p-30, 0x1p30)}});
  return p;
}

// One element's arguments.
void draw_element(const PairRegions& p, bool f, bool binary, Rng& g, double& x, double& y) {
  const Regions& r = p.sets[g() % p.sets.size()];
  x = draw_part(r.x[g() % r.x.size()], f, g);
  y = 0;
  if (!binary) return;
  y = draw_part(r.y[g() % r.y.size()], f, g);
  // Rounds a computed y to the element type, so that the kernel and the reference receive the same
  // number.
  const auto fit = [f](double v) { return f ? static_cast<double>(static_cast<float>(v)) : v; };
  switch (r.pairing) {
    case Regions::kIndependent: break;
    // For x = 8 in float, l = 3, and a draw of 0.5 gives y = 0.5 * 160 / 3 = 26.67 and a result of
    // 2^80. The spans go past the formats' limits on purpose, so overflow and underflow occur too.
    // With |x| = 1 there is nothing to scale and the draw is kept.
    case Regions::kPowInRange: {  // y log2 x spread over the range of results
      const double l = std::log2(std::fabs(x));
      const double span = f ? 160 : 1140;
      if (l != 0) y = fit(y * span / l);
      if (!std::isfinite(y)) y = 1;
      break;
    }
    // With x = 3 and a draw of 2, y is 12 or -12. If the scaling leaves the finite range, y falls
    // back to x.
    case Regions::kRatio:  // y = x 2^k
      y = fit(x * std::exp2(y) * random_sign(g));
      if (!std::isfinite(y)) y = x;
      break;
    case Regions::kCancel:  // y close to -x or x
      y = fit(x * (random_sign(g) + y));
      break;
  }
}

// ---- Running and judging ---------------------------------------------------------------------
struct Format {
  bool is_float;
  qor_test::Format format;
  int emin;
  // Kernel words are 64 bits wide, and a float occupies the low 32. A long double holds either
  // type without rounding.
  long double value(uint64_t w) const {
    return is_float ? static_cast<long double>(qor_test::float_from_bits(static_cast<uint32_t>(w)))
                    : static_cast<long double>(qor_test::double_from_bits(w));
  }
  uint64_t word(double x) const {
    return is_float ? qor_test::bits(static_cast<float>(x)) : qor_test::bits(x);
  }
};

// The ulp error of the hard-case harness, except for an infinity where the
// exact value is finite and of its sign but below the overflow threshold
// (the largest finite value plus half its ulp): that counts the distance from
// the exact value to the threshold, the least error of any value that rounds
// to the infinity, so that a slot whose error bound reaches past the
// threshold may overflow there.
double ulp_error(const Format& fmt, long double got, mpfr_srcptr e) {
  const double u = qor_test::ulp_error_in(fmt.format, got, e);
  // Only an infinite error for an infinity of the right sign against a finite exact value goes on
  // to the threshold measure; every other error is returned unchanged.
  if (!std::isinf(got) || !std::isinf(u) || !mpfr_number_p(e) || (got < 0) != (mpfr_sgn(e) < 0)) return u;
  mpfr_t d;
  mpfr_init2(d, kPrecision);
  mpfr_abs(d, e, N);
  const long double largest = fmt.is_float ? FLT_MAX : DBL_MAX;
  // The exponent of one ulp in the topmost binade: 104 for float and 971 for double.
  const int ulp_exp = fmt.is_float ? 127 - 23 : 1023 - 52;
  mpfr_ui_sub(d, 0, d, N);
  mpfr_add_d(d, d, static_cast<double>(largest), N);
  mpfr_mul_2si(d, d, -ulp_exp, N);
  // The distance is (largest - |e|) in ulps plus the half ulp up to the threshold. An exact value
  // one ulp below the largest float gives 1 + 0.5 = 1.5. Rounding upward avoids understating the
  // error.
  const double r = mpfr_get_d(d, MPFR_RNDU) + 0.5;
  mpfr_clear(d);
  return r;
}

// Builds the report line for one element. Arguments appear in hexadecimal floating point and as
// raw words, so that a case can be repeated bit for bit. A negative param means that the function
// has no parameter row to show.
std::string describe(const Format& fmt, const double* args, int nargs, const long double* got, int parts,
                     mpfr_srcptr e0, mpfr_srcptr e1, int n, int param) {
  std::string s;
  char buf[160];
  for (int k = 0; k < nargs; ++k) {
    std::snprintf(buf, sizeof buf, "%s%a [0x%llX]", k ? ", " : "x = ", args[k],
                  static_cast<unsigned long long>(fmt.word(args[k])));
    s += buf;
  }
  for (int k = 0; k < parts; ++k) {
    mpfr_srcptr e = k ? e1 : e0;
    std::snprintf(buf, sizeof buf, "; got %La, exact ", got[k]);
    s += buf;
    // The R conversion for an mpfr_t is known only to MPFR's own formatter, hence the separate
    // call.
    mpfr_snprintf(buf, sizeof buf, "%.20Rg", e);
    s += buf;
  }
  std::snprintf(buf, sizeof buf, " (call of %d", n);
  s += buf;
  if (param >= 0) {
    std::snprintf(buf, sizeof buf, ", parameter row %d", param);
    s += buf;
  }
  s += ")";
  return s;
}

// The exact value of the family's function at (x, y) into m.r0 (and m.r1);
// false where the element is left to the method and not judged.
bool exact_value(Numbers& m, const std::string& fn, const Function* function, bool f, double x, double y, int param) {
  bool judged = true;
  mpfr_set_d(m.a, x, N);
  mpfr_set_d(m.b, y, N);
  bool set = false;
  if (fn == "TGamma" || fn == "LGamma") set = gamma_far_out(m, x, fn == "LGamma");
  if (!set && fn == "LinearFrac") {
    // The numerator and the denominator are the rounded products and
    // sums of the element type; the reference is their exact quotient.
    // A denominator that is zero, subnormal, infinite, NaN or too large
    // for a normal reciprocal, and a quotient below the normal range,
    // are left to the method and not judged here.
    double num, den;
    if (f) {
      const float* q = vmhard::kLinearFractionParameters_s[param];
      const float a = static_cast<float>(x), b = static_cast<float>(y);
      // Storing the products in volatile variables forces each to be rounded to the element type
      // before the sum and keeps the compiler from fusing the two operations into one rounding.
      volatile float pa = a * q[0], pb = b * q[2];
      // A zero coefficient drops its product entirely. Otherwise an infinite argument times zero
      // would turn the constant term into NaN.
      num = q[0] == 0 ? q[1] : static_cast<float>(pa + q[1]);
      den = q[2] == 0 ? q[3] : static_cast<float>(pb + q[3]);
    } else {
      const double* q = vmhard::kLinearFractionParameters_d[param];
      volatile double pa = x * q[0], pb = y * q[2];
      num = q[0] == 0 ? q[1] : pa + q[1];
      den = q[2] == 0 ? q[3] : pb + q[3];
    }
    const double den_top = f ? 0x1p126 : 0x1p1023, normal = f ? 0x1p-126 : 0x1p-1022;
    const bool open = !std::isfinite(den) || std::fabs(den) < normal || std::fabs(den) >= den_top;
    mpfr_set_d(m.t, num, N);
    mpfr_set_d(m.u, den, N);
    mpfr_div(m.r0, m.t, m.u, N);
    // An exact zero quotient is not a regular number and is still judged. Rounding toward zero
    // keeps a quotient just under the normal range from being lifted onto its edge.
    if (open || (mpfr_regular_p(m.r0) && std::fabs(mpfr_get_d(m.r0, MPFR_RNDZ)) < normal)) judged = false;
  } else if (!set) {
    function->exact(m);
  }
  // The signs of these zeros matter because the judging code counts a zero of the wrong sign as an
  // infinite error.
  if (fn == "ErfcInv" && x == 1) mpfr_set_zero(m.r0, -1);  // (x - 1) times a negative quotient
  if (fn == "CdfNormInv" && x == 0.5) mpfr_set_zero(m.r0, 1);  // the median itself: +0, not -sqrt 2 times +0
  return judged;
}

// Judges one element's result words (w0, w1: the parts) by its row: each
// part in ulps of the exact value (an exact zero of one sign is not the zero
// of the other), or by the absolute or relative error where the row accepts
// that instead. Gives the parts, the largest ulp error and the largest error
// as a share of the row's bound; returns whether every part meets the row.
bool judge_element(const Format& fmt, const qor_vm::accuracy::Bound& row, int parts, uint64_t w0, uint64_t w1,
                   const Numbers& m, mpfr_ptr diff, long double (&got)[2], double& ulps, double& ratio) {
  const qor_vm::accuracy::Bound* b = &row;
  const vmtest::DeclaredMeasure measure = vmtest::measure_of(b);
  ulps = 0;
  ratio = 0;
  bool ok = true;
  for (int k = 0; k < parts; ++k) {
    mpfr_srcptr e = k ? m.r1 : m.r0;
    got[k] = fmt.value(k ? w1 : w0);
    double u = ulp_error(fmt, got[k], e);
    if (mpfr_zero_p(e) && got[k] == 0 && std::signbit(got[k]) != (mpfr_signbit(e) != 0)) u = INFINITY;
    ulps = std::max(ulps, u);
    // A NaN error fails the part, because the comparison is then false.
    bool part_ok = u <= b->ulps;
    // With a bound of zero an exact result uses none of the bound, and any error at all is an
    // infinite share of it.
    double r = b->ulps > 0 ? u / b->ulps : (u > 0 ? INFINITY : 0);
    // Where the row declares an absolute or relative error, that verdict replaces the one in ulps.
    // It needs finite values on both sides, otherwise the ulp verdict stands; the ulp error is
    // reported either way.
    if (measure.kind != vmtest::DeclaredMeasure::kUlps && mpfr_number_p(e) && std::isfinite(got[k])) {
      mpfr_set_ld(diff, got[k], N);
      mpfr_sub(diff, diff, e, N);
      mpfr_abs(diff, diff, N);
      bool have = true;
      if (measure.kind == vmtest::DeclaredMeasure::kRelative) {
        // MPFR's exponents assume a significand in [1/2, 1), so the smallest normal float, 2^-126,
        // has exponent -125. The test therefore admits exactly the normal range; below it a
        // relative error is not used and the ulp verdict remains.
        if (mpfr_regular_p(e) && mpfr_get_exp(e) > fmt.emin) {
          mpfr_div(diff, diff, e, N);
          mpfr_abs(diff, diff, N);
        } else {
          have = false;
        }
      }
      if (have) {
        const double err = mpfr_get_d(diff, MPFR_RNDU);
        part_ok = err <= measure.bound;
        r = err / measure.bound;
      }
    }
    ok = ok && part_ok;
    ratio = std::max(ratio, r);
  }
  return ok;
}

}  // namespace

// LinearFrac is named separately because its reference is computed in exact_value and not taken
// from the table.
bool has_reference(const char* family) { return function_of(family) != nullptr || std::strcmp(family + 1, "LinearFrac") == 0; }

std::vector<std::string> audited_families() {
  std::vector<std::string> out;
  for (int32_t k = 0; k < qor_vm::accuracy::kFamilyCount; ++k) {
    const char* name = qor_vm::accuracy::kAllFamilies[k]->name;
    // Keeps the declared families whose type letter is 's' or 'd' and whose exact value can be
    // computed here.
    if ((name[0] == 's' || name[0] == 'd') && has_reference(name)) out.push_back(name);
  }
  return out;
}

// The family must satisfy has_reference, since its table entry is called without another test.
// When the kernels or the declaration are absent, the result carries only the family name and zero
// draws are made.
FamilyResult measure_family(const char* family, uint64_t per_family, uint64_t seed) {
  FamilyResult result;
  result.family = family;
  const vmhard::FamilyKernels* fk = vmhard::find_family(family);
  const qor_vm::accuracy::Family* decl = vmtest::declared_family(family);
  if (fk == nullptr || fk->run == nullptr || decl == nullptr) return result;
  const bool f = family[0] == 's';
  const Format fmt{f, f ? qor_test::Format::Float : qor_test::Format::Double, f ? -126 : -1022};
  const std::string fn = family + 1;
  const bool linear_fraction = fn == "LinearFrac";
  const bool powx = fk->shape == qor_vm::Shape::SCALAR_EXPONENT;
  const bool binary = fk->shape == qor_vm::Shape::BINARY || powx || linear_fraction;
  const int parts = fk->shape == qor_vm::Shape::TWO_RESULTS ? 2 : 1;
  const Function* function = function_of(family);
  const PairRegions regions = regions_of(fn, f);
  // Mixing the name into the seed lets families draw different arguments under one seed.
  Rng g(seed ^ std::hash<std::string>()(family));
  Numbers m;
  mpfr_t diff;
  // 80 bits wider than the references, so that subtracting a reference from a result of similar
  // magnitude is exact.
  mpfr_init2(diff, kPrecision + 80);

  uint64_t done = 0;
  // per_family counts elements, not calls. Calls are never cut short, so the total may pass it by
  // up to 999.
  while (done < per_family) {
    // One call: 1 to 40 elements, or a run of a thousand.
    const int32_t n = (g() % 8 == 0) ? 1000 : static_cast<int32_t>(1 + g() % 40);
    vmhard::Call call;
    call.n = n;
    call.offset = static_cast<int>(g() % 4);
    call.param = static_cast<int>(g() % 6);
    std::vector<double> xs(n), ys(n);
    std::vector<bool> unjudged(n, false);
    double exponent = 0, dummy = 0;
    // A scalar-exponent kernel takes one exponent for the whole call, so it is drawn once,
    // together with a base that is thrown away.
    if (powx) draw_element(regions, f, true, g, dummy, exponent);
    for (int32_t i = 0; i < n; ++i) {
      draw_element(regions, f, binary, g, xs[i], ys[i]);
      if (powx) {  // the exponent is the call's: draw the base to suit it
        double xi, yi;
        draw_element(regions, f, true, g, xi, yi);
        xs[i] = xi;
        ys[i] = exponent;
      }
    }
    call.arg[0].resize(n);
    call.arg[1].resize(n);
    for (int32_t i = 0; i < n; ++i) {
      call.arg[0][i] = fmt.word(xs[i]);
      call.arg[1][i] = fmt.word(ys[i]);
    }
    if (powx) call.scalar[0] = fmt.word(exponent);
    std::vector<uint64_t> out[3][2];
    for (int slot = 0; slot < 3; ++slot) {
      // Each slot gets its own copy of the call, so that no slot sees the output of the one before
      // it.
      vmhard::Call c = call;
      fk->run(fk->slot[slot], c);
      out[slot][0] = c.out[0];
      out[slot][1] = c.out[1];
    }
    for (int32_t i = 0; i < n; ++i) {
      const double args[2] = {xs[i], ys[i]};
      const int nargs = binary ? 2 : 1;
      // Set anew for each element, because CdfNormInv rescales the guess in place. It only chooses
      // where an iteration starts. The reference is then computed once and shared by the three
      // slots.
      m.guess = static_cast<double>(fmt.value(out[1][0][i]));
      if (!exact_value(m, fn, function, f, xs[i], ys[i], call.param)) unjudged[i] = true;
      vmtest::Magnitudes mags;
      mags.add(xs[i]);
      if (binary && !linear_fraction) mags.add(ys[i]);
      if (linear_fraction) mags.add(ys[i]);
      for (int slot = 0; slot < 3; ++slot) {
        SlotResult& s = result.slot[slot];
        const qor_vm::accuracy::Bound* b = vmtest::bound_on(*decl, slot, mags);
        // An element counts as unjudged for a slot when no row is found for its magnitudes, or for
        // all three slots when exact_value declined it.
        if (b == nullptr || unjudged[i]) {
          ++s.unjudged;
          continue;
        }
        ++s.judged;
        long double got[2];
        double ulps = 0, ratio = 0;
        // A kernel with one result may leave the second output empty; the zero passed then is not
        // read, because parts is 1.
        const bool ok = judge_element(fmt, *b, parts, out[slot][0][i], out[slot][1].empty() ? 0 : out[slot][1][i], m,
                                      diff, got, ulps, ratio);
        if (ulps > s.worst_ulps || ulps != ulps) {
          s.worst_ulps = ulps;
          // The bound is stored with the worst error because different elements can fall under
          // different rows.
          s.declared = b->ulps;
          s.worst_at = describe(fmt, args, nargs, got, parts, m.r0, m.r1, n, linear_fraction ? call.param : -1);
        }
        if (ratio > s.worst_ratio || ratio != ratio) {
          s.worst_ratio = ratio;
          s.ratio_at = describe(fmt, args, nargs, got, parts, m.r0, m.r1, n, linear_fraction ? call.param : -1);
        }
        // The counter advances only on a failure, since the first operand is tested before it, and
        // only the first failure is described.
        if (!ok && s.beyond++ == 0) s.first_beyond = describe(fmt, args, nargs, got, parts, m.r0, m.r1, n, linear_fraction ? call.param : -1);
      }
    }
    done += static_cast<uint64_t>(n);
  }
  mpfr_clear(diff);
  return result;
}

// Judges one slot on the caller's points in calls of at most 1000. Binary families need a y for
// each x; unary ones never read ys. In a float family the points must already be float values,
// because the kernel receives the narrowed word and the reference the double.
PointsResult judge_points(const char* family, int slot, const std::vector<double>& xs, const std::vector<double>& ys) {
  PointsResult result;
  const vmhard::FamilyKernels* fk = vmhard::find_family(family);
  const qor_vm::accuracy::Family* decl = vmtest::declared_family(family);
  if (fk == nullptr || fk->run == nullptr || decl == nullptr || !has_reference(family)) return result;
  const bool f = family[0] == 's';
  const Format fmt{f, f ? qor_test::Format::Float : qor_test::Format::Double, f ? -126 : -1022};
  const std::string fn = family + 1;
  const bool powx = fk->shape == qor_vm::Shape::SCALAR_EXPONENT;
  const bool binary = fk->shape == qor_vm::Shape::BINARY || powx || fn == "LinearFrac";
  const int parts = fk->shape == qor_vm::Shape::TWO_RESULTS ? 2 : 1;
  const Function* function = function_of(family);
  Numbers m;
  mpfr_t diff;
  mpfr_init2(diff, kPrecision + 80);
  const size_t total = xs.size();
  for (size_t start = 0; start < total;) {
    size_t end = std::min(total, start + 1000);
    // A call has a single exponent, so it ends where the exponent changes: exponents 2, 2, 3 make
    // a call of two and a call of one. Comparing bits separates +0 from -0 and keeps equal NaNs
    // together. Moving end back to i also ends the scan.
    if (powx)
      for (size_t i = start + 1; i < end; ++i)
        if (qor_test::bits(ys[i]) != qor_test::bits(ys[start])) end = i;
    vmhard::Call call;
    call.n = static_cast<int32_t>(end - start);
    for (size_t i = start; i < end; ++i) {
      call.arg[0].push_back(fmt.word(xs[i]));
      call.arg[1].push_back(fmt.word(binary ? ys[i] : 0.0));
    }
    if (powx) call.scalar[0] = fmt.word(ys[start]);
    fk->run(fk->slot[slot], call);
    for (size_t i = start; i < end; ++i) {
      const double x = xs[i], y = binary ? ys[i] : 0.0;
      vmtest::Magnitudes mags;
      mags.add(x);
      if (binary) mags.add(y);
      const qor_vm::accuracy::Bound* b = vmtest::bound_on(*decl, slot, mags);
      // The slot's own result starts the inverse functions' iterations.
      m.guess = static_cast<double>(fmt.value(call.out[0][i - start]));
      // A point without a bound row skips the costly reference altogether.
      if (b == nullptr || !exact_value(m, fn, function, f, x, y, 0)) {
        ++result.unjudged;
        continue;
      }
      ++result.judged;
      const size_t at = i - start;
      long double got[2];
      double ulps = 0, ratio = 0;
      const bool ok = judge_element(fmt, *b, parts, call.out[0][at], parts == 2 ? call.out[1][at] : 0, m, diff, got,
                                    ulps, ratio);
      const double args[2] = {x, y};
      if (ulps > result.worst_ulps || ulps != ulps) result.worst_ulps = ulps;
      if (ratio > result.worst_ratio || ratio != ratio) {
        result.worst_ratio = ratio;
        result.ratio_at = describe(fmt, args, binary ? 2 : 1, got, parts, m.r0, m.r1, call.n, -1);
      }
      if (!ok && result.beyond++ == 0)
        result.first_beyond = describe(fmt, args, binary ? 2 : 1, got, parts, m.r0, m.r1, call.n, -1);
    }
    start = end;
  }
  mpfr_clear(diff);
  return result;
}

// Fills a call with n copies of one point and returns the largest ulp error among them, so a
// result that depends on the position within the call shows up. NaN means that the kernel or the
// reference is absent or that the point is not judged; declared bounds play no part.
double ulp_error_at(const char* family, int slot, double x, double y, int32_t n, int param) {
  const vmhard::FamilyKernels* fk = vmhard::find_family(family);
  if (fk == nullptr || fk->run == nullptr || !has_reference(family)) return NAN;
  const bool f = family[0] == 's';
  const Format fmt{f, f ? qor_test::Format::Float : qor_test::Format::Double, f ? -126 : -1022};
  const int parts = fk->shape == qor_vm::Shape::TWO_RESULTS ? 2 : 1;
  vmhard::Call call;
  call.n = n;
  call.param = param;
  call.arg[0].assign(n, fmt.word(x));
  call.arg[1].assign(n, fmt.word(y));
  call.scalar[0] = fmt.word(y);
  fk->run(fk->slot[slot], call);
  // The guess stays NaN here, so the inverse functions start from their own estimates. One
  // reference serves all n elements because their arguments are identical.
  Numbers m;
  if (!exact_value(m, family + 1, function_of(family), f, x, y, param)) return NAN;
  double worst = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < parts; ++k) {
      const long double got = fmt.value(call.out[k][i]);
      mpfr_srcptr e = k ? m.r1 : m.r0;
      double u = ulp_error(fmt, got, e);
      // The same rule for signed zeros as in judge_element, so the two measures agree at exact
      // zeros.
      if (mpfr_zero_p(e) && got == 0 && std::signbit(got) != (mpfr_signbit(e) != 0)) u = INFINITY;
      worst = std::max(worst, u);
    }
  return worst;
}

}  // namespace vmaccuracy
