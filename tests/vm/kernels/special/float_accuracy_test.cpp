// The float families against MPFR: random arguments over each family's
// range and subnormals, and the worst cases of the sweep over all floats
// (their error measured again in MPFR, at 200 bits, reproduces the sweep's
// figure from the long double references).
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

struct Family {
  const char* name;
  const ZamKernel_sErf* table;
  qor_test::MpfrUnary reference;
  double lo, hi;  // random arguments
};

// Each slot is held to the bound its family declares beside its kernels:
// ulps, or the relative error enhanced performance accepts instead.
vmtest::DeclaredMeasure declared(const Family& f, int slot) { return vmtest::declared_measure(f.name, slot); }
bool relative(const Family& f, int slot) { return declared(f, slot).kind == vmtest::DeclaredMeasure::kRelative; }

const Family kFamilies[] = {
    {"sCdfNormInv", qor_zam_kernel_sCdfNormInv_ttab, mpfr_phi_inverse, 0.0, 1.0},
    {"sErfInv", qor_zam_kernel_sErfInv_ttab, mpfr_erf_inverse, -1.0, 1.0},
    {"sErfcInv", qor_zam_kernel_sErfcInv_ttab, mpfr_erfc_inverse, 0.0, 2.0},
    {"sCdfNorm", qor_zam_kernel_sCdfNorm_ttab, mpfr_phi, -14.0, 5.5},
    {"sErf", qor_zam_kernel_sErf_ttab, mpfr_erf, -4.0, 4.0},
    {"sErfc", qor_zam_kernel_sErfc_ttab, mpfr_erfc_fast, -4.0, 10.0},
    {"sTGamma", qor_zam_kernel_sTGamma_ttab, mpfr_gamma, -42.0, 35.0},
    {"sLGamma", qor_zam_kernel_sLGamma_ttab, mpfr_lgamma_abs, -100.0, 100.0},
};

// The worst cases of the sweep over all floats, with the sweep's figure.
struct Worst {
  int family;  // index into kFamilies
  int slot;
  float x;
  double error;
};

const Worst kWorst[] = {
    {0, 0, 0.0263899118f, 2.845}, {0, 1, 0.309486061f, 0.5013}, {0, 2, 0.742237985f, 6.652e-5},
    {1, 0, 0.489630073f, 2.945},  {1, 1, 0.496548682f, 0.5014}, {1, 2, 0.484493107f, 6.655e-5},
    {2, 0, 0.254233271f, 2.983},  {2, 1, 0.251291901f, 0.5017}, {2, 2, 1.48450601f, 6.654e-5},
    {3, 0, -8.06004715f, 1.698},  {3, 1, -8.77465248f, 0.5373}, {3, 2, -8.49999809f, 2.029e-4},
    {4, 0, 0.00344431098f, 1.929}, {4, 1, 0.0136773456f, 0.7838}, {4, 2, 0.00390625186f, 2.547e-5},
    {5, 0, 8.24757957f, 2.085},   {5, 1, 8.37128544f, 0.5463},  {5, 2, 8.98613071f, 2.671e-4},
    {6, 1, -4.77255128e-07f, 0.5031}, {7, 1, 2.1332407f, 0.5087},
};

double error_of(float y, float x, qor_test::MpfrUnary f, bool relative) {
  if (!relative) return qor_test::ulp_error_unary(y, x, f, 200);
  const double ref = static_cast<double>(qor_test::reference_unary(static_cast<double>(x), f, 200));
  if (std::fabs(ref) < 0x1p-126) return 0;
  return std::fabs((static_cast<double>(y) - ref) / ref);
}

TEST(FloatAccuracy, RandomArgumentsAgainstMpfr) {
  std::mt19937_64 rng(141);
  for (const Family& f : kFamilies) {
    std::vector<float> x = uniform<float>(rng, f.lo, f.hi, 400);
    for (float v : log_uniform<float>(rng, -149, 0, 200, f.lo < 0)) x.push_back(v);
    std::erase_if(x, [&](float v) { return !(v > f.lo && v < f.hi); });
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const std::vector<float> out = run(f.table[s], x);
      qor_test::UlpRecord record;
      for (size_t i = 0; i < x.size(); ++i)
        record.add(error_of(out[i], x[i], f.reference, relative(f, s)), x[i]);
      std::printf("%s %s against MPFR: max %s %.4g at %.9g\n", f.name, slot_name(s), declared(f, s).unit(),
                  record.max_error, record.worst_x);
      EXPECT_LE(record.max_error, declared(f, s).bound)
          << f.name << " " << slot_name(s) << " " << record.describe();
    }
  }
}

TEST(FloatAccuracy, SweepWorstCasesInMpfr) {
  for (const Worst& w : kWorst) {
    const Family& f = kFamilies[w.family];
    Recording rec;
    const float y = run_one(f.table[w.slot], w.x);
    const double e = error_of(y, w.x, f.reference, relative(f, w.slot));
    std::printf("%s %s at %.9g: %.4g (sweep %.4g)\n", f.name, slot_name(w.slot), w.x, e, w.error);
    EXPECT_NEAR(e, w.error, w.error * 2e-3) << f.name << " " << slot_name(w.slot) << " " << w.x;
  }
}

}  // namespace
