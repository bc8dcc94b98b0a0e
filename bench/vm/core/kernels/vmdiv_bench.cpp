// Division, rounding, Modf, LinearFrac, pack and unpack kernels: the rows of
// the vector-math table (SLEEF's exact rounding functions beside every slot)
// and the steady-state cases vmdiv/<who>/<pair>/<n> at n = 1000 and 10^5,
// beside a plain loop of the same operation ("loop": the compiler's own
// vectorised a[i] / b[i], floor, ceil, round, rint, trunc, nearbyint, modf).
#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::Arrays;
using bench::vm::in;
using bench::vm::out;
using bench::vm::Range;
using bench::vm::register_peer;
using bench::vm::scalar1;
using bench::vm::scalar_modf;
using bench::vm::vector1;
using bench::vm::vector_two_results;

// Registers the division, rounding, modf, linear-fraction and pack pairs with the shared harness,
// along with plain-loop peers for division, rounding and modf. Registration runs during static
// initialisation, and the pair name joins a row to its loop peer. The linear-fraction, pack and
// unpack pairs get a row but no loop peer here. A short benchmark at the end calls the double
// division kernel directly. The rounding range keeps fractions alive in float too: just below
// 10000 adjacent floats are about 0.001 apart, so there is still something to round.
constexpr Range kRounding{-1e4, 1e4};
// Passed to register_cases and to every register_peer call below, so that a pair and its loop are
// timed at the same lengths. A call that left it out would fall back to the default counts. At
// 100000 elements one double array takes 800000 bytes.
constexpr std::initializer_list<int64_t> kCounts = {bench::kInCache, 100000};

// Division needs a loop of its own because it reads two operands, while the other loop peers here
// apply a function of one input through scalar1 or scalar_modf.
template <typename T>
void plain_division(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    // Block k starts k * stride elements into each array, so successive calls work on different
    // data.
    const T* __restrict a = in<T>(x.a) + k * x.stride;
    const T* __restrict b = in<T>(x.b) + k * x.stride;
    T* __restrict r = out<T>(x.r) + k * x.stride;
    // There is no test for a zero divisor. The division rows draw b from 90000 to 110000 and a
    // from -10000 to 10000, so quotients stay within about 0.111 of zero.
    for (int32_t i = 0; i < n; ++i) r[i] = a[i] / b[i];
  }
}

// Initialising this constant is what runs the registrations; its value carries no information.
const bool registered = [] {
  // The SLEEF peer is given twice in a row's last two fields, and both must name the function of
  // the row's precision. NearbyInt borrows SLEEF's rint, as both round by the current rounding
  // mode. For LinearFrac the numerator 2a + 1 lies in [-19, 21], so with the smallest denominator,
  // 3.5, results stay within 6 of zero.
  bench::vm::register_cases(
      "vmdiv",
      {
          {"dDiv", {-1e4, 1e4}, {9e4, 1.1e5}, nullptr, nullptr, {}, {}},
          {"sDiv", {-1e4, 1e4}, {9e4, 1.1e5}, nullptr, nullptr, {}, {}},
          {"dFloor", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<double, Sleef_floord2_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<double, Sleef_floord2_sse4>))},
          {"sFloor", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<float, Sleef_floorf4_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<float, Sleef_floorf4_sse4>))},
          {"dCeil", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<double, Sleef_ceild2_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<double, Sleef_ceild2_sse4>))},
          {"sCeil", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<float, Sleef_ceilf4_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<float, Sleef_ceilf4_sse4>))},
          {"dRound", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<double, Sleef_roundd2_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<double, Sleef_roundd2_sse4>))},
          {"sRound", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<float, Sleef_roundf4_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<float, Sleef_roundf4_sse4>))},
          {"dRint", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<double, Sleef_rintd2_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<double, Sleef_rintd2_sse4>))},
          {"sRint", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<float, Sleef_rintf4_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<float, Sleef_rintf4_sse4>))},
          {"dNearbyInt", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<double, Sleef_rintd2_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<double, Sleef_rintd2_sse4>))},
          {"sNearbyInt", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<float, Sleef_rintf4_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<float, Sleef_rintf4_sse4>))},
          {"dTrunc", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<double, Sleef_truncd2_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<double, Sleef_truncd2_sse4>))},
          {"sTrunc", kRounding, {}, nullptr, nullptr, QOR_SLEEF_PEER("exact", (vector1<float, Sleef_truncf4_sse4>)),
           QOR_SLEEF_PEER("exact", (vector1<float, Sleef_truncf4_sse4>))},
          // SLEEF's modf returns the fraction first: swapped into (integer, fraction).
          {"dModf", kRounding, {}, nullptr, nullptr,
           QOR_SLEEF_PEER("exact", (vector_two_results<double, Sleef_modfd2_sse4, true>)),
           QOR_SLEEF_PEER("exact", (vector_two_results<double, Sleef_modfd2_sse4, true>))},
          {"sModf", kRounding, {}, nullptr, nullptr,
           QOR_SLEEF_PEER("exact", (vector_two_results<float, Sleef_modff4_sse4, true>)),
           QOR_SLEEF_PEER("exact", (vector_two_results<float, Sleef_modff4_sse4, true>))},
          // (2a + 1) / (0.5b + 3): denominators in [3.5, 8].
          {"dLinearFrac", {-10.0, 10.0}, {1.0, 10.0}, nullptr, nullptr, {}, {}},
          {"sLinearFrac", {-10.0, 10.0}, {1.0, 10.0}, nullptr, nullptr, {}, {}},
          {"dPackI", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"sPackI", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"dPackM", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"sPackM", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"dPackV", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"sPackV", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"dUnpackI", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"sUnpackI", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"dUnpackM", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"sUnpackM", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"dUnpackV", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
          {"sUnpackV", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
      },
      kCounts);
  register_peer("vmdiv", "loop", "dDiv", plain_division<double>, kCounts);
  register_peer("vmdiv", "loop", "sDiv", plain_division<float>, kCounts);
  // The four directed or nearest roundings differ on negatives and ties, so each needs its own
  // function: -2.7 gives -3 by floor, but -2 by ceil and trunc.
  register_peer("vmdiv", "loop", "dFloor", scalar1<double, QOR_LIBM1(double, std::floor)>, kCounts);
  register_peer("vmdiv", "loop", "sFloor", scalar1<float, QOR_LIBM1(float, std::floor)>, kCounts);
  register_peer("vmdiv", "loop", "dCeil", scalar1<double, QOR_LIBM1(double, std::ceil)>, kCounts);
  register_peer("vmdiv", "loop", "sCeil", scalar1<float, QOR_LIBM1(float, std::ceil)>, kCounts);
  // round takes ties away from zero, so 2.5 becomes 3 and -2.5 becomes -3, whatever the rounding
  // mode.
  register_peer("vmdiv", "loop", "dRound", scalar1<double, QOR_LIBM1(double, std::round)>, kCounts);
  register_peer("vmdiv", "loop", "sRound", scalar1<float, QOR_LIBM1(float, std::round)>, kCounts);
  // rint follows the current rounding mode; under the default one ties go to the even neighbour,
  // so 2.5 becomes 2 where round gives 3.
  register_peer("vmdiv", "loop", "dRint", scalar1<double, QOR_LIBM1(double, std::rint)>, kCounts);
  register_peer("vmdiv", "loop", "sRint", scalar1<float, QOR_LIBM1(float, std::rint)>, kCounts);
  // Gives the same values as rint but does not raise the inexact exception, which can lead the
  // compiler to different code for the loop.
  register_peer("vmdiv", "loop", "dNearbyInt", scalar1<double, QOR_LIBM1(double, std::nearbyint)>, kCounts);
  register_peer("vmdiv", "loop", "sNearbyInt", scalar1<float, QOR_LIBM1(float, std::nearbyint)>, kCounts);
  register_peer("vmdiv", "loop", "dTrunc", scalar1<double, QOR_LIBM1(double, std::trunc)>, kCounts);
  register_peer("vmdiv", "loop", "sTrunc", scalar1<float, QOR_LIBM1(float, std::trunc)>, kCounts);
  // std::modf is overloaded, and the cast names the exact one to use. It returns the fraction and
  // stores the whole part through the pointer: -2.75 gives -0.75 and -2, both with the sign of the
  // input.
  register_peer("vmdiv", "loop", "dModf", scalar_modf<double, static_cast<double (*)(double, double*)>(std::modf)>,
                kCounts);
  register_peer("vmdiv", "loop", "sModf", scalar_modf<float, static_cast<float (*)(float, float*)>(std::modf)>,
                kCounts);
  return true;
}();

// The short cases bench.smoke runs.
void vmdiv_smoke(benchmark::State& state) {
  const int32_t n = 64;
  // The same ranges as the dDiv row, so the divisor stays far from zero here as well.
  const auto a = bench::uniform<double>(n, -1e4, 1e4, 7), b = bench::uniform<double>(n, 9e4, 1.1e5, 8);
  std::vector<double> r(n);
  // Picks the kernel from its table by slot and calls it directly. The slot index has to agree
  // with the LA in the registered name, as nothing else links the two.
  bench::run_items(state, n, [&] { qor_zam_kernel_dDiv_ttab[ZAM_SLOT_LA](n, a.data(), b.data(), r.data()); });
}
BENCHMARK(vmdiv_smoke)->Name("vmdiv/ours_LA/smoke");

}  // namespace
