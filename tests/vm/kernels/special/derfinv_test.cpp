// Double inverse error function kernels: anchors with statuses, the tiny
// path (also under flush-to-zero), oddness, the in-place calls of the
// distributions, reporting order, lengths, and accuracy per slot against
// MPFR.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

// The masks LA, HA and EP follow the slot numbers as 1 shifted left by s, so EP = 4 stands for
// slot 2, the enhanced-performance kernel.
Kernel<double> slot(int s) { return qor_zam_kernel_dErfInv_ttab[s]; }

constexpr double kInf = INFINITY;
constexpr unsigned LA = 1, HA = 2, EP = 4;

// Pins the cost table to three declared figures; changing an entry there means changing it here
// too.
TEST(DErfInv, CostTable) {
  expect_costs(qor_zam_kernel_dErfInv_ctab, 24.58f, 39.58f, 10.51f);
}

TEST(DErfInv, Anchors) {
  // The number before each note is the tolerance. The enhanced-performance row allows 6e7 because
  // results in [4, 8) have an ulp of 2^-50: a relative error of 7.5e-9 at 5.86 is about 4.4e-8, or
  // 5e7 ulps. The argument 1 - 2^-53 is the largest double below 1, so y = 2^-53 is the bottom
  // edge of the last table interval.
  check_anchors<double>(
      slot,
      {
          {kAllSlots, 0.0, 0.0, 0, 0, "zeros give themselves"},
          {kAllSlots, -0.0, -0.0, 0, 0, ""},
          {kAllSlots, 1.0, kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -1.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, 1.0000000000000002, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -1.0000000000000002, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, "not reported"},
          {LA | HA, 1 - 0x1p-53, 5.8635847487551676, 0, 1.0, "interval 211, y = 2^-53"},
          {LA | HA, -(1 - 0x1p-53), -5.8635847487551676, 0, 1.0, ""},
          {EP, 1 - 0x1p-53, 5.8635847487551676, 0, 6e7, "relative 7.5e-9"},
      },
      "vdErfInv");
  // Comparing bits pins the sign and payload, which a plain NaN test would not see. A domain error
  // gives the quiet NaN with its sign bit set, while a signaling NaN comes back with only its
  // quiet bit added and the payload 0x123 kept.
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(s), 2.0)), 0xFFF8000000000000ull) << slot_name(s);
    EXPECT_EQ(bits(run_one(slot(s), dbits(0x7FF0000000000123ull))), 0x7FF8000000000123ull);
  }
}

// (sqrt(pi)/2) x rounded once, to the subnormal grid where it falls there,
// also when the mode asks for flush-to-zero; the enhanced-performance kernel
// multiplies by the double nearest sqrt(pi)/2 for |x| <= 2^-54.
TEST(DErfInv, TinyArguments) {
  mpfr_t c, v;
  mpfr_inits2(300, c, v, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(c, MPFR_RNDN);
  mpfr_sqrt(c, c, MPFR_RNDN);
  mpfr_div_2ui(c, c, 1, MPFR_RNDN);
  std::mt19937_64 rng(41);
  std::vector<double> tiny = log_uniform<double>(rng, -1074, -54, 300, true);
  // These points guarantee the boundary cases whatever the random draw holds: the smallest normal
  // number with both signs, the smallest subnormal, and two neighbours at 2^-766.
  for (double x :
       {0x1p-1022, -0x1p-1022, 0x1p-1074, 1e-300, 0x1p-766, next_down(0x1p-766), 0x1p-60})
    tiny.push_back(x);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (double x : tiny) {
      for (int s = 0; s < 2; ++s) {
        Recording rec(denormals);
        const double y = run_one(slot(s), x);
        // Flushing applies to subnormal arguments, with their sign kept. 2^-1022 itself is still
        // normal, so it goes on to the accuracy check below.
        if (denormals == ZAM_DENORMALS_FLUSH && std::fabs(x) < 0x1p-1022) {
          EXPECT_EQ(bits(y), bits(std::copysign(0.0, x))) << "a subnormal argument reads as zero";
          continue;
        }
        // The linear term is reference enough here: the next term of the series is smaller by
        // about (pi/12) x^2, which is under 2^-109 at |x| = 2^-54. The bound of 0.51 ulp therefore
        // demands practically a correctly rounded result.
        EXPECT_LE(qor_test::ulp_error_unary(y, x,
                                            [](mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t) {
                                              mpfr_t k;
                                              mpfr_init2(k, 300);
                                              mpfr_const_pi(k, MPFR_RNDN);
                                              mpfr_sqrt(k, k, MPFR_RNDN);
                                              mpfr_div_2ui(k, k, 1, MPFR_RNDN);
                                              const int t = mpfr_mul(r, k, a, MPFR_RNDN);
                                              mpfr_clear(k);
                                              return t;
                                            }),
                  0.51)
            << slot_name(s) << " x=" << x;
        EXPECT_TRUE(reports().empty());
      }
      // Slot 2 is held to exact equality with one double multiplication, so a second rounding or a
      // different constant would show. It is checked with denormals kept only.
      Recording rec(ZAM_DENORMALS_KEEP);
      EXPECT_EQ(run_one(slot(2), x), x * 0.886226925452758) << x;
    }
  }
  // The subnormal results of 2^-1022 under both modes.
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    // The exact value is about 0.886 * 2^-1022, below the smallest normal number. The strict
    // bounds on both sides show that the result was neither flushed to zero nor rounded up to
    // 2^-1022.
    Recording rec(denormals);
    const double y = run_one(slot(1), 0x1p-1022);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, 0x1p-1022);
  }
  mpfr_clears(c, v, static_cast<mpfr_ptr>(nullptr));
}

// A subnormal result raises the underflow flag alone; the caller sees it when
// the kernel did not have to load MXCSR (round to nearest, no flushing).
TEST(DErfInv, UnderflowFlag) {
  // The mask 0xE040 covers flush-to-zero, the two rounding bits and denormals-are-zero. With these
  // and the sticky flags cleared, a flag seen after the call was raised during it.
  const uint32_t base = csr() & ~(kFlagsMask | 0xE040u);
  for (int s = 0; s < 2; ++s) {
    Recording rec(ZAM_DENORMALS_KEEP);
    const double x = 0x1p-1022;
    double y;
    const uint32_t after = under_csr(base, [&] { slot(s)(1, &x, &y); });
    EXPECT_NE(after & 0x10u, 0u) << slot_name(s) << " underflow";
    EXPECT_EQ(after & (kInvalidFlag | kDivideByZeroFlag), 0u) << slot_name(s);
  }
}

// Each slot is compared with itself on negated arguments, bit for bit, so even a last-place
// difference between the signs fails.
TEST(DErfInv, Odd) {
  std::mt19937_64 rng(42);
  std::vector<double> x = uniform<double>(rng, 0.0, 1.0, 300);
  // Subtracting from 1 crowds points towards the pole, where 1 - |x| is small, and the next line
  // does the same towards zero.
  for (double v : log_uniform<double>(rng, -53, -1, 300, false)) x.push_back(1.0 - v);
  for (double v : log_uniform<double>(rng, -1074, -1, 300, false)) x.push_back(v);
  std::vector<double> m(x.size());
  for (size_t i = 0; i < x.size(); ++i) m[i] = -x[i];
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<double> a = run(slot(s), x), b = run(slot(s), m);
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_EQ(bits(a[i]), bits(-b[i])) << slot_name(s) << " " << x[i];
  }
}

// The distributions call slots 1 (with n = 1) and 2 in place under the
// denormal field 0x140000: the same results as out-of-place calls.
TEST(DErfInv, InPlaceCallsOfTheDistributions) {
  std::mt19937_64 rng(43);
  const std::vector<double> u = uniform<double>(rng, -1.0, 1.0, 37);
  check_distribution_call(slot(1), u, true, "slot 1, n = 1");
  check_distribution_call(slot(2), u, false, "slot 2");
}

TEST(DErfInv, ReportsBeforeTheBlockIsStored) {
  // 16-byte aligned arguments: no head, blocks of eight, then pairs.
  std::vector<double> ordinary = {0.1, -0.7, 0.3, 0.9, -0.2, 0.6, 0.4, 0.05, 0.8, 0.35, -0.45};
  // Eight arguments make one block starting at 0. Eleven make that block, a pair at 8 and a single
  // element at 10, which is the list {0, 8, 10}. The value 1.0 reports a pole and -2.0 a domain
  // error, so both kinds of report are tried.
  for (int s = 0; s < 3; ++s) {
    check_reports_before_store(slot(s), std::vector<double>(ordinary.begin(), ordinary.begin() + 8),
                               {1, 4, 7}, 1.0, {0}, slot_name(s));
    check_reports_before_store(slot(s), ordinary, {8, 9, 10}, -2.0, {0, 8, 10}, slot_name(s));
    check_in_place_argument(slot(s), -1.0, -kInf);
  }
}

// Only positions 3 (the pole) and 11 (outside the domain) are expected to report. The tiny value,
// the NaN and the zero are special too but must stay silent.
TEST(DErfInv, LengthsAndInPlace) {
  std::mt19937_64 rng(44);
  std::vector<double> pool = uniform<double>(rng, -1.0, 1.0, 17);
  pool[0] = 1e-300;
  pool[3] = 1.0;
  pool[6] = NAN;
  pool[11] = -5.0;
  pool[16] = 0.0;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {3, 11}, slot_name(s));
}

TEST(DErfInv, Accuracy) {
  std::mt19937_64 rng(45);
  std::vector<double> x = uniform<double>(rng, -1.0, 1.0, 800);
  // The sign of v moves to the result, so the points gather near both 1 and -1.
  for (double v : log_uniform<double>(rng, -53, -1, 800, true))
    x.push_back(std::copysign(1.0 - std::fabs(v), v));
  for (double v : log_uniform<double>(rng, -52, 0, 400, true)) x.push_back(v);
  // The values 1, 1.25, 1.5 and 1.75 times 2^e are where the four table intervals of each binade
  // of 1 - |x| meet, so both rows next to an edge are tried.
  for (int e = -53; e <= -1; e += 3)
    for (double m : {1.0, 1.25, 1.5, 1.75}) around(x, 1.0 - std::ldexp(m, e), 1);
  around(x, 0x1p-53 * (1 + 0x1p-20), 2);
  around(x, 0.5, 2);
  // Stepping around a point close to 1 can land on 1 itself, which has no finite reference. The
  // filter must run before the references are built, since they are matched to x by position.
  std::erase_if(x, [](double v) { return !(std::fabs(v) < 1.0); });
  const References refs(x, mpfr_erf_inverse);
  const double bound[3] = {2.5, 0.6, 7e7};
  check_slots(slot, x, refs, bound, "dErfInv");
  // This is the tighter test for slot 2. 7.5e-9 is at most 6.8e7 ulps, so it fits under the bound
  // of 7e7, but just above a power of two 7e7 ulps would let through a relative error of 1.5e-8.
  check_relative_error(slot(2), x, refs, 7.5e-9, "dErfInv EP");
}

}  // namespace
