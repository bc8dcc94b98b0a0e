// One call of a kernel on a broken run: the run's arguments (ordinary(i)
// where the case places no break) written at the placement's argument
// array, the kernel called on its arrays in the given denormal mode, and
// what the call reported recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace vmtest {

template <typename T>
struct BrokenRunCall {
  std::vector<T> args;           // the arguments, as written
  std::vector<Report> reported;  // the reports of the call, in their order
};

template <typename T, typename Ordinary>
BrokenRunCall<T> call_broken_run(Kernel<T> kernel, uint32_t denormals, const BrokenRun<T>& c, Ordinary&& ordinary,
                                 Placement<T>& p) {
  BrokenRunCall<T> call{broken_run_arguments(c, ordinary), {}};
  std::copy(call.args.begin(), call.args.end(), p.a);
  Recording rec(denormals);
  kernel(c.n, p.a, p.r);
  call.reported = reports();
  return call;
}

}  // namespace vmtest
