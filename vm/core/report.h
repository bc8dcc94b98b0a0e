// Error reporters, one per element type, and the helpers kernels use to hand
// a special element to them.
#pragma once

#include <cstdint>

#include "qor_vm.h"

extern "C" {
// Stores the status in the thread's block and, as the thread's mode word
// says, calls the error callback, sets errno, prints the status message and
// raises the floating-point exception; then writes res2 and res1 of the
// record back into r2[index] and r1[index]. a2 is a1 again for one-argument
// functions, r2 is r1 again for one-result functions. Returns 0.
int qor_zam_kernel_sReportError(int32_t status, int32_t index, const float* a1, const float* a2,
                                float* r1, float* r2, const char* name);
int qor_zam_kernel_dReportError(int32_t status, int32_t index, const double* a1,
                                const double* a2, double* r1, double* r2, const char* name);
int qor_zam_kernel_cReportError(int32_t status, int32_t index, const ComplexFloat* a1,
                                const ComplexFloat* a2, ComplexFloat* r1, ComplexFloat* r2,
                                const char* name);
int qor_zam_kernel_zReportError(int32_t status, int32_t index, const ComplexDouble* a1,
                                const ComplexDouble* a2, ComplexDouble* r1, ComplexDouble* r2,
                                const char* name);
// Sets the C library's errno from the record's status.
void qor_zam_kernel_SetErrno(const ZamErrorContext* context);
}

namespace qor_vm {

// The reporter of an element type, by overload.
inline void report_error(int32_t status, int32_t index, const float* a1, const float* a2,
                         float* r1, float* r2, const char* name) {
  qor_zam_kernel_sReportError(status, index, a1, a2, r1, r2, name);
}
inline void report_error(int32_t status, int32_t index, const double* a1, const double* a2,
                         double* r1, double* r2, const char* name) {
  qor_zam_kernel_dReportError(status, index, a1, a2, r1, r2, name);
}
inline void report_error(int32_t status, int32_t index, const ComplexFloat* a1,
                         const ComplexFloat* a2, ComplexFloat* r1, ComplexFloat* r2,
                         const char* name) {
  qor_zam_kernel_cReportError(status, index, a1, a2, r1, r2, name);
}
inline void report_error(int32_t status, int32_t index, const ComplexDouble* a1,
                         const ComplexDouble* a2, ComplexDouble* r1, ComplexDouble* r2,
                         const char* name) {
  qor_zam_kernel_zReportError(status, index, a1, a2, r1, r2, name);
}

// One special element of a one-result function: with a non-zero status, the
// provisional value is stored into r[index], reported (a1, a2 and r are the
// whole arrays as the caller passed them; a2 is a1 for one-argument
// functions) and read back, so that a callback's replacement is what the
// kernel keeps. With status 0 the value is returned as it is.
template <typename T>
inline T settle_element(int32_t status, int32_t index, const T* a1, const T* a2, T* r, T value,
                        const char* name) {
  if (status == 0) return value;
  r[index] = value;
  report_error(status, index, a1, a2, r, r, name);
  return r[index];
}

// The same for a two-result function (r1, r2 and their provisional values).
template <typename T>
inline void settle_element2(int32_t status, int32_t index, const T* a1, const T* a2, T* r1,
                            T* r2, T& value1, T& value2, const char* name) {
  if (status == 0) return;
  r1[index] = value1;
  r2[index] = value2;
  report_error(status, index, a1, a2, r1, r2, name);
  value1 = r1[index];
  value2 = r2[index];
}

}  // namespace qor_vm
