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
  // The counts below are exact, so the test needs the shared table empty at the start.
  ASSERT_EQ(qor_rng::shared_table_count(), 0);
  // One owner per shared key, made before the threads start.
  constexpr int kKeys = 4;
  JoxStream* owners[kKeys];
  uint64_t keys[kKeys][2];
  for (int k = 0; k < kKeys; ++k) {
    ASSERT_EQ(__joxNewStreamEx(&owners[k], JOX_BRNG_WH + k, 0, nullptr), 0);
    ASSERT_EQ(__joxGenerateNewGlobalRODataTableEntryId(keys[k], static_cast<uint64_t>(k + 1)), 0);
    auto* data = static_cast<unsigned char*>(qor_serv_qor_malloc(16, 64));
    // The fill byte tells the keys apart: 0x40 for the first owner up to 0x43 for the fourth,
    // which the threads check later.
    std::memset(data, 0x40 + k, 16);
    ASSERT_EQ(__joxAddChunk(owners[k], JOX_CHUNK_BITS32_LEFTOVER, keys[k], data, 16), 0);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run; everything else is
    // shared by reference and has to outlive the joins.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // In round 2, threads 1 and 5 both take owner 3, so the same shared block is used from two
        // threads; each owner serves 600 of the 2400 rounds.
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
        const auto* shared = static_cast<const unsigned char*>(__joxSearchChunk(second, JOX_CHUNK_BITS32_LEFTOVER));
        // Byte 15 is the last of the 16, read here after a copy, a save, a load and a second copy.
        if (shared == nullptr || shared[15] != 0x40 + (t + round) % kKeys) ++failures;
        JoxGlobRODataEntry* entry = nullptr;
        if (__joxFindGlobRODataTableEntry(&entry, own_key) != 0) ++failures;
        __joxDeleteStream(&copy);
        __joxDeleteStream(&second);
        __joxDeleteStream(&loaded);
        // The key was found while the three streams lived; once the last one is deleted the lookup
        // must answer -3000.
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
    // The one reference left is the owner's; a reference leaked in some round would show here.
    EXPECT_EQ(entry->refs, 1u);
    __joxDeleteStream(&owners[k]);
  }
  EXPECT_EQ(qor_rng::shared_table_count(), 0);
}

}  // namespace
