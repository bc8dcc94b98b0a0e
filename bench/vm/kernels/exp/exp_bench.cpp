// Exponential and logarithm kernels: the rows of the vector-math table and
// the steady-state cases vmexp/<who>/<pair>/<n> (n = 1000 in cache, 10^6 from
// memory) of the three slots, the C library's scalar and SSE4 vector
// functions and SLEEF's SSE4 functions on the same arguments.
#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::Range;
using bench::vm::scalar1;
using bench::vm::vector1;

// The lambda is called on the spot, so the cases are registered as a side effect of initialising
// this constant at program start, without a call from main. Nothing below reads the value. The
// unnamed namespace gives it internal linkage, which lets other benchmark sources use the same
// name without a clash at link time.
const bool registered = [] {
  // The first five rows are double, the last five the same functions in float. The ranges keep
  // results finite and normal: exp(700) is about 1e304, under the double limit of 1.8e308, while
  // float stops at 80, where exp gives about 5.5e34 against a limit of 3.4e38. Log1p starts at
  // -0.9, so 1 + x stays at about 0.1 or more, clear of the pole at -1. The inner parentheses
  // around vector1 stop the preprocessor from splitting the macro argument at the template's
  // comma.
  bench::vm::register_cases(
      "vmexp",
      {
          {"dExp", {-700.0, 700.0}, {}, scalar1<double, QOR_LIBM1(double, std::exp)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_exp>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_expd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_expd2_u10sse4>))},
          {"dLn", {1e-3, 1e3}, {}, scalar1<double, QOR_LIBM1(double, std::log)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_log>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_logd2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_logd2_u35sse4>))},
          {"dExpm1", {-10.0, 10.0}, {}, scalar1<double, QOR_LIBM1(double, std::expm1)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_expm1>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_expm1d2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_expm1d2_u10sse4>))},
          {"dLog10", {1e-3, 1e3}, {}, scalar1<double, QOR_LIBM1(double, std::log10)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_log10>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_log10d2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_log10d2_u10sse4>))},
          {"dLog1p", {-0.9, 1e3}, {}, scalar1<double, QOR_LIBM1(double, std::log1p)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_log1p>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_log1pd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_log1pd2_u10sse4>))},
          {"sExp", {-80.0, 80.0}, {}, scalar1<float, QOR_LIBM1(float, std::exp)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_expf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_expf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_expf4_u10sse4>))},
          {"sLn", {1e-3, 1e3}, {}, scalar1<float, QOR_LIBM1(float, std::log)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_logf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_logf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_logf4_u35sse4>))},
          {"sExpm1", {-10.0, 10.0}, {}, scalar1<float, QOR_LIBM1(float, std::expm1)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_expm1f>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_expm1f4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_expm1f4_u10sse4>))},
          {"sLog10", {1e-3, 1e3}, {}, scalar1<float, QOR_LIBM1(float, std::log10)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_log10f>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_log10f4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_log10f4_u10sse4>))},
          {"sLog1p", {-0.9, 1e3}, {}, scalar1<float, QOR_LIBM1(float, std::log1p)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_log1pf>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_log1pf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_log1pf4_u10sse4>))},
      });
  return true;
}();

// A fixed-size case that calls the high-accuracy slot directly through its table, independent of
// the rows above.
void vmexp_smoke(benchmark::State& state) {
  const int32_t n = 64;
  const auto a = bench::uniform<double>(n, -700, 700, 7);
  // The kernel writes through a bare pointer, so r must already hold n elements; both buffers are
  // set up outside the lambda given to run_items.
  std::vector<double> r(n);
  bench::run_items(state, n, [&] { qor_zam_kernel_dExp_ttab[ZAM_SLOT_HA](n, a.data(), r.data()); });
}
// No argument is attached, because the function takes its size from n and not from state.range.
BENCHMARK(vmexp_smoke)->Name("vmexp/ours_HA/smoke");

}  // namespace
