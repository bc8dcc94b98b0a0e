// Basic arithmetic kernels against exact MPFR references: every element is
// one IEEE operation rounded to nearest, under the thread's denormal field,
// for every length up to two blocks plus one, in place and out of place.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "vm/core/state.h"

namespace {

// ---- Bits ------------------------------------------------------------------------
using qor_test::bits;
double from_bits(uint64_t u) { return qor_test::double_from_bits(u); }
float from_bits(uint32_t u) { return qor_test::float_from_bits(u); }

// By the bits, so that the answer does not depend on the test's own
// denormals-are-zero setting.
template <typename T>
bool is_subnormal(T x) {
  if constexpr (sizeof(T) == 8) {
    const uint64_t u = bits(x);
    return (u & 0x7FF0000000000000ull) == 0 && (u & 0x000FFFFFFFFFFFFFull) != 0;
  } else {
    const uint32_t u = bits(x);
    return (u & 0x7F800000u) == 0 && (u & 0x007FFFFFu) != 0;
  }
}
template <typename T>
T quiet(T x) {
  if constexpr (sizeof(T) == 8) return from_bits(uint64_t{bits(x) | 0x0008000000000000ull});
  else return from_bits(uint32_t{bits(x) | 0x00400000u});
}
template <typename T>
T default_nan() {
  if constexpr (sizeof(T) == 8) return from_bits(uint64_t{0xFFF8000000000000ull});
  else return from_bits(uint32_t{0xFFC00000u});
}

// ---- The reference ------------------------------------------------------------------
enum class Op { Add, Sub, Mul, Sqr, Abs };

// The exact result of one operation rounded to nearest in T, with IEEE NaN
// rules as the processor applies them (the first NaN operand comes through
// quieted; an invalid operation gives the default NaN), and with operands
// and results flushed as denormals-are-zero and flush-to-zero do.
template <typename T>
T reference(Op op, T a, T b, bool flush) {
  if (op == Op::Sqr || op == Op::Abs) b = a;
  if (flush) {
    if (is_subnormal(a)) a = std::copysign(T(0), a);
    if (is_subnormal(b)) b = std::copysign(T(0), b);
  }
  if (std::isnan(a)) return quiet(a);
  if (op == Op::Abs) return std::fabs(a);
  if (std::isnan(b)) return quiet(b);
  mpfr_t x, y, z;
  mpfr_inits2(2200, x, y, z, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, a, MPFR_RNDN);
  mpfr_set_d(y, b, MPFR_RNDN);
  switch (op) {
    case Op::Add: mpfr_add(z, x, y, MPFR_RNDN); break;
    case Op::Sub: mpfr_sub(z, x, y, MPFR_RNDN); break;
    case Op::Mul:
    case Op::Sqr:
    case Op::Abs: mpfr_mul(z, x, y, MPFR_RNDN); break;
  }
  T r;
  if (mpfr_nan_p(z)) {
    r = default_nan<T>();
  } else if constexpr (sizeof(T) == 8) {
    r = mpfr_get_d(z, MPFR_RNDN);
  } else {
    r = mpfr_get_flt(z, MPFR_RNDN);
  }
  mpfr_clears(x, y, z, static_cast<mpfr_ptr>(nullptr));
  if (flush && is_subnormal(r)) r = std::copysign(T(0), r);
  return r;
}

// ---- Kernels under test -------------------------------------------------------------
template <typename T>
struct Kernels {
  const char* name;
  Op op;
  void (*binary)(int32_t, const T*, const T*, T*);  // null for one-argument functions
  void (*unary)(int32_t, const T*, T*);
  bool overlap_defined;  // results one element after the argument are specified
};

const Kernels<double> kDoubleKernels[] = {
    {"_zamdAdd", Op::Add, _zamdAdd, nullptr, true},
    {"_zamdSub", Op::Sub, _zamdSub, nullptr, true},
    {"_zamdMul", Op::Mul, _zamdMul, nullptr, true},
    {"_zamdSqr", Op::Sqr, nullptr, _zamdSqr, true},
};
const Kernels<float> kFloatKernels[] = {
    // Float Add, Sub and Mul leave arrays that overlap without being the
    // same array undefined.
    {"_zamsAdd", Op::Add, _zamsAdd, nullptr, false},
    {"_zamsSub", Op::Sub, _zamsSub, nullptr, false},
    {"_zamsMul", Op::Mul, _zamsMul, nullptr, false},
    {"_zamsSqr", Op::Sqr, nullptr, _zamsSqr, true},
};

template <typename T>
void run(const Kernels<T>& k, int32_t n, const T* a, const T* b, T* r) {
  if (k.binary) k.binary(n, a, b, r);
  else k.unary(n, a, r);
}

// Arguments that cover signed zeros, infinities, NaNs of both signs (quiet
// and signalling), subnormals, the extremes and ordinary values.
template <typename T>
std::vector<T> arguments(size_t count, uint32_t seed) {
  using L = std::numeric_limits<T>;
  const T specials[] = {T(0),           -T(0),        L::infinity(), -L::infinity(),
                        L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::denorm_min(),
                        -L::denorm_min() * 3, L::min() / 4, -L::min() / 2, L::min(),
                        L::max(),       -L::max(),     T(1),          T(-0.5)};
  std::mt19937 generator(seed);
  std::vector<T> v(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pick = generator() % 24;
    if (pick < 16) {
      v[i] = specials[pick];
    } else if (pick < 20) {
      v[i] = static_cast<T>(std::ldexp(static_cast<double>(generator()) / 4294967296.0 - 0.5,
                                       static_cast<int>(generator() % 40) - 20));
    } else {
      // Subnormal magnitudes and products that land among them.
      v[i] = static_cast<T>(std::ldexp(static_cast<double>(generator() % 1000) + 1,
                                       sizeof(T) == 8 ? -1060 : -140)) *
             (generator() % 2 ? T(1) : T(-1));
    }
  }
  return v;
}

template <typename T>
bool same(T x, T y) {
  return bits(x) == bits(y);
}

struct ModeGuard {
  explicit ModeGuard(uint32_t mode) : saved(qor_zam_kernel_GetThreadState()->mode) {
    qor_zam_kernel_GetThreadState()->mode = mode;
  }
  ~ModeGuard() { qor_zam_kernel_GetThreadState()->mode = saved; }
  uint32_t saved;
};

enum class Placement { Separate, InPlaceA, InPlaceB, ResultOneAfterA };

// Runs one length and placement and compares with the reference computed
// element by element in ascending order (which is what a result array one
// element after its argument array must give).
template <typename T>
void check_length(const Kernels<T>& k, int32_t n, Placement placement, bool flush, int offset,
                  uint32_t seed) {
  const int32_t guard = 4;
  const size_t size = static_cast<size_t>(n) + 2 * guard + 2;
  std::vector<T> a0 = arguments<T>(size, seed), b0 = arguments<T>(size, seed * 7 + 1);
  std::vector<T> abuf = a0, bbuf = b0, rbuf(size, T(-77.25));
  T* a = abuf.data() + guard + offset;
  T* b = bbuf.data() + guard + offset;
  T* r = rbuf.data() + guard + offset;
  switch (placement) {
    case Placement::Separate: break;
    case Placement::InPlaceA: r = a; break;
    case Placement::InPlaceB: r = b; break;
    case Placement::ResultOneAfterA: r = a + 1; break;
  }
  const bool unary = k.binary == nullptr;
  if (unary && placement == Placement::InPlaceB) return;
  if (!k.overlap_defined && placement == Placement::ResultOneAfterA) return;

  // Reference, on copies, in ascending order.
  std::vector<T> ea = abuf, eb = bbuf, er = rbuf;
  T* xa = ea.data() + (a - abuf.data());
  T* xb = eb.data() + (b - bbuf.data());
  T* xr = r == a ? xa : r == b ? xb : r == a + 1 ? xa + 1 : er.data() + (r - rbuf.data());
  for (int32_t i = 0; i < n; ++i) xr[i] = reference(k.op, xa[i], unary ? xa[i] : xb[i], flush);

  run(k, n, a, b, r);

  const auto check = [&](const std::vector<T>& got, const std::vector<T>& want, const char* what) {
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_TRUE(same(got[i], want[i]))
          << k.name << " n=" << n << " placement=" << static_cast<int>(placement)
          << " flush=" << flush << " offset=" << offset << " " << what << "[" << i
          << "]: got " << got[i] << " want " << want[i];
  };
  check(abuf, ea, "a");
  check(bbuf, eb, "b");
  check(rbuf, er, "r");
}

template <typename T>
void check_all_placements(const Kernels<T>& k, int32_t max_n, bool flush, uint32_t salt) {
  for (int32_t n = 0; n <= max_n; ++n)
    for (int offset = 0; offset < 2; ++offset)
      for (Placement p : {Placement::Separate, Placement::InPlaceA, Placement::InPlaceB,
                          Placement::ResultOneAfterA})
        check_length(k, n, p, flush, offset, 1000u * n + 10u * offset + salt);
}

template <typename T>
void check_all_lengths(const Kernels<T>& k, int32_t max_n) {
  const uint32_t modes[] = {0x1A02u, 0x141A02u, 0x281A02u, 0x3C1A02u, 0x201A02u};
  for (uint32_t mode : modes) {
    ModeGuard guard(mode);
    check_all_placements(k, max_n, (mode & 0x3C0000u) == 0x280000u, mode % 7);
  }
}

// Abs reads no mode: the caller's denormals-are-zero decides, and a mode
// asking for flushing has no effect.
template <typename T>
void check_abs(const Kernels<T>& k, int32_t max_n) {
  struct Case {
    uint32_t mode;
    uint32_t caller_csr;
    bool flush;
  };
  const Case cases[] = {{0x281A02u, 0x1F80u, false}, {0x1A02u, 0x1FC0u, true},
                        {0x141A02u, 0x9FC0u, true}, {0x1A02u, 0x7F80u, false}};
  const uint32_t saved = _mm_getcsr();
  for (const auto& c : cases) {
    ModeGuard guard(c.mode);
    _mm_setcsr(c.caller_csr);
    check_all_placements(k, max_n, c.flush, c.caller_csr % 11);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after & ~0x3Fu, c.caller_csr) << "Abs leaves the register alone";
  }
}

TEST(VmArithmetic, AbsFollowsTheCallersSettings) {
  check_abs(Kernels<double>{"_zamdAbs", Op::Abs, nullptr, _zamdAbs, false}, 17);
  check_abs(Kernels<float>{"_zamsAbs", Op::Abs, nullptr, _zamsAbs, false}, 33);
}

TEST(VmArithmetic, DoubleKernelsMatchTheExactOperation) {
  for (const auto& k : kDoubleKernels) check_all_lengths(k, 17);
}

TEST(VmArithmetic, FloatKernelsMatchTheExactOperation) {
  for (const auto& k : kFloatKernels) check_all_lengths(k, 65);
}

// Hand-derived cases: NaN order, signed zeros, overflow.
TEST(VmArithmetic, HandCases) {
  const double nan_a = from_bits(uint64_t{0x7FF0000000000123ull});  // signalling, payload 0x123
  const double nan_b = from_bits(uint64_t{0xFFF8000000000456ull});
  struct Case {
    void (*kernel)(int32_t, const double*, const double*, double*);
    double a, b;
    uint64_t want;
    const char* why;
  };
  const Case cases[] = {
      {_zamdAdd, nan_a, nan_b, 0x7FF8000000000123ull, "both NaN: a's NaN, quieted"},
      {_zamdAdd, nan_b, nan_a, 0xFFF8000000000456ull, "both NaN: a's NaN"},
      {_zamdAdd, 1.0, nan_a, 0x7FF8000000000123ull, "b's NaN quieted"},
      {_zamdAdd, -0.0, -0.0, 0x8000000000000000ull, "-0 + -0 = -0"},
      {_zamdAdd, -0.0, 0.0, 0x0000000000000000ull, "-0 + +0 = +0"},
      {_zamdAdd, DBL_MAX, DBL_MAX, 0x7FF0000000000000ull, "overflow to +inf"},
      {_zamdAdd, HUGE_VAL, -HUGE_VAL, 0xFFF8000000000000ull, "inf - inf: default NaN"},
      {_zamdAdd, 1.0, 0x1p-53, 0x3FF0000000000000ull, "tie to even stays at 1"},
      {_zamdAdd, 1.0, 0x1.8p-53, 0x3FF0000000000001ull, "above the tie rounds up"},
      {_zamdSub, nan_a, nan_b, 0x7FF8000000000123ull, "Sub: a's NaN"},
      {_zamdMul, nan_b, nan_a, 0xFFF8000000000456ull, "Mul: a's NaN"},
      {_zamdSub, 0.0, 0.0, 0x0000000000000000ull, "0 - 0 = +0"},
      {_zamdSub, -0.0, 0.0, 0x8000000000000000ull, "-0 - 0 = -0"},
      {_zamdMul, -0.0, 5.0, 0x8000000000000000ull, "-0 * 5 = -0"},
      {_zamdMul, 0.0, HUGE_VAL, 0xFFF8000000000000ull, "0 * inf: default NaN"},
  };
  for (const auto& c : cases) {
    for (int32_t n : {1, 9, 40}) {  // element path and block path
      std::vector<double> a(n, c.a), b(n, c.b), r(n, 0.0);
      c.kernel(n, a.data(), b.data(), r.data());
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(bits(r[i]), c.want) << c.why << " n=" << n;
    }
  }
}

}  // namespace

namespace {

TEST(VmArithmetic, AbsHandCases) {
  struct Case {
    uint64_t a, want;
    const char* why;
  };
  const Case cases[] = {
      {0x8000000000000000ull, 0x0000000000000000ull, "|-0| = +0"},
      {0xFFF0000000000000ull, 0x7FF0000000000000ull, "|-inf| = +inf"},
      {0xFFF0000000000077ull, 0xFFF8000000000077ull, "negative signalling NaN: quieted, stays negative"},
      {0x7FF8000000000001ull, 0x7FF8000000000001ull, "quiet NaN unchanged"},
      {0x800FFFFFFFFFFFFFull, 0x000FFFFFFFFFFFFFull, "largest subnormal, exact"},
      {0xC008000000000000ull, 0x4008000000000000ull, "|-3| = 3"},
  };
  for (const auto& c : cases) {
    for (int32_t n : {1, 3, 4, 5}) {  // scratch block and full block
      std::vector<double> a(n, from_bits(c.a)), r(n);
      _zamdAbs_26(n, a.data(), r.data());
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(bits(r[i]), c.want) << c.why << " n=" << n;
    }
  }
}

// Sub in place on b still computes a - b.
TEST(VmArithmetic, SubInPlaceOnB) {
  for (int32_t n : {1, 7, 8, 33}) {
    std::vector<double> a(n), b(n);
    std::vector<float> af(n), bf(n);
    for (int32_t i = 0; i < n; ++i) a[i] = af[i] = 10.0f * i, b[i] = bf[i] = i + 0.5f;
    _zamdSub_50(n, a.data(), b.data(), b.data());
    _zamsSub_21(n, af.data(), bf.data(), bf.data());
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(b[i], 9.0 * i - 0.5);
      EXPECT_EQ(bf[i], 9.0f * i - 0.5f);
    }
  }
}

}  // namespace

namespace {

// Arrays whose elements are not aligned to their own size run element by
// element and give the same values.
TEST(VmArithmetic, ArraysNotAlignedToTheirElementSize) {
  ModeGuard guard(0x1A02);
  for (int32_t n : {7, 8, 20}) {
    for (int byte_offset : {1, 4}) {
      alignas(16) unsigned char abuf[8 * 24 + 8], bbuf[8 * 24 + 8], rbuf[8 * 24 + 8];
      std::vector<double> a(n), b(n), want(n);
      for (int32_t i = 0; i < n; ++i) {
        a[i] = 1.0 + 0x1p-30 * i;
        b[i] = 0x1.8p-53 - i;
        want[i] = reference(Op::Add, a[i], b[i], false);
      }
      std::memcpy(abuf + byte_offset, a.data(), 8 * n);
      std::memcpy(bbuf + byte_offset, b.data(), 8 * n);
      _zamdAdd(n, reinterpret_cast<const double*>(abuf + byte_offset),
               reinterpret_cast<const double*>(bbuf + byte_offset),
               reinterpret_cast<double*>(rbuf + byte_offset));
      std::vector<double> got(n);
      std::memcpy(got.data(), rbuf + byte_offset, 8 * n);
      for (int32_t i = 0; i < n; ++i)
        EXPECT_TRUE(same(got[i], want[i])) << "n=" << n << " offset=" << byte_offset << " i=" << i;
    }
  }
}

}  // namespace

namespace {

// In place on a while b is the same array one element before or after:
// what an element reads depends on the loop shape of the double kernels
// (single elements up to the 16-byte boundary of r, blocks of 8 whose
// arguments are all read before any result is stored, then single elements
// in ascending order). The model below works that out element by element.
TEST(VmArithmetic, InPlaceWithTheOtherArgumentShifted) {
  ModeGuard guard(0x1A02);
  for (const auto& k : kDoubleKernels) {
    if (k.binary == nullptr) continue;
    for (int shift : {-1, 1}) {
      for (int32_t n = 0; n <= 21; ++n) {
        for (int offset = 0; offset < 2; ++offset) {
          alignas(16) double buffer[32];
          const std::vector<double> start = arguments<double>(32, 77u * n + 5u * offset + (shift > 0));
          std::copy(start.begin(), start.end(), buffer);
          double want[32];
          std::copy(start.begin(), start.end(), want);
          double* a = buffer + 2 + offset;
          double* m = want + 2 + offset;
          const auto op = [&](int32_t i) { return reference(k.op, m[i], m[i + shift], false); };
          int32_t i = 0;
          for (; i < (offset == 0 ? 0 : 1) && i < n; ++i) m[i] = op(i);
          for (; n - i >= 8; i += 8) {
            double block[8];
            for (int32_t j = 0; j < 8; ++j) block[j] = op(i + j);
            for (int32_t j = 0; j < 8; ++j) m[i + j] = block[j];
          }
          for (; i < n; ++i) m[i] = op(i);
          k.binary(n, a, a + shift, a);
          for (int32_t e = 0; e < 32; ++e)
            EXPECT_TRUE(same(buffer[e], want[e]))
                << k.name << " shift=" << shift << " n=" << n << " offset=" << offset << " element " << e;
        }
      }
    }
  }
}

}  // namespace
