// Every float through every slot of the float special-function kernels,
// against long double references. Built twice: as the opt-in sweep over all
// 2^32 floats (label `long`) and, with a stride, as a sample in the unit
// suite; both hold every slot to the bound its family declares.
// VMSPECIAL_SWEEP=name,name limits the families.
#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/vm/kernels/special/float_references.h"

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
    {"sCdfNormInv", qor_zam_kernel_sCdfNormInv_ttab, ref_phi_inv},
    {"sErfInv", qor_zam_kernel_sErfInv_ttab, ref_erf_inv},
    {"sErfcInv", qor_zam_kernel_sErfcInv_ttab, ref_erfc_inv},
    {"sCdfNorm", qor_zam_kernel_sCdfNorm_ttab, ref_phi},
    {"sErf", qor_zam_kernel_sErf_ttab, ref_erf},
    {"sErfc", qor_zam_kernel_sErfc_ttab, ref_erfc},
    {"sTGamma", qor_zam_kernel_sTGamma_ttab, ref_tgamma},
    {"sLGamma", qor_zam_kernel_sLGamma_ttab, ref_lgamma},
};

bool selected(const char* name) {
  const char* list = std::getenv("VMSPECIAL_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

// All three slots over every float whose index is a multiple of the stride,
// in chunks on a few threads; the reference is computed once per argument.
struct SlotWorst {
  double max_error[3] = {0, 0, 0};
  float at[3] = {0, 0, 0};
};

SlotWorst sweep_slots(const FloatFamily& f, const bool (&relative)[3], int slots, uint64_t stride, int threads) {
  std::vector<SlotWorst> worst(threads);
  std::vector<std::array<std::vector<float>, 3>> results(threads);
  for (auto& r : results)
    for (auto& v : r) v.resize(kFloatChunk);
  for_float_chunks(stride, threads, [&](int t, const float* a, int32_t count) {
    std::array<std::vector<float>, 3>& r = results[t];
    for (int s = 0; s < slots; ++s) f.table[s](count, a, r[s].data());
    for (int32_t i = 0; i < count; ++i) {
      const long double ref = f.reference(a[i]);
      for (int s = 0; s < slots; ++s) {
        const double err = relative[s] ? float_relative_error(r[s][i], ref) : float_ulps(r[s][i], ref);
        if (err > worst[t].max_error[s]) {
          worst[t].max_error[s] = err;
          worst[t].at[s] = a[i];
        }
      }
    }
  });
  SlotWorst all;
  for (const SlotWorst& w : worst)
    for (int s = 0; s < 3; ++s)
      if (w.max_error[s] > all.max_error[s]) {
        all.max_error[s] = w.max_error[s];
        all.at[s] = w.at[s];
      }
  return all;
}

TEST(FloatSweep, EverySlot) {
  for (const FloatFamily& f : kFamilies) {
    if (!selected(f.name)) continue;
    // A family with one kernel in every slot is swept once.
    const bool one_kernel = f.table[0] == f.table[1] && f.table[1] == f.table[2];
    DeclaredMeasure declared[3];
    bool relative[3];
    for (int s = 0; s < 3; ++s) {
      declared[s] = declared_measure(f.name, s);
      ASSERT_NE(declared[s].kind, DeclaredMeasure::kAbsolute) << f.name << " " << slot_name(s);
      relative[s] = declared[s].kind == DeclaredMeasure::kRelative;
    }
    const SlotWorst worst =
        sweep_slots(f, relative, one_kernel ? 1 : 3, QOR_SPECIAL_SWEEP_STRIDE, QOR_SPECIAL_SWEEP_THREADS);
    for (int s = 0; s < (one_kernel ? 1 : 3); ++s) {
      std::printf("%s %s stride %d: max %s %.4g at %.9g\n", f.name,
                  one_kernel ? "all slots" : slot_name(s), QOR_SPECIAL_SWEEP_STRIDE,
                  declared[s].unit(), worst.max_error[s], worst.at[s]);
      EXPECT_LE(worst.max_error[s], declared[s].bound)
          << f.name << " " << slot_name(s) << " at " << worst.at[s];
    }
  }
}

}  // namespace
