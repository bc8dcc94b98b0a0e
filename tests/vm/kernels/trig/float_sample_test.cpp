// A strided sample of all float arguments through every slot and output of
// the float kernels, against the C library's double functions (the opt-in
// float_sweep_test runs all 2^32).
#include "tests/vm/kernels/trig/float_sweeps.h"

namespace {

using namespace trigtest;

class FloatSample : public ::testing::TestWithParam<int> {};

TEST_P(FloatSample, StridedFloats) { run_float_sweep(kFloatSweeps[GetParam()], 4093, 2); }

INSTANTIATE_TEST_SUITE_P(Families, FloatSample,
                         ::testing::Range(0, static_cast<int>(std::size(kFloatSweeps))));

}  // namespace
