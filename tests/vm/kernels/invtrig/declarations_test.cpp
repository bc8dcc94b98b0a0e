// The accuracy declarations of the inverse trigonometric families: every
// family sweeps intervals of a valid shape, and the declared error of each
// polynomial whose coefficients a shared record holds is what MPFR measures
// for it with the coefficients as stored.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/vm/kernels/invtrig/fit_errors.h"
#include "vm/core/accuracy.h"
#include "vm/kernels/invtrig/asin_acos.h"
#include "vm/kernels/invtrig/datan_rows.h"
#include "vm/shared/atan2/atan2_core.h"

namespace {

namespace acc = qor_vm::accuracy;
using invtrig_fits::fit_error;
using invtrig_fits::Form;

const acc::Family* const kFamilies[] = {&acc::dAcos, &acc::dAsin, &acc::dAtan, &acc::dAtan2,
                                        &acc::sAcos, &acc::sAsin, &acc::sAtan, &acc::sAtan2};

TEST(InvtrigDeclarations, SweepsAndFitsOfEveryFamily) {
  for (const acc::Family* f : kFamilies) {
    ASSERT_TRUE(f->declared) << f->name;
    const bool binary = std::string(f->name).find("Atan2") != std::string::npos;
    ASSERT_FALSE(f->sweeps.empty()) << f->name;
    for (const acc::Sweep& s : f->sweeps) {
      EXPECT_EQ(s.slots, acc::kAllSlots) << f->name;
      for (int a = 0; a < (binary ? 2 : 1); ++a) {
        EXPECT_LT(s.on[a].lo, s.on[a].hi) << f->name << " argument " << a;
        if (s.spacing == acc::Sweep::kLogarithmic) {
          EXPECT_TRUE(s.on[a].lo > 0 || s.on[a].hi < 0) << f->name << ": a logarithmic sweep keeps one sign";
        }
      }
      if (s.spacing == acc::Sweep::kEveryFloat) {
        EXPECT_EQ(f->name[0], 's') << f->name << ": only float families sweep every argument";
        EXPECT_FALSE(binary) << f->name;
      } else {
        EXPECT_GT(s.points, 0) << f->name;
      }
    }
    // Every slot's polynomial has its row: each family's rows name the
    // three slots.
    ASSERT_FALSE(f->fits.empty()) << f->name;
    std::string slots;
    for (const acc::Fit& fit : f->fits) {
      ASSERT_NE(fit.name, nullptr) << f->name;
      slots += fit.name;
      EXPECT_LT(fit.on.lo, fit.on.hi) << f->name << " " << fit.name;
      EXPECT_GT(fit.error, 0.0) << f->name << " " << fit.name;
      EXPECT_EQ(fit.made_by, nullptr) << f->name << " " << fit.name;
    }
    for (const char* slot : {"la", "ha", "ep"}) EXPECT_NE(slots.find(slot), std::string::npos) << f->name << " " << slot;
  }
}

const acc::Fit* fit_named(const acc::Family& f, const std::string& name) {
  for (const acc::Fit& fit : f.fits)
    if (name == fit.name) return &fit;
  ADD_FAILURE() << f.name << " declares no fit " << name;
  return nullptr;
}

std::vector<double> widened(std::initializer_list<float> c) { return std::vector<double>(c.begin(), c.end()); }

// A grid of 4000 intervals finds the extremum of these smooth errors to
// within a few per cent; the declared bounds hold, and are at most a
// quarter above what the grid reaches.
void expect_declared(const acc::Family& f, const std::string& name, Form form, const std::vector<double>& c,
                     bool relative) {
  const acc::Fit* fit = fit_named(f, name);
  if (fit == nullptr) return;
  EXPECT_EQ(fit->kind == acc::Fit::kRelative, relative) << f.name << " " << name;
  const double measured = fit_error(form, c, fit->on.lo, fit->on.hi, relative, 4000);
  EXPECT_LE(measured, fit->error) << f.name << " " << name;
  EXPECT_GE(measured, 0.8 * fit->error) << f.name << " " << name;
}

TEST(InvtrigDeclarations, SharedPolynomialErrorsAreTheDeclaredOnes) {
  const auto& d = qor_vm::asin_acos::kd;
  const auto& s = qor_vm::asin_acos::kf;
  const std::vector<double> ep = {d.ep_a1, d.ep_a2, d.ep_a3, d.ep_a4, d.ep_a5, d.ep_a6};
  const std::vector<double> ha = {d.ha_a1, d.ha_a2, d.ha_a3, d.ha_a4,  d.ha_a5,  d.ha_a6,
                                  d.ha_a7, d.ha_a8, d.ha_a9, d.ha_a10, d.ha_a11, d.ha_a12};
  for (const acc::Family* f : {&acc::dAcos, &acc::dAsin}) {
    expect_declared(*f, "ep: arcsin t on w = t^2", Form::kArcsinPlus, ep, true);
    expect_declared(*f, "ha: arcsin t on w = t^2", Form::kArcsinPlus, ha, true);
    expect_declared(*f, "ep: 2 sqrt z refinement on e", Form::kRootSeries, {d.s0, d.s1}, false);
    expect_declared(*f, "ha: 2 sqrt z refinement on e", Form::kRootSeries, {d.s0, d.s1, d.s2, d.s3}, false);
  }
  for (const acc::Family* f : {&acc::sAcos, &acc::sAsin}) {
    expect_declared(*f, "la, ha: arcsin t on w = t^2", Form::kArcsinPlus, widened({s.d1, s.d2, s.d3, s.d4, s.d5}),
                    true);
    expect_declared(*f, "ep: arcsin t on w = t^2", Form::kArcsinOffset, widened({s.b0, s.b1, s.b2}), true);
    expect_declared(*f, "ha: 2 sqrt z refinement on e", Form::kRootSeries, widened({s.s0, s.s1}), false);
  }

  const auto& v = qor_vm::atan2::kv;
  const auto& r = qor_vm::atan2::ks;
  const std::vector<double> la(std::begin(v.la), std::end(v.la));
  const std::vector<double> routine = {r.c1, r.c2, r.c3, r.c4, r.c5, r.c6, r.c7};
  expect_declared(acc::dAtan2, "ep: arctan t on t", Form::kArctanTimes, std::vector<double>(std::begin(v.ep), std::end(v.ep)),
                  true);
  expect_declared(acc::dAtan2, "la: arctan t on t", Form::kArctanTimes, la, true);
  expect_declared(acc::dAtan2, "ha: arctan t on t", Form::kArctanPlus, std::vector<double>(std::begin(v.ha), std::end(v.ha)),
                  true);
  expect_declared(acc::dAtan2, "routine: arctan t on t", Form::kArctanPlus, routine, true);
  expect_declared(acc::sAtan2, "routine: arctan t on t", Form::kArctanPlus, routine, true);

  const auto& a = qor_vm::datan::k;
  expect_declared(acc::dAtan, "la: arctan t on t", Form::kArctanTimes, la, true);
  expect_declared(acc::dAtan, "ha: arctan r on r", Form::kArctanPlus,
                  {a.ha.c1, a.ha.c2, a.ha.c3, a.ha.c4, a.ha.c5, a.ha.c6, a.ha.c7, a.ha.c8, a.ha.c9, a.ha.c10, a.ha.c11},
                  true);
  expect_declared(acc::dAtan, "ep: arctan r on r", Form::kArctanPlus, {a.ep.c1, a.ep.c2, a.ep.c3, a.ep.c4, a.ep.c5},
                  true);
}

// The complex double argument runs the double Atan2 kernels' formulas and
// scalar routine: it declares their rows, not copies of them.
TEST(InvtrigDeclarations, TheComplexArgumentDeclaresTheTwoArgumentRows) {
  ASSERT_TRUE(acc::zArg.declared);
  EXPECT_EQ(acc::zArg.fits.data(), acc::dAtan2.fits.data());
  EXPECT_EQ(acc::zArg.fits.size(), acc::dAtan2.fits.size());
  EXPECT_EQ(acc::zArg.sweeps.data(), acc::dAtan2.sweeps.data());
  // The float argument sweeps the float two-argument rows. The rows hold
  // for either order of the two arguments.
  EXPECT_EQ(acc::cArg.sweeps.data(), acc::sAtan2.sweeps.data());
  for (const acc::Family* f : {&acc::zArg, &acc::cArg}) {
    for (const acc::Sweep& s : f->sweeps) {
      EXPECT_EQ(s.on[0].lo, s.on[1].lo) << f->name;
      EXPECT_EQ(s.on[0].hi, s.on[1].hi) << f->name;
    }
  }
}

// The error measure itself on polynomials whose errors are known exactly,
// each largest at the end of its interval: arctan t ~ t on [0, 1] (relative
// 4/pi - 1 at t = 1) and ~ t + 0 (absolute 1 - pi/4); arcsin t ~ t + t w/6
// on [0, 1/4] (at t = 1/2, relative 1 - (25/48)/(pi/6)) and ~ t + 0
// (absolute pi/6 - 1/2); the root series' leading term 1/4 on [-1/2, 1/2]
// (at e = -1/2 the exact value is (2/sqrt(3) - 1)/(1/2)).
TEST(InvtrigDeclarations, TheErrorMeasureOnKnownCases) {
  const double pi = 3.14159265358979323846;
  EXPECT_NEAR(fit_error(Form::kArctanTimes, {1.0}, 0.0, 1.0, true, 1000), 4.0 / pi - 1.0, 1e-15);
  EXPECT_NEAR(fit_error(Form::kArctanPlus, {0.0}, 0.0, 1.0, false, 1000), 1.0 - pi / 4, 1e-15);
  EXPECT_NEAR(fit_error(Form::kArcsinPlus, {1.0 / 6}, 0.0, 0.25, true, 1000), (pi / 6 - 25.0 / 48) / (pi / 6), 1e-15);
  EXPECT_NEAR(fit_error(Form::kArcsinOffset, {0.0}, 0.0, 0.25, false, 1000), pi / 6 - 0.5, 1e-15);
  EXPECT_NEAR(fit_error(Form::kRootSeries, {0.25}, -0.5, 0.5, false, 1000), 2 * (2 / std::sqrt(3.0) - 1) - 0.25,
              1e-15);
}

}  // namespace
