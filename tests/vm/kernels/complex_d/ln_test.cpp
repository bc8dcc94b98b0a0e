// Complex double natural logarithm: the documented values and special
// elements, accuracy against GNU MPC, normal results under flush-to-zero,
// lengths and in place, and the control registers.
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

CD zln_slot(int s, CD z) { return one_element(qor_zam_kernel_zLn_ttab[s], z); }

}  // namespace

// The documented values, bit for bit (the enhanced-performance slot where
// its own value is given).
TEST(ComplexDoubleLn, Values) {
  struct Case {
    unsigned slots;
    CD z;
    double re, im;
  } cases[] = {
      {3, {-4, 3}, 1.6094379124341003, 2.498091544796509},
      {3, {-4, -3}, 1.6094379124341003, -2.498091544796509},
      {3, {-1, 0x1p-400}, 0x1p-801, 3.141592653589793},
      {2, {3, 1.3125}, std::log(std::hypot(3.0L, 1.3125L)), 0.4124104415973873},
      {2, {1, 1}, 0.34657359027997264, 0.7853981633974483},
      {3, {2, 1e-10}, std::log(2.0), 5e-11},
      {3, {1e-10, 2}, std::log(2.0), 1.5707963267448966},
      {7, {0.6, 0.8}, 2.2204460492503132e-17, std::atan2(0.8, 0.6)},
  };
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (const Case& c : cases) {
      if (!((c.slots >> s) & 1u)) continue;
      const CD r = zln_slot(s, c.z);
      if (c.z.re == 0.6) {
        EXPECT_EQ(r.re, c.re) << slot_name(s);
        EXPECT_NEAR(r.im, c.im, s == 2 ? 1e-8 : 2e-16) << slot_name(s);
        continue;
      }
      if (c.z.re == 2 || c.z.re == 3) {
        EXPECT_NEAR(r.re, c.re, 2e-16) << slot_name(s) << show(c.z) << show(r);
        EXPECT_EQ(r.im, c.im) << slot_name(s) << show(c.z) << show(r);
        continue;
      }
      EXPECT_TRUE(matches(r, c.re, c.im)) << slot_name(s) << show(c.z) << show(r);
    }
    EXPECT_NEAR(zln_slot(2, {2, 1e-10}).im, 4.99999998798e-11, 1e-21);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(rec.status(), 0);
  }
}

// Elements with a part below 2^-500 or from 2^500 on take the extended
// logarithm (Annex G values for the special ones); the bounds themselves
// stay on the vector path.
TEST(ComplexDoubleLn, SpecialElements) {
  struct Case {
    CD z;
    double re, im;
  } annex_g[] = {
      {{1, 0}, 0, 0},
      {{0, 2}, std::log(2.0), 1.5707963267948966},
      {{-1, 0}, 0, 3.141592653589793},
      {{-1, -0.0}, 0, -3.141592653589793},
      {{0, 0}, -inf, 0},
      {{-0.0, -0.0}, -inf, -3.141592653589793},
      {{2, inf}, inf, 1.5707963267948966},
      {{-inf, 2}, inf, 3.141592653589793},
      {{inf, -2}, inf, -0.0},
      {{-inf, inf}, inf, 2.356194490192345},
      {{inf, -inf}, inf, -0.7853981633974483},
      {{qnan, 2}, qnan, qnan},
      {{inf, qnan}, inf, qnan},
      {{qnan, -inf}, inf, qnan},
  };
  for (int s = 0; s < 3; ++s) {
    for (const Case& c : annex_g) {
      const CD r = zln_slot(s, c.z);
      if (c.z.re == 0 && c.z.im == 2) {
        EXPECT_NEAR(r.re, c.re, 2e-16);
        EXPECT_EQ(r.im, c.im);
        continue;
      }
      EXPECT_TRUE(matches(r, c.re, c.im)) << slot_name(s) << show(c.z) << show(r);
    }
    for (CD z : {CD{0x1p-501, 1}, CD{0x1p500, 1}, CD{-1, 1e-300}, CD{1, -0x1p500}, CD{4.9e-324, 3}})
      EXPECT_TRUE(same_bits(zln_slot(s, z), extended(xprec_clog, z))) << slot_name(s) << show(z);
    for (CD z : {CD{0x1p-500, 1}, CD{std::nextafter(0x1p500, 0.0), 1}}) {
      const CD r = zln_slot(s, z);
      const auto e = qor_test::complex_error_unary(qor_test::Format::Double, r.re, r.im, z.re, z.im, mpc_log);
      EXPECT_LE(e.pair, s == 2 ? 1e8 : 2.0) << slot_name(s) << show(z);
    }
  }
}

TEST(ComplexDoubleLn, Accuracy) {
  std::mt19937_64 gen(114);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<CD> args;
  auto sign = [&] { return unit(gen) < 0.5 ? 1.0 : -1.0; };
  for (int k = 0; k < 3000; ++k)
    args.push_back({sign() * std::ldexp(unit(gen) + 0.5, -1074 + static_cast<int>(2097 * unit(gen))),
                    sign() * std::ldexp(unit(gen) + 0.5, -1074 + static_cast<int>(2097 * unit(gen)))});
  for (int k = 0; k < 4000; ++k) {
    // |z| near 1 (inside and around the near-1 bounds), at every angle.
    const double rho = k < 2000 ? 1 + (unit(gen) - 0.5) * 1e-6 : 0.6 + 0.5 * unit(gen);
    const double t = (unit(gen) - 0.5) * 2 * M_PI;
    args.push_back({rho * std::cos(t), rho * std::sin(t)});
  }
  for (int k = 0; k < 1000; ++k) {
    // The branch cut, and tiny parts next to ordinary ones.
    args.push_back({-std::ldexp(unit(gen) + 0.5, static_cast<int>(60 * unit(gen)) - 30),
                    sign() * std::ldexp(unit(gen) + 0.5, -499 + static_cast<int>(400 * unit(gen)))});
  }
  // Regression bounds: the measured maxima, rounded up (enhanced performance:
  // about 2^-28 relative).
  const double bound_part[3] = {3.2, 0.65, 2.3e7}, bound_pair[3] = {3.2, 0.65, 2.1e7};
  check_slot_accuracy("zLn", qor_zam_kernel_zLn_ttab, 3, args, mpc_log, bound_part, bound_pair, false);
}

// Arguments in the left half-plane of modulus 8 to 50, where both parts of
// the result lie in [2, 4) and share one ulp: the real part's error (up to
// half an ulp) and the imaginary part's (up to its bound) add up in the
// pair. High accuracy keeps its declared bounds there, alone, inside a
// block of eight and at the end of a longer call; the reference is MPC.
TEST(ComplexDoubleLn, LeftHalfPlanePairsKeepTheirBound) {
  const CD cases[] = {
      {-0x1.664c200af15e9p+3, -0x1.2bc5ebe5917a6p+4},  // parts 0.496 and 0.740 ulps, pair 0.891
      {-0x1.6778dab739e3dp+3, 0x1.24cf6dc7caa8cp+4},   // 0.494 and 0.737, pair 0.888
      {-0x1.10f5dfe95dcaap+2, -0x1.cd45789a96518p+2},  // 0.467 and 0.709, pair 0.849
      {-0x1.1c2a244da2c88p+3, -0x1.09c145402fe4cp+4},  // 0.461 and 0.679, pair 0.821
      {-0x1.7dea9a67ed813p+3, -0x1.5d24f7ce30fe5p+4},  // 0.370 and 0.709, pair 0.800
  };
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("zLn");
  ASSERT_NE(declared, nullptr);
  const int s = 1;
  for (const CD& c : cases) {
    vmtest::Magnitudes m;
    m.add(c.re);
    m.add(c.im);
    const qor_vm::accuracy::Bound* b = vmtest::bound_on(*declared, s, m);
    ASSERT_NE(b, nullptr);
    for (size_t n : {size_t{1}, size_t{8}, size_t{19}}) {
      std::vector<CD> z(n, CD{1.5, -0.25}), out(n);
      z[n - 1] = c;
      qor_zam_kernel_zLn_ttab[s](static_cast<int32_t>(n), z.data(), out.data());
      qor_test::ComplexRecord one;
      one.add(qor_test::complex_error_unary(qor_test::Format::Double, out[n - 1].re, out[n - 1].im, c.re, c.im,
                                            mpc_log),
              c.re, c.im);
      EXPECT_LE(std::max(one.max_re, one.max_im), b->ulps) << "n=" << n << show(c) << one.describe();
      EXPECT_LE(one.max_pair, b->pair) << "n=" << n << show(c) << one.describe();
    }
  }
}

// Under flush-to-zero every slot keeps its declared bounds against MPC for
// normal parts of the result where the argument's parts lie near 2^-500
// (the low parts of the squares fall below the normal range), where one part
// is 1 and the other is tiny (so do the products of its pieces in |z|^2 - 1)
// or where the parts lie 2^955 and more apart (so do the low bits of the
// high-accuracy quotient): alone, in a block of eight, at the end of longer
// calls and in place.
TEST(ComplexDoubleLn, FlushModeKeepsNormalResultsAccurate) {
  const CD cases[] = {
      // Low and high accuracy gave the real parts -0x1.58eccd09dc535p+8,
      // -0x1.561b610c1ea8fp+8 and -0x1.57316c469576fp+8 for the first three
      // (-0x1.58eccd09a441fp+8, -0x1.561b610c1e886p+8, -0x1.57316c4694a05p+8
      // correctly rounded), and high accuracy the imaginary parts
      // 0x1.c99862b6c900fp-999 and -0x1.01501fd558f03p-986 for the next two
      // (0x1.c9986459be47fp-999 and -0x1.01501fd557973p-986 correctly rounded).
      {-0x1.deaae279ea8cap-499, 0x1.ce6cd55398dd6p-499},
      {0x1.5be6f377e1435p-494, -0x1.f58dd5fb0b1a8p-499},
      {0x1.7c5f289e72e22p-498, -0x1.cc774053f842dp-496},
      {0x1.2c75d3d91cbe4p+499, 0x1.0c889975dc22p-499},
      {0x1.a0b34d8af7548p+491, -0x1.a2d66cb1b7df8p-495},
      {-0x1.0c889975dc22p-499, -0x1.2c75d3d91cbe4p+499},
      // Every slot gave 0x1.4b66dc1df4d84p-999 as the next one's real part
      // (0x1.4b66dc33f6accp-999 correctly rounded): |z|^2 - 1 lost the
      // products of the imaginary part's split terms.
      {1.0, 0x1.23456789abcdep-499},
      {-0x1.23456789abcdep-497, -1.0},
      {1.0, 0x1.23456789abcdep-484},
      {0x1.fffffffffffffp+499, 0x1.0000000000001p-500},
      {0x1.6a09e667f3bcdp+499, -0x1.6a09e667f3bcdp-456},
      {0x1.0000000000001p-485, -0x1.fffffffffffffp-486},
      {0x1.fffffffffffffp-486, 0x1.8p-499},
      {-0x1.5555555555555p-480, 0x1.5p-3},
  };
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("zLn");
  ASSERT_NE(declared, nullptr);
  const CD neighbour{1.5, -0.25};
  const auto judge = [](int s, const qor_vm::accuracy::Bound* b, CD z, CD got, const char* where) {
    qor_test::ComplexRecord one;
    one.add(qor_test::complex_error_unary(qor_test::Format::Double, got.re, got.im, z.re, z.im, mpc_log), z.re,
            z.im);
    EXPECT_LE(std::max(one.max_re, one.max_im), b->ulps) << slot_name(s) << show(z) << where << one.describe();
    EXPECT_LE(one.max_pair, b->pair) << slot_name(s) << show(z) << where << one.describe();
  };
  for (const CD& c : cases) {
    for (int s = 0; s < 3; ++s) {
      vmtest::Magnitudes m;
      m.add(c.re);
      m.add(c.im);
      const qor_vm::accuracy::Bound* b = vmtest::bound_on(*declared, s, m);
      ASSERT_NE(b, nullptr);
      for (size_t n : {size_t{1}, size_t{8}, size_t{16}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<CD> z(n, neighbour), out(n);
          z[at] = c;
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_zLn_ttab[s](static_cast<int32_t>(n), z.data(), out.data());
          }
          judge(s, b, c, out[at], " apart: ");
          if (n > 1) judge(s, b, neighbour, out[at == 0 ? 1 : 0], " neighbour: ");
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_zLn_ttab[s](static_cast<int32_t>(n), z.data(), z.data());
          }
          judge(s, b, c, z[at], " in place: ");
        }
      }
    }
  }
}

TEST(ComplexDoubleLn, Lengths) {
  std::vector<CD> pool;
  for (int i = 0; i < 19; ++i) pool.push_back({0.75 * i - 7, 1.5 - 0.375 * i});
  pool[1] = {0, 0};
  pool[2] = {0.6, 0.8};
  pool[4] = {1.01, 0.05};
  pool[9] = {inf, 2};
  pool[11] = {-1, 1e-300};
  pool[17] = {qnan, 1};
  for (int s = 0; s < 3; ++s) check_lengths<CD, CD>(qor_zam_kernel_zLn_ttab[s], pool, "zLn");
}

TEST(ComplexDoubleLn, Registers) {
  for (int s = 0; s < 3; ++s) {
    std::vector<CD> in(9, CD{-4, 3}), out(9);
    in[3] = {0, 0};
    const CD want = zln_slot(s, in[0]), want0 = zln_slot(s, in[3]);
    for (uint32_t denormals : {0x280000u, 0x140000u}) {
      Recording rec(denormals);
      const Registers after = under(0x7F80, 0x007F, [&] { qor_zam_kernel_zLn_ttab[s](9, in.data(), out.data()); });
      EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
      EXPECT_EQ(after.x87, 0x007F);
      for (int k = 0; k < 9; ++k) EXPECT_TRUE(same_bits(out[k], k == 3 ? want0 : want)) << slot_name(s);
    }
  }
}
