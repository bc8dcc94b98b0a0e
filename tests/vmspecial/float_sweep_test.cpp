// Every float through every slot of the float special-function kernels,
// against long double references. Built twice: as the opt-in sweep over all
// 2^32 floats (label `long`) and, with a stride, as a sample in the unit
// suite; both check the maxima the full sweep recorded.
// VMSPECIAL_SWEEP=name,name limits the families.
#include <cstdlib>
#include <string>

#include "tests/vmspecial/float_references.h"

#ifndef QOR_SPECIAL_SWEEP_STRIDE
#define QOR_SPECIAL_SWEEP_STRIDE 1
#endif
#ifndef QOR_SPECIAL_SWEEP_THREADS
#define QOR_SPECIAL_SWEEP_THREADS 4
#endif

namespace {

using namespace spectest;
using namespace vmtest;

const FloatFamily kFamilies[] = {
    {"sCdfNormInv", qor_zam_kernel_sCdfNormInv_ttab, ref_phi_inv, {2.7, 0.5, 7e-5}, {false, false, true}},
    {"sErfInv", qor_zam_kernel_sErfInv_ttab, ref_erf_inv, {3.0, 0.5, 6.7e-5}, {false, false, true}},
    {"sErfcInv", qor_zam_kernel_sErfcInv_ttab, ref_erfc_inv, {3.0, 0.5, 6.7e-5}, {false, false, true}},
    {"sCdfNorm", qor_zam_kernel_sCdfNorm_ttab, ref_phi, {1.7, 0.5, 2e-4}, {false, false, true}},
    {"sErf", qor_zam_kernel_sErf_ttab, ref_erf, {3.0, 1.0, 1e-4}, {false, false, true}},
    {"sErfc", qor_zam_kernel_sErfc_ttab, ref_erfc, {3.0, 1.0, 3.0}, {false, false, false}},
    {"sTGamma", qor_zam_kernel_sTGamma_ttab, ref_tgamma, {0.6, 0.6, 0.6}, {false, false, false}},
    {"sLGamma", qor_zam_kernel_sLGamma_ttab, ref_lgamma, {1.0, 1.0, 1.0}, {false, false, false}},
};

bool selected(const char* name) {
  const char* list = std::getenv("VMSPECIAL_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

TEST(FloatSweep, EverySlot) {
  for (const FloatFamily& f : kFamilies) {
    if (!selected(f.name)) continue;
    // A family with one kernel in every slot is swept once.
    const bool one_kernel = f.table[0] == f.table[1] && f.table[1] == f.table[2];
    for (int s = one_kernel ? 1 : 0; s < (one_kernel ? 2 : 3); ++s) {
      const bool relative = f.relative[s];
      const FloatSweepResult worst = sweep_floats(
          f.table[s],
          [&](float x, float y) {
            const long double ref = f.reference(x);
            return relative ? float_relative_error(y, ref) : float_ulp_error(y, ref);
          },
          QOR_SPECIAL_SWEEP_STRIDE, QOR_SPECIAL_SWEEP_THREADS);
      std::printf("%s %s stride %d: max %s %.4g at %.9g\n", f.name, slot_name(s),
                  QOR_SPECIAL_SWEEP_STRIDE, relative ? "relative error" : "ulp", worst.max_error,
                  worst.at);
      EXPECT_LE(worst.max_error, f.bound[s]) << f.name << " " << slot_name(s) << " at " << worst.at;
    }
  }
}

}  // namespace
