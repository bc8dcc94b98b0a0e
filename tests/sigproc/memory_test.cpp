// Aligned allocation, typed fill and copy, the byte routines at every small
// length and offset, and the cache probe through the CPUID hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "sigproc/sigproc.h"
#include "sigproc_test_support.h"

namespace {

using sigproc_test::Buffer;

// ---- Allocation hooks -------------------------------------------------------------------------
int g_allocations = 0;
void* counting_allocate(size_t bytes) {
  ++g_allocations;
  return std::malloc(bytes);
}

class HookSwap {
 public:
  // The free hook goes with the allocation hook: the blocks come from malloc.
  explicit HookSwap(void* (*allocate)(size_t)) : saved_(sigp_AllocHooks) {
    sigp_AllocHooks.allocate = allocate;
    sigp_AllocHooks.free = std::free;
  }
  ~HookSwap() { sigp_AllocHooks = saved_; }

 private:
  SigpAllocHooks saved_;
};

TEST(SigprocAllocation, BlocksAreAlignedAndHoldTheirRawAddress) {
  for (int32_t bytes : {1, 7, 32, 33, 1000, 65536}) {
    void* block = sigp_AlignedMalloc(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - 8, sizeof raw);
    // A is the first 32-byte boundary at least 8 bytes past R.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block), (reinterpret_cast<uintptr_t>(raw) + 39) & ~uintptr_t{31});
    std::memset(block, 0x5A, static_cast<size_t>(bytes));  // the whole block is usable
    sigp_AlignedFree(block);
  }
}

TEST(SigprocAllocation, RefusedSizesNeverReachTheHook) {
  HookSwap swap(counting_allocate);
  g_allocations = 0;
  EXPECT_EQ(sigp_AlignedMalloc(0), nullptr);
  EXPECT_EQ(sigp_AlignedMalloc(-5), nullptr);
  EXPECT_EQ(sigp_sMalloc(0), nullptr);
  EXPECT_EQ(sigp_dMalloc(-1), nullptr);
  EXPECT_EQ(sigp_bMalloc(0), nullptr);
  // Byte sizes that do not fit a positive i32 are refused, never wrapped.
  EXPECT_EQ(sigp_sMalloc(int32_t{1} << 29), nullptr);
  EXPECT_EQ(sigp_dMalloc(int32_t{1} << 28), nullptr);
  EXPECT_EQ(sigp_dMalloc(INT32_MAX), nullptr);
  EXPECT_EQ(g_allocations, 0);
  // The largest accepted typed sizes ask the hook for n + 40 bytes, formed in 64 bits.
  void* most = sigp_AlignedMalloc(INT32_MAX);
  EXPECT_EQ(g_allocations, 1);
  sigp_Free(most);
  sigp_Free(nullptr);
}

TEST(SigprocAllocation, FailedHookGivesNull) {
  HookSwap swap([](size_t) -> void* { return nullptr; });
  EXPECT_EQ(sigp_AlignedMalloc(64), nullptr);
  EXPECT_EQ(sigp_sMalloc(16), nullptr);
  EXPECT_EQ(sigp_dMalloc(16), nullptr);
  EXPECT_EQ(sigp_bMalloc(16), nullptr);
}

TEST(SigprocAllocation, TypedBlocksHoldTheirElements) {
  float* f = sigp_sMalloc(1000);
  double* d = sigp_dMalloc(1000);
  uint8_t* b = sigp_bMalloc(1000);
  ASSERT_TRUE(f && d && b);
  std::memset(f, 1, 4000);
  std::memset(d, 2, 8000);
  std::memset(b, 3, 1000);
  sigp_Free(f);
  sigp_Free(d);
  sigp_Free(b);
}

// ---- Checked fill and copy ------------------------------------------------------------------
TEST(SigprocFillCopy, ChecksComeInOrderAndWriteNothing) {
  Buffer<float> dst(8);
  const float src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(sigp_sZero(nullptr, 5), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sZero(nullptr, 0), SIGP_STATUS_NULLPTR);  // the pointer first
  EXPECT_EQ(sigp_sZero(dst.data(), 0), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_dZero(nullptr, -1), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_bZero(dst.data(), -1), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_sCopy(src, nullptr, 5), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sCopy(nullptr, dst.data(), 0), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sCopy(src, dst.data(), 0), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_dCopy(nullptr, nullptr, 1), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_bCopy(src, dst.data(), -3), SIGP_STATUS_BADSIZE);
  const std::vector<uint8_t> untouched(8 * 4, 0xA5);
  EXPECT_EQ(std::memcmp(dst.data(), untouched.data(), untouched.size()), 0);
  EXPECT_TRUE(dst.guards_intact());
}

TEST(SigprocFillCopy, TypedOperationsCoverExactlyTheirElements) {
  Buffer<double> d(37, 8);
  EXPECT_EQ(sigp_dZero(d.data(), 37), SIGP_STATUS_OK);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(d[i], 0.0);
  EXPECT_TRUE(d.guards_intact());
  const auto values = sigproc_test::random_values<double>(37, 3);
  EXPECT_EQ(sigp_dCopy(values.data(), d.data(), 37), SIGP_STATUS_OK);
  EXPECT_TRUE(sigproc_test::same_bits(d.values(), values));
  EXPECT_TRUE(d.guards_intact());
  Buffer<float> f(13, 4);
  EXPECT_EQ(sigp_sZero(f.data(), 13), SIGP_STATUS_OK);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(f[i], 0.0f);
  EXPECT_TRUE(f.guards_intact());
}

// Every length from 1 to 200 bytes at every offset 0 to 15 of the destination
// (and of the source): exactly those bytes change, to zero or to the source.
TEST(SigprocFillCopy, ByteRoutinesWriteExactlyTheirBytes) {
  std::vector<uint8_t> source(256 + 16);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  for (int n = 1; n <= 200; ++n) {
    for (int offset = 0; offset < 16; ++offset) {
      Buffer<uint8_t> dst(n, offset);
      EXPECT_EQ(sigp_FillZeroBytes(dst.data(), n), dst.data());
      for (int i = 0; i < n; ++i) ASSERT_EQ(dst[i], 0) << n << " " << offset;
      ASSERT_TRUE(dst.guards_intact()) << "fill " << n << " at " << offset;
      for (int src_offset : {0, 1, 4, 8, 12, 15, offset}) {
        Buffer<uint8_t> to(n, offset);
        EXPECT_EQ(sigp_CopyBytes(source.data() + src_offset, to.data(), n), to.data());
        ASSERT_EQ(std::memcmp(to.data(), source.data() + src_offset, n), 0) << n << " " << offset;
        ASSERT_TRUE(to.guards_intact()) << "copy " << n << " at " << offset << "/" << src_offset;
      }
    }
  }
}

// Longer copies through the 64-byte loops in both directions (the direction
// follows the page offsets of source and destination).
TEST(SigprocFillCopy, LongCopiesAtEveryPageDistance) {
  std::vector<uint8_t> source(8192 + 4096);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13 + 5);
  for (int n : {64, 65, 127, 1000, 4099}) {
    for (int src_offset : {0, 16, 48, 160, 176, 4000, 4080}) {
      for (int dst_offset : {0, 1, 16, 32}) {
        Buffer<uint8_t> to(n, dst_offset, 4096);
        const uint8_t* from = reinterpret_cast<const uint8_t*>(
            (reinterpret_cast<uintptr_t>(source.data()) + 4095) & ~uintptr_t{4095}) + src_offset;
        if (from + n > source.data() + source.size()) continue;
        sigp_CopyBytes(from, to.data(), n);
        ASSERT_EQ(std::memcmp(to.data(), from, n), 0) << n << " " << src_offset << " " << dst_offset;
        ASSERT_TRUE(to.guards_intact());
      }
    }
  }
}

// ---- Cache probe --------------------------------------------------------------------------
struct ProcessorAnswers {
  char vendor[13];
  uint32_t leaf2[4];
  int leaf2_calls;
};
ProcessorAnswers g_processor;

void answer_cpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    regs[0] = 2;
    std::memcpy(&regs[1], g_processor.vendor, 4);
    std::memcpy(&regs[3], g_processor.vendor + 4, 4);
    std::memcpy(&regs[2], g_processor.vendor + 8, 4);
  } else if (leaf == 2) {
    ++g_processor.leaf2_calls;
    std::memcpy(regs, g_processor.leaf2, sizeof g_processor.leaf2);
  }
}

class CacheProbe : public ::testing::Test {
 protected:
  void SetUp() override { platform_set_cpu_hooks(answer_cpuid, nullptr); }
  void TearDown() override { platform_set_cpu_hooks(nullptr, nullptr); }
  static void answer(const char* vendor, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    std::memcpy(g_processor.vendor, vendor, 13);
    g_processor.leaf2[0] = eax, g_processor.leaf2[1] = ebx;
    g_processor.leaf2[2] = ecx, g_processor.leaf2[3] = edx;
    g_processor.leaf2_calls = 0;
  }
};

TEST_F(CacheProbe, ReportedSizes) {
  struct Case {
    const char* vendor;
    uint32_t eax, ebx, ecx, edx;
    int64_t size;
    const char* why;
  };
  const Case cases[] = {
      {"GenuineIntel", 0x00000001, 0x0000004D, 0, 0, 16 << 20, "one descriptor"},
      {"AuthenticAMD", 0x00000001, 0, 0x00430000, 0, 512 << 10, "the other maker"},
      {"GenuineIntel", 0x00EC0001, 0, 0, 0x00000043, 24 << 20, "24 MiB code C3"},
      {"GenuineIntel", 0x00000001, 0x43440045, 0, 0x0000EB00, 18 << 20, "table order: largest first"},
      {"GenuineIntel", 0x00000001, 0x00000045, 0x00000046, 0, 4 << 20, "4 MiB before 2 MiB"},
      {"GenuineIntel", 0x00000001, 0x00000048, 0, 0, 3 << 20, "code 32: 3 MiB"},
      {"GenuineIntel", 0x00000001, 0x0000004E, 0, 0, 6 << 20, "code 33: 6 MiB"},
      {"GenuineIntel", 0x00000001, 0x8000004D, 0x00000044, 0, 1 << 20, "bit 31 set: no descriptors"},
      {"GenuineIntel", 0x4D000001, 0, 0, 0, 16 << 20, "upper bytes of EAX count"},
      {"GenuineIntel", 0x0000EC01, 0, 0, 0, 24 << 20, "second byte of EAX counts"},
      {"GenuineIntel", 0x00000044, 0, 0, 0, 0, "low byte of EAX not 1"},
      {"GenuineIntel", 0x80EC0001, 0x80000044, 0x80000044, 0x80000044, 0, "every register flagged"},
      {"GenuineIntel", 0x00000001, 0x0000002C, 0x00000030, 0x000000F0, 0, "no listed descriptor"},
      {"GenuineIntel", 0x00440001, 0, 0, 0, 1 << 20, "1 MiB"},
      {"CyrixInstead", 0x00000001, 0x0000004D, 0, 0, 0, "other vendor"},
  };
  for (const Case& c : cases) {
    answer(c.vendor, c.eax, c.ebx, c.ecx, c.edx);
    EXPECT_EQ(sigp_ProbeCacheSize(), c.size) << c.why;
  }
  // The descriptor byte 0x01 in EAX's low byte is the count, never a descriptor:
  // and the probe runs afresh on every call.
  answer("GenuineIntel", 0x00000001, 0x0000004D, 0, 0);
  sigp_ProbeCacheSize();
  sigp_ProbeCacheSize();
  EXPECT_EQ(g_processor.leaf2_calls, 2);
}

// A 1 MiB cache makes fills and copies of 2 and 8 MiB stream; no size makes
// them cache; the bytes are the same either way (and those of memset/memcpy).
TEST_F(CacheProbe, StreamingAndCachingGiveTheSameBytes) {
  for (int64_t bytes : {int64_t{2} << 20, int64_t{8} << 20}) {
    std::vector<uint8_t> source(static_cast<size_t>(bytes) + 64);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 + 7);
    for (const bool stream : {true, false}) {
      if (stream) {
        answer("GenuineIntel", 0x00440001, 0, 0, 0);
      } else {
        answer("GenuineIntel", 0x00000001, 0x0000002C, 0, 0);
      }
      for (int offset : {0, 5}) {
        Buffer<uint8_t> to(bytes, offset);
        std::memset(to.data(), 0x77, static_cast<size_t>(bytes));
        sigp_FillZeroBytes(to.data(), static_cast<int32_t>(bytes));
        std::vector<uint8_t> zeros(static_cast<size_t>(bytes), 0);
        ASSERT_EQ(std::memcmp(to.data(), zeros.data(), zeros.size()), 0);
        sigp_CopyBytes(source.data() + offset, to.data(), static_cast<int32_t>(bytes));
        ASSERT_EQ(std::memcmp(to.data(), source.data() + offset, static_cast<size_t>(bytes)), 0);
        ASSERT_TRUE(to.guards_intact());
      }
      // The probe ran for every large fill and copy.
      EXPECT_EQ(g_processor.leaf2_calls, 4);
    }
  }
}

// Blocks at or below 512 KiB (fill) and below 1 MiB (copy) never probe.
TEST_F(CacheProbe, ModerateBlocksDoNotProbe) {
  answer("GenuineIntel", 0x00440001, 0, 0, 0);
  std::vector<uint8_t> a(1 << 20), b(1 << 20);
  sigp_FillZeroBytes(a.data(), 524288);
  sigp_CopyBytes(a.data(), b.data(), (1 << 20) - 64);
  EXPECT_EQ(g_processor.leaf2_calls, 0);
}

}  // namespace
