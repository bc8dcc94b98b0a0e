// Double log-gamma r[i] = ln|Gamma(a[i])|, one kernel for all three
// accuracies; every element goes through the scalar routine, which computes
// in the x87 extended format at 64-bit precision (the rounding control as the
// caller left it) and rounds the result to double once.
//
// Regions: the extended core G for 0.875 <= x < 512, G(x + 1) - ln x below,
// Stirling's series from 512; for x < 0 an upward recurrence (-2 < x < 0),
// polynomials about the zeros of ln|Gamma| or the recurrence (-15 < x <= -2),
// the recurrence with an exactly carried product (-17 < x <= -15), and the
// reflection formula with a polynomial for ln(sin(pi r)/(pi r)) beyond.
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/special/dlgamma_tables.h"
#include "vm/kernels/special/extended_split.h"
#include "vm/kernels/special/lgamma_core_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

extern "C" int32_t qor_zam_kernel_dLGamma_callout(const double* x, double* res);

namespace {

using qor_vm::lanes::bits;
namespace tables = qor_vm::special_tables;

namespace extended = qor_vm::special::extended;
using extended::Split;
using extended::opaque;
using extended::whole;

// The extended constants as double heads and tails (extended_split.h).
constexpr long double kExtended[2] = {0xEB3F8E4325F5A535p-64L, 0xAAAAAAAAAAAAAAABp-67L};
constexpr extended::SplitTable<2> kExtendedSplit = extended::split_table(kExtended);
static_assert(extended::exact(kExtendedSplit, kExtended));

struct DLGammaConstants {
  uint64_t overflow_bits;  // above this encoding ln Gamma overflows
  Split half_log_2pi;
  // Stirling's correction z (1/12 - z^2/360) for |x| >= 512, z = 1/x: the
  // first two terms of the series.
  Split twelfth;  // 1/12
  double m360;    // -1/360
  double split;   // 2^33 + 1
  // ln(sin(pi r)/(pi r)) = s (c_1 + c_2 s + ... + c_14 s^13), s = r^2.
  extended::SplitTable<14> reflection;
  // Rows of 20 about the zeros between -15 and -2: the zero, the bounds of
  // its neighbourhood, the coefficients in x - zero.
  extended::SplitTable<260> lower_zeros, upper_zeros;
};

constexpr DLGammaConstants k{
    .overflow_bits = 0x7F5754D9278B51A7ull,
    .half_log_2pi = kExtendedSplit.v[0],
    .twelfth = kExtendedSplit.v[1],
    .m360 = -0.0027777777777777779,
    .split = 8589934593.0,
    .reflection = extended::split_table(tables::lgamma_reflection),
    .lower_zeros = extended::split_table(tables::lgamma_lower_zeros),
    .upper_zeros = extended::split_table(tables::lgamma_upper_zeros),
};
static_assert(extended::exact(k.reflection, tables::lgamma_reflection));
static_assert(extended::exact(k.lower_zeros, tables::lgamma_lower_zeros));
static_assert(extended::exact(k.upper_zeros, tables::lgamma_upper_zeros));

inline long double G(long double y) {
  long double r;
  qor_zam_kernel_LGammaCore(&r, &y);
  return r;
}

inline long double ln(long double x) {
  long double r;
  qor_zam_kernel_LGammaLog(&r, &x);
  return r;
}

inline long double fabsl_(long double x) { return x < 0 ? -x : x; }

// ln(sin(pi r)/(pi r)), s = r^2.
inline long double reflection(long double s) {
  const Split* c = opaque(k.reflection.v);  // c[k - 1] = c_k
  long double p = whole(c[13]);
  for (int32_t i = 12; i >= 0; --i) p = whole(c[i]) + s * p;
  return s * p;
}

// Stirling's series without the constant: (L (x - 1/2) - x) and the
// correction z (1/12 + (-1/360) z^2).
inline long double stirling_correction(long double z) {
  return z * (whole(*opaque(&k.twelfth)) + (static_cast<long double>(k.m360) * z) * z);
}

// The upward recurrence to 1 <= y < 2: G(y) - ln|x (x + 1) ... (y - 1)|.
inline long double recurrence(long double x) {
  long double y = x, p = 1.0L;
  while (y < 1.0L) {
    p = p * y;
    y = y + 1.0L;
  }
  return G(y) - ln(fabsl_(p));
}

// A row's polynomial about its zero, when x lies strictly inside its bounds.
inline bool near_zero(const Split* row, double x, long double* res) {
  if (!(whole(row[1]) < x && x < whole(row[2]))) return false;
  const long double t = static_cast<long double>(x) - whole(row[0]);
  long double p = whole(row[19]);
  for (int32_t i = 18; i >= 3; --i) p = whole(row[i]) + t * p;
  *res = p;
  return true;
}

// The argument goes onto the x87 stack from the caller's double itself
// (fldl), and the result is rounded straight into the caller's double.
int32_t lgamma_value(const double* argument, double* out) {
  const double x = *argument;
  const uint64_t b = bits(x);
  if (((b >> 52) & 0x7FFu) == 0x7FFu) {
    *out = x * x;
    return ZAM_STATUS_OK;
  }
  if ((b << 1) == 0) {
    *out = qor_vm::kernels::divided_by_zero_inf<double>(false);
    return ZAM_STATUS_SING;
  }
  long double lx;  // x, exactly
  asm("fldl %1" : "=t"(lx) : "m"(*argument));
  long double res;
  if ((b >> 63) == 0) {
    if (b > k.overflow_bits) {
      *out = qor_vm::kernels::overflowed_inf<double>(false);
      return ZAM_STATUS_OVERFLOW;
    }
    if (x == 1.0) {
      res = 0.0L;
    } else if (x >= 512.0) {
      const long double L = ln(lx);
      const long double z = 1.0L / lx;
      const long double W = (L * (lx - 0.5L) - lx) + whole(*opaque(&k.half_log_2pi));
      res = W + stirling_correction(z);
    } else if (x >= 0.875) {
      res = G(lx);
    } else {
      res = G(lx + 1.0L) - ln(lx);
    }
    *out = static_cast<double>(res);
    return ZAM_STATUS_OK;
  }
  // x < 0: integers (every |x| >= 2^52 among them) are poles.
  const double ax = -x;
  const uint32_t e = static_cast<uint32_t>(b >> 52) & 0x7FFu;
  const bool integer = e >= 1075 || (e >= 1023 && (b << (e - 1023 + 12)) == 0);
  if (integer) {
    *out = qor_vm::kernels::divided_by_zero_inf<double>(false);
    return ZAM_STATUS_SING;
  }
  if (ax < 2.0) {
    res = recurrence(lx);
  } else if (ax < 15.0) {
    const int32_t j = static_cast<int32_t>(ax) - 2;
    if (!near_zero(k.lower_zeros.v + 20 * j, x, &res) &&
        !near_zero(k.upper_zeros.v + 20 * j, x, &res)) {
      res = recurrence(lx);
    }
  } else if (ax < 17.0) {
    // The recurrence with the product carried as ph + pl, split by 2^33 + 1.
    long double ph = 1.0L, pl = 0.0L, y = lx;
    while (y < 1.0L) {
      const long double yh = (y + k.split * y) - k.split * y;
      const long double yl = y - yh;
      const long double h = (ph + k.split * ph) - k.split * ph;
      const long double m = pl + (ph - h);
      const long double ee = yh * m + yl * (h + m);
      const long double next = ee + yh * h;
      pl = ee - (next - yh * h);
      ph = next;
      y = y + 1.0L;
    }
    res = G(y) - ln(fabsl_(ph));
  } else {
    // Reflection: r = |x| - n, n the nearest integer. 1.5 2^52 - x less
    // 1.5 2^52 gives it below 2^51 only (the sum leaves the double's integer
    // range), so the rounding instruction, which agrees with it there.
    const long double v = ax;
    const double n =
        _mm_cvtsd_f64(_mm_round_sd(_mm_set_sd(ax), _mm_set_sd(ax), _MM_FROUND_TO_NEAREST_INT));
    const long double r = v - static_cast<long double>(n);
    const long double s = r * r;
    if (ax < 512.0) {
      res = ((-(reflection(s) + ln(v))) - G(v)) - ln(fabsl_(r));
    } else {
      const long double L = ln(v);
      const long double z = 1.0L / lx;
      const long double S = ((L * (lx - 0.5L) - lx) - whole(*opaque(&k.half_log_2pi))) + stirling_correction(z);
      res = (S - reflection(s)) - ln(fabsl_(r));
    }
  }
  *out = static_cast<double>(res);
  return ZAM_STATUS_OK;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dLGamma_callout(const double* x, double* res) {
  const qor_vm::ScopedFrame precision(qor_vm::enter_x87_precision(qor_vm::kX87Precision64));
  return lgamma_value(x, res);
}

namespace {

// One element through the scalar routine, which reads a[i] and writes r[i]
// itself.
inline void element(int32_t i, const double* a, double* r) {
  const int32_t status = qor_zam_kernel_dLGamma_callout(a + i, r + i);
  if (status != ZAM_STATUS_OK) {
    r[i] = qor_vm::settle_element(status, i, a, a, r, r[i], qor_vm::names::dLGamma);
  }
}

// The octave region 4 <= x < 512, where the routine's value is the core's,
// on the encoding (a floating comparison would raise the invalid flag for a
// NaN, which the routine does not).
inline bool in_octaves(double x) {
  return bits(x) - uint64_t{0x4010000000000000} < uint64_t{0x4080000000000000 - 0x4010000000000000};
}

}  // namespace

// Pairs of elements in the octave region go through the core two at a time
// (the same operations, two chains side by side); every other element, and
// both of a pair not wholly in the region, through the scalar routine in
// turn. Arrays that overlap other than in place go element by element, so
// that each element reads what the one before it stored.
extern "C" void qor_zam_kernel_dLGamma(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto unit_body = qor_vm::special::elements_or_blocks(
        [&](int32_t i) { element(i, a, r); },
        [&](auto unit) {
          const int32_t i = unit.begin;
          const double x0 = a[i], x1 = a[i + 1];
          if (in_octaves(x0) && in_octaves(x1)) {
            const qor_vm::ScopedFrame precision(
                qor_vm::enter_x87_precision(qor_vm::kX87Precision64));
            qor_zam_kernel_LGammaCorePair(r + i, a + i);
          } else {
            element(i, a, r);
            element(i + 1, a, r);
          }
        });
    if (!qor_vm::overlap_not_same(r, a, n)) {
      qor_vm::loops::walk<qor_vm::loops::Blocks<2>, qor_vm::loops::Elements>(n, unit_body);
    } else {
      qor_vm::loops::walk<qor_vm::loops::Elements>(n, unit_body);
    }
  });
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {{accuracy::kAllSlots, 0.513}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{0.0, 20.0}}, 800, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-600.0, 0.0}}, 800, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-60, 0x1p1000}}, 800, accuracy::Sweep::kLogarithmic}};
// The polynomials: the extended core's products (lgamma_core_tables.h) and
// the rows about the zeros between -15 and -2, written by the table
// generator; the core's series about 1, the minimum and 2 (the worst of the
// three, y in [0.875, 2.25)) and the reflection's series in s = r^2,
// r = |x| - nint(|x|), whose digits are given, measured in MPFR.
constexpr accuracy::Fit kFits[] = {
    qor_vm::special_tables::lgcore_product_fit,
    qor_vm::special_tables::lgcore_octaves_fit,
    qor_vm::special_tables::lgamma_zeros_fit,
    {"series: ln Gamma(y) on y", {0.875, 2.25}, 4.6e-19, accuracy::Fit::kRelative, nullptr},
    {"reflection: ln(sin(pi r)/(pi r)) on s = r^2", {0.0, 0.25}, 8.0e-18, accuracy::Fit::kRelative, nullptr}};

}  // namespace

QOR_VM_ACCURACY(d, LGamma, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, LGamma, UNARY, qor_zam_kernel_dLGamma, qor_zam_kernel_dLGamma,
              qor_zam_kernel_dLGamma, 222.25f, 222.25f, 222.25f)
