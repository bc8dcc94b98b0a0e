// Complex float multiplication by the conjugate r[i] = a[i] conj(b[i]). Low
// and high accuracy: the product in double, narrowed; special operands and
// overflow through the scalar routine, which is the multiplication routine
// applied to a and conj(b). Enhanced performance: in float, 16 elements a
// step.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/mul_div.h"

using namespace qor_vm::complex_f;

extern "C" int32_t qor_zam_kernel_cMulByConj_LA_callout(const ComplexFloat* a, const ComplexFloat* b,
                                                        ComplexFloat* r) {
  if (is_finite(*a) && is_finite(*b)) return finite_product<MulByConj>(*a, *b, r);
  // conj flips the sign bit of the imaginary part, NaN and zero included.
  const ComplexFloat conj_b{b->re, from_bits(bits(b->im) ^ 0x80000000u)};
  return multiply_special(*a, conj_b, r);
}

extern "C" void qor_zam_kernel_cMulByConj_LA(int32_t n, const ComplexFloat* a, const ComplexFloat* b,
                                             ComplexFloat* r) {
  double_kernel<MulByConj>(n, a, b, r, qor_zam_kernel_cMulByConj_LA_callout, qor_vm::names::cMulByConj);
}

// In cmulbyconj_ep.cpp, which keeps the default instruction schedule: its
// loop is slower with the pressure-aware one this file gets.
extern "C" void qor_zam_kernel_cMulByConj_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b,
                                             ComplexFloat* r);

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kHA, 0.51, 0.71},
    // The plain formula: a part that cancels has no bound of its own, the pair has.
    {acc::kEP, 0, 1.34, 1.1e-19, 1.8e+19, true},
};
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Products that cancel in the real part: x u near -y v.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {-1.0 - 0x1p-26, -1.0}},
     4096, acc::Sweep::kLinear},
    // Moderate parts of every sign.
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}}, 4096, acc::Sweep::kLinear},
    // Magnitudes over the range of double products narrowed: past float overflow, into the
    // subnormals, subnormal parts.
    {acc::kLA | acc::kHA, {{0x1p55, 0x1p70}, {0x1p55, 0x1p70}, {0x1p50, 0x1p66}, {-0x1p66, -0x1p50}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-100, 0x1p-60}, {-0x1p-60, -0x1p-100}, {0x1p-100, 0x1p-60}, {0x1p-100, 0x1p-60}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-149, 0x1p-127}, {0x1p-149, 0x1p-127}, {0x1p90, 0x1p127}, {-0x1p127, -0x1p90}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}, {-0x1.fffffep127, -0x1p-149},
                           {0x1p-149, 0x1.fffffep127}}, 4096, acc::Sweep::kLogarithmic},
    // The plain formula over the range where its bound holds.
    {acc::kEP, {{0x1p-62, 0x1p63}, {-0x1p63, -0x1p-62}, {0x1p-62, 0x1p63}, {0x1p-62, 0x1p63}},
     4096, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, MulByConj, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(c, MulByConj, BINARY, qor_zam_kernel_cMulByConj_LA, qor_zam_kernel_cMulByConj_LA,
              qor_zam_kernel_cMulByConj_EP, 9.96f, 9.96f, 3.06f)
