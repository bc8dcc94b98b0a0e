// The reduction of large doubles modulo pi/2 for many elements at once: the
// bits of qor_zam_kernel_TrigReduceLarge, element by element, from SSE code
// that reduces several elements per step.
//
// Each regime (four parts of pi/4, five parts, the digits of 2/pi) runs on
// its own elements only, gathered when the elements are of several: two
// lanes a vector and several vectors a step, then pairs, then an odd last
// element in both lanes of one vector. Every lane thus performs exactly the
// operations the one-element routine performs for it, so the call raises
// the flags that reducing the elements one by one raises, and no others.
#pragma once

#include <cstdint>

namespace qor_vm::trig_reduce_vector {

// x[k] = N pi/2 + r0[k] + r1[k] and quadrant[k] = N mod 4 for k < count, as
// qor_zam_kernel_TrigReduceLarge gives them. Every x[k] has a biased
// exponent of at least 1036 (|x| >= 2^13); infinities and NaNs are reduced
// as their encoding reads (exponent 2047), as the one-element routine does
// for the callers that reduce them before replacing their results. The
// outputs may not overlap x.
void reduce_large(int32_t count, const double* x, double* r0, double* r1, uint32_t* quadrant);

}  // namespace qor_vm::trig_reduce_vector
