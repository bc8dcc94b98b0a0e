// Accuracy of the real FFT at the largest orders (float 25 to 29, double 25
// to 28) and of the double engine at 21 to 24 against FFTW's long-double
// plans; every bin against FFTW one precision up, 4 sampled bins against the
// long-double DFT. The largest cases need about 8 GB.
#include <gtest/gtest.h>

#include "accuracy_checks.h"

namespace {

using namespace sigproc_test;

class LongFloat : public ::testing::TestWithParam<int> {};
TEST_P(LongFloat, Orders) { check_against_references<float>(GetParam(), Reference::UP, 4); }
INSTANTIATE_TEST_SUITE_P(Float, LongFloat, ::testing::Range(25, 30));

class LongDouble : public ::testing::TestWithParam<int> {};
TEST_P(LongDouble, Orders) { check_against_references<double>(GetParam(), Reference::UP, 4); }
INSTANTIATE_TEST_SUITE_P(Double, LongDouble, ::testing::Range(21, 29));

}  // namespace

// The same bits on every path at the largest orders.
#include "path_checks.h"

namespace {

class LongPaths : public ::testing::TestWithParam<int> {};
TEST_P(LongPaths, Float) { sigproc_test::paths_agree<float>(GetParam(), {8}, {4}, false); }
INSTANTIATE_TEST_SUITE_P(Float, LongPaths, ::testing::Range(25, 30));
class LongDoublePaths : public ::testing::TestWithParam<int> {};
TEST_P(LongDoublePaths, Double) { sigproc_test::paths_agree<double>(GetParam(), {8}, {4}, false); }
INSTANTIATE_TEST_SUITE_P(Double, LongDoublePaths, ::testing::Range(25, 29));

}  // namespace
