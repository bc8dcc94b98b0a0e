// The mode word: the environment default, merging, the index queries.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "qor_vm.h"
#include "vm/core/state.h"

namespace {

// Runs f on a new thread, whose block starts with mode 0.
template <typename F>
void on_fresh_thread(F f) {
  std::thread worker(f);
  // Joining before returning keeps the caller's locals, which the lambdas capture by reference,
  // alive while f uses them, and keeps a later setenv from running beside the thread's reads of
  // the environment.
  worker.join();
}

// Each row needs its own thread because a non-zero word, once set, is kept and would hide the next
// value of the variable. An invalid value (-1) gives the same default word, 0x1A02, as an unset
// one.
TEST(VmMode, EnvironmentParser) {
  struct Case {
    const char* value;  // null: unset
    int64_t bits;       // from the environment, -1 for unset or invalid
    uint32_t mode;      // the thread's word after the first read
    int index;          // qor_zam_kernel_GetTTableIndex
  };
  // 6 + 250 = 256 characters. The string is a named local because the table below stores its
  // c_str() pointer.
  const std::string too_long = "ZAM_HA" + std::string(250, ',');
  // The index is the low four bits of the word less one: 0x32 has 2 there and gives 1, while 0x20
  // and 0x1A00 have 0 and give -1. One bad name or one empty item rejects the whole list, even
  // beside valid names.
  const Case cases[] = {
      {nullptr, -1, 0x1A02, 1},
      {"", -1, 0x1A02, 1},
      {"ZAM_EP,ZAM_ERRMODE_ERRNO", 0x203, 0x203, 2},
      {"ZAM_LA,ZAM_HA", 0x3, 0x3, 2},  // ORed, not replaced
      {"ZAM_LA", 0x1, 0x1, 0},
      {"ZAM_DOUBLE_CONSISTENT", -1, 0x1A02, 1},
      {"ZAM_DOUBLE_CONSISTEN", 0x20, 0x20, -1},
      {"ZAM_FLOAT_CONSISTENT", 0x10, 0x10, -1},
      {"ZAM_RESTORE,ZAM_HA", 0x32, 0x32, 1},
      {"ZAM_HA,", -1, 0x1A02, 1},
      {"ZAM_HA, ZAM_EP", -1, 0x1A02, 1},
      {"zam_ha", -1, 0x1A02, 1},
      {"ZAM_HAX", -1, 0x1A02, 1},
      {"ZAM_", -1, 0x1A02, 1},
      {"ZAM_LA,,ZAM_HA", -1, 0x1A02, 1},
      {"ZAM_ERRMODE_DEFAULT", 0x1A00, 0x1A00, -1},
      {"ZAM_ERRMODE_IGNORE,ZAM_ERRMODE_STDERR,ZAM_EP", 0x503, 0x503, 2},
      {"ZAM_ERRMODE_CALLBACK,ZAM_ERRMODE_EXCEPT,ZAM_LA", 0x1801, 0x1801, 0},
      {"ZAM_DEFAULT_PRECISION", 0, 0, -1},  // the word stays 0
      {too_long.c_str(), -1, 0x1A02, 1},
  };
  for (const auto& c : cases) {
    if (c.value) setenv(qor_vm::kModeVariable, c.value, 1);
    else unsetenv(qor_vm::kModeVariable);
    on_fresh_thread([&] {
      EXPECT_EQ(qor_zam_kernel_GetEnvMode(), c.bits) << (c.value ? c.value : "(unset)");
      EXPECT_EQ(qor_zam_kernel_GetMode(), c.mode) << (c.value ? c.value : "(unset)");
      // Read straight from the thread's block, to show that GetMode stored the word and did not
      // just return it.
      EXPECT_EQ(qor_zam_kernel_GetThreadState()->mode, c.mode);
      EXPECT_EQ(qor_zam_kernel_GetTTableIndex(), c.index) << (c.value ? c.value : "(unset)");
    });
  }
  // The variable belongs to the whole process, so it is removed before other tests run.
  unsetenv(qor_vm::kModeVariable);
}

// A word of 0 from the environment is read again at every use.
TEST(VmMode, ZeroFromTheEnvironmentIsReadAgain) {
  setenv(qor_vm::kModeVariable, "ZAM_DEFAULT_PRECISION", 1);
  on_fresh_thread([] {
    EXPECT_EQ(qor_zam_kernel_GetMode(), 0u);
    // The thread's word is still 0 here, so the new value is picked up: 3 from ZAM_EP.
    setenv(qor_vm::kModeVariable, "ZAM_EP", 1);
    EXPECT_EQ(qor_zam_kernel_GetMode(), 3u);
    setenv(qor_vm::kModeVariable, "ZAM_LA", 1);
    EXPECT_EQ(qor_zam_kernel_GetMode(), 3u) << "set now; the environment is not read again";
  });
  unsetenv(qor_vm::kModeVariable);
}

// The steps share one thread and depend on their order: each returned value is the word the step
// before it left behind.
TEST(VmMode, SetModeMergesFields) {
  unsetenv(qor_vm::kModeVariable);
  on_fresh_thread([] {
    struct Step {
      uint32_t argument;
      uint32_t returned;
      uint32_t after;
      const char* why;
    };
    // A field whose bits are all zero in the argument is left alone, any other is replaced whole.
    // So 0x280003 on 0x140402 turns accuracy 2 into 3 and 0x140000 into 0x280000, and keeps the
    // error field 0x400.
    const Step steps[] = {
        {0x140000, 0x1A02, 0x141A02, "denormal field set; the word was completed first"},
        {0x1A02, 0x141A02, 0x141A02, "no denormal bits: the field stays"},
        {0x400, 0x141A02, 0x140402, "error field replaced whole"},
        {0x30, 0x140402, 0x140402, "consistency bits are ignored"},
        {0x280003, 0x140402, 0x280403, "accuracy and denormal fields"},
        {0xFF000000, 0x280403, 0x280403, "bits outside the fields are ignored"},
        {0, 0x280403, 0x280403, "nothing to merge"},
    };
    for (const auto& s : steps) {
      EXPECT_EQ(_zamSetMode(s.argument), s.returned) << s.why;
      EXPECT_EQ(_zamGetMode(), s.after) << s.why;
    }
  });
}

// Bits of the old word outside the three fields (the consistency field
// from the environment) survive a merge.
TEST(VmMode, ConsistencyFromTheEnvironmentSurvivesSetMode) {
  setenv(qor_vm::kModeVariable, "ZAM_HA,ZAM_FLOAT_CONSISTENT,ZAM_ERRMODE_ERRNO", 1);
  on_fresh_thread([] {
    // The old word is 0x2 | 0x10 | 0x200 = 0x212. The merge replaces accuracy, error and denormal
    // fields and keeps 0x10, which gives 0x281013.
    EXPECT_EQ(qor_zam_kernel_SetMode(0x281003), 0x212u);
    EXPECT_EQ(qor_zam_kernel_GetMode(), 0x281013u);
  });
  unsetenv(qor_vm::kModeVariable);
}

TEST(VmMode, IndexForAGivenMode) {
  struct Case {
    uint32_t mode;
    int index;
  };
  // Only the low four bits count: 0xF gives 15 - 1 = 14, and 0xFFFFFFF0 gives -1 although its
  // other bits are set.
  const Case cases[] = {{0x1, 0}, {0x2, 1}, {0x3, 2}, {0x0, -1}, {0xF, 14}, {0x281A02, 1},
                        {0xFFFFFFF0, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(qor_zam_kernel_GetTTableIndexM(nullptr, c.mode), c.index) << std::hex << c.mode;
    EXPECT_EQ(qor_zam_kernel_GetTTableIndexM(&c, c.mode), c.index) << "first argument unused";
  }
}

TEST(VmMode, TwinsAreTheSameCode) {
  // Equal addresses prove that both names lead to one function, so a test of either name covers
  // both.
  EXPECT_EQ(reinterpret_cast<void*>(&_zamSetMode), reinterpret_cast<void*>(&qor_zam_kernel_SetMode));
  EXPECT_EQ(reinterpret_cast<void*>(&_zamGetMode), reinterpret_cast<void*>(&qor_zam_kernel_GetMode));
}

}  // namespace
