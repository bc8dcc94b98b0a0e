// The complex element records, shared by the vector-math and the
// convolution headers: real part first, laid out as two consecutive values
// of the part type.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ComplexFloat {
  float re;
  float im;
} ComplexFloat;

typedef struct ComplexDouble {
  double re;
  double im;
} ComplexDouble;

#ifdef __cplusplus
}
#endif
