// Helpers shared by the random-stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qor_rng.h"

namespace rng_test {

// A stream that deletes itself.
struct StreamHolder {
  JoxStream* stream = nullptr;
  StreamHolder() = default;
  explicit StreamHolder(JoxStream* s) : stream(s) {}
  // Copying is ruled out because two holders of one stream would each delete it.
  StreamHolder(const StreamHolder&) = delete;
  StreamHolder& operator=(const StreamHolder&) = delete;
  ~StreamHolder() {
    if (stream != nullptr) __joxDeleteStream(&stream);
  }
  JoxStream* get() const { return stream; }
};

// The caller owns the result and must delete it, for instance through a StreamHolder. A failed
// creation is recorded but does not stop the test, so the return still happens.
inline JoxStream* make_stream(int32_t id, std::vector<uint32_t> seed) {
  JoxStream* stream = nullptr;
  int32_t status = __joxNewStreamEx(&stream, id, static_cast<int32_t>(seed.size()),
                                    seed.empty() ? nullptr : seed.data());
  EXPECT_EQ(status, 0) << "creating generator " << std::hex << id;
  return stream;
}

// Looks the record up by the stream's id, so the draw helpers below call the generator's own
// output functions directly.
inline const JoxBrngProperties& record_for(const JoxStream* stream) {
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(stream->id, &index, &sub);
  return table[index];
}

// n must not be negative, as the cast to size_t would turn it into a huge length.
inline std::vector<double> draw_d(JoxStream* s, int32_t n, double a = 0.0, double b = 1.0) {
  std::vector<double> r(static_cast<size_t>(n));
  EXPECT_EQ(record_for(s).dOutput(s, n, r.data(), a, b), 0);
  return r;
}
inline std::vector<float> draw_s(JoxStream* s, int32_t n, float a = 0.0f, float b = 1.0f) {
  std::vector<float> r(static_cast<size_t>(n));
  EXPECT_EQ(record_for(s).sOutput(s, n, r.data(), a, b), 0);
  return r;
}
// Integer output in 32-bit words (word size / 4 words per unit).
inline std::vector<uint32_t> draw_i(JoxStream* s, int32_t n) {
  const int32_t words = record_for(s).wordSize / 4;
  // One guard word follows the output: with wordSize 16 and n = 3, 4 words per unit give 12 + 1 =
  // 13.
  std::vector<uint32_t> r(static_cast<size_t>(n) * words + 1, 0xdeadbeefu);
  EXPECT_EQ(record_for(s).iOutput(s, n, r.data()), 0);
  EXPECT_EQ(r.back(), 0xdeadbeefu) << "integer output wrote past its units";
  // Drops the guard, leaving n * words values.
  r.pop_back();
  return r;
}

}  // namespace rng_test
