// Quarter-wave sine tables of orders 11 to 20, each computed once per process.
//
// A spec of order 11 or more builds its quarter-wave table in the caller's
// init buffer: 2^T/4 + 1 sines and cosines of the platform, which take longer
// than the transform itself for the sizes a convolution uses. The values
// depend on the order alone, so the first spec of each order computes them
// here and every spec copies them into its init buffer (the float spec
// rounds them to float, exactly as its builder rounds each double sine), bit
// for bit what the builders compute.
//
// A table is computed under round-to-nearest whatever the rounding of the
// thread that first asks for it, so that every later spec gets the same
// values; the exception flags the computation raises are kept.
//
// The tables live in static storage (about 4 MB of zero pages, touched only
// for the orders in use) and are filled under one std::call_once per order,
// so concurrent first builds of one order are safe and later readers see
// the finished table.
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/fp_environment.h"
#include "sigproc/fft/fft.h"

namespace {

constexpr int32_t kFirstOrder = 11;
constexpr int32_t kLastOrder = 20;

constexpr int64_t entries(int32_t T) { return (int64_t{1} << T) / 4 + 1; }

constexpr int64_t start_of(int32_t T) {
  int64_t at = 0;
  for (int32_t t = kFirstOrder; t < T; ++t) at += entries(t);
  return at;
}

double g_tables[start_of(kLastOrder + 1)];
std::once_flag g_built[kLastOrder - kFirstOrder + 1];

}  // namespace

void sigp_QuarterSineCompute(int32_t T, double* out) {
  const int64_t h = (int64_t{1} << T) / 8, Q = (int64_t{1} << T) / 4;
  const double step = 6.283185307179586 / static_cast<double>(int64_t{1} << T);
  for (int64_t k = 0; k <= h; ++k) out[k] = std::sin(static_cast<double>(k) * step);
  for (int64_t k = h + 1; k <= Q; ++k) out[k] = std::cos(static_cast<double>(Q - k) * step);
}

const double* sigp_QuarterSineCached(int32_t T) {
  if (T < kFirstOrder || T > kLastOrder) return nullptr;
  double* table = g_tables + start_of(T);
  std::call_once(g_built[T - kFirstOrder], [T, table] {
    const qor_fp::Guard<qor_fp::kNearestKeepFlags> environment;
    sigp_QuarterSineCompute(T, table);
  });
  return table;
}
