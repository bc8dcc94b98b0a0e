// Kernels called from many threads at once: every kernel, direct and FFT, on
// its own problem and operands, gives the bits of a call made alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "random_problems.h"

namespace {

using namespace conv_test;

struct Job {
  Kernel kernel;
  Problem problem;
  Operands operands;
  std::vector<unsigned char> alone;
};

TEST(ConvThreads, EightThreadsGiveTheBitsOfSingleCalls) {
  std::mt19937_64 rng(8);
  std::vector<Job> jobs;
  for (const Kernel& k : kernels()) {
    const int32_t dims = k.multidimensional() ? (k.method == Method::FftAll ? 2 : 3) : 1;
    // Strides of every sign: the kernels' copies of strided operands come
    // from each thread's own heap, and must give the same bits wherever they
    // lie. The direct one-dimensional kernels also get a window of 300
    // against 1000 elements, x every second element and y backwards, which
    // they gather.
    std::vector<Problem> problems = {
        random_problem(rng, k.correlation, dims, Limits{dims == 1 ? 60 : 9, false, !k.nodec})};
    if (k.method == Method::Direct1D) {
      Problem w;
      w.correlation = k.correlation;
      w.xshape[0] = 300;
      w.yshape[0] = 1000;
      w.zshape[0] = 400;
      w.xstride[0] = 2;
      w.ystride[0] = -1;
      w.zstride[0] = 1;
      w.start[0] = k.correlation ? 10 + 1 - 300 : 10;
      w.dec[0] = 1;
      problems.push_back(w);
    }
    for (const Problem& p : problems) {
      Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
      ASSERT_EQ(run(k, p, o.x.data(), o.y.data(), o.z.data()), 0) << describe(k, p);
      jobs.push_back({k, p, std::move(o), {}});
      jobs.back().alone = jobs.back().operands.z.all_bytes();
    }
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  // Each thread has its own outputs, at the offset of the single calls (the
  // grouping of some direct sums follows the operands' addresses); x and y
  // are shared and only read.
  std::vector<std::vector<Operand>> outputs(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (const Job& j : jobs) outputs[t].emplace_back(j.kernel.pair, j.operands.z.size());
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        for (size_t n = 0; n < jobs.size(); ++n) {
          // Threads walk the list from different places.
          const size_t i = (n + static_cast<size_t>(t) * jobs.size() / kThreads) % jobs.size();
          const Job& j = jobs[i];
          Operand& z = outputs[t][i];
          z.fill_bytes(0xA5);
          if (run(j.kernel, j.problem, j.operands.x.data(), j.operands.y.data(), z.data()) != 0 ||
              z.all_bytes() != j.alone)
            ++failures[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
