// Complex float division r[i] = a[i] / b[i]. Low and high accuracy: in
// double, through the reciprocal of the squared modulus of b, narrowed; zero
// and special divisors, special dividends and overflow through the scalar
// routine (one division per part there), which reports overflow of finite
// operands. Enhanced performance: in float with the reciprocal estimate in
// place of the division, 16 elements a step.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/mul_div.h"

using namespace qor_vm::complex_f;

extern "C" int32_t qor_zam_kernel_cDiv_LA_callout(const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  return divide_special(*a, *b, r);
}

extern "C" void qor_zam_kernel_cDiv_LA(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  double_kernel<DivByReciprocal>(n, a, b, r, qor_zam_kernel_cDiv_LA_callout, qor_vm::names::cDiv);
}

// In cdiv_ep.cpp, which keeps the default instruction schedule: with its
// operations in a fixed order its loop spills under the pressure-aware one.
extern "C" void qor_zam_kernel_cDiv_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r);

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    // 0.5 and the double quotient's four roundings, at most 2^-27 ulp: 0.50000000007 at
    // (0x1p+127, 0x1p+100) / (0x1.588ceap-49, -0x1p-20).
    // Pair 0.70711 with both parts correctly rounded at (0x1.cp-147, 0) / (-1, 1).
    {acc::kLA | acc::kHA, 0.50000001, 0.708},
    // The plain formula: a part that cancels has no bound of its own, the pair has. The
    // reciprocal estimate of |b|^2 is 0 from 2^126 up, so the parts stay below 4.6e18.
    {acc::kEP, 0, 4920, 1.1e-19, 4.6e+18, true},
};
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Numerators that cancel in the real part: x u near -y v.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-20}, {1.0, 1.0 + 0x1p-20}, {1.0, 1.0 + 0x1p-20}, {-1.0 - 0x1p-20, -1.0}},
     4096, acc::Sweep::kLinear},
    // Moderate parts of every sign.
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}}, 4096, acc::Sweep::kLinear},
    // Magnitudes over the whole range, subnormal divisor parts among them, and quotients past
    // overflow and below the subnormals.
    {acc::kLA | acc::kHA, {{0x1p-149, 0x1.fffffep127}, {-0x1.fffffep127, -0x1p-149}, {0x1p-149, 0x1.fffffep127},
                           {0x1p-149, 0x1.fffffep127}}, 4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-4, 0x1p4}, {0x1p-4, 0x1p4}, {0x1p-4, 0x1p4}, {0x1p-149, 0x1p-127}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p100, 0x1p127}, {0x1p100, 0x1p127}, {0x1p-60, 0x1p-20}, {-0x1p-20, -0x1p-60}},
     4096, acc::Sweep::kLogarithmic},
    // The plain formula over the range where its bound holds, divisors up to 2^61 where the
    // reciprocal estimate of |b|^2 is near its end.
    {acc::kEP, {{0x1p-62, 0x1p61}, {-0x1p61, -0x1p-62}, {0x1p-62, 0x1p61}, {0x1p-62, 0x1p61}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kEP, {{0x1p40, 0x1p61}, {0x1p40, 0x1p61}, {0x1p50, 0x1p61}, {-0x1p61, -0x1p50}},
     4096, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Div, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(c, Div, BINARY, qor_zam_kernel_cDiv_LA, qor_zam_kernel_cDiv_LA, qor_zam_kernel_cDiv_EP, 18.54f,
              18.54f, 3.83f)
