// Complex addition, subtraction, multiplication, multiplication by the
// conjugate and division, float and double: the values and reports the
// kernels' documentation fixes, special operands against the C99 complex
// operators, blocks and lengths, in-place calls and the control registers.
#include <gtest/gtest.h>

#include <mpc.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "tests/support/declared_bounds.h"
#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex/complex_support.h"

using namespace ctest;

namespace {

using CBinary = Binary<CF>;
using ZBinary = Binary<CD>;

CF run(CBinary k, CF x, CF y) {
  CF r;
  k(1, &x, &y, &r);
  return r;
}
CD run(ZBinary k, CD x, CD y) {
  CD r;
  k(1, &x, &y, &r);
  return r;
}

// One case: inputs, expected parts (NaN: any NaN), and the report expected
// from the reporting slots (status 0: none).
struct Case {
  double xr, xi, yr, yi, re, im;
  int32_t status;
};

template <typename Kernel, typename T>
void check_cases(Kernel kernel, const char* name, const std::vector<Case>& cases, const char* what) {
  for (const Case& c : cases) {
    Recording rec;
    const T x{static_cast<decltype(T::re)>(c.xr), static_cast<decltype(T::re)>(c.xi)};
    const T y{static_cast<decltype(T::re)>(c.yr), static_cast<decltype(T::re)>(c.yi)};
    const T r = run(kernel, x, y);
    EXPECT_TRUE(matches(r, c.re, c.im)) << what << " " << show(x) << " . " << show(y) << " = " << show(r);
    if (c.status == 0) {
      EXPECT_TRUE(reports().empty()) << what << " " << show(x) << " . " << show(y);
    } else {
      ASSERT_EQ(reports().size(), 1u) << what << " " << show(x) << " . " << show(y);
      EXPECT_EQ(reports()[0].status, c.status);
      EXPECT_EQ(reports()[0].index, 0);
      EXPECT_EQ(reports()[0].name, name);
      EXPECT_EQ(rec.status(), c.status);
    }
  }
}

// Strips the report expectation for slots that never report.
std::vector<Case> silent(std::vector<Case> cases) {
  for (Case& c : cases) c.status = 0;
  return cases;
}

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

// ---- Special operands against the C99 complex operators ------------------------------------------
namespace {

// The kind of a complex value as Annex G sees it: an infinity when either
// part is infinite, a NaN when a part is NaN and none infinite, a zero, or
// a finite nonzero value.
enum Kind { kInfinity, kNaN, kZero, kFinite };
template <typename T>
Kind kind(T re, T im) {
  if (std::isinf(re) || std::isinf(im)) return kInfinity;
  if (std::isnan(re) || std::isnan(im)) return kNaN;
  if (re == 0 && im == 0) return kZero;
  return kFinite;
}
template <typename T>
bool has_nan(T re, T im) {
  return std::isnan(re) || std::isnan(im);
}
template <typename T>
bool has_inf(T re, T im) {
  return std::isinf(re) || std::isinf(im);
}
template <typename T>
Kind product_kind(T xr, T xi, T yr, T yi, Kind c_kind) {
  const bool nan_x = has_nan(xr, xi) && !has_inf(xr, xi), nan_y = has_nan(yr, yi) && !has_inf(yr, yi);
  if ((has_inf(xr, xi) && nan_y) || (has_inf(yr, yi) && nan_x)) return kNaN;
  return c_kind;
}
template <typename T>
Kind quotient_kind(T xr, T xi, T yr, T yi, Kind c_kind) {
  if (has_nan(xr, xi) && !has_inf(xr, xi) && yr == 0 && yi == 0) return kNaN;
  return c_kind;
}

const double kSpecials[] = {0.0, -0.0, 1.0, -2.5, INFINITY, -INFINITY, NAN};

// The compiler's C99 complex types (GCC's _Complex extension in C++), whose
// operators follow Annex G.
__complex__ float make(float re, float im) {
  __complex__ float z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}
__complex__ double make(double re, double im) {
  __complex__ double z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}

}  // namespace

// Every pair of special operands: the result is of the kind the C operator
// gives, so infinities are recovered where a part of the naive formula is
// NaN. The kernels differ in two places, both by their own rules:
// - Mul: an infinite operand times one with a NaN part (and no infinite
//   part) is NaN, where the C operator turns the NaN into a zero and gives
//   an infinity;
// - Div: a dividend with a NaN part (and no infinite part) over a zero
//   divisor is NaN, where the C operator gives an infinity.
TEST(ComplexSpecialOperands, AgainstCOperators) {
  int compared = 0;
  for (double xr : kSpecials)
    for (double xi : kSpecials)
      for (double yr : kSpecials)
        for (double yi : kSpecials) {
          const bool finite_operands = std::isfinite(xr) && std::isfinite(xi) && std::isfinite(yr) &&
                                       std::isfinite(yi);
          {
            const __complex__ float x = make(static_cast<float>(xr), static_cast<float>(xi));
            const __complex__ float y = make(static_cast<float>(yr), static_cast<float>(yi));
            const __complex__ float p = x * y, q = x / y;
            const CF cx{__real__(x), __imag__(x)}, cy{__real__(y), __imag__(y)};
            for (int s = 0; s < 2; ++s) {
              const CF rp = run(qor_zam_kernel_cMul_ttab[s], cx, cy);
              EXPECT_EQ(kind(rp.re, rp.im), product_kind(cx.re, cx.im, cy.re, cy.im, kind(__real__(p), __imag__(p))))
                  << "cMul " << show(cx) << " " << show(cy) << " " << show(rp);
              const CF rq = run(qor_zam_kernel_cDiv_ttab[s], cx, cy);
              EXPECT_EQ(kind(rq.re, rq.im), quotient_kind(cx.re, cx.im, cy.re, cy.im, kind(__real__(q), __imag__(q))))
                  << "cDiv " << show(cx) << " " << show(cy) << " " << show(rq);
            }
          }
          {
            const __complex__ double x = make(xr, xi), y = make(yr, yi);
            const __complex__ double p = x * y, q = x / y;
            const CD zx{xr, xi}, zy{yr, yi};
            for (int s = 0; s < 2; ++s) {
              const CD rp = run(qor_zam_kernel_zMul_ttab[s], zx, zy);
              EXPECT_EQ(kind(rp.re, rp.im), product_kind(xr, xi, yr, yi, kind(__real__(p), __imag__(p))))
                  << "zMul " << show(zx) << " " << show(zy) << " " << show(rp);
              const CD rq = run(qor_zam_kernel_zDiv_ttab[s], zx, zy);
              EXPECT_EQ(kind(rq.re, rq.im), quotient_kind(xr, xi, yr, yi, kind(__real__(q), __imag__(q))))
                  << "zDiv " << show(zx) << " " << show(zy) << " " << show(rq);
            }
          }
          compared += !finite_operands;
        }
  EXPECT_GT(compared, 1000);
}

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

// Under flush-to-zero every slot of the float division keeps its declared
// bounds against MPC where the enhanced-performance formula's float
// intermediates would be flushed: operands so small that a sum of two
// products which cancels falls below the normal range. Alone, in blocks,
// after the last block and in place.
TEST(ComplexFloatDiv, FlushModeKeepsNormalResultsAccurate) {
  struct Case {
    CF a, b;
  };
  const Case cases[] = {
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
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("cDiv");
  ASSERT_NE(declared, nullptr);
  const CF na{1.5f, -0.25f}, nb{0.75f, 2.0f};
  for (const Case& c : cases) {
    vmtest::Magnitudes m;
    for (float part : {c.a.re, c.a.im, c.b.re, c.b.im}) m.add(part);
    for (int s = 0; s < 3; ++s) {
      const qor_vm::accuracy::Bound* bound = vmtest::bound_on(*declared, s, m);
      ASSERT_NE(bound, nullptr) << slot_name(s) << show(c.a) << show(c.b);
      const auto judge = [&](CF x, CF y, CF got, const char* where) {
        const qor_test::ComplexError e = qor_test::complex_error_binary(qor_test::Format::Float, got.re, got.im,
                                                                        x.re, x.im, y.re, y.im, mpc_div);
        if (!bound->by_pair) {
          EXPECT_LE(std::max(e.re, e.im), bound->ulps) << slot_name(s) << show(x) << show(y) << where;
        }
        EXPECT_LE(e.pair, bound->pair) << slot_name(s) << show(x) << show(y) << where << ": " << show(got);
      };
      for (size_t n : {size_t{1}, size_t{5}, size_t{16}, size_t{21}, size_t{40}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<CF> a(n, na), b(n, nb), r(n);
          a[at] = c.a;
          b[at] = c.b;
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_cDiv_ttab[s](static_cast<int32_t>(n), a.data(), b.data(), r.data());
          }
          judge(c.a, c.b, r[at], " apart");
          if (n > 1) judge(na, nb, r[at == 0 ? 1 : 0], " neighbour");
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_cDiv_ttab[s](static_cast<int32_t>(n), a.data(), b.data(), b.data());
          }
          judge(c.a, c.b, b[at], " in place");
        }
      }
    }
  }
}

// Under flush-to-zero every slot of the division keeps its declared bounds
// against MPC where the plain formula's intermediates would be flushed: a
// divisor's part of 2^510 and more (the reciprocal of u^2 + v^2 falls below
// the normal range) and operands so small that a sum of two products which
// cancels falls below it. Alone, in blocks, at the end of longer calls and
// in place.
TEST(ComplexDoubleDiv, FlushModeKeepsNormalResultsAccurate) {
  struct Case {
    CD a, b;
  };
  const Case cases[] = {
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
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("zDiv");
  ASSERT_NE(declared, nullptr);
  const CD na{1.5, -0.25}, nb{0.75, 2.0};
  for (const Case& c : cases) {
    vmtest::Magnitudes m;
    for (double part : {c.a.re, c.a.im, c.b.re, c.b.im}) m.add(part);
    for (int s = 0; s < 3; ++s) {
      const qor_vm::accuracy::Bound* bound = vmtest::bound_on(*declared, s, m);
      ASSERT_NE(bound, nullptr) << slot_name(s) << show(c.a) << show(c.b);
      const auto judge = [&](CD x, CD y, CD got, const char* where) {
        const qor_test::ComplexError e = qor_test::complex_error_binary(qor_test::Format::Double, got.re, got.im,
                                                                        x.re, x.im, y.re, y.im, mpc_div);
        if (!bound->by_pair) {
          EXPECT_LE(std::max(e.re, e.im), bound->ulps) << slot_name(s) << show(x) << show(y) << where;
        }
        EXPECT_LE(e.pair, bound->pair) << slot_name(s) << show(x) << show(y) << where << ": " << show(got);
      };
      for (size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{8}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<CD> a(n, na), b(n, nb), r(n);
          a[at] = c.a;
          b[at] = c.b;
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_zDiv_ttab[s](static_cast<int32_t>(n), a.data(), b.data(), r.data());
          }
          judge(c.a, c.b, r[at], " apart");
          if (n > 1) judge(na, nb, r[at == 0 ? 1 : 0], " neighbour");
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_zDiv_ttab[s](static_cast<int32_t>(n), a.data(), b.data(), a.data());
          }
          judge(c.a, c.b, a[at], " in place");
        }
      }
    }
  }
}
