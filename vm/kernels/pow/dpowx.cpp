// Double power with one exponent for the whole vector, r[i] = a[i]^b.
//
// The exponent is looked at once: 1 copies the arguments, small integers are
// plain products, and -1, +-1/2, +-1/3, 2/3 and 3/2 hand the whole call to
// the reciprocal, root and power families (which report under their own
// names); the high-accuracy kernel keeps fewer of these (not 3, 4 and -2 to
// -4, which it computes by the general path). Every other exponent runs the
// lane formulas of the array-exponent power (pow_lanes.h) on a constant
// exponent, with the scalar-exponent bound on the high- and low-accuracy
// product (|b*log2 x| below 1021.99951171875); lanes off the vector path go
// to the scalar power routine, which reports the domain cases under "vdPowx".
// Under flush-to-zero the low accuracy formula runs scaled by 2^64 for
// results below 2^-960, whose correction could otherwise be flushed.
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstring>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/double_pow_declarations.h"
#include "vm/kernels/pow/dpow_ha_long.h"
#include "vm/kernels/pow/inverse_power.h"
#include "vm/kernels/pow/pow_callout.h"
#include "vm/kernels/pow/pow_lanes.h"

namespace {

using namespace qor_vm::powk;

// The exponents that do not take the general path, by bit pattern.
enum class Exponent { General, Copy, Square, Cube, Fourth, Inverse, InverseSquare, InverseCube, InverseFourth,
                      Sqrt, InvSqrt, Cbrt, InvCbrt, Pow2o3, Pow3o2 };

Exponent classify_exponent(double b, bool high_accuracy) {
  switch (bits(b)) {
    case 0x3FF0000000000000ull: return Exponent::Copy;
    case 0x4000000000000000ull: return Exponent::Square;
    case 0xBFF0000000000000ull: return Exponent::Inverse;
    case 0x3FE0000000000000ull: return Exponent::Sqrt;
    case 0xBFE0000000000000ull: return Exponent::InvSqrt;
    case 0x3FD5555555555555ull: return Exponent::Cbrt;     // the double nearest 1/3
    case 0xBFD5555555555555ull: return Exponent::InvCbrt;  // the double nearest -1/3
    case 0x3FE5555555555555ull: return Exponent::Pow2o3;   // the double nearest 2/3
    case 0x3FF8000000000000ull: return Exponent::Pow3o2;
    default: break;
  }
  if (high_accuracy) return Exponent::General;
  switch (bits(b)) {
    case 0x4008000000000000ull: return Exponent::Cube;
    case 0x4010000000000000ull: return Exponent::Fourth;
    case 0xC000000000000000ull: return Exponent::InverseSquare;
    case 0xC008000000000000ull: return Exponent::InverseCube;
    case 0xC010000000000000ull: return Exponent::InverseFourth;
    default: return Exponent::General;
  }
}

// The whole call for a special exponent (slot: the kernel's own slot;
// flush: the call runs under flush-to-zero). Returns false for the general
// path.
bool special_exponent(int32_t n, const double* a, double b, double* r, int slot, bool flush) {
  switch (classify_exponent(b, slot == 1)) {
    case Exponent::General: return false;
    case Exponent::Copy:
      if (n > 0 && a != r) std::memmove(r, a, static_cast<size_t>(n) * sizeof(double));
      return true;
    case Exponent::Square: integer_power<2>(n, a, r); return true;
    case Exponent::Cube: integer_power<3>(n, a, r); return true;
    case Exponent::Fourth: integer_power<4>(n, a, r); return true;
    case Exponent::Inverse: qor_zam_kernel_dInv_ttab[slot](n, a, r); return true;
    case Exponent::InverseSquare: inverse_power<2>(n, a, r, qor_zam_kernel_dInv_ttab[1], flush); return true;
    case Exponent::InverseCube: inverse_power<3>(n, a, r, qor_zam_kernel_dInv_ttab[1], flush); return true;
    case Exponent::InverseFourth: inverse_power<4>(n, a, r, qor_zam_kernel_dInv_ttab[1], flush); return true;
    case Exponent::Sqrt: qor_zam_kernel_dSqrt_ttab[slot](n, a, r); return true;
    case Exponent::InvSqrt: qor_zam_kernel_dInvSqrt_ttab[slot](n, a, r); return true;
    case Exponent::Cbrt: qor_zam_kernel_dCbrt_ttab[slot](n, a, r); return true;
    case Exponent::InvCbrt: qor_zam_kernel_dInvCbrt_ttab[slot](n, a, r); return true;
    case Exponent::Pow2o3: qor_zam_kernel_dPow2o3_ttab[slot](n, a, r); return true;
    case Exponent::Pow3o2: qor_zam_kernel_dPow3o2_ttab[slot](n, a, r); return true;
  }
  return false;
}

using LaneFn = bool (*)(double, double, double&);
using BlockFn = uint32_t (*)(const Pairs<kPairsPerBlock>&, const Pairs<kPairsPerBlock>&, Pairs<kPairsPerBlock>&);

// With Flushes, FlushLane and FlushBlock replace Lane and Block when the
// mode flushes denormals (the low-accuracy formula, whose correction of a
// tiny result could otherwise be flushed); other kernels have none.
// With LongWalk, calls of 8 elements and more take it for the general path
// instead of Lane and Block (the same results).
using LongWalkFn = void (*)(int32_t, const double*, double, double*, RoutineFlags*);
// Whether a kernel was given a long walk, told by the template argument
// itself (a comparison of a function's address with null is not a constant
// expression where null-pointer checks are kept, as in sanitizer builds).
template <LongWalkFn Walk>
inline constexpr bool kHasLongWalk = true;
template <>
inline constexpr bool kHasLongWalk<nullptr> = false;
template <int Slot, LaneFn Lane, BlockFn Block, bool Flushes = false, LaneFn FlushLane = nullptr,
          BlockFn FlushBlock = nullptr, LongWalkFn LongWalk = nullptr>
void powx_kernel(int32_t n, const double* a, double b, double* r, DoubleCallout callout) {
  // The settings are made also for n <= 0, and every exponent path, the
  // delegated kernels included, runs inside them.
  // On the general path the flags a block's formula raised for its lanes
  // off the vector path are taken back before their routines (RoutineFlags).
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(
      n, [&](const qor_vm::FpFrame& frame) {
        const bool flush = qor_vm::csr_flush_bits_for(frame.mode) != 0;
        if (special_exponent(n, a, b, r, Slot, flush)) return;
        RoutineFlags flags(frame);
        if constexpr (kHasLongWalk<LongWalk>) {
          if (n >= 8) {
            LongWalk(n, a, b, r, &flags);
            return;
          }
        }
        if constexpr (Flushes) {
          if (flush) {
            pow_kernel<FlushLane, FlushBlock>(n, a, ExponentScalar{b}, a, r, callout, qor_vm::names::dPowx, &flags);
            return;
          }
        }
        pow_kernel<Lane, Block>(n, a, ExponentScalar{b}, a, r, callout, qor_vm::names::dPowx, &flags);
      });
}

}  // namespace

extern "C" void qor_zam_kernel_dPowx_LA(int32_t n, const double* a, double b, double* r) {
  powx_kernel<0, pow_lane_la<kPowxLog2Bound>, pow_pairs_la<kPairsPerBlock, kPowxLog2Bound>, true,
              pow_lane_la_flush<kPowxLog2Bound>, pow_pairs_la_flush<kPairsPerBlock, kPowxLog2Bound>>(
      n, a, b, r, qor_zam_kernel_dPowx_LA_callout);
}

extern "C" void qor_zam_kernel_dPowx_HA(int32_t n, const double* a, double b, double* r) {
  powx_kernel<1, pow_lane_ha<kPowxLog2Bound>, pow_pairs_ha<kPairsPerBlock, kPowxLog2Bound>, false, nullptr, nullptr,
              powx_ha_long>(
      n, a, b, r, qor_zam_kernel_dPowx_HA_callout);
}

extern "C" void qor_zam_kernel_dPowx_EP(int32_t n, const double* a, double b, double* r) {
  powx_kernel<2, pow_lane_ep<kPowLnBound>, pow_pairs_ep<kPairsPerBlock, kPowLnBound>>(
      n, a, b, r, qor_zam_kernel_dPowx_EP_callout);
}

// Accuracy: the error bound of each slot in ulps of the result (enhanced
// performance: also the relative error it keeps for normal results,
// accepted instead), the results that depend on other elements of the
// call, and the sweeps. A slot's bound covers the kernels its special
// exponents hand the call to: the low-accuracy bound is the reciprocal's
// (exponent -1), above the 1.50 of the other exponents. The general path
// has the array-exponent power's worst cases (large exponents with bases
// near 1, products near 930): the high-accuracy bound is theirs, above the
// three-halves power's 0.94 just above 2^-680 (exponent 1.5), and so is the
// enhanced kernel's relative error, at results near 2^-1010.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 3.36},
    {acc::kHA, 1.26},
    {.slots = acc::kEP, .ulps = 2.18e+09, .relative = 2.42e-7},
};
constexpr acc::Neighbours kAccuracyNeighbours[] = {
    {acc::kLA | acc::kEP, 8, "the exponent -1 goes to the reciprocal",
     [](const uint64_t* words) { return words[1] == 0xBFF0000000000000ull; }},
};
// The sweeps, each for one exponent that no special route takes: every
// magnitude of base; bases from 1/2 to 2; bases within 2^-7 of 1 with a
// large exponent (the products from 1022 up go to the scalar routine); and
// products across the bound 1022 and the overflow at 1024.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {2.5, 2.5}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0.5, 2.0}, {-1.75, -1.75}}, 2000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0.9921875, 1.0078125}, {100000.5, 100000.5}}, 2000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{1.9, 2.1}, {1000.3, 1000.3}}, 2000, acc::Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Powx, kAccuracyBounds, kAccuracyNeighbours, kAccuracySweeps, qor_vm::powk::kDoublePowFits)
QOR_VM_FAMILY(d, Powx, SCALAR_EXPONENT, qor_zam_kernel_dPowx_LA, qor_zam_kernel_dPowx_HA,
              qor_zam_kernel_dPowx_EP, 33.8f, 34.62f, 20.49f)
