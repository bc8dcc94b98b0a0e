// Complex double division r[i] = a[i] / b[i]. Low and high accuracy: the
// numerators as sums of exact products and the reciprocal of u^2 + v^2 in two
// parts; elements with a part outside [2^-459, 7.3e141) go to the scaled
// scalar routine, which also owns zero divisors, infinities and NaNs and
// reports overflow of finite operands. Enhanced performance: one division
// per element for 1/(u^2 + v^2) in plain double arithmetic, no special case.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/mul_div.h"
#include "vm/kernels/complex_d/mul_div_scalar.h"

using namespace qor_vm::complex_d;

extern "C" int32_t qor_zam_kernel_zDiv_LA_callout(const ComplexDouble* a, const ComplexDouble* b,
                                                  ComplexDouble* r) {
  return scaled::divide(*a, *b, r);
}

extern "C" void qor_zam_kernel_zDiv_LA(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  double_double_kernel<DivFormula>(n, a, b, r, qor_zam_kernel_zDiv_LA_callout, qor_vm::names::zDiv);
}

// Two pairs of elements a step; the last one to three elements in a block of
// four whose missing places repeat the first of them, of which only the real
// elements are stored.
extern "C" void qor_zam_kernel_zDiv_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto block = [](const ComplexDouble* x4, const ComplexDouble* y4, ComplexDouble* r4) {
      for (int k = 0; k < 4; k += 2) {
        D2 x, y, u, v, re, im, e0, e1;
        split_parts(load_element(x4 + k), load_element(x4 + k + 1), x, y);
        split_parts(load_element(y4 + k), load_element(y4 + k + 1), u, v);
        plain_div(x, y, u, v, re, im);
        join_parts(re, im, e0, e1);
        store_element(r4 + k, e0);
        store_element(r4 + k + 1, e1);
      }
    };
    qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Rest<4>>(n, [&](qor_vm::loops::Unit<4> unit) {
      const int32_t i = unit.begin;
      if (unit.whole()) {
        block(a + i, b + i, r + i);
        return;
      }
      ComplexDouble xs[4], ys[4], rs[4];
      for (int k = 0; k < 4; ++k) {
        xs[k] = a[i + (k < unit.count ? k : 0)];
        ys[k] = b[i + (k < unit.count ? k : 0)];
      }
      block(xs, ys, rs);
      for (int k = 0; k < unit.count; ++k) r[i + k] = rs[k];
    });
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kHA, 0.501, 0.706},
    // The plain formula: a part that cancels has no bound of its own, the pair has.
    {acc::kEP, 0, 3.4, 1.5e-154, 1.3e+154, true},
};
}  // namespace
QOR_VM_ACCURACY(z, Div, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, Div, BINARY, qor_zam_kernel_zDiv_LA, qor_zam_kernel_zDiv_LA, qor_zam_kernel_zDiv_EP, 84.34f,
              84.34f, 12.23f)
