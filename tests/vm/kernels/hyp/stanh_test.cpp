// Float hyperbolic tangent kernels: exact values (zeros, +-1 from 10 on,
// infinities), NaNs quieted, the interval boundaries, odd symmetry, the
// records against their stated rows and bounds, the frame, the registers,
// and accuracy over a strided sample of all floats.
#include "tests/support/error_measure.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/hyp/flush_checks.h"
#include "tests/support/nan_positions.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sTanh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("sTanh");

TEST(STanh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sTanh_ctab, 12.47f, 15.8f, 10.43f); }

TEST(STanh, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 0.0f, 0, "zeros keep their sign"},
      {-1, -0.0f, -0.0f, 0, ""},
      {-1, 10.0f, 1.0f, 0, "exactly 1 from 10 on"},
      {-1, -10.0f, -1.0f, 0, ""},
      {-1, 3e38f, 1.0f, 0, ""},
      {-1, INFINITY, 1.0f, 0, ""},
      {-1, -INFINITY, -1.0f, 0, ""},
      {-1, fbits(0x7F800123u), fbits(0x7FC00123u), 0, "a NaN comes back quiet"},
  };
  kchecks::check_anchors(slot, anchors, "");
  kchecks::check_anchors(slot,
                         {{0, 1e-40f, 1e-40f, 0, ""},
                          {1, -1e-40f, -1e-40f, 0, ""},
                          {2, 1e-40f, static_cast<float>(0.99983695112684901 * 1e-40f), 0, "b1 x"}},
                         "", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, 1e-40f, 0.0f, 0, ""}, {-1, -1e-40f, -0.0f, 0, ""}}, "", ZAM_DENORMALS_FLUSH);
}

// Every slot gives a NaN back quiet, payload and sign kept, wherever it stands.
TEST(STanh, NanInEveryPosition) {
  std::vector<float> nans;
  for (uint32_t nan : {0x7FA5A5A5u, 0xFFA5A5A5u, 0x7FC00000u, 0xFFC12345u}) nans.push_back(fbits(nan));
  for (int s = 0; s < 3; ++s)
    vmtest::check_nan_positions<float>(slot(s), nans, [](float x) { return vmtest::quieted(x); }, {0.75f}, slot_name(s));
}

TEST(STanh, Boundaries) {
  std::vector<float> args;
  for (float b = 1.0f / 32; b <= 8.0f; b *= 2)
    for (int m = 0; m < 16; ++m) around(args, b * (1 + m / 16.0f), 2);
  for (float b : {8.5f, 9.0f, 9.5f, 10.0f}) around(args, b, 2);
  check_accuracy(slot, args, mpfr_tanh, kBound, "sTanh boundaries", true);
}

TEST(STanh, OddBitForBit) { kchecks::check_symmetry(slot, 0x41300000u, 7919, true); }

// Each record follows tanh on its interval within the table's relative bound
// (long double references), the stated rows are kept, the last record is 1.
struct Table {
  const double* records;
  int width, degree, count;
  double bound;
  double first_binade;
  int per_binade;
};

double record_error(const Table& t, int k, long double lo, long double hi) {
  double worst = 0;
  for (int i = 0; i <= 200; ++i) {
    const long double y = lo + (hi - lo) * i / 200;
    if (y == 0) continue;
    long double p = t.records[k * t.width + t.degree];
    for (int f = t.degree - 1; f >= 0; --f) p = t.records[k * t.width + f] + y * p;
    worst = qor_test::max_error(worst, static_cast<double>(qor_test::relative_error(p, tanhl(y))));
  }
  return worst;
}

TEST(STanh, Records) {
  const Table tables[] = {
      {qor_vm::hyp_tables::tanh_s_ha_records, 8, 6, 27, 8e-10, 0.125, 4},
      {qor_vm::hyp_tables::tanh_s_la_records, 4, 3, 134, 3.3e-8, 1.0 / 32, 16},
      {qor_vm::hyp_tables::tanh_s_ep_records, 2, 1, 134, 1.96e-4, 1.0 / 32, 16},
  };
  for (const Table& t : tables) {
    double worst = record_error(t, 0, 0, t.first_binade);
    int k = 1;
    for (double b = t.first_binade; b < 8.0; b *= 2)
      for (int m = 0; m < t.per_binade; ++m, ++k)
        worst = qor_test::max_error(
            worst, record_error(t, k, b * (1 + m / double(t.per_binade)), b * (1 + (m + 1) / double(t.per_binade))));
    const int tail = t.count - 1 - k;  // equal pieces of [8, 10)
    for (int i = 0; i < tail; ++i, ++k)
      worst = qor_test::max_error(worst, record_error(t, k, 8 + 2.0 * i / tail, 8 + 2.0 * (i + 1) / tail));
    EXPECT_EQ(k, t.count - 1);
    EXPECT_LE(worst, t.bound) << t.count;
    EXPECT_EQ(t.records[k * t.width], 1.0);
    for (int f = 1; f < t.width; ++f) EXPECT_EQ(t.records[k * t.width + f], 0.0);
  }
  const double ha0[7] = {0,
                         1.0000000000965834,
                         -5.5761989111658212e-08,
                         -0.33332811536435064,
                         -0.00017871682066632896,
                         0.13610485446766843,
                         -0.019881317678173079};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(qor_vm::hyp_tables::tanh_s_ha_records[i], ha0[i]);
  const double la0[4] = {0, 1.0000000080972835, -3.8282289125186144e-06, -0.33309708258468135};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qor_vm::hyp_tables::tanh_s_la_records[i], la0[i]);
  EXPECT_EQ(qor_vm::hyp_tables::tanh_s_ep_records[0], 0.0);
  EXPECT_EQ(qor_vm::hyp_tables::tanh_s_ep_records[1], 0.99983695112684901);
  EXPECT_EQ(qor_vm::hyp_tables::tanh_s_ep_records[162], 0.36127027532201622);
  EXPECT_EQ(qor_vm::hyp_tables::tanh_s_ep_records[163], 0.4004727827826588);
}

const std::vector<float> kPool = {0.3f, -70.0f, 9.9f,  1.0f, -2.0f, 10.0f,  NAN,  -1.0f, 1e-30f, INFINITY, -0.5f,
                                  0.0f, 0.125f, -0.0f, 8.0f, 1e-8f, -25.0f, 0.6f, -8.0f, 3.5f,   0.2f,     0.05f};

TEST(STanh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(STanh, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1f, -0.6f, 3.0f, -30.0f}, {INFINITY, -INFINITY, NAN},
                                        slot_name(s));
}

// An infinity or a NaN in every position of arrays long enough for the
// whole blocks, at each start offset modulo 16 bytes, out of place and in
// place: +-1 or the NaN made quiet there, every other element accurate,
// nothing reported.
TEST(STanh, SpecialInLongArrays) {
  const float ordinary[] = {0.3f, -1.2f, 4.5f, -0.01f, 9.9f, 1.05f, -20.0f, 0.0f, 2.75f, -0.13f, 0.124f};
  alignas(64) float in[64], out[64];
  for (int s = 0; s < 3; ++s)
    for (int length : {16, 21, 37})
      for (int offset = 0; offset < 4; ++offset)
        for (float special : {INFINITY, -INFINITY, fbits(0xFFA5A5A5u)})
          for (int pos = 0; pos < length; ++pos)
            for (bool in_place : {false, true}) {
              float* x = in + offset;
              float* y = in_place ? x : out + offset;
              for (int i = 0; i < length; ++i) x[i] = i == pos ? special : ordinary[i % 11];
              Recording rec;
              slot(s)(length, x, y);
              const std::string where = std::string(slot_name(s)) + " length " + std::to_string(length) + " offset " +
                                        std::to_string(offset) + " pos " + std::to_string(pos) +
                                        (in_place ? " in place" : "");
              EXPECT_TRUE(reports().empty()) << where;
              for (int i = 0; i < length; ++i) {
                if (i == pos) {
                  const float want = std::isnan(special) ? fbits(0xFFE5A5A5u) : std::copysign(1.0f, special);
                  EXPECT_EQ(bits(y[i]), bits(want)) << where;
                } else {
                  EXPECT_LE(qor_test::ulp_error_unary(y[i], ordinary[i % 11], mpfr_tanh), kBound[s])
                      << where << " i " << i;
                }
              }
            }
}

TEST(STanh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

long double reference(long double x) { return tanhl(x); }

// Under the mode's flush-to-zero, normal arguments just above 2^-126 keep
// normal results within the declared bounds (the enhanced-performance
// polynomial's slope is a little under 1, so its value there would fall
// below the normal range), up to 2^-100 and past it.
TEST(STanh, FlushModeKeepsTinyResultsAccurate) {
  flush_checks::check_tiny_results_in_flush_mode(
      slot, {0x1p-126f, -0x1.000002p-126f, 0x1.0002p-126f, -0x1.0008p-126f, 0x1.000aacp-126f, 0x1.8p-120f,
             -0x1.fffffep-101f, 0x1p-100f, -0x1.000002p-100f},
      mpfr_tanh, kBound, 0.75f);
}

TEST(STanh, AccuracyStridedSample) {
  kchecks::sweep_float_slots(qor_zam_kernel_sTanh_ttab, reference, mpfr_tanh, kBound, "sTanh", 4099,
                             [](float x) { return !std::isnan(x); });
}

}  // namespace
