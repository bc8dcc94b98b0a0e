// The complex element records, shared by the vector-math and the
// convolution headers: real part first, laid out as two consecutive values
// of the part type. Each record keeps its guard macro, so that a translation
// unit that already has the record (from an earlier copy of these headers)
// compiles unchanged.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifndef QOR_COMPLEX_FLOAT_DEFINED
#define QOR_COMPLEX_FLOAT_DEFINED
typedef struct ComplexFloat {
  float re;
  float im;
} ComplexFloat;
#endif

#ifndef QOR_COMPLEX_DOUBLE_DEFINED
#define QOR_COMPLEX_DOUBLE_DEFINED
typedef struct ComplexDouble {
  double re;
  double im;
} ComplexDouble;
#endif

#ifdef __cplusplus
}
#endif
