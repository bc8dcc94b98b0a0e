// Scalar tangent of one element, for the elements the vector tangent kernels
// hand over. The float routines widen the element and round the double
// result once.
//
// Method: from 12800 up the argument is first reduced modulo pi/2
// (qor_zam_kernel_TrigReduceLarge, quadrant q). Then j = rint(x 32/pi) picks
// row (16 q + j) mod 32 of a table of expansions about a_j = j pi/32, and
// r + rl is the offset from a_j. Rows away from the poles expand tan itself
// (degree 15 in r, the linear part split so that its lead is a power of two);
// rows around pi/2 expand g(x) = tan x + 1/(x - pi/2), which has no pole,
// and the pole itself comes back as -1/(w + wl), w + wl the distance to the
// nearest multiple of pi/2: a short quotient 1/wh (wh cut to 34 bits) cut to
// 17 bits plus a first-order correction, so that arguments next to an odd
// multiple of pi/2 keep full relative accuracy.
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/report.h"
#include "vm/kernels/exp/lanes.h"
#include "vm/kernels/trig/tan_table.h"
#include "vm/kernels/trig/trig.h"

namespace {

using qor_vm::lanes::bits;
using qor_vm::lanes::from_bits;

struct TanConstants {
  double thirty_two_over_pi;
  double shifter;            // 1.5 2^52: rounds to an integer
  double shifter16;          // 1.5 2^56: rounds to a multiple of 16
  double a1, a2, a3;         // pi/32 for the offset from a_j (35, 35, 53 bits)
  double b1, b2, b3;         // pi/32 for the distance to a multiple of pi/2 (39, 39, 53 bits)
  double b2_neg;             // -(b2 + b3) rounded
  double tiny_up, tiny_down;  // 2^55, 2^-55
};

constexpr TanConstants k{
    .thirty_two_over_pi = 10.185916357881302,
    .shifter = 6755399441055744.0,
    .shifter16 = 108086391056891904.0,
    .a1 = 0.09817477042452083,
    .a2 = 1.6020900947399724e-13,
    .a3 = 6.6018744168671423e-25,
    .b1 = 0.098174770424748203,
    .b2 = -6.7164665968614437e-14,
    .b3 = 3.9801982271943437e-26,
    .b2_neg = 6.7164665968574641e-14,
    .tiny_up = 36028797018963968.0,
    .tiny_down = 2.7755575615628914e-17,
};

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kDivisorMask = 0xFFFFFFFFFFFC0000ull;
constexpr uint32_t kFloatDefaultNaN = 0xFFC00000u;

// tan x for finite x with |x| >= 2^-252.
double tan_core(double x) {
  double lo = 0.0;
  uint32_t q = 0;
  if (((bits(x) & kAbsMask) >> 48) >= 0x40C9) {  // |x| >= 12800
    double pair[2];
    q = static_cast<uint32_t>(qor_zam_kernel_TrigReduceLarge(x, pair));
    x = pair[0];
    lo = pair[1];
  }
  const double t = x * k.thirty_two_over_pi;
  const double s1 = t + k.shifter;
  const double j = s1 - k.shifter;
  const double s2 = t + k.shifter16;
  const double J = s2 - k.shifter16;
  const auto& E =
      qor_vm::trig_tables::ZamTanTable32[(16u * q + static_cast<uint32_t>(bits(s1))) & 31u];

  // Offset from a_j, and distance to the nearest multiple of pi/2.
  const double ta = x - j * k.a1;
  const double r = ta - j * k.a2;
  const double rl = (((ta - r) - j * k.a2) - j * k.a3) + lo;
  const double tb = x - J * k.b1;
  const double w = tb - J * k.b2;
  const double wl = (((tb - w) - J * k.b2) - J * k.b3) + lo;
  const double wh = from_bits(bits(J * k.b2_neg + tb) & kDivisorMask);
  const double y = 1.0 / wh;
  const double rh = from_bits(bits(y) & E.pole_mask);

  // The expansion beyond its linear part, split Horner in r^2, r^4 and r^8.
  const double* c = E.coefficient;  // degrees 8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7
  const double c2 = c[3], c3 = c[5], c4 = c[7], c5 = c[9], c6 = c[11], c7 = c[13];
  const double c8 = c[0], c9 = c[1], c10 = c[2], c11 = c[4], c12 = c[6], c13 = c[8];
  const double c14 = c[10], c15 = c[12];
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double r5 = r * r4;
  const double r8 = r4 * r4;
  const double U = ((c3 * r + c2) * r2 + c4 * r4) + ((c6 * r + c5) + c7 * r2) * r5;
  const double V = (((c9 * r + c8) + (c11 * r + c10) * r2) + c12 * r4) +
                   ((c14 * r + c13) + c15 * r2) * r5;
  double P = U + r8 * V;

  // Linear part and value at a_j, the pole term, with their error terms.
  const double L0 = r * E.slope_lead;
  const double L1 = r * E.slope_tail;
  const double S = L1 + L0;
  double e = L1 + (L0 - S);
  e = e + (E.slope_lead + E.slope_tail) * rl;
  // The pole reciprocal's head rh minus the value: in pole rows the
  // difference needs more bits than a double holds, so its rounding error
  // joins the error terms (without it the result misses by up to 1.3 ulps).
  const double X = rh - E.value;
  const double M = S - X;
  e = e + E.value_tail;
  e = e - ((rh - X) - E.value);
  P = P + e;
  P = P + (S - (X + M));
  const double eps = (1.0 - rh * wh) - y * ((w - wh) + wl);
  P = P - (E.pole * y) * eps;
  return M + P;
}

void double_tangent(int32_t i, const double* a, double* r, const char* name) {
  const uint64_t u = bits(a[i]) & kAbsMask;
  if (u == 0) {
    r[i] = a[i];
  } else if ((u >> 52) == 0x7FF) {
    r[i] = a[i];
    r[i] = a[i] - a[i];
    if (u == 0x7FF0000000000000ull)
      qor_zam_kernel_dReportError(ZAM_STATUS_ERRDOM, i, a, a, r, r, name);
  } else if ((u >> 52) < 771) {
    r[i] = (a[i] * k.tiny_up - a[i]) * k.tiny_down;
  } else {
    r[i] = tan_core(a[i]);
  }
}

void float_tangent(int32_t i, const float* a, float* r, const char* name) {
  if ((bits(a[i]) & 0x7FFFFFFFu) == 0x7F800000u) {
    r[i] = from_bits(kFloatDefaultNaN);
    qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, i, a, a, r, r, name);
    return;
  }
  const double x = a[i];
  const uint64_t u = bits(x) & kAbsMask;
  double value;
  if ((u >> 52) == 0x7FF) {
    value = x * x;
  } else if (u == 0) {
    value = x;
  } else {
    value = tan_core(x);
  }
  r[i] = static_cast<float>(value);
}

}  // namespace

extern "C" void qor_zam_kernel_sTan_HA_callout(int32_t i, const float* a, float* r) {
  float_tangent(i, a, r, "sTan_HA");
}

extern "C" void qor_zam_kernel_sTan_LA_callout(int32_t i, const float* a, float* r) {
  float_tangent(i, a, r, "sTan_LA");
}

extern "C" void qor_zam_kernel_dTan_HA_callout(int32_t i, const double* a, double* r) {
  double_tangent(i, a, r, "dTan_HA");
}

extern "C" void qor_zam_kernel_dTan_LA_callout(int32_t i, const double* a, double* r) {
  double_tangent(i, a, r, "dTan_LA");
}
