// Double two-argument arc tangent r[i] = atan2(a[i], b[i]): the angle of the
// point (x, y) = (b[i], a[i]), in [-pi, pi].
//
// The three kernels run the skeleton of atan2_core.h (a head to the 16-byte
// boundary of a, blocks of eight, a tail) with the vector formula of their
// accuracy; lanes with a magnitude below 2^-1020 or from 2^993 on get the
// scalar routine's result, and under flush-to-zero the high-accuracy kernel
// gives it also to the lanes outside its narrower band (FlushBandFlags).
// Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/atan2/atan2_core.h"

extern "C" int32_t qor_zam_kernel_dAtan2_callout(const double* y, const double* x, double* r) {
  return qor_vm::atan2::scalar_atan2(y, x, r);
}

extern "C" void qor_zam_kernel_dAtan2_LA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::atan2::kernel<qor_vm::lanes::D2, 8>(n, a, b, r, QOR_LANES_FN(qor_vm::atan2::la_formula));
}

// Calls of kLongCall elements and more run in datan2_ha_long.cpp (one asm
// loop over tested steps of eight), which hands calls under flush-to-zero
// (and every call in sanitizer and clang builds) to the blocks of fourteen
// below.
namespace {
constexpr int32_t kLongCall = 16;
void atan2_ha_long(int32_t n, const double* a, const double* b, double* r);
}  // namespace
void qor_datan2_ha_long(int32_t n, const double* a, const double* b, double* r,
                        void (*blocks)(int32_t, const double*, const double*, double*));

extern "C" void qor_zam_kernel_dAtan2_HA(int32_t n, const double* a, const double* b, double* r) {
  if (n >= kLongCall) return qor_datan2_ha_long(n, a, b, r, atan2_ha_long);
  qor_vm::atan2::kernel<qor_vm::lanes::D2, 8>(n, a, b, r, QOR_LANES_FN(qor_vm::atan2::ha_formula),
                                               qor_vm::atan2::FlushBandFlags{});
}

extern "C" void qor_zam_kernel_dAtan2_EP(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::atan2::kernel<qor_vm::lanes::D2, 8>(n, a, b, r, QOR_LANES_FN(qor_vm::atan2::ep_formula));
}

// Seven vectors' chains side by side keep more of the high-accuracy formula's
// long dependent chain in flight than the short path's four do. Every element
// gets the same operations as on the short path, so the results, flags and
// settled lanes are the same.
namespace {
[[gnu::noinline]] void atan2_ha_long(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::atan2::kernel<qor_vm::lanes::D2, 14>(n, a, b, r, QOR_LANES_FN(qor_vm::atan2::ha_formula),
                                                qor_vm::atan2::FlushBandFlags{});
}
}  // namespace

// Accuracy: the error bound of each slot in ulps, the largest error over the hard cases
// and over random arguments against MPFR (the long sweep's sample and the
// random-argument audit's), rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 3.9},
                                                        {qor_vm::accuracy::kHA, 1.76},
                                                        {qor_vm::accuracy::kEP, 2.18e+07}};
QOR_VM_ACCURACY(d, Atan2, kAccuracyBounds, {}, qor_vm::atan2::kSweeps, qor_vm::atan2::kFits)

QOR_VM_FAMILY(d, Atan2, BINARY, qor_zam_kernel_dAtan2_LA, qor_zam_kernel_dAtan2_HA, qor_zam_kernel_dAtan2_EP, 37.81f,
              46.05f, 27.44f)
