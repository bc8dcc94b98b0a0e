// Double gamma function r[i] = Gamma(a[i]), one kernel for all three
// accuracies; every element goes through the scalar routine, which computes
// in the x87 extended format at 64-bit precision (the rounding control as
// the caller left it) and rounds the result to double once.
//
// y = |x| >= 2: Gamma(y) = (y - 1)...(y - h) T_i(f) with T_i a product of
// eleven quadratics in the fraction f for the sixteen-unit block i of y;
// y < 2: one of three degree-15 polynomials on [1, 2), divided by y below 1;
// x < 0: the reflection Gamma(x) = -pi/(y sin(pi y) Gamma(y)) with a
// polynomial for sin(pi u)/pi. The range tests are double arithmetic.
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/special/dtgamma_tables.h"
#include "vm/kernels/special/special_lanes.h"

extern "C" int32_t qor_zam_kernel_dTGamma_callout(const double* x, double* res);

namespace {

using qor_vm::lanes::bits;
using qor_vm::lanes::from_bits;
using qor_vm::loops::Blocks;
using qor_vm::loops::Elements;
using qor_vm::loops::HeadToBoundary;
namespace tables = qor_vm::special_tables;

struct DTGammaConstants {
  double overflow;    // from here up the result is +inf
  double underflow;   // below it the result is a signed zero
  double rescale;     // below it the last table row is rescaled
  double shifter;     // 1.5 2^52
  long double x0;     // the minimum of Gamma
  long double sigma;  // the scale of the last table row
};

const DTGammaConstants k{
    .overflow = 171.62437695630274,
    .underflow = -185.0,
    .rescale = -176.0,
    .shifter = 6755399441055744.0,
    .x0 = 0xBB16C31AB5F1FC00p-63L,
    .sigma = 0xBA5D5869211696FFp-1106L,
};

// floor(y) for 0 <= y < 2^52: (y + 1.5 2^52) - 1.5 2^52, lowered by one when
// it rounded up. From 2^51 on the sum is a multiple of 2 and an odd integer
// y = 4k + 1 ties down to 4k: raised by one again when a whole unit is left.
inline double floor_of(double y) {
  double m = (y + k.shifter) - k.shifter;
  if (m > y) m = m - 1.0;
  if (m + 1.0 <= y) m = m + 1.0;
  return m;
}

// sin(pi u)/pi for 0 <= u <= 1/2.
inline long double sine(long double u) {
  const long double s = u * u;
  const long double* d = tables::tgamma_sine;
  long double p = d[9];
  for (int32_t i = 8; i >= 0; --i) p = d[i] + s * p;
  return u + (u * s) * p;
}

int32_t gamma_value(double x, double* out) {
  const uint64_t b = bits(x);
  const bool negative = (b >> 63) != 0;
  if (((b >> 52) & 0x7FFu) == 0x7FFu) {
    if (x == -__builtin_inf()) {
      *out = qor_vm::kernels::invalid_nan<double>();
      return ZAM_STATUS_ERRDOM;
    }
    *out = x + x;
    return ZAM_STATUS_OK;
  }
  if (x == 0.0) {
    *out = qor_vm::kernels::divided_by_zero_inf<double>(negative);
    return ZAM_STATUS_SING;
  }
  const uint64_t magnitude = b & 0x7FFFFFFFFFFFFFFFull;
  if (magnitude <= 0x0004000000000000ull) {
    *out = qor_vm::kernels::overflowed_inf<double>(negative);
    return ZAM_STATUS_OVERFLOW;
  }
  const double ax = from_bits(magnitude);
  double m = 0.0;
  if (negative) {
    if (ax >= 0x1p52) {
      *out = qor_vm::kernels::invalid_nan<double>();
      return ZAM_STATUS_ERRDOM;
    }
    m = floor_of(ax);
    if (m == ax) {
      *out = qor_vm::kernels::invalid_nan<double>();
      return ZAM_STATUS_ERRDOM;
    }
    if (x < k.underflow) {
      const bool odd = static_cast<int64_t>(m) % 2 != 0;
      *out = qor_vm::kernels::underflowed_zero<double>(!odd);
      return ZAM_STATUS_OK;
    }
  } else {
    if (x >= k.overflow) {
      *out = qor_vm::kernels::overflowed_inf<double>(false);
      return ZAM_STATUS_OVERFLOW;
    }
    m = floor_of(ax);
  }
  long double S = 0.0L;
  if (negative) {
    const double u = __builtin_fabs(x - ((x + k.shifter) - k.shifter));
    S = sine(u);
  }
  const long double y = ax;
  const int64_t mi = static_cast<int64_t>(m);
  const bool flip = negative && mi % 2 == 0;
  long double res;
  if (ax >= 2.0) {
    const int64_t i = mi / 16;
    const int64_t h = mi < 16 ? mi - 2 : mi % 16;
    const long double f = y - static_cast<long double>(m);
    const long double f2 = f * f;
    // K_i times the factors in order; the factors, independent of each
    // other, are all formed before the chain of products.
    const long double* row = tables::tgamma_rows + 23 * i;
    long double factors[11];
#pragma GCC unroll 11
    for (int32_t q = 0; q < 11; ++q) factors[q] = (f2 + row[2 * q] * f) + row[2 * q + 1];
    long double T = row[22];
#pragma GCC unroll 11
    for (int32_t q = 0; q < 11; ++q) T = T * factors[q];
    long double R = 1.0L;
    for (int64_t c = 1; c <= h; ++c) R = R * (y - static_cast<long double>(c));
    if (!negative) {
      res = R * T;
    } else {
      long double v = 1.0L / (((y * S) * T) * R);
      if (x < k.rescale) v = v * k.sigma;
      res = flip ? -v : v;
    }
  } else {
    const long double z = ax < 1.0 ? y + 1.0L : y;
    const long double* g;
    double w;
    if (z >= 1.5L) {
      g = tables::tgamma_blocks + 32;
      w = static_cast<double>(z - 1.0L);
    } else if (z >= 1.25L) {
      g = tables::tgamma_blocks + 16;
      w = static_cast<double>(z - k.x0);
    } else {
      g = tables::tgamma_blocks;
      w = static_cast<double>(z - 1.0L);
    }
    const long double lw = w;
    long double P = g[15];
    for (int32_t q = 14; q >= 0; --q) P = g[q] + lw * P;
    if (!negative) {
      res = ax < 1.0 ? P / y : P;
    } else if (ax < 1.0) {
      const long double v = 1.0L / (S * P);
      res = -v;
    } else {
      res = 1.0L / ((y * S) * P);
    }
  }
  *out = static_cast<double>(res);
  return ZAM_STATUS_OK;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dTGamma_callout(const double* x, double* res) {
  const qor_vm::ScopedFrame precision(qor_vm::enter_x87_precision(qor_vm::kX87Precision64));
  return gamma_value(*x, res);
}

extern "C" void qor_zam_kernel_dTGamma(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto element = [&](int32_t i, double x) {
      double value;
      const int32_t status = qor_zam_kernel_dTGamma_callout(&x, &value);
      r[i] = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::dTGamma);
    };
    // A head to the 16-byte boundary of a (one element when the boundary is at
    // least 8 bytes on), then units of four whose arguments are all read
    // before the first is evaluated, then the rest.
    qor_vm::loops::walk<HeadToBoundary<1>, Blocks<4>, Elements>(n, a, [&](auto unit) {
      double x[decltype(unit)::max];
      for (int32_t k = 0; k < unit.count; ++k) x[k] = a[unit.begin + k];
      for (int32_t k = 0; k < unit.count; ++k) element(unit.begin + k, x[k]);
    });
  });
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, the intervals the accuracy
// harness sweeps, and the polynomials' relative errors: the row products
// (written by the table generator), and the reflection's sine series and the
// blocks of Gamma on [1, 2), whose digits are given, measured in MPFR (the
// sine for u = |x - nint(x)| in [0, 1/2], the blocks on z in [1, 2) with
// w = z - 1, or z - x0 from 1.25 to 1.5).
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {{accuracy::kAllSlots, 0.511}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{0.0, 171.6}}, 1200, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-185.0, 0.0}}, 1200, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-1020, 0x1p1}}, 400, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p1, -0x1p-1020}}, 400, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {
    qor_vm::special_tables::tgamma_rows_fit,
    {"sine: sin(pi u)/pi on u", {0.0, 0.5}, 1.3e-18, accuracy::Fit::kRelative, nullptr},
    {"blocks: Gamma(z) on z", {1.0, 2.0}, 6.6e-19, accuracy::Fit::kRelative, nullptr}};

}  // namespace

QOR_VM_ACCURACY(d, TGamma, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, TGamma, UNARY, qor_zam_kernel_dTGamma, qor_zam_kernel_dTGamma,
              qor_zam_kernel_dTGamma, 228.69f, 228.69f, 228.69f)
