// Every float argument through the three complex float CIS kernels.
#include "tests/vm/kernels/complex_f/cis_sweep.h"

TEST(ComplexFloatCIS, EveryFloat) { cis_sweep::run(1); }
