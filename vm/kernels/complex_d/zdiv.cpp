// Complex double division r[i] = a[i] / b[i]. Low and high accuracy: the
// numerators as sums of exact products and the reciprocal of u^2 + v^2 in two
// parts; elements with a part outside [2^-459, 7.3e141) go to the scaled
// scalar routine, which also owns zero divisors, infinities and NaNs and
// reports overflow of finite operands. Enhanced performance: one division
// per element for 1/(u^2 + v^2) in plain double arithmetic, no special case;
// under flush-to-zero finite operands whose intermediates would be flushed
// take the scaled routine.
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

namespace {

// Under flush-to-zero the plain formula loses a normal quotient of finite
// nonzero operands whose divisor's larger part is 2^510 or more (the
// reciprocal of u^2 + v^2 is flushed) or below 2^-470 (the smaller square
// would be), or where |a||b| lies below 2^-960 (a sum of two products that
// cancels below the normal range is flushed, and the reciprocal magnifies
// the loss). Such elements take the scaled routine instead, its report
// dropped. One integer test of the exponent fields per element.
inline uint32_t larger_exponent(const ComplexDouble& z) {
  const uint32_t e_re = static_cast<uint32_t>(bits(z.re) >> 52) & 0x7FFu;
  const uint32_t e_im = static_cast<uint32_t>(bits(z.im) >> 52) & 0x7FFu;
  return e_re > e_im ? e_re : e_im;
}
inline bool leaves_plain(const ComplexDouble& a, const ComplexDouble& b) {
  const uint32_t ea = larger_exponent(a), eb = larger_exponent(b);
  // Not for a side that is zero (or subnormal, read as zero) or has a part that is not finite.
  if (ea - 1u >= 0x7FEu || eb - 1u >= 0x7FEu) return false;
  return eb < 1023u - 470u || eb >= 1023u + 510u || ea + eb < 2046u - 960u;
}

// Two pairs of elements a step; the last one to three elements in a block of
// four whose missing places repeat the first of them, of which only the real
// elements are stored. Under flush-to-zero (Flush) the elements of
// leaves_plain are redone by the scaled routine, from copies of the
// operands (the results may overwrite them).
template <bool Flush>
void plain_div_kernel(int32_t n, const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* r) {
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
  const auto redo = [](const ComplexDouble* xs, const ComplexDouble* ys, ComplexDouble* rs, int32_t count) {
    for (int k = 0; k < count; ++k)
      if (leaves_plain(xs[k], ys[k])) scaled::divide(xs[k], ys[k], rs + k);
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Rest<4>>(n, [&](qor_vm::loops::Unit<4> unit) {
    const int32_t i = unit.begin;
    if (unit.whole()) {
      if constexpr (Flush) {
        ComplexDouble xs[4], ys[4];
        for (int k = 0; k < 4; ++k) {
          xs[k] = a[i + k];
          ys[k] = b[i + k];
        }
        block(xs, ys, r + i);
        redo(xs, ys, r + i, 4);
      } else {
        block(a + i, b + i, r + i);
      }
      return;
    }
    ComplexDouble xs[4], ys[4], rs[4];
    for (int k = 0; k < 4; ++k) {
      xs[k] = a[i + (k < unit.count ? k : 0)];
      ys[k] = b[i + (k < unit.count ? k : 0)];
    }
    block(xs, ys, rs);
    if constexpr (Flush) redo(xs, ys, rs, unit.count);
    for (int k = 0; k < unit.count; ++k) r[i + k] = rs[k];
  });
}

}  // namespace

extern "C" void qor_zam_kernel_zDiv_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(
      n, [&](const qor_vm::FpFrame& frame) {
        if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
          plain_div_kernel<true>(n, a, b, r);
        else
          plain_div_kernel<false>(n, a, b, r);
      });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    // Pair 0.70711 with both parts correctly rounded at (0x0.0000000000007p-1022, 0) / (-1, 1).
    {acc::kLA | acc::kHA, 0.501, 0.708},
    // The plain formula: a part that cancels has no bound of its own, the pair has.
    // Pair 3.970 at (0x1.04992edd1f762p+5, 0x1.4a274ba108128p-5) / (0x1.069c7d200e8bcp-6, -0x1.1888d0e0cc713p-14).
    {acc::kEP, 0, 3.98, 1.5e-154, 1.3e+154, true},
};
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Numerators that cancel in the real part: x u near -y v.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {1.0, 1.0 + 0x1p-26}, {-1.0 - 0x1p-26, -1.0}},
     4096, acc::Sweep::kLinear},
    // Moderate parts of every sign.
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}}, 4096, acc::Sweep::kLinear},
    // Across the bounds of the two-part formula's range, 2^-459 and 7.3e141, where the scaled
    // routine takes over; a subnormal divisor part; quotients past overflow and below the
    // subnormals.
    {acc::kLA | acc::kHA, {{0x1p460, 0x1p480}, {-0x1p480, -0x1p460}, {0x1p460, 0x1p480}, {0x1p460, 0x1p480}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-470, 0x1p-450}, {0x1p-470, 0x1p-450}, {-0x1p-450, -0x1p-470}, {0x1p-470, 0x1p-450}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-4, 0x1p4}, {0x1p-4, 0x1p4}, {0x1p-4, 0x1p4}, {0x1p-1074, 0x1p-1023}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p900, 0x1p1023}, {0x1p900, 0x1p1023}, {0x1p-200, 0x1p-50}, {-0x1p-50, -0x1p-200}},
     4096, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-1000, 0x1p-900}, {-0x1p-900, -0x1p-1000}, {0x1p100, 0x1p200}, {0x1p100, 0x1p200}},
     4096, acc::Sweep::kLogarithmic},
    // The plain formula over the range where its bound holds.
    {acc::kEP, {{0x1p-510, 0x1p511}, {-0x1p511, -0x1p-510}, {0x1p-510, 0x1p511}, {0x1p-510, 0x1p511}},
     4096, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Div, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(z, Div, BINARY, qor_zam_kernel_zDiv_LA, qor_zam_kernel_zDiv_LA, qor_zam_kernel_zDiv_EP, 84.34f,
              84.34f, 12.23f)
