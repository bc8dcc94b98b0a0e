// Complex double addition, subtraction, multiplication, multiplication by
// the conjugate and division: the values and reports the kernels'
// documentation fixes, the scalar routines, special operands against the C99
// complex operators, blocks and lengths, in-place calls and the control
// registers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/vm/kernels/complex_common/binary_cases.h"
#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/division_flush.h"
#include "tests/vm/kernels/complex_common/special_operands.h"

using namespace ctest;

// ---- Double addition and subtraction ---------------------------------------------------------------
TEST(ComplexDoubleAddSub, ValuesAndReports) {
  const std::vector<Case> add = {
      {DBL_MAX, 1, DBL_MAX, 1, inf, 2, 3},
      {-DBL_MAX, 1, -DBL_MAX, 1, -inf, 2, 3},
      {DBL_MAX, 0, DBL_MAX, 1, inf, 1, 0},  // a zero input part: no report
      {inf, 1, 1, 1, inf, 2, 0},
      {inf, 0, -inf, 0, qnan, 0, 0},
      {DBL_MAX, 5e-324, DBL_MAX, 1, inf, 1, 3},  // subnormals count as nonzero
  };
  const std::vector<Case> sub = {
      {DBL_MAX, 1, -DBL_MAX, 1, inf, 0, 3},
      {0.0, -0.0, 0.0, 0.0, 0.0, -0.0, 0},
  };
  for (int s = 0; s < 2; ++s) {
    check_cases<ZBinary, CD>(qor_zam_kernel_zAdd_ttab[s], "vzAdd", add, "zAdd");
    check_cases<ZBinary, CD>(qor_zam_kernel_zSub_ttab[s], "vzSub", sub, "zSub");
  }
  check_cases<ZBinary, CD>(qor_zam_kernel_zAdd_ttab[2], "", silent(add), "zAdd EP");
  check_cases<ZBinary, CD>(qor_zam_kernel_zSub_ttab[2], "", silent(sub), "zSub EP");
}

namespace {
uint16_t g_x87_in_callback;
uint32_t g_csr_in_callback;
int registers_callback(ZamErrorContext* c) {
  g_x87_in_callback = x87_control();
  g_csr_in_callback = mxcsr();
  return recording_callback(c);
}
}  // namespace

// The x87 word holds 53-bit precision while the reporter runs, and both
// registers are the caller's again afterwards.
TEST(ComplexDoubleAddSub, ControlRegisters) {
  for (uint16_t caller : {uint16_t{0x037F}, uint16_t{0x0C7F}, uint16_t{0x027F}}) {
    for (uint32_t csr : {kCsrDefault, 0x7F80u}) {
      Recording rec;
      qor_zam_kernel_GetThreadState()->callback = registers_callback;
      const CD x{DBL_MAX, 1}, y{DBL_MAX, 1};
      CD r;
      const Registers after = under(csr, caller, [&] { qor_zam_kernel_zAdd_ttab[0](1, &x, &y, &r); });
      EXPECT_EQ(after.x87, caller);
      EXPECT_EQ(after.csr & 0xFFC0u, csr & 0xFFC0u);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(g_x87_in_callback & 0x0F00, 0x0200);
      EXPECT_EQ(g_csr_in_callback & 0xE040, 0u);
      EXPECT_TRUE(matches(r, inf, 2));
    }
  }
}

namespace {
std::vector<uint16_t> g_x87_at_reports;  // precision and rounding field at each report
bool g_first_report_sets_24 = false;
int x87_word_callback(ZamErrorContext* c) {
  g_x87_at_reports.push_back(static_cast<uint16_t>(x87_control() & 0x0F00));
  if (g_first_report_sets_24 && g_x87_at_reports.size() == 1)
    set_x87_control(static_cast<uint16_t>(x87_control() & 0xF0FF));
  return recording_callback(c);
}

struct X87WordCase {
  int32_t n;
  std::vector<int32_t> overflowing;  // positions of (DBL_MAX, 1) -/+ (-/+DBL_MAX, 1); (1, 2) -/+ (3, 4) elsewhere
  bool first_report_sets_24;
  std::vector<uint16_t> seen;  // the field at each report, in order
  const char* why;
};
}  // namespace

// Every report of the reporting slots sees 53 bits, round to nearest,
// wherever in the call it is made; a callback's own change of the word holds
// for the rest of the call; the caller's whole word comes back on return,
// with or without reports (when the kernel had to change it), and the
// enhanced-performance slots (which never report) leave it as it was.
TEST(ComplexDoubleAddSub, X87WordAtReportsAndOnReturn) {
  const X87WordCase cases[] = {
      {1, {0}, false, {0x0200}, "one element"},
      {16, {9}, false, {0x0200}, "one report amid ordinary elements"},
      {17, {0, 16}, false, {0x0200, 0x0200}, "the first and the last element"},
      {16, {}, false, {}, "no overflow: no report"},
      {1000, {}, false, {}, "a long call without reports"},
      {16, {3, 12}, true, {0x0200, 0x0000}, "the callback's word holds for the second report"},
  };
  const uint16_t caller_words[] = {0x037F, 0x0F7F, 0x027F, 0x007F};
  struct Family {
    ZBinary const* slots;
    bool subtract;
    const char* what;
  };
  const Family families[] = {{qor_zam_kernel_zAdd_ttab, false, "zAdd"}, {qor_zam_kernel_zSub_ttab, true, "zSub"}};
  for (const Family& f : families) {
    for (int s = 0; s < 3; ++s) {
      const bool reporting = s < 2;
      for (const X87WordCase& c : cases) {
        for (const uint16_t caller : caller_words) {
          Recording rec;
          qor_zam_kernel_GetThreadState()->callback = x87_word_callback;
          g_x87_at_reports.clear();
          g_first_report_sets_24 = c.first_report_sets_24;
          std::vector<CD> a(static_cast<size_t>(c.n), CD{1, 2}), b(a.size(), CD{3, 4}), r(a.size());
          for (const int32_t i : c.overflowing) {
            a[static_cast<size_t>(i)] = {DBL_MAX, 1};
            b[static_cast<size_t>(i)] = {f.subtract ? -DBL_MAX : DBL_MAX, 1};
          }
          const Registers after =
              under(kCsrDefault, caller, [&] { f.slots[s](c.n, a.data(), b.data(), r.data()); });
          const std::vector<uint16_t> want = reporting ? c.seen : std::vector<uint16_t>{};
          EXPECT_EQ(g_x87_at_reports, want) << f.what << " slot " << s << ": " << c.why;
          EXPECT_EQ(reports().size(), want.size()) << f.what << " slot " << s << ": " << c.why;
          // The word is loaded back only when the kernel had to load it: a caller
          // already at 53 bits, round to nearest, keeps what a callback set.
          const bool kept = reporting && c.first_report_sets_24 && (caller & 0x0F00) == 0x0200;
          const uint16_t after_want = kept ? static_cast<uint16_t>(caller & 0xF0FF) : caller;
          EXPECT_EQ(after.x87, after_want) << f.what << " slot " << s << ": " << c.why << ", the caller's word";
          for (size_t i = 0; i < r.size(); ++i) {
            const bool big = a[i].re == DBL_MAX;
            const double re = big ? inf : (f.subtract ? -2.0 : 4.0);
            const double im = big ? (f.subtract ? 0.0 : 2.0) : (f.subtract ? -2.0 : 6.0);
            EXPECT_TRUE(matches(r[i], re, im)) << f.what << " slot " << s << ": " << c.why << " at " << i;
          }
        }
      }
    }
  }
}

// Every pair of special operands: the result is of the kind the C operator
// gives, so infinities are recovered where a part of the naive formula is
// NaN (the kernels' two exceptions are listed with the check).
TEST(ComplexDoubleSpecialOperands, AgainstCOperators) {
  special_operands::check<CD>(qor_zam_kernel_zMul_ttab, qor_zam_kernel_zDiv_ttab, "zMul", "zDiv");
}


TEST(ComplexDoubleAddSub, LengthsAndDenormals) {
  std::vector<CD> pa, pb;
  for (int i = 0; i < 9; ++i) {
    pa.push_back({0.75 * i - 3, 1e-3 * i});
    pb.push_back({-0.5 * i, 3.25});
  }
  pa[4] = {DBL_MAX, 1};
  pb[4] = {DBL_MAX, 1};
  for (int s = 0; s < 3; ++s) {
    check_lengths(qor_zam_kernel_zAdd_ttab[s], pa, pb, "zAdd");
    check_lengths(qor_zam_kernel_zSub_ttab[s], pa, pb, "zSub");
    Recording rec(ZAM_DENORMALS_FLUSH);
    const CD r = run(qor_zam_kernel_zAdd_ttab[s], CD{1e-310, 1}, CD{0, 1e-310});
    EXPECT_TRUE(same_bits(r, CD{0.0, 1.0}));
  }
  Recording rec;
  const CD r = run(qor_zam_kernel_zAdd_ttab[0], CD{1e-310, 1}, CD{0, 1e-310});
  EXPECT_TRUE(same_bits(r, CD{1e-310, 1.0}));
}

// ---- Double multiplication and division ----------------------------------------------------------------
TEST(ComplexDoubleMulDiv, KernelValues) {
  const double e = 0x1p-52;
  const std::vector<Case> mul = {
      {1, 2, 3, 4, -5, 10, 0},
      {1 + e, 1, 1 - e, 1, -0x1p-104, 2, 0},  // the exactly rounded result
      {1e300, 1e300, 1e300, -1e300, inf, 0, 3},
      {inf, 1, 2, 3, inf, inf, 0},
      {0x1p-460, 1, 1, 1, -1, 1, 0},
  };
  const std::vector<Case> div = {
      {1, 2, 3, 4, 0.44, 0.08, 0},
      {1e300, 1e300, 1e300, 1e300, 1, 0, 0},
      {1e-300, 1e-300, 1e-300, 1e-300, 1, 0, 0},
      {1, 5, 0, 0, inf, inf, 0},
      {3, 0, 0, 0, inf, qnan, 0},
      {1, 1, 1e-320, 0, inf, inf, 3},
  };
  for (int s = 0; s < 2; ++s) {
    check_cases<ZBinary, CD>(qor_zam_kernel_zMul_ttab[s], "vzMul", mul, "zMul");
    check_cases<ZBinary, CD>(qor_zam_kernel_zMulByConj_ttab[s], "vzMulByConj", {{1, 2, 3, 4, 11, 2, 0}},
                             "zMulByConj");
    check_cases<ZBinary, CD>(qor_zam_kernel_zDiv_ttab[s], "vzDiv", div, "zDiv");
  }
  check_cases<ZBinary, CD>(qor_zam_kernel_zMul_ttab[2], "",
                           {{1, 2, 3, 4, -5, 10, 0}, {1 + e, 1, 1 - e, 1, 0, 2, 0}, {1e300, 1e300, 1e300, -1e300, inf, qnan, 0}},
                           "zMul EP");
  check_cases<ZBinary, CD>(qor_zam_kernel_zMulByConj_ttab[2], "", {{1, 2, 3, 4, 11, 2, 0}}, "zMulByConj EP");
  check_cases<ZBinary, CD>(qor_zam_kernel_zDiv_ttab[2], "",
                           {{1e300, 1e300, 1e300, 1e300, qnan, qnan, 0}, {1e-300, 1e-300, 1e-300, 1e-300, qnan, qnan, 0}},
                           "zDiv EP");
  const CD q = run(qor_zam_kernel_zDiv_ttab[2], CD{1, 2}, CD{3, 4});
  EXPECT_NEAR(q.re, 0.44, 2e-16);
  EXPECT_NEAR(q.im, 0.08, 2e-17);
}

// The scalar routines' own cases (every element below is out of the
// kernels' range, so it reaches them).
TEST(ComplexDoubleMulDiv, ScalarRoutines) {
  const std::vector<Case> mul = {
      {inf, 1, 2, 3, inf, inf, 0},
      {qnan, inf, 2, 3, -inf, inf, 0},
      {inf, 1, 0, 3, qnan, inf, 0},
      {inf, 1, qnan, 3, qnan, qnan, 0},
      {1, 2, inf, qnan, inf, inf, 0},
      {0, 0, 0, inf, qnan, qnan, 0},
      {1e300, 1e-300, 1e300, 1e-300, inf, 2, 3},
      {1e-300, 1e-300, 1e-300, 1e-300, 0, 0, 0},
      {5e-324, 1, 1, 1, -1, 1, 0},
      {0, -3e-300, 0, -3e-300, -0.0, -0.0, 0},
      {0, -3e-300, 5e-324, 0, 0.0, -0.0, 0},
      {0x1p-600, 3, 3, 0x1p-600, 0.0, 9, 0},
  };
  const std::vector<Case> div = {
      {1, 2, 0, 0, inf, inf, 0},
      {1, 2, -0.0, 0, -inf, -inf, 0},
      {1, -2, -0.0, -0.0, -inf, inf, 0},
      {0, 0, 0, 0, qnan, qnan, 0},
      {qnan, 1, 0, 0, qnan, qnan, 0},
      {inf, 1, 2, 3, inf, -inf, 0},
      {inf, qnan, 2, 3, inf, -inf, 0},
      {1, 2, inf, 3, 0.0, 0.0, 0},
      {1, 2, inf, qnan, 0.0, 0.0, 0},
      {inf, 1, inf, 3, qnan, qnan, 0},
      {1, 2, qnan, 3, qnan, qnan, 0},
      {1, 2, 0, 3, 2.0 / 3, -1.0 / 3, 0},
      {1, 2, 3, 0, 1.0 / 3, 2.0 / 3, 0},
      {1, 1, 1e-320, 0, inf, inf, 3},
      {1e300, 1e300, 1e-300, 1e-300, inf, 0, 3},
      {1e-300, 1e-300, 1e300, 1e300, 0, 0, 0},
      {5e-324, 5e-324, 5e-324, 5e-324, 1, 0, 0},
      {1, 0x1p-1060, 0x1p-1070, 1, 0x1p-1060 + 0x1p-1070, -1, 0},
  };
  for (int s = 0; s < 2; ++s) {
    check_cases<ZBinary, CD>(qor_zam_kernel_zMul_ttab[s], "vzMul", mul, "zMul routine");
    check_cases<ZBinary, CD>(qor_zam_kernel_zDiv_ttab[s], "vzDiv", div, "zDiv routine");
  }
  // Under denormals-are-zero all four parts of 5e-324 read as zeros.
  Recording rec(ZAM_DENORMALS_FLUSH);
  const CD r = run(qor_zam_kernel_zDiv_ttab[0], CD{5e-324, 5e-324}, CD{5e-324, 5e-324});
  EXPECT_TRUE(std::isnan(r.re) && std::isnan(r.im));
}

TEST(ComplexDoubleMulDiv, Lengths) {
  std::vector<CD> pa, pb;
  for (int i = 0; i < 9; ++i) {
    pa.push_back({0.75 * i - 3, 1.5 - 0.25 * i});
    pb.push_back({-0.5 * i + 1, 3.25});
  }
  pa[1] = {1e300, 1e300};
  pb[1] = {1e300, -1e300};
  pa[4] = {0x1p-460, 1};
  pb[6] = {1e-320, 0};
  pa[8] = {inf, 1};
  for (int s = 0; s < 3; ++s) {
    check_lengths(qor_zam_kernel_zMul_ttab[s], pa, pb, "zMul");
    check_lengths(qor_zam_kernel_zMulByConj_ttab[s], pa, pb, "zMulByConj");
    check_lengths(qor_zam_kernel_zDiv_ttab[s], pa, pb, "zDiv");
  }
}

// Under flush-to-zero every slot of the division keeps its declared bounds
// against MPC where the plain formula's intermediates would be flushed: a
// divisor's part of 2^510 and more (the reciprocal of u^2 + v^2 falls below
// the normal range) and operands so small that a sum of two products which
// cancels falls below it. Alone, in blocks, at the end of longer calls and
// in place.
TEST(ComplexDoubleDiv, FlushModeKeepsNormalResultsAccurate) {
  const std::vector<DivisionCase<CD>> cases = {
      // The enhanced-performance slot gave (0, -0) for the first two; the
      // quotients are about (1.1e-23, -1.5e-154) and (-9.2e-154, -1.4e-270).
      {{-0x1.105efaa0639cp+433, 0x1.6e23fec39a339p-1}, {-0x1.3e7b4e512658ep+511, -0x1.c5ecd50e3f046p+9}},
      {{-0x1.34c1ee1c342b2p+2, 0.0}, {0x1.a40e0539d585cp+511, -0x1.bec7171ceabe9p-110}},
      {{3.0, -5.0}, {0x1p+510, 0x1p+510}},
      {{-0x1.fffffffffffffp+300, 0x1.5p+200}, {0x1.6a09e667f3bcdp+509, -0x1.6a09e667f3bccp+509}},
      // x u + y v = 2^-1023 exactly, below the normal range: the real part is
      // 2^-94, the imaginary part -(3 2^-47 - 2^-94); then y u - x v = -2^-1023.
      {{0x1.8p-511, -0x1.7ffffffffffep-511}, {0x1p-465, 0x1p-465}},
      {{0x1.8p-511, 0x1.7ffffffffffep-511}, {0x1p-465, 0x1p-465}},
      {{0x1.8p-500, 0x1.8p-470}, {0x1p-470, -0x1.8p-500}},
      {{1.0, -1.0}, {0x1.0000000000001p-470, 0x1p-490}},
  };
  check_division_under_flush<CD>("zDiv", qor_zam_kernel_zDiv_ttab, cases, CD{1.5, -0.25}, CD{0.75, 2.0},
                                 {1, 3, 4, 8, 19}, true);
}
