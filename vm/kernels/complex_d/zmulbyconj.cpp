// Complex double multiplication by the conjugate r[i] = a[i] conj(b[i]): the
// multiplication with the sign of v inverted, in the double-double kernel of
// the low- and high-accuracy slots (its scalar routine is the multiplication
// routine applied to a and (u, -v)) and in plain double arithmetic, four
// elements a step, in the enhanced-performance slot.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/mul_div.h"
#include "vm/kernels/complex_d/mul_div_scalar.h"

using namespace qor_vm::complex_d;

extern "C" int32_t qor_zam_kernel_zMulByConj_LA_callout(const ComplexDouble* a, const ComplexDouble* b,
                                                        ComplexDouble* r) {
  const ComplexDouble conj_b{b->re, from_bits(bits(b->im) ^ 0x8000000000000000ull)};
  return scaled::multiply(*a, conj_b, r);
}

extern "C" void qor_zam_kernel_zMulByConj_LA(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                             ComplexDouble* r) {
  double_double_kernel<MulByConjFormula>(n, a, b, r, qor_zam_kernel_zMulByConj_LA_callout,
                                         qor_vm::names::zMulByConj);
}

// In zmulbyconj_ep.cpp, which keeps the default instruction schedule: its
// loop is slower with the pressure-aware one this file gets.
extern "C" void qor_zam_kernel_zMulByConj_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                             ComplexDouble* r);

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kHA, 0.51, 0.71},
    // The plain formula: a part that cancels has no bound of its own, the pair has.
    {acc::kEP, 0, 1.35, 1.5e-154, 1.3e+154, true},
};
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Products that cancel in the real part: x u near -y v.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {-1.0 - 0x1p-26, -1.0}},
     4096, acc::Sweep::kLinear},
    // Moderate parts of every sign.
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}}, 4096, acc::Sweep::kLinear},
    // Across the bounds of the two-part formula's range, 2^-459 and 4.7e153: beyond them the
    // scaled routine; subnormal parts; products past overflow and below the subnormals.
    {acc::kLA | acc::kHA, {{0x1p500, 0x1p520}, {0x1p500, 0x1p520}, {-0x1p-500, -0x1p-530}, {0x1p-530, 0x1p-500}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{-0x1p-450, -0x1p-470}, {0x1p-470, 0x1p-450}, {0x1p440, 0x1p460}, {0x1p440, 0x1p460}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-1074, 0x1p-1023}, {-0x1p-1023, -0x1p-1074}, {0x1p600, 0x1p1000}, {0x1p600, 0x1p1000}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p500, 0x1p1023}, {0x1p500, 0x1p1023}, {0x1p100, 0x1p523}, {-0x1p523, -0x1p100}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-600, 0x1p-500}, {0x1p-600, 0x1p-500}, {-0x1p-500, -0x1p-600}, {0x1p-600, 0x1p-500}},
     4096, acc::Sweep::kLogarithmic},
    // The plain formula over the range where its bound holds.
    {acc::kEP, {{0x1p-510, 0x1p511}, {-0x1p511, -0x1p-510}, {0x1p-510, 0x1p511}, {0x1p-510, 0x1p511}},
     4096, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, MulByConj, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(z, MulByConj, BINARY, qor_zam_kernel_zMulByConj_LA, qor_zam_kernel_zMulByConj_LA,
              qor_zam_kernel_zMulByConj_EP, 58.46f, 58.46f, 9.45f)
