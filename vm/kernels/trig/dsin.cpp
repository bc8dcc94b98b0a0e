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
#include "vm/kernels/trig/dtrig_kernel.h"
#include "vm/kernels/trig/dsin_lanes.h"

namespace {

using namespace qor_vm::dtrig::kernel_names;
using qor_vm::dsin::table_sin;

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

// ---- Tests --------------------------------------------------------------------------------------
template <typename V>
inline auto above_24(V x) {
  return magnitude_above(x, k.bound24);
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
QOR_DTRIG_EP_LA_ENTRIES(Sin, above_24, ep_sin_front, ep_sin_back, la_sin_front, la_sin_back, table_sin)
// High accuracy on blocks of 8, in a file of its own (dsin_ha.cpp): beside
// these kernels its register pipeline moved their registers and schedule.
extern "C" void qor_zam_kernel_dSin_HA(int32_t n, const double* a, double* r);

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
