// The sweeps every family declares beside its kernels (declared_sweeps.h),
// run through every slot each names against the harness's references (MPFR
// for the real families, GNU MPC for the complex ones) and judged by the
// family's declared rows. Each family prints its largest error per sweep
// and slot (lines "SWEEP"); one line names the families that declare no
// sweeps, one the families whose shape the sweeps do not reach here.
//
// The normal suite takes at most QOR_SWEEP_POINTS points of each sweep
// (default 6000; a sweep that declares more is taken as as many points
// evenly over its interval) and QOR_SWEEP_FLOATS evenly spaced floats of an
// every-float sweep (default 1000); the long test takes every declared
// point and one float in QOR_SWEEP_STRIDE (default 4096; 1: every float).
// A sweep of the wrong form is not run. QOR_ACCURACY_FAMILY selects
// families; QOR_ACCURACY_THREADS sets the workers (default 4).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/accuracy/audit_support.h"
#include "tests/vm/accuracy/complex_arguments.h"
#include "tests/vm/accuracy/declared_sweeps.h"
#include "tests/vm/accuracy/random_arguments.h"
#include "tests/vm/hard_cases/families.h"
#include "vm/core/accuracy.h"

#ifndef QOR_SWEEP_LONG
#define QOR_SWEEP_LONG 0
#endif

namespace {

using vmaccuracy::setting;
namespace accuracy = qor_vm::accuracy;

constexpr const char* kSlot[3] = {"LA", "HA", "EP"};

// How the harness reaches a family's sweeps.
enum class Reach { kReal, kComplex, kNone };

struct Shape {
  Reach reach = Reach::kNone;
  int axes = 1;  // the intervals read: the arguments' (complex: their parts)
  const char* why = "";  // for kNone
};

Shape shape_of(const accuracy::Family& f) {
  Shape s;
  const vmhard::FamilyKernels* fk = vmhard::find_family(f.name);
  if (fk == nullptr || fk->run == nullptr) {
    s.why = "no kernel runner (packing)";
    return s;
  }
  const bool complex = f.name[0] == 'c' || f.name[0] == 'z';
  if (!complex) {
    if (!vmaccuracy::has_reference(f.name)) {
      s.why = "no reference";
      return s;
    }
    s.reach = Reach::kReal;
    s.axes = fk->shape == qor_vm::Shape::BINARY || fk->shape == qor_vm::Shape::SCALAR_EXPONENT ||
                     std::string(f.name + 1) == "LinearFrac"
                 ? 2
                 : 1;
    return s;
  }
  static const std::vector<std::string> audited = vmaccuracy::audited_complex_families();
  bool known = false;
  for (const std::string& a : audited) known = known || a == f.name;
  if (!known) {
    s.why = "no reference";
  } else {
    s.reach = Reach::kComplex;
    // Two complex arguments (Powx: the exponent for the call) read the parts
    // of both.
    s.axes = fk->shape == qor_vm::Shape::BINARY || fk->shape == qor_vm::Shape::SCALAR_EXPONENT ? 4
             : fk->shape != qor_vm::Shape::FROM_REAL                                            ? 2
                                                                                                : 1;
  }
  return s;
}

// One sweep's verdict in one slot.
struct Outcome {
  size_t sweep = 0;
  int slot = 0;
  uint64_t taken = 0, judged = 0, beyond = 0;
  double worst = 0;       // the largest ulp error (complex: of a part, in ulps of that part)
  double worst_pair = 0;  // complex: the largest pair error, in ulps of |exact|
  std::string first_beyond;
};

struct FamilySweeps {
  std::string family;
  bool complex = false;
  std::vector<Outcome> outcomes;
};

FamilySweeps run_family(const char* name, const vmaccuracy::SweepBudget& budget) {
  FamilySweeps r;
  r.family = name;
  const accuracy::Family* f = vmtest::declared_family(name);
  if (f == nullptr) return r;
  const Shape shape = shape_of(*f);
  r.complex = shape.reach == Reach::kComplex;
  const bool is_float = name[0] == 's' || name[0] == 'c';
  for (size_t k = 0; k < f->sweeps.size(); ++k) {
    const accuracy::Sweep& s = f->sweeps[k];
    // A sweep of the wrong form stands for no arguments; the form test names it.
    accuracy::Family one = *f;
    one.sweeps = f->sweeps.subspan(k, 1);
    if (!vmaccuracy::sweep_form_faults(one, shape.axes).empty()) continue;
    const vmaccuracy::SweepArguments args = vmaccuracy::sweep_arguments(s, is_float, shape.axes, budget);
    for (int slot = 0; slot < 3; ++slot) {
      if (!(s.slots >> slot & 1)) continue;
      Outcome o;
      o.sweep = k;
      o.slot = slot;
      o.taken = args.x.size();
      if (shape.reach == Reach::kReal) {
        const vmaccuracy::PointsResult p = vmaccuracy::judge_points(name, slot, args.x, args.y);
        o.judged = p.judged;
        o.beyond = p.beyond;
        o.worst = p.worst_ulps;
        o.first_beyond = p.first_beyond;
      } else {
        for (size_t i = 0; i < args.x.size(); ++i) {
          const bool four = shape.axes == 4;
          const double w[4] = {args.x[i], shape.axes >= 2 ? args.y[i] : 0.0, four ? args.u[i] : 0.0,
                               four ? args.v[i] : 0.0};
          const vmaccuracy::ComplexErrorAt e = vmaccuracy::complex_error_at(name, slot, w, 1);
          if (!e.judged) continue;
          ++o.judged;
          o.worst = std::fmax(o.worst, e.part);
          o.worst_pair = std::fmax(o.worst_pair, e.pair);
          if (!e.within && o.beyond++ == 0) {
            char buf[200];
            if (four)
              std::snprintf(buf, sizeof buf, "(%a, %a), (%a, %a): %.9g ulp in a part, %.9g ulp in the pair", w[0], w[1],
                            w[2], w[3], e.part, e.pair);
            else
              std::snprintf(buf, sizeof buf, "(%a, %a): %g ulp in a part, %g ulp in the pair", w[0], w[1], e.part,
                            e.pair);
            o.first_beyond = buf;
          }
        }
      }
      r.outcomes.push_back(o);
    }
  }
  return r;
}

// The families the sweeps reach, and one line each for those declaring
// none and those out of reach.
std::vector<std::string> reached_families() {
  std::vector<std::string> reached, none, unreached;
  for (int32_t k = 0; k < accuracy::kFamilyCount; ++k) {
    const accuracy::Family* f = accuracy::kAllFamilies[k];
    if (!vmaccuracy::selected(f->name)) continue;
    if (!f->declared || f->sweeps.empty()) {
      none.push_back(f->name);
      continue;
    }
    const Shape s = shape_of(*f);
    if (s.reach == Reach::kNone) {
      unreached.push_back(std::string(f->name) + " (" + s.why + ")");
    } else {
      reached.push_back(f->name);
    }
  }
  const auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& n : v) s += (s.empty() ? "" : ", ") + n;
    return s;
  };
  std::printf("SWEEPS run for %zu families\n", reached.size());
  std::printf("SWEEPS none declared by %zu families: %s\n", none.size(), list(none).c_str());
  std::printf("SWEEPS out of reach for %zu families: %s\n", unreached.size(), list(unreached).c_str());
  return reached;
}

// Sweeps whose form is wrong, as the kernels declare them today (none): each
// is named here and must stay wrong (a mended one comes off the list).
const std::vector<std::string> kKnownFormFaults = {};

TEST(DeclaredSweeps, EveryFamilysSweepsAreWellFormed) {
  const std::set<std::string> known(kKnownFormFaults.begin(), kKnownFormFaults.end());
  std::set<std::string> seen;
  for (int32_t k = 0; k < accuracy::kFamilyCount; ++k) {
    const accuracy::Family* f = accuracy::kAllFamilies[k];
    if (!f->declared) continue;
    for (const std::string& fault : vmaccuracy::sweep_form_faults(*f, shape_of(*f).axes)) {
      if (known.count(fault) != 0) {
        seen.insert(fault);
        std::printf("SWEEPS known form fault, not run: %s\n", fault.c_str());
      } else {
        ADD_FAILURE() << fault;
      }
    }
  }
  for (const std::string& k : known) EXPECT_TRUE(seen.count(k) != 0) << "no longer a fault: " << k;
}

// The groups whose accuracy tests rest on their sweeps declare them.
TEST(DeclaredSweeps, TheExponentialLogarithmAndHyperbolicFamiliesDeclareSweeps) {
  const accuracy::Family* const kFamilies[] = {
      &accuracy::dExp,   &accuracy::dExpm1, &accuracy::dLn,    &accuracy::dLog10, &accuracy::dLog1p, &accuracy::sExp,
      &accuracy::sExpm1, &accuracy::sLn,    &accuracy::sLog10, &accuracy::sLog1p, &accuracy::dCosh,  &accuracy::dSinh,
      &accuracy::dTanh,  &accuracy::dAsinh, &accuracy::dAcosh, &accuracy::dAtanh, &accuracy::sCosh,  &accuracy::sSinh,
      &accuracy::sTanh,  &accuracy::sAsinh, &accuracy::sAcosh, &accuracy::sAtanh};
  for (const accuracy::Family* f : kFamilies) {
    EXPECT_TRUE(f->declared) << f->name;
    EXPECT_FALSE(f->sweeps.empty()) << f->name;
    EXPECT_EQ(shape_of(*f).reach, Reach::kReal) << f->name;
  }
}

// The arithmetic, rounding and double cube-root power families declare
// sweeps the harness runs against MPFR.
TEST(DeclaredSweeps, TheArithmeticRoundingAndCubeRootPowerFamiliesDeclareSweeps) {
  const accuracy::Family* const kFamilies[] = {
      &accuracy::sAbs,   &accuracy::dAbs,   &accuracy::sAdd,        &accuracy::dAdd,        &accuracy::sSub,
      &accuracy::dSub,   &accuracy::sMul,   &accuracy::dMul,        &accuracy::sDiv,        &accuracy::dDiv,
      &accuracy::sSqr,   &accuracy::dSqr,   &accuracy::sLinearFrac, &accuracy::dLinearFrac, &accuracy::sCeil,
      &accuracy::dCeil,  &accuracy::sFloor, &accuracy::dFloor,      &accuracy::sRint,       &accuracy::dRint,
      &accuracy::sRound, &accuracy::dRound, &accuracy::sNearbyInt,  &accuracy::dNearbyInt,  &accuracy::sTrunc,
      &accuracy::dTrunc, &accuracy::sModf,  &accuracy::dModf,       &accuracy::dCbrt,       &accuracy::dInvCbrt,
      &accuracy::dPow2o3, &accuracy::dPow3o2};
  for (const accuracy::Family* f : kFamilies) {
    EXPECT_TRUE(f->declared) << f->name;
    EXPECT_FALSE(f->sweeps.empty()) << f->name;
    EXPECT_EQ(shape_of(*f).reach, Reach::kReal) << f->name;
  }
}

// The form checks on sweeps of every wrong shape.
TEST(DeclaredSweeps, TheFormChecksFindEachFault) {
  const struct {
    accuracy::Sweep sweep;
    const char* name;
    int axes;
    const char* fault;  // nullptr: well formed
  } kCases[] = {
      {{accuracy::kAllSlots, {{-1.0, 1.0}, {}}, 10, accuracy::Sweep::kLinear}, "dExp", 1, nullptr},
      {{accuracy::kAllSlots, {{1.0, -1.0}, {}}, 10, accuracy::Sweep::kLinear}, "dExp", 1, "is not ordered"},
      {{accuracy::kAllSlots, {{1.0, 1.0}, {}}, 10, accuracy::Sweep::kLinear}, "dExp", 1, "is not ordered"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {3.0, 3.0}}, 10, accuracy::Sweep::kLinear}, "dPowx", 2, nullptr},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {NAN, NAN}}, 10, accuracy::Sweep::kLinear}, "dPowx", 2, "is not ordered"},
      {{accuracy::kAllSlots, {{-1.0, 1.0}, {}}, 10, accuracy::Sweep::kLogarithmic}, "dExp", 1, "keeps one sign"},
      {{accuracy::kAllSlots, {{-2.0, -1.0}, {}}, 10, accuracy::Sweep::kLogarithmic}, "dExp", 1, nullptr},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {-1.0, 1.0}}, 10, accuracy::Sweep::kLogarithmic}, "dAtan2", 2,
       "keeps one sign"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {}}, 0, accuracy::Sweep::kLinear}, "dExp", 1, "no points"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {}}, 0, accuracy::Sweep::kEveryFloat}, "dExp", 1, "only float"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {}}, 0, accuracy::Sweep::kEveryFloat}, "sExp", 1, nullptr},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {}}, 5, accuracy::Sweep::kEveryFloat}, "sExp", 1, "no point count"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {1.0, 2.0}}, 0, accuracy::Sweep::kEveryFloat}, "sAtan2", 2,
       "two intervals"},
      {{0, {{1.0, 2.0}, {}}, 10, accuracy::Sweep::kLinear}, "dExp", 1, "no slot"},
      // Two complex arguments: four intervals, each but the first may hold one value.
      {{accuracy::kAllSlots, {{1.0, 2.0}, {-1.0, 1.0}, {3.0, 4.0}, {0.0, 0.0}}, 16, accuracy::Sweep::kLinear}, "zAdd",
       4, nullptr},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {-1.0, 1.0}, {}, {0.0, 0.0}}, 16, accuracy::Sweep::kLinear}, "zAdd", 4,
       "interval 2 has an infinite end"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {-1.0, 1.0}, {3.0, 4.0}, {0.0, INFINITY}}, 16, accuracy::Sweep::kLinear},
       "zMul", 4, "interval 3 has an infinite end"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {0.0, 0.0}, {2.0, 1.0}, {0.0, 0.0}}, 16, accuracy::Sweep::kLinear}, "zDiv",
       4, "interval 2 is not ordered"},
      {{accuracy::kAllSlots, {{0.0, 0.0}, {0.0, 0.0}, {1.0, 2.0}, {1.0, 2.0}}, 16, accuracy::Sweep::kLinear}, "zPow",
       4, nullptr},
      {{accuracy::kAllSlots, {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {2.0, 2.0}}, 16, accuracy::Sweep::kLinear}, "cSub",
       4, "every interval holds one value"},
      {{accuracy::kAllSlots, {{1.0, 1.0}, {1.0, 2.0}}, 16, accuracy::Sweep::kLinear}, "sAtan2", 2,
       "interval 0 is not ordered"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {1.0, 2.0}, {-1.0, 1.0}, {1.0, 1.0}}, 16, accuracy::Sweep::kLogarithmic},
       "cPow", 4, "keeps one sign"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {0.0, 0.0}, {3.0, 3.0}, {-1.0, -1.0}}, 0, accuracy::Sweep::kEveryFloat},
       "cAdd", 4, nullptr},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {0.0, 0.0}, {1.0, 2.0}, {0.0, 0.0}}, 0, accuracy::Sweep::kEveryFloat},
       "cAdd", 4, "two intervals"},
      // An interval no argument reads: the second complex argument's of a family of one.
      {{accuracy::kAllSlots, {{1.0, 2.0}, {0.0, 1.0}, {1.0, 2.0}}, 16, accuracy::Sweep::kLinear}, "zExp", 2,
       "interval 2 is set but no argument reads it"},
      {{accuracy::kAllSlots, {{1.0, 2.0}, {3.0, 3.0}, {}, {0.0, 1.0}}, 16, accuracy::Sweep::kLinear}, "dPowx", 2,
       "interval 3 is set but no argument reads it"},
  };
  for (const auto& c : kCases) {
    const accuracy::Family f{c.name, {}, {}, std::span<const accuracy::Sweep>(&c.sweep, 1), {}, true};
    const std::vector<std::string> faults = vmaccuracy::sweep_form_faults(f, c.axes);
    if (c.fault == nullptr) {
      EXPECT_TRUE(faults.empty()) << c.name << ": " << (faults.empty() ? "" : faults[0]);
    } else {
      ASSERT_EQ(faults.size(), 1u) << c.name << " " << c.fault;
      EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
  }
}

// The arguments of a sweep: the ends, the spacing, the grid and the floats.
TEST(DeclaredSweeps, ArgumentsOfEachSpacing) {
  using S = accuracy::Sweep;
  const vmaccuracy::SweepArguments lin =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{-1.0, 1.0}, {}}, 5, S::kLinear}, false, 1, {});
  EXPECT_EQ(lin.x, (std::vector<double>{-1.0, -0.5, 0.0, 0.5, 1.0}));
  const vmaccuracy::SweepArguments lg =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{-0x1p4, -0x1p-4}, {}}, 5, S::kLogarithmic}, false, 1, {});
  EXPECT_EQ(lg.x, (std::vector<double>{-0x1p4, -0x1p2, -1.0, -0x1p-2, -0x1p-4}));
  // More points than the cap: as many as the cap, from end to end.
  const vmaccuracy::SweepArguments capped =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{0.0, 8.0}, {}}, 1000, S::kLinear}, false, 1, {.points = 3});
  EXPECT_EQ(capped.x, (std::vector<double>{0.0, 4.0, 8.0}));
  // A grid of 3 x 3 for 9 points; the exponent held at one value.
  const vmaccuracy::SweepArguments grid =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{0.0, 2.0}, {4.0, 6.0}}, 9, S::kLinear}, false, 2, {});
  EXPECT_EQ(grid.x, (std::vector<double>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(grid.y, (std::vector<double>{4, 4, 4, 5, 5, 5, 6, 6, 6}));
  const vmaccuracy::SweepArguments held =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{0.0, 2.0}, {2.5, 2.5}}, 3, S::kLinear}, false, 2, {});
  EXPECT_EQ(held.x, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(held.y, (std::vector<double>{2.5, 2.5, 2.5}));
  // Every float of [1, 1 + 4 ulp], then three of [-1, 1]: its ends and the
  // float halfway in the order of values (zero).
  const vmaccuracy::SweepArguments every =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{1.0, 1.0 + 0x1p-21}, {}}, 0, S::kEveryFloat}, true, 1, {});
  EXPECT_EQ(every.x, (std::vector<double>{1.0, 1.0 + 0x1p-23, 1.0 + 0x1p-22, 1.0 + 0x1.8p-22, 1.0 + 0x1p-21}));
  const vmaccuracy::SweepArguments spread =
      vmaccuracy::sweep_arguments({accuracy::kAllSlots, {{-1.0, 1.0}, {}}, 0, S::kEveryFloat}, true, 1, {.floats = 3});
  EXPECT_EQ(spread.x, (std::vector<double>{-1.0, 0.0, 1.0}));
  EXPECT_EQ(vmaccuracy::float_count(-INFINITY, INFINITY), 2 * 0x7f800000ull + 1);
  // Four intervals, three ranging: 2 values each hold the 8 points, on[3]
  // outermost; a cap of 9 asks for a grid of 3 per interval.
  const S four{accuracy::kAllSlots, {{0.0, 1.0}, {2.0, 3.0}, {4.0, 5.0}, {6.0, 6.0}}, 8, S::kLinear};
  const vmaccuracy::SweepArguments g4 = vmaccuracy::sweep_arguments(four, false, 4, {});
  EXPECT_EQ(g4.x, (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(g4.y, (std::vector<double>{2, 2, 3, 3, 2, 2, 3, 3}));
  EXPECT_EQ(g4.u, (std::vector<double>{4, 4, 4, 4, 5, 5, 5, 5}));
  EXPECT_EQ(g4.v, (std::vector<double>(8, 6.0)));
  const S wide{accuracy::kAllSlots, {{0.0, 1.0}, {2.0, 3.0}, {4.0, 5.0}, {6.0, 7.0}}, 100, S::kLinear};
  const vmaccuracy::SweepArguments g9 = vmaccuracy::sweep_arguments(wide, false, 4, {.points = 17});
  ASSERT_EQ(g9.x.size(), 81u);
  EXPECT_EQ((std::vector<double>{g9.x[1], g9.y[3], g9.u[9], g9.v[27], g9.v[80]}),
            (std::vector<double>{0.5, 2.5, 4.5, 6.5, 7.0}));
  // The parts rounded to float for a float family; one interval's every float.
  const S tiny{accuracy::kAllSlots, {{1.0, 1.0 + 0x1p-22}, {0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}}, 0, S::kEveryFloat};
  const vmaccuracy::SweepArguments e4 = vmaccuracy::sweep_arguments(tiny, true, 4, {});
  EXPECT_EQ(e4.x, (std::vector<double>{1.0, 1.0 + 0x1p-23, 1.0 + 0x1p-22}));
  EXPECT_EQ(e4.v, (std::vector<double>(3, static_cast<float>(0.3))));
  // Every float of the second argument's real part, the base held.
  const S along{accuracy::kAllSlots, {{0.0, 0.0}, {0.0, 0.0}, {2.0, 2.0 + 0x1p-22}, {0.5, 0.5}}, 0, S::kEveryFloat};
  const vmaccuracy::SweepArguments b4 = vmaccuracy::sweep_arguments(along, true, 4, {});
  EXPECT_EQ(b4.u, (std::vector<double>{2.0, 2.0 + 0x1p-22}));
  EXPECT_EQ(b4.x, (std::vector<double>{0.0, 0.0}));
  // Fewer than four intervals leave the second argument's parts empty.
  EXPECT_TRUE(grid.u.empty() && grid.v.empty());
}

// The families of two complex arguments declare sweeps over both, run
// against MPC. The packing families (s/d/c/z PackI/PackM/PackV and
// UnpackI/UnpackM/UnpackV) declare none: their results are copies of the
// elements an index, mask or stride names, whose path no argument value
// changes, and their own tests compare every copied and untouched element
// bit for bit; a sweep over values would run no path those do not.
TEST(DeclaredSweeps, TheTwoArgumentComplexFamiliesDeclareSweepsOverBothArguments) {
  const accuracy::Family* const kFamilies[] = {
      &accuracy::cAdd,      &accuracy::zAdd,      &accuracy::cSub, &accuracy::zSub, &accuracy::cMul,
      &accuracy::zMul,      &accuracy::cMulByConj, &accuracy::zMulByConj, &accuracy::cDiv, &accuracy::zDiv,
      &accuracy::cPow,      &accuracy::zPow,      &accuracy::cPowx, &accuracy::zPowx};
  for (const accuracy::Family* f : kFamilies) {
    EXPECT_TRUE(f->declared) << f->name;
    EXPECT_FALSE(f->sweeps.empty()) << f->name;
    const Shape s = shape_of(*f);
    EXPECT_EQ(s.reach, Reach::kComplex) << f->name;
    EXPECT_EQ(s.axes, 4) << f->name;
    // Some sweep ranges over the second argument.
    bool second = false;
    for (const accuracy::Sweep& w : f->sweeps) second = second || w.on[2].lo != w.on[2].hi || w.on[3].lo != w.on[3].hi;
    EXPECT_TRUE(second) << f->name;
  }
}

TEST(DeclaredSweeps, EverySlotWithinItsBoundsOverEachSweep) {
  const std::vector<std::string> families = reached_families();
  ASSERT_FALSE(families.empty());
  vmaccuracy::SweepBudget budget;
  if (QOR_SWEEP_LONG) {
    budget.stride = setting("QOR_SWEEP_STRIDE", 4096);
  } else {
    budget.points = setting("QOR_SWEEP_POINTS", 6000);
    budget.floats = setting("QOR_SWEEP_FLOATS", 1000);
  }
  const unsigned threads = static_cast<unsigned>(setting("QOR_ACCURACY_THREADS", 4));
  std::mutex print;
  const auto show = [&](const FamilySweeps& r) {
    const std::lock_guard<std::mutex> hold(print);
    for (const Outcome& o : r.outcomes)
      std::printf("SWEEP %-12s %zu %s max %-12.7g ulp%s (%llu taken, %llu judged, %llu beyond)\n", r.family.c_str(),
                  o.sweep, kSlot[o.slot], o.worst, r.complex ? " in a part" : "",
                  static_cast<unsigned long long>(o.taken), static_cast<unsigned long long>(o.judged),
                  static_cast<unsigned long long>(o.beyond));
    for (const Outcome& o : r.outcomes)
      if (r.complex) std::printf("SWEEP %-12s %zu %s max %-12.7g ulp in the pair\n", r.family.c_str(), o.sweep,
                                 kSlot[o.slot], o.worst_pair);
    std::fflush(stdout);
  };
  const std::vector<FamilySweeps> results = vmaccuracy::measure_on_threads<FamilySweeps>(
      families, threads,
      [&](const char* family) { return run_family(family, budget); },
      show);
  for (const FamilySweeps& r : results) {
    for (const Outcome& o : r.outcomes) {
      EXPECT_GT(o.judged, o.taken / 2) << r.family << " sweep " << o.sweep << " " << kSlot[o.slot];
      EXPECT_EQ(o.beyond, 0u) << r.family << " sweep " << o.sweep << " " << kSlot[o.slot] << ": " << o.beyond
                              << " beyond the declared row; first " << o.first_beyond;
    }
  }
}

}  // namespace
