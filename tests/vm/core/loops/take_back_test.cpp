// Taking back the flags of discarded arithmetic (vm/core/loops/take_back.h),
// on small test kernels whose expected flags are worked out by hand:
//
//   policy kernel  f(x) = x*x - (x*x)/2 on every lane; lanes from 2^600 on
//                  (infinities and NaNs included) are discarded and get -1
//                  from a routine, which for the argument 2^1000 raises an
//                  overflow of its own (2^1000 * 2^1000). On 2^600 the
//                  formula overflows and forms inf - inf (invalid).
//   unit kernel    g(x) = x*x; lanes from 2^600 on are discarded (-1); the
//                  lanes below keep g, which overflows from 2^512 on.
//
// Each case starts with the flags cleared, sets the caller's preset flags,
// calls the kernel at the default control register and reads the invalid,
// divide-by-zero and overflow flags after it.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/settle.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"

namespace {

using qor_vm::lanes::D2;
using qor_vm::loops::Blocks;
using qor_vm::loops::Fill;
using qor_vm::loops::Rest;

constexpr uint32_t kInvalid = 0x01u, kOverflow = 0x08u, kMask = 0x0Du;
constexpr double kHuge = 0x1p600;        // discarded; its square overflows
constexpr double kOwnOverflow = 0x1p1000;  // discarded; the routine overflows
const double kInf = std::numeric_limits<double>::infinity();
const double kSignalling = std::numeric_limits<double>::signaling_NaN();

D2 policy_formula(D2 x) {
  const D2 s = x * x;
  return s - s * 0.5;
}
// An integer test of the encodings (a comparison of NaNs would raise
// invalid by itself): from 2^600 on, infinities and NaNs included.
auto discarded(D2 x) {
  const auto w = reinterpret_cast<qor_vm::lanes::I2>(qor_vm::lanes::bits(qor_vm::lanes::magnitude(x)));
  return w >= static_cast<int64_t>(0x6570000000000000);
}
void routine(double x, double& result) {
  volatile double v = x;
  if (x == kOwnOverflow) {
    const double product = v * v;
    volatile double sink = product;
    (void)sink;
  }
  result = -1.0;
}

// The ledger taken at the start, taken back before each routine.
void policy_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const auto policy = qor_vm::settle::taking_back(qor_vm::settle::silent(routine), qor_vm::settle::FlagLedger<>(frame));
    qor_vm::loops::walk<Blocks<4>, Blocks<2>, Rest<2>>(n, [&](auto unit) {
      qor_vm::loops::lanewise<D2>(unit, a, r, policy_formula, discarded, policy, Fill::kPad, 1.0);
    });
  });
}

// The same discarded lanes, taken back once at the end of the call.
void at_end_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    bool settled_any = false, signalling = false;
    const auto fix = qor_vm::settle::silent([&](double x, double& result) {
      settled_any = true;
      signalling |= qor_vm::settle::signalling_nan(x);
      result = -1.0;
    });
    qor_vm::loops::walk<Blocks<4>, Blocks<2>, Rest<2>>(n, [&](auto unit) {
      qor_vm::loops::lanewise<D2>(unit, a, r, policy_formula, discarded, fix, Fill::kPad, 1.0);
    });
    if (settled_any) qor_vm::settle::FlagLedger<>(frame).take_back(signalling ? kInvalid : 0u);
  });
}

D2 square(D2 x) { return x * x; }

// Each unit with a discarded lane takes its formula through discarding.
template <uint32_t Keeps>
void unit_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    const auto policy = qor_vm::settle::silent([](double, double& result) { result = -1.0; });
    qor_vm::loops::walk<Blocks<4>, Blocks<2>, Rest<2>>(n, [&](auto unit) {
      qor_vm::loops::lanewise_discarding<D2, Keeps>(unit, a, r, square, discarded, discarded, policy, Fill::kPad,
                                                    1.0);
    });
  });
}

using Kernel = void (*)(int32_t, const double*, double*);

uint32_t flags_after(Kernel kernel, const std::vector<double>& a, uint32_t preset, std::vector<double>& r) {
  r.assign(a.size(), 0.0);
  _mm_setcsr((_mm_getcsr() & ~0x3Fu) | preset);
  kernel(static_cast<int32_t>(a.size()), a.data(), r.data());
  const uint32_t after = _mm_getcsr() & kMask;
  _mm_setcsr(_mm_getcsr() & ~0x3Fu);
  return after;
}

bool same(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }

struct Case {
  const char* what;
  std::vector<double> a;
  uint32_t preset;
  uint32_t want;
};

// The policy kernel's results: x^2/2 (exact for these arguments) or -1.
void expect_policy_results(const Case& c, const std::vector<double>& r) {
  for (size_t i = 0; i < c.a.size(); ++i) {
    const double x = c.a[i];
    const double want = std::fabs(x) < kHuge ? x * x / 2 : -1.0;
    EXPECT_TRUE(same(r[i], want)) << c.what << " element " << i;
  }
}

TEST(VmTakeBack, PolicyBeforeEachRoutine) {
  const Case cases[] = {
      {"clean call", {1, 2, 3, 4, 5}, 0, 0},
      {"discarded overflow and invalid", {1, kHuge, 3, 4, 5}, 0, 0},
      {"discarded in the partial unit", {1, 2, 3, 4, -kHuge}, 0, 0},
      {"the caller's overflow", {1, kHuge, 3, 4, 5}, kOverflow, kOverflow},
      {"the caller's invalid", {kHuge}, kInvalid, kInvalid},
      {"the routine's own overflow", {kOwnOverflow, 2, 3, 4}, 0, kOverflow},
      {"the routine's overflow, then a discarded unit", {kOwnOverflow, 2, 3, 4, 5, kHuge, 7, 8}, 0, kOverflow},
      {"a discarded unit, then the routine's overflow", {kHuge, 2, 3, 4, 5, 6, 7, kOwnOverflow}, 0, kOverflow},
      {"infinities", {kInf, 2, -kInf}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> r;
    EXPECT_EQ(flags_after(policy_kernel, c.a, c.preset, r), c.want) << c.what;
    expect_policy_results(c, r);
  }
}

TEST(VmTakeBack, OnceAtTheEnd) {
  const Case cases[] = {
      {"clean call", {1, 2, 3, 4, 5}, 0, 0},
      {"discarded overflow and invalid", {1, kHuge, 3, 4, 5}, 0, 0},
      {"the caller's overflow", {1, kHuge, 3, 4, 5}, kOverflow, kOverflow},
      {"a signalling NaN's own invalid", {1, kHuge, 3, 4, kSignalling}, 0, kInvalid},
  };
  for (const Case& c : cases) {
    std::vector<double> r;
    EXPECT_EQ(flags_after(at_end_kernel, c.a, c.preset, r), c.want) << c.what;
    expect_policy_results(c, r);
  }
}

TEST(VmTakeBack, DiscardingUnits) {
  constexpr uint32_t kNan = qor_vm::settle::kInvalidOnSignallingNan;
  struct UnitCase {
    const char* what;
    Kernel kernel;
    std::vector<double> a;
    uint32_t preset;
    uint32_t want;
  };
  const UnitCase cases[] = {
      {"clean call", unit_kernel<kNan>, {1, 2, 3, 4, 5}, 0, 0},
      {"a discarded overflow", unit_kernel<kNan>, {1, kHuge, 3, 4, 5}, 0, 0},
      {"a kept lane's overflow", unit_kernel<kNan>, {0x1p520, 2, 3, 4, 5, kHuge}, 0, kOverflow},
      {"a kept lane's overflow in the last unit", unit_kernel<kNan>, {kHuge, 2, 3, 4, 0x1p520}, 0, kOverflow},
      {"the caller's overflow", unit_kernel<kNan>, {kHuge}, kOverflow, kOverflow},
      {"a signalling NaN's own invalid", unit_kernel<kNan>, {1, 2, kSignalling, 4}, 0, kInvalid},
      {"overflow beside an infinity, taken back", unit_kernel<kNan>, {kInf, kHuge, 3, 4}, 0, 0},
  };
  for (const UnitCase& c : cases) {
    std::vector<double> r;
    EXPECT_EQ(flags_after(c.kernel, c.a, c.preset, r), c.want) << c.what;
    for (size_t i = 0; i < c.a.size(); ++i) {
      const double x = c.a[i];
      const double want = std::fabs(x) < kHuge ? x * x : -1.0;
      EXPECT_TRUE(same(r[i], want)) << c.what << " element " << i;
    }
  }
}

}  // namespace
