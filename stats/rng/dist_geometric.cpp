// Geometric distribution: the number of failures before the first success,
// floor(ln u / ln(1 - p)) with u a float uniform, in blocks of 1024 in a
// stack buffer. The logarithm runs inside the error-callback guard: ln 0
// becomes ln of the smallest positive float, so u = 0 gives a large finite
// result instead of an overflow. A result at or above 2^31 (possible only for
// very small p) is 2^31 - 1. p outside (0, 1], NaN included, is refused with
// -3 before anything is drawn.
#include <cmath>
#include <cstdint>

#include "stats/rng/dist_frame.h"

extern "C" int joxGeometricErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_any_status<float>(context);
}

namespace {

using namespace qor_rng::dist;

constexpr int32_t kBlock = 1024;
constexpr float kTwoTo31 = 2147483648.0f;

}  // namespace

QOR_API int32_t _joxiRngGeometric(int32_t, JoxStream* stream, int32_t n, int32_t* r, double p) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  if (!(p > 0.0 && p <= 1.0)) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  if (n < 1) return JOX_RNG_STATUS_OK;
  float w = static_cast<float>(1.0 / __joxdLn(1.0 - p));
  // 1 - p rounds to 1 for p below 2^-53: the ratio is then below every float.
  if (w > 0.0f) w = -INFINITY;
  ErrorGuard guard(joxGeometricErrorCallback, stream);
  alignas(32) float u[kBlock];
  int32_t status = JOX_RNG_STATUS_OK;
  for (int32_t done = 0; done < n;) {
    const int32_t m = n - done < kBlock ? n - done : kBlock;
    status = uniform(stream, m, u, 0.0f, 1.0f);
    if (status < 0) return status;
    Precision<float>::ln(m, u, u);
    for (int32_t i = 0; i < m; ++i) {
      const float x = std::floor(u[i] * w);
      // u = 1 (a float generator may round to it) with an infinite w: 0.
      r[done + i] = x >= kTwoTo31 ? INT32_MAX : x >= 0.0f ? static_cast<int32_t>(x) : 0;
    }
    done += m;
  }
  return status;
}
