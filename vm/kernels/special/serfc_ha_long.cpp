// Float complementary error function, high accuracy, calls of 40 and more
// elements: the long walk of serfc_long_walk.h with the high-accuracy asm
// loop (serfc_ha_steps.h). In a file of its own so that the code of the other
// slots is left as it is.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/kernels/special/serfc_long_walk.h"
#include "vm/kernels/special/serfc_ha_steps.h"

namespace qor_vm::serfc_ha_long {
void high(int32_t n, const float* a, float* r);
}  // namespace qor_vm::serfc_ha_long

void qor_vm::serfc_ha_long::high(int32_t n, const float* a, float* r) {
  using namespace qor_vm::serfc;
  long_walk<Accuracy::High>(n, a, r, [](const float* src, float* dst, int64_t count) {
    return high_steps(src, dst, count);
  });
}
