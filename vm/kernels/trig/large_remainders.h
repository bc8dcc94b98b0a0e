// The remainders modulo pi/2 of up to Max elements for the batch routines:
// the elements a test calls large are reduced together by the vector large
// reduction (all of them in one call where every element is large); the
// others keep x itself as the remainder, with a zero low part and quadrant 0.
#pragma once

#include <cstdint>

#include "vm/shared/sincos/trig_reduce_vector.h"

namespace qor_vm::trig_callouts {

// rho + rho_lo and q for elements 0 .. count - 1 of x (count <= Max); returns
// how many were large, large_at[m] being the place of the m-th.
template <int32_t Max, typename Large>
inline int32_t large_remainders(int32_t count, const double* x, Large large, double* rho,
                                double* rho_lo, uint32_t* q, int32_t (&large_at)[Max]) {
  double large_x[Max];
  int32_t found = 0;
  for (int32_t e = 0; e < count; ++e) {
    large_at[found] = e;
    large_x[found] = x[e];
    found += large(x[e]) ? 1 : 0;
  }
  if (found == count) {
    qor_vm::trig_reduce_vector::reduce_large(count, x, rho, rho_lo, q);
    return found;
  }
  for (int32_t e = 0; e < count; ++e) {
    rho[e] = x[e];
    rho_lo[e] = 0.0;
    q[e] = 0;
  }
  if (found == 0) return found;
  double p0[Max], p1[Max];
  uint32_t quadrant[Max];
  qor_vm::trig_reduce_vector::reduce_large(found, large_x, p0, p1, quadrant);
  for (int32_t m = 0; m < found; ++m) {
    rho[large_at[m]] = p0[m];
    rho_lo[large_at[m]] = p1[m];
    q[large_at[m]] = quadrant[m];
  }
  return found;
}

}  // namespace qor_vm::trig_callouts
