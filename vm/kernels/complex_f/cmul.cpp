// Complex float multiplication r[i] = a[i] b[i]. Low and high accuracy: the
// product in double (exact partial products, one rounding per sum, then to
// float), special operands and overflow through the scalar routine, which
// reports overflow of finite operands. Enhanced performance: the product in
// float.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/mul_div.h"

using namespace qor_vm::complex_f;

extern "C" int32_t qor_zam_kernel_cMul_LA_callout(const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  return multiply_special(*a, *b, r);
}

extern "C" void qor_zam_kernel_cMul_LA(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  double_kernel<Mul>(n, a, b, r, qor_zam_kernel_cMul_LA_callout, qor_vm::names::cMul);
}

extern "C" void qor_zam_kernel_cMul_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  float_kernel_aligned<MulInFloat>(n, a, b, r);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kHA, 0.51, 0.71},
    // The plain formula: a part that cancels has no bound of its own, the pair has.
    {acc::kEP, 0, 1.3, 1.1e-19, 1.8e+19, true},
};
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Products that cancel in the real part: x u near y v.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}},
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
QOR_VM_ACCURACY(c, Mul, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(c, Mul, BINARY, qor_zam_kernel_cMul_LA, qor_zam_kernel_cMul_LA, qor_zam_kernel_cMul_EP, 9.96f, 9.96f,
              1.68f)
