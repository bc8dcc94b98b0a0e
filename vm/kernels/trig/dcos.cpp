// Double cosine r[i] = cos a[i].
//
//   enhanced performance: cos x = (-1)^n sin(x - (n - 1/2) pi) with
//     n = rint((x + pi/2)/pi), pi in three parts and an odd polynomial of
//     degree 9; elements with |x + pi/2| above 2^23 go singly to the scalar
//     routine (so the test is not symmetric in x);
//   low accuracy: the same with pi in four parts and degree 15; a block of 16
//     that holds a flagged element is computed whole by the table method;
//   high accuracy: N = rint(256 x/pi), the remainder with pi/256 in three
//     parts, and cos(N pi/256 + b + l) rebuilt from row N + 128 of the
//     512-row table (a quarter turn on); a block of 4 that holds an element
//     above 65536 is reduced whole by the table reduction modulo 2pi.
// The table method reduces x itself (with its sign). Infinities and NaNs of
// a block on the table method take the special-value routine, and
// infinities are reported.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/kernels/trig/dtrig_ha_pipeline.h"

namespace {

using namespace qor_vm::dtrig::kernel_names;

// ---- Constants ----------------------------------------------------------------------------
// The low-accuracy sine polynomial is the one of dtrig_constants.h.
constexpr const auto& la_sine = qor_vm::dtrig::kLaSine;

struct DCosConstants {
  double half_pi;
  double bound23;  // 2^23: |x + pi/2| above it leaves the fast paths of LA and EP
};

constexpr DCosConstants k{
    .half_pi = 1.5707963267948966,
    .bound23 = 8388608.0,
};

// ---- Fast paths ------------------------------------------------------------------------------
// (n - 1/2) and the parity of n = rint((x + pi/2)/pi) in the low bit of t.
template <typename V>
inline V half_turns(V x, UWord<V>& parity) {
  const V t = (x + k.half_pi) * turn.inv_pi + turn.shifter;
  parity = bits(t) << 63;
  return (t - turn.shifter) - 0.5;
}

// Each in two halves: the reduction of x (the remainder, and the parity of n
// as a sign bit) and the first steps of the polynomial, then the rest of the
// polynomial with that sign.
constexpr double kEpPoly[] = {ep_sine.c4, ep_sine.c3, ep_sine.c2, ep_sine.c1};
constexpr double kLaPoly[] = {la_sine.c7, la_sine.c6, la_sine.c5, la_sine.c4,
                              la_sine.c3, la_sine.c2, la_sine.c1};
constexpr int32_t kEpFrontSteps = 3;
constexpr int32_t kLaFrontSteps = 3;

template <typename V>
inline PolyHalf<V> ep_cos_front(V x) {
  UWord<V> parity;
  const V m = half_turns(x, parity);
  const V rho = ((x - m * turn.ep_p1) - m * turn.ep_p2) - m * turn.ep_p3;
  return poly_front<kEpFrontSteps>(rho, parity, kEpPoly);
}
template <typename V>
inline V ep_cos_back(const PolyHalf<V>& h) {
  return poly_back<kEpFrontSteps>(h, kEpPoly);
}

template <typename V>
inline PolyHalf<V> la_cos_front(V x) {
  UWord<V> parity;
  const V m = half_turns(x, parity);
  const V rho = (((x - m * turn.la_p1) - m * turn.la_p2) - m * turn.la_p3) - m * turn.la_p4;
  return poly_front<kLaFrontSteps>(rho, parity, kLaPoly);
}
template <typename V>
inline V la_cos_back(const PolyHalf<V>& h) {
  return poly_back<kLaFrontSteps>(h, kLaPoly);
}

// High accuracy in two halves: the reduction of x (b + l, and the row a
// quarter turn on from the one in the low bits of t), then the
// reconstruction. The row is made with the reduction, off the held step's
// reconstruction (about 2 % at n = 1000).
template <typename V>
inline void ha_cos_front(V x, V& b, V& l, UWord<V>& row) {
  const V t = x * pi256.n256_over_pi + turn.shifter;
  const V N = t - turn.shifter;
  const V u = x - N * pi256.p1;
  b = u - N * pi256.p2;
  l = ((u - b) - N * pi256.p2) - N * pi256.p3;
  row = bits(t) + 128u;
}
template <typename V>
inline V ha_cos_back(UWord<V> row, V b, V l, V) {
  return reconstruct512_at<V>(row, b, l);
}

// The table method: x reduced modulo 2pi, the row a quarter turn on.
template <typename V>
inline V table_cos(V x) {
  UWord<V> row;
  V b, l;
  table_reduce<true>(x, row, b, l);
  return reconstruct512_at<V>(row + 128u, b, l);
}

// ---- Tests --------------------------------------------------------------------------------------
template <typename V>
inline auto outside_23(V x) {
  return magnitude_above(x + k.half_pi, k.bound23);
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
// High accuracy on blocks of 4, the clean steps of two blocks in runs
// through the register pipeline. Infinities and NaNs of a
// flagged block get what the low-accuracy kernel's special-value routine
// gives them.
QOR_DTRIG_ONE_RESULT_ENTRIES_PIPELINED(Cos, outside_23, ep_cos_front, ep_cos_back, la_cos_front, la_cos_back,
                                       table_cos, ha_cos_front, ha_cos_back, 4, 4,
                                       qor_zam_kernel_dCos_LA_callout)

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
    {acc::kHA, 4, qor_vm::dtrig::kTableRoute},
};
constexpr acc::Fit kFits[] = {qor_vm::dtrig::kEpSineFit, qor_vm::dtrig::kLaSineFit};
}  // namespace

QOR_VM_ACCURACY(d, Cos, kBounds, kNeighbours, qor_vm::dtrig::kSweeps, kFits)

QOR_VM_FAMILY(d, Cos, UNARY, qor_zam_kernel_dCos_LA, qor_zam_kernel_dCos_HA, qor_zam_kernel_dCos_EP,
              11.27f, 19.38f, 9.26f)
