// Stream images: round trips through memory and files, and images that are
// damaged or forged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qor_rng.h"
#include "rng_test_support.h"
#include "stats/rng/rng_memory.h"

namespace {

using rng_test::draw_d;
using rng_test::draw_i;
using rng_test::make_stream;
using rng_test::StreamHolder;
using Bytes = std::vector<uint8_t>;

// The block comes 64-byte aligned from the library's own allocator, because the tests pass it to
// __joxAddChunk and do not free it themselves; from then on it belongs to the stream. Memory from
// new or a vector would not fit here.
void* block_of(uint32_t size, unsigned char fill) {
  void* p = qor_serv_qor_malloc(size, 64);
  std::memset(p, fill, size);
  return p;
}

// The process id keeps test processes that run in the same directory apart, and the tag keeps the
// tests of one process apart. The path is relative and nothing is created here; whoever writes the
// file removes it.
std::string temp_path(const char* tag) {
  return "rng_image_" + std::to_string(getpid()) + "_" + tag + ".bin";
}

// Saves into a buffer 8 bytes longer than the reported size and filled with 0xcc. If
// __joxSaveStreamM writes past what __joxGetStreamSize promised, the guard bytes change and the
// check fails. The guard is cut off before returning, so the result's size is the exact image
// size.
Bytes save_memory(const JoxStream* s) {
  int32_t size = __joxGetStreamSize(s);
  EXPECT_GT(size, 0);
  Bytes image(static_cast<size_t>(size) + 8, 0xcc);
  EXPECT_EQ(__joxSaveStreamM(s, image.data()), 0);
  for (size_t i = static_cast<size_t>(size); i < image.size(); ++i) EXPECT_EQ(image[i], 0xcc);
  image.resize(static_cast<size_t>(size));
  return image;
}

// The ASSERT ends this helper alone, not the calling test, so a caller goes on even if the file
// could not be opened. An empty image still creates a file, of length zero, which the "cut at 0"
// case needs.
void write_file(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
// PathLengthAndVersionZero relies on this to show that nothing was written under the full name.
Bytes read_file(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  // An int, not a char: fgetc returns EOF outside the range of byte values, and a narrower type
  // would confuse it with a 0xff byte, which images do contain.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// Overwrites four bytes in the machine's byte order, which on x86 is the little-endian order of
// the image fields. There is no bounds check: at + 4 must not exceed the size of b.
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Takes the generator's state without the first 16 bytes of the stream, which hold things such as
// the block list that differ between a stream and its loaded copy. stateSize counts from the start
// of the stream, so MCG31M1 with stateSize 24 gives 8 bytes.
std::vector<uint8_t> state_bytes(const JoxStream* s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  return std::vector<uint8_t>(p + 16, p + rng_test::record_for(s).stateSize);
}

// Fixes the sizes by hand: 20 header bytes and 8 state bytes make 28, and a block adds 24 bytes of
// its own header (id 4, key 16, size 4) plus its 16 data bytes, giving 68.
TEST(RngImages, SizesAndLayout) {
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {5}));
  EXPECT_EQ(__joxGetStreamSize(s.get()), 28);
  __joxAddChunk(s.get(), 2, nullptr, block_of(16, 0xab), 16);
  EXPECT_EQ(__joxGetStreamSize(s.get()), 68);
  Bytes image = save_memory(s.get());
  // By offset: version at 0 (four bytes), the magic "RNG" with its zero at 4, header size 20 at 8,
  // state size 8 at 10, block count 1 at 12 (two bytes each), and the generator id 0x100000 at 16.
  // The malformed cases further down edit these same offsets.
  const uint8_t header[20] = {1, 0, 0, 0, 'R', 'N', 'G', 0, 20, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0x10, 0};
  EXPECT_EQ(std::memcmp(image.data(), header, 20), 0);
  EXPECT_EQ(std::memcmp(image.data() + 20, reinterpret_cast<uint8_t*>(s.get()) + 16, 8), 0);
  EXPECT_EQ(image[28], 2);                     // block id
  for (int k = 32; k < 48; ++k) EXPECT_EQ(image[k], 0);  // zero key
  EXPECT_EQ(image[48], 16);                    // block size
  for (int k = 52; k < 68; ++k) EXPECT_EQ(image[k], 0xab);
  // The file image is the same bytes.
  std::string path = temp_path("layout");
  // A length of -1 takes the path up to its terminating zero; a length of zero or more, as in
  // PathLengthAndVersionZero, cuts it.
  ASSERT_EQ(__joxSaveStreamF(s.get(), path.c_str(), -1), 0);
  EXPECT_EQ(read_file(path), image);
  std::remove(path.c_str());
}

TEST(RngImages, RoundTripsContinueIdentically) {
  struct Case {
    int32_t id;
    std::vector<uint32_t> seed;
  };
  std::vector<Case> table = {{JOX_BRNG_MCG31M1, {3}}, {JOX_BRNG_MCG59, {3, 4}}, {JOX_BRNG_R250, {}},
                             {JOX_BRNG_MRG32K3A, {1, 2, 3, 4, 5, 6}}, {JOX_BRNG_WH + 200, {9}},
                             {0, {8}}, {3, {}}, {4 + 17, {2}}};
  // The hardware generator can be loaded only where the CPU has RDRAND. Its numbers cannot be
  // repeated either, so the drawing steps below skip it and its state and blocks alone are
  // compared.
  if (__joxCPUisRDRAND()) table.push_back({JOX_BRNG_TRNG, {1, 7}});
  for (const Case& c : table) {
    StreamHolder s(make_stream(c.id, c.seed));
    if (c.id != JOX_BRNG_TRNG) draw_i(s.get(), 123);
    // Blocks A (head) then B: saved A, B; loaded B, A.
    __joxAddChunk(s.get(), 8, nullptr, block_of(8, 0xb0), 8);  // B
    // A Gaussian spare pair of two uniforms (bytes 0x3f: 4.8e-4 each).
    __joxAddChunk(s.get(), 2, nullptr, block_of(16, 0x3f), 16);  // A
    Bytes image = save_memory(s.get());
    // The image drops the 16 leading bytes of the stream and adds a 20-byte header, hence
    // stateSize + 4. Two blocks follow with 24 header bytes each and 16 and 8 data bytes: for
    // MCG31M1 that is 24 + 4 + 72 = 100.
    EXPECT_EQ(static_cast<int32_t>(image.size()), rng_test::record_for(s.get()).stateSize + 4 + 24 + 16 + 24 + 8);
    StreamHolder from_memory, from_file;
    ASSERT_EQ(__joxLoadStreamM(&from_memory.stream, image.data()), 0) << std::hex << c.id;
    std::string path = temp_path("roundtrip");
    ASSERT_EQ(__joxSaveStreamF(s.get(), path.c_str(), static_cast<int32_t>(path.size())), 0);
    ASSERT_EQ(__joxLoadStreamF(&from_file.stream, path.c_str(), -1), 0);
    std::remove(path.c_str());
    for (JoxStream* loaded : {from_memory.get(), from_file.get()}) {
      EXPECT_EQ(loaded->id, c.id);
      EXPECT_EQ(loaded->marker, 1);
      EXPECT_EQ(state_bytes(loaded), state_bytes(s.get()));
      ASSERT_EQ(__joxGetNumChunks(loaded), 2);
      // Adding a block puts it at the head of the list, so loading A and then B leaves B, with id
      // 8, in front. The order is reversed on each round trip, which is why sizes are compared
      // here and not the bytes of a second image.
      EXPECT_EQ(loaded->chunks->id, 8u);
      EXPECT_EQ(loaded->chunks->next->id, 2u);
      EXPECT_EQ(static_cast<uint8_t*>(__joxSearchChunk(loaded, 2))[15], 0x3f);
      // The loaded image saves to the same bytes, up to the block order.
      EXPECT_EQ(__joxGetStreamSize(loaded), static_cast<int32_t>(image.size()));
    }
    if (c.id != JOX_BRNG_TRNG) {
      // The source draws after both images were taken, so these are the 700 numbers that follow
      // the saved position. The loaded streams must give exactly the same ones.
      auto expected = draw_d(s.get(), 700);
      EXPECT_EQ(draw_d(from_memory.get(), 700), expected);
      StreamHolder copy;
      // The copy has to be made before from_file draws; made afterwards it would start 700 numbers
      // further on and could not match.
      ASSERT_EQ(__joxCopyStream(&copy.stream, from_file.get()), 0);
      EXPECT_EQ(draw_d(from_file.get(), 700), expected);
      EXPECT_EQ(draw_d(copy.get(), 700), expected);
    }
  }
}

TEST(RngImages, PathLengthAndVersionZero) {
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {5}));
  std::string full = temp_path("abcdef");
  // Dropping three characters turns "..._abcdef.bin" into "..._abcdef.". Saving with that length
  // must create the shorter name and leave the full one absent, although the string passed goes on
  // past the length.
  std::string prefix = full.substr(0, full.size() - 3);
  ASSERT_EQ(__joxSaveStreamF(s.get(), full.c_str(), static_cast<int32_t>(prefix.size())), 0);
  EXPECT_EQ(read_file(full).size(), 0u);
  EXPECT_EQ(read_file(prefix).size(), 28u);
  std::remove(prefix.c_str());
  // A version 0 image has no key fields; its blocks load private.
  Bytes v0 = save_memory(s.get());
  // Turns a valid 28-byte image into version 0 with one block. The block's header is then 8 bytes,
  // id and size, instead of 24, so the block data starts at byte 36.
  v0[0] = 0;
  v0[12] = 1;
  Bytes block(8, 0);
  put32(block, 0, 1);
  put32(block, 4, 8);
  v0.insert(v0.end(), block.begin(), block.end());
  v0.insert(v0.end(), 8, 0x3f);  // a pending pair of two uniforms, 0.747 each
  StreamHolder loaded;
  ASSERT_EQ(__joxLoadStreamM(&loaded.stream, v0.data()), 0);
  ASSERT_EQ(__joxGetNumChunks(loaded.get()), 1);
  EXPECT_EQ(loaded.get()->chunks->key[0], 0u);
  EXPECT_EQ(static_cast<uint8_t*>(__joxSearchChunk(loaded.get(), 1))[7], 0x3f);
  EXPECT_EQ(__joxLoadStreamF(&loaded.stream, "/nonexistent/dir/image.bin", -1), -1101);
}

// Loads a damaged image from memory and from a file; both must refuse it,
// leave no stream and leak nothing.
void expect_refused(const Bytes& image, int32_t file_code, int32_t memory_code, const std::string& why,
                    bool memory_safe = true) {
  // The memory loader gets no length, so an image that ends before its own fields say would make
  // it read past the vector. Such cases go through the file loader only, which can notice the end
  // of the file.
  if (memory_safe) {
    // The value 1 is a marker that is never dereferenced. After a refusal the pointer must be null
    // or still the marker; anything else would be a stream handed out in spite of the error.
    JoxStream* s = reinterpret_cast<JoxStream*>(0x1);
    int32_t status = __joxLoadStreamM(&s, image.data());
    EXPECT_EQ(status, memory_code) << why;
    // If a bad image loads after all, the check above has already failed, but the stream is still
    // deleted so that it leaves no memory or shared-table references behind for later cases.
    if (status == 0 && s != reinterpret_cast<JoxStream*>(0x1)) __joxDeleteStream(&s);
    if (status != 0) {
      EXPECT_TRUE(s == nullptr || s == reinterpret_cast<JoxStream*>(0x1)) << why;
    }
  }
  std::string path = temp_path("bad");
  write_file(path, image);
  JoxStream* f = reinterpret_cast<JoxStream*>(0x1);
  int32_t status = __joxLoadStreamF(&f, path.c_str(), -1);
  EXPECT_EQ(status, file_code) << why;
  if (status == 0 && f != reinterpret_cast<JoxStream*>(0x1)) __joxDeleteStream(&f);
  if (status != 0) {
    EXPECT_TRUE(f == nullptr || f == reinterpret_cast<JoxStream*>(0x1)) << why;
  }
  std::remove(path.c_str());
}

// The stream lives only inside this function; the returned bytes are independent of it. The
// optional block is filled with 0x11, which as doubles is a tiny positive number (about 2^-750), a
// possible uniform pair. The block is therefore valid by itself, and an edited image is refused
// for its edit.
Bytes image_of(int32_t id, std::vector<uint32_t> seed, bool with_block = false) {
  StreamHolder s(make_stream(id, seed));
  if (with_block) __joxAddChunk(s.get(), 2, nullptr, block_of(16, 0x11), 16);
  return save_memory(s.get());
}

TEST(RngImages, MalformedImagesAreRefused) {
  // Offsets used by the edits: state at 20 (x) and 24 (a), block id at 28, key at 32, block size
  // at 48, data from 52 to 67.
  const Bytes mcg = image_of(JOX_BRNG_MCG31M1, {5}, true);  // 68 bytes
  struct Case {
    std::string why;
    Bytes image;
    int32_t file_code, memory_code;
    bool memory_safe;  // the memory loader can be handed the bytes as they are
  };
  std::vector<Case> table;
  // Works on a copy, so each case differs from a loadable image by its own change and the base
  // stays usable for the next case.
  auto edit = [&](const Bytes& base, std::function<void(Bytes&)> change) {
    Bytes b = base;
    change(b);
    return b;
  };
  // The file loader tells an unknown version (-1111) from other malformed content (-1110), while
  // the memory loader answers -1200 to both.
  table.push_back({"version 2", edit(mcg, [](Bytes& b) { b[0] = 2; }), -1111, -1200, true});
  table.push_back({"magic", edit(mcg, [](Bytes& b) { b[6] = 'H'; }), -1110, -1200, true});
  table.push_back({"header size 19", edit(mcg, [](Bytes& b) { b[8] = 19; }), -1110, -1200, true});
  table.push_back({"state size one off", edit(mcg, [](Bytes& b) { b[10] = 9; }), -1110, -1200, true});
  table.push_back({"state size one short", edit(mcg, [](Bytes& b) { b[10] = 7; }), -1110, -1200, true});
  table.push_back({"no such generator", edit(mcg, [](Bytes& b) { put32(b, 16, 0x7ff00000); }), -1110, -1200, true});
  table.push_back({"WH member 273", edit(image_of(JOX_BRNG_WH, {}), [](Bytes& b) { put32(b, 16, 0x500000 + 273); }), -1110, -1200, true});
  table.push_back({"id of a generator with another state size", edit(mcg, [](Bytes& b) { put32(b, 16, JOX_BRNG_MT19937); }), -1110, -1200, true});
  // An abstract stream's image with its own state size (a forged buffer and callback).
  {
    Bytes b(20 + 32, 0);
    // The header is consistent, with the right magic, header size and a state size that matches
    // the bytes present, so the refusal has to come from the generator id and not from a size
    // mismatch.
    b[0] = 1, b[4] = 'R', b[5] = 'N', b[6] = 'G', b[8] = 20, b[10] = 32;
    put32(b, 16, JOX_BRNG_IABSTRACT);
    put32(b, 20, 4);
    table.push_back({"abstract stream", b, -1110, -1200, true});
    Bytes d(20 + 48, 0);
    std::memcpy(d.data(), b.data(), 20);
    d[10] = 48;
    put32(d, 16, JOX_BRNG_DABSTRACT);
    table.push_back({"abstract double stream", d, -1110, -1200, true});
  }
  // States a generator cannot run on.
  table.push_back({"MCG31M1 x = 0", edit(mcg, [](Bytes& b) { put32(b, 20, 0); }), -1110, -1200, true});
  // 2147483647 is 2^31 - 1, the modulus itself. A residue must be below it, and it is equivalent
  // to 0, from which a multiplicative generator never moves.
  table.push_back({"MCG31M1 x = m", edit(mcg, [](Bytes& b) { put32(b, 20, 2147483647u); }), -1110, -1200, true});
  // With a zero multiplier every number after the current one would be 0.
  table.push_back({"MCG31M1 a = 0", edit(mcg, [](Bytes& b) { put32(b, 24, 0); }), -1110, -1200, true});
  const Bytes r250 = image_of(JOX_BRNG_R250, {});
  // The 250 words fill state bytes 0 to 999, so the two positions lie at 1000 and 1004. Position
  // 250 would index one word past the table.
  table.push_back({"R250 i = 250", edit(r250, [](Bytes& b) { put32(b, 20 + 1000, 250); put32(b, 20 + 1004, 103); }), -1110, -1200, true});
  table.push_back({"R250 j out of step", edit(r250, [](Bytes& b) { put32(b, 20 + 1004, 104); }), -1110, -1200, true});
  table.push_back({"R250 j = 0xffffffff", edit(r250, [](Bytes& b) { put32(b, 20 + 1004, ~0u); }), -1110, -1200, true});
  const Bytes mrg = image_of(JOX_BRNG_MRG32K3A, {});
  // 4294967087 is 2^32 - 209, the first modulus of MRG32K3A. Offset 24 is the second word of the
  // first triple; the second triple starts at 32.
  table.push_back({"MRG32K3A x1 = m1", edit(mrg, [](Bytes& b) { put32(b, 24, 4294967087u); }), -1110, -1200, true});
  // The recurrence is linear, so a triple of zeros stays zero for ever.
  table.push_back({"MRG32K3A x2 all zero", edit(mrg, [](Bytes& b) { put32(b, 32, 0); put32(b, 36, 0); put32(b, 40, 0); }), -1110, -1200, true});
  const Bytes wh = image_of(JOX_BRNG_WH + 5, {});
  table.push_back({"WH x = m", edit(wh, [](Bytes& b) { put32(b, 28, 0xffffffu); }), -1110, -1200, true});
  table.push_back({"WH a = 0", edit(wh, [](Bytes& b) { put32(b, 36, 0); }), -1110, -1200, true});
  const Bytes mcg59 = image_of(JOX_BRNG_MCG59, {});
  // The multiplier starts at byte 28, after the 8-byte x, and the parity depends on its lowest
  // byte alone. Modulo 2^59 an even multiplier adds at least one factor of two per step, so the
  // sequence would run down to 0.
  table.push_back({"MCG59 even multiplier", edit(mcg59, [](Bytes& b) { b[28] = 2; }), -1110, -1200, true});
  // Blocks that no stream of the generator carries, sized before allocation.
  table.push_back({"unknown block id", edit(mcg, [](Bytes& b) { put32(b, 28, 99); }), -1110, -1200, true});
  // On x86 a 32-bit shift uses its count modulo 32, so a test such as 1u << 40 looks at bit 8, and
  // 8 is a valid block id. The range of the id must be checked before it is used as a shift.
  table.push_back({"block id with a shift past 32", edit(mcg, [](Bytes& b) { put32(b, 28, 40); }), -1110, -1200, true});
  table.push_back({"block size one off", edit(mcg, [](Bytes& b) { put32(b, 48, 17); }), -1110, -1200, true});
  // The file code is -1110 and not the -1103 of a short file, so the size must be rejected before
  // any attempt to read that much data.
  table.push_back({"block size 4 GiB", edit(mcg, [](Bytes& b) { put32(b, 48, 0xffffffffu); }), -1110, -1200, true});
  table.push_back({"leftover words on a 32-bit generator", edit(mcg, [](Bytes& b) { put32(b, 28, 11); }), -1110, -1200, true});
  table.push_back({"quasi-random table on MCG31M1", edit(mcg, [](Bytes& b) { put32(b, 28, 9); }), -1110, -1200, true});
  {
    // Appends bytes 28 to 67 a second time and raises the count to 2. Both copies are valid alone;
    // the refusal is for the repeated id, since a lookup by id could reach just one of them.
    Bytes dup = mcg;
    dup[12] = 2;
    dup.insert(dup.end(), mcg.begin() + 28, mcg.end());
    table.push_back({"same block twice", dup, -1110, -1200, true});
  }
  // Short files (the memory loader cannot know the length of its buffer).
  for (size_t cut : {size_t{0}, size_t{10}, size_t{19}, size_t{24}, size_t{30}, size_t{50}, size_t{67}})
    table.push_back({"cut at " + std::to_string(cut), Bytes(mcg.begin(), mcg.begin() + cut), -1103, 0, false});
  // The file ends where the second block's header should begin, which counts as a short file, not
  // as malformed content. From memory the same image would be read past its end.
  table.push_back({"more blocks than present", edit(mcg, [](Bytes& b) { b[12] = 2; }), -1103, 0, false});
  // More blocks than kinds of block: refused before anything past the state is read.
  table.push_back({"9 blocks on MCG31M1 (8 kinds)", edit(mcg, [](Bytes& b) { b[12] = 9; }), -1110, -1200, true});
  // The count field has two bytes, so this is the largest count an image can state.
  table.push_back({"65535 blocks", edit(mcg, [](Bytes& b) { b[12] = 0xff, b[13] = 0xff; }), -1110, -1200, true});
  table.push_back({"11 blocks on WH (10 kinds)", edit(image_of(JOX_BRNG_WH + 7, {}), [](Bytes& b) { b[12] = 11; }), -1110, -1200, true});

  for (const Case& c : table) expect_refused(c.image, c.file_code, c.memory_code, c.why, c.memory_safe);
}

// The pending values of the Gaussian pair (blocks 1 and 2) and of the gamma
// candidate (blocks 7 and 8) are continued by a loaded stream, so only values
// a draw can leave load: the empty marker, uniforms in [0, 1], a normal value
// within the largest radius of the pair method. A pair of u1 = 5 gave a NaN
// variate, a candidate of z = 1e30 an infinite one, both with status 0.
TEST(RngImages, ImpossiblePendingValuesAreRefused) {
  // The two values are stored one after the other. For ids 1 and 2 they are u1 and u2; for ids 7
  // and 8 they are v, which doubles as the empty marker, and z.
  struct Case {
    std::string why;
    uint32_t id;
    std::vector<double> values;  // stored as floats for the single-precision blocks
    bool loads;
  };
  const double nan = std::nan("");
  // NaN needs its own cases because each ordered comparison with it is false: a check written as
  // "below 0 or above 1" would let it through. The second value does not matter when the first
  // marks the pair as empty, so {-1, NaN} loads, while -0.5 is neither the marker nor a uniform.
  const std::vector<Case> table = {
      {"float pair empty", 1, {-1.0, 123.0}, true},
      {"float pair of uniforms", 1, {0.0, 1.0}, true},
      {"float pair u1 = 5", 1, {5.0, 0.5}, false},
      {"float pair u1 negative", 1, {-0.5, 0.5}, false},
      {"float pair u2 NaN", 1, {0.5, nan}, false},
      {"double pair empty", 2, {-1.0, nan}, true},
      {"double pair of uniforms", 2, {0.25, 0.75}, true},
      {"double pair u2 = 2", 2, {0.25, 2.0}, false},
      {"double pair u1 NaN", 2, {nan, 0.5}, false},
      {"double candidate empty", 7, {-1.0, 1e300}, true},
      {"double candidate NaN marker", 7, {nan, 1e300}, true},
      {"double candidate", 7, {0.5, -38.5}, true},
      {"double candidate z = 1e30", 7, {0.5, 1e30}, false},
      {"double candidate v = 3", 7, {3.0, 0.1}, false},
      {"double candidate z NaN", 7, {0.5, nan}, false},
      {"float candidate", 8, {1.0, 14.3}, true},
      {"float candidate z = 20", 8, {0.5, 20.0}, false},
      {"float candidate z infinite", 8, {0.5, INFINITY}, false},
  };
  for (const Case& c : table) {
    StreamHolder s(make_stream(JOX_BRNG_MT19937, {3}));
    // Blocks 1 and 8 hold two floats (8 bytes), blocks 2 and 7 two doubles (16 bytes).
    const bool single = c.id == 1 || c.id == 8;
    const uint32_t size = single ? 8 : 16;
    auto* data = static_cast<uint8_t*>(qor_serv_qor_malloc(size, 64));
    for (size_t k = 0; k < 2; ++k) {
      if (single) {
        const float v = static_cast<float>(c.values[k]);
        std::memcpy(data + 4 * k, &v, 4);
      } else {
        std::memcpy(data + 8 * k, &c.values[k], 8);
      }
    }
    // Adding a block does not look at its values: this succeeds for the impossible ones too, so
    // the refusal below is the loader's. The data now belongs to the stream, which outlives the
    // comparison below.
    ASSERT_EQ(__joxAddChunk(s.get(), c.id, nullptr, data, size), 0);
    const Bytes image = save_memory(s.get());
    if (c.loads) {
      StreamHolder loaded;
      EXPECT_EQ(__joxLoadStreamM(&loaded.stream, image.data()), 0) << c.why;
      if (loaded.get() != nullptr) {
        // Compares bytes, since a NaN does not equal itself and the ignored second value must also
        // come back unchanged.
        EXPECT_EQ(std::memcmp(__joxSearchChunk(loaded.get(), c.id), data, size), 0) << c.why;
      }
    } else {
      expect_refused(image, -1110, -1200, c.why);
    }
  }
}

TEST(RngImages, ForgedSharedKeys) {
  // A live shared entry of 32 bytes.
  uint64_t key[2];
  __joxGenerateNewGlobalRODataTableEntryId(key, 42);
  StreamHolder owner(make_stream(JOX_BRNG_WH, {}));
  void* data = block_of(16, 0x3c);
  std::memset(static_cast<uint8_t*>(data) + 12, 0, 4);  // a leftover count the loader accepts
  // A non-null key registers the data in the global table with the stream as its first user, in
  // contrast to the null key of a private block.
  ASSERT_EQ(__joxAddChunk(owner.get(), 11, key, data, 16), 0);
  Bytes image = save_memory(owner.get());
  // The image loads back sharing the entry's data.
  {
    StreamHolder loaded;
    ASSERT_EQ(__joxLoadStreamM(&loaded.stream, image.data()), 0);
    EXPECT_EQ(__joxSearchChunk(loaded.get(), 11), data);
    JoxGlobRODataEntry* entry = nullptr;
    ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
    // One reference for the owner and one for the loaded stream. The loaded one is released at the
    // end of this scope, which leaves the owner's.
    EXPECT_EQ(entry->refs, 2u);
  }
  // The same key claimed by a block of another kind and size: it would reach
  // past the shared data, so the image is refused.
  StreamHolder small_owner(make_stream(JOX_BRNG_WH, {}));
  uint64_t small_key[2];
  __joxGenerateNewGlobalRODataTableEntryId(small_key, 43);
  ASSERT_EQ(__joxAddChunk(small_owner.get(), 1, small_key, block_of(8, 1), 8), 0);
  // In this image the key begins at byte 56: 20 header bytes, 32 bytes of WH state and the 4-byte
  // block id. Only the key is replaced, so the id and the size of 16 still describe the owner's
  // block.
  Bytes forged = save_memory(owner.get());
  // Put the 8-byte entry's key on the 16-byte block.
  std::memcpy(forged.data() + 20 + 32 + 4, small_key, 16);
  expect_refused(forged, -1110, -1200, "key of a smaller shared entry");
  JoxGlobRODataEntry* entry = nullptr;
  ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, small_key), 0);
  // A refused load must give back any reference it took while looking up the key. A count of 2
  // here would keep the entry alive after its owner is gone.
  EXPECT_EQ(entry->refs, 1u);
  // Once the owners are gone, the key registers anew with the image's data.
  __joxDeleteStream(&owner.stream);
  StreamHolder fresh;
  ASSERT_EQ(__joxLoadStreamM(&fresh.stream, image.data()), 0);
  // The entry vanished with its last user, so the loader finds no data to share and registers its
  // own copy. The count starts again at 1.
  ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
  EXPECT_EQ(entry->refs, 1u);
  EXPECT_EQ(static_cast<uint8_t*>(__joxSearchChunk(fresh.get(), 11))[0], 0x3c);
}

uint32_t fake_ecx = 0;
// Runs the real CPUID instruction and clears bit 30 of ECX, the RDRAND flag of leaf 1, so
// detection sees this machine without that one feature. The bit is cleared for every leaf, not
// just for leaf 1.
void cpuid_without_rdrand(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
  unsigned a, b, c, d;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(subleaf));
  regs[0] = a, regs[1] = b, regs[2] = c & ~(1u << 30), regs[3] = d;
  fake_ecx = regs[2];
}

TEST(RngImages, HardwareGeneratorImageNeedsRdrand) {
  StreamHolder s(make_stream(JOX_BRNG_TRNG, {0, 4}));
  Bytes image = save_memory(s.get());
  EXPECT_EQ(image.size(), 28u);
  // The hook is process-wide and must be reset below, or later tests would also see a CPU without
  // RDRAND. The checks in between are EXPECTs, which do not leave the test early; an ASSERT here
  // could skip the reset.
  platform_set_cpu_hooks(&cpuid_without_rdrand, nullptr);
  EXPECT_EQ(__joxCPUisRDRAND(), 0);
  expect_refused(image, -1130, -1130, "no RDRAND");
  std::vector<uint32_t> r(3, 5);
  EXPECT_EQ(__joxiBRngTRNG(s.get(), 3, r.data()), -1130);
  // A failed draw must leave the output buffer as it was.
  EXPECT_EQ(r[0], 5u);
  platform_set_cpu_hooks(nullptr, nullptr);
  JoxStream* loaded = nullptr;
  // With the real CPUID back, the result depends on the machine that runs the test, so both
  // outcomes are allowed for.
  int32_t expected = __joxCPUisRDRAND() ? 0 : -1130;
  EXPECT_EQ(__joxLoadStreamM(&loaded, image.data()), expected);
  if (loaded) __joxDeleteStream(&loaded);
}

}  // namespace

// ---- Twisters and quasi-random streams ------------------------------------------------------

namespace {

// Three leading words (dimension, 1, 4) and then 32 direction words per dimension: 1443 words for
// d = 45. Setting the top bit guarantees that no word is zero; the multiplication just makes them
// differ.
std::vector<uint32_t> sobol_kind4_seed(uint32_t d) {
  std::vector<uint32_t> seed = {d, 1, 4};
  for (uint32_t j = 0; j < d; ++j)
    for (uint32_t c = 0; c < 32; ++c) seed.push_back((0x9e3779b9u * (j * 32 + c + 7)) | 0x80000000u);
  return seed;
}

// One polynomial per dimension, written as its coefficient bits, so 2 is x and 3 is x + 1. The
// values run from 2 to 201 and then repeat: dimension 200 gets 2 again.
std::vector<uint32_t> niederr_polynomial_seed(uint32_t d) {
  std::vector<uint32_t> seed = {d, 1, 1};
  for (uint32_t j = 0; j < d; ++j) seed.push_back(2 + j % 200);  // degree at least 1
  return seed;
}

TEST(RngImages, TwistersAndQuasiRandomStreamsRoundTrip) {
  struct Case {
    int32_t id;
    std::vector<uint32_t> seed;
    int32_t blocks;
  };
  // The last number is the count of blocks a new stream carries. Small dimensions fit in the state
  // and need none; Sobol with 50 dimensions has a point block and a direction block, Niederreiter
  // with 320 has one table block.
  const std::vector<Case> cases = {{JOX_BRNG_MT19937, {1, 2, 3}, 0},
                                   {JOX_BRNG_MT2203 + 6023, {9}, 0},
                                   {JOX_BRNG_SFMT19937, {4, 5}, 0},
                                   {JOX_BRNG_SOBOL, {7}, 0},
                                   {277, {40}, 0},
                                   {JOX_BRNG_SOBOL, sobol_kind4_seed(50), 2},
                                   {JOX_BRNG_NIEDERR, {12}, 0},
                                   {JOX_BRNG_NIEDERR, niederr_polynomial_seed(320), 1}};
  for (const Case& c : cases) {
    StreamHolder s(make_stream(c.id, c.seed));
    ASSERT_EQ(__joxGetNumChunks(s.get()), c.blocks);
    // Mid-way: a point started, leftover lanes, a block position inside.
    draw_d(s.get(), 1001);
    // For 50 dimensions, 1001 numbers are 20 whole points and the first component of the next, so
    // the image must carry the place inside the point as well as the index.
    Bytes image = save_memory(s.get());
    std::string path = temp_path("quasi");
    ASSERT_EQ(__joxSaveStreamF(s.get(), path.c_str(), -1), 0);
    StreamHolder from_memory, from_file;
    ASSERT_EQ(__joxLoadStreamM(&from_memory.stream, image.data()), 0) << std::hex << c.id;
    ASSERT_EQ(__joxLoadStreamF(&from_file.stream, path.c_str(), -1), 0) << std::hex << c.id;
    std::remove(path.c_str());
    for (JoxStream* loaded : {from_memory.get(), from_file.get()}) {
      EXPECT_EQ(state_bytes(loaded), state_bytes(s.get()));
      EXPECT_EQ(__joxGetNumChunks(loaded), c.blocks);
    }
    auto expected = draw_i(s.get(), 3000);
    EXPECT_EQ(draw_i(from_memory.get(), 3000), expected) << std::hex << c.id;
    EXPECT_EQ(draw_i(from_file.get(), 3000), expected) << std::hex << c.id;
  }
}

TEST(RngImages, SobolDirectionBlockIsSharedOrKeyedAfresh) {
  // Held by pointer so that the stream can be destroyed in the middle of the test, while its image
  // stays in use.
  auto owner = std::make_unique<StreamHolder>(make_stream(JOX_BRNG_SOBOL, sobol_kind4_seed(45)));
  const void* shared = __joxSearchChunk(owner->get(), JOX_CHUNK_SOBOL_DIRECTIONS);
  Bytes image = save_memory(owner->get());
  uint64_t key[2];
  // Byte 11860: header and state end at 11652, block 13 takes 24 + 180 bytes up to 11856, and the
  // id of block 9 takes 4 more.
  std::memcpy(key, image.data() + 20 + 11632 + 24 + 4 * 45 + 4, 16);  // block 13 first, then block 9
  // A zero key would mean a private block, and the sharing checks below would then test nothing.
  ASSERT_TRUE(key[0] != 0 || key[1] != 0);
  auto expected = draw_i(owner->get(), 500);
  {
    // While the owner lives, a loaded stream shares its direction numbers.
    StreamHolder loaded;
    ASSERT_EQ(__joxLoadStreamM(&loaded.stream, image.data()), 0);
    EXPECT_EQ(__joxSearchChunk(loaded.get(), JOX_CHUNK_SOBOL_DIRECTIONS), shared);
    // The point block changes with each point drawn, so two streams must not share it; the
    // direction numbers are read-only and can be.
    EXPECT_NE(__joxSearchChunk(loaded.get(), JOX_CHUNK_SOBOL_POINT), __joxSearchChunk(owner->get(), JOX_CHUNK_SOBOL_POINT));
    JoxGlobRODataEntry* entry = nullptr;
    ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
    EXPECT_EQ(entry->refs, 2u);
    EXPECT_EQ(draw_i(loaded.get(), 500), expected);
  }
  owner.reset();
  JoxGlobRODataEntry* entry = nullptr;
  // The loaded stream went at the end of its scope and the owner just now, so the last reference
  // is gone and the key must be unknown again.
  EXPECT_EQ(__joxFindGlobRODataTableEntry(&entry, key), -3000);
  // Afterwards the image registers the key anew with its own data.
  StreamHolder fresh;
  ASSERT_EQ(__joxLoadStreamM(&fresh.stream, image.data()), 0);
  ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
  EXPECT_EQ(entry->refs, 1u);
  EXPECT_EQ(entry->data, __joxSearchChunk(fresh.get(), JOX_CHUNK_SOBOL_DIRECTIONS));
  // The shared data no longer exists, so equal numbers show that the image carries the direction
  // numbers themselves and not just their key.
  EXPECT_EQ(draw_i(fresh.get(), 500), expected);
}

TEST(RngImages, MalformedTwisterAndQuasiRandomImagesAreRefused) {
  struct Case {
    std::string why;
    Bytes image;
  };
  std::vector<Case> table;
  auto edit = [](const Bytes& base, std::function<void(Bytes&)> change) {
    Bytes b = base;
    change(b);
    return b;
  };
  constexpr size_t S = 20;  // the state's first byte in an image
  const Bytes mt = image_of(JOX_BRNG_MT19937, {5});
  // The block is 624 words, or 2496 bytes, and the position follows it. A position of 625 lies
  // beyond even the end of the block.
  table.push_back({"MT19937 pos 625", edit(mt, [](Bytes& b) { put32(b, S + 2496, 625); })});
  table.push_back({"MT19937 pos -1", edit(mt, [](Bytes& b) { put32(b, S + 2496, ~0u); })});
  // The recurrence uses just the top bit of the first word: 624 * 32 - 31 = 19937 bits. With
  // 0x7fffffff there and zeros elsewhere the block is not zero byte for byte, yet it would produce
  // zeros for ever, so a plain test for zero bytes would miss it.
  table.push_back({"MT19937 block zero in its significant bits", edit(mt, [](Bytes& b) {
                     std::fill(b.begin() + S, b.begin() + S + 2496, 0);
                     put32(b, S, 0x7fffffffu);
                   })});
  const Bytes mt2203 = image_of(JOX_BRNG_MT2203 + 1, {5});
  // 69 words make 276 bytes, so 70 lies past the end of the block.
  table.push_back({"MT2203 pos 70", edit(mt2203, [](Bytes& b) { put32(b, S + 276, 70); })});
  table.push_back({"MT2203 zero block", edit(mt2203, [](Bytes& b) { std::fill(b.begin() + S, b.begin() + S + 276, 0); })});
  const Bytes sfmt = image_of(JOX_BRNG_SFMT19937, {5});
  table.push_back({"SFMT idx 628", edit(sfmt, [](Bytes& b) { put32(b, S + 2496, 628); })});
  // The block is consumed in groups of four words. Position 6 is inside the 624 words but not on a
  // group boundary.
  table.push_back({"SFMT idx 6", edit(sfmt, [](Bytes& b) { put32(b, S + 2496, 6); })});
  table.push_back({"SFMT idx -4", edit(sfmt, [](Bytes& b) { put32(b, S + 2496, ~3u); })});
  // The count of leftover words is at 2516 and the position among them at 2512. Position 2 of a
  // single leftover word points past it; a count of 4, in the next case, would be a whole group
  // and not a remainder.
  table.push_back({"SFMT leftoverPos past leftoverCount", edit(sfmt, [](Bytes& b) { put32(b, S + 2512, 2); put32(b, S + 2516, 1); })});
  table.push_back({"SFMT leftoverCount 4", edit(sfmt, [](Bytes& b) { put32(b, S + 2516, 4); })});
  table.push_back({"SFMT leftoverPos -1", edit(sfmt, [](Bytes& b) { put32(b, S + 2512, ~0u); })});
  table.push_back({"SFMT zero block", edit(sfmt, [](Bytes& b) { std::fill(b.begin() + S, b.begin() + S + 2496, 0); })});
  // Quasi-random counters (index +0, dimension +4, component +8, offset +12).
  const Bytes sobol = image_of(JOX_BRNG_SOBOL, {5});
  table.push_back({"Sobol dimension 0", edit(sobol, [](Bytes& b) { put32(b, S + 4, 0); })});
  // Dimension 40 loads without blocks in the round-trip test; 41 is the first that needs them.
  table.push_back({"Sobol dimension 41 without blocks", edit(sobol, [](Bytes& b) { put32(b, S + 4, 41); })});
  table.push_back({"Sobol offset = dimension", edit(sobol, [](Bytes& b) { put32(b, S + 12, 5); })});
  table.push_back({"Sobol component = dimension", edit(sobol, [](Bytes& b) { put32(b, S + 8, 5); })});
  table.push_back({"Sobol component -2", edit(sobol, [](Bytes& b) { put32(b, S + 8, ~1u); })});
  table.push_back({"Sobol index 0", edit(sobol, [](Bytes& b) { put32(b, S, 0); })});
  const Bytes niederr = image_of(JOX_BRNG_NIEDERR, {5});
  table.push_back({"Niederreiter dimension 319 without its block", edit(niederr, [](Bytes& b) { put32(b, S + 4, 319); })});
  table.push_back({"Niederreiter offset 9", edit(niederr, [](Bytes& b) { put32(b, S + 12, 9); })});
  table.push_back({"Niederreiter negative dimension", edit(niederr, [](Bytes& b) { put32(b, S + 4, ~0u); })});
  // Blocks of the quasi-random generators: sizes from the dimension, 9 and 13
  // together, private where they must be, each on its own generator.
  const Bytes blocks = image_of(JOX_BRNG_SOBOL, sobol_kind4_seed(45));
  // The point block starts at byte 11652 and holds 4 bytes per dimension; the direction block
  // follows at 11856. Within a block the key is at +4 and the size at +20.
  const size_t first = S + 11632;             // block 13: id, key, size, 180 bytes
  const size_t second = first + 24 + 4 * 45;  // block 9
  table.push_back({"Sobol point block one byte short", edit(blocks, [&](Bytes& b) { put32(b, first + 20, 179); })});
  // 180 % 64 is 52, so the formula gives 4 * (2880 + 32 * 12) = 13056 bytes as the right size; the
  // case states 13060.
  table.push_back({"Sobol direction block one word long", edit(blocks, [&](Bytes& b) { put32(b, second + 20, 4 * (64 * 45 + 32 * (64 - 180 % 64)) + 4); })});
  table.push_back({"Sobol point block with a key", edit(blocks, [&](Bytes& b) { b[first + 4] = 1; })});
  table.push_back({"Sobol point block without directions", edit(blocks, [&](Bytes& b) { b[12] = 1; b.resize(second); })});
  // The blocks stay sized for 45 dimensions: the point block has 180 bytes where 44 dimensions
  // call for 176.
  table.push_back({"Sobol direction block on a point of another dimension", edit(blocks, [&](Bytes& b) { put32(b, S + 4, 44); })});
  {
    Bytes b = blocks;  // directions only: drop the point block
    b[12] = 1;
    // Removes the 204 bytes of the point block, so the direction block directly follows the state
    // and the image stays well formed apart from the missing partner.
    b.erase(b.begin() + first, b.begin() + second);
    table.push_back({"Sobol directions without point block", b});
  }
  {
    Bytes b = niederr;  // Niederreiter with a Sobol point block
    b[12] = 1;
    // 20 bytes is what a point block of dimension 5 should have, so the size is right and the
    // refusal rests on the generator.
    Bytes block(24 + 20, 0);
    put32(block, 0, 13);
    put32(block, 20, 20);
    b.insert(b.end(), block.begin(), block.end());
    table.push_back({"Sobol point block on Niederreiter", b});
    // Reuses the added block with id 10 and the size for five dimensions, 660 bytes, padded with
    // zeros. The kind now suits the generator, but a table block has no place at so small a
    // dimension.
    Bytes c = b;
    put32(c, niederr.size(), 10);
    put32(c, niederr.size() + 20, 132 * 5);
    c.resize(niederr.size() + 24 + 132 * 5, 0);
    table.push_back({"Niederreiter table block at dimension 5", c});
  }
  const Bytes big = image_of(JOX_BRNG_NIEDERR, niederr_polynomial_seed(320));
  const size_t table_block = S + 43264;
  table.push_back({"Niederreiter table block one byte short", edit(big, [&](Bytes& b) { put32(b, table_block + 20, 132 * 320 - 1); })});
  // Sets a byte in the second half of the key (+12), while the Sobol case sets one in the first
  // half (+4). Both 64-bit halves count when a key is tested for zero.
  table.push_back({"Niederreiter table block with a key", edit(big, [&](Bytes& b) { b[table_block + 12] = 7; })});
  {
    Bytes b = sobol;  // a Niederreiter table block on Sobol
    b[12] = 1;
    Bytes block(24 + 132 * 5, 0);
    put32(block, 0, 10);
    put32(block, 20, 132 * 5);
    b.insert(b.end(), block.begin(), block.end());
    table.push_back({"Niederreiter table block on Sobol", b});
  }
  // These images all hold at least the bytes that the loader needs to refuse them, so each one
  // also goes through the memory loader.
  for (const Case& c : table) expect_refused(c.image, -1110, -1200, c.why);
}

}  // namespace
