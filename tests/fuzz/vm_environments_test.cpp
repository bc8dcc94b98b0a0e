// The kernel digest's environments are what their names say, whatever ran
// before them: the mode word the thread holds, and whether a kernel that
// reads the mode flushes a subnormal product.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "qor_vm.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/vm_environments.h"

namespace {

namespace vm = qor_fuzz::vm;

int ignore_report(ZamErrorContext*) { return 0; }

// 0x1p-1070 * 1: the subnormal itself unless the call flushes (then 0).
uint64_t product_bits(const vm::DigestEnvironment& env) {
  const double a[1] = {0x1p-1070}, b[1] = {1.0};
  double r[1] = {-1.0};
  qor_fuzz::set_x87_control(env.cw);
  qor_fuzz::set_mxcsr(env.csr);
  _zamdMul(1, a, b, r);
  qor_fuzz::set_mxcsr(0x1F80);
  qor_fuzz::set_x87_control(0x037F);
  uint64_t bits;
  std::memcpy(&bits, r, 8);
  return bits;
}

TEST(VmDigestEnvironments, EachIsWhatItsNameSaysInAnyOrder) {
  struct Expected {
    const char* name;
    uint32_t denormals;  // the mode's denormal field
    bool flushes;
  };
  const Expected expected[] = {{"plain", 0x140000, false},
                               {"flush", 0x280000, true},
                               {"toward-zero", 0x140000, false},
                               {"x87-53", 0x140000, false},
                               {"caller-daz", 0x140000, false}};
  ASSERT_EQ(std::size(expected), std::size(vm::kDigestEnvironments));
  const uint64_t kept = 0x10;  // the bits of 0x1p-1070
  // Twice through the table (every environment after every other once the
  // order wraps), and each one also straight after the flushing one.
  const size_t count = std::size(vm::kDigestEnvironments);
  std::vector<size_t> order;
  for (size_t round = 0; round < 2; ++round)
    for (size_t i = 0; i < count; ++i) order.push_back(i);
  for (size_t i = 0; i < count; ++i) {
    order.push_back(1);
    order.push_back(i);
  }
  for (size_t index : order) {
    const vm::DigestEnvironment& env = vm::kDigestEnvironments[index];
    SCOPED_TRACE(env.name);
    EXPECT_STREQ(env.name, expected[index].name);
    const uint32_t mode = vm::enter_digest_mode(env, &ignore_report);
    EXPECT_EQ(mode, env.mode);
    EXPECT_EQ(mode & ZAM_ACCURACY_MASK, 0x2u);
    EXPECT_EQ(mode & ZAM_ERRMODE_MASK, 0x1000u);
    EXPECT_EQ(mode & ZAM_DENORMALS_MASK, expected[index].denormals);
    EXPECT_EQ(product_bits(env), expected[index].flushes ? 0u : kept);
    _zamClearErrorCallBack();
  }
  _zamSetMode(ZAM_MODE_DEFAULT | ZAM_DENORMALS_KEEP);
}

}  // namespace
