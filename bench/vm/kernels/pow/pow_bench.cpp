// Power and root kernels: the rows of the vector-math table and the
// steady-state cases vmpow/<who>/<pair>/<n> (n = 1000, 10^6) of the three
// slots, the C library's scalar and SSE4 vector functions and SLEEF's SSE4
// functions of matching accuracy (u10, or u05 where SLEEF has only that, beside
// the high-accuracy slot; u35 beside the others). Compositions and the bare
// instructions, where no function exists, are in root_bench.cpp.
#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::Range;
using bench::vm::scalar1;
using bench::vm::scalar2;
using bench::vm::scalar_power;
using bench::vm::Spread;
using bench::vm::vector1;
using bench::vm::vector2;
using bench::vm::vector_power;

// Arguments: magnitudes spread over most of the exponent range, with or
// without sign; bases and exponents of everyday powers; hypotenuse legs of
// moderate size.
constexpr Range kWide{1e-90, 1e90, Spread::kLogSigned}, kPositive{1e-90, 1e90, Spread::kLogPositive};
constexpr Range kWideSingle{1e-36, 1e36, Spread::kLogSigned}, kPositiveSingle{1e-36, 1e36, Spread::kLogPositive};
// Single arguments whose three-halves power is a normal float.
constexpr Range kModerateSingle{1e-18, 1e18, Spread::kLogPositive};
constexpr Range kBase{0.5, 100.0}, kExponent{-10.0, 10.0};
constexpr Range kLegs{1e-9, 1e9, Spread::kLogPositive};
constexpr Range kSqrt{1e-300, 1e300, Spread::kLogPositive};

const bool registered = [] {
  bench::vm::register_cases(
      "vmpow",
      {
          {"dInv", kWide, {}, nullptr, nullptr, {}, {}},
          {"dInvSqrt", kPositive, {}, nullptr, nullptr, {}, {}},
          {"dCbrt", kWide, {}, scalar1<double, QOR_LIBM1(double, std::cbrt)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_cbrt>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_cbrtd2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_cbrtd2_u35sse4>))},
          {"dInvCbrt", kWide, {}, nullptr, nullptr, {}, {}},
          {"dPow2o3", kWide, {}, nullptr, nullptr, {}, {}},
          {"dPow3o2", kPositive, {}, nullptr, nullptr, {}, {}},
          {"dPow", kBase, kExponent, scalar2<double, QOR_LIBM2(double, std::pow)>,
           QOR_MVEC_PEER((vector2<double, _ZGVbN2vv_pow>)), QOR_SLEEF_PEER("u10", (vector2<double, Sleef_powd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector2<double, Sleef_powd2_u10sse4>))},
          {"dPowx", kBase, {}, scalar_power<double, QOR_LIBM2(double, std::pow)>,
           QOR_MVEC_PEER((vector_power<double, _ZGVbN2vv_pow>)),
           QOR_SLEEF_PEER("u10", (vector_power<double, Sleef_powd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector_power<double, Sleef_powd2_u10sse4>))},
          {"dHypot", kLegs, {}, scalar2<double, QOR_LIBM2(double, std::hypot)>,
           QOR_MVEC_PEER((vector2<double, _ZGVbN2vv_hypot>)),
           QOR_SLEEF_PEER("u05", (vector2<double, Sleef_hypotd2_u05sse4>)),
           QOR_SLEEF_PEER("u35", (vector2<double, Sleef_hypotd2_u35sse4>))},
          {"dSqrt", kSqrt, {}, scalar1<double, QOR_LIBM1(double, std::sqrt)>, nullptr,
           QOR_SLEEF_PEER("u05", (vector1<double, Sleef_sqrtd2_u05sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_sqrtd2_u35sse4>))},
          {"sInv", kWideSingle, {}, nullptr, nullptr, {}, {}},
          {"sInvSqrt", kPositiveSingle, {}, nullptr, nullptr, {}, {}},
          {"sCbrt", kWideSingle, {}, scalar1<float, QOR_LIBM1(float, std::cbrt)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_cbrtf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_cbrtf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_cbrtf4_u35sse4>))},
          {"sInvCbrt", kWideSingle, {}, nullptr, nullptr, {}, {}},
          {"sPow2o3", kWideSingle, {}, nullptr, nullptr, {}, {}},
          {"sPow3o2", kModerateSingle, {}, nullptr, nullptr, {}, {}},
          {"sPow", kBase, kExponent, scalar2<float, QOR_LIBM2(float, std::pow)>,
           QOR_MVEC_PEER((vector2<float, _ZGVbN4vv_powf>)), QOR_SLEEF_PEER("u10", (vector2<float, Sleef_powf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector2<float, Sleef_powf4_u10sse4>))},
          {"sPowx", kBase, {}, scalar_power<float, QOR_LIBM2(float, std::pow)>,
           QOR_MVEC_PEER((vector_power<float, _ZGVbN4vv_powf>)),
           QOR_SLEEF_PEER("u10", (vector_power<float, Sleef_powf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector_power<float, Sleef_powf4_u10sse4>))},
          {"sHypot", kLegs, {}, scalar2<float, QOR_LIBM2(float, std::hypot)>,
           QOR_MVEC_PEER((vector2<float, _ZGVbN4vv_hypotf>)),
           QOR_SLEEF_PEER("u05", (vector2<float, Sleef_hypotf4_u05sse4>)),
           QOR_SLEEF_PEER("u35", (vector2<float, Sleef_hypotf4_u35sse4>))},
          {"sSqrt", kPositiveSingle, {}, scalar1<float, QOR_LIBM1(float, std::sqrt)>, nullptr,
           QOR_SLEEF_PEER("u05", (vector1<float, Sleef_sqrtf4_u05sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_sqrtf4_u35sse4>))},
      });
  return true;
}();

void vmpow_smoke(benchmark::State& state) {
  const int32_t n = 64;
  const auto a = bench::uniform<double>(n, 0.5, 100, 1), b = bench::uniform<double>(n, -10, 10, 2);
  std::vector<double> r(n);
  bench::run_items(state, n, [&] { qor_zam_kernel_dPow_ttab[ZAM_SLOT_HA](n, a.data(), b.data(), r.data()); });
}
BENCHMARK(vmpow_smoke)->Name("vmpow/ours_HA/smoke");

}  // namespace
