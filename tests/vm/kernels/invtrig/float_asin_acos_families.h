// The float arc sine and arc cosine families as the long-call and the
// misaligned-array tests drive them: each family's kernel table, a long
// double reference, and its exact result at -1; and the ordinary arguments
// those tests break their runs with.
#pragma once

#include <cmath>
#include <cstdint>

#include "tests/vm/kernels/kernel_checks.h"

namespace vmtest {

struct AsinAcosFamily {
  const char* name;
  const Kernel<float>* table;
  long double (*reference)(long double);
  uint32_t at_minus_one;  // the exact result at -1
};

inline long double asin_reference(long double x) { return asinl(x); }
inline long double acos_reference(long double x) { return acosl(x); }

inline const AsinAcosFamily kAsinAcosFamilies[] = {
    {"sAsin", qor_zam_kernel_sAsin_ttab, asin_reference, 0xBFC90FDBu},  // -pi/2
    {"sAcos", qor_zam_kernel_sAcos_ttab, acos_reference, 0x40490FDBu},  // pi
};

// Ordinary arguments on both sides of 1/2 and of 0, none of them special.
inline float asin_acos_ordinary(int32_t i) {
  return static_cast<float>((i * 37) % 199) / 100.0f - 0.995f;
}

}  // namespace vmtest
