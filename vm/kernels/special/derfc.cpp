// Double complementary error function r[i] = erfc(a[i]), one kernel for all
// three accuracies.
//
// y = |x| (clamped to 27.2421875) is rounded to the grid point y_j = j/128.
// One 16-byte row holds erfc(y_j) 2^128 rounded down with its 9-bit residue
// and the derivative's magnitude D_j = (2/sqrt(pi)) e^(-y_j^2) 2^128; with
// d = y - y_j, erfc(y) = erfc(y_j) - D_j d F(y_j d, d^2), the bracket F from
// two short polynomials, the product D_j d carried as head and tail. The sign
// of x picks erfc(|x|) or 2 - erfc(|x|). Arguments from 27.226017111108366
// (+inf included) and NaN go to the scalar routine.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/derfc_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct DErfcConstants {
  double special;    // from here on the scalar routine
  double clamp;      // |x| past it uses the last (zero) row
  double grid;       // 2^45: y + 2^45 rounds y to a multiple of 2^-7
  double floor_y;    // 2^-128
  double scale_inv;  // 2^-128
  double two129;
  double k_unit;  // 2^-9: its encoding's low bits hold k 2^-61
  // F(u, v) = 1 - u + A(u) u^2 + v (B1(u) + B4(u, v)).
  double a[9];
  double b1[7];
  double b3[5];
  double b4_uv, b4_v, b4_0;
};

constexpr DErfcConstants k{
    .special = 27.226017111108366,
    .clamp = 27.2421875,
    .grid = 35184372088832.0,
    .floor_y = 0x1p-128,
    .scale_inv = 0x1p-128,
    .two129 = 0x1p129,
    .k_unit = 0x1p-9,
    .a = {2.5675727386570868e-05, -0.00014121463583481421, 0.00070546709224634098,
          -0.003174601973211448, 0.012698412699968541, -0.044444444449306376, 0.13333333333332972,
          -0.33333333333332643, 0.66666666666666663},
    .b1 = {0.0025430150843496792, -0.009889631094958537, 0.033333301231169614,
           -0.095238002536235863, 0.22222222233991368, -0.40000000021009396, 0.49999999999987876},
    .b3 = {0.037117225161526927, -0.083522353812937586, 0.14285672088530488, -0.16666613107665604,
           0.10000000036784655},
    .b4_uv = 0.041918933810116472,
    .b4_v = -0.024019784703071118,
    .b4_0 = -0.33333333333325893,
};

constexpr uint64_t kSign = uint64_t{0x8000000000000000};
constexpr uint64_t kAbs = uint64_t{0x7FFFFFFFFFFFFFFF};

template <int32_t N>
inline D2 horner(const double (&c)[N], D2 u) {
  D2 p = splat2(c[0]);
  for (int32_t i = 1; i < N; ++i) p = p * u + c[i];
  return p;
}

inline uint32_t vector_step(D2 x, D2& result) {
  const U2 sign = bits(x) & kSign;
  const D2 y = min_sse(from_bits(bits(x) & kAbs), splat2(k.clamp));
  const D2 g = y + k.grid;
  const D2 yj = g - k.grid;
  const U2 j = bits(g) - bits(k.grid);
  const D2 d = max_sse(y, splat2(k.floor_y)) - yj;
  const D2 u = yj * d;
  const D2 v = d * d;
  D2 e, word;
  columns(rows_of<2>(reinterpret_cast<const double*>(tables::derfc_grid), j), 0, e, word);
  const U2 w = bits(word);
  const D2 kcorr = from_bits(bits(k.k_unit) | (w >> 55)) - k.k_unit;
  const D2 B4 = ((k.b4_uv * u + k.b4_v) * v + horner(k.b3, u)) * v + k.b4_0;
  const D2 S = d * (horner(k.a, u) * (u * u) - u) + ((u * horner(k.b1, u) + B4) * (v * d) - kcorr);
  const D2 D =
      from_bits((w & uint64_t{0x007FFFFFFFFFFFFF}) + (bits(e) & uint64_t{0x7FF0000000000000}));
  const D2 Dh = from_bits(bits(D) & uint64_t{0xFFFFF80000000000});
  const D2 Dt = D - Dh;
  const D2 t = e - Dh * d;
  const D2 R = t - ((S * D + d * Dt) + (Dh * d - (e - t)));
  // (R + 0) 2^-128 for a clear sign, (R - 2^129)(-2^-128) = 2 - R 2^-128 for a set one.
  const U2 negative = as_unsigned(as_signed(sign) < 0);
  const D2 first = from_bits(bits(splat2(-k.two129)) & negative);
  const D2 second = from_bits(bits(splat2(k.scale_inv)) | sign);
  result = (R + first) * second;
  return lane_mask(~(x < k.special)) & 3u;
}

}  // namespace

extern "C" void qor_zam_kernel_dErfc(int32_t n, const double* a, double* r) {
  lanewise_kernel<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<4>, D2>(
      n, a, r, [](D2 x, D2& y) { return vector_step(x, y); },
      qor_vm::settle::through_reporter_in_place<double>(
          qor_zam_kernel_dErfc_callout, a, r, qor_vm::names::dErfc));
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {{accuracy::kAllSlots, 0.79}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-6.0, 27.22}}, 2500, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-60, 0x1p4}}, 500, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p4, -0x1p-60}}, 500, accuracy::Sweep::kLogarithmic}};

}  // namespace

QOR_VM_ACCURACY(d, Erfc, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(d, Erfc, UNARY, qor_zam_kernel_dErfc, qor_zam_kernel_dErfc, qor_zam_kernel_dErfc,
              30.1f, 30.1f, 30.1f)
