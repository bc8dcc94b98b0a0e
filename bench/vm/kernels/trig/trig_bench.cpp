// Trigonometric kernels: the rows of the vector-math table and the
// steady-state cases vmtrig/<who>/<pair>/<range>/<n> of the three slots, the C
// library's scalar and SSE4 vector functions and SLEEF's SSE4 functions (u10
// beside the high-accuracy slot, u35 beside the others), on two argument
// ranges: |x| < 10 ("small", the table's range) and |x| log-uniform in
// [1e5, 1e300] ("large", up to 1e38 for floats), at n = 1000 and 10^6, and
// n = 1 (1000 calls of one element, as the distributions call them).
#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::libm_sincos;
using bench::vm::libm_sincosf;
using bench::vm::Range;
using bench::vm::Row;
using bench::vm::scalar1;
using bench::vm::scalar_two_results;
using bench::vm::Spread;
using bench::vm::vector1;
using bench::vm::vector_two_results;

// The rows with the arguments of `range` and `single_range` (floats).
std::vector<Row> rows(Range range, Range single_range) {
  return {
      {"dSin", range, {}, scalar1<double, QOR_LIBM1(double, std::sin)>, QOR_MVEC_PEER((vector1<double, _ZGVbN2v_sin>)),
       QOR_SLEEF_PEER("u10", (vector1<double, Sleef_sind2_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector1<double, Sleef_sind2_u35sse4>))},
      {"dCos", range, {}, scalar1<double, QOR_LIBM1(double, std::cos)>, QOR_MVEC_PEER((vector1<double, _ZGVbN2v_cos>)),
       QOR_SLEEF_PEER("u10", (vector1<double, Sleef_cosd2_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector1<double, Sleef_cosd2_u35sse4>))},
      {"dTan", range, {}, scalar1<double, QOR_LIBM1(double, std::tan)>, QOR_MVEC_PEER((vector1<double, _ZGVbN2v_tan>)),
       QOR_SLEEF_PEER("u10", (vector1<double, Sleef_tand2_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector1<double, Sleef_tand2_u35sse4>))},
      {"dSinCos", range, {}, scalar_two_results<double, libm_sincos>, QOR_MVEC_PEER(bench::vm::mvec_sincos),
       QOR_SLEEF_PEER("u10", (vector_two_results<double, Sleef_sincosd2_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector_two_results<double, Sleef_sincosd2_u35sse4>))},
      {"sSin", single_range, {}, scalar1<float, QOR_LIBM1(float, std::sin)>,
       QOR_MVEC_PEER((vector1<float, _ZGVbN4v_sinf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_sinf4_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector1<float, Sleef_sinf4_u35sse4>))},
      {"sCos", single_range, {}, scalar1<float, QOR_LIBM1(float, std::cos)>,
       QOR_MVEC_PEER((vector1<float, _ZGVbN4v_cosf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_cosf4_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector1<float, Sleef_cosf4_u35sse4>))},
      {"sTan", single_range, {}, scalar1<float, QOR_LIBM1(float, std::tan)>,
       QOR_MVEC_PEER((vector1<float, _ZGVbN4v_tanf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_tanf4_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector1<float, Sleef_tanf4_u35sse4>))},
      {"sSinCos", single_range, {}, scalar_two_results<float, libm_sincosf>, QOR_MVEC_PEER(bench::vm::mvec_sincosf),
       QOR_SLEEF_PEER("u10", (vector_two_results<float, Sleef_sincosf4_u10sse4>)),
       QOR_SLEEF_PEER("u35", (vector_two_results<float, Sleef_sincosf4_u35sse4>))},
  };
}

void register_range(const char* tag, Range range, Range single_range) {
  for (const Row& row : rows(range, single_range))
    bench::vm::register_cases("vmtrig", {row}, {1, bench::kInCache, bench::kInMemory}, tag);
}

const bool registered = [] {
  const std::vector<Row> table = rows({-10.0, 10.0}, {-10.0, 10.0});
  for (const Row& row : table) bench::vm::add_rows({row});
  register_range("small", {-10.0, 10.0}, {-10.0, 10.0});
  register_range("large", {1e5, 1e300, Spread::kLogSigned}, {1e5, 1e38, Spread::kLogSigned});
  return true;
}();

void vmtrig_smoke(benchmark::State& state) {
  const int32_t n = 64;
  const auto a = bench::uniform<double>(n, 1e5, 1e6, 17);
  std::vector<double> r(n);
  bench::run_items(state, n, [&] { qor_zam_kernel_dSin_ttab[ZAM_SLOT_HA](n, a.data(), r.data()); });
}
BENCHMARK(vmtrig_smoke)->Name("vmtrig/ours_HA/smoke");

}  // namespace
