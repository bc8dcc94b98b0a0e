// The memory loader has no length to go by: an image whose block count is
// more than its generator's streams can carry must be refused without a
// byte past the state being read. The image ends at a page that cannot be
// read (and, under the sanitizers, exactly at the end of a heap block).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"
#include "stats/rng/rng_internal.h"

namespace {

using rng_test::make_stream;
using rng_test::StreamHolder;
using Bytes = std::vector<uint8_t>;

Bytes saved_image(int32_t id, std::vector<uint32_t> seed) {
  StreamHolder s(make_stream(id, seed));
  Bytes image(static_cast<size_t>(__joxGetStreamSize(s.get())));
  EXPECT_EQ(__joxSaveStreamM(s.get(), image.data()), 0);
  return image;
}

// The image copied to the end of a readable page followed by one that is not.
class GuardedImage {
 public:
  explicit GuardedImage(const Bytes& image) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
    start_ = base_ + page_ - image.size();
    std::memcpy(start_, image.data(), image.size());
  }
  ~GuardedImage() { munmap(base_, 2 * page_); }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;
  const uint8_t* data() const { return start_; }

 private:
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* start_ = nullptr;
};

void expect_refused_in_place(const Bytes& image, const char* why) {
  {
    GuardedImage guarded(image);
    JoxStream* s = nullptr;
    EXPECT_EQ(__joxLoadStreamM(&s, guarded.data()), -1200) << why;
    EXPECT_EQ(s, nullptr) << why;
  }
  // An exactly sized heap block: the sanitizers see any read past it.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size()]);
  std::memcpy(exact.get(), image.data(), image.size());
  JoxStream* s = nullptr;
  EXPECT_EQ(__joxLoadStreamM(&s, exact.get()), -1200) << why;
  EXPECT_EQ(s, nullptr) << why;
}

TEST(RngImageBounds, ForgedBlockCountIsRefusedWithinTheImage) {
  struct Case {
    int32_t id;
    std::vector<uint32_t> seed;
    uint16_t count;
    const char* why;
  } cases[] = {
      {JOX_BRNG_MCG31M1, {5}, 9, "28-byte MCG31M1 image, 9 blocks of 8 kinds"},
      {JOX_BRNG_MCG31M1, {5}, 0xffff, "28-byte MCG31M1 image, 65535 blocks"},
      {JOX_BRNG_MCG59, {5}, 9, "MCG59, 9 blocks"},
      {JOX_BRNG_MRG32K3A, {1}, 0x100, "MRG32K3A, 256 blocks"},
      {JOX_BRNG_R250, {1}, 9, "R250, 9 blocks"},
      {JOX_BRNG_WH + 3, {1}, 11, "WH, 11 blocks of 10 kinds"},
  };
  for (const Case& c : cases) {
    Bytes image = saved_image(c.id, c.seed);
    ASSERT_EQ(image[12] | image[13] << 8, 0) << c.why;
    image[12] = static_cast<uint8_t>(c.count);
    image[13] = static_cast<uint8_t>(c.count >> 8);
    expect_refused_in_place(image, c.why);
  }
  // The image as saved loads from the same place.
  Bytes image = saved_image(JOX_BRNG_MCG31M1, {5});
  GuardedImage guarded(image);
  StreamHolder loaded;
  EXPECT_EQ(__joxLoadStreamM(&loaded.stream, guarded.data()), 0);
}

// The count of kinds agrees with the block rules: every id that some size
// makes possible is counted, and no other.
TEST(RngImageBounds, KindsCarriedAreThoseTheBlockRulesAccept) {
  std::vector<int32_t> ids = {JOX_BRNG_MCG31M1, JOX_BRNG_R250, JOX_BRNG_MRG32K3A, JOX_BRNG_MCG59,
                              JOX_BRNG_WH,      JOX_BRNG_WH + 272, JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR,
                              JOX_BRNG_MT19937, JOX_BRNG_MT2203, JOX_BRNG_SFMT19937, JOX_BRNG_TRNG,
                              0, 3, 4, 276};
  for (int32_t id : ids) {
    const qor_rng::ResolvedId resolved = qor_rng::resolve_id(id);
    // A zeroed state whose quasi-random dimension (the same place for Sobol
    // and Niederreiter) is one that has tables of each kind: 1 for Sobol,
    // 319 for Niederreiter, beyond what its state holds.
    alignas(64) static uint8_t state[1 << 16];
    std::memset(state, 0, sizeof state);
    const int32_t dimension = id == JOX_BRNG_NIEDERR ? 319 : 1;
    std::memcpy(state + 16 + 4, &dimension, sizeof dimension);
    const auto* stream = reinterpret_cast<const JoxStream*>(state);
    const uint64_t private_key[2] = {0, 0};
    uint32_t counted = 0;
    for (uint32_t block = 0; block < 40; ++block) {
      bool some_size = false;
      for (uint32_t size = 0; size <= 1 << 16 && !some_size; ++size)
        some_size = qor_rng::block_is_possible(resolved, stream, block, private_key, size);
      const bool carried = block < 32 && qor_rng::block_kind_carried(resolved, block);
      EXPECT_EQ(carried, some_size) << std::hex << id << " block " << std::dec << block;
      counted += some_size;
    }
    EXPECT_EQ(qor_rng::block_kinds_carried(resolved), counted) << std::hex << id;
  }
}

}  // namespace
