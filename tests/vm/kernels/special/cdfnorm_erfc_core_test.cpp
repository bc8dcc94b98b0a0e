// The scalar Phi and erfc routines: the cut-offs and special values bit for
// bit with their statuses, and accuracy against MPFR on both sides of every
// set boundary and across the whole range, subnormal results included.
#include "tests/vm/kernels/special/special_support.h"
#include "vm/kernels/special/special.h"

namespace {

using namespace spectest;

struct Case {
  int32_t (*routine)(const double*, double*);
  double x;
  double expected;
  int32_t status;
  const char* why;
};

TEST(CdfNormErfcCore, CutsAndSpecialValues) {
  const auto phi = qor_zam_kernel_dCdfNorm_callout;
  const auto erfc = qor_zam_kernel_dErfc_callout;
  const Case cases[] = {
      {phi, 0.0, 0.5, 0, "Phi(0)"},
      {phi, -0.0, 0.5, 0, ""},
      {phi, 0x1p-71, 0.5, 0, "0.5 + x rounds to 0.5"},
      {erfc, 0.0, 1.0, 0, ""},
      {erfc, -0x1p-75, 1.0, 0, ""},
      {phi, 8.2923610758135951, 1 - 0x1p-53, 0, "upper cut"},
      {phi, next_up(8.2923610758135951), 1.0, 0, ""},
      {phi, -38.485408335567335, 0x1p-1074, 0, "smallest subnormal"},
      {phi, next_down(-38.485408335567335), 0.0, ZAM_STATUS_UNDERFLOW, "underflow"},
      {phi, -37.519379347144501, dbits(0x000FFFFFFFFFFF8Bull), 0, "just below 2^-1022"},
      {erfc, -5.8635847487551676, 2.0, 0, "lower cut"},
      {erfc, next_up(-5.8635847487551676), 2 - 0x1p-52, 0, ""},
      {erfc, 27.226017111108366, 0.0, ZAM_STATUS_UNDERFLOW, "underflow cut"},
      {erfc, next_down(27.226017111108366), 0x1p-1074, 0, ""},
      {phi, INFINITY, 1.0, 0, ""},
      {phi, -INFINITY, 0.0, 0, ""},
      {erfc, INFINITY, 0.0, 0, ""},
      {erfc, -INFINITY, 2.0, 0, ""},
  };
  for (const Case& c : cases) {
    double y = -1;
    const int32_t status = c.routine(&c.x, &y);
    EXPECT_EQ(bits(y), bits(c.expected)) << c.x << " (" << c.why << ") got " << y;
    EXPECT_EQ(status, c.status) << c.x;
  }
  double y;
  const double above = -37.519379347144493;
  EXPECT_EQ(phi(&above, &y), 0);
  EXPECT_GE(y, 0x1p-1022) << "the next double above gives a normal result";
  for (auto routine : {phi, erfc}) {
    const double nan = dbits(0x7FF0000000000042ull);
    EXPECT_EQ(routine(&nan, &y), 0);
    EXPECT_EQ(bits(y), 0x7FF8000000000042ull);
  }
}

TEST(CdfNormErfcCore, Accuracy) {
  std::mt19937_64 rng(61);
  std::vector<double> phi_args = uniform<double>(rng, -38.49, 8.3, 2500);
  for (double v : log_uniform<double>(rng, -70, 3, 500, true)) phi_args.push_back(v);
  std::vector<double> erfc_args = uniform<double>(rng, -5.9, 27.23, 2500);
  for (double v : log_uniform<double>(rng, -70, 3, 500, true)) erfc_args.push_back(v);
  // Both sides of every set boundary y = 2^(k/4) - 1, and the subnormal cuts.
  for (int k = 1; k <= 21; ++k) {
    const double y = std::exp2(k / 4.0) - 1;
    around(phi_args, -y, 2);
    around(phi_args, y, 2);
    around(erfc_args, y, 2);
    around(erfc_args, -y, 2);
  }
  for (double x : {-37.519379347144501, -37.740265439842659, -38.4}) around(phi_args, x, 3);
  for (double x : {26.543258454250982, 26.699372268345602, 27.1}) around(erfc_args, x, 3);
  std::erase_if(phi_args,
                [](double x) { return x < -38.485408335567335 || x > 8.2923610758135951; });
  std::erase_if(erfc_args,
                [](double x) { return x < -5.8635847487551676 || x >= 27.226017111108366; });
  // erfc's set 3, expanded about 1.25 for y from 0.6818, loses up to an ulp
  // at the low end of its interval in the compensated steps (a range the
  // erfc kernel never hands to the routine); elsewhere both stay within half
  // an ulp.
  const struct {
    const char* name;
    int32_t (*routine)(const double*, double*);
    const std::vector<double>& args;
    qor_test::MpfrUnary f;
    double bound;
  } sets[] = {{"Phi", qor_zam_kernel_dCdfNorm_callout, phi_args, mpfr_phi, 0.502},
              {"erfc", qor_zam_kernel_dErfc_callout, erfc_args, mpfr_erfc_fast, 1.0}};
  for (const auto& s : sets) {
    qor_test::UlpRecord rec;
    for (double x : s.args) {
      double y;
      EXPECT_EQ(s.routine(&x, &y), 0) << x;
      rec.add(qor_test::ulp_error_unary(y, x, s.f), x);
    }
    std::printf("%s scalar core max ulp %.3f at %.17g\n", s.name, rec.max_error, rec.worst_x);
    EXPECT_LE(rec.max_error, s.bound) << s.name << " " << rec.describe();
  }
}

}  // namespace
