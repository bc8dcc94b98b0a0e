// All 2^32 float arguments through every slot of the float kernels, against
// long double references (64-bit significands: the error of the reference is
// far below the resolution that matters for float results). Opt-in: label
// `long`; the unit tests run a strided sample of the same set.
#include <cfloat>
#include <cstdlib>
#include <string>
#include <cmath>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

struct Sweep {
  const char* name;
  const ZamKernel_sExp* table;
  long double (*reference)(long double);
};

long double ref_exp(long double x) { return expl(x); }
long double ref_log(long double x) { return logl(x); }
long double ref_expm1(long double x) { return expm1l(x); }
long double ref_log1p(long double x) { return log1pl(x); }
long double ref_log10(long double x) { return log10l(x); }

// Each slot is held to the bound its family declares beside its kernels.
// VMEXP_SWEEP=name,name runs only those.
const Sweep kSweeps[] = {
    {"sExp", qor_zam_kernel_sExp_ttab, ref_exp},
    {"sLn", qor_zam_kernel_sLn_ttab, ref_log},
    {"sExpm1", qor_zam_kernel_sExpm1_ttab, ref_expm1},
    {"sLog1p", qor_zam_kernel_sLog1p_ttab, ref_log1p},
    {"sLog10", qor_zam_kernel_sLog10_ttab, ref_log10},
};

bool selected(const char* name) {
  const char* list = std::getenv("VMEXP_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

TEST(FloatSweep, AllFloats) {
  for (const Sweep& sw : kSweeps) {
    if (!selected(sw.name)) continue;
    for (int s = 0; s < 3; ++s) {
      const FloatSweepResult worst = sweep_floats(
          sw.table[s], [&](float x, float y) { return float_ulp_error(y, sw.reference(x)); });
      std::printf("%s %s all floats: max ulp %.3f at %.9g\n", sw.name, slot_name(s),
                  worst.max_error, worst.at);
      EXPECT_LE(worst.max_error, declared_slot_ulps(sw.name)[s]) << sw.name << " " << slot_name(s) << " at "
                                              << worst.at;
    }
  }
}

}  // namespace
