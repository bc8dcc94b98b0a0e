// The kernel frame seen from outside, through a mode-reading kernel (double
// and float Add): control settings of the call, restore rules, empty calls.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "qor_vm.h"
#include "vm/core/frame.h"
#include "vm/core/state.h"

namespace {

constexpr uint32_t kDefaultCsr = 0x1F80;  // all exceptions masked, nearest, no flush
constexpr uint32_t kFlagBits = 0x3F;

struct CsrGuard {
  uint32_t saved = _mm_getcsr();
  ~CsrGuard() { _mm_setcsr(saved); }
};

struct ModeGuard {
  explicit ModeGuard(uint32_t mode) : saved(qor_zam_kernel_GetThreadState()->mode) {
    qor_zam_kernel_GetThreadState()->mode = mode;
  }
  ~ModeGuard() { qor_zam_kernel_GetThreadState()->mode = saved; }
  uint32_t saved;
};

// The caller's rounding direction comes back whole, and the kernel's results
// are rounded to nearest whatever the caller ran.
TEST(VmFrame, CallerRoundingRestoredResultsNearest) {
  CsrGuard guard;
  ModeGuard mode(0x1A02);
  struct Case {
    uint32_t rounding;  // MXCSR rounding-control bits
    const char* name;
  };
  const Case cases[] = {{0x6000, "toward zero"}, {0x2000, "down"}, {0x4000, "up"}};
  for (const auto& c : cases) {
    // 1 + 2^-52 * 0.75 is between 1 and its successor, nearer the successor.
    std::vector<double> a(11, 1.0), b(11, 0x1.8p-53), r(11);
    std::vector<float> af(35, 1.0f), bf(35, 0x1.8p-24f), rf(35);
    _mm_setcsr(kDefaultCsr | c.rounding);
    _zamdAdd(11, a.data(), b.data(), r.data());
    const uint32_t after_double = _mm_getcsr();
    _zamsAdd(35, af.data(), bf.data(), rf.data());
    const uint32_t after_float = _mm_getcsr();
    _mm_setcsr(kDefaultCsr);
    EXPECT_EQ(after_double & ~kFlagBits, kDefaultCsr | c.rounding) << c.name;
    EXPECT_EQ(after_float & ~kFlagBits, kDefaultCsr | c.rounding) << c.name;
    for (double x : r) EXPECT_EQ(x, 0x1.0000000000001p0) << c.name;
    for (float x : rf) EXPECT_EQ(x, 0x1.000002p0f) << c.name;
  }
}

// Flush-to-zero and denormals-are-zero exactly for the denormal field
// 0x280000; every other value keeps subnormals, whatever the caller set.
TEST(VmFrame, DenormalFieldDecidesFlushing) {
  CsrGuard guard;
  struct Case {
    uint32_t mode;
    uint32_t caller_csr;
    bool flush;
  };
  const Case cases[] = {
      {0x001A02, kDefaultCsr, false},          {0x141A02, kDefaultCsr, false},
      {0x281A02, kDefaultCsr, true},           {0x3C1A02, kDefaultCsr, false},
      {0x081A02, kDefaultCsr, false},          {0x001A02, kDefaultCsr | 0x8040, false},
      {0x141A02, kDefaultCsr | 0x8040, false}, {0x281A02, kDefaultCsr | 0x8040, true},
  };
  const double tiny = 0x1p-1060;  // subnormal
  for (const auto& c : cases) {
    ModeGuard mode(c.mode);
    std::vector<double> a(9, tiny), b(9, 0.0), r(9, -1.0);
    // tiny + 0 keeps tiny unless operands are treated as zero; 1.5 * 2^-1022
    // - 2^-1022 is a subnormal result of normal operands, which flush-to-zero
    // turns into +0.
    std::vector<double> a2(9, 0x1.8p-1022), b2(9, -0x1p-1022), r2(9, -1.0);
    _mm_setcsr(c.caller_csr);
    _zamdAdd(9, a.data(), b.data(), r.data());
    _zamdAdd(9, a2.data(), b2.data(), r2.data());
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(kDefaultCsr);
    EXPECT_EQ(after & ~kFlagBits, c.caller_csr) << std::hex << c.mode;
    for (double x : r) EXPECT_EQ(x, c.flush ? 0.0 : tiny) << std::hex << c.mode;
    for (double x : r2) EXPECT_EQ(x, c.flush ? 0.0 : 0x1p-1023) << std::hex << c.mode;
  }
}

// Flags raised during the call stay when the register needed no load, and
// go with the restore when it did.
TEST(VmFrame, ExceptionFlagsKeptOnlyWithoutLoad) {
  CsrGuard guard;
  ModeGuard mode(0x1A02);
  std::vector<double> a(3, DBL_MAX), b(3, DBL_MAX), r(3);  // overflow and inexact
  _mm_setcsr(kDefaultCsr);
  _zamdAdd(3, a.data(), b.data(), r.data());
  const uint32_t kept = _mm_getcsr();
  _mm_setcsr(kDefaultCsr | 0x6000);  // round toward zero: the kernel must load
  _zamdAdd(3, a.data(), b.data(), r.data());
  const uint32_t dropped = _mm_getcsr();
  _mm_setcsr(kDefaultCsr);
  EXPECT_EQ(kept & kFlagBits, 0x28u) << "overflow and precision flags stay";
  EXPECT_EQ(dropped, kDefaultCsr | 0x6000) << "the saved word comes back whole";
}

// Counts of zero or less touch nothing and leave the status as it was.
TEST(VmFrame, EmptyCalls) {
  ModeGuard mode(0x1A02);
  qor_zam_kernel_SetErrStatus(3);
  for (int32_t n : {0, -1, -1000}) {
    double a[2] = {1, 2}, b[2] = {3, 4}, r[2] = {-5, -6};
    float af[2] = {1, 2}, bf[2] = {3, 4}, rf[2] = {-5, -6};
    _zamdAdd_HA(n, a, b, r);
    _zamsAdd_11(n, af, bf, rf);
    EXPECT_EQ(r[0], -5.0);
    EXPECT_EQ(r[1], -6.0);
    EXPECT_EQ(rf[0], -5.0f);
    EXPECT_EQ(rf[1], -6.0f);
  }
  EXPECT_EQ(qor_zam_kernel_ClearErrStatus(), 3);
}

// The helpers themselves: x87 precision is set and restored the same way.
TEST(VmFrame, X87PrecisionSetAndRestored) {
  const uint16_t saved = qor_fp::read_x87_register();
  struct Case {
    uint16_t caller;
    uint16_t precision;
    bool load;
  };
  const Case cases[] = {
      {0x037F, qor_vm::kX87Precision64, false},  // already 64-bit, nearest
      {0x027F, qor_vm::kX87Precision64, true},   // 53-bit
      {0x0F7F, qor_vm::kX87Precision53, true},   // 64-bit, toward zero
      {0x027F, qor_vm::kX87Precision53, false},
  };
  for (const auto& c : cases) {
    qor_fp::write_x87_register(c.caller);
    const qor_vm::FpFrame frame = qor_vm::enter_x87(c.precision);
    const uint16_t inside = qor_fp::read_x87_register();
    qor_vm::leave(frame);
    const uint16_t after = qor_fp::read_x87_register();
    EXPECT_EQ(inside, static_cast<uint16_t>((c.caller & 0xF0FF) | c.precision));
    EXPECT_EQ(frame.x87_loaded, c.load);
    EXPECT_EQ(after, c.caller);
  }
  qor_fp::write_x87_register(saved);
}

}  // namespace

// ---- The special-lane protocol, through a kernel written with the frame --------------
namespace {

// A test kernel: r = 1 / a with zero divisors reported as singularities, in
// blocks of 4 with the flagged lanes settled in ascending order.
int32_t reciprocal_special(const double* x, double* result) {
  *result = 1.0 / *x;
  return *x == 0.0 ? ZAM_STATUS_SING : 0;
}

void reciprocal_kernel(int32_t n, const double* a, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::run_blocks<4>(
      n,
      [&](int32_t i) {
        double out[4];
        uint32_t flagged = 0;
        for (int32_t lane = 0; lane < 4; ++lane) {
          out[lane] = 1.0 / a[i + lane];
          if (a[i + lane] == 0.0) flagged |= 1u << lane;
        }
        qor_vm::for_each_lane(flagged, [&](int32_t lane) {
          double value;
          const int32_t status = reciprocal_special(&a[i + lane], &value);
          out[lane] = qor_vm::settle_element(status, i + lane, a, a, r, value, "vdTest");
        });
        for (int32_t lane = 0; lane < 4; ++lane) r[i + lane] = out[lane];
      },
      [&](int32_t i) {
        double value;
        const int32_t status = reciprocal_special(&a[i], &value);
        r[i] = qor_vm::settle_element(status, i, a, a, r, value, "vdTest");
      });
}

struct Seen {
  int32_t index;
  double arg1;
  double res1;
};
std::vector<Seen> seen;
int replacing_callback(ZamErrorContext* context) {
  seen.push_back({context->index, context->arg1, context->res1});
  context->res1 = 100.0 + context->index;
  return 0;
}

TEST(VmFrame, SpecialLanesReportedInOrderAndReadBack) {
  ModeGuard mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = replacing_callback;
  for (bool in_place : {false, true}) {
    seen.clear();
    std::vector<double> a = {2.0, 0.0, 4.0, -0.0, 0.0, 8.0, 0.5};
    std::vector<double> r(a.size(), -1.0);
    double* out = in_place ? a.data() : r.data();
    qor_zam_kernel_SetErrStatus(0);
    reciprocal_kernel(static_cast<int32_t>(a.size()), a.data(), out);
    const std::vector<double> want = {0.5, 101.0, 0.25, 103.0, 104.0, 0.125, 2.0};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(out[i], want[i]) << i;
    ASSERT_EQ(seen.size(), 3u);
    const int32_t indices[3] = {1, 3, 4};
    const double provisional[3] = {HUGE_VAL, -HUGE_VAL, HUGE_VAL};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(seen[k].index, indices[k]);
      EXPECT_EQ(seen[k].res1, provisional[k]);
      // In place, the provisional result stands in the argument array
      // before the reporter reads it.
      EXPECT_EQ(seen[k].arg1, in_place ? provisional[k] : (k == 1 ? -0.0 : 0.0));
    }
    EXPECT_EQ(qor_zam_kernel_GetErrStatus(), ZAM_STATUS_SING);
  }
  qor_zam_kernel_GetThreadState()->callback = nullptr;
}

TEST(VmFrame, ModeFrameReadsTheModeOnce) {
  ModeGuard mode(0x281A02);
  const qor_vm::FpFrame frame = qor_vm::enter_mode();
  const uint32_t inside = _mm_getcsr();
  qor_vm::leave(frame);
  EXPECT_EQ(frame.mode, 0x281A02u);
  EXPECT_EQ(inside & 0xE040u, 0x8040u);
}

}  // namespace

// ---- The precision-only x87 entry and the kernel prologue ------------------------------
#include <thread>

#include "platform/platform.h"

namespace {

// The precision field becomes 64 or 53 bits; the rounding control (all four
// values), the exception masks and the other bits stay as the caller set
// them, and the word is loaded only when the precision differs.
TEST(VmFrame, PrecisionOnlyKeepsTheCallersRounding) {
  const uint16_t saved = qor_fp::read_x87_register();
  for (const uint16_t rounding : {uint16_t{0x0000}, uint16_t{0x0400}, uint16_t{0x0800}, uint16_t{0x0C00}}) {
    for (const uint16_t caller_precision : {uint16_t{0x0000}, uint16_t{0x0200}, uint16_t{0x0300}}) {
      for (const uint16_t precision : {qor_vm::kX87Precision64, qor_vm::kX87Precision53}) {
        const auto caller = static_cast<uint16_t>(0x007F | rounding | caller_precision);
        qor_fp::write_x87_register(caller);
        const qor_vm::FpFrame frame = qor_vm::enter_x87_precision(precision);
        const uint16_t inside = qor_fp::read_x87_register();
        qor_vm::leave(frame);
        const uint16_t after = qor_fp::read_x87_register();
        const auto expected = static_cast<uint16_t>(0x007F | rounding | precision);
        EXPECT_EQ(inside, expected) << std::hex << caller << " " << precision;
        EXPECT_EQ(frame.x87_loaded, caller_precision != precision) << std::hex << caller << " " << precision;
        EXPECT_FALSE(frame.csr_loaded);
        EXPECT_EQ(after, caller) << std::hex << caller;
      }
    }
  }
  qor_fp::write_x87_register(saved);
}

// The general load: only the bits of the mask change, and only when they
// differ.
TEST(VmFrame, X87LoadUnderAMask) {
  const uint16_t saved = qor_fp::read_x87_register();
  struct Case {
    uint16_t caller, value, mask, inside;
    bool load;
  };
  const Case cases[] = {
      {0x0F7F, 0x0300, 0x0F00, 0x037F, true},   // precision and rounding
      {0x037F, 0x0300, 0x0F00, 0x037F, false},
      {0x0F7F, 0x0300, 0x0300, 0x0F7F, false},  // precision already 64-bit
      {0x067F, 0x0300, 0x0300, 0x077F, true},   // 53-bit, down: rounding kept
      {0x007F, 0x0200, 0x0300, 0x027F, true},   // 24-bit to 53-bit
  };
  for (const Case& c : cases) {
    qor_fp::write_x87_register(c.caller);
    qor_vm::FpFrame frame;
    qor_vm::load_x87(frame, c.value, c.mask);
    const uint16_t inside = qor_fp::read_x87_register();
    qor_vm::leave(frame);
    EXPECT_EQ(inside, c.inside) << std::hex << c.caller;
    EXPECT_EQ(frame.x87_loaded, c.load) << std::hex << c.caller;
    EXPECT_EQ(qor_fp::read_x87_register(), c.caller);
  }
  qor_fp::write_x87_register(saved);
}

using qor_vm::EmptyCall;
using qor_vm::Settings;

// What a body saw, and whether it ran.
struct Observed {
  bool ran = false;
  uint32_t csr = 0;
  uint16_t x87 = 0;
  uint32_t mode = 0;
};

template <Settings S, EmptyCall E, uint16_t P>
Observed call_with(int32_t n) {
  Observed observed;
  qor_vm::kernel_call<S, E, P>(n, [&](const qor_vm::FpFrame& frame) {
    observed.ran = true;
    observed.csr = _mm_getcsr();
    observed.x87 = qor_fp::read_x87_register();
    observed.mode = frame.mode;
  });
  return observed;
}

struct PrologueRow {
  const char* name;
  Observed (*call)(int32_t);
  bool sets_csr, reads_mode, sets_x87, keeps_x87_rounding, after_settings;
  uint16_t precision;
};

#define QOR_ROW(S, E, P, csr, mode, x87, keep)                                                                  \
  PrologueRow {                                                                                                 \
    #S " " #E, &call_with<Settings::S, EmptyCall::E, P>, csr, mode, x87, keep, EmptyCall::E == EmptyCall::kAfterSettings, P \
  }
const PrologueRow kPrologues[] = {
    QOR_ROW(kNone, kBeforeSettings, 0, false, false, false, false),
    QOR_ROW(kNone, kAfterSettings, 0, false, false, false, false),
    QOR_ROW(kMode, kBeforeSettings, 0, true, true, false, false),
    QOR_ROW(kMode, kAfterSettings, 0, true, true, false, false),
    QOR_ROW(kNearestNoFlush, kBeforeSettings, 0, true, false, false, false),
    QOR_ROW(kNearestNoFlush, kAfterSettings, 0, true, false, false, false),
    QOR_ROW(kX87, kBeforeSettings, 0x0300, false, false, true, false),
    QOR_ROW(kX87, kAfterSettings, 0x0200, false, false, true, false),
    QOR_ROW(kX87Precision, kBeforeSettings, 0x0300, false, false, true, true),
    QOR_ROW(kX87Precision, kAfterSettings, 0x0200, false, false, true, true),
    QOR_ROW(kX87ThenMode, kBeforeSettings, 0x0200, true, true, true, false),
    QOR_ROW(kX87ThenMode, kAfterSettings, 0x0300, true, true, true, false),
    QOR_ROW(kModeThenX87, kBeforeSettings, 0x0300, true, true, true, false),
    QOR_ROW(kModeThenX87, kAfterSettings, 0x0200, true, true, true, false),
};
#undef QOR_ROW

// Every settings form with either empty-call rule, on n = 1, 0 and -1, from
// a caller running toward zero on both units: the registers the body sees,
// the registers after the call (restored whole), whether the body ran and
// whether the mode was read.
TEST(VmFrame, KernelPrologueEveryForm) {
  CsrGuard guard;
  const uint16_t saved_x87 = qor_fp::read_x87_register();
  ModeGuard mode(0x281A02);  // flush-to-zero and denormals-are-zero
  const uint32_t caller_csr = kDefaultCsr | 0x6000;
  const uint16_t caller_x87 = 0x0F7F;  // 64-bit, toward zero
  for (const PrologueRow& row : kPrologues) {
    for (const int32_t n : {1, 0, -1}) {
      _mm_setcsr(caller_csr);
      qor_fp::write_x87_register(caller_x87);
      const Observed observed = row.call(n);
      const uint32_t csr_after = _mm_getcsr();
      const uint16_t x87_after = qor_fp::read_x87_register();
      _mm_setcsr(kDefaultCsr);
      qor_fp::write_x87_register(saved_x87);
      EXPECT_EQ(csr_after & ~kFlagBits, caller_csr) << row.name << " n = " << n;
      EXPECT_EQ(x87_after, caller_x87) << row.name << " n = " << n;
      EXPECT_EQ(observed.ran, n > 0) << row.name << " n = " << n;
      if (!observed.ran) continue;
      // Nearest; flushing only where the mode is read (enter_csr(0) never
      // flushes).
      const uint32_t csr_expected = row.sets_csr ? (kDefaultCsr | (row.reads_mode ? 0x8040u : 0u)) : caller_csr;
      EXPECT_EQ(observed.csr & ~kFlagBits, csr_expected) << row.name;
      EXPECT_EQ(observed.mode, row.reads_mode ? 0x281A02u : 0u) << row.name;
      const uint16_t x87_expected =
          !row.sets_x87 ? caller_x87
                        : static_cast<uint16_t>(row.keeps_x87_rounding ? (caller_x87 & 0xFCFF) | row.precision
                                                                       : (caller_x87 & 0xF0FF) | row.precision);
      EXPECT_EQ(observed.x87, x87_expected) << row.name;
    }
  }
}

// An empty call that makes its settings reads the mode, and so gives a
// thread that has not used the library its block; one that returns before
// them does not.
TEST(VmFrame, EmptyCallAfterSettingsMakesTheThreadsBlock) {
  struct Case {
    const char* name;
    void (*call)();
    bool block;
  };
  const Case cases[] = {
      {"mode, before", [] { qor_vm::kernel_call<Settings::kMode>(0, [] {}); }, false},
      {"mode, after", [] { qor_vm::kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(0, [] {}); }, true},
      {"x87 then mode, after",
       [] { qor_vm::kernel_call<Settings::kX87ThenMode, EmptyCall::kAfterSettings, 0x0300>(-1, [] {}); }, true},
      {"x87 only, after", [] { qor_vm::kernel_call<Settings::kX87, EmptyCall::kAfterSettings, 0x0300>(0, [] {}); },
       false},
      {"mode, one element", [] { qor_vm::kernel_call<Settings::kMode>(1, [] {}); }, true},
  };
  for (const Case& c : cases) {
    bool made = false;
    std::thread fresh([&] {
      c.call();
      made = TlsGetValue(qor_vm::state_slot()) != nullptr;
    });
    fresh.join();
    EXPECT_EQ(made, c.block) << c.name;
  }
}

}  // namespace
