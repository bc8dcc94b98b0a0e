/* A translation unit that has the complex records already, with their guard
 * macros, before it includes the public headers: the headers leave them as
 * they are (a build-time check). */
#define QOR_COMPLEX_FLOAT_DEFINED
#define QOR_COMPLEX_DOUBLE_DEFINED
typedef struct ComplexFloat {
  float re;
  float im;
} ComplexFloat;
typedef struct ComplexDouble {
  double re;
  double im;
} ComplexDouble;

#include "qor_conv.h"
#include "qor_vm.h"

int qor_records_given_probe(void);
int qor_records_given_probe(void) { return (int)sizeof(ComplexFloat) + (int)sizeof(ComplexDouble); }
