// Bernoulli distribution: 1 with probability p, else 0, one float uniform per
// result. The uniforms go straight into the result array (read as floats) and
// are replaced by the integers in place.
//
// p must lie in [0, 1] (-3 otherwise, nothing drawn); it is used in single
// precision. A float generator may round its largest
// outputs up to 1.0f itself; such a value counts as lying below 1, so that
// p = 1 gives only ones.
#include <bit>
#include <cstring>

#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng::dist;

// The largest float below 1.
constexpr float kBelowOne = 0.99999994f;
static_assert(std::bit_cast<uint32_t>(kBelowOne) == 0x3F7FFFFFu);

}  // namespace

QOR_API int32_t _joxiRngBernoulli(int32_t, JoxStream* stream, int32_t n, int32_t* r, double p) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  static_assert(sizeof(float) == sizeof(int32_t));
  // A probability outside [0, 1], or one that is not a number, is refused
  // before anything is drawn, as by the other discrete distributions: the
  // threshold test would otherwise give all zeros or all ones for it.
  if (!(p >= 0.0 && p <= 1.0)) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  float* u = reinterpret_cast<float*>(r);
  const int32_t status = uniform(stream, n, u, 0.0f, 1.0f);
  if (status < 0 || n < 1) return status;
  const float threshold = static_cast<float>(p);
  for (int32_t i = 0; i < n; ++i) {
    float x;
    std::memcpy(&x, r + i, sizeof x);
    x = at_most(kBelowOne, x);
    r[i] = x < threshold ? 1 : 0;
  }
  return status;
}
