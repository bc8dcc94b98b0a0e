// Whether calls that keep state from one call to the next (tables, plans)
// give, after calls under another rounding, the values they give as the
// first calls of a fresh process. Each history runs in a child process of its
// own, so that nothing is kept from an earlier history, and the parent, which
// makes no such call itself, compares the children's results bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qor_test {

// Runs run(rounding, out) for each rounding of `history` in turn in a child
// process, each writing its n values into out (true when its calls
// succeeded), and returns what the last one gave: empty when the child or a
// call failed.
template <typename T, typename Run>
std::vector<T> last_of_rounding_history(int64_t n, const std::vector<int>& history, Run run) {
  // The values at the start of the page (aligned as the library expects its
  // arrays), the child's verdict after them.
  const size_t value_bytes = static_cast<size_t>(n) * sizeof(T);
  const size_t flag_at = (value_bytes + alignof(int32_t) - 1) / alignof(int32_t) * alignof(int32_t);
  const size_t bytes = flag_at + sizeof(int32_t);
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return {};
  T* values = static_cast<T*>(shared);
  auto* flag = reinterpret_cast<int32_t*>(static_cast<char*>(shared) + flag_at);
  *flag = 0;
  const pid_t child = fork();
  if (child == 0) {
    bool ok = true;
    for (int rounding : history) ok = run(rounding, values) && ok;
    *flag = ok ? 1 : 0;
    _exit(0);
  }
  int wstatus = 0;
  const bool done = child > 0 && waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus) &&
                    WEXITSTATUS(wstatus) == 0 && *flag == 1;
  std::vector<T> result;
  if (done) result.assign(values, values + n);
  munmap(shared, bytes);
  return result;
}

// Every rounding run after any other gives what it gives first in a fresh
// process; `what` names the calls in the messages.
template <typename T, typename Run>
void expect_rounding_history_free(int64_t n, Run run, const char* what) {
  const int roundings[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const char* names[] = {"to nearest", "upward", "downward", "toward zero"};
  for (int last = 0; last < 4; ++last) {
    const std::vector<T> fresh = last_of_rounding_history<T>(n, {roundings[last]}, run);
    ASSERT_EQ(fresh.size(), static_cast<size_t>(n)) << names[last];
    for (int first = 0; first < 4; ++first) {
      if (first == last) continue;
      const std::vector<T> after = last_of_rounding_history<T>(n, {roundings[first], roundings[last]}, run);
      ASSERT_EQ(after.size(), fresh.size()) << names[first] << ", then " << names[last];
      EXPECT_EQ(std::memcmp(after.data(), fresh.data(), fresh.size() * sizeof(T)), 0)
          << what << " rounding " << names[last] << " after one rounding " << names[first];
    }
  }
}

}  // namespace qor_test
