// The fuzzing target's body in the regular suite: every seed image, and
// every seed cut short and with each byte of its header set to the values
// most likely to matter, must pass the body's checks.
#include <gtest/gtest.h>

#include "qor_rng.h"
#include "tests/fuzz/image_fuzz_body.h"

namespace {

TEST(ImageFuzzReplay, SeedsAndTheirSimpleMutations) {
  image_fuzz::setup();
  const auto seeds = image_fuzz::seeds();
  ASSERT_GE(seeds.size(), 60u);
  size_t inputs = 0;
  for (const auto& [name, image] : seeds) {
    EXPECT_EQ(image_fuzz::run_one(image.data(), image.size()), "") << name;
    for (size_t cut = 0; cut < image.size() && cut < 32; ++cut, ++inputs)
      EXPECT_EQ(image_fuzz::run_one(image.data(), cut), "") << name << " cut at " << cut;
    EXPECT_EQ(image_fuzz::run_one(image.data(), image.size() - 1), "") << name << " one short";
    std::vector<uint8_t> changed = image;
    for (size_t at = 0; at < 20; ++at) {
      const uint8_t kept = changed[at];
      for (uint8_t value : {uint8_t{0}, uint8_t{0xff}, static_cast<uint8_t>(kept + 1)}) {
        changed[at] = value;
        EXPECT_EQ(image_fuzz::run_one(changed.data(), changed.size()), "")
            << name << " byte " << at << " = " << int{value};
        ++inputs;
      }
      changed[at] = kept;
    }
  }
  EXPECT_GT(inputs, 1000u);
}

// The seeds with quasi-random tables in data blocks are images the loader
// takes, so that mutations start from the block rules' accepted side.
TEST(ImageFuzzReplay, QuasiRandomBlockSeedsLoad) {
  image_fuzz::setup();
  int found = 0;
  for (const auto& [name, image] : image_fuzz::seeds()) {
    if (name.rfind("sobol_blocks", 0) != 0 && name.rfind("niederr_blocks", 0) != 0) continue;
    ++found;
    JoxStream* stream = nullptr;
    EXPECT_EQ(__joxLoadStreamM(&stream, image.data()), 0) << name;
    EXPECT_NE(__joxSearchChunk(stream, name[0] == 's' ? JOX_CHUNK_SOBOL_DIRECTIONS : JOX_CHUNK_NIEDERR_TABLE),
              nullptr)
        << name;
    __joxDeleteStream(&stream);
  }
  EXPECT_EQ(found, 4);
}

}  // namespace
