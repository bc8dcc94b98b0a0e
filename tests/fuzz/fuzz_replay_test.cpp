// A fuzzing target's body in the regular suite: every input of its committed
// corpus, and every seed its body makes, must pass run_checked().
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"

namespace {

TEST(QOR_FUZZ_SUITE, CommittedCorpus) {
  const qor_fuzz::Target& target = qor_fuzz::target();
  target.setup();
  const auto files = qor_fuzz::read_corpus(QOR_FUZZ_CORPUS);
  ASSERT_FALSE(files.empty()) << "no corpus in " << QOR_FUZZ_CORPUS;
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(qor_fuzz::run_checked(target, bytes.data(), bytes.size()), "") << name;
}

TEST(QOR_FUZZ_SUITE, Seeds) {
  const qor_fuzz::Target& target = qor_fuzz::target();
  target.setup();
  const auto seeds = target.seeds();
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, bytes] : seeds)
    EXPECT_EQ(qor_fuzz::run_checked(target, bytes.data(), bytes.size()), "") << name;
}

}  // namespace
