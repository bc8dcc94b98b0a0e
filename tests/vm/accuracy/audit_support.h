// What the real and the complex random-argument audits share: their settings
// from the environment, the workers that measure the families, and the draws
// their argument regions are built on.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bit_views.h"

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

// The families of `all` that QOR_ACCURACY_FAMILY selects, in their order.
inline std::vector<std::string> selected_families(const std::vector<std::string>& all) {
  std::vector<std::string> out;
  for (const std::string& f : all)
    if (selected(f)) out.push_back(f);
  return out;
}

// measure(name) of every family on `threads` workers (at least one), the
// results in the order of the families; each goes to show() as soon as it is
// done. MPFR keeps its constants (pi, log 2, ...) in caches of each thread; a
// worker frees its own before it ends, or they are lost with it.
template <typename Result, typename Measure, typename Show>
std::vector<Result> measure_on_threads(const std::vector<std::string>& families, unsigned threads,
                                       const Measure& measure, const Show& show) {
  std::vector<Result> results(families.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, threads); ++t)
    pool.emplace_back([&] {
      for (size_t k; (k = next++) < families.size();) {
        results[k] = measure(families[k].c_str());
        show(results[k]);
      }
      mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    });
  for (std::thread& t : pool) t.join();
  return results;
}

inline double uniform(Rng& g, double lo, double hi) {
  return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(g);
}
// A magnitude log-uniform in [lo, hi] (lo > 0).
inline double log_uniform(Rng& g, double lo, double hi) {
  return std::exp2(uniform(g, std::log2(lo), std::log2(hi)));
}
inline double random_sign(Rng& g) { return (g() & 1) ? -1.0 : 1.0; }

// ---- Regions of arguments ---------------------------------------------------------------------
// A region of real values: a real argument, or one part of a complex one.
struct Part {
  enum Kind { kBits, kLog, kLinear, kNear, kZero, kMultiples, kMultiplesSignFirst, kHalfIntegers } kind;
  double a = 0, b = 0;
  bool both_signs = true;
};
// Any bit pattern of the format.
inline Part bits() { return {Part::kBits}; }
inline Part log_range(double lo, double hi, bool both = true) { return {Part::kLog, lo, hi, both}; }
inline Part linear(double lo, double hi) { return {Part::kLinear, lo, hi, false}; }
// p (1 + u), |u| log-uniform up to `spread` (both signs of u).
inline Part near(double p, double spread) { return {Part::kNear, p, spread, false}; }
// +0 or -0.
inline Part zero() { return {Part::kZero}; }
// k step + offset for |k| up to kmax, |offset| log-uniform up to step / 2;
// the sign of the whole drawn after the offset (when both), or, for the
// complex regions, before it.
inline Part multiples(double step, double kmax, bool both = true) { return {Part::kMultiples, step, kmax, both}; }
inline Part multiples_sign_first(double step, double kmax) { return {Part::kMultiplesSignFirst, step, kmax, true}; }
// k + 1/2 for |k| up to kmax, and its two neighbours.
inline Part half_integers(double kmax) { return {Part::kHalfIntegers, 0, kmax, true}; }

// One value of a region, as a value of the format (float or double); a
// draw that is not finite there is drawn again.
inline double draw_part(const Part& p, bool is_float, Rng& g) {
  const double tiny = is_float ? 0x1p-149 : 0x1p-1074;
  const double huge = is_float ? FLT_MAX : DBL_MAX;
  const double eps = is_float ? 0x1p-24 : 0x1p-53;
  for (;;) {
    double x = 0;
    switch (p.kind) {
      case Part::kBits:
        x = is_float ? static_cast<double>(qor_test::float_from_bits(static_cast<uint32_t>(g())))
                     : qor_test::double_from_bits(g());
        break;
      case Part::kLog:
        x = log_uniform(g, std::max(p.a, tiny), std::min(p.b, huge)) * (p.both_signs ? random_sign(g) : 1.0);
        break;
      case Part::kLinear: x = uniform(g, p.a, p.b); break;
      case Part::kNear: x = p.a * (1 + random_sign(g) * log_uniform(g, eps / 4, p.b)); break;
      case Part::kZero: x = random_sign(g) * 0.0; break;
      case Part::kMultiples:
      case Part::kMultiplesSignFirst: {
        const double k = std::floor(log_uniform(g, 1, p.b + 1));
        const double sign = p.kind == Part::kMultiplesSignFirst ? random_sign(g) : 1.0;
        x = sign * (k * p.a + random_sign(g) * p.a * log_uniform(g, 0x1p-60, 0.5));
        if (p.kind == Part::kMultiples && p.both_signs) x *= random_sign(g);
        break;
      }
      case Part::kHalfIntegers: {
        const double k = std::floor(log_uniform(g, 1, p.b + 1));
        x = random_sign(g) * (k + (g() % 3 == 0 ? 0.5 : g() % 2 ? 0.5 + eps * k : 0.5 - eps * k));
        break;
      }
    }
    if (is_float) x = static_cast<float>(x);
    if (std::isfinite(x)) return x;
  }
}

}  // namespace vmaccuracy
