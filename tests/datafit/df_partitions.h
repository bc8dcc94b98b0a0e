// Partitions and sites for the cell-search tests, and the reference cell.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace df_test {

// The cell of s: the number of points not above s (std::upper_bound).
template <typename T>
int64_t reference_cell(const std::vector<T>& x, T s) {
  return std::upper_bound(x.begin(), x.end(), s) - x.begin();
}

template <typename T>
struct NamedPartition {
  std::string name;
  std::vector<T> x;
};

// Strictly ascending partitions that stress the searches: two points, random
// ones of several sizes, clusters, 1-ulp steps, subnormals, huge ranges.
template <typename T>
std::vector<NamedPartition<T>> adversarial_partitions() {
  std::mt19937_64 rng(20240517);
  std::vector<NamedPartition<T>> out;
  out.push_back({"two points", {T(0), T(1)}});
  out.push_back({"two far points", {T(-1e30), T(1e30)}});
  for (int n : {3, 16, 17, 33, 41, 42, 81, 82, 600, 5000}) {
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<T> x;
    while (static_cast<int>(x.size()) < n) {
      x.clear();
      for (int i = 0; i < n; ++i) x.push_back(static_cast<T>(u(rng)));
      std::sort(x.begin(), x.end());
      x.erase(std::unique(x.begin(), x.end()), x.end());
    }
    out.push_back({"random " + std::to_string(n), x});
  }
  {
    // Clusters of 50 points one ulp apart, far from each other.
    std::vector<T> x;
    for (int c = 0; c < 8; ++c) {
      T v = static_cast<T>(c * 1000.0 + 0.5);
      for (int i = 0; i < 50; ++i) {
        x.push_back(v);
        v = std::nextafter(v, std::numeric_limits<T>::infinity());
      }
    }
    out.push_back({"clusters", x});
  }
  {
    std::vector<T> x;
    T v = T(1);
    for (int i = 0; i < 300; ++i) {
      x.push_back(v);
      v = std::nextafter(v, T(2));
    }
    out.push_back({"one-ulp steps", x});
  }
  {
    std::vector<T> x;
    const T tiny = std::numeric_limits<T>::denorm_min();
    for (int i = -40; i < 200; ++i) x.push_back(static_cast<T>(i) * tiny);
    out.push_back({"subnormals", x});
  }
  {
    const double range = sizeof(T) == sizeof(double) ? 1e300 : 1e37;
    std::vector<T> x;
    for (int i = 0; i < 400; ++i) x.push_back(static_cast<T>(-range + 2 * range * i / 399.0));
    x.erase(std::unique(x.begin(), x.end()), x.end());
    out.push_back({"huge range", x});
  }
  {
    // Uniformly spaced points listed in full, and a geometric progression.
    std::vector<T> x, g;
    for (int i = 0; i < 1000; ++i) x.push_back(static_cast<T>(i * 0.1));
    for (int i = 0; i < 120; ++i) g.push_back(static_cast<T>(std::ldexp(1.0, i - 60)));
    out.push_back({"listed uniform", x});
    out.push_back({"geometric", g});
  }
  return out;
}

// Sites for a partition: every point and both neighbours, random sites over
// and beyond the range, and the infinities. No NaN.
template <typename T>
std::vector<T> sites_for(const std::vector<T>& x, int random_count, uint64_t seed) {
  std::vector<T> s;
  const T inf = std::numeric_limits<T>::infinity();
  for (T p : x) {
    s.push_back(p);
    s.push_back(std::nextafter(p, -inf));
    s.push_back(std::nextafter(p, inf));
  }
  std::mt19937_64 rng(seed);
  const double lo = static_cast<double>(x.front()), hi = static_cast<double>(x.back());
  const double span = hi - lo;
  std::uniform_real_distribution<double> u(lo - 0.1 * span, hi + 0.1 * span);
  std::uniform_int_distribution<size_t> pick(0, x.size() - 2);
  for (int i = 0; i < random_count; ++i) {
    const double v = u(rng);
    s.push_back(std::isfinite(v) ? static_cast<T>(v) : x[pick(rng)]);
    // A site strictly inside a random cell, where the range is too wide for
    // the uniform draw to land in narrow cells.
    const size_t k = pick(rng);
    s.push_back(static_cast<T>(x[k] + (x[k + 1] - x[k]) / 2));
  }
  s.push_back(inf);
  s.push_back(-inf);
  s.push_back(std::numeric_limits<T>::max());
  s.push_back(std::numeric_limits<T>::lowest());
  std::shuffle(s.begin(), s.end(), rng);
  return s;
}

}  // namespace df_test
