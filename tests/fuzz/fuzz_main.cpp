// The libFuzzer program of a fuzzing target: the body it is built with (see
// fuzz_support.h) runs every input twice under run_checked().
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor_fuzz::target().setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = qor_fuzz::run_checked(qor_fuzz::target(), data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s fuzzing: %s\n", qor_fuzz::target().name, problem.c_str());
    std::abort();
  }
  return 0;
}
