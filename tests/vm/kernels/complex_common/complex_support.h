// Helpers of the complex kernel tests: a recording error callback that sees
// the complex parts of a report, bit comparisons of complex elements, the
// kernel tables by slot, and the frame checks every family shares (lengths
// against one-element calls, in place, guards around the arrays).
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "tests/support/callback_mode.h"
#include "vm/core/state.h"
#include "vm/xprec/xprec.h"

namespace ctest {

using CF = ComplexFloat;
using CD = ComplexDouble;
using qor_test::bits;
inline constexpr auto& dbits = qor_test::double_from_bits;
inline constexpr auto& fbits = qor_test::float_from_bits;
inline constexpr double inf = INFINITY;
inline const double qnan = std::nan("");
inline const char* slot_name(int slot) {
  static const char* names[] = {"LA", "HA", "EP"};
  return names[slot];
}

// ---- Reports ----------------------------------------------------------------------------------
struct Report {
  int32_t status, index;
  std::string name;
  double a1, a1i, a2, a2i, r1, r1i;
};
inline std::vector<Report>& reports() {
  static std::vector<Report> log;
  return log;
}
// What the callback does beyond recording: replace the first result, or
// return non-zero (the kernel's own result stays).
struct CallbackAction {
  bool replace = false;
  double re = 0, im = 0;
  bool stop = false;
};
inline CallbackAction& action() {
  static CallbackAction a;
  return a;
}
inline int recording_callback(ZamErrorContext* c) {
  reports().push_back({c->status, c->index, c->name, c->arg1, c->arg1_imag, c->arg2, c->arg2_imag, c->res1,
                       c->res1_imag});
  if (action().stop) return 1;
  if (action().replace) {
    c->res1 = action().re;
    c->res1_imag = action().im;
  }
  return 0;
}

// The body's kernel calls run in callback error mode with the given denormal
// field; mode, status and callback come back afterwards.
class Recording : public qor_test::CallbackMode {
 public:
  explicit Recording(uint32_t denormals = 0) : CallbackMode(recording_callback, denormals) {
    reports().clear();
    action() = CallbackAction{};
  }
  ~Recording() { action() = CallbackAction{}; }
};

// ---- Comparisons --------------------------------------------------------------------------------
inline bool same_bits(CF x, CF y) { return std::memcmp(&x, &y, sizeof x) == 0; }
inline bool same_bits(CD x, CD y) { return std::memcmp(&x, &y, sizeof x) == 0; }
inline bool same_bits(float x, float y) { return bits(x) == bits(y); }
inline bool same_bits(double x, double y) { return bits(x) == bits(y); }

// The expected value of one part: NaN matches any NaN, zeros match by sign,
// everything else exactly.
inline bool matches(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  return bits(got) == bits(want);
}
inline bool matches(CF got, double re, double im) {
  return matches(got.re, static_cast<float>(re)) && matches(got.im, static_cast<float>(im));
}
inline bool matches(CD got, double re, double im) { return matches(got.re, re) && matches(got.im, im); }

inline std::string show(CF z) {
  char t[96];
  std::snprintf(t, sizeof t, "(%.9g, %.9g)", z.re, z.im);
  return t;
}
inline std::string show(CD z) {
  char t[96];
  std::snprintf(t, sizeof t, "(%.17g, %.17g)", z.re, z.im);
  return t;
}

// ---- Control registers ----------------------------------------------------------------------------
inline uint16_t x87_control() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void set_x87_control(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }
inline uint32_t mxcsr() {
  uint32_t v;
  __asm__ __volatile__("stmxcsr %0" : "=m"(v));
  return v;
}
inline void set_mxcsr(uint32_t v) { __asm__ __volatile__("ldmxcsr %0" : : "m"(v)); }

// Runs body with the given MXCSR and x87 control word loaded, and restores
// the test's own afterwards; returns the registers as the body left them.
struct Registers {
  uint32_t csr;
  uint16_t x87;
};
template <typename Body>
Registers under(uint32_t csr, uint16_t x87, Body&& body) {
  const uint32_t saved_csr = mxcsr();
  const uint16_t saved_x87 = x87_control();
  set_mxcsr(csr);
  set_x87_control(x87);
  body();
  const Registers after{mxcsr(), x87_control()};
  set_x87_control(saved_x87);
  set_mxcsr(saved_csr);
  return after;
}
inline constexpr uint32_t kCsrDefault = 0x1F80;

// ---- The extended-precision routines ------------------------------------------------------------
// A routine on z under the x87 64-bit precision the kernels give it, and its
// result narrowed to float for a float element.
using Routine = ComplexDouble* (*)(ComplexDouble*, const ComplexDouble*);
inline CD extended(Routine f, CD z) {
  const uint16_t saved = x87_control();
  set_x87_control(static_cast<uint16_t>((saved & 0xF0FF) | 0x0300));
  CD w;
  f(&w, &z);
  set_x87_control(saved);
  return w;
}
inline CF extended_narrowed(Routine f, CF z) {
  const CD w = extended(f, CD{z.re, z.im});
  return {static_cast<float>(w.re), static_cast<float>(w.im)};
}

// ---- Lengths, in place, guards ------------------------------------------------------------------------
// A heap array of exactly n elements (AddressSanitizer sees a read past it)
// and a result array with one guard element on each side.
template <typename T>
struct Guarded {
  std::vector<T> storage;
  explicit Guarded(int n, T guard) : storage(n + 2, guard) {}
  T* data() { return storage.data() + 1; }
  bool guards_intact(T guard) const {
    return same_bits(storage.front(), guard) && same_bits(storage.back(), guard);
  }
};

template <typename A, typename R>
using Unary = void (*)(int32_t, const A*, R*);
template <typename T>
using Binary = void (*)(int32_t, const T*, const T*, T*);

// z through a kernel alone: the one-element call's result.
template <typename A, typename R>
R one_element(Unary<A, R> kernel, A z) {
  R r;
  kernel(1, &z, &r);
  return r;
}

template <typename T>
inline T guard_value() {
  if constexpr (std::is_same_v<T, CF>) {
    return T{-7.25f, 3.5f};
  } else if constexpr (std::is_same_v<T, CD>) {
    return T{-7.25, 3.5};
  } else {
    return T(-7.25);
  }
}

// Indices reported by one-element calls of element i (an element is
// reported on its own exactly when it is reported within a longer call).
struct SingleRun {
  std::vector<int32_t> reported;
};

// Every n from 0 to pool.size() against the one-element calls: the same
// bits, the same reports (indices counted in the long call), nothing written
// outside r[0..n-1]; in place (r = a) as well when InPlace.
template <typename A, typename R, bool InPlace = true>
void check_lengths(Unary<A, R> kernel, const std::vector<A>& pool, const char* what, uint32_t denormals = 0) {
  const int count = static_cast<int>(pool.size());
  std::vector<R> single(count);
  std::vector<bool> reports_single(count);
  for (int i = 0; i < count; ++i) {
    Recording rec(denormals);
    std::vector<A> one{pool[i]};
    kernel(1, one.data(), &single[i]);
    reports_single[i] = !reports().empty();
  }
  const R guard = guard_value<R>();
  for (int n = 0; n <= count; ++n) {
    std::vector<A> args(pool.begin(), pool.begin() + n);
    Guarded<R> out(n, guard);
    std::vector<int32_t> expected;
    for (int i = 0; i < n; ++i)
      if (reports_single[i]) expected.push_back(i);
    {
      Recording rec(denormals);
      kernel(n, args.data(), out.data());
      ASSERT_EQ(reports().size(), expected.size()) << what << " n=" << n;
      for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(reports()[k].index, expected[k]) << what;
    }
    EXPECT_TRUE(out.guards_intact(guard)) << what << " wrote outside its result, n=" << n;
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(same_bits(out.data()[i], single[i])) << what << " n=" << n << " i=" << i;
    if constexpr (InPlace && sizeof(A) >= sizeof(R)) {
      std::vector<A> inplace = args;
      {
        Recording rec(denormals);
        kernel(n, inplace.data(), reinterpret_cast<R*>(inplace.data()));
        EXPECT_EQ(reports().size(), expected.size()) << what << " in place, n=" << n;
      }
      const R* results = reinterpret_cast<const R*>(inplace.data());
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(same_bits(results[i], single[i])) << what << " in place n=" << n << " i=" << i;
    }
  }
}

template <typename T>
void check_lengths(Binary<T> kernel, const std::vector<T>& pa, const std::vector<T>& pb, const char* what,
                   uint32_t denormals = 0) {
  const int count = static_cast<int>(pa.size());
  std::vector<T> single(count);
  std::vector<bool> reports_single(count);
  for (int i = 0; i < count; ++i) {
    Recording rec(denormals);
    std::vector<T> x{pa[i]}, y{pb[i]};
    kernel(1, x.data(), y.data(), &single[i]);
    reports_single[i] = !reports().empty();
  }
  const T guard = guard_value<T>();
  for (int n = 0; n <= count; ++n) {
    std::vector<T> x(pa.begin(), pa.begin() + n), y(pb.begin(), pb.begin() + n);
    Guarded<T> out(n, guard);
    std::vector<int32_t> expected;
    for (int i = 0; i < n; ++i)
      if (reports_single[i]) expected.push_back(i);
    {
      Recording rec(denormals);
      kernel(n, x.data(), y.data(), out.data());
      ASSERT_EQ(reports().size(), expected.size()) << what << " n=" << n;
      for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(reports()[k].index, expected[k]) << what;
    }
    EXPECT_TRUE(out.guards_intact(guard)) << what << " wrote outside its result, n=" << n;
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(same_bits(out.data()[i], single[i])) << what << " n=" << n << " i=" << i;
    for (int which = 0; which < 2; ++which) {
      std::vector<T> xa = x, ya = y;
      {
        Recording rec(denormals);
        T* r = which == 0 ? xa.data() : ya.data();
        kernel(n, xa.data(), ya.data(), r);
        EXPECT_EQ(reports().size(), expected.size()) << what << " in place, n=" << n;
      }
      const std::vector<T>& res = which == 0 ? xa : ya;
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(same_bits(res[i], single[i])) << what << " in place (" << which << ") n=" << n << " i=" << i;
    }
  }
}

}  // namespace ctest
