// The same bits on every path of the real FFT: out of place from aligned
// arrays with an allocated work buffer (the reference), in place, source and
// destination at element offsets modulo 32 bytes, and caller work buffers
// (aligned or not).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/sigproc/sigproc_test_support.h"

namespace sigproc_test {

// thorough: also in place at each offset and in place with each caller buffer.
template <typename T>
void paths_agree(int order, const std::vector<int>& offsets,
                 const std::vector<int>& work_offsets = {0, 4, 12}, bool thorough = true) {
  const int64_t N = int64_t{1} << order;
  SpecHolder<T> spec(order);
  ASSERT_EQ(spec.status(), 0);
  int32_t work_bytes = 0;
  ASSERT_EQ(SpecOf<T>::buffer(spec.get(), &work_bytes), 0);
  const auto x = random_values<T>(N, 4000 + order);
  for (const bool inverse : {false, true}) {
    auto run = [&](const T* s, T* d, void* w) {
      return inverse ? SpecOf<T>::inverse(s, d, spec.get(), w) : SpecOf<T>::forward(s, d, spec.get(), w);
    };
    const char* direction = inverse ? "inverse" : "forward";
    std::vector<T> reference(N);
    ASSERT_EQ(run(x.data(), reference.data(), nullptr), 0);
    {  // in place
      Buffer<T> a(N);
      a.fill(x);
      ASSERT_EQ(run(a.data(), a.data(), nullptr), 0);
      EXPECT_TRUE(same_bits(a.values(), reference)) << order << " " << direction << " in place";
      EXPECT_TRUE(a.guards_intact());
    }
    for (const int offset : offsets) {
      for (const bool shift_source : {true, false}) {
        Buffer<T> s(N, shift_source ? offset : 0), d(N, shift_source ? 0 : offset);
        s.fill(x);
        ASSERT_EQ(run(s.data(), d.data(), nullptr), 0);
        EXPECT_TRUE(same_bits(d.values(), reference))
            << order << " " << direction << (shift_source ? " source" : " destination") << " at +" << offset;
        EXPECT_TRUE(same_bits(s.values(), x)) << "the source is only read";
        EXPECT_TRUE(d.guards_intact());
      }
      if (!thorough) continue;
      Buffer<T> both(N, offset);
      both.fill(x);
      ASSERT_EQ(run(both.data(), both.data(), nullptr), 0);
      EXPECT_TRUE(same_bits(both.values(), reference)) << order << " " << direction << " in place at +" << offset;
    }
    if (work_bytes > 0) {
      for (const int work_offset : work_offsets) {
        Buffer<uint8_t> work(work_bytes, work_offset);
        Buffer<T> d(N);
        ASSERT_EQ(run(x.data(), d.data(), work.data()), 0);
        EXPECT_TRUE(same_bits(d.values(), reference)) << order << " " << direction << " work at +" << work_offset;
        EXPECT_TRUE(work.guards_intact()) << "the transform stays inside its work buffer";
        if (!thorough) continue;
        d.fill(x);
        ASSERT_EQ(run(d.data(), d.data(), work.data()), 0);
        EXPECT_TRUE(same_bits(d.values(), reference)) << order << " " << direction << " in place, caller work";
      }
    }
  }
}

// Every element offset modulo 32 bytes.
template <typename T>
std::vector<int> every_offset() {
  std::vector<int> offsets;
  for (int b = static_cast<int>(sizeof(T)); b < 32; b += static_cast<int>(sizeof(T))) offsets.push_back(b);
  return offsets;
}

}  // namespace sigproc_test
