// Complex float natural logarithm: the documented values and special
// elements, the near-1 and far formulas, accuracy against GNU MPC (random
// arguments, bands around |z|^2 = 1, the lane bounds, the branch cut), tiny
// parts under flush-to-zero, the underflow signal, lengths and in place, and
// the control registers.
#include <gtest/gtest.h>

#include <mpc.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/slot_accuracy.h"
#include "vm/xprec/xprec.h"

using namespace ctest;

namespace {

CF cln_slot(int s, CF z) { return one_element(qor_zam_kernel_cLn_ttab[s], z); }
bool within(float got, double want, double ulps) {
  const float w = static_cast<float>(want);
  if (std::signbit(got) != std::signbit(w)) return false;
  return std::fabs(got - want) <= ulps * std::ldexp(1.0, std::ilogb(w) - 23);
}

}  // namespace

TEST(ComplexFloatLn, Values) {
  // References in double from the float arguments: 0.5 log1p(|z|^2 - 1)
  // (|z|^2 - 1 is exact in double for these) and atan2.
  struct Case {
    CF z;
    double ulps[3];  // per slot (the enhanced-performance polynomials are short)
  } cases[] = {
      {{3, 4}, {1, 1, 3000}},           {{-2, 0.5f}, {1, 1, 3000}},      {{-2, -0.5f}, {1, 1, 3000}},
      {{1, 1}, {1, 1, 3000}},         {{0.6f, 0.8f}, {1, 1, 3000}},    {{1.01f, 0.05f}, {1, 1, 3000}},
      {{1.2f, 0.1f}, {1, 1, 3000}},    {{1.01f, 0.1f}, {1, 1, 3000}}, {{1e37f, 1e37f}, {1, 1, 3000}},
      {{-1e-30f, 3e-30f}, {1, 1, 3000}},
  };
  const auto re_of = [](CF z) {
    const double x = z.re, y = z.im;
    return std::fabs(x * x + y * y - 1) < 0.5 ? 0.5 * std::log1p((x * x - 1) + y * y) : std::log(std::hypot(x, y));
  };
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (const Case& c : cases) {
      const CF r = cln_slot(s, c.z);
      EXPECT_TRUE(within(r.re, re_of(c.z), c.ulps[s]) && within(r.im, std::atan2(c.z.im, c.z.re), c.ulps[s]))
          << slot_name(s) << show(c.z) << show(r);
    }
    // The enhanced-performance arc tangent at t = 1 and the HA interval 2.
    if (s == 2) {
      EXPECT_NEAR(cln_slot(2, {1, 1}).im, 0.78532, 2e-5);
    } else {
      EXPECT_TRUE(within(cln_slot(s, {1, 1}).im, M_PI / 4, s == 1 ? 0.5 : 1.5)) << slot_name(s) << show(cln_slot(s, {1, 1}));
    }
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(rec.status(), 0);
  }
}

// Elements with a part below 2^-125 or from 2^123 on take the extended
// logarithm in every slot (Annex G values for the special ones).
TEST(ComplexFloatLn, SpecialElements) {
  const float finf = INFINITY, fnan = NAN;
  struct Case {
    CF z;
    double re, im;
  } annex_g[] = {
      {{1, 0}, 0, 0},      {{0, 1}, 0, 1.5707963705062866},   {{-1, 0}, 0, 3.1415927410125732},
      {{-1, -0.0f}, 0, -3.1415927410125732},     {{0, 0}, -inf, 0}, {{-0.0f, 0}, -inf, 3.1415927410125732},
      {{0, -0.0f}, -inf, -0.0}, {{-0.0f, -0.0f}, -inf, -3.1415927410125732},
      {{2, finf}, inf, 1.5707963705062866}, {{-finf, 2}, inf, 3.1415927410125732},
      {{finf, 2}, inf, 0}, {{finf, -2}, inf, -0.0}, {{-finf, finf}, inf, 2.356194496154785},
      {{finf, finf}, inf, 0.7853981852531433}, {{fnan, 2}, qnan, qnan}, {{2, fnan}, qnan, qnan},
      {{finf, fnan}, inf, qnan}, {{fnan, -finf}, inf, qnan}, {{fnan, fnan}, qnan, qnan},
  };
  for (int s = 0; s < 3; ++s) {
    for (const Case& c : annex_g) {
      std::feclearexcept(FE_ALL_EXCEPT);
      const CF r = cln_slot(s, c.z);
      EXPECT_TRUE(matches(r, c.re, c.im)) << slot_name(s) << show(c.z) << show(r);
      EXPECT_TRUE(c.z.re != 0 || c.z.im != 0 || std::fetestexcept(FE_DIVBYZERO)) << show(c.z);
    }
    for (CF z : {CF{0x1p123f, 1}, CF{1, -0x1p123f}, CF{0x1.fffffep-126f, 1}, CF{1e-40f, 2}, CF{3, 1e-39f}})
      EXPECT_TRUE(same_bits(cln_slot(s, z), extended_narrowed(xprec_clog, z))) << slot_name(s) << show(z);
  }
  // Just inside the bounds: the vector formulas (accurate, not the routine's path).
  for (CF z : {CF{0x1.fffffep122f, 1}, CF{0x1p-125f, 1}}) {
    const CF r = cln_slot(1, z);
    const auto e = qor_test::complex_error_unary(qor_test::Format::Float, r.re, r.im, z.re, z.im, mpc_log);
    EXPECT_LE(e.pair, 1.0) << show(z);
  }
}

TEST(ComplexFloatLn, Accuracy) {
  std::mt19937_64 gen(110);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<CF> args;
  auto sign = [&] { return unit(gen) < 0.5 ? 1.0f : -1.0f; };
  for (int k = 0; k < 4000; ++k) {
    const float x = static_cast<float>(std::ldexp(unit(gen) + 0.5, -126 + static_cast<int>(251 * unit(gen))));
    const float y = static_cast<float>(std::ldexp(unit(gen) + 0.5, -126 + static_cast<int>(251 * unit(gen))));
    args.push_back({sign() * x, sign() * y});
  }
  for (int k = 0; k < 4000; ++k) {
    // |z| near 1, on both sides of the 0.03 switch, and near the axes.
    const double rho = 1 + (unit(gen) - 0.5) * (k < 2000 ? 0.004 : 0.07);
    const double t = (unit(gen) - 0.5) * 2 * M_PI;
    args.push_back({static_cast<float>(rho * std::cos(t)), static_cast<float>(rho * std::sin(t))});
  }
  for (int k = 0; k < 1000; ++k) {
    // The branch cut: x < 0, y tiny of either sign.
    args.push_back({-static_cast<float>(std::ldexp(unit(gen) + 0.5, static_cast<int>(40 * unit(gen)) - 20)),
                    sign() * static_cast<float>(std::ldexp(unit(gen) + 0.5, -124 + static_cast<int>(100 * unit(gen))))});
  }
  // Regression bounds: the measured maxima, rounded up.
  const double bound_part[3] = {2.6, 0.85, 3800}, bound_pair[3] = {2.6, 0.8, 3700};
  check_slot_accuracy("cLn", qor_zam_kernel_cLn_ttab, 3, args, mpc_log, bound_part, bound_pair, false);
}

// Under flush-to-zero the high-accuracy logarithm keeps its declared bounds
// against MPC for arguments whose parts lie near the bottom of the range or
// whose |y| lies far below |x| (the angle's products and quotient tail would
// be flushed there): in a long call with ordinary elements among them, and
// alone. Elements with a subnormal exact part are not judged.
TEST(ComplexFloatLn, FlushModeKeepsTinyPartsAccurate) {
  std::mt19937_64 gen(111);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto log_part = [&](double lo, double hi) {
    return static_cast<float>(std::exp2(lo + (hi - lo) * unit(gen)) * (unit(gen) < 0.5 ? -1 : 1));
  };
  std::vector<CF> args = {{0x1.0bf46ap-125f, 0x1.8b7904p-125f}, {0x1.02954cp+6f, 0x1.51775cp-97f},
                          {0x1p-126f, -0x1p-126f}};
  for (int k = 0; k < 3000; ++k) {
    if (k % 3 == 0) args.push_back({log_part(-126, -100), log_part(-126, -100)});
    if (k % 3 == 1) args.push_back({log_part(-20, 10), log_part(-125, -60)});
    args.push_back({log_part(-4, 4), log_part(-4, 4)});
  }
  std::erase_if(args, [](CF z) {
    const double angle = std::atan2(static_cast<double>(z.im), static_cast<double>(z.re));
    return std::fabs(angle) < 0x1p-125;
  });
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("cLn");
  ASSERT_NE(declared, nullptr);
  vmtest::Magnitudes m;
  m.add(1.0);
  const qor_vm::accuracy::Bound* b = vmtest::bound_on(*declared, 1, m);
  ASSERT_NE(b, nullptr);
  Recording flush(ZAM_DENORMALS_FLUSH);
  std::vector<CF> out(args.size());
  qor_zam_kernel_cLn_ttab[1](static_cast<int32_t>(args.size()), args.data(), out.data());
  qor_test::ComplexRecord record;
  for (size_t i = 0; i < args.size(); ++i)
    record.add(qor_test::complex_error_unary(qor_test::Format::Float, out[i].re, out[i].im, args[i].re, args[i].im,
                                             mpc_log),
               args[i].re, args[i].im);
  EXPECT_LE(std::max(record.max_re, record.max_im), b->ulps) << record.describe();
  EXPECT_LE(record.max_pair, b->pair) << record.describe();
  for (size_t i = 0; i < 3; ++i) {
    const CF got = cln_slot(1, args[i]);
    qor_test::ComplexRecord one;
    one.add(qor_test::complex_error_unary(qor_test::Format::Float, got.re, got.im, args[i].re, args[i].im, mpc_log),
            args[i].re, args[i].im);
    EXPECT_LE(std::max(one.max_re, one.max_im), b->ulps) << show(args[i]) << one.describe();
  }
}

TEST(ComplexFloatLn, Lengths) {
  std::vector<CF> pool;
  for (int i = 0; i < 25; ++i) pool.push_back({0.75f * i - 9, 1.5f - 0.375f * i});
  pool[1] = {0, 0};
  pool[3] = {1.01f, 0.05f};
  pool[4] = {1.2f, 0.1f};
  pool[9] = {INFINITY, 2};
  pool[10] = {0.6f, 0.8f};
  pool[17] = {NAN, 1};
  pool[20] = {1e-40f, 1};
  for (int s = 0; s < 3; ++s) check_lengths<CF, CF>(qor_zam_kernel_cLn_ttab[s], pool, "cLn");
}

// x87 64 and the mode rule: round to nearest during the call, the caller's
// registers afterwards; flushing as the denormal field asks.
TEST(ComplexFloatLn, Registers) {
  for (int s = 0; s < 3; ++s) {
    std::vector<CF> in(9, CF{3, 4}), out(9), want(9);
    for (int k = 0; k < 9; ++k) want[k] = cln_slot(s, in[k]);
    for (uint32_t denormals : {0x280000u, 0x140000u}) {
      Recording rec(denormals);
      const Registers after = under(0x7F80, 0x007F, [&] { qor_zam_kernel_cLn_ttab[s](9, in.data(), out.data()); });
      EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
      EXPECT_EQ(after.x87, 0x007F);
      for (int k = 0; k < 9; ++k) EXPECT_TRUE(same_bits(out[k], want[k])) << slot_name(s);
    }
  }
}

// A special element whose narrowed result has a subnormal part raises
// underflow.
TEST(ComplexFloatLn, UnderflowSignal) {
  for (int s = 0; s < 3; ++s) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const CF r = cln_slot(s, {1, 1e-40f});
    EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW)) << slot_name(s);
    EXPECT_EQ(r.re, 0.0f);
    EXPECT_EQ(r.im, 1e-40f);
  }
}

// A large modulus raises no overflow or invalid flag, alone or among
// elements near |z| = 1: the near-1 series of a far lane is not allowed to
// overflow (|z|^2 - 1 reaches 2^247 below the special bound, beyond the
// float range). The flags after the call are the IEEE ones of the results,
// all finite here, and the results hold their bounds against GNU MPC.
TEST(ComplexFloatLn, LargeModulusRaisesNoOverflow) {
  const CF large[] = {{49083.8f, -42807.3f}, {1e30f, 1e30f}, {-2e36f, 5.0f}, {3e19f, -7e18f}, {1e-20f, 8e37f}};
  const double bound_part[3] = {2.6, 0.85, 3800};
  for (int s = 0; s < 3; ++s)
    for (const CF z : large)
      for (int n : {1, 4, 5, 8, 16, 37})
        for (int pos : {0, n / 2, n - 1}) {
          std::vector<CF> in(n), out(n);
          for (int k = 0; k < n; ++k) in[k] = {0.6f + 0.001f * static_cast<float>(k % 5), 0.8f};
          in[pos] = z;
          std::feclearexcept(FE_ALL_EXCEPT);
          qor_zam_kernel_cLn_ttab[s](n, in.data(), out.data());
          const int raised = std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
          EXPECT_EQ(raised, 0) << slot_name(s) << " z = (" << z.re << ", " << z.im << ") n = " << n << " at " << pos;
          for (int k = 0; k < n; ++k) {
            const qor_test::ComplexError e = qor_test::complex_error_unary(qor_test::Format::Float, out[k].re, out[k].im,
                                                                           in[k].re, in[k].im, mpc_log);
            EXPECT_LE(std::max(e.re, e.im), bound_part[s]) << slot_name(s) << " element " << k;
          }
        }
}
