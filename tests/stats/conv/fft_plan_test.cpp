// The multidimensional FFT kernels through a recording front end: block plans
// and transform lengths, one descriptor per transform shape and call, the
// sequence of Fourier calls, and a failure of each call of each family, which
// must give -2800, release every descriptor and leave z untouched.
#include <gtest/gtest.h>

#include <algorithm>

#include "conv_test_support.h"
#include "fourier_recorder.h"
#include "random_problems.h"

namespace {

using namespace conv_test;

const Kernel& kernel(const std::string& name) {
  for (const Kernel& k : kernels())
    if (k.name == name) return k;
  ADD_FAILURE() << "no kernel " << name;
  return kernels().front();
}

// Runs a kernel on a dense problem with random data; returns its status.
int32_t run_dense(const Kernel& k, const Problem& p, Operands* out = nullptr) {
  std::mt19937_64 rng(5);
  Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
  const int32_t status = run(k, p, o.x.data(), o.y.data(), o.z.data());
  if (out) *out = std::move(o);
  return status;
}

// The lengths of the calls of one kind, in order.
std::vector<std::vector<int64_t>> lengths_of(const FourierLog& log, const char* call) {
  std::vector<std::vector<int64_t>> out;
  for (const FourierEvent& e : log.events)
    if (e.call == call) out.push_back(e.lengths);
  return out;
}

struct PlanCase {
  const char* kernel;
  int32_t dims;
  std::vector<int32_t> xshape, yshape;
  int blocks;
  std::vector<int64_t> first_lengths, last_lengths;  // slowest dimension first
  int shapes;  // distinct transform shapes: descriptors of the call
  // Forward transforms: one per block pair for the cut operand, and for an
  // operand that no dimension cuts one per shape; two per pair when both are
  // cut or neither is.
  int forwards;
};

const PlanCase kPlans[] = {
    // 10 and 1000: blocks of 2 16 - 10 + 1 = 23 elements of y, 43 full and one of 11.
    {"_joxConvCCFftAll_dec", 1, {10}, {1000}, 44, {32}, {32}, 1, 45},
    {"_joxConvDDFftAll_dec", 1, {10}, {1000}, 44, {32}, {32}, 1, 45},
    // 3 and 7: blocks of 6 and 1, transforms of 8 and 4.
    {"_joxConvSSFftAll_dec", 1, {3}, {7}, 2, {8}, {4}, 2, 4},
    {"_joxCorrZZFftAll_dec", 1, {3}, {7}, 2, {8}, {4}, 2, 4},
    // 5 and 100: 8 blocks of 12 and one of 4, transforms of 16 and 8.
    {"_joxConvCZFftAll_dec", 1, {5}, {100}, 9, {16}, {8}, 2, 11},
    {"_joxCorrSDFftAll_dec", 1, {5}, {100}, 9, {16}, {8}, 2, 11},
    // x cut instead: 100 and 5.
    {"_joxConvDDFftAll_dec", 1, {100}, {5}, 9, {16}, {8}, 2, 11},
    // Fewer than three elements in the shorter operand: one transform.
    {"_joxConvSSFftAll_dec", 1, {2}, {1000}, 1, {1024}, {1024}, 1, 2},
    {"_joxConvCCFftAll_dec", 1, {9}, {9}, 1, {32}, {32}, 1, 2},
    // (3, 3) and (100, 3): y cut along dimension 0 into 17 blocks of 6, results
    // (8, 5) and finally (6, 5), transforms (8, 8).
    {"_joxConvDDFftAll_dec", 2, {3, 3}, {100, 3}, 17, {8, 8}, {8, 8}, 1, 18},
    {"_joxCorrCCFftAll_dec", 2, {3, 3}, {100, 3}, 17, {8, 8}, {8, 8}, 1, 18},
    // y cut along dimension 0 (blocks of 6 and 4), x along dimension 1 (6, 6,
    // 6 and 2): 2 x 4 block pairs, the last with results (6, 4).
    {"_joxConvZZFftAll_dec", 2, {3, 20}, {10, 3}, 8, {8, 8}, {4, 8}, 2, 16},
    // Both dimensions with two shapes: x cut along dimension 0 into 12, 12, 12
    // and 1 (transforms 16, 16, 16, 8) and along dimension 1 into eight blocks
    // of 24 and one of 8 (transforms 32 and 16): 36 block pairs, four shapes.
    {"_joxConvDDFftAll_dec", 2, {37, 200}, {5, 9}, 36, {32, 16}, {16, 8}, 4, 40},
    {"_joxCorrCCFftAll_dec", 2, {37, 200}, {5, 9}, 36, {32, 16}, {16, 8}, 4, 40},
    // Three dimensions: results (9, 11, 13) padded to multiples of 4.
    {"_joxConvDDFftAll_dec", 3, {5, 6, 7}, {5, 6, 7}, 1, {16, 12, 12}, {16, 12, 12}, 1, 2},
    {"_joxConvCCFftAll_dec", 3, {5, 6, 7}, {5, 6, 7}, 1, {16, 12, 12}, {16, 12, 12}, 1, 2},
    // Four: (5, 9, 4, 1) to even lengths (6, 10, 4, 2); five: unchanged.
    {"_joxConvSSFftAll_dec", 4, {3, 5, 2, 1}, {3, 5, 3, 1}, 1, {2, 4, 10, 6}, {2, 4, 10, 6}, 1,
     2},
    {"_joxCorrZZFftAll_dec", 5, {2, 3, 1, 2, 2}, {3, 1, 2, 2, 1}, 1, {2, 3, 2, 3, 4},
     {2, 3, 2, 3, 4}, 1, 2},
};

TEST(ConvFftPlans, BlocksAndTransformLengths) {
  for (const PlanCase& c : kPlans) {
    const Kernel& k = kernel(c.kernel);
    const Problem p = dense_problem(k.correlation, c.dims, c.xshape, c.yshape);
    Operands o;
    {
      RecordFourierCalls recorder;
      ASSERT_EQ(run_dense(k, p, &o), 0) << c.kernel;
      const FourierLog& log = recorder.log();
      // One backward transform per block pair, on the descriptor of the
      // pair's transform lengths.
      const auto backward = lengths_of(log, "backward");
      ASSERT_EQ(static_cast<int>(backward.size()), c.blocks) << c.kernel << " " << c.xshape[0];
      EXPECT_EQ(log.count("forward"), c.forwards) << c.kernel;
      EXPECT_EQ(backward.front(), c.first_lengths) << c.kernel;
      EXPECT_EQ(backward.back(), c.last_lengths) << c.kernel;
      // One descriptor per shape, made at its first use, released once.
      auto created = lengths_of(log, "create");
      EXPECT_EQ(static_cast<int>(created.size()), c.shapes) << c.kernel;
      std::vector<std::vector<int64_t>> first_uses;
      for (const auto& l : backward)
        if (std::find(first_uses.begin(), first_uses.end(), l) == first_uses.end())
          first_uses.push_back(l);
      EXPECT_EQ(created, first_uses) << c.kernel;
      EXPECT_EQ(log.count("commit"), c.shapes) << c.kernel;
      EXPECT_EQ(log.count("free"), c.shapes) << c.kernel;
      EXPECT_EQ(log.live, 0);
    }
    // The blocked sum is the full result to rounding.
    Accuracy accuracy;
    const std::vector<unsigned char> before(o.z.all_bytes().size(), 0xA5);
    check_outputs(k, p, o, before, &accuracy, 8);
  }
}

// Many full blocks of a short transform in one dimension go through one
// descriptor of many transforms (8192 points' worth, 64 to 512 of them) with
// the rest one at a time; complex blocks only up to 32 points. The results
// are those of the blocked sum to rounding, and every descriptor made is
// released.
TEST(ConvFftPlans, ShortBlocksRunInBatches) {
  struct Case {
    std::vector<int32_t> xshape, yshape;
    int line_blocks;  // full blocks after the first, the last block apart
    int64_t lp;
    int real_batch, complex_batch;  // transforms per batch, 0 for none
  };
  const Case cases[] = {
      // 3 and 4000: blocks of 6, 667 of them, transforms of 8 (the last block
      // of 4 as well): 512 to a batch.
      {{3}, {4000}, 665, 8, 512, 512},
      // 4000 and 3, x cut instead.
      {{4000}, {3}, 665, 8, 512, 512},
      // 20 and 8000: blocks of 45, 178 of them, transforms of 64: 128 to a
      // batch of real data, complex data one at a time.
      {{20}, {8000}, 176, 64, 128, 0},
      // 10 and 3000: blocks of 23, 131 of them, transforms of 32: 256 to a
      // batch, more than there are, so none.
      {{10}, {3000}, 129, 32, 0, 0},
  };
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.method == Method::FftAll; })) {
    for (const Case& c : cases) {
      const Problem p = dense_problem(k.correlation, 1, c.xshape, c.yshape);
      const int batch = k.pair_traits().complex ? c.complex_batch : c.real_batch;
      const int batches = batch > 0 ? c.line_blocks / batch : 0;
      Operands o;
      {
        RecordFourierCalls recorder;
        ASSERT_EQ(run_dense(k, p, &o), 0) << k.name;
        const FourierLog& log = recorder.log();
        // The first and the last block, the batches and the blocks left over.
        EXPECT_EQ(log.count("backward"), 2 + batches + (c.line_blocks - batches * batch))
            << k.name << " " << c.yshape[0];
        std::vector<int64_t> counts;
        for (const FourierEvent& e : log.events)
          if (e.call == "set_value" && e.parameter == 7) counts.push_back(e.integer);
        EXPECT_EQ(counts, batches > 0 ? std::vector<int64_t>{batch} : std::vector<int64_t>{})
            << k.name;
        for (const auto& l : lengths_of(log, "create")) EXPECT_EQ(l, std::vector<int64_t>{c.lp});
        EXPECT_EQ(log.count("create"), batches > 0 ? 2 : 1) << k.name;
        EXPECT_EQ(log.count("free"), log.count("create")) << k.name;
        EXPECT_EQ(log.live, 0);
      }
      Accuracy accuracy;
      const std::vector<unsigned char> before(o.z.all_bytes().size(), 0xA5);
      check_outputs(k, p, o, before, &accuracy, 8);
    }
  }
}

// The at-th call of `call` fails: the kernel gives -2800 and leaves z as it
// was; only releases follow the failed call, one for every descriptor made
// (a failed creation made none), and none is left.
void expect_failure_handled(const Kernel& k, const Problem& p, const char* call, int at,
                            const char* what) {
  RecordFourierCalls recorder(call, at);
  std::mt19937_64 rng(1);
  Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
  const std::vector<unsigned char> before = o.z.all_bytes();
  const std::string where = std::string(k.name) + " " + what + " " + call + " " + std::to_string(at);
  EXPECT_EQ(run(k, p, o.x.data(), o.y.data(), o.z.data()), -2800) << where;
  EXPECT_EQ(o.z.all_bytes(), before) << where;
  const FourierLog& log = recorder.log();
  EXPECT_EQ(log.live, 0) << where;
  size_t failed = 0, seen = 0;
  for (size_t i = 0; i < log.events.size(); ++i)
    if (log.events[i].call == call && ++seen == static_cast<size_t>(at)) failed = i;
  for (size_t i = failed + 1; i < log.events.size(); ++i) EXPECT_EQ(log.events[i].call, "free") << where;
  EXPECT_EQ(log.count("create"), log.count("free") + (std::string(call) == "create")) << where;
}

// A failure of any Fourier call around a batch of blocks: -2800, every
// descriptor released, nothing but releases after the failure, z untouched.
TEST(ConvFftPlans, EveryFourierCallAroundABatchCanFail) {
  const char* calls[] = {"create", "set_value", "commit", "forward", "backward", "free"};
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.method == Method::FftAll; })) {
    // 3 and 3200: blocks of 6 on transforms of 8, one batch of 512 and 20
    // left over, the last block of 2 on a transform of 4.
    const Problem p = dense_problem(k.correlation, 1, {3}, {3200});
    for (const char* call : calls) {
      int most = 0;
      {
        RecordFourierCalls counting;
        ASSERT_EQ(run_dense(k, p), 0);
        most = counting.log().count(call);
      }
      for (int at = 1; at <= most; ++at) expect_failure_handled(k, p, call, at, "batch");
    }
  }
}

// The calls of a call of one block pair, in order: real transforms in one
// and two dimensions with results in a second array and the spectrum stored
// as complex values, complex ones otherwise; the backward scale 1/P.
TEST(ConvFftPlans, CallSequenceOfABlockPair) {
  struct Case {
    const char* kernel;
    int32_t dims;
    int32_t precision, domain;
    std::vector<std::string> calls;
    std::vector<int32_t> parameters;
  };
  const std::vector<std::string> real_calls = {"create",    "set_value", "set_value", "set_value",
                                               "set_value", "commit",    "forward",   "forward",
                                               "backward",  "free"};
  const std::vector<std::string> complex_calls = {"create",  "set_value", "commit", "forward",
                                                  "forward", "backward",  "free"};
  const Case cases[] = {
      {"_joxConvDDFftAll_dec", 2, 36, 33, real_calls, {11, 21, 10, 5}},
      {"_joxCorrSDFftAll_dec", 1, 36, 33, real_calls, {11, 21, 10, 5}},
      {"_joxConvSSFftAll_dec", 2, 35, 33, real_calls, {11, 21, 10, 5}},
      {"_joxConvSSFftAll_dec", 3, 35, 32, complex_calls, {5}},
      {"_joxCorrDDFftAll_dec", 3, 36, 32, complex_calls, {5}},
      {"_joxConvCCFftAll_dec", 2, 35, 32, complex_calls, {5}},
      {"_joxConvCZFftAll_dec", 1, 36, 32, complex_calls, {5}},
      {"_joxCorrZZFftAll_dec", 2, 36, 32, complex_calls, {5}},
  };
  for (const Case& c : cases) {
    const Kernel& k = kernel(c.kernel);
    const Problem p = c.dims == 1   ? dense_problem(k.correlation, 1, {3}, {4})
                      : c.dims == 2 ? dense_problem(k.correlation, 2, {3, 2}, {4, 3})
                                    : dense_problem(k.correlation, 3, {3, 2, 2}, {2, 2, 3});
    RecordFourierCalls recorder;
    ASSERT_EQ(run_dense(k, p), 0) << c.kernel;
    const FourierLog& log = recorder.log();
    std::vector<std::string> calls;
    std::vector<int32_t> parameters;
    for (const FourierEvent& e : log.events) {
      calls.push_back(e.call);
      if (e.call == "set_value") parameters.push_back(e.parameter);
    }
    EXPECT_EQ(calls, c.calls) << c.kernel;
    EXPECT_EQ(parameters, c.parameters) << c.kernel;
    const FourierEvent& create = log.events.front();
    EXPECT_EQ(create.precision, c.precision) << c.kernel;
    EXPECT_EQ(create.domain, c.domain) << c.kernel;
    int64_t points = 1;
    for (int64_t n : create.lengths) points *= n;
    for (const FourierEvent& e : log.events) {
      if (e.call != "set_value") continue;
      const int64_t expected = e.parameter == 11 ? 44 : e.parameter == 21 ? 57 : 39;
      if (e.parameter == 5) {
        EXPECT_EQ(e.real, 1.0 / static_cast<double>(points));
      } else {
        EXPECT_EQ(e.integer, expected) << e.parameter;
      }
    }
    // Lengths slowest dimension first: (4 + 3 - 1, 2 + 3 - 1) in two dimensions
    // are (4, 8); three dimensions pad to multiples of 4.
    const std::vector<int64_t> lengths = c.dims == 1   ? std::vector<int64_t>{8}
                                         : c.dims == 2 ? std::vector<int64_t>{4, 8}
                                                       : std::vector<int64_t>{4, 4, 4};
    EXPECT_EQ(create.lengths, lengths) << c.kernel;
  }
}

// A failure of any Fourier call, in any block pair: -2800, every descriptor
// released, nothing but releases called after the failure, z as it was.
TEST(ConvFftPlans, EveryFourierCallCanFail) {
  const char* calls[] = {"create", "set_value", "commit", "forward", "backward", "free"};
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.method == Method::FftAll; })) {
    for (int32_t dims : {1, 3}) {
      // One dimension is blocked in three block pairs (y in 6, 6 and 1, on
      // transforms of 8, 8 and 4: two descriptors); three are one piece.
      const Problem p = dims == 1 ? dense_problem(k.correlation, 1, {3}, {13})
                                  : dense_problem(k.correlation, 3, {2, 2, 1}, {2, 1, 2});
      int most = 0;
      {
        RecordFourierCalls counting;
        ASSERT_EQ(run_dense(k, p), 0);
        ASSERT_EQ(counting.log().count("backward"), dims == 1 ? 3 : 1) << k.name;
        ASSERT_EQ(counting.log().count("create"), dims == 1 ? 2 : 1) << k.name;
      }
      for (const char* call : calls) {
        {
          RecordFourierCalls counting;
          run_dense(k, p);
          most = counting.log().count(call);
        }
        for (int at = 1; at <= most; ++at)
          expect_failure_handled(k, p, call, at, dims == 1 ? "dims 1" : "dims 3");
      }
    }
  }
}

}  // namespace
