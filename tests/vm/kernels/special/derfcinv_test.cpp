// Double inverse complementary error function kernels: anchors with
// statuses, the symmetry about 1, reporting order, the caller's control
// register, lengths, and accuracy per slot against MPFR.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<double> slot(int s) { return qor_zam_kernel_dErfcInv_ttab[s]; }

constexpr double kInf = INFINITY;
// One bit per slot, 1 << s, so an anchor row can name the slots it holds for; EP is slot 2.
constexpr unsigned LA = 1, HA = 2, EP = 4;

TEST(DErfcInv, CostTable) {
  expect_costs(qor_zam_kernel_dErfcInv_ctab, 24.6f, 34.57f, 13.84f);
}

TEST(DErfcInv, Anchors) {
  // The fifth field of a row is the error allowed in ulps. Near 5.8 an ulp is 2^-50, so the 7e7
  // given to EP is about 6.2e-8, or 1e-8 relative. The rows at 0x1p-53 and just below it straddle
  // the change from the central formula to the tail: EP has its own coarser value on the first and
  // shares the other slots' value on the second.
  check_anchors<double>(
      slot,
      {
          {kAllSlots, 1.0, -0.0, 0, 0, "w = +0 times the negative row-0 constant"},
          {kAllSlots, 0.0, kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -0.0, kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, 2.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -1e-300, NAN, ZAM_STATUS_ERRDOM, 0, "below 0"},
          {kAllSlots, 2.0000000000000004, NAN, ZAM_STATUS_ERRDOM, 0, "above 2"},
          {kAllSlots, kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, "not reported"},
          {LA, 0x1p-53, 5.8635847487551676, 0, 2.0, "smallest central argument"},
          {HA, 0x1p-53, 5.8635847487551676, 0, 0, ""},
          {EP, 0x1p-53, 5.8635847465908135, 0, 0, "from the reference last row"},
          {kAllSlots, next_down(0x1p-53), 5.8635847487551676, 0, 0, "the tail core"},
          {LA, 2 - 0x1p-52, -5.805018683193454, 0, 2.0, "largest argument below 2"},
          {HA, 2 - 0x1p-52, -5.805018683193453, 0, 1.0, ""},
          {EP, 2 - 0x1p-52, -5.805018681008896, 0, 7e7, "relative 1e-8"},
          {LA, 0.5, 0.4769362762044699, 0, 2.0, ""},
          {HA, 0.5, 0.4769362762044699, 0, 1.0, ""},
          {kAllSlots, 0x1p-1074, 27.21329321081295, 0, 0, "smallest subnormal"},
      },
      "vdErfcInv");
  // Compared as bits because a NaN equals nothing, itself included, and the sign bit matters here:
  // a domain error gives the negative quiet NaN with an empty payload.
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(s), 3.0)), 0xFFF8000000000000ull) << slot_name(s);
  }
}

// For 1 < x < 2 with 2 - x in the central range, y(2 - x) = -y(x) exactly.
TEST(DErfcInv, SymmetricAboutOne) {
  std::mt19937_64 rng(31);
  std::vector<double> x = uniform<double>(rng, 1.0, 2.0, 400);
  for (double v : log_uniform<double>(rng, -53, 0, 400, false)) x.push_back(2.0 - v);
  std::vector<double> m(x.size());
  // Exact for x in [1, 2], so m is the true mirror image of x even where 2.0 - v was rounded.
  for (size_t i = 0; i < x.size(); ++i) m[i] = 2.0 - x[i];
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> a = run(slot(s), x), b = run(slot(s), m);
    for (size_t i = 0; i < x.size(); ++i) {
      // A v close to 2^-53 can round x up to 2, which makes m zero; that pair sits on the poles,
      // not in the central range, and is skipped.
      if (m[i] >= 0x1p-53 && x[i] < 2.0) {
        EXPECT_EQ(bits(a[i]), bits(-b[i])) << slot_name(s) << " x=" << x[i];
      }
    }
  }
}

TEST(DErfcInv, ReportsBeforeTheBlockIsStored) {
  const std::vector<double> ordinary = {0.1, 1.7, 0.3, 1.9, 0.2, 1.6, 0.4, 0.05, 1.8, 0.35, 0.45};
  for (int s = 0; s < 3; ++s) {
    // Eight elements form a single block, so all three poles are reported before anything is
    // stored.
    check_reports_before_store(slot(s), std::vector<double>(ordinary.begin(), ordinary.begin() + 8),
                               {0, 3, 6}, 2.0, {0}, slot_name(s));
    // Eleven elements split into a block of eight, a pair at 8 and a last element at 10, which
    // puts one domain error in each part of the tail.
    check_reports_before_store(slot(s), ordinary, {8, 10}, -1.0, {0, 8, 10}, slot_name(s));
    check_in_place_argument(slot(s), 0.0, kInf);
  }
}

TEST(DErfcInv, CallersControlRegister) {
  std::mt19937_64 rng(32);
  const std::vector<double> ordinary = uniform<double>(rng, 1e-6, 2.0, 64);
  for (int s = 0; s < 3; ++s) check_caller_csr(slot(s), 0.0, 3.0, ordinary);
}

TEST(DErfcInv, LengthsAndInPlace) {
  std::mt19937_64 rng(33);
  std::vector<double> pool = uniform<double>(rng, 0.0, 2.0, 17);
  pool[2] = 1e-40;
  pool[5] = 2.0;
  pool[8] = NAN;
  pool[14] = -3.0;
  // Only the pole at 5 and the domain error at 14 are reported; the NaN at 8 and the tail argument
  // 1e-40 at 2 are not.
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {5, 14}, slot_name(s));
}

TEST(DErfcInv, Accuracy) {
  std::mt19937_64 rng(34);
  std::vector<double> x = log_uniform<double>(rng, -53, 0, 1000, false);
  // Starts at 2^-52, the spacing of doubles just below 2, so that 2.0 - v stays below the pole.
  for (double v : log_uniform<double>(rng, -52, 0, 600, false)) x.push_back(2.0 - v);
  for (double v : uniform<double>(rng, 0.0, 2.0, 600)) x.push_back(v);
  for (int e = -53; e <= -1; e += 3)
    for (double m : {1.0, 1.25, 1.5, 1.75}) around(x, std::ldexp(m, e), 1);
  around(x, 1.0, 3);
  // Both sides of the switch between the central formula and the tail.
  around(x, 0x1p-53, 3);
  const References refs(x, mpfr_erfc_inverse);
  const double bound[3] = {2.0, 0.51, 7e7};
  // For EP the relative check that follows is the tighter one: 7e7 ulps are at least 7e7 * 2^-53,
  // about 7.8e-9, against 7.4e-9.
  check_slots(slot, x, refs, bound, "dErfcInv");
  check_relative_error(slot(2), x, refs, 7.4e-9, "dErfcInv EP");
}

}  // namespace
