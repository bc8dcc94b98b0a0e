// Allocation failures: every operation that obtains memory reports -4, leaves
// the caller's objects in the documented state and keeps nothing it took.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"
#include "stats/rng/rng_internal.h"

namespace {

using rng_test::make_stream;
using rng_test::StreamHolder;
using FailNext = void (*)(const char* entry, int32_t count);

// Arms `count` failures of the allocation entry in whichever processor-specific
// stand-in the library has loaded.
void fail_allocations(int32_t count) {
  const char* names[] = {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so",
                         "libqor_tilp.so"};
  int armed = 0;
  for (const char* name : names) {
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
      if (auto fail = reinterpret_cast<FailNext>(dlsym(handle, "qor_sibling_fail_next"))) {
        fail(count == 0 ? nullptr : "qor_serv_qor_malloc", count);
        ++armed;
      }
      dlclose(handle);
    }
  }
  ASSERT_GT(armed, 0) << "no processor-specific stand-in is loaded";
}

// Makes every allocation of more than `bytes` bytes fail in the loaded
// processor-specific stand-in until cleared (bytes 0 clears).
void fail_allocations_above(int64_t bytes) {
  using FailWith = void (*)(const char* entry, int32_t count, int64_t code);
  const char* names[] = {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so",
                         "libqor_tilp.so"};
  int armed = 0;
  for (const char* name : names) {
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
      if (auto fail = reinterpret_cast<FailWith>(dlsym(handle, "qor_sibling_fail_with"))) {
        fail(bytes == 0 ? nullptr : "qor_serv_qor_malloc", bytes == 0 ? 0 : -1, bytes);
        ++armed;
      }
      dlclose(handle);
    }
  }
  ASSERT_GT(armed, 0) << "no processor-specific stand-in is loaded";
}

void* block_of(uint32_t size, unsigned char fill) {
  void* p = qor_serv_qor_malloc(size, 64);
  std::memset(p, fill, size);
  return p;
}

class RngAllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first allocation binds the forwarder and loads the stand-in.
    StreamHolder warm(make_stream(JOX_BRNG_MCG31M1, {}));
  }
  void TearDown() override { fail_allocations(0); }
};

TEST_F(RngAllocationFailures, CreationAndCopies) {
  JoxStream* s = reinterpret_cast<JoxStream*>(0x1);
  fail_allocations(1);
  EXPECT_EQ(__joxNewStreamEx(&s, JOX_BRNG_R250, 0, nullptr), -4);
  EXPECT_EQ(s, nullptr);

  StreamHolder src(make_stream(JOX_BRNG_MCG59, {1}));
  __joxAddChunk(src.get(), 2, nullptr, block_of(16, 3), 16);
  JoxStream* copy = reinterpret_cast<JoxStream*>(0x1);
  fail_allocations(1);
  EXPECT_EQ(__joxCopyStream(&copy, src.get()), -4);
  EXPECT_EQ(copy, nullptr);

  // The block's data copy fails: the copy stays allocated without blocks.
  fail_allocations(0);
  StreamHolder partial;
  {
    // Let the stream block through, then fail the data copy.
    JoxStream* c = nullptr;
    ASSERT_EQ(__joxNewStreamEx(&c, JOX_BRNG_MCG59, 0, nullptr), 0);
    partial.stream = c;
  }
  __joxAddChunk(partial.get(), 5, nullptr, block_of(544, 1), 544);
  fail_allocations(1);
  EXPECT_EQ(__joxCopyChunks(partial.get(), src.get()), -4);
  EXPECT_EQ(partial.get()->chunks, nullptr);  // its own blocks went as well

  // A state copy whose block copy fails keeps the state without blocks.
  StreamHolder dst(make_stream(JOX_BRNG_MCG59, {9}));
  fail_allocations(1);
  EXPECT_EQ(__joxCopyStreamState(dst.get(), src.get()), -4);
  EXPECT_EQ(__joxGetNumChunks(dst.get()), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(dst.get()) + 16, reinterpret_cast<char*>(src.get()) + 16, 16), 0);
}

TEST_F(RngAllocationFailures, DataBlocks) {
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {}));
  void* data = block_of(8, 0);
  fail_allocations(1);
  EXPECT_EQ(__joxAddChunk(s.get(), 1, nullptr, data, 8), -4);
  EXPECT_EQ(s.get()->chunks, nullptr);
  qor_serv_qor_free(data);  // still the caller's

  // A shared block whose node cannot be had gives its reference back.
  uint64_t key[2];
  __joxGenerateNewGlobalRODataTableEntryId(key, 5);
  ASSERT_EQ(__joxAddChunk(s.get(), 11, key, block_of(16, 0), 16), 0);
  StreamHolder d(make_stream(JOX_BRNG_MCG31M1, {}));
  fail_allocations(1);
  EXPECT_EQ(__joxCopyChunks(d.get(), s.get()), -4);
  JoxGlobRODataEntry* entry = nullptr;
  ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
  EXPECT_EQ(entry->refs, 1u);
}

TEST_F(RngAllocationFailures, Images) {
  StreamHolder s(make_stream(JOX_BRNG_WH, {}));
  __joxAddChunk(s.get(), 7, nullptr, block_of(16, 7), 16);
  std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(s.get())));
  ASSERT_EQ(__joxSaveStreamM(s.get(), image.data()), 0);
  {  // The new stream cannot be had.
    JoxStream* loaded = reinterpret_cast<JoxStream*>(0x1);
    fail_allocations(1);
    EXPECT_EQ(__joxLoadStreamM(&loaded, image.data()), -4);
    EXPECT_EQ(loaded, nullptr);
  }
  std::string path = "rng_failure_" + std::to_string(getpid()) + ".bin";
  fail_allocations(1);
  EXPECT_EQ(__joxSaveStreamF(s.get(), path.c_str(), static_cast<int32_t>(path.size())), -4);
  fail_allocations(1);
  JoxStream* loaded = reinterpret_cast<JoxStream*>(0x1);
  EXPECT_EQ(__joxLoadStreamF(&loaded, path.c_str(), static_cast<int32_t>(path.size())), -4);
  EXPECT_EQ(loaded, reinterpret_cast<JoxStream*>(0x1));
  // Abstract creation.
  uint32_t words[4];
  JoxStream* a = reinterpret_cast<JoxStream*>(0x1);
  fail_allocations(1);
  EXPECT_EQ(__joxiNewAbstractStream(&a, 4, words, [](JoxStream*, int32_t*, void*, int32_t*, int32_t*, int32_t*) { return 1; }), -4);
  EXPECT_EQ(a, nullptr);
}

// A file image whose quasi-random state claims millions of dimensions and
// whose table block declares the matching size of about 2 GB, though the file
// holds a few bytes of it: the load ends in a short read without asking for
// the block's memory (every request above 16 MB is refused here, so a load
// that asked would report -4 instead).
TEST_F(RngAllocationFailures, FileBlockLongerThanTheFile) {
  struct Case {
    int32_t id;
    int32_t dimension;
    uint32_t block;
    uint32_t size;  // the block size a stream of that dimension carries
  } cases[] = {
      // 132 bytes a dimension: 32 generator words and one point word.
      {JOX_BRNG_NIEDERR, 16000000, JOX_CHUNK_NIEDERR_TABLE, 132u * 16000000u},
      // 4 (64 d + 32 (64 - 4d mod 64)) bytes of direction numbers, 4d mod 64 = 0.
      {JOX_BRNG_SOBOL, 8000000, JOX_CHUNK_SOBOL_DIRECTIONS, 4u * (64u * 8000000u + 32u * 64u)},
  };
  std::string path = "rng_long_block_" + std::to_string(getpid()) + ".bin";
  for (const Case& c : cases) {
    StreamHolder s(make_stream(c.id, {5}));
    std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(s.get())));
    ASSERT_EQ(__joxSaveStreamM(s.get(), image.data()), 0);
    ASSERT_EQ(image[12], 0) << "a five-dimensional stream carries no block";
    std::memcpy(image.data() + 24, &c.dimension, 4);  // state word 1: the dimension
    image[12] = 1;
    uint8_t block[24] = {};
    std::memcpy(block, &c.block, 4);
    std::memcpy(block + 20, &c.size, 4);
    image.insert(image.end(), block, block + 24);
    image.insert(image.end(), 64, 0x5a);  // the first 64 bytes of the table
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
    ASSERT_EQ(std::fclose(f), 0);

    fail_allocations_above(int64_t{1} << 24);
    JoxStream* loaded = reinterpret_cast<JoxStream*>(0x1);
    EXPECT_EQ(__joxLoadStreamF(&loaded, path.c_str(), -1), -1103) << std::hex << c.id;
    EXPECT_EQ(loaded, nullptr);
    fail_allocations_above(0);
    loaded = reinterpret_cast<JoxStream*>(0x1);
    EXPECT_EQ(__joxLoadStreamF(&loaded, path.c_str(), -1), -1103) << std::hex << c.id;
    EXPECT_EQ(loaded, nullptr);
  }
  std::remove(path.c_str());
}

}  // namespace
