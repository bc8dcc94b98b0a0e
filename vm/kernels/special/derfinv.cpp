// Double inverse error function r[i] = erfinv(a[i]).
//
// All three kernels work on y = 1 - |x|, the distance to the nearer pole:
// the binade of y and its top fraction bits pick an interval, whose
// polynomial in the position of y gives erfinv(x)/x, and the result is x
// times that value.
//   low accuracy: 212 intervals, four per binade of y from 2^-53, degree 11;
//   high accuracy: the same intervals, degree 14 in the position of the exact
//     1 - |x| (y plus the rounding error of y), constant and linear terms as
//     26-bit heads with tails, the product with x split;
//   enhanced performance: sixteen intervals per binade, cubics in the
//     unscaled offset from the interval's midpoint, plus a row for y = 1.
// The low- and high-accuracy kernels hand zeros, tiny arguments, |x| >= 1 and
// NaN to the scalar routine, whose tiny path rounds (sqrt(pi)/2) x once; the
// enhanced-performance kernel hands it |x| >= 1 only.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/derfinv_tables.h"
#include "vm/kernels/special/inverse_normal.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special_lanes.h"

extern "C" int32_t qor_zam_kernel_dErfInv_callout(const double* a, double* r);

namespace {

using namespace qor_vm::special;
namespace central = qor_vm::special::inverse_normal;
namespace tables = qor_vm::special_tables;

struct ErfInvConstants {
  double tiny_bound;       // 2^-35: below it the tiny path
  double scale_up;         // 2^256
  double scale_down;       // 2^-256
  double split, split1;    // 1.5 2^36 and its successor: head(v) = v K1 - v K
  double root_pi_2_head;   // sqrt(pi)/2 to 11 bits, so that head products are exact
  double root_pi_2_tail;   // sqrt(pi)/2 - the head
  double subnormal_bound;  // 2^-766: below it the result is subnormal
};

constexpr ErfInvConstants k{
    .tiny_bound = 0x1p-35,
    .scale_up = 0x1p256,
    .scale_down = 0x1p-256,
    .split = 103079215104.0,
    .split1 = 103079215105.0,
    .root_pi_2_head = 0.88623046875,
    .root_pi_2_tail = -3.543297241986351e-06,
    .subnormal_bound = 0x1p-766,
};

volatile double g_one = 1.0;
volatile double g_tiny = 0x1p-1000;  // its square underflows

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kExponentField = 0x7FF0000000000000ull;

// The vector range of the low- and high-accuracy kernels: upper words of |x|
// strictly between 0x3CA00000 and 0x3FF00000.
inline I2 inside_range(D2 ax) {
  const I2 hx = upper_words(ax);
  return (hx > 0x3CA00000) & (hx < 0x3FF00000);
}

inline uint32_t low_accuracy(D2 x, D2& result) {
  const I2 inside = inside_range(from_bits(bits(x) & kAbsMask));
  x = choose(inside, x, splat2(0.5));
  const D2 y = 1.0 - from_bits(bits(x) & kAbsMask);
  U2 row;
  D2 z;
  central::quarter_position(y, row, z);
  result = central::low_accuracy(tables::erfinv_la, row, z) * x;
  return lane_mask(~inside) & 3u;
}

inline uint32_t high_accuracy(D2 x, D2& result) {
  const I2 inside = inside_range(from_bits(bits(x) & kAbsMask));
  x = choose(inside, x, splat2(0.5));
  const D2 ax = from_bits(bits(x) & kAbsMask);
  const D2 y = 1.0 - ax;
  const D2 delta = (1.0 - y) - ax;  // exact: 1 - |x| = y + delta
  // 1/2^e from the exponent field of y.
  const D2 power = from_bits(bits(y) & 0x3FF0000000000000ull);
  const D2 inverse = from_bits(0x7FE0000000000000ull - bits(power));
  U2 row;
  D2 z;
  central::quarter_position(y, row, z);
  const D2 z_exact = z + delta * inverse;
  const D2 z_h = clear_low(z, kHead26);
  const D2 x_h = clear_low(x, kHead26);
  const D2 x_l = x - x_h;
  const D2 z_l = z_exact - z_h;
  const Rows2 rows = rows_of<17>(tables::erfinv_ha, row);
  D2 h0, h1;
  columns(rows, 15, h0, h1);
  const D2 S_h = clear_low(h0 + h1 * z_h, kHead26);
  const D2 S_l = ((h0 - S_h) + h1 * z_h) + h1 * z_l;
  const D2 T = central::high_accuracy_rest(rows, z_exact);
  result = x_h * S_h + (S_h * x_l + x * (S_l + T));
  return lane_mask(~inside) & 3u;
}

// Rows 16 (e - 970) + m4 of y; y = 0 (the special and NaN lanes) would give
// no row of the table and takes the last, all-zero row.
// Without a NaN among a step's lanes the tests are plain compares; with one
// (Quiet) they are taken on the encodings of |x|, which raise no flag for a
// quiet NaN: from 1 on (1 or more, NaN) |x| is replaced by 1, and the special
// lanes are those of 1 or more up to infinity. Both give the same lanes and
// values.
template <bool Quiet>
inline uint32_t enhanced_performance(D2 x, D2& result) {
  const D2 ax = from_bits(bits(x) & kAbsMask);
  I2 special;
  D2 y;
  if constexpr (Quiet) {
    const I2 m = as_signed(bits(ax));
    const I2 from_one = m > as_signed(every_lane(uint64_t{0x3FEFFFFFFFFFFFFF}));
    special = from_one & (as_signed(every_lane(uint64_t{kExponentField + 1})) > m);
    y = 1.0 - _mm_blendv_pd(ax, splat2(1.0), reinterpret_cast<D2>(from_one));  // a NaN |x| gives y = 0
  } else {
    special = ax >= 1.0;
    y = 1.0 - min_sse(ax, splat2(1.0));
  }
  const I2 raw = as_signed(bits(y) >> 48) - 15520;
  const I2 outside = (raw < 0) | (raw > 849);
  const U2 row = as_unsigned((raw & ~outside) | (I2{849, 849} & outside));
  const D2 mid = from_bits((bits(y) & 0x3FFF000000000000ull) | 0x0000800000000000ull);
  const D2 rho = y - mid;
  const Rows2 rows = rows_of<4>(tables::erfinv_ep, row);
  D2 ca, cb, cc, cd;
  columns(rows, 0, ca, cb);
  columns(rows, 2, cc, cd);
  result = (((ca * rho + cb) * rho + cc) * rho + cd) * x;
  return lane_mask(special) & 3u;
}

template <typename Vector>
void kernel(int32_t n, const double* a, double* r, Vector vector) {
  lanewise_kernel_paired<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<8>,
                         D2, 4>(
      n, a, r, each_vector<D2>(vector),
      qor_vm::settle::through_reporter_in_place<double>(
          qor_zam_kernel_dErfInv_callout, a, r, qor_vm::names::dErfInv));
}

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dErfInv_callout(const double* a, double* r) {
  // The product reads a subnormal as zero under denormals-are-zero and
  // quiets a signalling NaN.
  const double v = g_one * *a;
  const double av = from_bits(bits(v) & kAbsMask);
  if (av == __builtin_inf()) {
    *r = qor_vm::kernels::invalid_nan<double>();
    return ZAM_STATUS_ERRDOM;
  }
  if (v != v) {
    *r = v + v;
    return ZAM_STATUS_OK;
  }
  if (av < k.tiny_bound) {
    if (v == 0.0) {
      *r = v;
      return ZAM_STATUS_OK;
    }
    // (sqrt(pi)/2) v in head-and-tail products at 2^256 v.
    const double w = v * k.scale_up;
    const double w_h = w * k.split1 - w * k.split;
    const double w_l = w - w_h;
    const double head = w_h * k.root_pi_2_head;
    const double tail = k.root_pi_2_head * w_l + w * k.root_pi_2_tail;
    const double s = head + tail;
    if (from_bits(bits(s) & kAbsMask) >= k.subnormal_bound) {
      *r = s * k.scale_down;
      return ZAM_STATUS_OK;
    }
    // A subnormal result: B + head + tail rounded once lies in [2^-766,
    // 2^-765), where the bits below its exponent are those of the result
    // rounded to the subnormal grid. The square only raises the underflow flag.
    const double B = g_tiny * g_tiny + from_bits(bits(k.subnormal_bound) | (bits(v) & ~kAbsMask));
    const double t = s + B;
    const double t_h = t * k.split1 - t * k.split;
    const double u = t_h + ((head - (t_h - B)) + tail);
    *r = from_bits(bits(u) & ~kExponentField);
    return ZAM_STATUS_OK;
  }
  if (av == 1.0) {
    *r = qor_vm::kernels::divided_by_zero_inf<double>(v < 0);
    return ZAM_STATUS_SING;
  }
  *r = qor_vm::kernels::invalid_nan<double>();
  return ZAM_STATUS_ERRDOM;
}

// ---- Kernels ----------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dErfInv_LA(int32_t n, const double* a, double* r) {
  kernel(n, a, r, [](D2 x, D2& y) { return low_accuracy(x, y); });
}
extern "C" void qor_zam_kernel_dErfInv_HA(int32_t n, const double* a, double* r) {
  kernel(n, a, r, [](D2 x, D2& y) { return high_accuracy(x, y); });
}
extern "C" void qor_zam_kernel_dErfInv_EP(int32_t n, const double* a, double* r) {
  lanewise_kernel_paired<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<8>,
                         D2, 4>(
      n, a, r,
      [](const auto& x, auto& y) {
        if (__builtin_expect(detail::holds_nan(x), 0)) {
          return each_vector<D2>([](D2 v, D2& w) { return enhanced_performance<true>(v, w); })(x, y);
        }
        return each_vector<D2>([](D2 v, D2& w) { return enhanced_performance<false>(v, w); })(x, y);
      },
      qor_vm::settle::through_reporter_in_place<double>(
          qor_zam_kernel_dErfInv_callout, a, r, qor_vm::names::dErfInv));
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (low accuracy: 2.155 measured
// at 0x1.70130a0c05feep-1, on the first interval of y's binade [1/4, 1/2), by
// a search from the earlier maximum there), the intervals the accuracy
// harness sweeps, and the tables' polynomials.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.16}, {accuracy::kHA, 0.503}, {accuracy::kEP, 6.27e+07}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-1.0, 1.0}}, 800, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-53, 0x1p-1}}, 800, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p-1, -0x1p-53}}, 800, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {tables::erfinv_la_fit, tables::erfinv_ha_fit, tables::erfinv_ep_fit};

}  // namespace

QOR_VM_ACCURACY(d, ErfInv, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, ErfInv, UNARY, qor_zam_kernel_dErfInv_LA, qor_zam_kernel_dErfInv_HA,
              qor_zam_kernel_dErfInv_EP, 24.58f, 39.58f, 10.51f)
