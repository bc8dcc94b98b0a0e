// Float gamma function r[i] = Gamma(a[i]), one kernel for all three
// accuracies: the vector frame moves the data, and every element goes
// through the scalar routine, which computes in double.
//
// |x| >= 2: a product of six quadratics in the fraction f for the eight-unit
// group of |x|, times a short product of (|x| - i); |x| < 2: one of four
// degree-7 polynomials on [1, 2); x < 0: the reflection formula with a fit of
// sin(pi a)/pi. Results too small for float come out as zeros or subnormals;
// below -43 the result is a signed zero with status 4.
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special_lanes.h"
#include "vm/kernels/special/stgamma_tables.h"

extern "C" int32_t qor_zam_kernel_sTGamma_callout(const float* a, float* r);

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct STGammaConstants {
  double overflow;   // 35.04010009765625
  float underflow;   // -43
  float rescale_at;  // -40
  float shifter;     // 1.5 2^23
  double x_min;      // 1 + (x_min - 1), rounded: the centre of set 2
  double R;          // the scale of group 5
  // sin(pi a)/pi = ((s1 a2 + s0) a2)((a2 + u1) a2 + u0)((a2 + h1) a2 + h0)(a2 (a2 + w1) + w0) a + a
  // for 0 <= a <= 1/2 (a2 = a^2), a the distance of |x| to its nearest
  // integer; about 2e-10 relative, as the interval polynomials and the group
  // products of the tables.
  double s1, s0, u1, u0, h1, h0, w1, w0;
};

constexpr STGammaConstants k{
    .overflow = 35.04010009765625,
    .underflow = -43.0f,
    .rescale_at = -40.0f,
    .shifter = 12582912.0f,
    .x_min = 1.0 + 0.46163214496836236,
    .R = 5.546450927971236e-46,
    .s1 = 2.5312174041370274e-07,
    .s0 = -2.058547508625216e-06,
    .u1 = -11.490335210033116,
    .u0 = 85.02878854883525,
    .h1 = 1.9808040471127208,
    .h0 = 231.17374146315635,
    .w1 = -9.917192693332629,
    .w0 = 40.65211141238636,
};

inline float round_to_integer(float v) {
  volatile float s = k.shifter;
  return (v + s) - s;
}

// Whether a finite float is an integer, from its bits (every float from 2^23
// on is one).
inline bool is_integer(uint32_t magnitude) {
  const int32_t e = static_cast<int32_t>(magnitude >> 23) - 127;
  if (e >= 23) return true;
  if (e < 0) return magnitude == 0;
  return (magnitude & ((1u << (23 - e)) - 1u)) == 0;
}

int32_t gamma_value(float x, float* out) {
  const uint32_t b = bits(x);
  const uint32_t e = (b >> 23) & 0xFFu;
  const float ax = from_bits(b & 0x7FFFFFFFu);
  const bool negative = (b >> 31) != 0;
  if (e == 255) {
    if (x == -__builtin_inff()) {
      *out = qor_vm::kernels::invalid_nan<float>();
      return ZAM_STATUS_ERRDOM;
    }
    *out = x + x;
    return ZAM_STATUS_OK;
  }
  if (x == 0.0f) {
    *out = qor_vm::kernels::divided_by_zero_inf<float>(negative);
    return ZAM_STATUS_SING;
  }
  if ((b & 0x7FFFFFFFu) <= 0x00200000u) {  // 2^-128 and below
    *out = qor_vm::kernels::overflowed_inf<float>(negative);
    return ZAM_STATUS_OVERFLOW;
  }
  if (negative) {
    if (is_integer(b & 0x7FFFFFFFu)) {
      *out = qor_vm::kernels::invalid_nan<float>();
      return ZAM_STATUS_ERRDOM;
    }
    if (x < k.underflow) {
      const bool odd = static_cast<int32_t>(__builtin_floorf(ax)) % 2 != 0;
      *out = qor_vm::kernels::underflowed_zero<float>(!odd);
      return ZAM_STATUS_UNDERFLOW;
    }
  }
  if (static_cast<double>(x) >= k.overflow) {
    *out = qor_vm::kernels::overflowed_inf<float>(false);
    return ZAM_STATUS_OVERFLOW;
  }
  double S = 0.0;
  if (negative) {
    const double a =
        __builtin_fabs(static_cast<double>(ax) - static_cast<double>(round_to_integer(ax)));
    const double a2 = a * a;
    S = ((((k.s1 * a2 + k.s0) * a2) * ((a2 + k.u1) * a2 + k.u0)) * ((a2 + k.h1) * a2 + k.h0)) *
            (a2 * (a2 + k.w1) + k.w0) * a +
        a;
  }
  const int32_t n = static_cast<int32_t>(ax);  // floor: ax < 43 here
  const float y = static_cast<float>(n);
  const bool flip = negative && (n + 1) % 2 == 1;
  double result;
  if (ax >= 2.0f) {
    const double f = static_cast<double>(ax - y);
    const int32_t m = n / 8;
    const int32_t kk = n < 8 ? n - 2 : n % 8;
    const double* g = tables::stgamma_groups + 13 * m;
    const double f2 = f * f;
    double G = ((g[0] * f + f2) + g[6]) * g[12];
    for (int32_t i = 1; i < 6; ++i) G = G * ((g[i] * f + f2) + g[6 + i]);
    double P = 1.0;
    for (int32_t i = 1; i <= kk; ++i) P = P * static_cast<double>(ax - static_cast<float>(i));
    if (!negative) {
      result = G * P;
    } else {
      double v = 1.0 / (((static_cast<double>(ax) * S) * G) * P);
      if (x < k.rescale_at) v = v * k.R;
      result = flip ? -v : v;
    }
  } else {
    const double z = ax < 1.0f ? static_cast<double>(ax) + 1.0 : static_cast<double>(ax);
    int32_t set;
    double t;
    if (z < 1.25) {
      set = 0;
      t = z - 1.0;
    } else if (z < 1.5) {
      set = 1;
      t = z - k.x_min;
    } else if (z < 1.75) {
      set = 2;
      t = z - 1.0;
    } else {
      set = 3;
      t = z - 1.0;
    }
    const double* c = tables::stgamma_intervals + 8 * set;
    double Q = c[0];
    if (e != 0)
      Q = c[0] +
          t * (c[1] + t * (c[2] + t * (c[3] + t * (c[4] + t * (c[5] + t * (c[6] + t * c[7]))))));
    const double axd = ax;
    if (!negative) {
      result = ax < 1.0f ? Q / axd : Q;
    } else if (ax < 1.0f) {
      result = -(1.0 / (S * Q));
    } else {
      result = 1.0 / ((S * axd) * Q);
    }
  }
  *out = static_cast<float>(result);
  return ZAM_STATUS_OK;
}

// Every lane goes to the scalar routine.
inline uint32_t all_lanes(F4, F4& y) {
  y = splat4(0.0f);
  return 15u;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_sTGamma_callout(const float* a, float* r) {
  return gamma_value(*a, r);
}

extern "C" void qor_zam_kernel_sTGamma(int32_t n, const float* a, float* r) {
  lanewise_kernel<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<8>, F4>(
      n, a, r, [](F4 x, F4& y) { return all_lanes(x, y); },
      qor_vm::settle::through_reporter_in_place<float>(
          qor_zam_kernel_sTGamma_callout, a, r, qor_vm::names::sTGamma));
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {{accuracy::kAllSlots, 0.51}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-42.0, 35.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p0, -0x1p-149}}, 200, accuracy::Sweep::kLogarithmic}};

}  // namespace

QOR_VM_ACCURACY(s, TGamma, kBounds, {}, kSweeps, qor_vm::special_tables::stgamma_fits)

QOR_VM_FAMILY(s, TGamma, UNARY, qor_zam_kernel_sTGamma, qor_zam_kernel_sTGamma,
              qor_zam_kernel_sTGamma, 119.89f, 119.89f, 119.89f)
