// Per-thread blocks: the loading thread's block, fresh blocks for later
// threads, isolation, freeing at thread exit and at unload, and the failure
// paths of the attach handler and of the first use.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "qor_vm.h"
#include "vm/core/state.h"

namespace {

size_t blocks_in_heap() { return platform_heap_block_count(qor_vm::state_heap()); }

void expect_fresh(const ZamThreadState* state) {
  EXPECT_EQ(state->mode, 0u);
  EXPECT_EQ(state->status, 0);
  EXPECT_EQ(state->callback, nullptr);
  EXPECT_EQ(state->interface_base, nullptr);
}

void expect_fresh_but_mode(const ZamThreadState* state) {
  EXPECT_EQ(state->status, 0);
  EXPECT_EQ(state->callback, nullptr);
  EXPECT_EQ(state->interface_base, nullptr);
}

int callback_one(ZamErrorContext*) { return 1; }

TEST(VmState, LoadingThreadHasItsBlockFromTheStart) {
  ASSERT_NE(qor_vm::state_slot(), TLS_OUT_OF_INDEXES);
  ASSERT_NE(qor_vm::state_heap(), nullptr);
  auto* state = static_cast<ZamThreadState*>(TlsGetValue(qor_vm::state_slot()));
  ASSERT_NE(state, nullptr) << "the attach handler gave the loading thread its block";
  expect_fresh(state);
  EXPECT_EQ(qor_zam_kernel_GetThreadState(), state);
}

TEST(VmState, LaterThreadGetsAFreshBlockOnFirstUseFreedAtExit) {
  const size_t before = blocks_in_heap();
  size_t during = 0;
  std::thread worker([&] {
    EXPECT_EQ(TlsGetValue(qor_vm::state_slot()), nullptr) << "nothing at thread start";
    const ZamThreadState* state = qor_zam_kernel_GetThreadState();
    expect_fresh(state);
    during = blocks_in_heap();
  });
  worker.join();
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(blocks_in_heap(), before) << "thread exit frees the block";
}

TEST(VmState, ThreadThatNeverUsedTheLibraryFreesNothing) {
  const size_t before = blocks_in_heap();
  std::thread worker([] { EXPECT_EQ(TlsGetValue(qor_vm::state_slot()), nullptr); });
  worker.join();
  EXPECT_EQ(blocks_in_heap(), before);
  // The handler's thread-detach path with no block: nothing freed, slot null.
  std::thread direct([] {
    EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 3, nullptr), 1);
    EXPECT_EQ(TlsGetValue(qor_vm::state_slot()), nullptr);
  });
  direct.join();
  EXPECT_EQ(blocks_in_heap(), before);
}

TEST(VmState, SettingsStayWithTheirThread) {
  _zamSetMode(0x281003);
  _zamSetErrStatus(4);
  _zamSetErrorCallBack(callback_one);
  static const double whole[4] = {};
  _zamSetInterfInputVectorPointer(whole);
  std::thread worker([] {
    EXPECT_EQ(_zamGetMode(), 0x1A02u);
    EXPECT_EQ(_zamGetErrStatus(), 0);
    EXPECT_EQ(_zamGetErrorCallBack(), nullptr);
    EXPECT_EQ(qor_zam_kernel_GetThreadState()->interface_base, nullptr);
    _zamSetMode(0x141001);
    _zamSetErrStatus(-1);
  });
  worker.join();
  EXPECT_EQ(_zamGetMode(), 0x281003u);
  EXPECT_EQ(_zamGetErrStatus(), 4);
  EXPECT_EQ(_zamGetErrorCallBack(), &callback_one);
}

TEST(VmState, ProcessEndFreesNothingUnloadReleasesEverything) {
  const uint32_t slot = qor_vm::state_slot();
  const size_t before = blocks_in_heap();
  int marker = 0;
  EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 0, &marker), 1);
  EXPECT_EQ(qor_vm::state_slot(), slot);
  EXPECT_EQ(blocks_in_heap(), before);

  EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 0, nullptr), 1);
  EXPECT_EQ(qor_vm::state_slot(), TLS_OUT_OF_INDEXES);
  EXPECT_EQ(qor_vm::state_heap(), nullptr);

  // A later call finds no slot and sets everything up again.
  const ZamThreadState* state = qor_zam_kernel_GetThreadState();
  expect_fresh(state);
  EXPECT_NE(qor_vm::state_slot(), TLS_OUT_OF_INDEXES);
  EXPECT_EQ(blocks_in_heap(), 1u);
}

// A thread's own detach retires its block: a later call of that thread gets
// a fresh one, not the freed block again.
TEST(VmState, ThreadDetachThenUseGivesAFreshBlock) {
  const size_t before = blocks_in_heap();
  std::thread worker([&] {
    _zamSetMode(0x281003);
    EXPECT_EQ(blocks_in_heap(), before + 1);
    EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 3, nullptr), 1);
    EXPECT_EQ(blocks_in_heap(), before);
    EXPECT_EQ(_zamGetMode(), 0x1A02u) << "a fresh block with the default mode";
    expect_fresh_but_mode(qor_zam_kernel_GetThreadState());
    EXPECT_EQ(TlsGetValue(qor_vm::state_slot()), qor_zam_kernel_GetThreadState());
    EXPECT_EQ(blocks_in_heap(), before + 1);
  });
  worker.join();
  EXPECT_EQ(blocks_in_heap(), before);
}

// Unloading retires every thread's block at once: a thread that found its
// block before gets a fresh one from the new slot afterwards.
TEST(VmState, UnloadRetiresTheBlocksOfRunningThreads) {
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  auto wait_for = [&](int value) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return step == value; });
  };
  auto advance = [&] {
    std::lock_guard<std::mutex> hold(lock);
    ++step;
    changed.notify_all();
  };
  const double x = 0.5;
  double y = 0;
  std::thread worker([&] {
    _zamSetMode(0x141001);
    _zamSetErrStatus(3);
    _zamdAdd(1, &x, &x, &y);
    advance();  // 1: the worker holds a block
    wait_for(2);
    EXPECT_EQ(_zamGetMode(), 0x1A02u);
    EXPECT_EQ(_zamGetErrStatus(), 0);
    EXPECT_EQ(TlsGetValue(qor_vm::state_slot()), qor_zam_kernel_GetThreadState());
    _zamdAdd(1, &x, &x, &y);
  });
  wait_for(1);
  qor_zam_kernel_AttachDetach(nullptr, 0, nullptr);
  EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 1, nullptr), 1);
  EXPECT_EQ(blocks_in_heap(), 1u) << "only the reattaching thread's block";
  advance();  // 2
  worker.join();
  EXPECT_EQ(y, 1.0);
  EXPECT_EQ(blocks_in_heap(), 1u);
}

TEST(VmState, OtherNotificationsDoNothing) {
  const size_t before = blocks_in_heap();
  EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 2, nullptr), 1);
  EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 77, nullptr), 1);
  EXPECT_EQ(blocks_in_heap(), before);
}

TEST(VmState, AttachFailuresPrintTheMessageAndFail) {
  const char kMessage[] = "QOR FATAL ERROR: memory allocation error.\n";
  struct Case {
    char kind;  // the platform call made to fail once
    const char* why;
  };
  const Case cases[] = {{'t', "no slot"}, {'c', "no heap"}, {'a', "no block"}, {'s', "no store"}};
  for (const auto& c : cases) {
    qor_zam_kernel_AttachDetach(nullptr, 0, nullptr);  // start from an unloaded library
    platform_fail_next(c.kind, 1);
    testing::internal::CaptureStdout();
    const int result = qor_zam_kernel_AttachDetach(nullptr, 1, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    platform_fail_next(c.kind, 0);
    EXPECT_EQ(result, 0) << c.why;
    EXPECT_EQ(printed, kMessage) << c.why;
    if (c.kind == 's' && qor_vm::state_heap() != nullptr) {
      EXPECT_EQ(blocks_in_heap(), 0u) << "the block is freed again";
    }
  }
  qor_zam_kernel_AttachDetach(nullptr, 0, nullptr);
  EXPECT_EQ(qor_zam_kernel_AttachDetach(nullptr, 1, nullptr), 1);
}

TEST(VmStateDeathTest, NoBlockOnFirstUseEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform_fail_next('a', 1);
        std::thread worker([] { qor_zam_kernel_GetThreadState(); });
        worker.join();
      },
      testing::ExitedWithCode(1), "");
  // No slot at all (the library was unloaded and the slot cannot be had):
  // the message is printed for the failed attach step and again before the end.
  EXPECT_EXIT(
      {
        qor_zam_kernel_AttachDetach(nullptr, 0, nullptr);
        platform_fail_next('t', 1);
        qor_zam_kernel_GetThreadState();
      },
      testing::ExitedWithCode(1), "");
}

TEST(VmState, ProcessorClassIsZero) { EXPECT_EQ(dll_cpu_version(), 0); }

}  // namespace
