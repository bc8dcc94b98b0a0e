// The minimal case of a compiler fault: two products rounded to float and
// stored back as doubles, paired by the straight-line (SLP) vectorizer.
// g++ 12.2 at -O2 and -O3 then stores the unrounded products. The name of
// the function comes from the including file, so that one program can hold
// copies compiled with different flags.
#pragma once

#ifndef QOR_FLOAT_STORE_CASE
#error "define QOR_FLOAT_STORE_CASE to the name of the function"
#endif

extern "C" __attribute__((noinline)) void QOR_FLOAT_STORE_CASE(double* a) {
  const double x = a[0] * 3.0, y = a[1] * 3.0;
  a[0] = (float)x;
  a[1] = (float)y;
}
