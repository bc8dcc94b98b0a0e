// Exception flags of NaN and subnormal arguments. The lane tests of these
// kernels read the encodings (integer comparisons), so that a quiet NaN
// raises no invalid flag, as IEEE arithmetic on it raises none; a signalling
// NaN still raises the invalid flag and a subnormal argument the denormal
// flag, as any comparison of them does.
//   - the order helpers against the ordered comparisons they replace, on a
//     table of values around their bounds, and without flags for quiet NaNs;
//   - every slot of the kernels, a special value among ordinary ones, the
//     flags the caller sees afterwards (the control register at its default,
//     so that the kernel's flags stay with the caller).
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "vm/kernels/exp/encoding_order.h"
#include "vm/kernels/exp/log_parts.h"

namespace {

using namespace vmtest;
using qor_vm::lanes::D2;
using qor_vm::lanes::F4;
namespace order = qor_vm::encoding_order;

constexpr uint32_t kInvalid = 0x01;
constexpr uint32_t kDenormal = 0x02;

void clear_flags() { _mm_setcsr(0x1F80); }
uint32_t flags() { return _mm_getcsr() & 0x3F; }

const double kQuietNaNs[] = {dbits(0x7FF8000000000000ull), dbits(0xFFF8000000000000ull),
                             dbits(0x7FF8000123456789ull)};

// Values at and around the bounds the helpers are used with, both signs.
std::vector<double> double_table() {
  std::vector<double> v = {0.0,     -0.0,     dbits(1),         DBL_MIN, next_down(DBL_MIN), next_up(DBL_MIN),
                           1.0,     next_up(1.0), next_down(1.0), 2.0,     0.5,               DBL_MAX,
                           INFINITY, 4.656612873077393e-10, 8.77779851006591e+304, 0.9999999999999999, 1e300};
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    v.push_back(-v[i]);
    v.push_back(next_up(v[i]));
    v.push_back(next_down(v[i]));
  }
  return v;
}

std::vector<float> float_table() {
  std::vector<float> v = {0.0f,  -0.0f, fbits(1), FLT_MIN,  1.0f,           2.0f,       0.5f, FLT_MAX, INFINITY,
                          0.00024414062f, 3.32307e+35f, 0.99999994f, 1e30f};
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    v.push_back(-v[i]);
    v.push_back(next_up(v[i]));
    v.push_back(next_down(v[i]));
  }
  return v;
}

// The helpers on one vector lane, the other lanes ordinary.
template <typename V, typename T>
V with_lane(T x, int lane) {
  V v = V{} + T{3};
  v[lane] = x;
  return v;
}

// sorted_with_one on every lane of V against the instructions' rule:
// max(a, b) = a > b ? a : b, min(a, b) = a < b ? a : b.
template <typename V, typename T>
void expect_sorted_with_one(const std::vector<T>& table) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(T));
  const T one = 1;
  for (T x : table) {
    for (int lane = 0; lane < kLanes; ++lane) {
      V larger, smaller;
      order::sorted_with_one(with_lane<V>(x, lane), larger, smaller);
      const T want_larger = one > x ? one : x;
      const T want_smaller = one < x ? one : x;
      EXPECT_EQ(bits(larger[lane]), bits(want_larger)) << x;
      EXPECT_EQ(bits(smaller[lane]), bits(want_smaller)) << x;
    }
  }
}

TEST(EncodingOrder, SortedWithOneIsMaxAndMin) {
  expect_sorted_with_one<D2>(double_table());
  expect_sorted_with_one<F4>(float_table());
}

// A quiet NaN through sorted_with_one: one of the two is 1, the other the
// NaN, the sum is the NaN, and no flag is raised.
template <typename V, typename T>
void expect_nan_sum_quiet(T nan) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(T));
  clear_flags();
  V larger, smaller;
  order::sorted_with_one(V{} + nan, larger, smaller);
  const V sum = larger + smaller;
  EXPECT_EQ(flags() & kInvalid, 0u);
  for (int lane = 0; lane < kLanes; ++lane) {
    EXPECT_TRUE((larger[lane] == T{1} && bits(smaller[lane]) == bits(nan)) ||
                (smaller[lane] == T{1} && bits(larger[lane]) == bits(nan)));
    EXPECT_EQ(bits(sum[lane]), bits(nan));
  }
}

TEST(EncodingOrder, SortedWithOneKeepsTheNaNSumAndRaisesNothing) {
  for (double nan : kQuietNaNs) {
    expect_nan_sum_quiet<D2>(nan);
    expect_nan_sum_quiet<F4>(static_cast<float>(nan));
  }
}

TEST(EncodingOrder, MagnitudeBelow) {
  const double d_bound = 4.656612873077393e-10;
  for (double x : double_table()) {
    const D2 magnitude = with_lane<D2>(std::fabs(x), 1);
    EXPECT_EQ(order::magnitude_below(magnitude, d_bound)[1] != 0, std::fabs(x) < d_bound) << x;
  }
  const float f_bound = 0.00024414062f;
  for (float x : float_table()) {
    const F4 magnitude = with_lane<F4>(std::fabs(x), 3);
    EXPECT_EQ(order::magnitude_below(magnitude, f_bound)[3] != 0, std::fabs(x) < f_bound) << x;
  }
  // NaN magnitudes are never below; no flag.
  for (double nan : kQuietNaNs) {
    clear_flags();
    const auto below = order::magnitude_below(D2{} + std::fabs(nan), d_bound);
    const auto fbelow = order::magnitude_below(F4{} + std::fabs(static_cast<float>(nan)), f_bound);
    EXPECT_EQ(flags() & kInvalid, 0u);
    EXPECT_EQ(below[0], 0);
    EXPECT_EQ(fbelow[0], 0);
  }
}

TEST(EncodingOrder, PositiveNormalRange) {
  const double ep_smallest = DBL_MIN * (1.0 + 0x1p-20);
  for (double smallest : {DBL_MIN, ep_smallest}) {
    std::vector<double> table = double_table();
    table.push_back(smallest);
    table.push_back(next_up(smallest));
    table.push_back(next_down(smallest));
    for (double x : table) {
      const auto in = qor_vm::log_parts::positive_normal(with_lane<D2>(x, 0), smallest);
      EXPECT_EQ(in[0] != 0, x >= smallest && x <= DBL_MAX) << x;
      EXPECT_NE(in[1], 0);  // the ordinary lane
    }
  }
  for (double nan : kQuietNaNs) {
    clear_flags();
    const auto in = qor_vm::log_parts::positive_normal(D2{} + nan, DBL_MIN);
    EXPECT_EQ(flags() & kInvalid, 0u);
    EXPECT_EQ(in[0], 0);
  }
}

// ---- Kernels ----------------------------------------------------------------------------
struct Family {
  const char* name;
  char letter;
  const void* const* table;  // the three slots
  double background;         // ordinary arguments near it
};

const Family kFamilies[] = {
    {"sExp", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sExp_ttab), 0.375},
    {"dExp", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dExp_ttab), 0.375},
    {"sExpm1", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sExpm1_ttab), 0.375},
    {"dExpm1", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dExpm1_ttab), 0.375},
    {"sLn", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLn_ttab), 1.25},
    {"dLn", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dLn_ttab), 1.25},
    {"sLog10", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLog10_ttab), 1.25},
    {"dLog10", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dLog10_ttab), 1.25},
    {"sLog1p", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLog1p_ttab), 0.375},
    {"dLog1p", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dLog1p_ttab), 0.375},
};

// The flags one call leaves: n arguments near the background, the special
// pattern at pos.
uint32_t call_flags(const Family& f, int slot, int32_t n, int32_t pos, uint64_t special) {
  std::vector<double> d(n), rd(n);
  std::vector<float> s(n), rs(n);
  for (int32_t i = 0; i < n; ++i) {
    d[i] = f.background + 0.01 * (i % 11);
    s[i] = static_cast<float>(d[i]);
  }
  clear_flags();
  if (f.letter == 'd') {
    std::memcpy(&d[pos], &special, 8);
    reinterpret_cast<Kernel<double>>(f.table[slot])(n, d.data(), rd.data());
  } else {
    const uint32_t w = static_cast<uint32_t>(special);
    std::memcpy(&s[pos], &w, 4);
    reinterpret_cast<Kernel<float>>(f.table[slot])(n, s.data(), rs.data());
  }
  const uint32_t raised = flags();
  clear_flags();
  return raised;
}

struct Case {
  uint64_t d, s;      // the special argument, double and float
  uint32_t set;       // flags it must leave set
  uint32_t clear;     // flags it must leave clear
  const char* what;
};

const Case kCases[] = {
    {0x7FF8000000000000ull, 0x7FC00000u, 0, kInvalid, "quiet NaN"},
    {0xFFF8000000000000ull, 0xFFC00000u, 0, kInvalid, "negative quiet NaN"},
    {0x7FF8000123456789ull, 0x7FC12345u, 0, kInvalid, "quiet NaN with a payload"},
    {0x7FF0000000000001ull, 0x7F800001u, kInvalid, 0, "signalling NaN"},
    {0xFFF4000000000000ull, 0xFFA00000u, kInvalid, 0, "negative signalling NaN"},
    {0x800FFFFFFFFFFFFFull, 0x807FFFFFu, kDenormal, 0, "negative subnormal"},
    {0x0000000000000001ull, 0x00000001u, kDenormal, 0, "positive subnormal"},
};

TEST(NaNFlags, EverySlotAndPosition) {
  for (const Family& f : kFamilies) {
    for (int slot = 0; slot < 3; ++slot) {
      // The background alone raises neither flag.
      ASSERT_EQ(call_flags(f, slot, 37, 0, f.letter == 'd' ? bits(f.background) : bits(static_cast<float>(f.background))) &
                    (kInvalid | kDenormal),
                0u)
          << f.name << " " << slot_name(slot);
      for (const Case& c : kCases) {
        for (int32_t n : {1, 4, 5, 16, 37}) {
          for (int32_t pos : {0, n / 2, n - 1}) {
            const uint32_t raised = call_flags(f, slot, n, pos, f.letter == 'd' ? c.d : c.s);
            // Invalid for a signalling NaN wherever it stands, in a block,
            // a single vector or as a single element. The denormal flag,
            // which IEEE arithmetic does not have, where the element is part
            // of a block (some routines decide a single element on its bits).
            const uint32_t must = n == 16 ? c.set : c.set & kInvalid;
            EXPECT_EQ(raised & must, must)
                << f.name << " " << slot_name(slot) << " " << c.what << " n=" << n << " at " << pos;
            EXPECT_EQ(raised & c.clear, 0u)
                << f.name << " " << slot_name(slot) << " " << c.what << " n=" << n << " at " << pos;
          }
        }
      }
    }
  }
}

}  // namespace
