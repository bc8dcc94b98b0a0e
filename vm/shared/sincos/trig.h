// The scalar routines of the trigonometric kernels, for the trigonometric
// kernels and for the other kernel groups that hand elements to them (the
// complex CIS kernel calls qor_zam_kernel_zCIS_HA_callout).
//
// Indexed routines take the element index and the caller's whole arrays,
// write element i and report an infinite element themselves. Pointer
// routines take one argument and one or two results by address and return
// the status (1 for an infinity, else 0) for the caller to report.
#pragma once

#include <cstdint>

#include "qor_vm.h"

// A second name of a routine that cannot throw. g++ wants the alias to carry
// the nothrow its target was found to have; clang reads that attribute as a
// noexcept promise that the declarations above do not make.
#if defined(__clang__)
#define QOR_TRIG_SAME_ROUTINE(target) __attribute__((alias(target)))
#else
#define QOR_TRIG_SAME_ROUTINE(target) __attribute__((nothrow, alias(target)))
#endif

extern "C" {

// ---- Reduction modulo pi/2 ----------------------------------------------------------
// x finite with |x| 4/pi >= 1 (callers pass |x| >= 12800). Writes r[0] + r[1],
// about x - N pi/2 with N the integer nearest to x/(pi/2), and returns N mod 4.
int32_t qor_zam_kernel_TrigReduceLarge(double x, double* r);

// ---- Sine and cosine ----------------------------------------------------------------------
// Computed in double; the float routines round once at the end.
void qor_zam_kernel_sCos_HA_callout(int32_t i, const float* a, float* r);
void qor_zam_kernel_sSin_HA_callout(int32_t i, const float* a, float* r);
void qor_zam_kernel_sSinCos_LA_callout(int32_t i, const float* a, float* r1, float* r2);
void qor_zam_kernel_dSinCos_HA_callout(int32_t i, const double* a, double* r1, double* r2);
// r[i] = (cos a[i], sin a[i]), the imaginary part written first; an infinity
// gives NaN in both parts and is not reported.
void qor_zam_kernel_zCIS_HA_callout(int32_t i, const double* a, ComplexDouble* r);

int32_t qor_zam_kernel_dCos_EP_callout(const double* x, double* r);
int32_t qor_zam_kernel_dSin_EP_callout(const double* x, double* r);
int32_t qor_zam_kernel_dSinCos_EP_callout(const double* x, double* s, double* c);

// Special values only: NaN and infinities get their results (x*x, x*0), a
// finite argument leaves the results untouched.
int32_t qor_zam_kernel_dSin_LA_callout(const double* x, double* r);
int32_t qor_zam_kernel_dSin_HA_callout(const double* x, double* r);
int32_t qor_zam_kernel_dCos_LA_callout(const double* x, double* r);
int32_t qor_zam_kernel_dSinCos_LA_callout(const double* x, double* s, double* c);

// The float twins of the special-value routines (the cosine one is also the
// sine one, in both accuracies), and the two-result form.
int32_t qor_zam_kernel_sCos_LA_callout(const float* x, float* y);
int32_t qor_zam_kernel_sSin_LA_callout(const float* x, float* y);
int32_t qor_zam_kernel_sCos_EP_callout(const float* x, float* y);
int32_t qor_zam_kernel_sSin_EP_callout(const float* x, float* y);
int32_t qor_zam_kernel_sSinCos_EP_callout(const float* x, float* s, float* c);

// ---- Tangent --------------------------------------------------------------------------------
// The two routines of a type are one code reporting under two names.
void qor_zam_kernel_sTan_HA_callout(int32_t i, const float* a, float* r);
void qor_zam_kernel_sTan_LA_callout(int32_t i, const float* a, float* r);
void qor_zam_kernel_dTan_HA_callout(int32_t i, const double* a, double* r);
void qor_zam_kernel_dTan_LA_callout(int32_t i, const double* a, double* r);
}
