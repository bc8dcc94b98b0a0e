// Streams that share data blocks, created, copied, saved, loaded and deleted
// on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "qor_rng.h"
#include "stats/rng/rng_internal.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 300;

TEST(RngSharedTable, ManyThreadsShareAndRelease) {
  ASSERT_EQ(qor_rng::shared_table_count(), 0);
  // One owner per shared key, made before the threads start.
  constexpr int kKeys = 4;
  JoxStream* owners[kKeys];
  uint64_t keys[kKeys][2];
  for (int k = 0; k < kKeys; ++k) {
    ASSERT_EQ(__joxNewStreamEx(&owners[k], JOX_BRNG_WH + k, 0, nullptr), 0);
    // k + 1 gives 1 to 4 here and the threads use 1000 to 1007, so the two sets of keys are made
    // from different numbers.
    ASSERT_EQ(__joxGenerateNewGlobalRODataTableEntryId(keys[k], static_cast<uint64_t>(k + 1)), 0);
    auto* data = static_cast<unsigned char*>(qor_serv_qor_malloc(16, 64));
    std::memset(data, 0x40 + k, 12);
    std::memset(data + 12, 0, 4);  // a leftover count the loader accepts
    ASSERT_EQ(__joxAddChunk(owners[k], JOX_CHUNK_BITS32_LEFTOVER, keys[k], data, 16), 0);
  }
  // The threads count failures instead of asserting, as a fatal assertion would only leave the
  // lambda, with its streams undeleted; the total is read after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // In any one round number the eight threads fall on four owners, two on each: t = 0 and t
        // = 4 both begin with owner 0.
        JoxStream* owner = owners[(t + round) % kKeys];
        JoxStream* copy = nullptr;
        if (__joxCopyStream(&copy, owner) != 0) ++failures;
        // Each thread also makes keys of its own that come and go.
        uint64_t own_key[2];
        __joxGenerateNewGlobalRODataTableEntryId(own_key, 1000 + t);
        void* own = qor_serv_qor_malloc(8, 64);
        std::memset(own, t, 8);
        if (__joxAddChunk(copy, JOX_CHUNK_SGAUSSIAN_SPARE, own_key, own, 8) != 0) ++failures;
        uint8_t image[128];
        if (__joxGetStreamSize(copy) > static_cast<int32_t>(sizeof image)) ++failures;
        __joxSaveStreamM(copy, image);
        JoxStream* loaded = nullptr;
        if (__joxLoadStreamM(&loaded, image) != 0) ++failures;
        JoxStream* second = nullptr;
        if (__joxCopyStream(&second, loaded) != 0) ++failures;
        // By now the shared block has passed through a copy, an image in memory, a load and a
        // second copy; byte 11, the last of the 12 set to 0x40 + k, shows that it is still the
        // right owner's.
        const auto* shared = static_cast<const unsigned char*>(__joxSearchChunk(second, JOX_CHUNK_BITS32_LEFTOVER));
        if (shared == nullptr || shared[11] != 0x40 + (t + round) % kKeys) ++failures;
        JoxGlobRODataEntry* entry = nullptr;
        if (__joxFindGlobRODataTableEntry(&entry, own_key) != 0) ++failures;
        __joxDeleteStream(&copy);
        __joxDeleteStream(&second);
        __joxDeleteStream(&loaded);
        // With its three streams gone, the thread's own key must be out of the table; no other
        // thread uses it, so the answer does not depend on timing.
        if (__joxFindGlobRODataTableEntry(&entry, own_key) != -3000) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(qor_rng::shared_table_count(), kKeys);
  for (int k = 0; k < kKeys; ++k) {
    JoxGlobRODataEntry* entry = nullptr;
    ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, keys[k]), 0);
    // One reference means that the 2400 rounds gave back all they took and left the owner's alone.
    EXPECT_EQ(entry->refs, 1u);
    __joxDeleteStream(&owners[k]);
  }
  EXPECT_EQ(qor_rng::shared_table_count(), 0);
}

}  // namespace

namespace {

// Copies of a Sobol stream whose direction numbers are shared through one
// block 9: each thread copies the owner, draws, copies its copy and deletes
// them, while the others do the same.
TEST(RngSharedTable, SobolCopiesShareTheirDirectionsAcrossThreads) {
  constexpr uint32_t kDimension = 20;
  std::vector<uint32_t> seed = {kDimension, 1, 4};
  // The set top bit keeps every word pushed here nonzero. With the three words in front the seed
  // is 3 + 32 * 20 = 643 words long.
  for (uint32_t k = 0; k < 32 * kDimension; ++k) seed.push_back((0x9e3779b9u * (k + 1)) | 0x80000000u);
  JoxStream* owner = nullptr;
  ASSERT_EQ(__joxNewStreamEx(&owner, JOX_BRNG_SOBOL, static_cast<int32_t>(seed.size()), seed.data()), 0);
  // Taken after the owner exists, so it includes the owner's block; the last check therefore
  // expects one fewer.
  const int32_t shared_before = qor_rng::shared_table_count();
  std::vector<uint32_t> expected(kDimension * 50);
  {
    // The reference comes from a copy, so that the owner never advances and every later copy
    // starts at the same point.
    JoxStream* probe = nullptr;
    ASSERT_EQ(__joxCopyStream(&probe, owner), 0);
    __joxiBRngSobol(probe, static_cast<int32_t>(expected.size()), expected.data());
    __joxDeleteStream(&probe);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<uint32_t> words(expected.size());
      for (int round = 0; round < kRounds; ++round) {
        JoxStream* copy = nullptr;
        JoxStream* second = nullptr;
        if (__joxCopyStream(&copy, owner) != 0) ++failures;
        // 7 is no multiple of the 20 dimensions, so the second copy has to take over inside a
        // point and draw the remaining 993 words.
        __joxiBRngSobol(copy, 7, words.data());
        if (__joxCopyStream(&second, copy) != 0) ++failures;
        __joxiBRngSobol(second, static_cast<int32_t>(words.size()) - 7, words.data() + 7);
        if (words != expected) ++failures;
        // The same address, not just equal contents, shows that the directions are shared.
        if (__joxSearchChunk(second, JOX_CHUNK_SOBOL_DIRECTIONS) != __joxSearchChunk(owner, JOX_CHUNK_SOBOL_DIRECTIONS))
          ++failures;
        __joxDeleteStream(&copy);
        __joxDeleteStream(&second);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(qor_rng::shared_table_count(), shared_before);
  __joxDeleteStream(&owner);
  EXPECT_EQ(qor_rng::shared_table_count(), shared_before - 1);
}

}  // namespace
