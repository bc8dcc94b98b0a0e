// Empty states and possible pending values of the distributions' cache
// blocks (see dist_cache_blocks.h).
#include "stats/rng/dist_cache_blocks.h"

#include <cmath>
#include <cstring>

#include "qor_rng.h"

namespace qor_rng::dist {

namespace {

void put_f64(void* data, uint32_t offset, double value) {
  std::memcpy(static_cast<unsigned char*>(data) + offset, &value, sizeof value);
}

template <typename Real>
void get(const void* data, uint32_t index, Real* value) {
  std::memcpy(value, static_cast<const unsigned char*>(data) + index * sizeof(Real), sizeof(Real));
}

bool unit_interval(double u) { return u >= 0.0 && u <= 1.0; }

// The largest normal value Box-Muller gives: sqrt(-2 ln u) at the logarithm
// the guard writes for u = 0 (sqrt(1488.88) = 38.59 in double, sqrt(206.56) =
// 14.37 in single), with room for the rounding of sine and cosine.
constexpr double kLargestDoubleNormal = 39.0;
constexpr double kLargestFloatNormal = 14.5;

// Gaussian pair: u1 = -1 marks it empty (u2 is then not read); otherwise both
// are the uniforms of a pair.
template <typename Real>
bool gaussian_pair_is_possible(const void* data) {
  Real u1, u2;
  get(data, 0, &u1);
  get(data, 1, &u2);
  return u1 == Real(-1) || (unit_interval(u1) && unit_interval(u2));
}

// Gamma candidate: V not at least 0 (-1 when made, or NaN) marks it empty;
// otherwise V is a uniform and Z a normal value of the pair method.
template <typename Real>
bool gamma_candidate_is_possible(const void* data, double largest) {
  Real v, z;
  get(data, 0, &v);
  get(data, 1, &z);
  return !(v >= Real(0)) || (v <= Real(1) && std::fabs(double(z)) <= largest);
}

}  // namespace

void forget_setup(uint32_t id, void* data, uint32_t size) {
  switch (id) {
    case JOX_CHUNK_POISSON_SETUP: {
      if (size != kPoissonSetupSize) return;
      const float no_mean = 0.0f;
      std::memcpy(data, &no_mean, sizeof no_mean);
      put_f64(data, kPoissonTableMeanOffset, 0.0);
      for (uint32_t k = 0; k < kPoissonTableEntries; ++k) put_f64(data, kPoissonTableOffset + 8 * k, 1.0);
      return;
    }
    case JOX_CHUNK_NEGBINOMIAL_SETUP:
      if (size != kNegbinomialSetupSize) return;
      put_f64(data, 0, 0.0);  // a = 0 names no parameters
      put_f64(data, 8, 0.0);
      return;
    case JOX_CHUNK_BINOMIAL_SETUP: {
      if (size != kBinomialSetupSize) return;
      put_f64(data, 0, 0.0);
      put_f64(data, 8, 0.0);
      const uint32_t no_layout = 0;
      std::memcpy(static_cast<unsigned char*>(data) + kBinomialLayoutOffset, &no_layout, sizeof no_layout);
      return;
    }
    case JOX_CHUNK_HYPERGEOMETRIC_SETUP:
      // Both layouts begin with the key l, which is at least 1 for every call.
      if (size >= 8) put_f64(data, 0, 0.0);
      return;
    default: return;
  }
}

bool pending_values_are_possible(uint32_t id, const void* data, uint32_t size) {
  switch (id) {
    case JOX_CHUNK_SGAUSSIAN_SPARE: return size == 8 && gaussian_pair_is_possible<float>(data);
    case JOX_CHUNK_DGAUSSIAN_SPARE: return size == 16 && gaussian_pair_is_possible<double>(data);
    case JOX_CHUNK_DGAMMA_SPARE: return size == 16 && gamma_candidate_is_possible<double>(data, kLargestDoubleNormal);
    case JOX_CHUNK_SGAMMA_SPARE: return size == 8 && gamma_candidate_is_possible<float>(data, kLargestFloatNormal);
    default: return true;
  }
}

}  // namespace qor_rng::dist
