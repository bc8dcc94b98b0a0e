// Long calls broken at chosen places: a run of ordinary arguments with some
// elements replaced by values another route takes (the scalar routine, a
// report, a special result), and the arrays each such call is made on: four
// offsets from an aligned start, the result apart or in place. The kernels'
// long-call walks (held steps, wider blocks) switch route per step or block,
// so the tests place the breaks at the steps' and blocks' edges.
#pragma once

#include <cstdint>
#include <vector>

namespace vmtest {

template <typename T>
struct Break {
  int32_t at;
  T value;
};

template <typename T>
struct BrokenRun {
  int32_t n;
  std::vector<Break<T>> breaks;
  const char* what;
};

// ordinary(i) at every element, then the breaks in their order.
template <typename T, typename Ordinary>
std::vector<T> broken_run_arguments(const BrokenRun<T>& run, Ordinary&& ordinary) {
  std::vector<T> args(run.n);
  for (int32_t i = 0; i < run.n; ++i) args[i] = ordinary(i);
  for (const Break<T>& b : run.breaks) args[b.at] = b.value;
  return args;
}

// The arrays of one call: a at `offset` elements into its own storage, r
// the same array in place or at the same offset in storage of its own.
template <typename T>
struct Placement {
  Placement(int32_t n, int32_t offset, bool in_place)
      : storage(n + 8), out(n + 8), a(storage.data() + offset), r(in_place ? a : out.data() + offset) {}
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;
  std::vector<T> storage, out;
  T* a;
  T* r;
};

// check(offset, in_place) for the four offsets, apart and in place.
template <typename Check>
void for_each_placement(Check&& check) {
  for (int32_t offset = 0; offset < 4; ++offset)
    for (bool in_place : {false, true}) check(offset, in_place);
}

}  // namespace vmtest
