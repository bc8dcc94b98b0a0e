// Basic arithmetic kernels: the rows of the vector-math table (SLEEF's fabs
// beside Abs; no library has the others as vector functions) and the
// steady-state cases vm/<who>/<pair>/<n> at n = 1000 (in cache) and 10^6
// (memory), beside a plain loop compiled with the same flags ("loop") and a
// memcpy of the result array ("memcpy", the bandwidth bound).
#include <cmath>
#include <cstring>

#include "bench/vector_peers.h"

namespace {

using bench::vm::Arrays;
using bench::vm::in;
using bench::vm::out;
using bench::vm::register_peer;
using bench::vm::vector1;

// Registers the arithmetic pairs with the shared vector-math harness while static objects are
// initialised, then adds two comparison peers for them, a plain loop and a memcpy. The harness
// supplies the arrays and calls a peer with a number of calls and a length; the peer walks that
// many blocks itself. Pair names such as dAdd tie a row to its peers. A separate short benchmark
// calls the add kernel directly on its own small vectors.
enum class Plain { kAbs, kAdd, kSub, kMul, kSqr };

// Performs the operation on `calls` blocks of n elements. The stride is added to typed pointers,
// so it counts elements: with a stride of 64, block 2 starts at element 128 in a, b and r alike.
// The unnamed first parameter is there to fit the peer signature.
template <typename T, Plain P>
void plain_loop(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const T* __restrict a = in<T>(x.a) + k * x.stride;
    const T* __restrict b = in<T>(x.b) + k * x.stride;
    T* __restrict r = out<T>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) {
      if constexpr (P == Plain::kAbs) r[i] = std::fabs(a[i]);
      if constexpr (P == Plain::kAdd) r[i] = a[i] + b[i];
      if constexpr (P == Plain::kSub) r[i] = a[i] - b[i];
      if constexpr (P == Plain::kMul) r[i] = a[i] * b[i];
      if constexpr (P == Plain::kSqr) r[i] = a[i] * a[i];
    }
  }
}

// Copies a alone into r, even for the pairs with two operands, so it bounds the cost of writing
// the result and not of reading both inputs.
template <typename T>
void copy_result(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    std::memcpy(out<T>(x.r) + k * x.stride, in<T>(x.a) + k * x.stride, sizeof(T) * static_cast<size_t>(n));
}

// The lambda is called on the spot; the bool exists so that its initialiser runs the registrations
// before main.
const bool registered = [] {
  // Rows are filled by position, so the order of the fields matters. Inputs within 1000 of zero
  // keep squares at or below 1e6, far from overflow in float. The extra parentheses around
  // vector1<...> stop its comma from splitting the macro argument.
  bench::vm::register_cases(
      "vm", {
                {"dAdd", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"sAdd", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"dSub", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"sSub", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"dMul", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"sMul", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"dSqr", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"sSqr", {-1e3, 1e3}, {}, nullptr, nullptr, {}, {}},
                {"dAbs", {-1e3, 1e3}, {}, nullptr, nullptr,
                 QOR_SLEEF_PEER("exact", (vector1<double, Sleef_fabsd2_sse4>)),
                 QOR_SLEEF_PEER("exact", (vector1<double, Sleef_fabsd2_sse4>))},
                {"sAbs", {-1e3, 1e3}, {}, nullptr, nullptr,
                 QOR_SLEEF_PEER("exact", (vector1<float, Sleef_fabsf4_sse4>)),
                 QOR_SLEEF_PEER("exact", (vector1<float, Sleef_fabsf4_sse4>))},
            });
  // The pair name and the template arguments are not checked against each other: a wrong type or
  // operation here would still compile and be reported under the wrong name.
  register_peer("vm", "loop", "dAdd", plain_loop<double, Plain::kAdd>);
  register_peer("vm", "loop", "sAdd", plain_loop<float, Plain::kAdd>);
  register_peer("vm", "loop", "dSub", plain_loop<double, Plain::kSub>);
  register_peer("vm", "loop", "sSub", plain_loop<float, Plain::kSub>);
  register_peer("vm", "loop", "dMul", plain_loop<double, Plain::kMul>);
  register_peer("vm", "loop", "sMul", plain_loop<float, Plain::kMul>);
  register_peer("vm", "loop", "dSqr", plain_loop<double, Plain::kSqr>);
  register_peer("vm", "loop", "sSqr", plain_loop<float, Plain::kSqr>);
  register_peer("vm", "loop", "dAbs", plain_loop<double, Plain::kAbs>);
  register_peer("vm", "loop", "sAbs", plain_loop<float, Plain::kAbs>);
  // One copy serves five pairs, since its cost depends on the element type and not on the
  // operation.
  for (const char* pair : {"dAdd", "dSub", "dMul", "dSqr", "dAbs"}) register_peer("vm", "memcpy", pair, copy_result<double>);
  for (const char* pair : {"sAdd", "sSub", "sMul", "sSqr", "sAbs"}) register_peer("vm", "memcpy", pair, copy_result<float>);
  return true;
}();

// The short case bench.smoke runs.
void vm_smoke(benchmark::State& state) {
  const int32_t n = 64;
  const auto a = bench::uniform<double>(n, 1, 2, 1), b = bench::uniform<double>(n, 1, 2, 2);
  std::vector<double> r(n);
  // The vectors are built outside the lambda, so their allocation and filling are not part of the
  // kernel call.
  bench::run_items(state, n, [&] { _zamdAdd(n, a.data(), b.data(), r.data()); });
}
BENCHMARK(vm_smoke)->Name("vm/ours_HA/smoke");

}  // namespace
