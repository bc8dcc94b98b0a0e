// Double inverse square root r[i] = 1/sqrt(a[i]).
//
// A seed from the single-precision estimate (21 significant bits, so its
// square is exact) is corrected once with the series of (1+e)^(-1/2) - 1 in
// the relative error e = x*y^2 - 1: degree 5 with a split argument for high
// accuracy, degree 4 with a plain product for low accuracy.
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_common.h"

namespace {

using namespace qor_vm::powk;

// Coefficients of e^1..e^5 in (1+e)^(-1/2) - 1; |e| <= 2^-11 after the seed.
struct InvSqrtConstants {
  double s1 = -0.5;
  double s2 = 0.375;
  double s3 = -0.3125;
  double s4 = 0.2734375;
  double s5 = -0.24609375;
  double subnormal_in = 18014398509481984.0;  // 2^54
  double subnormal_out = 134217728.0;         // 2^27
};
constexpr InvSqrtConstants kIs;

// ---- The correction ------------------------------------------------------------------
inline double invsqrt_ha(double x) {
  const double y = reciprocal_sqrt_seed(x);
  const double x_hi = clear_low_bits(x, 32);
  const double x_lo = x - x_hi;
  const double y2 = y * y;
  const double e = x_lo * y2 + (x_hi * y2 - 1.0);
  const double p = ((((kIs.s5 * e + kIs.s4) * e + kIs.s3) * e + kIs.s2) * e + kIs.s1) * e;
  return p * y + y;
}

inline double invsqrt_la(double x) {
  const double y = reciprocal_sqrt_seed(x);
  const double y2 = y * y;
  const double e = x * y2 - 1.0;
  const double p = (((kIs.s4 * e + kIs.s3) * e + kIs.s2) * e + kIs.s1) * e;
  return p * y + y;
}

// ---- One element that left the vector path; reports by itself -----------------------------
template <double (*Correct)(double)>
void invsqrt_element(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint64_t xb = bits(x);
  const uint32_t field = exponent_field(x);
  const bool negative = (xb >> 63) != 0;
  int32_t status = 0;
  double value;
  if (positive_normal(x)) {
    value = Correct(x) * 1.0;
  } else if (field == 0x7FF) {
    if ((xb & 0x000FFFFFFFFFFFFFull) != 0) {
      value = x * 1.0;
    } else if (!negative) {
      value = 0.0;
    } else {
      value = default_nan();
      status = ZAM_STATUS_ERRDOM;
    }
  } else if ((xb & 0x7FFFFFFFFFFFFFFFull) == 0) {
    value = negative ? -__builtin_inf() : __builtin_inf();
    status = ZAM_STATUS_SING;
  } else if (negative) {
    value = default_nan();
    status = ZAM_STATUS_ERRDOM;
  } else {
    // Positive subnormal: scaled into the normal range and back. Under
    // denormals-are-zero the scaled value reads as zero; the element is then
    // the zero it stands for, a pole.
    const double scaled = x * kIs.subnormal_in;
    if (scaled == 0.0) {
      value = __builtin_inf();
      status = ZAM_STATUS_SING;
    } else {
      value = Correct(scaled) * kIs.subnormal_out;
    }
  }
  r[i] = value;
  if (status != 0) qor_vm::report_error(status, i, a, a, r, r, qor_vm::names::dInvSqrt);
}

template <double (*Correct)(double)>
void invsqrt_kernel(int32_t n, const double* a, double* r) {
  qor_vm::run_blocks<4>(
      n,
      [&](int32_t i) {
        const double x0 = a[i], x1 = a[i + 1], x2 = a[i + 2], x3 = a[i + 3];
        if (positive_normal(x0) && positive_normal(x1) && positive_normal(x2) && positive_normal(x3)) {
          const double r0 = Correct(x0), r1 = Correct(x1), r2 = Correct(x2), r3 = Correct(x3);
          r[i] = r0;
          r[i + 1] = r1;
          r[i + 2] = r2;
          r[i + 3] = r3;
        } else {
          for (int lane = 0; lane < 4; ++lane) invsqrt_element<Correct>(i + lane, a, r);
        }
      },
      [&](int32_t i) {
        if (positive_normal(a[i])) r[i] = Correct(a[i]);
        else invsqrt_element<Correct>(i, a, r);
      });
}

}  // namespace

extern "C" void qor_zam_kernel_dInvSqrt_HA(int32_t n, const double* a, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  invsqrt_kernel<invsqrt_ha>(n, a, r);
}

extern "C" void qor_zam_kernel_dInvSqrt_LA(int32_t n, const double* a, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  invsqrt_kernel<invsqrt_la>(n, a, r);
}

QOR_VM_FAMILY(d, InvSqrt, UNARY, qor_zam_kernel_dInvSqrt_LA, qor_zam_kernel_dInvSqrt_HA,
              qor_zam_kernel_dInvSqrt_LA, 10.4f, 12.23f, 10.4f)
