// The sweeps the hyperbolic families of both precisions declare, run through
// every slot against MPFR (sweep_checks.h).
#include "tests/vm/kernels/sweep_checks.h"

namespace {

namespace accuracy = qor_vm::accuracy;

const accuracy::Family* const kFamilies[] = {&accuracy::dCosh,  &accuracy::dSinh,  &accuracy::dTanh,
                                             &accuracy::dAsinh, &accuracy::dAcosh, &accuracy::dAtanh,
                                             &accuracy::sCosh,  &accuracy::sSinh,  &accuracy::sTanh,
                                             &accuracy::sAsinh, &accuracy::sAcosh, &accuracy::sAtanh};

TEST(HyperbolicSweeps, DeclaredAndOrdered) { sweepcheck::expect_declared_and_ordered(kFamilies); }

TEST(HyperbolicSweeps, EverySlotWithinItsBoundOverEachSweep) { sweepcheck::expect_within_bounds(kFamilies); }

}  // namespace
