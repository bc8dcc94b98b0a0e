#include "tests/vm/accuracy/complex_arguments.h"

#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "tests/support/bit_views.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/vm/accuracy/audit_support.h"
#include "tests/vm/hard_cases/families.h"
#include "vm/core/accuracy.h"

namespace vmaccuracy {
namespace {

constexpr int kPrecision = 200;
constexpr mpfr_rnd_t N = MPFR_RNDN;
using Shape = qor_vm::Shape;

// ---- Regions of arguments ---------------------------------------------------------------------
// One complex argument: its two parts, then one of the forms below.
struct Region {
  Part x, y;
  enum Form { kParts, kSpread, kUnitCircle, kDiagonal } form = kParts;
  bool swap = false;  // the parts exchanged in half of the draws (the other axis)
};

void draw(const Region& r, bool f, Rng& g, double& x, double& y) {
  const auto fit = [f](double v) { return f ? static_cast<double>(static_cast<float>(v)) : v; };
  const double big = f ? FLT_MAX : DBL_MAX;
  for (;;) {
    x = draw_part(r.x, f, g);
    y = draw_part(r.y, f, g);
    switch (r.form) {
      case Region::kParts: break;
      case Region::kSpread:  // y = x 2^k: parts of very different magnitudes
        y = fit(x * std::exp2(std::floor(uniform(g, -(f ? 170 : 1150), f ? 170 : 1150))) * random_sign(g));
        break;
      case Region::kUnitCircle: {  // the x part is an angle, the y part the modulus
        const double t = x, m = y;
        x = fit(m * std::cos(t));
        y = fit(m * std::sin(t));
        break;
      }
      case Region::kDiagonal:  // |y| close to |x|
        y = fit(x * random_sign(g) * (1 + y));
        break;
    }
    if (r.swap && (g() & 1)) std::swap(x, y);
    if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= big && std::fabs(y) <= big) return;
  }
}

struct Regions {
  std::vector<Region> a, b;  // b: the second argument (Pow, Powx, the arithmetic)
  enum Pairing { kIndependent, kPowInRange, kCancel, kCancelProduct } pairing = kIndependent;
};

struct FamilyRegions {
  std::vector<Regions> sets;  // chosen with equal weight
};

// The regions of one-argument functions (with the second argument of Pow
// chosen apart).
std::vector<Region> unary_regions(const std::string& fn, bool f) {
  const double big = f ? FLT_MAX : DBL_MAX;
  const double sub = f ? 0x1p-149 : 0x1p-1074;
  const double nrm = f ? 0x1p-126 : 0x1p-1022;
  const double pi = 3.14159265358979323846;
  std::vector<Region> r = {
      {bits(), bits()},
      {log_range(sub, big), log_range(sub, big)},
      {log_range(sub, big), bits(), Region::kSpread},
      {log_range(0x1p-30, 0x1p30), log_range(0x1p-30, 0x1p30)},
      {linear(-4, 4), linear(-4, 4)},
      {log_range(sub, nrm), log_range(sub, big), Region::kParts, true},    // a subnormal part
      {log_range(1e-3, 1e3), log_range(sub, 0x1p-30), Region::kParts, true},  // near an axis
      {log_range(1e-3, 1e3), zero(), Region::kParts, true},                  // on an axis
      {log_range(sub, 1e-5), log_range(sub, 1e-5)},                          // near 0
      {near(1, 0.5), log_range(sub, 1e-3), Region::kParts, true},            // near +1, +i
      {near(-1, 0.5), log_range(sub, 1e-3), Region::kParts, true},           // near -1, -i
      {near(1, 1e-6), log_range(sub, 1e-6), Region::kParts, true},
      {near(-1, 1e-6), log_range(sub, 1e-6), Region::kParts, true},
  };
  const auto add = [&](std::initializer_list<Region> extra) { r.insert(r.end(), extra); };
  if (fn == "Ln" || fn == "Log10" || fn == "Pow" || fn == "Powx") {  // |z| near 1; the negative real axis
    add({{linear(-pi, pi), near(1, 0x1p-10), Region::kUnitCircle},
         {linear(-pi, pi), near(1, 0x1p-30), Region::kUnitCircle},
         {linear(-pi, pi), linear(1, 1), Region::kUnitCircle},
         {log_range(1e-10, 1e10), log_range(sub, 1e-3)}});
  }
  if (fn == "Abs" || fn == "Arg") {  // |y| near |x|; both parts near the ends of the range
    add({{log_range(sub, big), log_range(1e-17, 0.5), Region::kDiagonal},
         {log_range(big / 4, big), log_range(big / 64, big)},
         {log_range(sub, nrm), log_range(sub, nrm)}});
  }
  if (fn == "Asin" || fn == "Acos" || fn == "Atanh" || fn == "Acosh") {  // cuts on the real axis
    add({{log_range(1, 1e10), log_range(sub, 1e-3)},
         {log_range(1, 1e10), zero()},
         {linear(-4, 4), log_range(sub, 1e-3)},
         {linear(-1.5, 1.5), linear(-0.5, 0.5)}});
  }
  if (fn == "Asinh" || fn == "Atan") {  // cuts on the imaginary axis
    add({{log_range(sub, 1e-3), log_range(1, 1e10)},
         {zero(), log_range(1, 1e10)},
         {log_range(sub, 1e-3), linear(-4, 4)},
         {linear(-0.5, 0.5), linear(-1.5, 1.5)}});
  }
  // Exp, Cosh, Sinh, Tanh: x drives the size, y the angle; Cos, Sin, Tan
  // the other way round.
  const bool hyperbolic = fn == "Exp" || fn == "Cosh" || fn == "Sinh" || fn == "Tanh";
  const bool circular = fn == "Cos" || fn == "Sin" || fn == "Tan";
  if (hyperbolic || circular) {
    const double top = f ? 88.7228 : 709.7827, bottom = f ? -103.98 : -745.134;
    const double hyp = f ? 89.4159 : 710.4758;
    std::vector<Region> e = {
        {linear(bottom - 2, top + 2), linear(-10, 10)},
        {near(top, 1e-3), linear(-4, 4)},
        {near(hyp, 1e-3), linear(-4, 4)},
        {near(-hyp, 1e-3), linear(-4, 4)},
        {near(bottom, 1e-3), linear(-4, 4)},
        {linear(-5, 5), log_range(1, big)},
        {linear(-2, 2), multiples_sign_first(pi / 2, f ? 1e6 : 1e12)},
        {linear(-2, 2), linear(-1e5, 1e5)},
        {log_range(1, 1000), log_range(1, big)},
        {linear(-30, 30), linear(-30, 30)},
        {log_range(sub, 1e-3), multiples_sign_first(pi / 4, 1e3)},
    };
    if (circular)
      for (Region& x : e) std::swap(x.x, x.y);
    r.insert(r.end(), e.begin(), e.end());
  }
  return r;
}

// The regions of the real argument of CIS (the first part alone).
std::vector<Region> cis_regions(bool f) {
  const double big = f ? FLT_MAX : DBL_MAX;
  const double sub = f ? 0x1p-149 : 0x1p-1074;
  const double pi = 3.14159265358979323846;
  return {{bits(), zero()},
          {log_range(sub, big), zero()},
          {log_range(sub, 1), zero()},
          {linear(-10, 10), zero()},
          {multiples_sign_first(pi / 2, 1e3), zero()},
          {multiples_sign_first(pi / 2, f ? 1e6 : 1e12), zero()},
          {multiples_sign_first(pi / 4, 1e3), zero()},
          {log_range(1, big), zero()},
          {linear(-1e5, 1e5), zero()},
          {linear(9000, 11000), zero()},
          {log_range(1e4, 1e9), zero()}};
}

FamilyRegions regions_of(const std::string& fn, bool f) {
  FamilyRegions p;
  if (fn == "CIS") {
    p.sets.push_back({cis_regions(f), {}});
    return p;
  }
  const std::vector<Region> a = unary_regions(fn, f);
  if (fn == "Pow" || fn == "Powx") {
    p.sets.push_back({a, {{linear(-8, 8), linear(-8, 8)}, {multiples_sign_first(0.5, 40), zero()}, {linear(-4, 4), zero()}}});
    p.sets.push_back({a, {{linear(-1, 1), linear(-1, 1)}, {linear(-1, 1), zero()}}, Regions::kPowInRange});
    p.sets.push_back({{{linear(-3.14159, 3.14159), near(1, 0x1p-20), Region::kUnitCircle},
                       {linear(-3.14159, 3.14159), near(1, 0x1p-40), Region::kUnitCircle}},
                      {{log_range(1, 1e9), zero()}, {log_range(1, 1e9), log_range(1e-3, 1)}, {zero(), log_range(1, 1e6)}}});
    p.sets.push_back({{{bits(), bits()}}, {{bits(), bits()}}});
    return p;
  }
  if (fn == "Add" || fn == "Sub" || fn == "Mul" || fn == "MulByConj" || fn == "Div") {
    const double sub = f ? 0x1p-149 : 0x1p-1074;
    const double big = f ? FLT_MAX : DBL_MAX;
    const std::vector<Region> wide = {{bits(), bits()},
                                      {log_range(sub, big), log_range(sub, big)},
                                      {log_range(0x1p-30, 0x1p30), log_range(0x1p-30, 0x1p30)},
                                      {linear(-4, 4), linear(-4, 4)},
                                      {log_range(sub, big), bits(), Region::kSpread}};
    p.sets.push_back({a, a});
    p.sets.push_back({wide, wide});
    const bool product = fn == "Mul" || fn == "MulByConj" || fn == "Div";
    p.sets.push_back({{{log_range(0x1p-30, 0x1p30), log_range(0x1p-30, 0x1p30)}},
                      {{log_range(0x1p-50, 0x1p-8), log_range(0x1p-50, 0x1p-8)}},
                      product ? Regions::kCancelProduct : Regions::kCancel});
    p.sets.push_back({{{log_range(sub, 1e-290), log_range(sub, 1e-290)}}, wide});
    return p;
  }
  p.sets.push_back({a, {}});
  return p;
}

// ---- References -------------------------------------------------------------------------------
// f(a, b) into r; a real result in r's real part.
using Reference = std::function<void(mpc_ptr r, mpc_srcptr a, mpc_srcptr b)>;

struct Function {
  const char* name;
  Reference exact;
};

// tanh(x + iy) where |x| >= 400: (sinh 2x + i sin 2y) / (cosh 2x + cos 2y)
// lies within 2^-1150 of (sign x, 0), far below half the smallest spacing
// of either format near those values: the real part is sign x, the
// imaginary part a value of that size with the sign of sin 2y (a zero of the
// sign of y for y = 0). MPC would spend long on e^(2x) here.
void tanh_far_out(mpc_ptr r, mpfr_srcptr x, mpfr_srcptr y) {
  mpfr_set_si(mpc_realref(r), mpfr_sgn(x) < 0 ? -1 : 1, N);
  if (mpfr_zero_p(y)) {
    mpfr_set(mpc_imagref(r), y, N);
    return;
  }
  mpfr_t t;
  mpfr_init2(t, kPrecision);
  mpfr_mul_2ui(t, y, 1, N);
  mpfr_sin(t, t, N);
  mpfr_set_ui_2exp(mpc_imagref(r), 1, -1200, N);
  if (mpfr_sgn(t) < 0) mpfr_neg(mpc_imagref(r), mpc_imagref(r), N);
  mpfr_clear(t);
}

// tanh(a), or tan(a) = -i tanh(i a).
void tangent(mpc_ptr r, mpc_srcptr a, bool hyperbolic) {
  if (hyperbolic) {
    if (mpfr_cmpabs_ui(mpc_realref(a), 400) >= 0) return tanh_far_out(r, mpc_realref(a), mpc_imagref(a));
    mpc_tanh(r, a, MPC_RNDNN);
    return;
  }
  if (mpfr_cmpabs_ui(mpc_imagref(a), 400) >= 0) {
    mpfr_t nx;
    mpfr_init2(nx, mpfr_get_prec(mpc_imagref(a)));
    mpfr_neg(nx, mpc_imagref(a), N);
    tanh_far_out(r, nx, mpc_realref(a));  // (u, v) = tanh(-y + ix); tan z = (v, -u)
    mpfr_swap(mpc_realref(r), mpc_imagref(r));
    mpfr_neg(mpc_imagref(r), mpc_imagref(r), N);
    mpfr_clear(nx);
    return;
  }
  mpc_tan(r, a, MPC_RNDNN);
}

const Function kFunctions[] = {
    {"Abs", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_abs(mpc_realref(r), a, N); }},
    {"Acos", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_acos(r, a, MPC_RNDNN); }},
    {"Acosh", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_acosh(r, a, MPC_RNDNN); }},
    {"Add", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) { mpc_add(r, a, b, MPC_RNDNN); }},
    {"Arg", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_arg(mpc_realref(r), a, N); }},
    {"Asin", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_asin(r, a, MPC_RNDNN); }},
    {"Asinh", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_asinh(r, a, MPC_RNDNN); }},
    {"Atan", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_atan(r, a, MPC_RNDNN); }},
    {"Atanh", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_atanh(r, a, MPC_RNDNN); }},
    {"CIS", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpfr_sin_cos(mpc_imagref(r), mpc_realref(r), mpc_realref(a), N); }},
    {"Conj", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_conj(r, a, MPC_RNDNN); }},
    {"Cos", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_cos(r, a, MPC_RNDNN); }},
    {"Cosh", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_cosh(r, a, MPC_RNDNN); }},
    {"Div", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) { mpc_div(r, a, b, MPC_RNDNN); }},
    {"Exp", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_exp(r, a, MPC_RNDNN); }},
    {"Ln", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_log(r, a, MPC_RNDNN); }},
    {"Log10", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_log10(r, a, MPC_RNDNN); }},
    {"Mul", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) { mpc_mul(r, a, b, MPC_RNDNN); }},
    {"MulByConj",
     [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) {
       mpc_t c;
       mpc_init3(c, mpfr_get_prec(mpc_realref(b)), mpfr_get_prec(mpc_imagref(b)));
       mpc_conj(c, b, MPC_RNDNN);
       mpc_mul(r, a, c, MPC_RNDNN);
       mpc_clear(c);
     }},
    {"Pow", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) { mpc_pow(r, a, b, MPC_RNDNN); }},
    {"Powx", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) { mpc_pow(r, a, b, MPC_RNDNN); }},
    {"Sin", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_sin(r, a, MPC_RNDNN); }},
    {"Sinh", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_sinh(r, a, MPC_RNDNN); }},
    {"Sqrt", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { mpc_sqrt(r, a, MPC_RNDNN); }},
    {"Sub", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr b) { mpc_sub(r, a, b, MPC_RNDNN); }},
    {"Tan", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { tangent(r, a, false); }},
    {"Tanh", [](mpc_ptr r, mpc_srcptr a, mpc_srcptr) { tangent(r, a, true); }},
};

const Function* function_of(const char* family) {
  for (const Function& f : kFunctions)
    if (std::strcmp(f.name, family + 1) == 0) return &f;
  return nullptr;
}

// ---- Judging ----------------------------------------------------------------------------------
struct Format {
  bool is_float;
  qor_test::Format format;
  int precision, emin;
  long double value(uint64_t w) const {
    return is_float ? static_cast<long double>(qor_test::float_from_bits(static_cast<uint32_t>(w)))
                    : static_cast<long double>(qor_test::double_from_bits(w));
  }
  uint64_t word(double x) const { return is_float ? qor_test::bits(static_cast<float>(x)) : qor_test::bits(x); }
  double largest() const { return is_float ? FLT_MAX : DBL_MAX; }
  int top_ulp_exp() const { return is_float ? 127 - 23 : 1023 - 52; }
};

// Whether |e| is at least the overflow threshold (the largest finite value
// plus half its ulp): every value that rounds to it is infinite.
bool overflows(const Format& fmt, mpfr_srcptr e) {
  if (!mpfr_number_p(e)) return mpfr_inf_p(e) != 0;
  mpfr_t t;
  mpfr_init2(t, 80);
  mpfr_set_d(t, fmt.largest(), N);
  mpfr_t h;
  mpfr_init2(h, 80);
  mpfr_set_ui_2exp(h, 1, fmt.top_ulp_exp() - 1, N);
  mpfr_add(t, t, h, N);
  const bool r = mpfr_cmpabs(e, t) >= 0;
  mpfr_clears(t, h, static_cast<mpfr_ptr>(nullptr));
  return r;
}

// The ulp error of one part as the real audit measures it: an infinity of
// the exact value's sign where that value is finite but below the overflow
// threshold counts the distance from the exact value to the threshold; an
// exact zero of one sign is not the zero of the other.
double part_error(const Format& fmt, long double got, mpfr_srcptr e) {
  double u = qor_test::ulp_error_in(fmt.format, got, e);
  if (mpfr_zero_p(e) && got == 0 && std::signbit(got) != (mpfr_signbit(e) != 0)) return INFINITY;
  if (!std::isinf(got) || !std::isinf(u) || !mpfr_number_p(e) || (got < 0) != (mpfr_sgn(e) < 0)) return u;
  mpfr_t d;
  mpfr_init2(d, kPrecision + 64);
  mpfr_abs(d, e, N);
  mpfr_ui_sub(d, 0, d, N);
  mpfr_add_d(d, d, fmt.largest(), N);
  mpfr_mul_2si(d, d, -fmt.top_ulp_exp(), N);
  u = mpfr_get_d(d, MPFR_RNDU) + 0.5;
  mpfr_clear(d);
  return u;
}

// Whether |v| lies below 2^(1-p) |e|: two ulps of the modulus, less than
// the pair can resolve.
bool negligible(const Format& fmt, mpfr_srcptr v, mpc_srcptr e) {
  if (mpfr_zero_p(v)) return true;
  mpfr_t m;
  mpfr_init2(m, kPrecision);
  mpc_abs(m, e, N);
  mpfr_mul_2si(m, m, 1 - fmt.precision, N);
  const bool r = mpfr_cmpabs(v, m) < 0;
  mpfr_clear(m);
  return r;
}

// The pair error |computed - exact| in ulps of |exact| (the ulp floored at
// the subnormal spacing). Where the exact value overflows, each part is
// judged by its own error, except a part less than two ulps of the modulus,
// whose value (even its sign) lies below what the pair resolves; a
// non-finite computed part against a finite exact value is infinitely wrong.
double pair_error(const Format& fmt, const long double got[2], mpc_srcptr e, const double part[2]) {
  const bool over[2] = {overflows(fmt, mpc_realref(e)), overflows(fmt, mpc_imagref(e))};
  if (mpfr_nan_p(mpc_realref(e)) || mpfr_nan_p(mpc_imagref(e))) return std::max(part[0], part[1]);
  if (over[0] || over[1]) {
    double p = 0;
    for (int k = 0; k < 2; ++k) {
      mpfr_srcptr ek = k ? mpc_imagref(e) : mpc_realref(e);
      if (over[k] && !negligible(fmt, ek, e)) p = std::max(p, part[k]);
    }
    return p;
  }
  if (!std::isfinite(got[0]) || !std::isfinite(got[1])) return INFINITY;
  mpfr_t dr, di, m;
  mpfr_inits2(kPrecision + 80, dr, di, m, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(dr, got[0], N);
  mpfr_sub(dr, dr, mpc_realref(e), N);
  mpfr_set_ld(di, got[1], N);
  mpfr_sub(di, di, mpc_imagref(e), N);
  mpfr_hypot(dr, dr, di, N);
  mpfr_hypot(m, mpc_realref(e), mpc_imagref(e), N);
  long ex = mpfr_zero_p(m) ? fmt.emin + 1 : mpfr_get_exp(m);
  if (ex < fmt.emin + 1) ex = fmt.emin + 1;
  mpfr_mul_2si(dr, dr, -(ex - fmt.precision), N);
  const double p = mpfr_get_d(dr, MPFR_RNDU);
  mpfr_clears(dr, di, m, static_cast<mpfr_ptr>(nullptr));
  return p;
}

// A part's absolute or relative error where the row accepts it instead of
// ulps (NaN where the part has none).
double measure_error(const Format& fmt, const vmtest::DeclaredMeasure& m, long double got, mpfr_srcptr e) {
  if (m.kind == vmtest::DeclaredMeasure::kUlps || !mpfr_number_p(e) || !std::isfinite(got)) return NAN;
  mpfr_t d;
  mpfr_init2(d, kPrecision + 80);
  mpfr_set_ld(d, got, N);
  mpfr_sub(d, d, e, N);
  mpfr_abs(d, d, N);
  double r = NAN;
  if (m.kind == vmtest::DeclaredMeasure::kAbsolute) {
    r = mpfr_get_d(d, MPFR_RNDU);
  } else if (mpfr_regular_p(e) && mpfr_get_exp(e) > fmt.emin) {
    mpfr_div(d, d, e, N);
    mpfr_abs(d, d, N);
    r = mpfr_get_d(d, MPFR_RNDU);
  }
  mpfr_clear(d);
  return r;
}

struct Judgement {
  double part = 0, pair = 0, ratio = 0;
  bool ok = true;
};

Judgement judge(const Format& fmt, const qor_vm::accuracy::Bound& b, int parts, const long double got[2],
                mpc_srcptr e) {
  Judgement j;
  double u[2] = {0, 0};
  const vmtest::DeclaredMeasure measure = vmtest::measure_of(&b);
  for (int k = 0; k < parts; ++k) {
    mpfr_srcptr ek = k ? mpc_imagref(e) : mpc_realref(e);
    u[k] = part_error(fmt, got[k], ek);
    j.part = std::max(j.part, u[k]);
    if (b.by_pair) continue;
    double r = b.ulps > 0 ? u[k] / b.ulps : (u[k] > 0 ? INFINITY : 0);
    bool ok = u[k] <= b.ulps;
    const double alt = measure_error(fmt, measure, got[k], ek);
    if (!std::isnan(alt)) {
      ok = alt <= measure.bound;
      r = alt / measure.bound;
    }
    j.ok = j.ok && ok;
    j.ratio = std::max(j.ratio, r);
  }
  if (parts == 2) {
    j.pair = pair_error(fmt, got, e, u);
    if (b.by_pair || b.pair > 0) {
      j.ok = j.ok && j.pair <= b.pair;
      j.ratio = std::max(j.ratio, j.pair / b.pair);
    }
  }
  if (j.part != j.part || j.pair != j.pair) j.ok = false;
  return j;
}

std::string describe(const Format& fmt, const double* w, int words, const long double* got, int parts, mpc_srcptr e,
                     int32_t n) {
  std::string s = "(";
  char buf[200];
  for (int k = 0; k < words; ++k) {
    std::snprintf(buf, sizeof buf, "%s%a [0x%llX]", k ? ", " : "", w[k], static_cast<unsigned long long>(fmt.word(w[k])));
    s += buf;
  }
  s += "); got (";
  for (int k = 0; k < parts; ++k) {
    std::snprintf(buf, sizeof buf, "%s%La", k ? ", " : "", got[k]);
    s += buf;
  }
  s += "), exact (";
  for (int k = 0; k < parts; ++k) {
    mpfr_snprintf(buf, sizeof buf, "%s%.20Rg", k ? ", " : "", k ? mpc_imagref(e) : mpc_realref(e));
    s += buf;
  }
  std::snprintf(buf, sizeof buf, ") in a call of %d", n);
  return s + buf;
}

struct Layout {
  int words;  // argument words of an element (Powx: the base's)
  int parts;  // result parts
  bool binary, powx, cis;
};

Layout layout_of(const vmhard::FamilyKernels& fk) {
  Layout l{2, 2, false, false, false};
  switch (fk.shape) {
    case Shape::BINARY: l.words = 4; l.binary = true; break;
    case Shape::TO_REAL: l.parts = 1; break;
    case Shape::FROM_REAL: l.words = 1; l.cis = true; break;
    case Shape::SCALAR_EXPONENT: l.powx = true; break;
    default: break;
  }
  return l;
}

// The exact value of an element (w: a.re, a.im, b.re, b.im).
void exact_value(const Function& fn, const double (&w)[4], mpc_ptr r, mpc_ptr a, mpc_ptr b) {
  mpc_set_d_d(a, w[0], w[1], MPC_RNDNN);
  mpc_set_d_d(b, w[2], w[3], MPC_RNDNN);
  mpc_set_ui_ui(r, 0, 0, MPC_RNDNN);
  fn.exact(r, a, b);
}

// A second argument drawn to suit the first (the pairings of Regions).
void pair_with(const Regions& r, bool f, Rng& g, const double (&a)[2], double (&b)[2]) {
  const auto fit = [f](double v) { return f ? static_cast<double>(static_cast<float>(v)) : v; };
  switch (r.pairing) {
    case Regions::kIndependent: break;
    case Regions::kPowInRange: {  // b log a spread over the range of results
      const double l = 0.5 * std::log(a[0] * a[0] + a[1] * a[1]), t = std::atan2(a[1], a[0]);
      const double span = (f ? 88.0 : 709.0) / std::max({std::fabs(l), std::fabs(t), 1e-300});
      b[0] = fit(b[0] * span);
      b[1] = fit(b[1] * span);
      break;
    }
    case Regions::kCancel: {  // b close to a or -a part by part
      const double s = random_sign(g);
      b[0] = fit(a[0] * (s + random_sign(g) * b[0]));
      b[1] = fit(a[1] * (s + random_sign(g) * b[1]));
      break;
    }
    case Regions::kCancelProduct: {  // one part of a b (or a conj b) nearly cancels
      const double s = log_uniform(g, 0x1p-20, 0x1p20) * random_sign(g), e = random_sign(g) * b[0];
      if (g() & 1) {
        b[0] = fit(s * a[1] * (1 + e));
        b[1] = fit(s * a[0] * random_sign(g));
      } else {
        b[0] = fit(s * a[0] * random_sign(g));
        b[1] = fit(s * a[1] * (1 + e));
      }
      break;
    }
  }
  for (double& v : b)
    if (!std::isfinite(v)) v = 1;
}

struct Numbers {
  mpc_t a, b, r;
  Numbers() {
    mpc_init2(a, 64);
    mpc_init2(b, 64);
    mpc_init2(r, kPrecision);
  }
  ~Numbers() {
    mpc_clear(a);
    mpc_clear(b);
    mpc_clear(r);
  }
  Numbers(const Numbers&) = delete;
  Numbers& operator=(const Numbers&) = delete;
};

}  // namespace

std::vector<std::string> audited_complex_families() {
  std::vector<std::string> out;
  for (int32_t k = 0; k < qor_vm::accuracy::kFamilyCount; ++k) {
    const char* name = qor_vm::accuracy::kAllFamilies[k]->name;
    const vmhard::FamilyKernels* fk = vmhard::find_family(name);
    if ((name[0] == 'c' || name[0] == 'z') && function_of(name) != nullptr && fk != nullptr && fk->run != nullptr)
      out.push_back(name);
  }
  return out;
}

ComplexFamilyResult measure_complex_family(const char* family, uint64_t per_family, uint64_t seed) {
  ComplexFamilyResult result;
  result.family = family;
  const vmhard::FamilyKernels* fk = vmhard::find_family(family);
  const qor_vm::accuracy::Family* decl = vmtest::declared_family(family);
  const Function* function = function_of(family);
  if (fk == nullptr || fk->run == nullptr || decl == nullptr || function == nullptr) return result;
  const bool f = family[0] == 'c';
  const Format fmt{f, f ? qor_test::Format::Float : qor_test::Format::Double, f ? 24 : 53, f ? -126 : -1022};
  const Layout lay = layout_of(*fk);
  const FamilyRegions regions = regions_of(family + 1, f);
  Rng g(seed ^ std::hash<std::string>()(family));
  Numbers m;

  uint64_t done = 0;
  while (done < per_family) {
    const int32_t n = (g() % 8 == 0) ? 1000 : static_cast<int32_t>(1 + g() % 40);
    vmhard::Call call;
    call.n = n;
    call.offset = static_cast<int>(g() % 4);
    std::vector<std::array<double, 4>> w(n);
    // Powx: one exponent for the call, from the exponent regions of a set.
    double exponent[2] = {0, 0};
    if (lay.powx) {
      const Regions& r = regions.sets[g() % regions.sets.size()];
      double a[2];
      draw(r.a[g() % r.a.size()], f, g, a[0], a[1]);
      draw(r.b[g() % r.b.size()], f, g, exponent[0], exponent[1]);
      if (r.pairing == Regions::kPowInRange) {
        // scaled for a base of modulus e^(+-1) .. e^(+-20): spread its size
        const double s = (f ? 88.0 : 709.0) / log_uniform(g, 1, 64);
        exponent[0] = f ? static_cast<float>(exponent[0] * s) : exponent[0] * s;
        exponent[1] = f ? static_cast<float>(exponent[1] * s) : exponent[1] * s;
      }
      if (g() % 2 == 0) exponent[1] = 0;  // a real exponent in half of the calls
      call.scalar[0] = fmt.word(exponent[0]);
      call.scalar[1] = fmt.word(exponent[1]);
    }
    for (int32_t i = 0; i < n; ++i) {
      const Regions& r = regions.sets[g() % regions.sets.size()];
      double a[2], b[2] = {0, 0};
      draw(r.a[g() % r.a.size()], f, g, a[0], a[1]);
      if (lay.binary) {
        draw(r.b[g() % r.b.size()], f, g, b[0], b[1]);
        pair_with(r, f, g, a, b);
      }
      if (lay.cis) a[1] = 0;
      if (lay.powx) {
        b[0] = exponent[0];
        b[1] = exponent[1];
      }
      w[i] = {a[0], a[1], b[0], b[1]};
    }
    for (int k = 0; k < lay.words; ++k) {
      call.arg[k].resize(n);
      for (int32_t i = 0; i < n; ++i) call.arg[k][i] = fmt.word(w[i][k]);
    }
    std::vector<uint64_t> out[3][2];
    for (int slot = 0; slot < 3; ++slot) {
      vmhard::Call c = call;
      fk->run(fk->slot[slot], c);
      out[slot][0] = c.out[0];
      out[slot][1] = c.out[1];
    }
    for (int32_t i = 0; i < n; ++i) {
      const double wi[4] = {w[i][0], w[i][1], w[i][2], w[i][3]};
      exact_value(*function, {wi[0], wi[1], wi[2], wi[3]}, m.r, m.a, m.b);
      vmtest::Magnitudes mags;
      for (int k = 0; k < (lay.binary || lay.powx ? 4 : lay.words); ++k) mags.add(wi[k]);
      const int shown = lay.binary || lay.powx ? 4 : lay.words;
      for (int slot = 0; slot < 3; ++slot) {
        ComplexSlotResult& s = result.slot[slot];
        const qor_vm::accuracy::Bound* b = vmtest::bound_on(*decl, slot, mags);
        if (b == nullptr) {
          ++s.unjudged;
          continue;
        }
        ++s.judged;
        const long double got[2] = {fmt.value(out[slot][0][i]), lay.parts == 2 ? fmt.value(out[slot][1][i]) : 0};
        const Judgement j = judge(fmt, *b, lay.parts, got, m.r);
        const auto text = [&] { return describe(fmt, wi, shown, got, lay.parts, m.r, n); };
        if (j.part > s.worst_part || j.part != j.part) {
          s.worst_part = j.part;
          s.part_at = text();
        }
        if (j.pair > s.worst_pair || j.pair != j.pair) {
          s.worst_pair = j.pair;
          s.pair_at = text();
        }
        if (j.ratio > s.worst_ratio || j.ratio != j.ratio) {
          s.worst_ratio = j.ratio;
          s.ratio_at = text();
          s.declared_ulps = b->ulps;
          s.declared_pair = b->pair;
          s.by_pair = b->by_pair;
        }
        if (!j.ok && s.beyond++ == 0) s.first_beyond = text();
        // QOR_ACCURACY_SHOW=k prints the first k elements of each slot beyond its row.
        static const uint64_t show = std::getenv("QOR_ACCURACY_SHOW") ? std::strtoull(std::getenv("QOR_ACCURACY_SHOW"), nullptr, 10) : 0;
        if (!j.ok && s.beyond <= show)
          std::printf("BEYOND %s %d part %.4g pair %.4g at %s\n", family, slot, j.part, j.pair, text().c_str());
      }
    }
    done += static_cast<uint64_t>(n);
  }
  return result;
}

ComplexErrorAt complex_error_at(const char* family, int slot, const double (&w)[4], int32_t n) {
  ComplexErrorAt r;
  const vmhard::FamilyKernels* fk = vmhard::find_family(family);
  const qor_vm::accuracy::Family* decl = vmtest::declared_family(family);
  const Function* function = function_of(family);
  if (fk == nullptr || fk->run == nullptr || decl == nullptr || function == nullptr) {
    r.part = r.pair = NAN;
    return r;
  }
  const bool f = family[0] == 'c';
  const Format fmt{f, f ? qor_test::Format::Float : qor_test::Format::Double, f ? 24 : 53, f ? -126 : -1022};
  const Layout lay = layout_of(*fk);
  vmhard::Call call;
  call.n = n;
  for (int k = 0; k < lay.words; ++k) call.arg[k].assign(n, fmt.word(w[k]));
  call.scalar[0] = fmt.word(w[2]);
  call.scalar[1] = fmt.word(w[3]);
  fk->run(fk->slot[slot], call);
  Numbers m;
  const double v[4] = {w[0], lay.cis ? 0.0 : w[1], w[2], w[3]};
  exact_value(*function, {v[0], v[1], v[2], v[3]}, m.r, m.a, m.b);
  vmtest::Magnitudes mags;
  for (int k = 0; k < (lay.binary || lay.powx ? 4 : lay.words); ++k) mags.add(v[k]);
  const qor_vm::accuracy::Bound* b = vmtest::bound_on(*decl, slot, mags);
  r.within = r.judged = b != nullptr;
  for (int32_t i = 0; i < n && b != nullptr; ++i) {
    const long double got[2] = {fmt.value(call.out[0][i]), lay.parts == 2 ? fmt.value(call.out[1][i]) : 0};
    const Judgement j = judge(fmt, *b, lay.parts, got, m.r);
    r.part = std::max(r.part, j.part);
    r.pair = std::max(r.pair, j.pair);
    r.within = r.within && j.ok;
  }
  return r;
}

}  // namespace vmaccuracy
