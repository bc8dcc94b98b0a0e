// Complex float division, the enhanced-performance kernel: in float through
// the reciprocal estimate, 16 elements a step, built apart from the low- and
// high-accuracy kernel so that it keeps the default instruction schedule
// (under the pressure-aware one its fixed-order operations spill).
// Under flush-to-zero the elements whose float intermediates would be
// flushed are redone in double.
#include "vm/kernels/complex_f/mul_div.h"

using namespace qor_vm::complex_f;

namespace {

// Under flush-to-zero the float formula loses a normal quotient of finite
// nonzero operands whose moduli multiply to below 2^-100 (a sum of two
// products that cancels below the normal range is flushed, and the
// reciprocal magnifies the loss), or whose divisor's larger part lies below
// 2^-50 (the smaller square would be flushed while it still counts). One
// integer test of the exponent fields per element.
inline uint32_t larger_exponent(ComplexFloat z) {
  const uint32_t e_re = (bits(z.re) >> 23) & 0xFFu, e_im = (bits(z.im) >> 23) & 0xFFu;
  return e_re > e_im ? e_re : e_im;
}
inline bool leaves_float(ComplexFloat a, ComplexFloat b) {
  const uint32_t ea = larger_exponent(a), eb = larger_exponent(b);
  // Not for a side that is zero (or subnormal, read as zero) or has a part that is not finite.
  if (ea - 1u >= 0xFEu || eb - 1u >= 0xFEu) return false;
  return eb < 127u - 50u || ea + eb < 254u - 100u;
}

// Such an element: the low- and high-accuracy formula in double, narrowed.
struct InDouble {
  void operator()(int32_t i, ComplexFloat x, ComplexFloat y, ComplexFloat* r) const {
    if (leaves_float(x, y)) finite_product<DivByReciprocal>(x, y, r + i);
  }
};

}  // namespace

extern "C" void qor_zam_kernel_cDiv_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(
      n, [&](const qor_vm::FpFrame& frame) {
        if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
          float_walk16<DivByEstimate>(n, a, b, r, InDouble{});
        else
          float_walk16<DivByEstimate>(n, a, b, r);
      });
}
