// Complex float addition, subtraction, multiplication, multiplication by the
// conjugate and division: the values and reports the kernels' documentation
// fixes, special operands against the C99 complex operators, blocks and
// lengths, in-place calls, alignment, the x87 word and the denormal field.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/vm/kernels/complex_common/binary_cases.h"
#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/division_flush.h"
#include "tests/vm/kernels/complex_common/special_operands.h"

using namespace ctest;

namespace {

constexpr double kF = 3e38;  // float-sized and overflowing when doubled

}  // namespace

// ---- Float addition and subtraction --------------------------------------------------------------
TEST(ComplexFloatAddSub, ValuesAndReports) {
  const std::vector<Case> add = {
      {3e38, 1, 3e38, 2, inf, 3, 3},
      {inf, 0, 1, 1, inf, 1, 0},
      {qnan, kF, 0, kF, qnan, inf, 3},  // a NaN part does not hide the other part's overflow
      {1.5, -2, 0.25, 2, 1.75, 0, 0},
      {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, 0},
      {inf, 1, -inf, 1, qnan, 2, 0},
  };
  const std::vector<Case> sub = {
      {-3e38, 0, 3e38, 0, -inf, 0, 3},
      {0.0, -0.0, 0.0, 0.0, 0.0, -0.0, 0},
      {1, 2, 1, 2, 0, 0, 0},
  };
  for (int s = 0; s < 2; ++s) {
    check_cases<CBinary, CF>(qor_zam_kernel_cAdd_ttab[s], "vcAdd", add, "cAdd");
    check_cases<CBinary, CF>(qor_zam_kernel_cSub_ttab[s], "vcSub", sub, "cSub");
  }
  check_cases<CBinary, CF>(qor_zam_kernel_cAdd_ttab[2], "", silent(add), "cAdd EP");
  check_cases<CBinary, CF>(qor_zam_kernel_cSub_ttab[2], "", silent(sub), "cSub EP");
}

// The report carries both arrays' elements; a callback that replaces the
// result leaves its value, one that returns non-zero leaves the sum; the
// other elements of the block keep their sums.
TEST(ComplexFloatAddSub, ReportsInBlocks) {
  for (int n : {8, 9, 15, 16, 17}) {
    for (int pos : {0, 5, n - 1}) {
      std::vector<CF> a(n), b(n);
      for (int i = 0; i < n; ++i) {
        a[i] = {0.5f * i, -1.0f * i};
        b[i] = {2.0f, 0.25f};
      }
      a[pos] = {3e38f, 1};
      b[pos] = {3e38f, 2};
      for (int mode = 0; mode < 3; ++mode) {
        Recording rec;
        if (mode == 1) action() = {true, 1, 2, false};
        if (mode == 2) action().stop = true;
        std::vector<CF> r(n);
        qor_zam_kernel_cAdd_ttab[1](n, a.data(), b.data(), r.data());
        ASSERT_EQ(reports().size(), 1u);
        const Report& rep = reports()[0];
        EXPECT_EQ(rep.index, pos);
        EXPECT_EQ(rep.a1, 3e38f);
        EXPECT_EQ(rep.a1i, 1.0);
        EXPECT_EQ(rep.a2, 3e38f);
        EXPECT_EQ(rep.a2i, 2.0);
        EXPECT_EQ(rep.r1, inf);
        EXPECT_EQ(rep.r1i, 3.0);
        for (int i = 0; i < n; ++i) {
          if (i == pos) {
            EXPECT_TRUE(same_bits(r[i], mode == 1 ? CF{1, 2} : CF{INFINITY, 3}));
          } else {
            EXPECT_TRUE(same_bits(r[i], CF{a[i].re + b[i].re, a[i].im + b[i].im}));
          }
        }
      }
    }
  }
}

TEST(ComplexFloatAddSub, Lengths) {
  std::vector<CF> pa, pb;
  for (int i = 0; i < 17; ++i) {
    pa.push_back({0.75f * i - 3, 1e-3f * i});
    pb.push_back({-0.5f * i, 3.25f});
  }
  pa[3] = {3e38f, 0};
  pb[3] = {3e38f, 0};
  pa[12] = {-3e38f, 1};
  pb[12] = {3e38f, 1};
  for (int s = 0; s < 3; ++s) {
    check_lengths(qor_zam_kernel_cAdd_ttab[s], pa, pb, "cAdd");
    check_lengths(qor_zam_kernel_cSub_ttab[s], pa, pb, "cSub");
  }
}

// Flush-to-zero and denormals-are-zero exactly under the denormal field
// 0x280000.
TEST(ComplexFloatAddSub, DenormalField) {
  const CF x{1e-40f, -2e-40f}, y{0.0f, 1e-40f};
  for (int s = 0; s < 3; ++s) {
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      const CF r = run(qor_zam_kernel_cAdd_ttab[s], x, y);
      EXPECT_TRUE(same_bits(r, CF{0.0f, 0.0f})) << show(r);
    }
    Recording rec(ZAM_DENORMALS_KEEP);
    const CF r = run(qor_zam_kernel_cAdd_ttab[s], x, y);
    volatile float xr = x.re, xi = x.im, yi = y.im;  // exact subnormal sums, under the test's MXCSR
    EXPECT_TRUE(same_bits(r, CF{xr, xi + yi})) << show(r);
  }
}

// The enhanced-performance kernels do not depend on the alignment of r or b.
TEST(ComplexFloatAddSub, EnhancedPerformanceAlignment) {
  constexpr int n = 23;
  std::vector<CF> a(n), b(n);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-100, 100);
  for (int i = 0; i < n; ++i) {
    a[i] = {u(rng), u(rng)};
    b[i] = {u(rng), u(rng)};
  }
  alignas(16) unsigned char rbuf[8 * n + 32], bbuf[8 * n + 32];
  for (auto kernel : {qor_zam_kernel_cAdd_ttab[2], qor_zam_kernel_cSub_ttab[2], qor_zam_kernel_cMul_ttab[2]}) {
    std::vector<CF> want(n);
    kernel(n, a.data(), b.data(), want.data());
    for (int ro : {0, 4, 8, 12}) {
      for (int bo : {0, 4, 8}) {
        CF* r = reinterpret_cast<CF*>(rbuf + ro);
        CF* bb = reinterpret_cast<CF*>(bbuf + bo);
        std::memcpy(static_cast<void*>(bb), b.data(), 8 * n);
        for (int len : {1, 3, 4, 5, n}) {
          kernel(len, a.data(), bb, r);
          for (int i = 0; i < len; ++i) EXPECT_TRUE(same_bits(r[i], want[i])) << ro << " " << bo << " " << i;
        }
      }
    }
  }
}

// ---- Float multiplication and division ---------------------------------------------------------
TEST(ComplexFloatMulDiv, ValuesAndReports) {
  const std::vector<Case> mul = {
      {1, 2, 3, 4, -5, 10, 0},
      {3e38, 0, 2, 0, inf, 0, 3},
      {inf, 0, 2, 0, inf, qnan, 0},
      {inf, inf, 2, 2, qnan, inf, 0},
      {0, 0, inf, 1, qnan, qnan, 0},
      {inf, 0, qnan, 2, qnan, qnan, 0},
      {1e-30, 1e-30, 1e-30, 1e-30, 0, 0, 0},
  };
  const std::vector<Case> conj = {
      {1, 2, 3, 4, 11, 2, 0},
      {3e38, 3e38, 2, -2, 0, inf, 3},
      {qnan, inf, 2, 0, qnan, inf, 0},
  };
  const std::vector<Case> div = {
      {1, 2, 3, 4, 0.44f, 0.08f, 0},
      {3e38, 0, 0.5, 0, inf, 0, 3},
      {1, 0, 0, 0, inf, qnan, 0},
      {1, 1, -0.0, 0, -inf, -inf, 0},
      {0, 0, 0, 0, qnan, qnan, 0},
      {2, 2, inf, 0, 0, 0, 0},
      {3e38, 3e38, inf, inf, 0, 0, 0},  // the 2^-48 scaling keeps the sums finite
      {inf, 0, 2, 0, inf, qnan, 0},
      {qnan, 1, 0, 0, qnan, qnan, 0},
      {1, 2, qnan, inf, 0, -0.0, 0},  // the NaN part's box is +0
      {-1, 2, inf, -inf, -0.0, 0, 0},
  };
  for (int s = 0; s < 2; ++s) {
    check_cases<CBinary, CF>(qor_zam_kernel_cMul_ttab[s], "vcMul", mul, "cMul");
    check_cases<CBinary, CF>(qor_zam_kernel_cMulByConj_ttab[s], "vcMulByConj", conj, "cMulByConj");
    check_cases<CBinary, CF>(qor_zam_kernel_cDiv_ttab[s], "vcDiv", div, "cDiv");
  }
  // Enhanced performance, in float: the same exact products, no report.
  check_cases<CBinary, CF>(qor_zam_kernel_cMul_ttab[2], "", {{1, 2, 3, 4, -5, 10, 0}, {3e38, 0, 2, 0, inf, 0, 0}},
                           "cMul EP");
  check_cases<CBinary, CF>(qor_zam_kernel_cMulByConj_ttab[2], "", {{1, 2, 3, 4, 11, 2, 0}}, "cMulByConj EP");
  // The float denominator of (1e20)^2 overflows and its estimate is 0.
  check_cases<CBinary, CF>(qor_zam_kernel_cDiv_ttab[2], "", {{1, 0, 1e20, 0, 0, 0, 0}}, "cDiv EP");
  const CF q = run(qor_zam_kernel_cDiv_ttab[2], CF{1, 2}, CF{3, 4});
  EXPECT_NEAR(q.re, 0.44, 0.44 * 1.5 * 0x1p-12 + 1e-7);
  EXPECT_NEAR(q.im, 0.08, 0.08 * 1.5 * 0x1p-12 + 1e-7);
}

// A block of 8 with one overflowing element reports exactly that element;
// the others are the vector formula's (the double product narrowed).
TEST(ComplexFloatMulDiv, ReportsInBlocks) {
  for (int pos = 0; pos < 8; ++pos) {
    std::vector<CF> a(8, CF{1.5f, -2.25f}), b(8, CF{0.75f, 3.0f}), r(8);
    a[pos] = {3e38f, 0};
    b[pos] = {2, 0};
    Recording rec;
    qor_zam_kernel_cMul_ttab[0](8, a.data(), b.data(), r.data());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].index, pos);
    EXPECT_EQ(reports()[0].name, "vcMul");
    for (int i = 0; i < 8; ++i) {
      const CF want = i == pos ? CF{INFINITY, 0}
                               : CF{static_cast<float>(1.5 * 0.75 - (-2.25) * 3.0),
                                    static_cast<float>(-2.25 * 0.75 + 1.5 * 3.0)};
      EXPECT_TRUE(same_bits(r[i], want)) << i << " " << show(r[i]);
    }
  }
}

TEST(ComplexFloatMulDiv, Lengths) {
  std::vector<CF> pa, pb;
  for (int i = 0; i < 17; ++i) {
    pa.push_back({0.75f * i - 3, 1.5f - 0.25f * i});
    pb.push_back({-0.5f * i + 1, 3.25f});
  }
  pa[2] = {3e38f, 3e38f};
  pb[2] = {2, -2};
  pa[9] = {INFINITY, 1};
  pb[10] = {0, 0};
  pa[16] = {3e38f, 1};
  pb[16] = {1e-30f, 0};
  for (int s = 0; s < 3; ++s) {
    check_lengths(qor_zam_kernel_cMul_ttab[s], pa, pb, "cMul");
    check_lengths(qor_zam_kernel_cMulByConj_ttab[s], pa, pb, "cMulByConj");
    check_lengths(qor_zam_kernel_cDiv_ttab[s], pa, pb, "cDiv");
  }
}

// Every pair of special operands: the result is of the kind the C operator
// gives, so infinities are recovered where a part of the naive formula is
// NaN (the kernels' two exceptions are listed with the check).
TEST(ComplexFloatSpecialOperands, AgainstCOperators) {
  special_operands::check<CF>(qor_zam_kernel_cMul_ttab, qor_zam_kernel_cDiv_ttab, "cMul", "cDiv");
}


// The float enhanced-performance kernels never touch the x87 word: the
// caller's whole word, whatever its precision and rounding, is there after
// calls of every length and alignment path.
TEST(ComplexFloatAddSub, EnhancedPerformanceKeepsX87Word) {
  const uint16_t caller_words[] = {0x037F, 0x0F7F, 0x027F, 0x007F};
  for (const int32_t n : {1, 2, 5, 16, 1000}) {
    for (const uint16_t caller : caller_words) {
      for (const bool subtract : {false, true}) {
        Recording rec;
        std::vector<CF> a(static_cast<size_t>(n) + 1, CF{1.5f, -2}), b(a.size(), CF{0.25f, 8}), r(a.size());
        const float huge = static_cast<float>(kF);
        a[0] = {huge, 1};  // an overflow the enhanced-performance slot does not report
        b[0] = {subtract ? -huge : huge, 1};
        // r + 1 is 8 bytes off the vector's 16-byte start: the head element path.
        for (CF* out : {r.data(), r.data() + 1}) {
          const CF* x = out == r.data() ? a.data() : a.data() + 1;
          const CF* y = out == r.data() ? b.data() : b.data() + 1;
          const Registers after = under(kCsrDefault, caller, [&] {
            (subtract ? qor_zam_kernel_cSub_ttab : qor_zam_kernel_cAdd_ttab)[2](n, x, y, out);
          });
          EXPECT_EQ(after.x87, caller) << "n=" << n << (subtract ? " cSub" : " cAdd");
          EXPECT_TRUE(reports().empty());
          for (int32_t j = 0; j < n; ++j) {
            const bool big = x[j].re == huge;
            const double re = big ? inf : (subtract ? 1.25 : 1.75);
            const double im = big ? (subtract ? 0.0 : 2.0) : (subtract ? -10.0 : 6.0);
            EXPECT_TRUE(matches(out[j], re, im)) << "n=" << n << " at " << j;
          }
        }
      }
    }
  }
}

// Under flush-to-zero every slot of the float division keeps its declared
// bounds against MPC where the enhanced-performance formula's float
// intermediates would be flushed: operands so small that a sum of two
// products which cancels falls below the normal range. Alone, in blocks,
// after the last block and in place.
TEST(ComplexFloatDiv, FlushModeKeepsNormalResultsAccurate) {
  const std::vector<DivisionCase<CF>> cases = {
      // The enhanced-performance slot gave a zero for one part of each of the
      // first four: the real parts about 0.0417, -7.8e-4 and 7.5e-3 of the
      // first, second and fourth, the imaginary part about -8.7e-3 of the third.
      {{0x1.8p-63f, -0x1.6p-63f}, {0x1.8p-63f, 0x1.8p-63f}},
      {{0x1.9cacf8p-61f, 0x1.77b8b6p-63f}, {0x1.56b17ap-62f, -0x1.7aeb4cp-60f}},
      {{0x1.0a14fcp-61f, -0x1.3928bp-63f}, {-0x1.1a822ep-60f, 0x1.6375fep-62f}},
      {{0x1.5a1162p-57f, 0x1.a49b4cp-59f}, {0x1.6e6204p-62f, -0x1.2c92d8p-60f}},
      {{0x1.8p-20f, -0x1.2p-21f}, {0x1.8p-52f, 0x1.2p-63f}},
      {{-3.0f, 0x1.4p-40f}, {0x1.fffffep-51f, 0x1p-50f}},
      {{0x1.6p-40f, 0x1.6p-40f}, {0x1.8p-60f, -0x1p-61f}},
  };
  check_division_under_flush<CF>("cDiv", qor_zam_kernel_cDiv_ttab, cases, CF{1.5f, -0.25f}, CF{0.75f, 2.0f},
                                 {1, 5, 16, 21, 40}, false);
}
