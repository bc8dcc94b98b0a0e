// Concurrent use of the library as callers use it: several threads at once,
// each with streams, tasks, a vector-math mode and error callback, and an
// abstract stream with its refill callback of its own; one spline task read
// by every thread at once; and a threading table on real threads. Every thread's results are compared bit
// for bit with the same work done on one thread. Registration of
// generators from several threads at once hands out distinct ids and loses
// none. The library's two spin locks let a holder that shares its processor
// with many waiters finish. Built and run under ThreadSanitizer as well
// (`make test-tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include <chrono>

#include "qor_conv.h"
#include "qor_df.h"
#include "qor_rng.h"
#include "qor_ss.h"
#include "qor_vm.h"
#include "service/loader.h"
#include "stats/rng/rng_internal.h"
#include "threading_tables.h"

namespace {

constexpr int kThreads = 8;

// Runs work(t) for t = 0 .. threads-1 on threads of their own, all released
// at once.
void on_threads(int threads, const std::function<void(int)>& work) {
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      work(t);
    });
  }
  for (auto& th : pool) th.join();
}

// Appends the bytes of n values to a record.
template <typename T>
void record(std::vector<uint8_t>& out, const T* values, size_t n) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  out.insert(out.end(), bytes, bytes + n * sizeof(T));
}
template <typename T>
void record(std::vector<uint8_t>& out, const std::vector<T>& values) {
  record(out, values.data(), values.size());
}
void record_status(std::vector<uint8_t>& out, int32_t status) { record(out, &status, 1); }

// ---- Streams ----------------------------------------------------------------------------------
// One caller's work on streams of its own: every kind of generator, the
// distributions with per-stream caches (Gaussian pairs, gamma candidates,
// the discrete set-ups, leftover words), copies, images, leapfrog and
// skip-ahead, and Sobol streams whose direction numbers are shared by key.
std::vector<uint8_t> stream_work(uint32_t seed) {
  std::vector<uint8_t> out;
  const uint32_t seeds[6] = {seed, seed + 1, seed + 2, seed + 3, seed + 4, seed + 5};
  const int32_t ids[] = {JOX_BRNG_MCG31M1, JOX_BRNG_R250, JOX_BRNG_MRG32K3A, JOX_BRNG_MCG59,
                         JOX_BRNG_WH + int32_t(seed % 273), JOX_BRNG_MT19937, JOX_BRNG_MT2203 + int32_t(seed % 64),
                         JOX_BRNG_SFMT19937};
  for (int32_t id : ids) {
    JoxStream* s = nullptr;
    record_status(out, __joxNewStreamEx(&s, id, 6, seeds));
    std::vector<double> d(777);
    std::vector<float> f(333);
    std::vector<int32_t> k(555);
    std::vector<uint32_t> bits(64);
    record_status(out, _joxdRngGaussian(1, s, 777, d.data(), 1.0, 2.0));
    record(out, d);
    record_status(out, _joxsRngGamma(0, s, 333, f.data(), 3.5f, 0.0f, 1.0f));
    record(out, f);
    record_status(out, _joxdRngBeta(0, s, 777, d.data(), 0.3, 0.4, 0.0, 1.0));
    record(out, d);
    record_status(out, _joxiRngPoisson(0, s, 555, k.data(), 250.5));
    record(out, k);
    record_status(out, _joxiRngBinomial(0, s, 555, k.data(), 1000, 0.25));
    record(out, k);
    record_status(out, _joxiRngHypergeometric(0, s, 555, k.data(), 5000, 800, 1500));
    record(out, k);
    record_status(out, _joxiRngNegbinomial(0, s, 555, k.data(), 300.0, 0.4));
    record(out, k);
    record_status(out, _joxiRngUniformBits32(0, s, 37, bits.data()));
    record(out, bits.data(), 37);
    // The copy and the reloaded stream continue the stream's sequence.
    JoxStream* copy = nullptr;
    record_status(out, __joxCopyStream(&copy, s));
    std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(s)));
    record_status(out, __joxSaveStreamM(s, image.data()));
    JoxStream* loaded = nullptr;
    record_status(out, __joxLoadStreamM(&loaded, image.data()));
    for (JoxStream* t : {s, copy, loaded}) {
      record_status(out, _joxiRngPoisson(0, t, 100, k.data(), 250.5));
      record(out, k.data(), 100);
      record_status(out, _joxdRngGaussian(1, t, 101, d.data(), 0.0, 1.0));
      record(out, d.data(), 101);
    }
    // Leapfrog and skip-ahead where the generator has them.
    record_status(out, __joxLeapfrogStream(copy, 1, 3));
    record_status(out, __joxSkipAheadStream(loaded, 1000 + seed));
    for (JoxStream* t : {copy, loaded}) {
      record_status(out, _joxdRngUniform(0, t, 64, d.data(), 0.0, 1.0));
      record(out, d.data(), 64);
    }
    __joxDeleteStream(&loaded);
    __joxDeleteStream(&copy);
    __joxDeleteStream(&s);
  }
  // Sobol streams of the caller's direction numbers (kind 4): block 9 is
  // shared by key between a stream and its copies.
  std::vector<uint32_t> sobol = {5, 1, 4};
  for (uint32_t j = 0; j < 5; ++j)
    for (uint32_t c = 0; c < 32; ++c) sobol.push_back((0x80000000u >> c) ^ (j == 0 ? 0u : (seed + j) * 2654435761u * (c + 1)));
  JoxStream* q = nullptr;
  record_status(out, __joxNewStreamEx(&q, JOX_BRNG_SOBOL, int32_t(sobol.size()), sobol.data()));
  JoxStream* qc = nullptr;
  record_status(out, __joxCopyStream(&qc, q));
  std::vector<uint32_t> words(500);
  for (JoxStream* t : {q, qc}) {
    record_status(out, __joxiBRngSobol(t, 500, words.data()));
    record(out, words);
  }
  __joxDeleteStream(&qc);
  __joxDeleteStream(&q);
  return out;
}

TEST(Concurrency, StreamsOfTheirOwnOnEveryThread) {
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) alone[t] = stream_work(1000 + 17 * t);
  on_threads(kThreads, [&](int t) { together[t] = stream_work(1000 + 17 * t); });
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_FALSE(alone[t].empty());
    EXPECT_EQ(together[t], alone[t]) << "thread " << t;
  }
}

// ---- Vector-math modes --------------------------------------------------------------------
// One caller's work under a mode of its own: kernels of each accuracy, with
// special arguments that report statuses, the thread's status and mode read
// back after each call.
std::vector<uint8_t> vm_work(int t) {
  std::vector<uint8_t> out;
  const uint32_t accuracy[3] = {ZAM_LA, ZAM_HA, ZAM_EP};
  const uint32_t denormals = t % 2 == 0 ? ZAM_DENORMALS_KEEP : ZAM_DENORMALS_FLUSH;
  _zamSetMode(accuracy[t % 3] | ZAM_ERRMODE_IGNORE | denormals);
  _zamClearErrStatus();
  std::vector<double> a(300), r(300);
  std::vector<float> af(300), rf(300);
  for (int i = 0; i < 300; ++i) {
    a[i] = (i - 150) * 0.37 + t;
    af[i] = float(a[i]) * 0.25f;
  }
  a[7] = 0.0;    // ln 0: singularity
  a[8] = -1.0;   // ln -1: domain
  a[9] = 1e-310;  // a subnormal argument
  _zamdLn(300, a.data(), r.data());
  record(out, r);
  record_status(out, _zamGetErrStatus());
  _zamdExp(300, a.data(), r.data());
  record(out, r);
  record_status(out, _zamGetErrStatus());
  _zamsSin(300, af.data(), rf.data());
  record(out, rf);
  _zamsErfInv(300, af.data(), rf.data());
  record(out, rf);
  record_status(out, _zamGetErrStatus());
  const uint32_t mode = _zamGetMode();
  record(out, &mode, 1);
  return out;
}

TEST(Concurrency, VectorMathModesOfTheirOwnOnEveryThread) {
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  // Each reference on a fresh thread, so that it starts from the default mode.
  for (int t = 0; t < kThreads; ++t) std::thread([&, t] { alone[t] = vm_work(t); }).join();
  on_threads(kThreads, [&](int t) { together[t] = vm_work(t); });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << "thread " << t;
  EXPECT_NE(alone[0], alone[1]);
}

// ---- Vector-math error callbacks ----------------------------------------------------------
// Each caller installs a callback of its own; a report must reach the
// callback of the thread whose call found it, on that thread, and a result
// the callback rewrites must land in that thread's output alone.
struct VmReport {
  int32_t thread, status, index;
  double arg1;
};
thread_local int t_caller = -1;
thread_local std::vector<VmReport> t_reports;
int keep_result(ZamErrorContext* context) {
  t_reports.push_back({t_caller, context->status, context->index, context->arg1});
  return 0;
}
int mark_result(ZamErrorContext* context) {
  t_reports.push_back({t_caller, context->status, context->index, context->arg1});
  context->res1 = -1000.0 - context->index;
  return 0;
}

// ln of x_i = (i - 10 - t) / 2 for i = 0 .. 63: the arguments below zero
// report a domain error, the zero at i = 10 + t a singularity, in index order.
std::vector<VmReport> expected_ln_reports(int t) {
  std::vector<VmReport> expected;
  for (int i = 0; i <= 10 + t; ++i)
    expected.push_back({t, i < 10 + t ? ZAM_STATUS_ERRDOM : ZAM_STATUS_SING, i, (i - 10 - t) * 0.5});
  return expected;
}

std::vector<uint8_t> vm_callback_work(int t) {
  t_caller = t;
  t_reports.clear();
  _zamSetMode(ZAM_HA | ZAM_ERRMODE_CALLBACK);
  _zamSetErrorCallBack(t % 2 == 0 ? keep_result : mark_result);
  std::vector<double> a(64), r(64);
  std::vector<float> af(64), rf(64);
  for (int i = 0; i < 64; ++i) {
    a[i] = (i - 10 - t) * 0.5;
    af[i] = float(a[i]);
  }
  _zamdLn(64, a.data(), r.data());
  const std::vector<VmReport> double_reports = t_reports;
  t_reports.clear();
  _zamsLn(64, af.data(), rf.data());
  const std::vector<VmReport> float_reports = t_reports;
  const std::vector<VmReport> expected = expected_ln_reports(t);
  auto same = [](const std::vector<VmReport>& x, const std::vector<VmReport>& y) {
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k)
      if (x[k].thread != y[k].thread || x[k].status != y[k].status || x[k].index != y[k].index ||
          x[k].arg1 != y[k].arg1)
        return false;
    return true;
  };
  EXPECT_TRUE(same(double_reports, expected)) << "thread " << t << ", double: " << double_reports.size();
  EXPECT_TRUE(same(float_reports, expected)) << "thread " << t << ", float: " << float_reports.size();
  for (int i = 0; i <= 10 + t; ++i) {
    if (t % 2 == 1) {
      EXPECT_EQ(r[i], -1000.0 - i) << "thread " << t << ", element " << i;
      EXPECT_EQ(rf[i], float(-1000.0 - i)) << "thread " << t << ", element " << i;
    } else if (i < 10 + t) {
      EXPECT_TRUE(std::isnan(r[i]) && std::isnan(rf[i])) << "thread " << t << ", element " << i;
    } else {
      EXPECT_TRUE(r[i] == -INFINITY && rf[i] == -INFINITY) << "thread " << t;
    }
  }
  std::vector<uint8_t> out;
  record(out, r);
  record(out, rf);
  record_status(out, _zamGetErrStatus());
  _zamClearErrorCallBack();
  return out;
}

TEST(Concurrency, VectorMathCallbacksOfTheirOwnOnEveryThread) {
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) std::thread([&, t] { alone[t] = vm_callback_work(t); }).join();
  on_threads(kThreads, [&](int t) { together[t] = vm_callback_work(t); });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << "thread " << t;
}

// ---- Abstract streams ----------------------------------------------------------------------
// Each caller's abstract stream is refilled by its callback from a sequence
// of its own: number k of thread t is (t 2^16 + k + 1/2) 2^-24, so that the
// uniforms on [0, 1) drawn from it are those numbers, in order, from the
// first.
thread_local uint32_t t_served = 0;
thread_local int t_refills = 0;
double abstract_number(int t, uint32_t k) { return (double(uint32_t(t) << 16) + k + 0.5) * 0x1p-24; }
int32_t refill_own(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t* nmax, int32_t* idx) {
  auto* v = static_cast<double*>(buffer);
  for (int32_t j = 0; j < *nmax; ++j) v[(*idx + j) % *n] = abstract_number(t_caller, t_served++);
  ++t_refills;
  return *nmax;
}

std::vector<uint8_t> abstract_work(int t) {
  t_caller = t;
  t_served = 0;
  t_refills = 0;
  constexpr int32_t kBuffer = 64;
  // A new stream has nothing unread: its first draw calls the callback, so
  // what the buffer holds now is never served.
  std::vector<double> buffer(kBuffer, 0.75);
  JoxStream* s = nullptr;
  std::vector<uint8_t> out;
  EXPECT_EQ(__joxdNewAbstractStream(&s, kBuffer, buffer.data(), 0.0, 1.0, refill_own), 0);
  std::vector<double> u(1000), g(999);
  EXPECT_EQ(_joxdRngUniform(0, s, 1000, u.data(), 0.0, 1.0), 0);
  for (uint32_t k = 0; k < 1000; ++k) EXPECT_EQ(u[k], abstract_number(t, k)) << "thread " << t << ", k " << k;
  EXPECT_GE(t_refills, 15);
  record_status(out, _joxdRngGaussian(0, s, 999, g.data(), 1.0, 3.0));
  record(out, g);
  record_status(out, _joxdRngExponential(0, s, 999, g.data(), 0.0, 2.0));
  record(out, g);
  record(out, &t_served, 1);
  __joxDeleteStream(&s);
  return out;
}

TEST(Concurrency, AbstractStreamsWithCallbacksOfTheirOwnOnEveryThread) {
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) std::thread([&, t] { alone[t] = abstract_work(t); }).join();
  on_threads(kThreads, [&](int t) { together[t] = abstract_work(t); });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << "thread " << t;
  EXPECT_NE(alone[0], alone[1]);
}

// ---- One data-fitting task read by many threads ---------------------------------------------
// Interpolation and integration only read a task: any number of them may
// use one task at once. One double and one float natural cubic spline,
// built once, are evaluated and integrated by eight threads at the same
// time, each at sites of its own; each thread's bits are those of the same
// calls made alone. The float task's sites are also integrated by pairs.
template <typename Real>
struct SharedSpline {
  static constexpr int64_t kNx = 2000;
  std::vector<Real> x, y, coeff;
  DfTask* task = nullptr;
  SharedSpline() : x(kNx), y(kNx), coeff(4 * (kNx - 1)) {
    for (int64_t i = 0; i < kNx; ++i) {
      x[i] = Real(i) + Real(0.25) * Real(i % 3);
      y[i] = Real(std::sin(0.01 * double(i)) * 100.0);
    }
    if constexpr (sizeof(Real) == 8) {
      EXPECT_EQ(qor_df_kernel_dNewTask1D(&task, kNx, x.data(), QOR_DF_HINT_NONE, 1, y.data(), QOR_DF_HINT_NONE, 1), 0);
      EXPECT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_CUBIC, QOR_DF_TYPE_NATURAL, QOR_DF_BC_FREE_END,
                                              nullptr, QOR_DF_IC_NONE, nullptr, coeff.data(), QOR_DF_HINT_NONE),
                0);
      EXPECT_EQ(qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr), 0);
    } else {
      EXPECT_EQ(qor_df_kernel_sNewTask1D(&task, kNx, x.data(), QOR_DF_HINT_NONE, 1, y.data(), QOR_DF_HINT_NONE, 1), 0);
      EXPECT_EQ(qor_df_kernel_sEditPPSpline1D(task, QOR_DF_ORDER_CUBIC, QOR_DF_TYPE_NATURAL, QOR_DF_BC_FREE_END,
                                              nullptr, QOR_DF_IC_NONE, nullptr, coeff.data(), QOR_DF_HINT_NONE),
                0);
      EXPECT_EQ(qor_df_kernel_sDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr), 0);
    }
  }
  ~SharedSpline() { qor_df_kernel_DeleteTask(&task); }

  std::vector<uint8_t> read(int t) const {
    constexpr int64_t kSites = 3000, kPairs = 200;
    std::vector<Real> sites(kSites), result(3 * kSites), left(kPairs), right(kPairs), integral(kPairs);
    std::vector<int64_t> cells(kSites);
    for (int64_t k = 0; k < kSites; ++k) sites[k] = Real(std::fmod(double(k) * (7.31 + t), double(kNx + 10)) - 5.0);
    for (int64_t k = 0; k < kPairs; ++k) {
      left[k] = sites[k];
      right[k] = sites[kSites - 1 - k];
    }
    const int64_t wanted[3] = {1, 1, 1};
    std::vector<uint8_t> out;
    if constexpr (sizeof(Real) == 8) {
      record_status(out, qor_df_kernel_dDFInterpolate1D(task, QOR_DF_INTERP_WRITE_CELLS, 0, kSites, sites.data(),
                                                        QOR_DF_HINT_NONE, 3, wanted, nullptr, result.data(),
                                                        QOR_DF_INTERP_BY_SITE, cells.data(), nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr));
      record_status(out, qor_df_kernel_dDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, kPairs, left.data(),
                                                      QOR_DF_HINT_NONE, right.data(), QOR_DF_HINT_NONE, nullptr,
                                                      nullptr, integral.data(), QOR_DF_INTEGRAL_BY_PAIR, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr));
    } else {
      record_status(out, qor_df_kernel_sDFInterpolate1D(task, QOR_DF_INTERP_WRITE_CELLS, 0, kSites, sites.data(),
                                                        QOR_DF_HINT_NONE, 3, wanted, nullptr, result.data(),
                                                        QOR_DF_INTERP_BY_SITE, cells.data(), nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr));
      record_status(out, qor_df_kernel_sDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, kPairs, left.data(),
                                                      QOR_DF_HINT_NONE, right.data(), QOR_DF_HINT_NONE, nullptr,
                                                      nullptr, integral.data(), QOR_DF_INTEGRAL_BY_PAIR, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr));
    }
    // A site inside the partition lies in the cell its point bounds.
    for (int64_t k = 0; k < kSites; ++k)
      if (sites[k] >= x[0] && sites[k] < x[kNx - 1]) {
        const int64_t c = cells[k];
        EXPECT_TRUE(c >= 1 && c < kNx && x[c - 1] <= sites[k] && sites[k] < x[c]) << "site " << k;
      }
    record(out, result);
    record(out, cells);
    record(out, integral);
    return out;
  }
};

template <typename Real>
void shared_task_read_by_every_thread() {
  const SharedSpline<Real> spline;
  ASSERT_NE(spline.task, nullptr);
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) alone[t] = spline.read(t);
  on_threads(kThreads, [&](int t) { together[t] = spline.read(t); });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << "thread " << t;
  EXPECT_NE(alone[0], alone[1]);
}

TEST(Concurrency, OneDoubleSplineTaskReadByEveryThreadAtOnce) { shared_task_read_by_every_thread<double>(); }
TEST(Concurrency, OneFloatSplineTaskReadByEveryThreadAtOnce) { shared_task_read_by_every_thread<float>(); }

// ---- One convolution task executed by every thread at once ---------------------------------
// A direct and a Fourier task, each executed once before the threads start,
// then by every thread with an operand of its own, several times. Small
// integers make the direct sums exact; each thread's results and statuses
// must be those of the same work done on one thread.
struct SharedConvolution {
  static constexpr int32_t kX = 300, kY = 257, kZ = kX + kY - 1;
  JoxConvTask* direct = nullptr;
  JoxConvTask* fourier = nullptr;
  std::vector<double> x = std::vector<double>(kX);
  SharedConvolution() {
    for (int32_t i = 0; i < kX; ++i) x[i] = double(i % 7) - 3.0;
    const int32_t xs = kX, ys = kY, zs = kZ;
    __joxNewTask(&direct, JOX_CC_KIND_CONVOLUTION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
                 JOX_CC_PRECISION_DOUBLE, 1, &xs, &ys, &zs);
    __joxNewTask(&fourier, JOX_CC_KIND_CONVOLUTION, 0, JOX_CC_MODE_FFT, JOX_CC_DATA_REAL,
                 JOX_CC_PRECISION_DOUBLE, 1, &xs, &ys, &zs);
  }
  ~SharedConvolution() {
    __joxDeleteTask(&direct);
    __joxDeleteTask(&fourier);
  }
  std::vector<double> operand(int t) const {
    std::vector<double> y(kY);
    for (int32_t i = 0; i < kY; ++i) y[i] = double((i * (t + 3)) % 11) - 5.0;
    return y;
  }
  std::vector<uint8_t> run(int t) const {
    std::vector<uint8_t> out;
    const std::vector<double> y = operand(t);
    std::vector<double> z(kZ), exact(kZ, 0.0);
    for (int32_t i = 0; i < kX; ++i)
      for (int32_t j = 0; j < kY; ++j) exact[i + j] += x[i] * y[j];
    for (int round = 0; round < 20; ++round) {
      record_status(out, __joxExec(direct, x.data(), nullptr, y.data(), nullptr, z.data(), nullptr));
      EXPECT_EQ(z, exact) << "thread " << t;
      record(out, z);
      record_status(out, __joxExec(fourier, x.data(), nullptr, y.data(), nullptr, z.data(), nullptr));
      record(out, z);
    }
    return out;
  }
};

TEST(Concurrency, OneConvolutionTaskExecutedByEveryThreadAtOnce) {
  const SharedConvolution conv;
  ASSERT_NE(conv.direct, nullptr);
  ASSERT_NE(conv.fourier, nullptr);
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) alone[t] = conv.run(t);
  on_threads(kThreads, [&](int t) { together[t] = conv.run(t); });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << "thread " << t;
  EXPECT_NE(alone[0], alone[1]);
}

// ---- Summary-statistics tasks on a threading table ---------------------------------------
// One caller's task of its own (double and single), computed through the
// table given, with T threads reported.
std::vector<uint8_t> task_work(int t, const qor_test::ThreadingTable* table) {
  std::vector<uint8_t> out;
  const auto* threading = reinterpret_cast<const ThreadingServiceTable*>(table);
  constexpr int64_t kP = 4, kN = 20000;
  std::vector<double> x(kP * kN);
  uint64_t state = 0x9e3779b97f4a7c15ull * uint64_t(t + 1);
  for (double& v : x) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v = double(state >> 11) * 0x1p-53 * 10.0 - 3.0 + double(t);
  }
  std::vector<float> xf(x.begin(), x.end());
  const int64_t p = kP, n = kN, storage = JOX_SS_OBS_VARIABLE_MAJOR, full = JOX_SS_MATRIX_FULL;
  const int64_t estimates = JOX_SS_MEAN | JOX_SS_RAW2 | JOX_SS_CENTRAL2 | JOX_SS_CENTRAL3 | JOX_SS_CENTRAL4 |
                            JOX_SS_KURTOSIS | JOX_SS_SKEWNESS | JOX_SS_VARIATION | JOX_SS_COVARIANCE |
                            JOX_SS_CORRELATION;
  for (int64_t method : {JOX_SS_METHOD_ONE_PASS, JOX_SS_METHOD_RAW_SUMS}) {
    std::vector<double> mean(kP), raw2(kP), c2(kP), c3(kP), c4(kP), kurt(kP), skew(kP), var(kP), cov(kP * kP),
        cor(kP * kP);
    JoxSSTask* task = nullptr;
    record_status(out, __joxdSSNewTask(&task, &p, &n, &storage, x.data(), nullptr, nullptr, 1));
    __joxdSSEditMoments(task, mean.data(), raw2.data(), nullptr, nullptr, c2.data(), c3.data(), c4.data());
    __joxdSSEditCovCor(task, mean.data(), cov.data(), &full, cor.data(), &full);
    __joxdSSEditTask(task, JOX_SS_ED_VARIATION, var.data());
    __joxdSSEditTask(task, JOX_SS_ED_KURTOSIS, kurt.data());
    __joxdSSEditTask(task, JOX_SS_ED_SKEWNESS, skew.data());
    record_status(out, _joxdSSBasic(task, estimates, method, threading));
    for (const auto* v : {&mean, &raw2, &c2, &c3, &c4, &kurt, &skew, &var, &cov, &cor}) record(out, *v);
    __joxSSDeleteTask(&task);
    std::vector<float> fmean(kP), fc2(kP), fcov(kP * kP);
    record_status(out, __joxsSSNewTask(&task, &p, &n, &storage, xf.data(), nullptr, nullptr, 1));
    __joxsSSEditMoments(task, fmean.data(), nullptr, nullptr, nullptr, fc2.data(), nullptr, nullptr);
    __joxsSSEditCovCor(task, fmean.data(), fcov.data(), &full, nullptr, &full);
    record_status(out, _joxsSSBasic(task, JOX_SS_MEAN | JOX_SS_CENTRAL2 | JOX_SS_COVARIANCE, method, threading));
    for (const auto* v : {&fmean, &fc2, &fcov}) record(out, *v);
    __joxSSDeleteTask(&task);
  }
  return out;
}

TEST(Concurrency, TasksOfTheirOwnOnEveryThreadAndOnAPool) {
  constexpr int kPoolThreads = 4;
  // The pool's workers give the bits of the same split on the calling thread.
  const std::vector<uint8_t> inline_split = task_work(0, qor_test::inline_threading_table(kPoolThreads));
  EXPECT_EQ(task_work(0, qor_test::pool_threading_table(kPoolThreads)), inline_split);
  // Callers on eight threads, half of them through the one pool (whose
  // callers take turns), the others on their own threads.
  std::vector<std::vector<uint8_t>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) alone[t] = task_work(t, qor_test::inline_threading_table(kPoolThreads));
  on_threads(kThreads, [&](int t) {
    together[t] = task_work(t, t % 2 == 0 ? qor_test::pool_threading_table(kPoolThreads)
                                          : qor_test::inline_threading_table(kPoolThreads));
  });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << "thread " << t;
}

// ---- Registration --------------------------------------------------------------------------
// A caller's generator: x <- x + step, the step in the state.
struct OwnState {
  uint32_t x, step;
};
OwnState* own(JoxStream* s) { return reinterpret_cast<OwnState*>(reinterpret_cast<uint8_t*>(s) + 16); }
int32_t own_init(int32_t method, JoxStream* s, int32_t n, const uint32_t* params) {
  if (method != 0) return -2;
  own(s)->x = n > 0 ? params[0] : 1;
  own(s)->step = n > 1 ? params[1] : 1;
  return 0;
}
int32_t own_i(JoxStream* s, int32_t n, uint32_t* r) {
  for (int32_t i = 0; i < n; ++i) r[i] = own(s)->x += own(s)->step;
  return 0;
}
int32_t own_d(JoxStream* s, int32_t n, double* r, double a, double b) {
  for (int32_t i = 0; i < n; ++i) r[i] = a + (b - a) * ((own(s)->x += own(s)->step) * 0x1p-32);
  return 0;
}
int32_t own_s(JoxStream* s, int32_t n, float* r, float a, float b) {
  for (int32_t i = 0; i < n; ++i) r[i] = a + (b - a) * float((own(s)->x += own(s)->step) * 0x1p-32);
  return 0;
}

// Eight threads register 40 generators each while others create and use
// streams of built-in and registered generators and read the registry: every
// registration gets an id of its own, and every registered record is there,
// unchanged, under its id.
TEST(Concurrency, RegistrationFromSeveralThreads) {
  constexpr int kEach = 40;
  const int32_t before = __joxGetNumRegBrngs();
  ASSERT_LE(before + kThreads * kEach, 512);
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::atomic<int> failures{0};
  std::atomic<bool> registering{true};
  std::thread reader([&] {
    while (registering.load()) {
      const int32_t count = __joxGetNumRegBrngs();
      if (count < before || count > 512) ++failures;
      // The newest record is complete once the count shows it.
      JoxBrngProperties props{};
      if (count > before && __joxGetBrngProperties(count << 20, &props) != 0) ++failures;
      if (count > before && props.initStream != &own_init) ++failures;
      JoxStream* s = nullptr;
      uint32_t seed = 5;
      if (__joxNewStreamEx(&s, JOX_BRNG_MT19937, 1, &seed) != 0) ++failures;
      double u[16];
      if (_joxdRngUniform(0, s, 16, u, 0.0, 1.0) != 0) ++failures;
      __joxDeleteStream(&s);
    }
  });
  on_threads(kThreads, [&](int t) {
    for (int i = 0; i < kEach; ++i) {
      // The state size tells the registrations apart.
      const JoxBrngProperties record = {24 + 8 * (t * kEach + i), 2, 1, 4, 32, 0, &own_init, &own_s, &own_d, &own_i};
      const int32_t id = __joxRegisterBrng(&record);
      ids[t].push_back(id);
      // A stream of the new generator works at once on this thread.
      JoxStream* s = nullptr;
      const uint32_t seed[2] = {uint32_t(t), uint32_t(i + 1)};
      if (id <= 0 || __joxNewStreamEx(&s, id, 2, seed) != 0) {
        ++failures;
        continue;
      }
      uint32_t w[3];
      int32_t index = 0, sub = 0;
      const JoxBrngProperties* table = __joxGetBrngBaseOffset(id, &index, &sub);
      if (table[index].iOutput(s, 3, w) != 0 || w[0] != uint32_t(t + i + 1) || w[2] != uint32_t(t + 3 * (i + 1)))
        ++failures;
      __joxDeleteStream(&s);
    }
  });
  registering.store(false);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(__joxGetNumRegBrngs(), before + kThreads * kEach);
  std::set<int32_t> distinct;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const int32_t id = ids[t][size_t(i)];
      distinct.insert(id);
      JoxBrngProperties props{};
      ASSERT_EQ(__joxGetBrngProperties(id, &props), 0) << std::hex << id;
      EXPECT_EQ(props.stateSize, 24 + 8 * (t * kEach + i)) << std::hex << id;
      EXPECT_EQ(id & 0xfffff, 0) << std::hex << id;
      EXPECT_GT(id >> 20, before) << std::hex << id;
      EXPECT_LE(id >> 20, before + kThreads * kEach) << std::hex << id;
    }
  }
  EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
}

// ---- The two spin locks ---------------------------------------------------------------------
// Twenty-four threads share one processor and take a lock in turn; each
// holder sleeps briefly inside the lock. Waiters that only spin on the word
// keep the woken holder from releasing it for long stretches (under the
// thread checker, whose atomic operations the spinners then monopolise, for
// minutes); waiters that give their processor away let the work finish in
// a fraction of a second. A deadline of two minutes stops the work and
// fails the test.
void contend_on_one_processor(void (*acquire)(), void (*release)(), const char* name) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  ASSERT_LT(cpu, CPU_SETSIZE);
  constexpr int kContenders = 24, kRounds = 20;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::atomic<bool> late{false};
  std::atomic<int> inside{0}, overlaps{0};
  long counter = 0;  // touched only under the lock
  on_threads(kContenders, [&](int) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    for (int k = 0; k < kRounds && !late.load(); ++k) {
      acquire();
      if (inside.fetch_add(1) != 0) ++overlaps;
      ++counter;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      inside.fetch_sub(1);
      release();
      if (std::chrono::steady_clock::now() > deadline) late = true;
    }
  });
  EXPECT_FALSE(late.load()) << name << ": waiters kept the holder from running";
  EXPECT_EQ(overlaps.load(), 0) << name;
  EXPECT_EQ(counter, long(kContenders) * kRounds) << name;
}

TEST(Concurrency, SpinLocksLetAHolderWithoutProcessorRun) {
  contend_on_one_processor(qor_serv_lock_acquire, qor_serv_lock_release, "loader lock");
  contend_on_one_processor(__joxLockGlobRODataTable, __joxUnlockGlobRODataTable, "shared table lock");
}

}  // namespace
