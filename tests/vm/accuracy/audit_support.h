// What the real and the complex random-argument audits share: their settings
// from the environment and the draws their argument regions are built on.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace vmaccuracy {

using Rng = std::mt19937_64;

// A setting from the environment (QOR_ACCURACY_ARGUMENTS, _SEED, _THREADS),
// or the fallback where it is unset or empty.
inline uint64_t setting(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0 ? std::strtoull(v, nullptr, 10) : fallback;
}

// Whether QOR_ACCURACY_FAMILY (a comma-separated list; unset: every family)
// selects the family.
inline bool selected(const std::string& family) {
  const char* list = std::getenv("QOR_ACCURACY_FAMILY");
  if (list == nullptr || *list == 0) return true;
  return (std::string(",") + list + ",").find("," + family + ",") != std::string::npos;
}

inline double uniform(Rng& g, double lo, double hi) {
  return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(g);
}
// A magnitude log-uniform in [lo, hi] (lo > 0).
inline double log_uniform(Rng& g, double lo, double hi) {
  return std::exp2(uniform(g, std::log2(lo), std::log2(hi)));
}
inline double random_sign(Rng& g) { return (g() & 1) ? -1.0 : 1.0; }

}  // namespace vmaccuracy
