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
#include <vector>

#include "sigproc_test_support.h"
#include "tests/support/rounding_history.h"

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

template <typename T>
void history_free() {
  qor_test::expect_rounding_history_free<T>(
      values_of_all(), [](int rounding, T* out) { return convolve_all<T>(rounding, out); }, "a convolution");
}

TEST(SigprocConvolveRounding, EveryCallAsInAFreshProcessFloat) { history_free<float>(); }
TEST(SigprocConvolveRounding, EveryCallAsInAFreshProcessDouble) { history_free<double>(); }

}  // namespace
