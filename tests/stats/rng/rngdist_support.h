// Helpers shared by the distribution and routine tests: streams that delete
// themselves, failure injection in the sibling stand-ins the library has
// loaded, and the thread's vector-math mode and callback around a call.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes its allocator holds for the
// program (declared here: not every compiler installs its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "qor_rng.h"
#include "qor_vm.h"

namespace rngdist {

struct Stream {
  JoxStream* s = nullptr;
  Stream() = default;
  explicit Stream(int32_t id, std::vector<uint32_t> seed = {1}) {
    EXPECT_EQ(__joxNewStreamEx(&s, id, static_cast<int32_t>(seed.size()), seed.empty() ? nullptr : seed.data()), 0);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (s != nullptr) __joxDeleteStream(&s);
  }
  JoxStream* get() const { return s; }
  operator JoxStream*() const { return s; }
};

inline JoxStream* copy_of(const JoxStream* source) {
  JoxStream* c = nullptr;
  EXPECT_EQ(__joxCopyStream(&c, source), 0);
  return c;
}

// Arms `count` failures of `entry` in every loaded stand-in that exports it
// (0 clears). Returns how many stand-ins were armed.
inline int fail_sibling(const char* entry, int32_t count) {
  using FailNext = void (*)(const char*, int32_t);
  const char* libraries[] = {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so",
                             "libqor_tilp.so", "libqor_core.so", "libqor_sequential.so"};
  int armed = 0;
  for (const char* name : libraries) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    if (auto fail = reinterpret_cast<FailNext>(dlsym(handle, "qor_sibling_fail_next"))) {
      if (count == 0) {
        fail(nullptr, 0);
        ++armed;
      } else if (dlsym(handle, entry) != nullptr) {
        fail(entry, count);
        ++armed;
      }
    }
    dlclose(handle);
  }
  return armed;
}

// The data block of a stream with this id: its size and bytes.
inline const JoxChunk* chunk_of(const JoxStream* stream, uint32_t id) {
  for (const JoxChunk* c = stream->chunks; c != nullptr; c = c->next)
    if (c->id == id) return c;
  return nullptr;
}

inline int chunk_count(const JoxStream* stream) { return __joxGetNumChunks(stream); }

// Whether two streams stand at the same point of their sequences: their next
// uniform numbers agree.
inline ::testing::AssertionResult at_same_point(JoxStream* a, JoxStream* b) {
  double x = 0, y = 0;
  if (_joxdRngUniform(0, a, 1, &x, 0, 1) != 0 || _joxdRngUniform(0, b, 1, &y, 0, 1) != 0)
    return ::testing::AssertionFailure() << "a uniform draw failed";
  if (x != y) return ::testing::AssertionFailure() << "next uniforms " << x << " and " << y;
  return ::testing::AssertionSuccess();
}

// An image round trip through memory.
inline JoxStream* reloaded(const JoxStream* stream) {
  std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(stream)));
  EXPECT_EQ(__joxSaveStreamM(stream, image.data()), 0);
  JoxStream* loaded = nullptr;
  EXPECT_EQ(__joxLoadStreamM(&loaded, image.data()), 0);
  return loaded;
}

// Whether `draw(stream)` gives the same results on the stream, on a copy of
// it and on an image of it saved and loaded, all three taken before the
// draw: what the stream holds beyond its generator's state (values left
// pending, set-up blocks) travels with its copies and images.
template <typename Draw>
::testing::AssertionResult copy_and_image_continue_alike(JoxStream* stream, const Draw& draw) {
  JoxStream* copy = copy_of(stream);
  JoxStream* loaded = reloaded(stream);
  const auto want = draw(stream);
  const bool copy_agrees = draw(copy) == want, image_agrees = draw(loaded) == want;
  __joxDeleteStream(&copy);
  __joxDeleteStream(&loaded);
  if (!copy_agrees) return ::testing::AssertionFailure() << "the copy continues otherwise";
  if (!image_agrees) return ::testing::AssertionFailure() << "the loaded image continues otherwise";
  return ::testing::AssertionSuccess();
}

// Bytes of heap in use in the process (the sanitizers' own count when they
// replace the allocator).
inline size_t heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The stream's image.
inline std::vector<uint8_t> image_of(const JoxStream* stream) {
  std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(stream)));
  EXPECT_EQ(__joxSaveStreamM(stream, image.data()), 0);
  return image;
}

// Where the data of the first block of this id lie in a version 1 image
// (header, state, then blocks of id, key, size and data); 0 when absent.
inline size_t block_data_offset(const std::vector<uint8_t>& image, uint32_t id) {
  uint16_t state = 0, blocks = 0;
  std::memcpy(&state, image.data() + 10, 2);
  std::memcpy(&blocks, image.data() + 12, 2);
  size_t at = 20 + state;
  for (uint16_t b = 0; b < blocks; ++b) {
    uint32_t block_id = 0, size = 0;
    std::memcpy(&block_id, image.data() + at, 4);
    std::memcpy(&size, image.data() + at + 20, 4);
    if (block_id == id) return at + 24;
    at += 24 + size;
  }
  return 0;
}

// Runs `body` in a child process and waits at most `seconds` for it: a body
// that does not return in time (a draw that loops for ever) fails the test
// without hanging the suite. The body's result is the child's verdict.
inline ::testing::AssertionResult bounded(const std::function<bool()>& body, int seconds) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) _exit(body() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return ::testing::AssertionFailure() << "did not return within " << seconds << " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "returned a wrong result";
  return ::testing::AssertionSuccess();
}

}  // namespace rngdist
