// Rank accuracy of streaming quantiles over 10^6 observations, several
// accuracies, both precisions (a long sweep).
#include <gtest/gtest.h>

#include "stream_support.h"

namespace {

TEST(StreamLong, RanksOfAMillionObservations) {
  for (double eps : {0.01, 0.005, 0.001, 0.1}) {
    adv_test::check_ranks<double>(eps, 1000000);
    adv_test::check_ranks<float>(static_cast<float>(eps), 1000000);
  }
}

}  // namespace
