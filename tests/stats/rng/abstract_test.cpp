// Abstract streams: ring reads, refills through the callback, and callbacks
// that misbehave.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"

namespace {

using rng_test::StreamHolder;

// The callback's behaviour for the current test: it writes consecutive
// integers (a running counter) and can be told to lie about its counts.
struct Script {
  int calls = 0;
  uint32_t next = 1;
  int32_t write = -1;   // elements to write; -1 means nmin
  int32_t answer_override = INT32_MIN;  // returned instead of the count written
  int32_t set_count = INT32_MIN;        // written into *n after filling
  int32_t seen_nmin = 0, seen_nmax = 0, seen_idx = 0;
};
Script script;

int32_t fill_words(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t* nmax, int32_t* idx) {
  ++script.calls;
  script.seen_nmin = *nmin, script.seen_nmax = *nmax, script.seen_idx = *idx;
  int32_t k = script.write < 0 ? *nmin : (script.write < *nmax ? script.write : *nmax);
  auto* words = static_cast<uint32_t*>(buffer);
  for (int32_t j = 0; j < k; ++j) words[(*idx + j) % *n] = script.next++;
  if (script.set_count != INT32_MIN) *n = script.set_count;
  return script.answer_override != INT32_MIN ? script.answer_override : k;
}

int32_t fill_doubles(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t*, int32_t* idx) {
  ++script.calls;
  auto* values = static_cast<double*>(buffer);
  for (int32_t j = 0; j < *nmin; ++j) values[(*idx + j) % *n] = (script.next++ % 8) / 8.0;
  return *nmin;
}

int32_t fill_floats(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t*, int32_t* idx) {
  ++script.calls;
  auto* values = static_cast<float*>(buffer);
  for (int32_t j = 0; j < *nmin; ++j) values[(*idx + j) % *n] = (script.next++ % 4) * 0.5f + 1.0f;
  return *nmin;
}

struct AbstractState {
  int32_t size, pos, consumed;
};
AbstractState state_of(const JoxStream* s) {
  const auto* w = reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + 16);
  return {w[0], w[1], w[2]};
}

TEST(RngAbstract, CreationChecks) {
  uint32_t words[4];
  double values[4];
  float floats[4];
  JoxStream* s = reinterpret_cast<JoxStream*>(0x1);
  EXPECT_EQ(__joxiNewAbstractStream(&s, 0, words, fill_words), -3);
  EXPECT_EQ(__joxiNewAbstractStream(&s, 4, nullptr, fill_words), -3);
  EXPECT_EQ(__joxiNewAbstractStream(&s, 4, words, nullptr), -3);
  EXPECT_EQ(__joxdNewAbstractStream(&s, 4, values, 1.0, 1.0, fill_doubles), -3);
  EXPECT_EQ(__joxsNewAbstractStream(&s, 4, floats, 2.0f, 1.0f, fill_floats), -3);
  EXPECT_EQ(s, reinterpret_cast<JoxStream*>(0x1));
  // A negative count is accepted.
  StreamHolder negative;
  EXPECT_EQ(__joxiNewAbstractStream(&negative.stream, -4, words, fill_words), 0);
  std::vector<uint32_t> r(3);
  EXPECT_EQ(__joxiBRngiAbstract(negative.get(), 0, r.data()), 0);
  EXPECT_EQ(__joxiBRngiAbstract(negative.get(), 3, r.data()), -1120);
  // The general creator refuses abstract ids; leapfrog and skip-ahead are refused.
  StreamHolder a;
  ASSERT_EQ(__joxiNewAbstractStream(&a.stream, 4, words, fill_words), 0);
  EXPECT_EQ(a.get()->id, JOX_BRNG_IABSTRACT);
  EXPECT_EQ(a.get()->marker, 1);
  EXPECT_EQ(__joxLeapfrogStream(a.get(), 0, 2), -1002);
  EXPECT_EQ(__joxSkipAheadStream(a.get(), 2), -1003);
  AbstractState st = state_of(a.get());
  EXPECT_EQ(st.size, 4);
  EXPECT_EQ(st.pos, 0);
  EXPECT_EQ(st.consumed, 4);
}

// The interval of a d or s stream must have a lower end less than its upper
// end: an end that is not a number makes every mapped value one, so such a
// pair is refused like an empty interval. Infinite ends are ordered and pass.
TEST(RngAbstract, BoundsMustBeOrdered) {
  struct Case {
    double a, b;
    int32_t expected;
  };
  const Case cases[] = {
      {NAN, 1.0, -3},       {0.0, NAN, -3},       {NAN, NAN, -3},       {-NAN, 1.0, -3},
      {1.0, 1.0, -3},       {2.0, 1.0, -3},       {INFINITY, INFINITY, -3}, {0.0, -INFINITY, -3},
      {0.0, 1.0, 0},        {-INFINITY, 1.0, 0},  {0.0, INFINITY, 0},   {-INFINITY, INFINITY, 0},
  };
  double values[4];
  float floats[4];
  for (const Case& c : cases) {
    for (int kind = 0; kind < 2; ++kind) {
      JoxStream* s = reinterpret_cast<JoxStream*>(0x1);
      const int32_t status =
          kind == 0 ? __joxdNewAbstractStream(&s, 4, values, c.a, c.b, fill_doubles)
                    : __joxsNewAbstractStream(&s, 4, floats, static_cast<float>(c.a), static_cast<float>(c.b), fill_floats);
      EXPECT_EQ(status, c.expected) << (kind == 0 ? "double" : "float") << " [" << c.a << ", " << c.b << ")";
      if (status == 0) {
        __joxDeleteStream(&s);
      } else {
        EXPECT_EQ(s, reinterpret_cast<JoxStream*>(0x1)) << "the stream pointer is left alone";
      }
    }
  }
}

TEST(RngAbstract, RingReadsAndRefills) {
  script = Script{};
  uint32_t ring[8] = {};
  StreamHolder s;
  ASSERT_EQ(__joxiNewAbstractStream(&s.stream, 8, ring, fill_words), 0);
  std::vector<uint32_t> r(20);
  // A request of 0 calls nothing.
  EXPECT_EQ(__joxiBRngiAbstract(s.get(), 0, r.data()), 0);
  EXPECT_EQ(script.calls, 0);
  // The first request refills at once: w = 0, nmax = 8, nmin = min(8, n).
  script.write = 8;
  ASSERT_EQ(__joxiBRngiAbstract(s.get(), 3, r.data()), 0);
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(script.seen_idx, 0);
  EXPECT_EQ(script.seen_nmax, 8);
  EXPECT_EQ(script.seen_nmin, 3);
  EXPECT_EQ(r[0], 1u);
  EXPECT_EQ(r[2], 3u);
  // The surplus is served without a callback.
  ASSERT_EQ(__joxiBRngiAbstract(s.get(), 5, r.data()), 0);
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(r[4], 8u);
  // A callback that writes fewer than nmin is called again in the same request.
  script.write = 3;
  ASSERT_EQ(__joxiBRngiAbstract(s.get(), 7, r.data()), 0);
  EXPECT_EQ(script.calls, 4);
  for (int j = 0; j < 7; ++j) EXPECT_EQ(r[j], 9u + j);
  // Two of the last batch are left over and open the next request.
  script.write = -1;
  ASSERT_EQ(__joxiBRngiAbstract(s.get(), 12, r.data()), 0);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(r[j], 16u + j) << j;
  // A request that the unread elements cover wraps at the end of the ring.
  script.write = 8;
  ASSERT_EQ(__joxiBRngiAbstract(s.get(), 1, r.data()), 0);
  int calls = script.calls;
  ASSERT_EQ(__joxiBRngiAbstract(s.get(), 7, r.data()), 0);
  EXPECT_EQ(script.calls, calls);
  for (int j = 0; j < 7; ++j) EXPECT_EQ(r[j], 29u + j);
  // A copy shares the buffer but keeps its own position.
  StreamHolder copy;
  ASSERT_EQ(__joxCopyStream(&copy.stream, s.get()), 0);
  EXPECT_EQ(state_of(copy.get()).pos, state_of(s.get()).pos);
}

TEST(RngAbstract, MisbehavingCallbacks) {
  struct Case {
    const char* why;
    int32_t answer;     // INT32_MIN: the count written
    int32_t set_count;  // INT32_MIN: leave *n alone
    int32_t expected;
  };
  const Case table[] = {
      {"returns 0", 0, INT32_MIN, -1121},
      {"returns -1", -1, INT32_MIN, -1120},
      {"returns nmax + 1", 9, INT32_MIN, -1120},
      {"sets the count to 0", INT32_MIN, 0, -1120},
      {"sets the count above the buffer", INT32_MIN, 1 << 20, -1120},
      {"sets a negative count", INT32_MIN, -8, -1120},
  };
  for (const Case& c : table) {
    script = Script{};
    uint32_t ring[8] = {};
    StreamHolder s;
    ASSERT_EQ(__joxiNewAbstractStream(&s.stream, 8, ring, fill_words), 0);
    script.write = 8;
    std::vector<uint32_t> r(10);
    ASSERT_EQ(__joxiBRngiAbstract(s.get(), 2, r.data()), 0);
    AbstractState before = state_of(s.get());
    script.answer_override = c.answer;
    script.set_count = c.set_count;
    EXPECT_EQ(__joxiBRngiAbstract(s.get(), 10, r.data()), c.expected) << c.why;
    AbstractState after = state_of(s.get());
    EXPECT_EQ(after.pos, before.pos) << c.why;
    EXPECT_EQ(after.consumed, before.consumed) << c.why;
  }
}

TEST(RngAbstract, DoubleAndFloatMapping) {
  script = Script{};
  double values[6];
  StreamHolder d;
  ASSERT_EQ(__joxdNewAbstractStream(&d.stream, 6, values, 0.0, 1.0, fill_doubles), 0);
  std::vector<double> r(16);
  ASSERT_EQ(__joxdBRngdAbstract(d.get(), 16, r.data(), -2.0, 6.0), 0);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(r[j], (((j + 1) % 8) / 8.0 - 0.0) * 8.0 + -2.0) << j;
  // Mismatched types.
  std::vector<float> f(4, 9.0f);
  std::vector<uint32_t> w(4, 9);
  EXPECT_EQ(__joxsBRngdAbstract(d.get(), 4, f.data(), 0.0f, 1.0f), -1122);
  EXPECT_EQ(__joxiBRngdAbstract(d.get(), 4, w.data()), -1122);
  EXPECT_EQ(f[0], 9.0f);
  EXPECT_EQ(rng_test::record_for(d.get()).iOutput(d.get(), 4, w.data()), -1122);
  script = Script{};
  float floats[5];
  StreamHolder s;
  ASSERT_EQ(__joxsNewAbstractStream(&s.stream, 5, floats, 1.0f, 3.0f, fill_floats), 0);
  std::vector<float> g(11);
  ASSERT_EQ(__joxsBRngsAbstract(s.get(), 11, g.data(), 10.0f, 20.0f), 0);
  const float scale = (20.0f - 10.0f) / (3.0f - 1.0f);
  for (int j = 0; j < 11; ++j) EXPECT_EQ(g[j], (((j + 1) % 4) * 0.5f + 1.0f - 1.0f) * scale + 10.0f) << j;
  std::vector<double> e(2, 9.0);
  EXPECT_EQ(__joxdBRngsAbstract(s.get(), 2, e.data(), 0.0, 1.0), -1122);
  EXPECT_EQ(__joxiBRngsAbstract(s.get(), 2, w.data()), -1122);
  uint32_t words[2];
  StreamHolder i;
  ASSERT_EQ(__joxiNewAbstractStream(&i.stream, 2, words, fill_words), 0);
  EXPECT_EQ(__joxdBRngiAbstract(i.get(), 2, e.data(), 0.0, 1.0), -1122);
  EXPECT_EQ(__joxsBRngiAbstract(i.get(), 2, f.data(), 0.0f, 1.0f), -1122);
  EXPECT_EQ(e[0], 9.0);
}

// Ranges and intervals at the ends of the number range. Each case maps the
// four numbers x of the caller's range [lower, upper) onto [a, b); the
// expected values are the exact (x - lower)(b - a)/(upper - lower) + a,
// worked by hand, all representable.
template <typename Real>
struct EdgeCase {
  const char* what;
  Real lower, upper, a, b;
  Real x[4], want[4];
};
template <typename Real>
const Real* g_edge_numbers = nullptr;

template <typename Real>
int32_t fill_edge_numbers(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t*, int32_t* idx) {
  auto* values = static_cast<Real*>(buffer);
  for (int32_t j = 0; j < *nmin; ++j) values[(*idx + j) % *n] = g_edge_numbers<Real>[j % 4];
  return *nmin;
}

template <typename Real, typename New, typename Output>
void check_edge_cases(const std::vector<EdgeCase<Real>>& cases, New make, Output output) {
  for (const EdgeCase<Real>& c : cases) {
    g_edge_numbers<Real> = c.x;
    Real ring[4];
    StreamHolder s;
    ASSERT_EQ(make(&s.stream, 4, ring, c.lower, c.upper, fill_edge_numbers<Real>), 0) << c.what;
    Real r[8];
    ASSERT_EQ(output(s.get(), 8, r, c.a, c.b), 0) << c.what;
    for (int j = 0; j < 8; ++j) EXPECT_EQ(r[j], c.want[j % 4]) << c.what << ", number " << j;
  }
}

TEST(RngAbstract, RangesAndIntervalsAtTheEndsOfTheNumbers) {
  const double M = 0x1p1023;  // 2M overflows; every step below stays exact
  check_edge_cases<double>(
      {
          // b - a overflows: [0, 1) onto [-M, M).
          {"wide interval", 0.0, 1.0, -M, M, {0.0, 0.25, 0.5, 0.75}, {-M, -M / 2, 0.0, M / 2}},
          // upper - lower overflows: [-M, M) onto [0, 1).
          {"wide range", -M, M, 0.0, 1.0, {-M, -M / 2, 0.0, M / 2}, {0.0, 0.25, 0.5, 0.75}},
          {"both wide", -M, M, -M, M, {-M, -M / 2, 0.0, M / 2}, {-M, -M / 2, 0.0, M / 2}},
          // The scale 2^100 / 2^-1060 overflows.
          {"narrow range",
           0.0,
           0x1p-1060,
           0.0,
           0x1p100,
           {0.0, 0x1p-1062, 0x1p-1061, 0x3p-1062},
           {0.0, 0x1p98, 0x1p99, 0x3p98}},
          // The scale 3 2^-100 / 2^1000 is below the subnormals.
          {"narrow interval",
           0.0,
           0x1p1000,
           0.0,
           0x3p-100,
           {0.0, 0x1p998, 0x1p999, 0x3p998},
           {0.0, 0x3p-102, 0x3p-101, 0x9p-102}},
      },
      __joxdNewAbstractStream, __joxdBRngdAbstract);
}

TEST(RngAbstract, FloatRangesAndIntervalsAtTheEndsOfTheNumbers) {
  const float M = 0x1p127f;
  check_edge_cases<float>(
      {
          {"wide interval", 0.0f, 1.0f, -M, M, {0.0f, 0.25f, 0.5f, 0.75f}, {-M, -M / 2, 0.0f, M / 2}},
          {"wide range", -M, M, 0.0f, 1.0f, {-M, -M / 2, 0.0f, M / 2}, {0.0f, 0.25f, 0.5f, 0.75f}},
          {"both wide", -M, M, -M, M, {-M, -M / 2, 0.0f, M / 2}, {-M, -M / 2, 0.0f, M / 2}},
          // The scale 2^10 / 2^-140 overflows.
          {"narrow range",
           0.0f,
           0x1p-140f,
           0.0f,
           0x1p10f,
           {0.0f, 0x1p-142f, 0x1p-141f, 0x3p-142f},
           {0.0f, 0x1p8f, 0x1p9f, 0x3p8f}},
          // The scale 3 2^-60 / 2^100 is below the subnormals.
          {"narrow interval",
           0.0f,
           0x1p100f,
           0.0f,
           0x3p-60f,
           {0.0f, 0x1p98f, 0x1p99f, 0x3p98f},
           {0.0f, 0x3p-62f, 0x3p-61f, 0x9p-62f}},
      },
      __joxsNewAbstractStream, __joxsBRngsAbstract);
}

}  // namespace
