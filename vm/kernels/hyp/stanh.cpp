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
// Infinities and NaNs are settled by the mask select of the double kernels.
// Groups of four, then single elements. Nothing is ever reported.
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
F4 formula(F4 x) {
  I4 k = ((as_signed(bits(x)) & shape.mask) - shape.start) >> shape.shift;
  k = choose_words(k < 0, I4{} + 0, k);
  k = choose_words(k > shape.last, I4{} + shape.last, k);
  const I4 rows = k * shape.width;
  const __m128i zero = _mm_setzero_si128();
  const U2 rows_lo = reinterpret_cast<U2>(_mm_unpacklo_epi32(reinterpret_cast<__m128i>(rows), zero));
  const U2 rows_hi = reinterpret_cast<U2>(_mm_unpackhi_epi32(reinterpret_cast<__m128i>(rows), zero));
  D2 x_lo, x_hi;
  widen(x, x_lo, x_hi);
  auto half = [&](D2 wide, U2 row) {
    const D2 m = magnitude(wide);
    const D2 y = choose(m > 10.0, broadcast(0.0), m);
    D2 p = lookup(shape.records + shape.degree, row);
    for (int f = shape.degree - 1; f >= 0; --f) p = lookup(shape.records + f, row) + y * p;
    return qor_vm::tanh_common::special_select(or_sign(p, sign_of(wide)), wide);
  };
  return narrow(half(x_lo, rows_lo), half(x_hi, rows_hi));
}

// The select is part of the formula (done in double on the widened argument).
F4 no_select(F4 y, F4) { return y; }

}  // namespace

extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r) {
  if (n > 0) qor_vm::tanh_common::run<F4>(n, a, r, formula<kHigh>, no_select);
}

extern "C" void qor_zam_kernel_sTanh_LA(int32_t n, const float* a, float* r) {
  if (n > 0) qor_vm::tanh_common::run<F4>(n, a, r, formula<kLow>, no_select);
}

extern "C" void qor_zam_kernel_sTanh_EP(int32_t n, const float* a, float* r) {
  if (n > 0) qor_vm::tanh_common::run<F4>(n, a, r, formula<kEnhanced>, no_select);
}

QOR_VM_FAMILY(s, Tanh, UNARY, qor_zam_kernel_sTanh_LA, qor_zam_kernel_sTanh_HA, qor_zam_kernel_sTanh_EP, 12.47f,
              15.8f, 10.43f)
