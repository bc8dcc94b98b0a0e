// Routines the special-function families share: the inverse normal tail
// cores, the scalar normal-distribution and erfc routines, and the extended
// log-gamma core with its logarithm. None is exported but the inverse erfc
// tail core.
#pragma once

#include <cstdint>

extern "C" {
// Phi^-1(*p) and erfc^-1(*p) for tiny positive arguments (down to the
// smallest subnormal); p points to 16 readable, 16-byte aligned bytes whose
// first 8 hold the argument. Other arguments give a finite or NaN value of no
// meaning (never an out-of-table read).
double qor_zam_kernel_CdfNormInvTail(const double* p);
double qor_zam_kernel_ErfcInvTail(const double* p);

// Phi(*x) and erfc(*x) to half an ulp for every double; status 0 or 4.
int32_t qor_zam_kernel_dCdfNorm_callout(const double* x, double* res);
int32_t qor_zam_kernel_dErfc_callout(const double* x, double* res);

// ln Gamma(*y) for 0.875 <= *y < 512 and ln(*x), in extended precision under
// the caller's x87 control word; the logarithm leaves an intermediate in *x.
long double* qor_zam_kernel_LGammaCore(long double* res, const long double* y);
// ln Gamma(x[k]) rounded to double into res[k] for two doubles 4 <= x[k] < 512
// at once, with the results of qor_zam_kernel_LGammaCore; both arguments are
// read before either result is written (res may equal x).
void qor_zam_kernel_LGammaCorePair(double* res, const double* x);
long double* qor_zam_kernel_LGammaLog(long double* res, long double* x);
}
