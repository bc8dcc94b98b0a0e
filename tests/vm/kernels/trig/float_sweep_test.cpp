// All 2^32 float arguments through every slot and output of the float
// kernels, against the C library's double functions. Opt-in (label `long`);
// run niced with at most 4 threads. VMTRIG_SWEEP=name,name runs only those families.
#include <cstdlib>
#include <string>

#include "tests/vm/kernels/trig/float_sweeps.h"

namespace {

using namespace trigtest;

bool selected(const char* name) {
  const char* list = std::getenv("VMTRIG_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

TEST(FloatSweep, AllFloats) {
  for (const FloatSweep& sw : kFloatSweeps)
    if (selected(sw.name)) run_float_sweep(sw, 1, 4);
}

}  // namespace
