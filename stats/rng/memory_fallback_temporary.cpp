// TEMPORARY: stand-in definitions of the two allocation forwarders, built only
// while the services layer that defines them is absent from the tree (see
// stats/rng/CMakeLists.txt). Remove once the forwarders are in place.
#include <cstdint>
#include <cstdlib>

#include "stats/rng/rng_memory.h"

extern "C" __attribute__((weak)) void* qor_serv_qor_malloc(uint64_t size, int32_t alignment) {
  uint64_t align = alignment < 16 ? 16 : static_cast<uint64_t>(alignment);
  uint64_t rounded = (size + align - 1) / align * align;
  if (rounded == 0) rounded = align;
  return std::aligned_alloc(align, rounded);
}

extern "C" __attribute__((weak)) void qor_serv_qor_free(void* block) { std::free(block); }
