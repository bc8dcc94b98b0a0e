// Square root of one double for the statistical routines and estimators:
// the processor's correctly rounded square root, with no error report and no
// change of the floating-point control register (sqrt(-0) = -0, NaN for
// negative arguments and NaN).
#include <emmintrin.h>

#include "qor_rng.h"

QOR_API double __joxdSqrt(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(x), _mm_set_sd(x))); }
