// In place, out of place, every element offset modulo 32 bytes, allocated and
// caller work buffers: the same bits at orders 0 to 21.
#include <gtest/gtest.h>

#include "path_checks.h"

namespace {

using namespace sigproc_test;

class Paths : public ::testing::TestWithParam<int> {};
TEST_P(Paths, Float) { paths_agree<float>(GetParam(), every_offset<float>()); }
TEST_P(Paths, Double) { paths_agree<double>(GetParam(), every_offset<double>()); }
INSTANTIATE_TEST_SUITE_P(Orders, Paths, ::testing::Range(0, 22));

}  // namespace
