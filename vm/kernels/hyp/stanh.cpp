// Float hyperbolic tangent r[i] = tanh(a[i]).
//
// The argument is widened to double; the exponent and the leading fraction
// bits of its float encoding select an interval, whose minimax polynomial in
// |x| itself is evaluated in double (|x| taken as 0 beyond 10, so that the
// last record's constant 1 is exact and an infinity never meets a zero
// coefficient), the sign of x put back, and the result rounded to float.
//   high accuracy: 27 intervals (4 a binade from 1/8, [8, 10), beyond), degree 6;
//   low accuracy: 134 intervals (16 a binade from 1/32), degree 3;
//   enhanced performance: the same intervals, degree 1.
// Infinities and NaNs are settled by the mask select (+-1, or the NaN made
// quiet as the conversions leave it).
// Groups of four, then single elements. Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/kernels/hyp/tanh_common.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// One kernel's table: records of Width doubles, a polynomial of Degree,
// records chosen by ((encoding & mask) - start) >> shift limited to 0 .. last.
struct TableShape {
  const double* records;
  int width, degree;
  int32_t mask, start, shift, last;
};
constexpr TableShape kHigh{tables::tanh_s_ha_records, 8, 6, 0x7FE00000, 0x3DE00000, 21, 26};
constexpr TableShape kLow{tables::tanh_s_la_records, 4, 3, 0x7FF80000, 0x3CF80000, 19, 133};
constexpr TableShape kEnhanced{tables::tanh_s_ep_records, 2, 1, 0x7FF80000, 0x3CF80000, 19, 133};

template <const TableShape& shape>
QOR_ALWAYS_INLINE const double* record_of(uint32_t w) {
  int32_t k = static_cast<int32_t>(w & shape.mask) - shape.start;
  k = k < 0 ? 0 : k >> shape.shift;
  return shape.records + shape.width * (k > shape.last ? shape.last : k);
}

template <const TableShape& shape>
QOR_ALWAYS_INLINE F4 formula(F4 x) {
  const U4 w = bits(x);
  D2 x_lo, x_hi;
  widen(x, x_lo, x_hi);
  auto half = [&](D2 wide, RowPair rec) {
    const D2 m = magnitude(wide);
    const D2 y = pick(m > 10.0, broadcast(0.0), m);
    D2 p = rec.field(shape.degree);
    for (int k = shape.degree - 1; k >= 0; --k) p = rec.field(k) + y * p;
    return or_sign(p, sign_of(wide));
  };
  return narrow(half(x_lo, {record_of<shape>(w[0]), record_of<shape>(w[1])}),
                half(x_hi, {record_of<shape>(w[2]), record_of<shape>(w[3])}));
}

}  // namespace

extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r) {
  if (n > 0) qor_vm::tanh_common::run<F4>(n, a, r, QOR_LANES_FN(formula<kHigh>));
}

extern "C" void qor_zam_kernel_sTanh_LA(int32_t n, const float* a, float* r) {
  if (n > 0) qor_vm::tanh_common::run<F4>(n, a, r, QOR_LANES_FN(formula<kLow>));
}

extern "C" void qor_zam_kernel_sTanh_EP(int32_t n, const float* a, float* r) {
  if (n > 0) qor_vm::tanh_common::run<F4>(n, a, r, QOR_LANES_FN(formula<kEnhanced>));
}

QOR_VM_FAMILY(s, Tanh, UNARY, qor_zam_kernel_sTanh_LA, qor_zam_kernel_sTanh_HA, qor_zam_kernel_sTanh_EP, 12.47f,
              15.8f, 10.43f)
