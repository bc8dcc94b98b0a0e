// One flagged element of a complex binary kernel through its scalar routine,
// for double and float elements alike: the routine runs on private copies of
// the operands; a non-zero status stores its result in r[i], reports it and
// takes back what the reporter left there.
#pragma once

#include <cstdint>

#include "vm/core/report.h"

namespace qor_vm::complex_settle {

inline void report(int32_t status, int32_t i, const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* r,
                   const char* name) {
  qor_zam_kernel_zReportError(status, i, a, b, r, r, name);
}
inline void report(int32_t status, int32_t i, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r,
                   const char* name) {
  qor_zam_kernel_cReportError(status, i, a, b, r, r, name);
}

template <typename Element, typename Callout>
inline Element settle(int32_t i, Element x, Element y, const Element* a, const Element* b, Element* r,
                      Callout callout, const char* name) {
  Element out;
  const int32_t status = callout(&x, &y, &out);
  if (status == 0) return out;
  r[i] = out;
  report(status, i, a, b, r, name);
  return r[i];
}

}  // namespace qor_vm::complex_settle
