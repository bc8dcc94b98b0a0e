// The processor-specific library stand-ins called directly: processor class,
// aligned allocation, failure injection, kernel-level trmm and symm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/siblings/linear_algebra_checks.h"
#include "tests/siblings/standin.h"

namespace {

using namespace sibling_checks;
using sibling_test::StandIn;

struct CpuFile {
  const char* file;
  int cpu_class;
};

constexpr CpuFile kCpuFiles[] = {
    {"libqor_cobo.so", 0}, {"libqor_fesk.so", 1}, {"libqor_vuq.so", 2},
    {"libqor_navo.so", 3}, {"libqor_tilp.so", 4},
};

TEST(CpuStandIn, EachBuildReportsItsOwnClass) {
  for (const CpuFile& f : kCpuFiles) {
    StandIn library(f.file);
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(library.entry<int (*)()>("dll_cpu_version")(), f.cpu_class) << f.file;
  }
}

struct AllocationCase {
  uint64_t size;
  int32_t alignment;
  uint64_t boundary;  // the block address must be a multiple of this
  const char* why;
};

constexpr AllocationCase kAllocationCases[] = {
    {100, 64, 64, "power of two kept"},
    {1, 128, 128, "alignment above the default"},
    {4096, 4096, 4096, "page alignment"},
    {10, 0, 16, "zero asks for the default 16"},
    {10, -8, 16, "negative asks for the default 16"},
    {10, 1, 16, "below the minimum rounds up to 16"},
    {10, 48, 64, "not a power of two rounds up"},
    {0, 32, 32, "an empty request still gets a block of its own"},
};

TEST(CpuStandIn, AllocationHonoursAlignment) {
  StandIn library("libqor_navo.so");
  using Allocate = void* (*)(uint64_t, int32_t);
  using Free = void (*)(void*);
  const struct {
    const char* allocate;
    const char* free;
  } pairs[] = {{"qor_serv_qor_malloc", "qor_serv_qor_free"},
               {"qor_serv_allocate", "qor_serv_deallocate"}};
  for (const auto& pair : pairs) {
    auto allocate = library.entry<Allocate>(pair.allocate);
    auto release = library.entry<Free>(pair.free);
    for (const AllocationCase& c : kAllocationCases) {
      void* block = allocate(c.size, c.alignment);
      ASSERT_NE(block, nullptr) << pair.allocate << " " << c.why;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.boundary, 0u) << pair.allocate << " " << c.why;
      std::memset(block, 0xA5, c.size);  // the whole block is ours
      release(block);
    }
    EXPECT_EQ(allocate(UINT64_MAX, 64), nullptr) << pair.allocate << ": impossible size";
    release(nullptr);
  }
}

TEST(CpuStandIn, InjectedAllocationFailures) {
  StandIn library("libqor_vuq.so");
  StandIn other("libqor_fesk.so");
  using Allocate = void* (*)(uint64_t, int32_t);
  using Free = void (*)(void*);
  auto allocate = library.entry<Allocate>("qor_serv_allocate");
  auto qor_malloc = library.entry<Allocate>("qor_serv_qor_malloc");
  auto release = library.entry<Free>("qor_serv_deallocate");
  auto other_allocate = other.entry<Allocate>("qor_serv_allocate");

  library.fail_next("qor_serv_allocate", 2);
  EXPECT_EQ(allocate(64, 64), nullptr);
  void* unaffected = qor_malloc(64, 64);  // another entry of the same library
  EXPECT_NE(unaffected, nullptr);
  release(unaffected);
  void* elsewhere = other_allocate(64, 64);  // the same entry of another library
  EXPECT_NE(elsewhere, nullptr);
  release(elsewhere);
  EXPECT_EQ(allocate(64, 64), nullptr);
  void* after = allocate(64, 64);  // both armed failures used up
  EXPECT_NE(after, nullptr);
  release(after);

  // Two successful calls, then one failure.
  library.fail_after("qor_serv_allocate", 2, 1);
  void* first = allocate(64, 64);
  void* second = allocate(64, 64);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(allocate(64, 64), nullptr);
  void* third = allocate(64, 64);
  EXPECT_NE(third, nullptr);
  for (void* block : {first, second, third}) release(block);

  // A byte limit: smaller requests pass and leave the failure armed.
  library.fail_with("qor_serv_allocate", 1, 1000);
  void* small = allocate(1000, 64);
  EXPECT_NE(small, nullptr);
  EXPECT_EQ(allocate(1001, 64), nullptr);
  void* large = allocate(1001, 64);
  EXPECT_NE(large, nullptr);
  for (void* block : {small, large}) release(block);

  library.fail_next("*", -1);  // every entry, until cleared
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(allocate(8, 16), nullptr);
    EXPECT_EQ(qor_malloc(8, 16), nullptr);
  }
  library.fail_next("*", 0);
  void* cleared = qor_malloc(8, 16);
  EXPECT_NE(cleared, nullptr);
  release(cleared);

  library.fail_next("qor_serv_qor_malloc", 5);
  library.clear_failures();
  void* all_cleared = qor_malloc(8, 16);
  EXPECT_NE(all_cleared, nullptr);
  release(all_cleared);
}

TEST(CpuStandIn, KernelTrmmMatchesHandResults) {
  StandIn library("libqor_cobo.so");
  check_trmm<double>(library.entry<SiblingXtrmmD>("qor_blas_xdtrmm"), "xdtrmm");
  check_trmm<float>(library.entry<SiblingXtrmmS>("qor_blas_xstrmm"), "xstrmm");
}

TEST(CpuStandIn, KernelSymmMatchesHandResults) {
  StandIn library("libqor_tilp.so");
  check_symm<double>(library.entry<decltype(&qor_blas_xdsymm)>("qor_blas_xdsymm"), "xdsymm");
  check_symm<float>(library.entry<decltype(&qor_blas_xssymm)>("qor_blas_xssymm"), "xssymm");
}

TEST(CpuStandIn, InjectedBlasFailureLeavesOutputUntouched) {
  StandIn library("libqor_cobo.so");
  auto trmm = library.entry<SiblingXtrmmD>("qor_blas_xdtrmm");
  double a[4] = {2, 0, 3, 4}, b[4] = {1, 3, 2, 4};
  const int64_t two = 2;
  const double alpha = 1;
  library.fail_next("qor_blas_xdtrmm", 1);
  trmm("L", "U", "N", "N", &two, &two, &alpha, a, &two, b, &two);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[3], 4.0);
  trmm("L", "U", "N", "N", &two, &two, &alpha, a, &two, b, &two);
  EXPECT_EQ(b[0], 11.0);
}

}  // namespace
