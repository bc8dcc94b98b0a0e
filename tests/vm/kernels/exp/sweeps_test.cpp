// The sweeps the exponential and logarithm families declare, run through
// every slot against MPFR (sweep_checks.h).
#include "tests/vm/kernels/sweep_checks.h"

namespace {

namespace accuracy = qor_vm::accuracy;

const accuracy::Family* const kFamilies[] = {&accuracy::dExp,   &accuracy::dExpm1, &accuracy::dLn,    &accuracy::dLog10,
                                             &accuracy::dLog1p, &accuracy::sExp,   &accuracy::sExpm1, &accuracy::sLn,
                                             &accuracy::sLog10, &accuracy::sLog1p};

TEST(ExpLogSweeps, DeclaredAndOrdered) { sweepcheck::expect_declared_and_ordered(kFamilies); }

TEST(ExpLogSweeps, EverySlotWithinItsBoundOverEachSweep) { sweepcheck::expect_within_bounds(kFamilies); }

}  // namespace
