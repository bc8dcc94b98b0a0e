// Extended-precision scalar routines: long-double real functions and the
// complex double functions built on them, all computed on the x87 unit with
// 64-bit significands.
//
// Calling forms: long-double arguments and results pass by the address of
// caller-owned temporaries (distinct from each other); a long-double routine
// may leave anything in its argument temporaries. Complex routines read their
// arguments first and write the result once, so res may alias an argument.
//
// Every routine expects the x87 control word to select 64-bit precision and
// round to nearest, and never reads or changes it nor the SSE control and
// status register. Nothing is reported: special inputs give special results
// and the arithmetic raises the IEEE flags.
#pragma once

#include "qor_complex.h"

extern "C" {

double xprec_fabs(double x);
long double* xprec_fabsl(long double* res, long double* x);
long double* xprec_sqrtl(long double* res, long double* x);

long double* xprec_acosl(long double* res, long double* x);
long double* xprec_asinl(long double* res, long double* x);
long double* xprec_atanl(long double* res, long double* x);
long double* xprec_atan2l(long double* res, long double* y, long double* x);

long double* xprec_acoshl(long double* res, long double* x);
long double* xprec_asinhl(long double* res, long double* x);
long double* xprec_atanhl(long double* res, long double* x);

long double* xprec_expl(long double* res, long double* x);
long double* xprec_logl(long double* res, long double* x);
long double* xprec_log1pl(long double* res, long double* x);

long double* xprec_sinl(long double* res, long double* x);
long double* xprec_cosl(long double* res, long double* x);
void xprec_sincosl(long double* x, long double* sin_out, long double* cos_out);
long double* xprec_tanl(long double* res, long double* x);

// Reduction of |x| >= 2^30 (finite) modulo pi/4: returns the octant count n
// (n mod 8 exact, offset added), writes the reduced argument as out[0] +
// out[1] and leaves x * 2^-217 cut to 32 significand bits in *x.
int xprec_reduce_pio4l(long double* x, int offset, double* out);

long double* xprec_sinhl(long double* res, long double* x);
long double* xprec_coshl(long double* res, long double* x);
long double* xprec_tanhl(long double* res, long double* x);
void xprec_sinhcoshl(long double* x, long double* sinh_out, long double* cosh_out);

ComplexDouble* xprec_cacos(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_cacosh(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_casin(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_casinh(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_catan(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_catanh(ComplexDouble* res, const ComplexDouble* z);

ComplexDouble* xprec_ccos(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_ccosh(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_csin(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_csinh(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_ctan(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_ctanh(ComplexDouble* res, const ComplexDouble* z);

ComplexDouble* xprec_cexp(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_clog(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_clog10(ComplexDouble* res, const ComplexDouble* z);
ComplexDouble* xprec_cpow(ComplexDouble* res, const ComplexDouble* x, const ComplexDouble* y);
ComplexDouble* xprec_csqrt(ComplexDouble* res, const ComplexDouble* z);

}  // extern "C"
