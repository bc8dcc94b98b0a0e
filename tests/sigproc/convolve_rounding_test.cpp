// Linear convolution under the four rounding modes: every call gives the
// values it gives as the first convolution of a fresh process, whatever
// rounding the calls before it ran under. Each history runs in a child
// process of its own (so that no spec is kept from an earlier call), and the
// parent compares the children's results bit for bit: a spec kept from a
// call under another rounding would change the results of the later calls.
// This test binary holds these tests alone, and the parent never convolves.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sigproc_test_support.h"

namespace {

using namespace sigproc_test;

// Lengths of every transform order the convolution keeps a spec for: one
// transform of orders 10 to 16 (na = nb = 2^(p-1) + 1 gives 2^p + 1 values)
// and the overlap-save filter of order 9 (a short operand of 100).
struct Lengths {
  int32_t na, nb;
};
const Lengths kLengths[] = {{257, 257},   {513, 513},   {1025, 1025},  {2049, 2049},
                            {4097, 4097}, {8193, 8193}, {16385, 16385}, {5000, 100}};

int64_t values_of_all() {
  int64_t n = 0;
  for (const Lengths& l : kLengths) n += l.na + l.nb - 1;
  return n;
}

template <typename T>
std::vector<T> operand(int32_t n, uint64_t seed) {
  Lcg g(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(static_cast<double>(g.next() % 20001) / 997.0 - 10.0);
  return v;
}

// Every length pair convolved under `rounding`, the results one after the
// other into out; false when a call fails.
template <typename T>
bool convolve_all(int rounding, T* out) {
  std::fesetround(rounding);
  bool ok = true;
  uint64_t seed = 1;
  for (const Lengths& l : kLengths) {
    const std::vector<T> a = operand<T>(l.na, seed++), b = operand<T>(l.nb, seed++);
    ok = ok && SpecOf<T>::convolve(a.data(), l.na, b.data(), l.nb, out) == 0;
    out += l.na + l.nb - 1;
  }
  std::fesetround(FE_TONEAREST);
  return ok;
}

// Runs the roundings of `history` one after the other in a child process
// and returns what the last one gave (empty when the child failed).
template <typename T>
std::vector<T> last_of_history(const std::vector<int>& history) {
  const int64_t n = values_of_all();
  const size_t bytes = static_cast<size_t>(n) * sizeof(T) + sizeof(int32_t);
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return {};
  auto* flag = static_cast<int32_t*>(shared);
  T* values = reinterpret_cast<T*>(static_cast<char*>(shared) + sizeof(int32_t));
  *flag = 0;
  const pid_t child = fork();
  if (child == 0) {
    bool ok = true;
    for (int rounding : history) ok = convolve_all<T>(rounding, values) && ok;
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

template <typename T>
void history_free() {
  const int roundings[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const char* names[] = {"to nearest", "upward", "downward", "toward zero"};
  for (int last = 0; last < 4; ++last) {
    const std::vector<T> fresh = last_of_history<T>({roundings[last]});
    ASSERT_EQ(fresh.size(), static_cast<size_t>(values_of_all())) << names[last];
    for (int first = 0; first < 4; ++first) {
      if (first == last) continue;
      const std::vector<T> after = last_of_history<T>({roundings[first], roundings[last]});
      ASSERT_EQ(after.size(), fresh.size()) << names[first] << ", then " << names[last];
      EXPECT_EQ(std::memcmp(after.data(), fresh.data(), fresh.size() * sizeof(T)), 0)
          << "a convolution rounding " << names[last] << " after one rounding " << names[first];
    }
  }
}

TEST(SigprocConvolveRounding, EveryCallAsInAFreshProcessFloat) { history_free<float>(); }
TEST(SigprocConvolveRounding, EveryCallAsInAFreshProcessDouble) { history_free<double>(); }

}  // namespace
