// Shared helpers of the vector-math kernel tests: bit views,
// a recording error callback, kernel runs, and accuracy sweeps against MPFR.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "tests/support/callback_mode.h"
#include "tests/support/ulp.h"
#include "vm/core/state.h"

namespace vmtest {

using qor_test::bits;
inline constexpr auto& dbits = qor_test::double_from_bits;
inline constexpr auto& fbits = qor_test::float_from_bits;
inline double next_up(double x) { return std::nextafter(x, INFINITY); }
inline double next_down(double x) { return std::nextafter(x, -INFINITY); }
inline float next_up(float x) { return std::nextafter(x, INFINITY); }
inline float next_down(float x) { return std::nextafter(x, -INFINITY); }

// ---- Reports -----------------------------------------------------------------------------
struct Report {
  int32_t status;
  int32_t index;
  double res;
  std::string name;
};

inline std::vector<Report>& reports() {
  static std::vector<Report> log;
  return log;
}
// When set, the callback replaces every reported result with this value.
inline double& replacement() {
  static double value = NAN;
  return value;
}
inline bool& replace_results() {
  static bool on = false;
  return on;
}

inline int recording_callback(ZamErrorContext* context) {
  reports().push_back({context->status, context->index, context->res1, context->name});
  if (replace_results()) context->res1 = replacement();
  return 0;
}

// Runs the body's kernel calls with the callback error mode and the given
// denormal field; the previous mode, status and callback come back after.
class Recording : public qor_test::CallbackMode {
 public:
  explicit Recording(uint32_t denormals = 0) : CallbackMode(recording_callback, denormals) {
    reports().clear();
    replace_results() = false;
  }
  ~Recording() { replace_results() = false; }
};

// ---- Kernel runs --------------------------------------------------------------------------
template <typename T>
using Kernel = void (*)(int32_t, const T*, T*);

// The exception flags one call raises, from a clear status word and the
// default control register (restored after the call); r takes the results.
template <typename T>
unsigned flags_of(Kernel<T> kernel, const std::vector<T>& a, std::vector<T>& r) {
  r.assign(a.size(), T{});
  _mm_setcsr(0x1F80);
  kernel(static_cast<int32_t>(a.size()), a.data(), r.data());
  const unsigned flags = _mm_getcsr() & 0x3Fu;
  _mm_setcsr(0x1F80);
  return flags;
}

template <typename T>
std::vector<T> run(Kernel<T> kernel, const std::vector<T>& args) {
  std::vector<T> out(args.size());
  kernel(static_cast<int32_t>(args.size()), args.data(), out.data());
  return out;
}

template <typename T>
T run_one(Kernel<T> kernel, T x) {
  T out;
  kernel(1, &x, &out);
  return out;
}

inline const char* slot_name(int slot) {
  static const char* names[] = {"LA", "HA", "EP"};
  return names[slot];
}

// ---- Checks shared by the double logarithm tests -------------------------------------------
// The three slots of a kernel table, by slot number.
using DoubleSlots = Kernel<double> (*)(int);

// NaN arguments, signalling and quiet: the enhanced-performance and
// high-accuracy slots copy them bit for bit, the low-accuracy routine quiets
// them; nothing is reported.
inline void check_log_nans(DoubleSlots slot) {
  const double signalling = dbits(0x7FF0000000000123ull);
  const double quiet = dbits(0xFFF8000000000456ull);
  for (double x : {signalling, quiet}) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(2), x)), bits(x));
    EXPECT_EQ(bits(run_one(slot(1), x)), bits(x));
    EXPECT_EQ(bits(run_one(slot(0), x)), bits(x) | 0x0008000000000000ull);
    EXPECT_TRUE(reports().empty());
  }
}

// A block of four ordinary arguments, one of them replaced by zero: one pole
// report at its index, and the other three keep the values they have in the
// block without it. The zero's result is -inf; with `replace` the callback
// puts 42 in its place, which stays, and the report carries the -inf.
inline void check_zero_in_block(DoubleSlots slot, bool replace) {
  const std::vector<double> ordinary = {0.75, 3.5, 1e10, 1.0 + 1e-6};
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plain = run(slot(s), ordinary);
    for (int pos = 0; pos < 4; ++pos) {
      std::vector<double> args = ordinary;
      args[pos] = 0.0;
      Recording rec;
      if (replace) {
        replace_results() = true;
        replacement() = 42.0;
      }
      const std::vector<double> out = run(slot(s), args);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].index, pos);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING);
      if (replace) {
        EXPECT_EQ(reports()[0].res, -INFINITY);
      }
      for (int i = 0; i < 4; ++i) {
        if (i == pos) continue;
        EXPECT_EQ(bits(out[i]), bits(plain[i])) << slot_name(s) << " pos " << pos;
      }
      EXPECT_EQ(out[pos], replace ? 42.0 : -INFINITY);
    }
  }
}

// ---- Checks shared by the float tests --------------------------------------------------------
using FloatSlots = Kernel<float> (*)(int);

// The NaN encodings come back quiet, without report, from the slots first..2.
inline void check_float_nans_quieted(FloatSlots slot, int first,
                                     std::initializer_list<uint32_t> patterns) {
  for (uint32_t pattern : patterns) {
    for (int s = first; s < 3; ++s) {
      Recording rec;
      EXPECT_EQ(bits(run_one(slot(s), fbits(pattern))), pattern | 0x00400000u) << slot_name(s);
      EXPECT_TRUE(reports().empty());
    }
  }
}

// Subnormal arguments of either sign give themselves from the slots
// first..2, or a zero of their sign when the mode reads them as zero.
inline void check_tiny_gives_itself(FloatSlots slot, int first) {
  for (float x : {1e-40f, -1e-40f}) {
    for (int s = first; s < 3; ++s) {
      {
        Recording rec(ZAM_DENORMALS_FLUSH);
        EXPECT_EQ(bits(run_one(slot(s), x)), bits(std::copysign(0.0f, x))) << slot_name(s);
      }
      Recording rec(ZAM_DENORMALS_KEEP);
      EXPECT_EQ(bits(run_one(slot(s), x)), bits(x)) << slot_name(s);
    }
  }
}

// ---- Accuracy -------------------------------------------------------------------------------
// Max ulp error of a kernel over the arguments, computed in one call.
template <typename T>
qor_test::UlpRecord measure(Kernel<T> kernel, const std::vector<T>& args,
                            qor_test::MpfrUnary f) {
  const std::vector<T> out = run(kernel, args);
  qor_test::UlpRecord record;
  for (size_t i = 0; i < args.size(); ++i)
    record.add(qor_test::ulp_error_unary(out[i], args[i], f), static_cast<double>(args[i]));
  return record;
}

// Measures the three slots of a kernel table over the arguments against MPFR,
// prints each slot's maximum and checks it against the slot's bound; with
// no_reports, also that no argument was reported.
template <typename T>
void check_accuracy(Kernel<T> (*slot)(int), const std::vector<T>& args, qor_test::MpfrUnary f,
                    const double (&bound)[3], const char* family, bool no_reports = false) {
  constexpr int digits = sizeof(T) == 8 ? 17 : 9;
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const qor_test::UlpRecord record = measure(slot(s), args, f);
    std::printf("%s %s max ulp %.3f at %.*g\n", family, slot_name(s), record.max_error, digits,
                record.worst_x);
    EXPECT_LE(record.max_error, bound[s]) << slot_name(s) << " " << record.describe();
    if (no_reports) {
      EXPECT_TRUE(reports().empty());
    }
  }
}

// Uniform draws in [lo, hi].
template <typename T>
std::vector<T> uniform(std::mt19937_64& rng, double lo, double hi, int count) {
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(count);
  for (auto& x : v) x = static_cast<T>(d(rng));
  return v;
}

// The count doubles (or floats) on each side of a switch point.
template <typename T>
void around(std::vector<T>& v, T point, int count) {
  T up = point, down = point;
  v.push_back(point);
  for (int i = 0; i < count; ++i) {
    up = next_up(up);
    down = next_down(down);
    v.push_back(up);
    v.push_back(down);
  }
}

// Log-uniform magnitudes in [2^lo_exp, 2^hi_exp] with random sign when signed.
template <typename T>
std::vector<T> log_uniform(std::mt19937_64& rng, int lo_exp, int hi_exp, int count,
                           bool both_signs) {
  std::uniform_real_distribution<double> e(lo_exp, hi_exp);
  std::bernoulli_distribution s(0.5);
  std::vector<T> v(count);
  for (auto& x : v) {
    x = static_cast<T>(std::exp2(e(rng)));
    if (both_signs && s(rng)) x = -x;
  }
  return v;
}

}  // namespace vmtest

namespace vmtest {

// Every length from 0 to pool.size(), out of place and in place, gives the
// results of one-element calls and reports exactly the indices in `reported`
// (ascending) that fall inside the length; nothing is written past n.
template <typename T>
void check_lengths(Kernel<T> kernel, const std::vector<T>& pool,
                   const std::vector<int32_t>& reported, const char* what,
                   uint32_t denormals = 0) {
  const int count = static_cast<int>(pool.size());
  std::vector<T> single(count);
  for (int i = 0; i < count; ++i) {
    Recording rec(denormals);
    single[i] = run_one(kernel, pool[i]);
  }
  for (int n = 0; n <= count; ++n) {
    std::vector<T> args(pool.begin(), pool.begin() + n);
    std::vector<T> out(n + 1, T(-7));
    std::vector<int32_t> expected;
    for (int32_t i : reported)
      if (i < n) expected.push_back(i);
    {
      Recording rec(denormals);
      kernel(n, args.data(), out.data());
      ASSERT_EQ(reports().size(), expected.size()) << what << " n=" << n;
      for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(reports()[k].index, expected[k]);
    }
    EXPECT_EQ(out[n], T(-7)) << what << " wrote past the end, n=" << n;
    std::vector<T> inplace = args;
    {
      Recording rec(denormals);
      kernel(n, inplace.data(), inplace.data());
      EXPECT_EQ(reports().size(), expected.size()) << what << " in place, n=" << n;
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bits(out[i]), bits(single[i])) << what << " n=" << n << " i=" << i;
      EXPECT_EQ(bits(inplace[i]), bits(single[i])) << what << " in place n=" << n << " i=" << i;
    }
  }
  Recording rec(denormals);
  T untouched = T(5);
  kernel(0, pool.data(), &untouched);
  kernel(-3, pool.data(), &untouched);
  EXPECT_EQ(untouched, T(5));
  EXPECT_TRUE(reports().empty());
}

// The x87 control word as the reporter's callback sees it.
inline uint16_t x87_control() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void set_x87_control(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

// ---- All 2^32 floats -------------------------------------------------------------------------
// Error in ulps of float y against a long double reference (64-bit
// significands: the reference's own error is far below float resolution).
// An infinite y is exact when the reference rounds to it.
inline double float_ulp_error(float y, long double ref) {
  if (std::isnan(ref)) return std::isnan(y) ? 0.0 : INFINITY;
  if (std::isnan(y)) return INFINITY;
  if (std::isinf(y)) {
    if (std::isinf(ref)) return (y > 0) == (ref > 0) ? 0.0 : INFINITY;
    return std::fabs(ref) >= static_cast<long double>(FLT_MAX) + 0x1p103L &&
                   (y > 0) == (ref > 0)
               ? 0.0
               : INFINITY;
  }
  if (std::isinf(ref)) return INFINITY;
  int e;
  std::frexp(static_cast<double>(ref == 0 ? 0x1p-149L : std::fabs(ref)), &e);
  const long double unit = std::ldexp(1.0L, std::max(e - 24, -149));
  return static_cast<double>(std::fabs(static_cast<long double>(y) - ref) / unit);
}

struct FloatSweepResult {
  double max_error = 0;  // ulps
  float at = 0;          // an argument where it is reached
};

// The floats whose index is a multiple of `stride` (1: all 2^32), in chunks
// of at most kFloatChunk on `threads` threads, each thread under high
// accuracy with errors ignored: chunk(thread, arguments, count) is called on
// the thread for each of its chunks.
inline constexpr uint64_t kFloatChunk = 1 << 16;
template <typename Chunk>
void for_float_chunks(uint64_t stride, int threads, Chunk&& chunk) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ZamThreadState* state = qor_zam_kernel_GetThreadState();
      state->callback = nullptr;
      state->mode = ZAM_HA | ZAM_ERRMODE_IGNORE;
      std::vector<float> a(kFloatChunk);
      const uint64_t step = stride * kFloatChunk;
      for (uint64_t base = t * step; base < (1ull << 32); base += threads * step) {
        int32_t count = 0;
        for (uint64_t i = base; i < base + step && i < (1ull << 32); i += stride)
          a[count++] = qor_test::float_from_bits(static_cast<uint32_t>(i));
        chunk(t, a.data(), count);
      }
    });
  }
  for (auto& th : pool) th.join();
}

// Runs `kernel` over every float bit pattern whose index is a multiple of
// `stride` (1: all 2^32), in chunks on `threads` threads, under high accuracy
// with errors ignored, and measures `error(argument, result)` (for example
// float_ulp_error against a long double reference). `error` is called on the
// worker threads and must be thread-safe.
template <typename Error>
FloatSweepResult sweep_floats(void (*kernel)(int32_t, const float*, float*), Error error,
                              uint64_t stride = 1, int threads = 6) {
  std::vector<FloatSweepResult> worst(threads);
  std::vector<std::vector<float>> results(threads, std::vector<float>(kFloatChunk));
  for_float_chunks(stride, threads, [&](int t, const float* a, int32_t count) {
    std::vector<float>& r = results[t];
    kernel(count, a, r.data());
    for (int32_t i = 0; i < count; ++i) {
      const double err = error(a[i], r[i]);
      if (err > worst[t].max_error) worst[t] = {err, a[i]};
    }
  });
  FloatSweepResult all;
  for (const FloatSweepResult& w : worst)
    if (w.max_error > all.max_error) all = w;
  return all;
}

}  // namespace vmtest
