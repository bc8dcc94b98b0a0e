// Registry, stream life cycle, data blocks and the shared table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"
#include "stats/rng/rng_internal.h"

namespace {

using rng_test::draw_d;
using rng_test::draw_i;
using rng_test::make_stream;
using rng_test::StreamHolder;

// Gives a block of `size` bytes, all set to `fill`, with 64 passed as the alignment. Callers that
// hand the block to a stream or table entry do not free it afterwards; SharedBlocks shows the one
// case where the block stays with the caller.
void* block_of(uint32_t size, unsigned char fill) {
  void* p = qor_serv_qor_malloc(size, 64);
  std::memset(p, fill, size);
  return p;
}

TEST(RngRegistry, IdResolution) {
  struct Case {
    int32_t id;
    const JoxBrngProperties* table;
    int32_t index, sub;
  };
  // Registry ids carry the table index plus one above bit 20 and the member number in the low 20
  // bits: 0x500007 gives 5 - 1 = 4 and 7. Small ids address the legacy table, where 4 to 276 fold
  // onto index 4, so 7 gives member 7 - 4 = 3. Resolution checks no range: -5 and 279 come back as
  // indices, and refusing them is left to __joxIsBrngValid.
  const Case table[] = {
      {0x500000 + 7, __RegBrngsNew, 4, 7}, {7, __RegBrngs, 4, 3},     {277, __RegBrngs, 277, 0},
      {0x100000 + 0xfffff, __RegBrngsNew, 0, 0xfffff}, {3, __RegBrngs, 3, 0},
      {-5, __RegBrngs, -5, 0},             {279, __RegBrngs, 279, 0},
  };
  for (const Case& c : table) {
    // Neither -99 is an expected result, so an output that the call leaves unwritten fails the
    // checks below.
    int32_t index = -99, sub = -99;
    EXPECT_EQ(__joxGetBrngBaseOffset(c.id, &index, &sub), c.table) << c.id;
    EXPECT_EQ(index, c.index) << c.id;
    EXPECT_EQ(sub, c.sub) << c.id;
  }
}

TEST(RngRegistry, Validity) {
  struct Case {
    const JoxBrngProperties* table;
    int32_t index, sub, expected;
  };
  // The rows sit on both sides of each limit. Index 8 takes members 0 to 6023 and index 4 takes 0
  // to 272, while index 0 has no member 1. Legacy index 278 is accepted even with member 99, and
  // 279 is the first index past that table.
  const Case table[] = {
      {__RegBrngsNew, 0, 1, -1000},   {__RegBrngsNew, 8, 6023, 0}, {__RegBrngsNew, 8, 6024, -1000},
      {__RegBrngsNew, 4, 272, 0},     {__RegBrngsNew, 4, 273, -1000}, {__RegBrngs, 278, 99, 0},
      {__RegBrngs, 279, 0, -1000},    {__RegBrngs, -1, 0, -1000},  {__RegBrngsNew, -1, 0, -1000},
      {__RegBrngsNew, 0, -1, -1000},
  };
  for (const Case& c : table)
    EXPECT_EQ(__joxIsBrngValid(c.table, c.index, c.sub), c.expected) << c.index << "/" << c.sub;
}

TEST(RngRegistry, BuiltInRecords) {
  struct Row {
    int32_t state, seeds, zero, word, bits;
  };
  // One row per built-in record, in registry order, with the columns in the order of Row's fields.
  // A registry id finds its row as (id >> 20) - 1, so changing the order of the records would
  // change what existing ids mean.
  const Row rows[14] = {{24, 1, 0, 4, 31},     {1024, 252, 1, 4, 32}, {40, 6, 1, 4, 32},
                        {32, 1, 0, 8, 59},     {48, 4, 1, 16, 24},    {11648, 2604, 0, 4, 32},
                        {43280, 10498, 0, 4, 32}, {2520, 625, 1, 4, 32}, {312, 70, 1, 4, 32},
                        {48, 0, 1, 4, 32},     {64, 0, 1, 4, 32},     {56, 0, 1, 4, 32},
                        {2536, 625, 1, 16, 128}, {24, 1, 1, 4, 32}};
  for (int i = 0; i < 14; ++i) {
    const JoxBrngProperties& r = __RegBrngsNew[i];
    EXPECT_EQ(r.stateSize, rows[i].state) << i;
    EXPECT_EQ(r.seedCount, rows[i].seeds) << i;
    EXPECT_EQ(r.includesZero, rows[i].zero) << i;
    EXPECT_EQ(r.wordSize, rows[i].word) << i;
    EXPECT_EQ(r.bits, rows[i].bits) << i;
    EXPECT_EQ(r.unused, 0) << i;
  }
  EXPECT_EQ(__RegBrngsNew[0].initStream, &__joxBRngMCG31M1InitStream);
  EXPECT_EQ(__RegBrngsNew[4].dOutput, &__joxdBRngWH);
  // Legacy table: copies of the first four, 273 WH copies, Sobol, Niederreiter.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&__RegBrngs[i], &__RegBrngsNew[i], 56), 0) << i;
  // ASSERT stops at the first differing copy, so one wrong record does not produce up to 273
  // failures.
  for (int i = 4; i <= 276; ++i) ASSERT_EQ(std::memcmp(&__RegBrngs[i], &__RegBrngsNew[4], 56), 0) << i;
  // The last two legacy records are recognised by their state sizes, which equal those of registry
  // records 5 and 6.
  EXPECT_EQ(__RegBrngs[277].stateSize, 11648);
  EXPECT_EQ(__RegBrngs[278].stateSize, 43280);
  JoxBrngProperties record{};
  // Legacy id 104 is member 100 of the family at index 4, and the record returned is the one all
  // members share.
  EXPECT_EQ(__joxGetBrngProperties(4 + 100, &record), 0);
  EXPECT_EQ(std::memcmp(&record, &__RegBrngsNew[4], 56), 0);
  // The member number is checked here too: 6024 is one past the last member, although the family
  // itself exists.
  EXPECT_EQ(__joxGetBrngProperties(JOX_BRNG_MT2203 + 6024, &record), -1000);
}

TEST(RngStreams, CreationRefusals) {
  struct Case {
    int32_t id;
    int32_t expected;
  };
  // Ids without a generator (abstract kinds, unregistered and out-of-range
  // ids) are refused.
  const Case table[] = {{0xa00000, -1000}, {0xb00000, -1000}, {0xc00000, -1000},
                        {0xa00001, -1000}, {0x500000 + 273, -1000}, {279, -1000},
                        {-1, -1000},       {0x7fffffff, -1000}, {JOX_BRNG_MT2203 + 6024, -1000},
                        {JOX_BRNG_MT19937 + 1, -1000}, {JOX_BRNG_SOBOL + 1, -1000}};
  for (const Case& c : table) {
    // An arbitrary non-null address that is never dereferenced. Finding it unchanged after the
    // call proves that a refused creation does not write to the caller's pointer.
    JoxStream* sentinel = reinterpret_cast<JoxStream*>(0x1234);
    JoxStream* stream = sentinel;
    EXPECT_EQ(__joxNewStreamEx(&stream, c.id, 0, nullptr), c.expected) << std::hex << c.id;
    EXPECT_EQ(stream, sentinel);
  }
}

// No place for the stream, or seed words announced but not given: the
// null-pointer code, before anything is allocated or read. A null seed array
// with no words is the default seeding.
TEST(RngStreams, CreationWithNullPointers) {
  // The last two ids are invalid in themselves, and CreationRefusals expects -1000 for them.
  // Getting -5 here fixes the order of the checks: pointers first, then the id.
  for (int32_t id : {JOX_BRNG_MCG31M1, JOX_BRNG_MT19937, JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR, JOX_BRNG_WH + 5,
                     0xa00000, -1}) {
    EXPECT_EQ(__joxNewStreamEx(nullptr, id, 0, nullptr), -5) << std::hex << id;
    for (int32_t n : {1, 2, 1000}) {
      JoxStream* sentinel = reinterpret_cast<JoxStream*>(0x1234);
      JoxStream* stream = sentinel;
      EXPECT_EQ(__joxNewStreamEx(&stream, id, n, nullptr), -5) << std::hex << id << " " << n;
      EXPECT_EQ(stream, sentinel);
    }
  }
  // A count of zero or less means no seed words, so the null array is allowed and the stream must
  // match one made from an empty seed list.
  for (int32_t n : {0, -3}) {
    StreamHolder s;
    EXPECT_EQ(__joxNewStreamEx(&s.stream, JOX_BRNG_MCG31M1, n, nullptr), 0);
    StreamHolder seeded(make_stream(JOX_BRNG_MCG31M1, {}));
    EXPECT_EQ(draw_i(s.get(), 5), draw_i(seeded.get(), 5));
  }
}

TEST(RngStreams, HeaderAndLegacyIds) {
  struct Case {
    int32_t id;
  };
  for (int32_t id : {0x100000, 0x200000, 0x300000, 0x400000, 0x500000, 0x500000 + 272, 0x600000, 0x700000,
                     0x800000, 0x900000, 0x900000 + 6023, 0xd00000, 0xe00000, 0, 1, 2, 3, 4, 276, 277, 278}) {
    StreamHolder s(make_stream(id, {}));
    ASSERT_NE(s.get(), nullptr);
    // The stream keeps the id exactly as it was given. A legacy id such as 4 is not rewritten to
    // its registry form, and __joxGetStreamStateBrng reports the same value.
    EXPECT_EQ(s.get()->id, id);
    EXPECT_EQ(__joxGetStreamStateBrng(s.get()), id);
    EXPECT_EQ(s.get()->marker, 1);
    EXPECT_EQ(s.get()->chunks, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.get()) % 64, 0u);
  }
  // Legacy id 4 + s is WH member s.
  StreamHolder legacy(make_stream(4 + 100, {9}));
  StreamHolder modern(make_stream(0x500000 + 100, {9}));
  EXPECT_EQ(draw_d(legacy.get(), 50), draw_d(modern.get(), 50));
  StreamHolder l0(make_stream(0, {9}));
  StreamHolder m0(make_stream(JOX_BRNG_MCG31M1, {9}));
  EXPECT_EQ(draw_i(l0.get(), 50), draw_i(m0.get(), 50));
}

TEST(RngStreams, CopyAndStateCopy) {
  for (int32_t id : {JOX_BRNG_MCG31M1, JOX_BRNG_MCG59, JOX_BRNG_R250, JOX_BRNG_MRG32K3A, JOX_BRNG_WH + 3}) {
    StreamHolder src(make_stream(id, {42}));
    // Moves the source off its starting position, so a copy that merely seeded itself again would
    // not match.
    draw_i(src.get(), 77);
    __joxAddChunk(src.get(), 2, nullptr, block_of(16, 0x5a), 16);
    StreamHolder copy;
    ASSERT_EQ(__joxCopyStream(&copy.stream, src.get()), 0);
    EXPECT_EQ(copy.get()->id, id);
    ASSERT_NE(__joxSearchChunk(copy.get(), 2), nullptr);
    // The block was added without a key, so it is private to its stream: the copy must hold the
    // same bytes at a different address.
    EXPECT_NE(__joxSearchChunk(copy.get(), 2), __joxSearchChunk(src.get(), 2));
    EXPECT_EQ(std::memcmp(__joxSearchChunk(copy.get(), 2), __joxSearchChunk(src.get(), 2), 16), 0);
    // Both streams advance by 300 here. Equal output also shows that they do not share state,
    // since otherwise the second draw would continue after the first.
    EXPECT_EQ(draw_i(copy.get(), 300), draw_i(src.get(), 300));
    // State copy into a stream of the same generator at another position.
    StreamHolder dst(make_stream(id, {1}));
    // A block the source does not have. The state copy replaces the destination's whole list
    // rather than merging, so id 7 must be gone afterwards and id 2 present.
    __joxAddChunk(dst.get(), 7, nullptr, block_of(16, 1), 16);
    ASSERT_EQ(__joxCopyStreamState(dst.get(), src.get()), 0);
    EXPECT_EQ(__joxGetNumChunks(dst.get()), 1);
    EXPECT_EQ(__joxSearchChunk(dst.get(), 7), nullptr);
    EXPECT_NE(__joxSearchChunk(dst.get(), 2), nullptr);
    EXPECT_EQ(dst.get()->id, id);
    EXPECT_EQ(draw_d(dst.get(), 300), draw_d(src.get(), 300));
    // Copying a stream onto itself is accepted; clearing the destination's blocks before reading
    // the source's would destroy them in this case.
    EXPECT_EQ(__joxCopyStreamState(src.get(), src.get()), 0);
  }
  // Legacy and registry ids of one generator exchange state; different
  // generators do not.
  StreamHolder a(make_stream(0, {5})), b(make_stream(JOX_BRNG_MCG31M1, {6})), c(make_stream(JOX_BRNG_MCG59, {6}));
  EXPECT_EQ(__joxCopyStreamState(b.get(), a.get()), 0);
  EXPECT_EQ(draw_i(a.get(), 10), draw_i(b.get(), 10));
  // Snapshot of the first 32 bytes of the stream, to show that the refused copy below changes
  // nothing in them.
  std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(c.get()), reinterpret_cast<unsigned char*>(c.get()) + 32);
  EXPECT_EQ(__joxCopyStreamState(c.get(), a.get()), -1000);
  EXPECT_EQ(std::memcmp(before.data(), c.get(), 32), 0);
  // Deletion clears the caller's pointer.
  JoxStream* s = make_stream(JOX_BRNG_R250, {});
  EXPECT_EQ(__joxDeleteStream(&s), 0);
  EXPECT_EQ(s, nullptr);
}

TEST(RngRegistry, RegistrationChecksAndCapacity) {
  JoxBrngProperties good = __RegBrngsNew[0];
  good.seedCount = 1;
  struct Case {
    int32_t state, word, seeds, bits;
    bool null_output;
    int32_t expected;
  };
  // Each row expects the code of the first check that fails. The second row has both a bad word
  // size and a zero seed count and expects -1009, so the word size is tested before the seed
  // count.
  const Case table[] = {{15, 4, 1, 1, false, -1008}, {24, 12, 0, 1, false, -1009},
                        {24, 4, 0, 1, false, -1010}, {24, 4, 1, 0, false, -1011},
                        {24, 4, 1, 1, true, -5}};
  for (const Case& c : table) {
    JoxBrngProperties r = good;
    r.stateSize = c.state;
    r.wordSize = c.word;
    r.seedCount = c.seeds;
    r.bits = c.bits;
    if (c.null_output) r.iOutput = nullptr;
    EXPECT_EQ(__joxRegisterBrng(&r), c.expected);
  }
  // No record to register or to fill: the null-pointer code.
  EXPECT_EQ(__joxRegisterBrng(nullptr), -5);
  EXPECT_EQ(__joxGetBrngProperties(JOX_BRNG_MCG31M1, nullptr), -5);
  // The registry is shared by the whole process and this test fills it without removing anything.
  // It therefore relies on no earlier registration, and a second run in the same process would
  // fail here.
  ASSERT_EQ(__joxGetNumRegBrngs(), 14);
  JoxBrngProperties props{};
  EXPECT_EQ(__joxGetBrngProperties(0xf00000, &props), -1000);
  // The new record lands at index 14, so its id is (14 + 1) << 20 = 0xf00000.
  EXPECT_EQ(__joxRegisterBrng(&good), 0xf00000);
  EXPECT_EQ(__joxGetNumRegBrngs(), 15);
  EXPECT_EQ(__joxGetBrngProperties(0xf00000, &props), 0);
  EXPECT_EQ(__joxGetBrngProperties(0xf00001, &props), -1000);
  // A stream of the registered generator runs the registered functions.
  StreamHolder own(make_stream(0xf00000, {1}));
  // Starting from seed 1, the second output is one multiplication past the seed, so it equals the
  // MCG31m1 multiplier itself.
  EXPECT_EQ(draw_i(own.get(), 2)[1], 1132489760u);
  // The table holds 512 records; the one after is refused and changes nothing.
  for (int32_t i = 15; i < 512; ++i) ASSERT_EQ(__joxRegisterBrng(&good), (i + 1) << 20);
  EXPECT_EQ(__joxRegisterBrng(&good), -4);
  EXPECT_EQ(__joxGetNumRegBrngs(), 512);
}

TEST(RngChunks, ListOperations) {
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {}));
  EXPECT_EQ(__joxSearchChunk(s.get(), 3), nullptr);
  void* first = block_of(8, 1);
  void* second = block_of(8, 2);
  const uint64_t zero_key[2] = {0, 0};
  ASSERT_EQ(__joxAddChunk(s.get(), 3, nullptr, first, 8), 0);
  ASSERT_EQ(__joxAddChunk(s.get(), 3, zero_key, second, 8), 0);
  // Ids may repeat within a list. New blocks go to the front, so a search finds the one added
  // last.
  EXPECT_EQ(__joxSearchChunk(s.get(), 3), second);
  ASSERT_EQ(__joxAddChunk(s.get(), 9, nullptr, block_of(4, 3), 4), 0);
  EXPECT_EQ(__joxGetNumChunks(s.get()), 3);
  // Copies arrive in reverse order.
  StreamHolder d(make_stream(JOX_BRNG_MCG31M1, {}));
  ASSERT_EQ(__joxCopyChunks(d.get(), s.get()), 0);
  std::vector<uint32_t> ids;
  for (JoxChunk* n = d.get()->chunks; n; n = n->next) ids.push_back(n->id);
  // The source list runs 9, 3, 3, newest first, and copying puts each block at the front again,
  // giving 3, 3, 9. The two blocks with id 3 swap places as well, so code must not rely on the
  // order of duplicates surviving a copy.
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 3, 9}));
  __joxDeleteChunks(s.get());
  EXPECT_EQ(__joxGetNumChunks(s.get()), 0);
  EXPECT_EQ(s.get()->chunks, nullptr);
}

TEST(RngChunks, SharedBlocks) {
  // The shared table belongs to the process, so the counts below are taken relative to what it
  // already holds.
  const int32_t base = qor_rng::shared_table_count();
  uint64_t key[2];
  // The caller supplies the second key word, here 0x77; the call produces the first.
  ASSERT_EQ(__joxGenerateNewGlobalRODataTableEntryId(key, 0x77), 0);
  EXPECT_EQ(key[1], 0x77u);
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {}));
  void* data = block_of(32, 9);
  ASSERT_EQ(__joxAddChunk(s.get(), 9, key, data, 32), 0);
  EXPECT_EQ(qor_rng::shared_table_count(), base + 1);
  JoxGlobRODataEntry* entry = nullptr;
  ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
  EXPECT_EQ(entry->refs, 1u);
  EXPECT_EQ(entry->data, data);
  // A second block of the same key takes the entry's data, not its own.
  void* other = block_of(32, 1);
  StreamHolder t(make_stream(JOX_BRNG_MCG31M1, {}));
  ASSERT_EQ(__joxAddChunk(t.get(), 9, key, other, 32), 0);
  EXPECT_EQ(__joxSearchChunk(t.get(), 9), data);
  // The key was already known, so the call did not take over this block and the caller must still
  // free it. The block in `data` became the entry's and is not freed here.
  qor_serv_qor_free(other);
  ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
  EXPECT_EQ(entry->refs, 2u);
  {  // A copy shares, and outlives its source.
    StreamHolder c;
    ASSERT_EQ(__joxCopyStream(&c.stream, s.get()), 0);
    EXPECT_EQ(__joxSearchChunk(c.get(), 9), data);
    // The entry is looked up again before its count is read, because a removal can move entries
    // between slots and leave an older pointer on a different one.
    ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
    // One reference each for s, t and the copy. Deleting the first two leaves one, which keeps the
    // data readable below.
    EXPECT_EQ(entry->refs, 3u);
    __joxDeleteStream(&s.stream);
    __joxDeleteStream(&t.stream);
    ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, key), 0);
    EXPECT_EQ(entry->refs, 1u);
    EXPECT_EQ(static_cast<unsigned char*>(__joxSearchChunk(c.get(), 9))[31], 9);
  }
  // The copy went out of scope with the last reference, so the entry has left the table and the
  // lookup reports -3000.
  EXPECT_EQ(__joxFindGlobRODataTableEntry(&entry, key), -3000);
  EXPECT_EQ(qor_rng::shared_table_count(), base);
  const uint64_t zero[2] = {0, 0};
  EXPECT_EQ(__joxFindGlobRODataTableEntry(&entry, zero), -3000);
  EXPECT_EQ(__joxFindGlobRODataTableEntry(&entry, nullptr), -3000);
}

TEST(RngChunks, SharedTableSlotsAndCapacity) {
  // The slot positions and counts below are absolute, so the table must start empty; an entry left
  // behind by an earlier test stops this one here.
  ASSERT_EQ(qor_rng::shared_table_count(), 0);
  // Removal moves the last entry into the freed slot.
  uint64_t keys[3][2] = {{1, 100}, {2, 100}, {3, 100}};
  JoxGlobRODataEntry* entry = nullptr;
  // Creating an entry already counts as its first reference, so one unregister call per key is
  // enough to remove it.
  for (auto& k : keys) ASSERT_EQ(__joxCreateGlobRODataTableEntry(&entry, k, block_of(8, 0)), 0);
  // A null key names no entry: the reference operations do nothing with it.
  JoxChunk unrelated{};
  __joxRegisterGlobRODataReference(&unrelated, nullptr);
  __joxUnregisterGlobRODataReference(nullptr);
  EXPECT_EQ(unrelated.data, nullptr);
  EXPECT_EQ(qor_rng::shared_table_count(), 3);
  for (auto& k : keys) {
    ASSERT_EQ(__joxFindGlobRODataTableEntry(&entry, k), 0);
    EXPECT_EQ(entry->refs, 1u);
  }
  JoxGlobRODataEntry* slot0 = nullptr;
  __joxFindGlobRODataTableEntry(&slot0, keys[0]);
  __joxUnregisterGlobRODataReference(keys[0]);
  EXPECT_EQ(qor_rng::shared_table_count(), 2);
  // `slot0` still points at the same slot, but key 3 has moved there from the end while key 2
  // stayed in slot 1. A pointer to an entry is therefore good only until the next removal.
  EXPECT_EQ(slot0->key[0], 3u);
  EXPECT_EQ(slot0[1].key[0], 2u);
  // Reference counting through a node.
  JoxChunk node{};
  // Registering through a node raises the count and also points the node at the entry's data.
  __joxRegisterGlobRODataReference(&node, keys[1]);
  __joxFindGlobRODataTableEntry(&entry, keys[1]);
  EXPECT_EQ(entry->refs, 2u);
  EXPECT_EQ(node.data, entry->data);
  __joxUnregisterGlobRODataReference(keys[1]);
  // The old pointer may be read here because the count went from 2 to 1 and nothing was removed.
  EXPECT_EQ(entry->refs, 1u);
  __joxUnregisterGlobRODataReference(keys[1]);
  __joxUnregisterGlobRODataReference(keys[2]);
  EXPECT_EQ(qor_rng::shared_table_count(), 0);
  // With 127 entries a new key makes a private block with a zero key; 128
  // entries fill the table.
  std::vector<std::array<uint64_t, 2>> many(128);
  for (int i = 0; i < 127; ++i) {
    many[i] = {uint64_t(1000 + i), 5};
    ASSERT_EQ(__joxCreateGlobRODataTableEntry(&entry, many[i].data(), nullptr), 0);
  }
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {}));
  uint64_t fresh[2] = {99999, 5};
  // Adding a block stops using the table one entry before it is full, yet still succeeds. Creating
  // an entry directly, as below, can take the 128th place and reports -3001 after that.
  ASSERT_EQ(__joxAddChunk(s.get(), 1, fresh, block_of(8, 0), 8), 0);
  EXPECT_EQ(s.get()->chunks->key[0], 0u);
  EXPECT_EQ(s.get()->chunks->key[1], 0u);
  many[127] = {5000, 5};
  EXPECT_EQ(__joxCreateGlobRODataTableEntry(&entry, many[127].data(), nullptr), 0);
  EXPECT_EQ(__joxCreateGlobRODataTableEntry(&entry, fresh, nullptr), -3001);
  // `fresh` never entered the table, so releasing the 128 keys once each empties it.
  for (auto& k : many) __joxUnregisterGlobRODataReference(k.data());
  EXPECT_EQ(qor_rng::shared_table_count(), 0);
}

}  // namespace

namespace {

TEST(RngStreams, AllocatedStreamsStartZeroed) {
  // An allocated but unseeded abstract stream has no buffer: its output
  // reports the missing pointer instead of reading through garbage.
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(JOX_BRNG_IABSTRACT, &index, &sub);
  StreamHolder s;
  // Allocation fills in the header, as the id and marker checks show, but runs no seeding.
  ASSERT_EQ(__joxAllocateStream(&s.stream, table, JOX_BRNG_IABSTRACT, index, sub), 0);
  EXPECT_EQ(s.get()->id, JOX_BRNG_IABSTRACT);
  EXPECT_EQ(s.get()->marker, 1);
  uint32_t r[2];
  EXPECT_EQ(__joxiBRngiAbstract(s.get(), 2, r), -5);
  JoxStream* none = reinterpret_cast<JoxStream*>(0x1);
  // This generator has no member 1, so allocation is refused and the caller's pointer keeps its
  // value.
  EXPECT_EQ(__joxAllocateStream(&none, table, JOX_BRNG_IABSTRACT, index, 1), -1000);
  EXPECT_EQ(none, reinterpret_cast<JoxStream*>(0x1));
}

// Two streams made from the same seed have the same image, whatever the
// memory they were given held before: the words their initialisation does
// not write are zeros, not old heap contents.
TEST(RngStreams, ImagesHoldNoEarlierMemoryContents) {
  const uint32_t seed[1] = {7};
  struct Case {
    int32_t id;
    // Number of seed words passed to creation; it must not exceed the length of `seed`, which is
    // 1.
    int32_t n;
  } cases[] = {{JOX_BRNG_MCG31M1, 1}, {JOX_BRNG_MCG59, 1}, {JOX_BRNG_MRG32K3A, 1},
               {JOX_BRNG_SOBOL, 1},   {JOX_BRNG_NIEDERR, 1}, {JOX_BRNG_MT19937, 1},
               {JOX_BRNG_WH, 1},      {JOX_BRNG_R250, 1},  {JOX_BRNG_SFMT19937, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> images[2];
    for (int k = 0; k < 2; ++k) {
      StreamHolder probe;
      ASSERT_EQ(__joxNewStreamEx(&probe.stream, c.id, c.n, seed), 0) << c.id;
      // The first stream serves to learn the state size. It stays alive until the end of the pass,
      // so its own memory is not what the second stream receives.
      const uint64_t size = static_cast<uint64_t>(qor_rng::record_of(probe.get())->stateSize);
      // Hand the allocator back blocks of the stream's size filled with a
      // pattern, so that the next stream is likely to be given one of them.
      std::vector<void*> blocks;
      for (int b = 0; b < 4; ++b) {
        void* block = qor_serv_qor_malloc(size, qor_rng::kStreamAlignment);
        ASSERT_NE(block, nullptr);
        // 0xA5 and 0x5A differ in every bit, so any byte left over from the pattern shows up as a
        // difference between the two images.
        std::memset(block, k == 0 ? 0xA5 : 0x5A, size);
        blocks.push_back(block);
      }
      // Freed directly before the next creation, with no other allocation in this loop body in
      // between, to make reuse of these blocks likely.
      for (void* block : blocks) qor_serv_qor_free(block);
      StreamHolder s;
      ASSERT_EQ(__joxNewStreamEx(&s.stream, c.id, c.n, seed), 0) << c.id;
      const int32_t bytes = __joxGetStreamSize(s.get());
      ASSERT_GT(bytes, 0);
      images[k].assign(static_cast<size_t>(bytes), 0);
      ASSERT_EQ(__joxSaveStreamM(s.get(), images[k].data()), 0) << c.id;
    }
    EXPECT_EQ(images[0], images[1]) << "generator 0x" << std::hex << c.id;
  }
}

}  // namespace
