// libFuzzer target over the stream-image loaders (see image_fuzz_body.cpp).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/image_fuzz_body.h"

// Setup runs once before the first input; afterwards a non-empty problem text from the body ends
// the process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  image_fuzz::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = image_fuzz::run_one(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "image fuzzing: %s\n", problem.c_str());
    // The abort makes libFuzzer save this input; returning would count it as passed.
    std::abort();
  }
  return 0;
}
