// Continuous uniform distribution: the route by which every other
// distribution reaches the stream's generator. The generator writes n numbers
// on [a, b); with bit 30 of the method set they are clamped into [a, b]
// (rounding in the generator's affine map can give b itself, or a value just
// past it when a > b).
#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng::dist;

template <typename Real>
int32_t uniform_entry(int32_t method, JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const int32_t status = uniform(stream, n, r, a, b);
  if (status < 0 || (method & kClampBit) == 0 || n < 1) return status;
  for (int32_t i = 0; i < n; ++i) r[i] = at_most(b, at_least(a, r[i]));
  return status;
}

}  // namespace

#define QOR_RNG_IN_dist_uniform(...) __VA_ARGS__
#include "stats/rng/twins.h"
