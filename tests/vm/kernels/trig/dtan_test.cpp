// Double tangent kernels: anchors per slot, symmetry, special elements and
// their reports, the x87 settings of the high-accuracy kernel, lengths and
// in-place calls, denormal modes.
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dTan_ttab[s]; }

TEST(DTan, CostTable) {
  EXPECT_EQ(qor_zam_kernel_dTan_ctab[0], 22.32f);
  EXPECT_EQ(qor_zam_kernel_dTan_ctab[1], 37.21f);
  EXPECT_EQ(qor_zam_kernel_dTan_ctab[2], 18.22f);
}

TEST(DTan, Anchors) {
  const double half_pi = 1.5707963267948966;
  check_anchors<double>(slot, {
      {-1, 0.0, 0.0, ""},
      {-1, -0.0, -0.0, ""},
      {0, 1e-300, 1e-300, ""},
      {1, 1e-300, 1e-300, ""},
      {2, 1e-300, 1.0000000000220872e-300, "x a0/b0"},
      {0, half_pi, 1.633123935319537e16, "cotangent of the remainder"},
      {1, half_pi, 1.633123935319537e16, ""},
      {2, half_pi, 1.633123935283468e16, ""},
      {0, -half_pi, -1.633123935319537e16, ""},
      {1, -half_pi, -1.633123935319537e16, ""},
      {2, -half_pi, -1.633123935283468e16, ""},
      {-1, 1e22, -1.6287782256068988, "scalar routine, large reduction"},
      {-1, -1e22, 1.6287782256068988, ""},
  }, "dTan");
}

// tan(-x) is -tan(x) bit for bit in every kernel.
TEST(DTan, Odd) { check_odd(slot, 7); }

TEST(DTan, NaNs) { check_nans(slot, {1, 2, 3, 64, 65}, "dTan"); }

TEST(DTan, InfinityReports) {
  const char* const names[3] = {"dTan_LA", "dTan_HA", "dTan_LA"};
  check_family_reports(slot, "dTan", names, 131, {0, 3, 4, 63, 64, 65, 129, 130});
}

// The high-accuracy kernel sets 64-bit precision and rounding to nearest on
// the x87 unit itself: a caller's 53-bit, round-up control word gives the
// same bits and is restored, also when the call reports.
TEST(DTan, X87ControlWord) {
  std::mt19937_64 rng(21);
  std::vector<double> args = uniform<double>(rng, -100.0, 100.0, 131);
  args[70] = INFINITY;
  std::vector<double> expected;
  {
    Recording rec;
    expected = run(slot(1), args);
  }
  const uint16_t saved = x87_control();
  const uint16_t caller = static_cast<uint16_t>((saved & 0xF0FFu) | 0x0200u | 0x0800u);
  set_x87_control(caller);
  std::vector<double> out(args.size());
  {
    Recording rec;
    slot(1)(static_cast<int32_t>(args.size()), args.data(), out.data());
  }
  const uint16_t after = x87_control();
  set_x87_control(saved);
  EXPECT_EQ(after, caller);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(out[i]), bits(expected[i])) << i;
}

TEST(DTan, Lengths) {
  std::mt19937_64 rng(14);
  std::vector<double> pool = uniform<double>(rng, -127000.0, 127000.0, 33);
  pool[9] = -0.0;
  pool[20] = 1e-310;
  pool[21] = 128000.03;
  check_lengths(slot(0), pool, {}, "dTan LA");
  check_lengths(slot(2), pool, {}, "dTan EP");
}

TEST(DTan, Subnormals) {
  for (int s = 0; s < 3; ++s) {
    for (double x : {1e-310, -1e-310}) {
      for (int n : {1, 2, 4}) {
        const std::vector<double> args(n, x);
        {
          Recording rec(ZAM_DENORMALS_FLUSH);
          EXPECT_EQ(bits(run(slot(s), args)[0]), bits(std::copysign(0.0, x))) << slot_name(s);
        }
        Recording rec(ZAM_DENORMALS_KEEP);
        const double y = run(slot(s), args)[0];
        if (s == 2) {
          EXPECT_EQ(y, (x * 1.1559034178886809) / 1.1559034178631502) << slot_name(s);
        } else {
          EXPECT_EQ(bits(y), bits(x)) << slot_name(s);
        }
      }
    }
  }
}

// Arguments on both sides of the scalar routine's tiny switch (|x| below
// 2^-252 is scaled by 2^55 and back), subnormals and zeros, each at every
// position of calls of one and two blocks whose other elements send the
// block (or the pair) to the scalar routine: a large argument, an infinity
// or a NaN. Every result lies within the slot's declared bound of the
// correctly rounded tangent and carries the argument's sign; under
// flush-to-zero and denormals-are-zero a subnormal argument is read as a
// zero of its sign and gives that zero, as it does alone.
TEST(DTan, TinySwitchBesideScalarRoutineElements) {
  const double two_m252 = 0x1p-252;
  std::vector<double> magnitudes = {0.0, 0x1p-1074, 1e-310, 0x0.fffffffffffffp-1022, 0x1p-1022, 1e-300};
  for (int k = -3; k <= 3; ++k)
    magnitudes.push_back(qor_test::double_from_bits(bits(two_m252) + static_cast<uint64_t>(static_cast<int64_t>(k))));
  const double neighbours[] = {2e5, 1e300, INFINITY, NAN};
  for (int s = 0; s < 3; ++s) {
    const qor_vm::accuracy::Bound* bound = declared_bound("dTan", s);
    ASSERT_NE(bound, nullptr);
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      Recording rec(denormals);
      for (double m : magnitudes) {
        for (double x : {m, -m}) {
          const bool read_as_zero = denormals == ZAM_DENORMALS_FLUSH && std::fabs(x) < 0x1p-1022;
          for (double other : neighbours) {
            for (int n : {2, 3, 64, 128}) {
              for (int at = 0; at < n; ++at) {
                std::vector<double> args(static_cast<size_t>(n), other);
                args[static_cast<size_t>(at)] = x;
                const double y = run(slot(s), args)[static_cast<size_t>(at)];
                const std::string where = std::string(slot_name(s)) + (read_as_zero ? " flush" : "") +
                                          " n=" + std::to_string(n) + " at=" + std::to_string(at);
                if (read_as_zero || x == 0) {
                  EXPECT_EQ(bits(y), bits(std::copysign(0.0, x))) << where << " x=" << x << " r=" << y;
                  continue;
                }
                EXPECT_EQ(std::signbit(y), std::signbit(x)) << where << " x=" << x << " r=" << y;
                const double err = qor_test::ulp_error_unary(y, x, mpfr_tan);
                const bool relative_ok =
                    bound->relative > 0 && std::fabs(y - x) <= bound->relative * std::fabs(x);
                EXPECT_TRUE(err <= bound->ulps || relative_ok) << where << " x=" << x << " r=" << y << " err=" << err;
              }
            }
          }
        }
      }
    }
  }
}

// High accuracy takes the numerator and the denominator of each element by
// the parity of its quotient k: every pair of parities within the pairs of
// a chunk, the same one element at a time after an element that goes to
// the scalar routine, and the odd last element, each within the declared
// 1.01 ulps of the correctly rounded tangent.
TEST(DTan, HighAccuracyParities) {
  const double half_pi = 1.5707963267948966;
  const double offsets[] = {-0.78, -0.41, -0.05, 0.0031, 0.37, 0.77};  // |r| < pi/4
  std::vector<double> even, odd;
  for (int k : {0, 2, 4, 36, 1000, 30000})
    for (double o : offsets) even.push_back(k * half_pi + o);
  for (int k : {1, 3, 5, 37, 1001, 29999})
    for (double o : offsets) odd.push_back(k * half_pi + o);
  const size_t m = even.size();
  std::vector<double> args;
  for (size_t i = 0; i < m; ++i) {
    const double sign = i % 3 == 0 ? -1.0 : 1.0;
    for (double x : {sign * even[i], odd[i], odd[(i + 7) % m], -even[(i + 5) % m],
                     even[(i + 11) % m], sign * even[(i + 13) % m], -odd[(i + 17) % m],
                     sign * odd[(i + 19) % m]})
      args.push_back(x);
  }
  struct Case {
    size_t n;
    std::vector<size_t> large;  // elements set to 2e5, for the scalar routine
  };
  const Case cases[] = {{args.size(), {}},      {args.size() - 1, {}}, {args.size() - 1, {5}},
                        {args.size(), {66, 67}}, {args.size() - 3, {130, 255}}, {3, {}},
                        {7, {1}}};
  for (const Case& c : cases) {
    std::vector<double> in(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(c.n));
    for (size_t at : c.large) in[at] = 2e5;
    Recording rec(ZAM_DENORMALS_KEEP);
    const std::vector<double> out = run(slot(1), in);
    for (size_t i = 0; i < c.n; ++i) {
      if (in[i] == 2e5) continue;
      EXPECT_LE(qor_test::ulp_error_unary(out[i], in[i], mpfr_tan), 1.01)
          << "n=" << c.n << " i=" << i << " x=" << in[i] << " r=" << out[i];
    }
  }
}

TEST(DTan, DirectInPlace) {
  check_direct_in_place_slots(
      slot, 15, {0.0, -0.0, 1e-300, 1.5707963267948966, 3.0e7, -1e22, 1e300, DBL_MAX}, 131);
}

TEST(DTan, Entries) {
  check_entries(1.5707963267948966, {
      {_zamdTan, "_zamdTan", 1.633123935319537e16},
      {_zamdTan_HA, "_zamdTan_HA", 1.633123935319537e16},
      {_zamdTan_50, "_zamdTan_50", 1.633123935319537e16},
      {_zamdTan_26, "_zamdTan_26", 1.633123935283468e16},
  });
}

}  // namespace
