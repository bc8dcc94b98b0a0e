// Double inverse normal distribution kernels: anchors with statuses, the
// symmetry about 1/2, reporting order against the block's stores, the
// caller's control register, lengths and in-place calls, and accuracy per
// slot against MPFR.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

// Reaches the three kernels of one table through slot, which the tests either call with s from 0
// to 2 or pass whole to a shared checker. Fixed anchors pin poles, domain errors and the switch to
// the tail core, and the symmetry test compares the kernels with themselves and needs no
// reference. Further tests cover reporting, the control register and call lengths, and the last
// one measures errors against MPFR.
Kernel<double> slot(int s) { return qor_zam_kernel_dCdfNormInv_ttab[s]; }

constexpr double kInf = INFINITY;
// One bit per slot, 1 << s, so LA | HA = 3 selects slots 0 and 1 and leaves out slot 2.
constexpr unsigned LA = 1, HA = 2, EP = 4;

TEST(DCdfNormInv, CostTable) {
  expect_costs(qor_zam_kernel_dCdfNormInv_ctab, 24.35f, 34.95f, 13.47f);
}

TEST(DCdfNormInv, Anchors) {
  // One double below 2^-54 all slots must give the same value, while at 2^-54 itself EP has an
  // anchor of its own.
  const double below_central = next_down(0x1p-54);
  check_anchors<double>(
      slot,
      {
          {kAllSlots, 0.5, 0.0, 0, 0, "q = 1 takes row 0 at z = 0"},
          {kAllSlots, 0.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -0.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, 1.0, kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -1e-300, NAN, ZAM_STATUS_ERRDOM, 0, "below 0"},
          {kAllSlots, 1.0000000000000002, NAN, ZAM_STATUS_ERRDOM, 0, "above 1"},
          {kAllSlots, kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, "NaN is not reported"},
          {LA, 1 - 0x1p-53, 8.209536151601387, 0, 2.3, "largest argument below 1"},
          {HA, 1 - 0x1p-53, 8.209536151601387, 0, 0, ""},
          {EP, 1 - 0x1p-53, 8.209536148511955, 0, 4e7, "relative 1e-8"},
          {LA, 0x1p-54, -8.292361075813595, 0, 2.3, "smallest central argument"},
          {HA, 0x1p-54, -8.292361075813595, 0, 0, ""},
          {EP, 0x1p-54, -8.292361072752733, 0, 0, "from the reference last row"},
          {kAllSlots, below_central, -8.292361075813595, 0, 0, "the tail core"},
          {LA | HA, 0.975, 1.959963984540054, 0, 8, "to 15 digits"},
          {kAllSlots, 0x1p-1074, -38.467405617144344, 0, 0, "smallest subnormal"},
      },
      "vdCdfNormInv");
  // The default NaN of the domain errors; a NaN argument comes back quiet.
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(s), 2.0)), 0xFFF8000000000000ull) << slot_name(s);
    // Quieting sets bit 51 only, so the payload 0x123 has to survive.
    EXPECT_EQ(bits(run_one(slot(s), dbits(0x7FF0000000000123ull))), 0x7FF8000000000123ull);
  }
}

// For 1/2 < p < 1 with 1 - p in the central range, x(1 - p) = -x(p) exactly.
TEST(DCdfNormInv, SymmetricAboutOneHalf) {
  std::mt19937_64 rng(21);
  std::vector<double> p = uniform<double>(rng, 0.5, 1.0, 400);
  for (double v : log_uniform<double>(rng, -54, -1, 400, false)) p.push_back(1.0 - v);
  std::vector<double> q(p.size());
  // Taken from the stored p and not from v: 1.0 - v may have rounded, but for p in [0.5, 1] this
  // subtraction is exact.
  for (size_t i = 0; i < p.size(); ++i) q[i] = 1.0 - p[i];
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> a = run(slot(s), p), b = run(slot(s), q);
    for (size_t i = 0; i < p.size(); ++i) {
      // A small v can round p up to 1.0, as v = 2^-54 does; q is then 0, outside the central
      // range, and the pair is skipped.
      if (q[i] >= 0x1p-54) {
        EXPECT_EQ(bits(a[i]), bits(-b[i])) << slot_name(s) << " p=" << p[i];
      }
    }
  }
}

TEST(DCdfNormInv, ReportsBeforeTheBlockIsStored) {
  // Eleven values split as 8 + 2 + 1, which gives the block starts {0, 8, 10} below. The first
  // call takes only eight, so its reports at 2, 5 and 7 all belong to the block from 0.
  const std::vector<double> ordinary = {0.1, 0.7, 0.3, 0.9, 0.2, 0.6, 0.4, 0.05, 0.8, 0.35, 0.45};
  for (int s = 0; s < 3; ++s) {
    check_reports_before_store(slot(s), std::vector<double>(ordinary.begin(), ordinary.begin() + 8),
                               {2, 5, 7}, 0.0, {0}, slot_name(s));
    // After the block of eight, blocks of two and one.
    check_reports_before_store(slot(s), ordinary, {8, 10}, 1.0, {0, 8, 10}, slot_name(s));
    check_in_place_argument(slot(s), 1.0, kInf);
  }
}

TEST(DCdfNormInv, CallbackReplacesResult) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    replace_results() = true;
    replacement() = 42.0;
    // The pole 0.0 and the domain error 3.0 are the two reports, so both get 42. The 1e-30 lies
    // below 2^-54 (about 5.6e-17) and is not reported, so it must keep the kernel's own result.
    const std::vector<double> out = run(slot(s), {0.3, 0.0, 0.7, 3.0, 1e-30});
    EXPECT_EQ(out[1], 42.0);
    EXPECT_EQ(out[3], 42.0);
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_EQ(out[0], run_one(slot(s), 0.3));
    EXPECT_EQ(out[4], run_one(slot(s), 1e-30));
  }
}

TEST(DCdfNormInv, CallersControlRegister) {
  std::mt19937_64 rng(22);
  const std::vector<double> ordinary = uniform<double>(rng, 1e-6, 1.0, 64);
  // 0.0 and 2.0 bring in a pole and a domain error; the ordinary values start at 1e-6, well above
  // the tail switch.
  for (int s = 0; s < 3; ++s) check_caller_csr(slot(s), 0.0, 2.0, ordinary);
}

TEST(DCdfNormInv, LengthsAndInPlace) {
  std::mt19937_64 rng(23);
  std::vector<double> pool = uniform<double>(rng, 0.0, 1.0, 17);
  pool[1] = 1e-30;  // tail core
  pool[4] = 0.0;
  pool[9] = NAN;
  pool[13] = 1.5;
  // Only the pole at 4 and the 1.5 at 13 are listed as reporting; the tail argument and the NaN
  // are not.
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {4, 13}, slot_name(s));
}

TEST(DCdfNormInv, Accuracy) {
  std::mt19937_64 rng(24);
  std::vector<double> p = log_uniform<double>(rng, -54, -1, 1000, false);
  for (double v : log_uniform<double>(rng, -54, -1, 600, false)) p.push_back(1.0 - v);
  for (double v : uniform<double>(rng, 0.0, 1.0, 600)) p.push_back(v);
  // Both sides of interval and binade boundaries of q, and of the tail switch.
  for (int e = -54; e <= -1; e += 3)
    for (double m : {1.0, 1.25, 1.5, 1.75}) around(p, std::ldexp(m, e), 1);
  around(p, 0.5, 3);
  around(p, 0x1p-54, 3);
  const References refs(p, mpfr_phi_inverse);
  // For slot 2, 7e7 ulps amount to a relative error between about 7.8e-9 and 1.6e-8, so the
  // relative check at 7.3e-9 below is the tighter one.
  const double bound[3] = {2.3, 0.51, 7e7};
  check_slots(slot, p, refs, bound, "dCdfNormInv");
  check_relative_error(slot(2), p, refs, 7.3e-9, "dCdfNormInv EP");
}

}  // namespace
