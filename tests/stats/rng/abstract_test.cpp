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

// A refill callback that deletes the stream's blocks, or copies another
// stream's state into the stream being served, while a draw holds its block
// (the pending number of the Gaussian's method 1, the carried candidate of
// the gamma): the draw writes what it leaves into the block the stream has
// then. The results of the call and of the next one are those of the same
// calls on a stream whose callback does nothing else, element by element.
struct BlockScript {
  double next = 0.0;
  int action = 0;  // 0: fill only; 1: delete the blocks; 2: copy `source` in
  int calls = 0;
  const JoxStream* source = nullptr;
};
BlockScript block_script;

// Fills with a Weyl sequence of the golden ratio, in double or float.
template <typename Real>
int32_t fill_weyl(JoxStream* stream, int32_t* n, void* buffer, int32_t* nmin, int32_t*, int32_t* idx) {
  auto* values = static_cast<Real*>(buffer);
  for (int32_t j = 0; j < *nmin; ++j) {
    block_script.next += 0.6180339887498949;
    if (block_script.next >= 1.0) block_script.next -= 1.0;
    values[(*idx + j) % *n] = static_cast<Real>(block_script.next);
  }
  if (block_script.calls++ == 1) {
    if (block_script.action == 1) __joxDeleteChunks(stream);
    if (block_script.action == 2) {
      EXPECT_EQ(__joxCopyStreamState(stream, block_script.source), 0);
    }
  }
  return *nmin;
}

template <typename Real>
std::vector<Real> draws_with_action(int action, int32_t (*draw)(JoxStream*, int32_t, Real*),
                                    int32_t n) {
  block_script = BlockScript{};
  block_script.action = action;
  Real ring[6] = {};
  StreamHolder s, source;
  if constexpr (sizeof(Real) == 8) {
    EXPECT_EQ(__joxdNewAbstractStream(&s.stream, 6, ring, 0.0, 1.0, fill_weyl<double>), 0);
  } else {
    EXPECT_EQ(__joxsNewAbstractStream(&s.stream, 6, ring, 0.0f, 1.0f, fill_weyl<float>), 0);
  }
  // The copied-in state is the stream's own as it is now: its ring position
  // and blocks stay what they are, only the blocks are new.
  EXPECT_EQ(__joxCopyStream(&source.stream, s.get()), 0);
  block_script.source = source.get();
  std::vector<Real> r(2 * static_cast<size_t>(n));
  EXPECT_EQ(draw(s.get(), n, r.data()), 0);
  block_script.action = 0;
  EXPECT_EQ(draw(s.get(), n, r.data() + n), 0);
  block_script.source = nullptr;
  return r;
}

// The set-up of the hypergeometric (its table, or the constants of the
// rejection method) read after the callback freed it: the results are those
// of the stream that keeps it (a sanitizer build also sees any read of the
// freed block).
TEST(RngAbstract, CallbackThatFreesTheSetUpOfTheDrawInProgress) {
  using Draw = int32_t (*)(JoxStream*, int32_t, int32_t*);
  const Draw table = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 50, 20, 10); };
  const Draw rejection = [](JoxStream* s, int32_t n, int32_t* r) {
    return _joxiRngHypergeometric(0, s, n, r, 5000, 2000, 1000);
  };
  // The table path draws doubles, the rejection method floats.
  auto draws = [table](int action, Draw draw, int32_t n) {
    block_script = BlockScript{};
    block_script.action = action;
    double ring[6] = {};
    StreamHolder s, source;
    if (draw == table) {
      EXPECT_EQ(__joxdNewAbstractStream(&s.stream, 6, ring, 0.0, 1.0, fill_weyl<double>), 0);
    } else {
      EXPECT_EQ(__joxsNewAbstractStream(&s.stream, 6, reinterpret_cast<float*>(ring), 0.0f, 1.0f,
                                        fill_weyl<float>),
                0);
    }
    EXPECT_EQ(__joxCopyStream(&source.stream, s.get()), 0);
    block_script.source = source.get();
    std::vector<int32_t> r(2 * static_cast<size_t>(n));
    EXPECT_EQ(draw(s.get(), n, r.data()), 0);
    block_script.action = 0;
    EXPECT_EQ(draw(s.get(), n, r.data() + n), 0);
    return r;
  };
  for (Draw draw : {table, rejection})
    for (int32_t n : {1, 7, 300})
      for (int action : {1, 2}) {
        const std::vector<int32_t> want = draws(0, draw, n);
        const std::vector<int32_t> got = draws(action, draw, n);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
          EXPECT_EQ(got[i], want[i]) << (draw == table ? "table" : "rejection") << ", n " << n << ", action "
                                     << action << ", element " << i;
      }
}

TEST(RngAbstract, CallbackThatFreesTheBlockOfTheDrawInProgress) {
  struct Case {
    const char* name;
    int32_t (*dd)(JoxStream*, int32_t, double*);
    int32_t (*sd)(JoxStream*, int32_t, float*);
  };
  const Case cases[] = {
      {"Gaussian, method 1",
       [](JoxStream* s, int32_t n, double* r) { return _joxdRngGaussian(1, s, n, r, 1.0, 2.0); },
       [](JoxStream* s, int32_t n, float* r) { return _joxsRngGaussian(1, s, n, r, 1.0f, 2.0f); }},
      {"gamma 2.5",
       [](JoxStream* s, int32_t n, double* r) { return _joxdRngGamma(0, s, n, r, 2.5, 0.0, 1.0); },
       [](JoxStream* s, int32_t n, float* r) { return _joxsRngGamma(0, s, n, r, 2.5f, 0.0f, 1.0f); }},
  };
  for (const Case& c : cases)
    for (int32_t n : {1, 3, 7, 33, 301})
      for (int action : {1, 2}) {
        // The copy made before the call holds no block yet, so copying it in
        // frees the draw's block just as deleting does, and keeps the ring.
        const std::vector<double> want = draws_with_action<double>(0, c.dd, n);
        const std::vector<double> got = draws_with_action<double>(action, c.dd, n);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
          EXPECT_EQ(got[i], want[i]) << c.name << " double, n " << n << ", action " << action << ", element " << i;
        const std::vector<float> wantf = draws_with_action<float>(0, c.sd, n);
        const std::vector<float> gotf = draws_with_action<float>(action, c.sd, n);
        for (size_t i = 0; i < wantf.size(); ++i)
          EXPECT_EQ(gotf[i], wantf[i]) << c.name << " float, n " << n << ", action " << action << ", element " << i;
      }
}

}  // namespace
