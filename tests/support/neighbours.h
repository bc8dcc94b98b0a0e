// An element's result must not depend on the other elements of its call:
// each argument is run alone (n = 1) and again inside an array where random
// neighbours share its block of 16 and the block starts at a random offset,
// so that the argument takes every lane position of the kernels' steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/bit_views.h"

namespace qor_test {

// Results of kernel(1, &args[i], &r) for every i.
template <typename T>
std::vector<T> results_alone(void (*kernel)(int32_t, const T*, T*), const std::vector<T>& args) {
  std::vector<T> out(args.size());
  for (size_t i = 0; i < args.size(); ++i) kernel(1, &args[i], &out[i]);
  return out;
}

// Results of the arguments when each sits at a random place of a block of
// 16 whose other elements are drawn from `neighbours`; the blocks follow a
// random number (0 to 15) of further neighbours, all in one call.
template <typename T>
std::vector<T> results_mixed(void (*kernel)(int32_t, const T*, T*), const std::vector<T>& args,
                             const std::vector<T>& neighbours, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, neighbours.size() - 1);
  const size_t lead = rng() % 16;
  std::vector<T> in;
  std::vector<size_t> at(args.size());
  in.reserve(lead + 16 * args.size());
  for (size_t i = 0; i < lead; ++i) in.push_back(neighbours[pick(rng)]);
  for (size_t i = 0; i < args.size(); ++i) {
    const size_t place = rng() % 16;
    for (size_t k = 0; k < 16; ++k) {
      if (k == place) {
        at[i] = in.size();
        in.push_back(args[i]);
      } else {
        in.push_back(neighbours[pick(rng)]);
      }
    }
  }
  std::vector<T> all(in.size());
  kernel(static_cast<int32_t>(in.size()), in.data(), all.data());
  std::vector<T> out(args.size());
  for (size_t i = 0; i < args.size(); ++i) out[i] = all[at[i]];
  return out;
}

// The mixed-array results equal the results alone, bit for bit (any NaN
// matches any NaN).
template <typename T>
void expect_independent_of_neighbours(void (*kernel)(int32_t, const T*, T*),
                                      const std::vector<T>& args, const std::vector<T>& neighbours,
                                      uint64_t seed, const char* what) {
  const std::vector<T> alone = results_alone(kernel, args);
  const std::vector<T> mixed = results_mixed(kernel, args, neighbours, seed);
  int shown = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool same = bits(alone[i]) == bits(mixed[i]) || (alone[i] != alone[i] && mixed[i] != mixed[i]);
    if (!same && shown++ < 10) {
      ADD_FAILURE() << what << ": the result of " << std::hexfloat << args[i] << " is " << alone[i]
                    << " alone and " << mixed[i] << " among other elements" << std::defaultfloat;
    }
  }
}

}  // namespace qor_test
