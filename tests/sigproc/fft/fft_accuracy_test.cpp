// Accuracy of the real FFT at orders 0 to 24 in both precisions.
#include <gtest/gtest.h>

#include "accuracy_checks.h"

namespace {

using namespace sigproc_test;

class AllBins : public ::testing::TestWithParam<int> {};
TEST_P(AllBins, Float) { check_all_bins<float>(GetParam()); }
TEST_P(AllBins, Double) { check_all_bins<double>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Orders, AllBins, ::testing::Range(0, 13));

// Every bin against FFTW one precision up, 12 sampled bins against the
// long-double DFT. Orders 22 to 24 are in sigproc_fft_accuracy_large_test.
class LargerOrders : public ::testing::TestWithParam<int> {};
TEST_P(LargerOrders, Float) { check_against_references<float>(GetParam(), Reference::UP, 12); }
TEST_P(LargerOrders, Double) { check_against_references<double>(GetParam(), Reference::UP, 12); }
INSTANTIATE_TEST_SUITE_P(Orders, LargerOrders, ::testing::Range(13, 22));

}  // namespace
