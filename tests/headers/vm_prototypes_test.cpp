// The written-out declarations of qor_vm_functions.h against the function
// list: for every function-and-type pair of vm/core/functions.def, its kernel
// type, its two tables and its four entries are declared, with the argument
// shape of the list. A missing or different declaration fails to compile.
#include <gtest/gtest.h>

#include <type_traits>

#include "qor_vm.h"

namespace {

#define QOR_VM_CHECK_PAIR(t, F, SHAPE)                                                          \
  static_assert(std::is_same_v<ZamKernel_##t##F,                                                \
                               void (*)(QOR_VM_KPARAMS_##SHAPE(QOR_VM_TYPE_##t, QOR_VM_REAL_##t))>, \
                "kernel type of " #t #F);                                                      \
  static_assert(std::is_same_v<decltype(qor_zam_kernel_##t##F##_ttab), const ZamKernel_##t##F[3]>, \
                "kernel table of " #t #F);                                                     \
  static_assert(std::is_same_v<decltype(qor_zam_kernel_##t##F##_ctab), const float[3]>,          \
                "cost table of " #t #F);                                                       \
  using Entry_##t##F = void(QOR_VM_EPARAMS_##SHAPE(QOR_VM_TYPE_##t, QOR_VM_REAL_##t));          \
  static_assert(std::is_same_v<decltype(_zam##t##F), Entry_##t##F>, "entry _zam" #t #F);        \
  static_assert(std::is_same_v<decltype(_zam##t##F##_HA), Entry_##t##F>, "entry " #t #F "_HA"); \
  static_assert(std::is_same_v<decltype(QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_LA_##t)),         \
                               Entry_##t##F>,                                                   \
                "low-accuracy entry of " #t #F);                                               \
  static_assert(std::is_same_v<decltype(QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_EP_##t)),         \
                               Entry_##t##F>,                                                   \
                "enhanced-performance entry of " #t #F);                                       \
  ++pairs;

#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z) \
  QOR_VM_IF_##has_s(QOR_VM_CHECK_PAIR(s, F, SHAPE))         \
  QOR_VM_IF_##has_d(QOR_VM_CHECK_PAIR(d, F, SHAPE))         \
  QOR_VM_IF_##has_c(QOR_VM_CHECK_PAIR(c, F, SHAPE))         \
  QOR_VM_IF_##has_z(QOR_VM_CHECK_PAIR(z, F, SHAPE))

TEST(VmPrototypes, EveryPairOfTheListIsDeclaredWithItsShape) {
  int pairs = 0;
#include "vm/core/functions.def"
  // 57 pairs each for s and d, 33 each for c and z.
  EXPECT_EQ(pairs, 180);
}

#undef QOR_VM_FUNCTION
#undef QOR_VM_CHECK_PAIR

}  // namespace
