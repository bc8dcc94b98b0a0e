// Accuracy of the real FFT at orders 22 to 24, each order its own test case.
// The double engine's every-bin reference here is FFTW's double plans (its
// long-double plans take seconds at these sizes; the long-labelled test runs
// them), with 4 sampled bins against the long-double DFT.
#include <gtest/gtest.h>

#include "accuracy_checks.h"

namespace {

using namespace sigproc_test;

class LargeOrders : public ::testing::TestWithParam<int> {};
TEST_P(LargeOrders, Float) { check_against_references<float>(GetParam(), Reference::UP, 4); }
TEST_P(LargeOrders, Double) { check_against_references<double>(GetParam(), Reference::DOUBLE, 4); }
INSTANTIATE_TEST_SUITE_P(Orders, LargeOrders, ::testing::Range(22, 25));

}  // namespace

// The same bits on every path at orders 22 to 24 (the float engine's
// out-of-place bit reversal changes route between orders 23 and 24).
#include "path_checks.h"

namespace {

class LargePaths : public ::testing::TestWithParam<int> {};
TEST_P(LargePaths, Float) { sigproc_test::paths_agree<float>(GetParam(), {12}, {4}, false); }
TEST_P(LargePaths, Double) { sigproc_test::paths_agree<double>(GetParam(), {8}, {4}, false); }
INSTANTIATE_TEST_SUITE_P(Orders, LargePaths, ::testing::Range(22, 25));

}  // namespace
