// The accuracy declarations of the trigonometric families against what the
// suite holds independently of them: one bound per slot, the block routes
// each slot declares, and the declared deciding units against the
// kernels themselves (a special element at either end of a unit leaves every
// element outside that unit bit for bit as it is without it), and the
// declared error of the shared polynomials and of the tangents' rational
// functions against MPFR.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/core/accuracy.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/kernels/trig/float_tan.h"

namespace {

using namespace trigtest;
namespace acc = qor_vm::accuracy;

const acc::Family* const kTrigFamilies[] = {&acc::dSin, &acc::dCos, &acc::dSinCos, &acc::dTan,
                                            &acc::sSin, &acc::sCos, &acc::sSinCos, &acc::sTan};

const acc::Bound* bound_for(const acc::Family& f, uint8_t slot) {
  const acc::Bound* found = nullptr;
  for (const acc::Bound& b : f.bounds) {
    if (b.slots & slot) {
      EXPECT_EQ(found, nullptr) << f.name << ": two bounds for slot " << int(slot);
      found = &b;
    }
  }
  return found;
}

const acc::Neighbours* neighbours_for(const acc::Family& f, uint8_t slot) {
  const acc::Neighbours* found = nullptr;
  for (const acc::Neighbours& n : f.neighbours) {
    if (n.slots & slot) {
      EXPECT_EQ(found, nullptr) << f.name << ": two units for slot " << int(slot);
      found = &n;
    }
  }
  return found;
}

// Every slot has one bound over every argument. The blocks that take the
// large-argument path or the table method as a whole are declared for
// every slot of the float families and dTan, and for LA and HA of the
// other double families (their EP slot decides per element); only the float
// sine may give a zero of the other sign on that path (-0 gives +0).
TEST(TrigDeclarations, OneBoundPerSlotAndTheBlockRoutes) {
  for (const acc::Family* f : kTrigFamilies) {
    EXPECT_TRUE(f->declared) << f->name;
    const std::string name = f->name;
    for (uint8_t slot : {acc::kLA, acc::kHA, acc::kEP}) {
      const acc::Bound* got = bound_for(*f, slot);
      ASSERT_NE(got, nullptr) << f->name << " slot " << int(slot);
      EXPECT_GT(got->ulps, 0.0) << f->name << " slot " << int(slot);
      EXPECT_EQ(got->pair, 0.0) << f->name;
      EXPECT_EQ(got->lo, 0.0) << f->name;
      EXPECT_EQ(got->hi, INFINITY) << f->name;

      const bool whole_blocks = name[0] == 's' || name == "dTan" || slot != acc::kEP;
      const acc::Neighbours* n = neighbours_for(*f, slot);
      ASSERT_EQ(n != nullptr, whole_blocks) << f->name << " slot " << int(slot);
      if (n == nullptr) continue;
      EXPECT_NE(n->route, nullptr) << f->name;
      EXPECT_EQ(n->zero_sign_open, name == "sSin") << f->name;
      EXPECT_EQ(n->applies, nullptr) << f->name;
    }
    EXPECT_FALSE(f->sweeps.empty()) << f->name;
  }
}

// The results of kernel k of family f over args (both outputs of the
// two-result families, one after the other), as bit patterns.
template <typename T>
std::vector<uint64_t> results(const std::string& family, int slot, const std::vector<T>& args) {
  const int32_t n = static_cast<int32_t>(args.size());
  std::vector<T> r1(args.size(), T(0)), r2(args.size(), T(0));
  if constexpr (sizeof(T) == 8) {
    if (family == "dSin") qor_zam_kernel_dSin_ttab[slot](n, args.data(), r1.data());
    if (family == "dCos") qor_zam_kernel_dCos_ttab[slot](n, args.data(), r1.data());
    if (family == "dTan") qor_zam_kernel_dTan_ttab[slot](n, args.data(), r1.data());
    if (family == "dSinCos") qor_zam_kernel_dSinCos_ttab[slot](n, args.data(), r1.data(), r2.data());
  } else {
    if (family == "sSin") qor_zam_kernel_sSin_ttab[slot](n, args.data(), r1.data());
    if (family == "sCos") qor_zam_kernel_sCos_ttab[slot](n, args.data(), r1.data());
    if (family == "sTan") qor_zam_kernel_sTan_ttab[slot](n, args.data(), r1.data());
    if (family == "sSinCos") qor_zam_kernel_sSinCos_ttab[slot](n, args.data(), r1.data(), r2.data());
  }
  std::vector<uint64_t> bits;
  for (const std::vector<T>* r : {&r1, &r2}) {
    for (T v : *r) {
      uint64_t w = 0;
      std::memcpy(&w, &v, sizeof(T));
      bits.push_back(w);
    }
  }
  return bits;
}

template <typename T>
void check_units(const acc::Family& f, const std::vector<T>& specials) {
  const std::string name = f.name;
  for (int slot = 0; slot < 3; ++slot) {
    const acc::Neighbours* nb = neighbours_for(f, static_cast<uint8_t>(1u << slot));
    if (nb == nullptr) continue;
    const int32_t unit = nb->unit;
    // Three units and one element: the second unit is a whole unit of
    // every walk (also where a block is taken only while more than a block
    // remains).
    const int32_t n = 3 * unit + 1;
    std::vector<T> args(n);
    for (int32_t k = 0; k < n; ++k) args[k] = static_cast<T>(0.25 + 1.5 * k / n);
    Recording rec;
    const std::vector<uint64_t> plain = results<T>(name, slot, args);
    for (T special : specials) {
      for (int32_t at : {unit, 2 * unit - 1}) {
        std::vector<T> with = args;
        with[at] = special;
        const std::vector<uint64_t> got = results<T>(name, slot, with);
        for (int32_t k = 0; k < n; ++k) {
          if (k >= unit && k < 2 * unit) continue;
          for (int32_t out = 0; out < 2; ++out) {
            EXPECT_EQ(got[out * n + k], plain[out * n + k])
                << name << " " << slot_name(slot) << ": special " << double(special) << " at " << at
                << " changed element " << k << " outside its unit of " << unit;
          }
        }
      }
    }
  }
}

TEST(TrigDeclarations, DeclaredUnitsBoundTheNeighbourEffect) {
  const std::vector<double> dspecials = {1e300, 123456.75, 2e7, INFINITY, NAN};
  const std::vector<float> sspecials = {1e30f, 20000.5f, INFINITY, NAN};
  for (const acc::Family* f : kTrigFamilies) {
    if (f->name[0] == 'd') {
      check_units<double>(*f, dspecials);
    } else {
      check_units<float>(*f, sspecials);
    }
  }
}

// The largest error of the odd polynomial x + x q (c[0] + q (c[1] + ...)),
// q = x^2, against sin x (or, with cosine, of the even polynomial
// 1 + q (c[0] + q (c[1] + ...)) against cos x) over a uniform grid of
// [lo, hi], in MPFR with the coefficients as stored: absolute or relative.
double polynomial_error(const double* c, int count, double lo, double hi, bool relative, bool cosine) {
  mpfr_t x, q, p, s, e;
  mpfr_inits2(320, x, q, p, s, e, (mpfr_ptr)0);
  double worst = 0;
  const int points = 20000;
  for (int k = 0; k <= points; ++k) {
    mpfr_set_d(x, lo, MPFR_RNDN);
    mpfr_set_d(e, hi - lo, MPFR_RNDN);
    mpfr_mul_si(e, e, k, MPFR_RNDN);
    mpfr_div_si(e, e, points, MPFR_RNDN);
    mpfr_add(x, x, e, MPFR_RNDN);
    mpfr_sqr(q, x, MPFR_RNDN);
    mpfr_set_d(p, c[count - 1], MPFR_RNDN);
    for (int j = count - 2; j >= 0; --j) {
      mpfr_mul(p, p, q, MPFR_RNDN);
      mpfr_add_d(p, p, c[j], MPFR_RNDN);
    }
    mpfr_mul(p, p, q, MPFR_RNDN);
    if (cosine) {
      mpfr_add_si(p, p, 1, MPFR_RNDN);
      mpfr_cos(s, x, MPFR_RNDN);
    } else {
      mpfr_mul(p, p, x, MPFR_RNDN);
      mpfr_add(p, p, x, MPFR_RNDN);
      mpfr_sin(s, x, MPFR_RNDN);
    }
    mpfr_sub(e, p, s, MPFR_RNDN);
    mpfr_abs(e, e, MPFR_RNDN);
    if (relative) {
      if (mpfr_zero_p(s)) continue;
      mpfr_div(e, e, s, MPFR_RNDN);
      mpfr_abs(e, e, MPFR_RNDN);
    }
    worst = std::fmax(worst, mpfr_get_d(e, MPFR_RNDU));
  }
  mpfr_clears(x, q, p, s, e, (mpfr_ptr)0);
  return worst;
}

const acc::Fit& fit_named(const acc::Family& f, const char* name) {
  for (const acc::Fit& fit : f.fits)
    if (std::string(fit.name) == name) return fit;
  ADD_FAILURE() << f.name << " declares no fit " << name;
  static const acc::Fit none{};
  return none;
}

TEST(TrigDeclarations, SharedPolynomialErrorsAreTheDeclaredOnes) {
  namespace d = qor_vm::dtrig;
  const double ep[] = {d::kEpSine.c1, d::kEpSine.c2, d::kEpSine.c3, d::kEpSine.c4};
  const double la[] = {d::kLaSine.c1, d::kLaSine.c2, d::kLaSine.c3, d::kLaSine.c4,
                       d::kLaSine.c5, d::kLaSine.c6, d::kLaSine.c7};
  struct Case {
    const char* name;
    const double* c;
    int count;
    bool relative;
  };
  const Case cases[] = {{"ep: sin p on p", ep, 4, false}, {"la: sin p on p", la, 7, true}};
  for (const acc::Family* f : {&acc::dCos, &acc::dSinCos}) {
    for (const Case& c : cases) {
      const acc::Fit& fit = fit_named(*f, c.name);
      EXPECT_EQ(fit.kind == acc::Fit::kRelative, c.relative) << f->name << " " << c.name;
      const double measured = polynomial_error(c.c, c.count, fit.on.lo, fit.on.hi, c.relative, false);
      // The declared bound holds, and is not far above what the polynomial
      // reaches (a grid finds most of the extremum).
      EXPECT_LE(measured, fit.error) << f->name << " " << c.name;
      EXPECT_GE(measured, 0.8 * fit.error) << f->name << " " << c.name;
    }
  }
  // The scalar routines' Taylor terms, in the float families whose special
  // elements take those routines.
  const auto& core = qor_vm::trig_cores::kSinCos;
  const double core_s[] = {core.s1, core.s2, core.s3, core.s4};
  const double core_c[] = {core.c1, core.c2, core.c3, core.c4};
  for (const acc::Family* f : {&acc::sSin, &acc::sCos, &acc::sSinCos}) {
    for (bool cosine : {false, true}) {
      const acc::Fit& fit = fit_named(*f, cosine ? "routine: cos r on r" : "routine: sin r on r");
      EXPECT_EQ(fit.kind, acc::Fit::kRelative) << f->name;
      const double measured =
          polynomial_error(cosine ? core_c : core_s, 4, fit.on.lo, fit.on.hi, true, cosine);
      EXPECT_LE(measured, fit.error) << f->name << (cosine ? " cos" : " sin");
      EXPECT_GE(measured, 0.8 * fit.error) << f->name << (cosine ? " cos" : " sin");
    }
  }
  // The sine's own low-accuracy coefficients are private to its kernel; its
  // row is checked for form.
  const acc::Fit& own = fit_named(acc::dSin, "la: sin p on p");
  EXPECT_EQ(own.kind, acc::Fit::kRelative);
  EXPECT_GT(own.error, 0.0);
  EXPECT_LT(own.error, 0x1p-51);
}

// The largest relative error of the rational function r N(z)/Q(z), z = r^2,
// N = sum n[k] z^k, Q = sum q[k] z^k, against tan r over a uniform grid of
// [lo, hi], in MPFR with the coefficients as stored (r = 0 left out).
double rational_error(std::initializer_list<double> n, std::initializer_list<double> q, double lo, double hi) {
  mpfr_t x, z, num, den, t, e;
  mpfr_inits2(200, x, z, num, den, t, e, (mpfr_ptr)0);
  double worst = 0;
  const int points = 20000;
  auto horner = [&](mpfr_t out, std::initializer_list<double> c) {
    mpfr_set_zero(out, 1);
    for (auto it = c.end(); it != c.begin();) {
      mpfr_mul(out, out, z, MPFR_RNDN);
      mpfr_add_d(out, out, *--it, MPFR_RNDN);
    }
  };
  for (int k = 0; k <= points; ++k) {
    mpfr_set_d(x, lo, MPFR_RNDN);
    mpfr_set_d(e, hi - lo, MPFR_RNDN);
    mpfr_mul_si(e, e, k, MPFR_RNDN);
    mpfr_div_si(e, e, points, MPFR_RNDN);
    mpfr_add(x, x, e, MPFR_RNDN);
    if (mpfr_zero_p(x)) continue;
    mpfr_sqr(z, x, MPFR_RNDN);
    horner(num, n);
    horner(den, q);
    mpfr_mul(num, num, x, MPFR_RNDN);
    mpfr_div(num, num, den, MPFR_RNDN);
    mpfr_tan(t, x, MPFR_RNDN);
    mpfr_sub(e, num, t, MPFR_RNDN);
    mpfr_div(e, e, t, MPFR_RNDN);
    mpfr_abs(e, e, MPFR_RNDN);
    worst = std::fmax(worst, mpfr_get_d(e, MPFR_RNDU));
  }
  mpfr_clears(x, z, num, den, t, e, (mpfr_ptr)0);
  return worst;
}

TEST(TrigDeclarations, TangentRationalErrorsAreTheDeclaredOnes) {
  // The double tangent's coefficients are private to its kernel, as it
  // stores them; the float tangent's come from its header.
  const auto& f = qor_vm::float_tan::k;
  struct Case {
    const acc::Family* family;
    const char* name;
    std::initializer_list<double> n, q;
  };
  const Case cases[] = {
      {&acc::dTan, "la, ha: tan r on r",
       {1.0, -0.12828347040957438, 0.0028059182411699891, -7.483634966612065e-06},
       {1.0, -0.46161680374290487, 0.023344852822068728, -0.00020844804422038708}},
      {&acc::dTan, "ep: tan r on r", {1.1559034178886809, -0.12872306814578047, 0.0012427749419586368},
       {1.1559034178631502, -0.51402420551256156, 0.018463698006558116}},
      {&acc::sTan, "ha: tan r on r", {1.0, f.ha_t1}, {1.0, f.ha_d1, f.ha_d2}},
      {&acc::sTan, "la: tan r on r", {1.0, f.la_t1}, {1.0, f.la_d1, f.la_d2}},
  };
  for (const Case& c : cases) {
    const acc::Fit& fit = fit_named(*c.family, c.name);
    EXPECT_EQ(fit.kind, acc::Fit::kRelative) << c.family->name << " " << c.name;
    const double measured = rational_error(c.n, c.q, fit.on.lo, fit.on.hi);
    EXPECT_LE(measured, fit.error) << c.family->name << " " << c.name;
    EXPECT_GE(measured, 0.8 * fit.error) << c.family->name << " " << c.name;
  }
  for (const acc::Family* f : {&acc::dTan, &acc::sTan}) EXPECT_EQ(f->fits.size(), 2u) << f->name;
}

}  // namespace
