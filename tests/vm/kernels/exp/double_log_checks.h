// Checks the two double logarithms share, each given the family's slots:
// the caller's rounding (the enhanced-performance kernel follows it, the
// others round to nearest whatever it is), the x87 word a report of the
// enhanced-performance kernel sees, and every length and the in-place call
// over a pool that holds a pole, a NaN, a domain error, a subnormal and 1.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace vmtest {

inline constexpr double kInf = INFINITY;
// The NaN a double logarithm gives for an argument outside its domain.
inline const double kDefaultNaN = dbits(0xFFF8000000000000ull);

// The cost table of a family's three slots.
inline void check_double_log_cost_table(const float (&table)[3], float la, float ha, float ep) {
  EXPECT_EQ(table[0], la);
  EXPECT_EQ(table[1], ha);
  EXPECT_EQ(table[2], ep);
}

// An anchor of the double logarithms: the value expected for x (compared bit
// for bit) and the status its call reports.
struct LogAnchor {
  double x;
  double expected;
  int32_t status;
  const char* why = "";
};

inline void check_double_log_caller_rounding(Kernel<double> (*slot)(int)) {
  std::mt19937_64 rng(5);
  const std::vector<double> args = log_uniform<double>(rng, -100, 100, 1000, false);
  std::vector<std::vector<double>> nearest(3), toward_zero(3);
  for (int s = 0; s < 3; ++s) nearest[s] = run(slot(s), args);
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);
  for (int s = 0; s < 3; ++s) toward_zero[s] = run(slot(s), args);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(after & 0x6000u, 0x6000u) << "the caller's rounding comes back";
  EXPECT_EQ(nearest[0], toward_zero[0]);
  EXPECT_EQ(nearest[1], toward_zero[1]);
  EXPECT_NE(nearest[2], toward_zero[2]) << "the enhanced-performance kernel rounds as the caller";
}

inline uint16_t g_double_log_seen_x87 = 0;
inline int double_log_x87_callback(ZamErrorContext*) {
  g_double_log_seen_x87 = x87_control();
  return 0;
}

// The enhanced-performance kernel on a lone pole: its report sees the x87
// word at 53 bits, round to nearest, and the caller's 64 bits come back.
inline void check_double_log_ep_x87_word(Kernel<double> ep) {
  Recording rec;
  qor_zam_kernel_GetThreadState()->callback = double_log_x87_callback;
  const uint16_t saved = x87_control();
  set_x87_control(static_cast<uint16_t>((saved & 0xF0FF) | 0x0300));
  const double zero = 0.0;
  double y;
  ep(1, &zero, &y);
  const uint16_t after = x87_control();
  set_x87_control(saved);
  EXPECT_EQ(g_double_log_seen_x87 & 0x0F00, 0x0200);
  EXPECT_EQ(after & 0x0F00, 0x0300);
}

inline void check_double_log_lengths(Kernel<double> (*slot)(int)) {
  std::mt19937_64 rng(3);
  std::vector<double> pool = log_uniform<double>(rng, -1070, 1020, 17, false);
  pool[2] = 0.0;
  pool[5] = NAN;
  pool[9] = -3.0;
  pool[13] = 1e-310;
  pool[16] = 1.0;
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, {2, 9}, slot_name(s));
}

// Values known to about 16 digits: each through every slot, within the
// slot's bound of MPFR's logarithm (for the first `ulp_slots` slots, those
// whose bound is in ulps), within `ep_absolute` (enhanced performance) or
// 1e-12 of the quoted value, and without a report.
struct LogExtreme {
  double x, about;
};
template <size_t N>
inline void check_double_log_extremes(Kernel<double> (*slot)(int), const LogExtreme (&cases)[N],
                                      qor_test::MpfrUnary reference, const double (&bound)[3], int ulp_slots,
                                      double ep_absolute) {
  for (const LogExtreme& c : cases) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const double y = run_one(slot(s), c.x);
      if (s < ulp_slots) {
        EXPECT_LE(qor_test::ulp_error_unary(y, c.x, reference), bound[s]) << slot_name(s) << " " << c.x;
      }
      EXPECT_NEAR(y, c.about, s == 2 ? ep_absolute : 1e-12) << slot_name(s) << " " << c.x;
      EXPECT_TRUE(reports().empty());
    }
  }
}

// A subnormal under the flushing mode: the low-accuracy routine reads zero,
// a pole reported as such; the high-accuracy path scales before it tests and
// reports nothing. Gives the high-accuracy result.
inline double double_log_of_flushed_subnormal(Kernel<double> (*slot)(int), double sub) {
  Recording rec(ZAM_DENORMALS_FLUSH);
  EXPECT_EQ(run_one(slot(0), sub), -INFINITY);
  EXPECT_EQ(reports().size(), 1u);
  if (!reports().empty()) {
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING);
  }
  reports().clear();
  const double y = run_one(slot(1), sub);
  EXPECT_TRUE(reports().empty());
  return y;
}

}  // namespace vmtest
