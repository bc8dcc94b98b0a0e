// Scalar sine and cosine of one element, for the elements the vector kernels
// hand over, and the special-value routines of the double sine, cosine and
// sine-cosine kernels.
//
// Method, in double for every routine (float elements are widened exactly
// and the result rounded once):
//   1. from 2^17 up, reduction modulo pi/2 (qor_zam_kernel_TrigReduceLarge),
//      which gives a remainder rho + rho_lo and the quadrant q;
//   2. reduction of rho modulo pi/32: J = rint(rho 32/pi) and the remainder
//      r + c, with pi/32 in three parts (J Q1 and J Q2 exact);
//   3. Taylor tails of r: sin r = r + ST (degree 9), cos r = 1 + CT (degree 8);
//   4. sin(a_k + r + c) from the row k = J + 16 q (+16 for a cosine) of the
//      64-row table of sin and cos of j pi/32, whose cosine lead is a power of
//      two so that lead times r is exact, summed with the rounding errors of
//      the two leading sums kept (form A or B) or without them (plain, the
//      enhanced-performance routines).
// Below 2^-252 the sine is x itself (computed so that it raises inexact) and
// the cosine 1 - |x|.
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/report.h"
#include "vm/kernels/exp/lanes.h"
#include "vm/kernels/trig/sincos_tables.h"
#include "vm/kernels/trig/trig.h"

namespace {

using qor_vm::lanes::bits;
using qor_vm::lanes::from_bits;

struct SinCosConstants {
  double thirty_two_over_pi;
  double shifter;     // 1.5 2^52
  double q1, q2, q3;  // pi/32 in three parts (31, 32, 53 bits)
  double s1, s2, s3, s4;  // -1/3!, 1/5!, -1/7!, 1/9!
  double c1, c2, c3, c4;  // -1/2!, 1/4!, -1/6!, 1/8!
  double tiny_up, tiny_down;  // 2^55, 2^-55
};

constexpr SinCosConstants k{
    .thirty_two_over_pi = 10.185916357881302,
    .shifter = 6755399441055744.0,
    .q1 = 0.098174770420882851,
    .q2 = 3.7981878164399787e-12,
    .q3 = 1.2639164054974691e-22,
    .s1 = -0.16666666666666666,
    .s2 = 0.0083333333333333332,
    .s3 = -0.00019841269841269841,
    .s4 = 2.7557319223985893e-06,
    .c1 = -0.5,
    .c2 = 0.041666666666666664,
    .c3 = -0.0013888888888888889,
    .c4 = 2.4801587301587302e-05,
    .tiny_up = 36028797018963968.0,
    .tiny_down = 2.7755575615628914e-17,
};

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint32_t kLargeExponent = 1040;  // 2^17
constexpr uint32_t kTinyExponent = 771;    // 2^-252
constexpr uint32_t kDigitsExponent = 1053;  // 2^30
constexpr uint32_t kFloatDefaultNaN = 0xFFC00000u;

inline uint32_t exponent_of(double x) { return static_cast<uint32_t>((bits(x) & kAbsMask) >> 52); }
inline bool is_infinite(double x) { return (bits(x) & kAbsMask) == 0x7FF0000000000000ull; }

enum class Sum { kFormA, kFormB, kPlain };
enum class Reduction { kBothParts, kPointer };

// An argument reduced modulo pi/32, with the tails of both polynomials.
struct Reduced {
  double r, c;     // remainder and its correction
  double st, ct;   // sin r - r and cos r - 1
  uint32_t index;  // J + 16 q, before the reduction modulo 64
};

Reduced reduce(double x, Reduction kind) {
  double rho = x;
  double rho_lo = 0.0;
  uint32_t q = 0;
  const uint32_t e = exponent_of(x);
  if (e >= kLargeExponent) {
    double pair[2];
    q = static_cast<uint32_t>(qor_zam_kernel_TrigReduceLarge(x, pair));
    if (kind == Reduction::kPointer && e < kDigitsExponent) {
      rho = pair[0] + pair[1];
    } else {
      rho = pair[0];
      rho_lo = pair[1];
    }
  }
  const double t = rho * k.thirty_two_over_pi + k.shifter;
  const double J = t - k.shifter;
  const double A = rho - J * k.q1;
  const double r = A - J * k.q2;
  const double c = (((A - r) - J * k.q2) - J * k.q3) + rho_lo;
  const double z = r * r;
  Reduced out;
  out.r = r;
  out.c = c;
  out.st = (r * z) * (k.s1 + z * (k.s2 + z * (k.s3 + z * k.s4)));
  out.ct = z * (k.c1 + z * (k.c2 + z * (k.c3 + z * k.c4)));
  out.index = static_cast<uint32_t>(bits(t)) + 16u * q;
  return out;
}

// sin(a_j + r + c) from row j of the table.
double reconstruct(const Reduced& g, uint32_t row, Sum form) {
  const double* E = qor_vm::trig_tables::ZamSinCosTable64[row & 63];
  const double E0 = E[0], E1 = E[1], E2 = E[2], E3 = E[3];
  const double r = g.r;
  const double T = g.st * (E0 + E3) + g.ct * E1;
  const double u = E3 * r + E1;
  const double w = E0 * r + u;
  const double D = (E0 + E3) - E1 * r;
  if (form == Sum::kPlain) {
    double s = (T + E3 * r) + E0 * r;
    s = (s + u) - u;
    s = (s + w) - w;
    s = s + g.c * D;
    s = s + E2;
    return s + E1;
  }
  const double err1 = E3 * r + (E1 - u);
  const double err2 = E0 * r + (u - w);
  if (form == Sum::kFormB) return w + (((T + (g.c * D + E2)) + err1) + err2);
  return w + (((T + err2) + (g.c * D + E2)) + err1);
}

// Sine of a tiny non-zero x: x itself, through arithmetic that raises inexact
// (and underflow for a subnormal x).
inline double tiny_sine(double x) {
  if (x == 0.0) return x;
  return (x * k.tiny_up - x) * k.tiny_down;
}

// Sine and cosine of a finite or NaN x, whichever are asked for.
void sin_cos(double x, Reduction kind, Sum form, double* s, double* c) {
  if (exponent_of(x) < kTinyExponent) {
    if (s != nullptr) *s = tiny_sine(x);
    if (c != nullptr) *c = 1.0 - from_bits(bits(x) & kAbsMask);
    return;
  }
  const Reduced g = reduce(x, kind);
  if (s != nullptr) *s = reconstruct(g, g.index, form);
  if (c != nullptr) *c = reconstruct(g, g.index + 16u, form);
}

// The float routines: the element widened, computed in double and rounded
// once; an infinity gives the float default NaN and status 1.
int32_t float_element(float element, Sum form, float* s, float* c) {
  const double x = element;
  if (is_infinite(x)) {
    const float nan = from_bits(kFloatDefaultNaN);
    if (s != nullptr) *s = nan;
    if (c != nullptr) *c = nan;
    return ZAM_STATUS_ERRDOM;
  }
  if (exponent_of(x) == 0x7FF) {
    const auto quiet = static_cast<float>(x * x);
    if (s != nullptr) *s = quiet;
    if (c != nullptr) *c = quiet;
    return 0;
  }
  double ds, dc;
  sin_cos(x, Reduction::kBothParts, form, s != nullptr ? &ds : nullptr,
          c != nullptr ? &dc : nullptr);
  if (s != nullptr) *s = static_cast<float>(ds);
  if (c != nullptr) *c = static_cast<float>(dc);
  return 0;
}

// The double indexed routines: x - x (a NaN) for infinities and NaNs.
int32_t double_element(double x, double* s, double* c) {
  if (exponent_of(x) == 0x7FF) {
    const double nan = x - x;
    *s = nan;
    *c = nan;
    return is_infinite(x) ? ZAM_STATUS_ERRDOM : 0;
  }
  sin_cos(x, Reduction::kBothParts, Sum::kFormB, s, c);
  return 0;
}

// The pointer routines: x*0 for infinities (status 1), x*x for NaNs.
int32_t pointer_element(double x, double* s, double* c) {
  if (exponent_of(x) == 0x7FF) {
    const bool infinite = is_infinite(x);
    const double value = infinite ? x * 0.0 : x * x;
    if (s != nullptr) *s = value;
    if (c != nullptr) *c = value;
    return infinite ? ZAM_STATUS_ERRDOM : 0;
  }
  sin_cos(x, Reduction::kPointer, s != nullptr && c != nullptr ? Sum::kFormB : Sum::kPlain, s,
          c);
  return 0;
}

// The special-value routines: only the exponent-all-ones arguments get results.
int32_t special_values(double x, double* s, double* c) {
  if (exponent_of(x) != 0x7FF) return 0;
  return pointer_element(x, s, c);
}

}  // namespace

// ---- Indexed routines ---------------------------------------------------------------------
extern "C" void qor_zam_kernel_sCos_HA_callout(int32_t i, const float* a, float* r) {
  if (float_element(a[i], Sum::kFormA, nullptr, &r[i]) != 0)
    qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, i, a, a, r, r, "sCos_HA");
}

extern "C" void qor_zam_kernel_sSin_HA_callout(int32_t i, const float* a, float* r) {
  if (float_element(a[i], Sum::kFormA, &r[i], nullptr) != 0)
    qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, i, a, a, r, r, "sSin_HA");
}

extern "C" void qor_zam_kernel_sSinCos_LA_callout(int32_t i, const float* a, float* r1,
                                                  float* r2) {
  float s, c;
  const int32_t status = float_element(a[i], Sum::kFormB, &s, &c);
  r1[i] = s;
  r2[i] = c;
  if (status != 0) qor_zam_kernel_sReportError(status, i, a, a, r1, r2, "sSinCos_LA");
}

extern "C" void qor_zam_kernel_dSinCos_HA_callout(int32_t i, const double* a, double* r1,
                                                  double* r2) {
  double s, c;
  const int32_t status = double_element(a[i], &s, &c);
  r1[i] = s;
  r2[i] = c;
  if (status != 0) qor_zam_kernel_dReportError(status, i, a, a, r1, r2, "dSinCos_HA");
}

extern "C" void qor_zam_kernel_zCIS_HA_callout(int32_t i, const double* a, ComplexDouble* r) {
  double s, c;
  double_element(a[i], &s, &c);
  r[i].im = s;
  r[i].re = c;
}

// ---- Pointer routines of the enhanced-performance kernels ------------------------------------
extern "C" int32_t qor_zam_kernel_dCos_EP_callout(const double* x, double* r) {
  return pointer_element(*x, nullptr, r);
}

extern "C" int32_t qor_zam_kernel_dSin_EP_callout(const double* x, double* r) {
  return pointer_element(*x, r, nullptr);
}

extern "C" int32_t qor_zam_kernel_dSinCos_EP_callout(const double* x, double* s, double* c) {
  return pointer_element(*x, s, c);
}

// ---- Special-value routines --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dSin_LA_callout(const double* x, double* r) {
  return special_values(*x, r, nullptr);
}

extern "C" int32_t qor_zam_kernel_dSin_HA_callout(const double* x, double* r)
    __attribute__((nothrow, alias("qor_zam_kernel_dSin_LA_callout")));

extern "C" int32_t qor_zam_kernel_dCos_LA_callout(const double* x, double* r) {
  return special_values(*x, nullptr, r);
}

extern "C" int32_t qor_zam_kernel_dSinCos_LA_callout(const double* x, double* s, double* c) {
  return special_values(*x, s, c);
}
