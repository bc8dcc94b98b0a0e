// The platform layer keeps the specified calls' contracts on POSIX.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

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
  EXPECT_EQ(GetEnvironmentVariableA("QOR_TEST_VALUE", buffer, 8), 0u);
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
  void* seen_by_other = &here;
  std::thread t([&] {
    seen_by_other = TlsGetValue(slot);
    TlsSetValue(slot, &there);
    TlsSetValue(slot, nullptr);
  });
  t.join();
  EXPECT_EQ(seen_by_other, nullptr) << "a new thread starts with a null value";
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

uint32_t fake_vendor[4];
void fake_cpuid(uint32_t, uint32_t, uint32_t regs[4]) { std::memcpy(regs, fake_vendor, 16); }

TEST(PlatformCpu, HookReplacesInstruction) {
  fake_vendor[1] = 0x12345678;
  platform_set_cpu_hooks(&fake_cpuid, nullptr);
  uint32_t regs[4];
  platform_cpuid(0, 0, regs);
  EXPECT_EQ(regs[1], 0x12345678u);
  platform_set_cpu_hooks(nullptr, nullptr);
  platform_cpuid(0, 0, regs);
  EXPECT_GE(regs[0], 1u) << "the real processor reports at least leaf 1";
}

}  // namespace
