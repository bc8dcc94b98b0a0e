// The platform layer keeps the specified calls' contracts on POSIX.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// With its terminating zero "abcd" takes 5 bytes, so the sizes 5 and 4 used below sit on either
// side of the limit. The two results differ as well: 4 counts the characters copied, 5 counts the
// bytes a caller must provide.
TEST(PlatformEnvironment, LengthRules) {
  setenv("QOR_TEST_VALUE", "abcd", 1);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // Fits: the length without the terminating zero, value copied.
  EXPECT_EQ(GetEnvironmentVariableA("QOR_TEST_VALUE", buffer, 5), 4u);
  EXPECT_STREQ(buffer, "abcd");
  // Does not fit with its zero: the size needed, nothing copied.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(GetEnvironmentVariableA("QOR_TEST_VALUE", buffer, 4), 5u);
  EXPECT_EQ(buffer[0], 'x');
  unsetenv("QOR_TEST_VALUE");
  // An unset variable yields 0 even though the buffer has room.
  EXPECT_EQ(GetEnvironmentVariableA("QOR_TEST_VALUE", buffer, 8), 0u);
}

// A value of 2^32 characters, laid out without 4 GiB of memory: one 2 MiB block of 'a' mapped
// 2048 times in a row, the name in the page before and a zero page after. Its size with the zero
// does not fit the 32-bit count: the call must say no buffer takes it, not a wrapped small count.
TEST(PlatformEnvironment, ValuesBeyondThirtyTwoBitsAreTooLongForAnyBuffer) {
  constexpr size_t kBlock = size_t{2} << 20;
  constexpr size_t kBlocks = 2048;  // 2^32 characters in all
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t total = page + kBlock * kBlocks + page;
  // One 2 MiB memory file backs all 2048 mappings, so the value costs address space and page
  // tables rather than 4 GiB of memory.
  int fd = memfd_create("qor_test_block", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kBlock)), 0);
  void* fill = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(fill, MAP_FAILED);
  std::memset(fill, 'a', kBlock);
  munmap(fill, kBlock);
  // The whole range is reserved first so that the MAP_FIXED mappings below replace only pages this
  // test owns. The anonymous last page is never written and reads as zero, which ends the string.
  char* base = static_cast<char*>(
      mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  for (size_t i = 0; i < kBlocks; ++i) {
    void* at = mmap(base + page + i * kBlock, kBlock, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
    ASSERT_EQ(at, static_cast<void*>(base + page + i * kBlock));
  }
  // The mappings keep the memory file alive after its descriptor is closed.
  close(fd);
  static const char kEntry[] = "QOR_TEST_HUGE=";
  // The 14 characters of the name and equals sign end exactly at the page boundary, so the value
  // begins with the first mapped block.
  char* entry = base + page - (sizeof kEntry - 1);
  std::memcpy(entry, kEntry, sizeof kEntry - 1);
  // putenv stores this pointer itself, where setenv would copy the 4 GiB value. The mapping must
  // therefore outlive the variable.
  ASSERT_EQ(putenv(entry), 0);

  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  const uint32_t length = GetEnvironmentVariableA("QOR_TEST_HUGE", buffer, sizeof buffer);
  const uint32_t needed = GetEnvironmentVariableA("QOR_TEST_HUGE", nullptr, 0);
  // The claimed size exceeds the real 64 bytes, so the call has to refuse before copying. The
  // value needs 2^32 + 1 bytes, which would wrap to 1 in 32 bits and seem to fit.
  const uint32_t largest = GetEnvironmentVariableA("QOR_TEST_HUGE", buffer, UINT32_MAX);
  // Unset before unmapping, or the environment would keep a pointer into unmapped memory for the
  // next lookup to read.
  unsetenv("QOR_TEST_HUGE");
  munmap(base, total);
  EXPECT_EQ(length, UINT32_MAX);
  EXPECT_EQ(needed, UINT32_MAX);
  EXPECT_EQ(largest, UINT32_MAX);
  EXPECT_EQ(buffer[0], 'x') << "nothing is copied";
}

TEST(PlatformHeap, DestroyFreesRemainingBlocks) {
  HANDLE heap = HeapCreate(0, 32, 0);
  ASSERT_NE(heap, nullptr);
  void* a = HeapAlloc(heap, 0, 32);
  void* b = HeapAlloc(heap, 0, 32);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(platform_heap_block_count(heap), 2u);
  EXPECT_NE(HeapFree(heap, 0, a), 0);
  EXPECT_EQ(HeapFree(heap, 0, a), 0) << "a block is freed once";
  EXPECT_EQ(platform_heap_block_count(heap), 1u);
  EXPECT_NE(HeapDestroy(heap), 0);  // frees b; a leak checker sees none
}

// The letter picks the call that fails, 'c' for HeapCreate and 'a' for HeapAlloc, and a count of 1
// is used up by one call, so the next one succeeds.
TEST(PlatformHeap, InjectedFailures) {
  platform_fail_next('c', 1);
  EXPECT_EQ(HeapCreate(0, 32, 0), nullptr);
  HANDLE heap = HeapCreate(0, 32, 0);
  platform_fail_next('a', 1);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_NE(HeapAlloc(heap, 0, 8), nullptr);
  HeapDestroy(heap);
}

TEST(PlatformTls, ValuesArePerThread) {
  uint32_t slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int here = 1, there = 2;
  ASSERT_NE(TlsSetValue(slot, &here), 0);
  // Starts non-null so that the null found later must come from the thread's own read.
  void* seen_by_other = &here;
  std::thread t([&] {
    seen_by_other = TlsGetValue(slot);
    TlsSetValue(slot, &there);
    TlsSetValue(slot, nullptr);
  });
  t.join();
  EXPECT_EQ(seen_by_other, nullptr) << "a new thread starts with a null value";
  // The other thread's two writes to the same slot left this thread's value alone.
  EXPECT_EQ(TlsGetValue(slot), &here);
  TlsSetValue(slot, nullptr);
  EXPECT_NE(TlsFree(slot), 0);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
}

TEST(PlatformLocale, WindowsStyleNumbers) {
  struct Case {
    const char* lang;
    uint32_t number;
  } cases[] = {{"en_US.UTF-8", 1033}, {"de_DE.UTF-8", 1031}, {"fr_FR", 1036},
               {"ja_JP.eucJP", 1041}, {"C", 1033},           {"xx_YY", 1033}};
  // Copied into a string because the setenv calls below may invalidate the pointer getenv
  // returned.
  std::string saved_all = getenv("LC_ALL") ? getenv("LC_ALL") : "";
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    setenv("LC_ALL", c.lang, 1);
    EXPECT_EQ(GetThreadLocale(), c.number) << c.lang;
  }
  if (saved_all.empty())
    unsetenv("LC_ALL");
  else
    setenv("LC_ALL", saved_all.c_str(), 1);
}

TEST(PlatformModules, ExecutableNameAndMissingLibrary) {
  char path[4096];
  uint32_t n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::strstr(path, "platform_test"), nullptr);
  char tiny[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof tiny), 4u) << "truncation returns the size";
  EXPECT_EQ(LoadLibraryA("libqor_no_such_library.so"), nullptr);
  EXPECT_EQ(GetModuleHandleA("libqor_no_such_library.so"), nullptr);
  EXPECT_NE(GetModuleHandleA("libc.so.6"), nullptr);
}

// The hook is a plain function pointer and cannot capture, so its four register values come from
// this global.
uint32_t fake_vendor[4];
void fake_cpuid(uint32_t, uint32_t, uint32_t regs[4]) { std::memcpy(regs, fake_vendor, 16); }

TEST(PlatformCpu, HookReplacesInstruction) {
  fake_vendor[1] = 0x12345678;
  platform_set_cpu_hooks(&fake_cpuid, nullptr);
  uint32_t regs[4];
  platform_cpuid(0, 0, regs);
  EXPECT_EQ(regs[1], 0x12345678u);
  // Null hooks bring the real instruction back; leaf 0 then returns the highest basic leaf in
  // regs[0].
  platform_set_cpu_hooks(nullptr, nullptr);
  platform_cpuid(0, 0, regs);
  EXPECT_GE(regs[0], 1u) << "the real processor reports at least leaf 1";
}

}  // namespace
