// One built spec used by eight threads at once, each with its own destination
// and work buffer (or none): every thread gets the single-thread bits. Run
// under ThreadSanitizer too: the transforms only read the spec.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

// Specs of the orders whose sine tables are computed once per process,
// built by eight threads at once before any other spec of those orders in
// this process: every spec gets the single-thread tables (ThreadSanitizer
// sees the first build of each table race with its readers, if it does).
TEST(SigprocThreads, FirstSpecsOfAnOrderBuiltAtOnce) {
  constexpr int kThreads = 8;
  const std::vector<int> orders = {12, 13, 14, 15, 17, 18};
  std::vector<std::vector<std::vector<double>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < orders.size(); ++i) {
        // Half the threads go up the orders, half down, so that first
        // builds of one order meet.
        const int order = orders[t % 2 ? i : orders.size() - 1 - i];
        std::vector<double> table((size_t{1} << order) / 4 + 8);
        sigp_dQuarterSineBuild(order, table.data());
        table.resize((size_t{1} << order) / 4 + 1);
        got[t].push_back(table);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < orders.size(); ++i) {
      const int order = orders[t % 2 ? i : orders.size() - 1 - i];
      std::vector<double> want((size_t{1} << order) / 4 + 1);
      sigp_QuarterSineCompute(order, want.data());
      EXPECT_TRUE(same_bits(got[t][i], want)) << "thread " << t << " order " << order;
    }
  }
}

template <typename T>
void shared_spec(int order) {
  const int64_t N = int64_t{1} << order;
  SpecHolder<T> spec(order, 2);
  ASSERT_EQ(spec.status(), 0);
  int32_t work_bytes = 0;
  SpecOf<T>::buffer(spec.get(), &work_bytes);
  const auto x = random_values<T>(N, 8 + order);
  std::vector<T> forward(N), inverse(N);
  ASSERT_EQ(SpecOf<T>::forward(x.data(), forward.data(), spec.get(), nullptr), 0);
  ASSERT_EQ(SpecOf<T>::inverse(forward.data(), inverse.data(), spec.get(), nullptr), 0);
  constexpr int kThreads = 8;
  std::vector<std::vector<T>> fwd(kThreads, std::vector<T>(N)), inv(kThreads, std::vector<T>(N));
  std::vector<std::vector<uint8_t>> work(kThreads, std::vector<uint8_t>(static_cast<size_t>(work_bytes) + 1));
  std::vector<int32_t> status(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Half the threads pass their own work buffer, half let each call allocate one.
      void* w = (t % 2 && work_bytes > 0) ? work[t].data() : nullptr;
      for (int repeat = 0; repeat < 3; ++repeat) {
        int32_t s = SpecOf<T>::forward(x.data(), fwd[t].data(), spec.get(), w);
        if (s == 0) s = SpecOf<T>::inverse(fwd[t].data(), inv[t].data(), spec.get(), w);
        status[t] = s;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(status[t], 0);
    EXPECT_TRUE(same_bits(fwd[t], forward)) << "thread " << t << " order " << order;
    EXPECT_TRUE(same_bits(inv[t], inverse)) << "thread " << t << " order " << order;
  }
}

TEST(SigprocThreads, SharedFloatSpec) {
  for (int order : {4, 6, 10, 16, 20}) shared_spec<float>(order);
}
TEST(SigprocThreads, SharedDoubleSpec) {
  for (int order : {5, 6, 10, 16, 19}) shared_spec<double>(order);
}

// Convolutions run at once on different outputs.
TEST(SigprocThreads, ConcurrentConvolutions) {
  const auto a = random_values<double>(20000, 1), b = random_values<double>(300, 2);
  std::vector<double> want(a.size() + b.size() - 1);
  ASSERT_EQ(sigp_dConvolve(a.data(), 20000, b.data(), 300, want.data()), 0);
  std::vector<std::vector<double>> got(8, std::vector<double>(want.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] { sigp_dConvolve(a.data(), 20000, b.data(), 300, got[t].data()); });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(same_bits(got[t], want));
}

// The first convolutions of an order, started at once: every thread may
// build the order's spec, one is kept, and every result has the bits of a
// later convolution on the kept spec.
TEST(SigprocThreads, ConcurrentFirstConvolutionsOfAnOrder) {
  const auto a = random_values<float>(3000, 3), b = random_values<float>(1001, 4);
  const size_t n = a.size() + b.size() - 1;
  std::vector<std::vector<float>> got(8, std::vector<float>(n));
  std::vector<int32_t> status(8, -1);
  std::atomic<int> waiting{8};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      status[t] = sigp_sConvolve(a.data(), 3000, b.data(), 1001, got[t].data());
    });
  }
  for (auto& th : threads) th.join();
  std::vector<float> want(n);
  ASSERT_EQ(sigp_sConvolve(a.data(), 3000, b.data(), 1001, want.data()), 0);
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(status[t], 0) << t;
    EXPECT_TRUE(same_bits(got[t], want)) << t;
  }
}

}  // namespace
