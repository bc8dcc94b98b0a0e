// The streaming-quantile summary that a task keeps between calls, and the
// sizes of its levels in each precision (see stream_quantiles.cpp).
#pragma once

#include <cstdint>

#include "stats/ss/estimator_frame.h"

namespace qor_ss {

// The task's state: a header recording p at creation, then p records.
struct StreamLevel {
  int64_t taken;
  int64_t b;
  int64_t L;
  int64_t top;
  int64_t fill;
  uint64_t* flags;
  void* values;  // L + 1 rows of b + 1 reals; row 0 is the block buffer
  int64_t* lower;
  int64_t* upper;
};
static_assert(sizeof(StreamLevel) == 72);

struct StreamVariable {
  int64_t levelCount;
  int64_t current;
  int64_t active;
  StreamLevel* levels;
};
static_assert(sizeof(StreamVariable) == 32);

struct JoxSSStreamQuantState {
  int64_t p;
  int64_t reserved[3];
  StreamVariable variables[1];  // p of them
};

// Observations absorbed (N), block length (b) and slot count (L) of level k.
struct LevelSize {
  int64_t N, b, L;
};

// The sizes of level k in each precision.
inline LevelSize level_size(double eps, int64_t k) {
  const double r = 1.0 / eps;
  const int64_t hi = (int64_t{1} << (k + 2)) - 1, lo = (int64_t{1} << (k + 1)) - 1;
  const int64_t N = parameter_to_integer(static_cast<double>(hi) * r) -
                    parameter_to_integer(static_cast<double>(lo) * r);
  const double g = __joxdLn(static_cast<double>(N) * eps) * 1.4426950408889634;
  return {N, parameter_to_integer(r * g), parameter_to_integer(g + 2.0)};
}
inline LevelSize level_size(float eps, int64_t k) {
  const float r = 1.0f / eps;
  const int64_t hi = (int64_t{1} << (k + 2)) - 1, lo = (int64_t{1} << (k + 1)) - 1;
  const int64_t N = parameter_to_integer(static_cast<float>(hi) * r) -
                    parameter_to_integer(static_cast<float>(lo) * r);
  const float g = static_cast<float>(
      __joxdLn(static_cast<double>(N) * static_cast<double>(eps)) * 1.4426950408889634);
  return {N, parameter_to_integer(r * g), parameter_to_integer(g + 2.0f)};
}

}  // namespace qor_ss
