// Double sine r[i] = sin a[i].
//
// Every kernel computes on |x| and gives the result the sign of x.
//   enhanced performance: m = rint(|x|/pi), the remainder |x| - m pi with pi
//     in three parts, an odd polynomial of degree 9 with the sign of (-1)^m;
//     elements above 2^24 go singly to the scalar routine;
//   low accuracy: the same with pi in four parts and degree 15; a block of 16
//     that holds an element above 2^24 is computed whole by the table method;
//   high accuracy: N = rint(256|x|/pi), the remainder with pi/256 in three
//     parts, and sin(N pi/256 + b + l) rebuilt from the 512-row table with
//     two short polynomials; a block of 8 that holds an element above 65536
//     is reduced whole by the table reduction modulo 2pi.
// The table method (the table reduction of |x| with the high-accuracy
// reconstruction) is valid for every finite argument; infinities and NaNs of
// such a block then take the special-value routine, and infinities are
// reported.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/kernels/trig/dsin_ha_pipeline.h"

namespace {

using namespace qor_vm::dtrig::kernel_names;

// ---- Constants ----------------------------------------------------------------------------
struct DSinConstants {
  double bound24;  // 2^24: above it the fast paths of LA and EP do not hold
  // Low accuracy: degree 15 on [-pi/2, pi/2], within a relative error of
  // 1.9e-16 (these coefficients are the sine's own;
  // tools/gen/trig_tables.py --fits).
  double la_d1, la_d2, la_d3, la_d4, la_d5, la_d6, la_d7;
};

constexpr DSinConstants k{
    .bound24 = 16777216.0,
    .la_d1 = -0.16666666666666186,
    .la_d2 = 0.0083333333332855416,
    .la_d3 = -0.00019841269825056256,
    .la_d4 = 2.7557316600552628e-06,
    .la_d5 = -2.5051880273862881e-08,
    .la_d6 = 1.6048095404959637e-10,
    .la_d7 = -7.3733445331106646e-13,
};

template <typename V>
inline V with_sign_of(V value, V x) {
  return as_value<V>(bits(value) ^ (bits(x) & kSignBit));
}

// ---- Fast paths ------------------------------------------------------------------------------
// Each in two halves: the reduction of |x| (the remainder with the sign of
// (-1)^m, the sign bit of x) and the first steps of the polynomial, then
// the rest of the polynomial with the sign of x.
constexpr double kEpPoly[] = {ep_sine.c4, ep_sine.c3, ep_sine.c2, ep_sine.c1};
constexpr double kLaPoly[] = {k.la_d7, k.la_d6, k.la_d5, k.la_d4, k.la_d3, k.la_d2, k.la_d1};
constexpr int32_t kEpFrontSteps = 3;
constexpr int32_t kLaFrontSteps = 3;

template <typename V>
inline PolyHalf<V> ep_sin_front(V x) {
  const V ax = magnitude(x);
  const V t = ax * turn.inv_pi + turn.shifter;
  const V m = t - turn.shifter;
  V rho = ((ax - m * turn.ep_p1) - m * turn.ep_p2) - m * turn.ep_p3;
  rho = as_value<V>(bits(rho) ^ (bits(t) << 63));  // (-1)^m
  return poly_front<kEpFrontSteps>(rho, bits(x) & kSignBit, kEpPoly);
}
template <typename V>
inline V ep_sin_back(const PolyHalf<V>& h) {
  return poly_back<kEpFrontSteps>(h, kEpPoly);
}

template <typename V>
inline PolyHalf<V> la_sin_front(V x) {
  const V ax = magnitude(x);
  const V t = ax * turn.inv_pi + turn.shifter;
  const V m = t - turn.shifter;
  V rho = (((ax - m * turn.la_p1) - m * turn.la_p2) - m * turn.la_p3) - m * turn.la_p4;
  rho = as_value<V>(bits(rho) ^ (bits(t) << 63));
  return poly_front<kLaFrontSteps>(rho, bits(x) & kSignBit, kLaPoly);
}
template <typename V>
inline V la_sin_back(const PolyHalf<V>& h) {
  return poly_back<kLaFrontSteps>(h, kLaPoly);
}

// High accuracy in two halves: the reduction of |x| (b + l, and the row in
// the low bits of t), then the reconstruction with the sign of x.
template <typename V>
inline void ha_sin_front(V x, V& b, V& l, UWord<V>& row) {
  const V ax = magnitude(x);
  const V t = ax * pi256.n256_over_pi + turn.shifter;
  const V N = t - turn.shifter;
  const V u = ax - N * pi256.p1;
  b = u - N * pi256.p2;
  l = ((u - b) - N * pi256.p2) - N * pi256.p3;
  row = bits(t);
}
template <typename V>
inline V ha_sin_back(UWord<V> row, V b, V l, V x) {
  return with_sign_of(reconstruct512_at<V>(row, b, l), x);
}

// The table method: |x| reduced modulo 2pi against the 512-row table.
template <typename V>
inline V table_sin(V x) {
  UWord<V> row;
  V b, l;
  table_reduce<true>(magnitude(x), row, b, l);
  return with_sign_of(reconstruct512_at<V>(row, b, l), x);
}

// ---- Tests --------------------------------------------------------------------------------------
template <typename V>
inline auto above_24(V x) {
  return magnitude_above(x, k.bound24);
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
// High accuracy on blocks of 8, the runs of clean blocks through the
// register pipeline.
QOR_DTRIG_EP_LA_ENTRIES(Sin, above_24, ep_sin_front, ep_sin_back, la_sin_front, la_sin_back, table_sin)
QOR_DSIN_HA_ENTRY_PIPELINED(Sin, table_sin, ha_sin_front, ha_sin_back, qor_zam_kernel_dSin_HA_callout)

// ---- Accuracy ---------------------------------------------------------------------------------
// Per slot, the error bound in ulps (the maxima measured over the hard cases
// and the accuracy tests' samples; for low accuracy also over 5 x 10^8
// arguments up to the fast path's limit against MPFR, rounded up), and for
// enhanced performance the absolute error its method promises, accepted
// instead; the units whose elements decide a route together; the intervals
// the accuracy tests sweep.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3.8},
    {acc::kHA, 0.51},
    {.slots = acc::kEP, .ulps = 5.46e+07, .absolute = 6.1e-9},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA, 16, qor_vm::dtrig::kTableRoute},
    {acc::kHA, 8, qor_vm::dtrig::kTableRoute},
};
constexpr acc::Fit kFits[] = {
    qor_vm::dtrig::kEpSineFit,
    {"la: sin p on p", {-1.5707963267948966, 1.5707963267948966}, 1.9e-16, acc::Fit::kRelative, nullptr},
};
}  // namespace

QOR_VM_ACCURACY(d, Sin, kBounds, kNeighbours, qor_vm::dtrig::kSweeps, kFits)

QOR_VM_FAMILY(d, Sin, UNARY, qor_zam_kernel_dSin_LA, qor_zam_kernel_dSin_HA, qor_zam_kernel_dSin_EP,
              13.2f, 20.41f, 9.36f)
