// The float kernels' outputs as one-result kernels for the all-floats sweep
// (vmtest::sweep_floats) and their references. Every slot is held to the
// bound its family declares beside its kernels: ulps, or the absolute error
// the enhanced-performance sine and cosine accept instead (their
// polynomial's promise).
#pragma once

#include <cmath>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"

namespace trigtest {

using namespace vmtest;

// One output of the two-result kernel in slot S, into r (the other output
// goes to a buffer of the calling thread).
template <int Slot, bool Cosine>
void sincos_output(int32_t n, const float* a, float* r) {
  thread_local std::vector<float> other;
  if (other.size() < static_cast<size_t>(n)) other.resize(n);
  if (Cosine) {
    qor_zam_kernel_sSinCos_ttab[Slot](n, a, other.data(), r);
  } else {
    qor_zam_kernel_sSinCos_ttab[Slot](n, a, r, other.data());
  }
}

using FloatKernel = void (*)(int32_t, const float*, float*);

struct FloatSweep {
  const char* name;
  const char* family;  // the declaration that bounds it
  FloatKernel slots[3];
  long double (*reference)(long double);
};

// The C library's double functions as references: within a double ulp,
// 2^-29 of a float ulp (and several times faster than the long double ones
// for large arguments).
inline long double ref_sin(long double x) { return std::sin(static_cast<double>(x)); }
inline long double ref_cos(long double x) { return std::cos(static_cast<double>(x)); }
inline long double ref_tan(long double x) { return std::tan(static_cast<double>(x)); }

// The error of y against the reference at x: ulps, or the absolute error.
inline double float_error(float y, long double ref, bool absolute) {
  if (!absolute) return float_ulp_error(y, ref);
  if (std::isnan(ref)) return std::isnan(y) ? 0.0 : INFINITY;
  if (std::isnan(y)) return INFINITY;
  return static_cast<double>(std::fabs(static_cast<long double>(y) - ref));
}

inline const FloatSweep kFloatSweeps[] = {
    {"sSin", "sSin",
     {qor_zam_kernel_sSin_ttab[0], qor_zam_kernel_sSin_ttab[1], qor_zam_kernel_sSin_ttab[2]}, ref_sin},
    {"sCos", "sCos",
     {qor_zam_kernel_sCos_ttab[0], qor_zam_kernel_sCos_ttab[1], qor_zam_kernel_sCos_ttab[2]}, ref_cos},
    {"sSinCos.sin", "sSinCos", {sincos_output<0, false>, sincos_output<1, false>, sincos_output<2, false>},
     ref_sin},
    {"sSinCos.cos", "sSinCos", {sincos_output<0, true>, sincos_output<1, true>, sincos_output<2, true>},
     ref_cos},
    {"sTan", "sTan",
     {qor_zam_kernel_sTan_ttab[0], qor_zam_kernel_sTan_ttab[1], qor_zam_kernel_sTan_ttab[2]}, ref_tan},
};

inline void run_float_sweep(const FloatSweep& sw, uint64_t stride, int threads) {
  for (int s = 0; s < 3; ++s) {
    const DeclaredMeasure declared = declared_measure(sw.family, s);
    const bool absolute = declared.kind == DeclaredMeasure::kAbsolute;
    ASSERT_NE(declared.kind, DeclaredMeasure::kRelative) << sw.name << " " << slot_name(s);
    const FloatSweepResult worst = sweep_floats(
        sw.slots[s],
        [&](float x, float y) { return float_error(y, sw.reference(x), absolute); }, stride,
        threads);
    std::printf("%s %s floats (stride %llu): max %s %.6g at %.9g\n", sw.name, slot_name(s),
                static_cast<unsigned long long>(stride), absolute ? "abs" : "ulp",
                worst.max_error, worst.at);
    EXPECT_LE(worst.max_error, declared.bound) << sw.name << " " << slot_name(s) << " at " << worst.at;
  }
}

}  // namespace trigtest
