// Configure-time probe: exits 0 when float roundings stored back as double
// survive the compiler and flags under test, 1 when they are dropped.
#define QOR_FLOAT_STORE_CASE qor_float_store_case
#include "float_store_case.h"

int main() {
  // 1.1 * 3 is 3.3000000000000003 in double; rounded to float it is
  // 3.2999999523162842 (hand-derived: 0x1.a66666p+1).
  volatile double in = 1.1;
  double a[2] = {in, in};
  qor_float_store_case(a);
  const double want = 0x1.a66666p+1;
  return a[0] == want && a[1] == want ? 0 : 1;
}
