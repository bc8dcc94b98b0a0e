// The floating-point environment guard: for each policy, what the guarded
// code runs under and what the caller finds afterwards, from hand-set SSE
// registers (rounding, flush, denormals as zero, unmasked exceptions, flags
// already raised) and x87 control words, with exceptions raised inside.
//
// The expected words are worked out by hand from the bit fields: rounding
// 0x6000 (up 0x4000, down 0x2000, toward zero 0x6000), flush to zero 0x8000,
// denormals as zero 0x40, masks 0x1F80 (division by zero 0x200), flags 0x3F
// (invalid 0x01, denormal 0x02, division by zero 0x04, precision 0x20); x87
// precision control 0x300 (24 bits 0x000, 53 bits 0x200, 64 bits 0x300) and
// rounding 0xC00 (up 0x800).
#include "platform/fp_environment.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cstdint>

namespace {

uint16_t x87_word() {
  uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word)::"memory");
  return word;
}
void set_x87_word(uint16_t word) { __asm__ __volatile__("fldcw %0" ::"m"(word) : "memory"); }

// Raises precision (1/3) and, when the register masks it, division by zero
// (1/0): the flags 0x20 and 0x04.
void raise_flags() {
  volatile double one = 1.0, three = 3.0, zero = 0.0;
  volatile double r = one / three;
  if ((_mm_getcsr() & 0x200u) != 0) r = one / zero;
  (void)r;
}

struct Row {
  uint32_t caller;         // SSE register the caller holds, flags included
  uint16_t caller_x87;     // x87 control word the caller holds
  uint32_t inside;         // what the guarded code runs under
  uint16_t inside_x87;
  uint32_t after;          // what the caller finds afterwards
};

struct Seen {
  uint32_t inside, after;
  uint16_t inside_x87, after_x87;
};

template <qor_fp::Policy P>
Seen run(const Row& row) {
  const uint32_t own = _mm_getcsr();
  const uint16_t own_x87 = x87_word();
  Seen seen{};
  _mm_setcsr(row.caller);
  set_x87_word(row.caller_x87);
  {
    const qor_fp::Guard<P> guard;
    seen.inside = _mm_getcsr();
    seen.inside_x87 = x87_word();
    raise_flags();
  }
  seen.after = _mm_getcsr();
  seen.after_x87 = x87_word();
  _mm_setcsr(own);
  set_x87_word(own_x87);
  return seen;
}

template <qor_fp::Policy P, size_t N>
void check(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "caller 0x" << row.caller << ", x87 0x"
                                    << row.caller_x87);
    const Seen seen = run<P>(row);
    EXPECT_EQ(seen.inside, row.inside);
    EXPECT_EQ(seen.inside_x87, row.inside_x87);
    EXPECT_EQ(seen.after, row.after);
    EXPECT_EQ(seen.after_x87, row.caller_x87) << "the caller's x87 word is not back";
  }
}

// x87 words: default, 24-bit precision, 53-bit precision, rounding up.
constexpr uint16_t kX87 = 0x037F, kX87p24 = 0x007F, kX87p53 = 0x027F, kX87up = 0x0B7F;

TEST(FpEnvironmentGuard, RestoreCallerLoadsNothingAndDropsTheRaisedFlags) {
  const Row rows[] = {
      {0x1F80, kX87, 0x1F80, kX87, 0x1F80},
      {0x1F81, kX87p24, 0x1F81, kX87p24, 0x1F81},
      {0x7F80, kX87p53, 0x7F80, kX87p53, 0x7F80},
      {0x5F82, kX87up, 0x5F82, kX87up, 0x5F82},
      {0x9F80, kX87, 0x9F80, kX87, 0x9F80},
      {0x1FC0, kX87, 0x1FC0, kX87, 0x1FC0},
      {0x1D80, kX87, 0x1D80, kX87, 0x1D80},  // division by zero unmasked: not raised
      {0xBFD0, kX87, 0xBFD0, kX87, 0xBFD0},
  };
  check<qor_fp::kRestoreCaller>(rows);
}

TEST(FpEnvironmentGuard, DefaultWhenDifferentSwitchesOnlyAnOddRegister) {
  const Row rows[] = {
      // Default settings: left alone, the raised flags join the caller's.
      {0x1F80, kX87, 0x1F80, kX87, 0x1FA4},
      {0x1F81, kX87p24, 0x1F81, kX87p24, 0x1FA5},
      // Anything else: the default settings inside, the caller's back whole.
      {0x7F80, kX87p53, 0x1F80, kX87p53, 0x7F80},
      {0x5F82, kX87up, 0x1F80, kX87up, 0x5F82},
      {0x9F80, kX87, 0x1F80, kX87, 0x9F80},
      {0x1FC0, kX87, 0x1F80, kX87, 0x1FC0},
      {0x1D80, kX87, 0x1F80, kX87, 0x1D80},  // raised inside without a trap
      {0xBFD0, kX87, 0x1F80, kX87, 0xBFD0},
  };
  check<qor_fp::kDefaultWhenDifferent>(rows);
}

TEST(FpEnvironmentGuard, DefaultOnceAlwaysSwitchesAndRestoresWhole) {
  const Row rows[] = {
      {0x1F80, kX87, 0x1F80, kX87, 0x1F80},
      {0x1F81, kX87p24, 0x1F80, kX87p24, 0x1F81},
      {0x7F80, kX87p53, 0x1F80, kX87p53, 0x7F80},
      {0x5F82, kX87up, 0x1F80, kX87up, 0x5F82},
      {0x9F80, kX87, 0x1F80, kX87, 0x9F80},
      {0x1FC0, kX87, 0x1F80, kX87, 0x1FC0},
      {0x1D80, kX87, 0x1F80, kX87, 0x1D80},
      {0xBFD0, kX87, 0x1F80, kX87, 0xBFD0},
  };
  check<qor_fp::kDefaultOnce>(rows);
}

TEST(FpEnvironmentGuard, NearestKeepFlagsClearsRoundingAndFlushOnlyAndMergesFlags) {
  const Row rows[] = {
      {0x1F80, kX87, 0x1F80, kX87, 0x1FA4},
      {0x1F81, kX87p24, 0x1F81, kX87p24, 0x1FA5},
      {0x7F80, kX87p53, 0x1F80, kX87p53, 0x7FA4},
      {0x5F82, kX87up, 0x1F82, kX87up, 0x5FA6},
      {0x9F80, kX87, 0x1F80, kX87, 0x9FA4},
      {0x1FC0, kX87, 0x1FC0, kX87, 0x1FE4},  // denormals as zero stays
      {0x1D80, kX87, 0x1D80, kX87, 0x1DA0},  // the masks stay: only precision raised
      {0xBFD0, kX87, 0x1FD0, kX87, 0xBFF4},
  };
  check<qor_fp::kNearestKeepFlags>(rows);
}

TEST(FpEnvironmentGuard, DefaultWithX87LoadsBothAndRestoresBoth) {
  const Row rows[] = {
      {0x1F80, kX87, 0x1F80, kX87, 0x1F80},
      {0x1F81, kX87p24, 0x1F80, kX87, 0x1F81},
      {0x7F80, kX87p53, 0x1F80, kX87, 0x7F80},
      {0x5F82, kX87up, 0x1F80, kX87, 0x5F82},
      {0x9F80, kX87p24, 0x1F80, kX87, 0x9F80},
      {0x1FC0, kX87p53, 0x1F80, kX87, 0x1FC0},
      {0x1D80, kX87up, 0x1F80, kX87, 0x1D80},
      {0xBFD0, kX87, 0x1F80, kX87, 0xBFD0},
  };
  check<qor_fp::kDefaultWithX87>(rows);
}

TEST(FpEnvironmentGuard, WatchFlagsStartsWithNoneRaisedAndMergesFlags) {
  const Row rows[] = {
      {0x1F80, kX87, 0x1F80, kX87, 0x1FA4},
      {0x1F81, kX87p24, 0x1F80, kX87p24, 0x1FA5},
      {0x7F80, kX87p53, 0x7F80, kX87p53, 0x7FA4},  // the rounding stays
      {0x5F82, kX87up, 0x5F80, kX87up, 0x5FA6},
      {0x9F80, kX87, 0x9F80, kX87, 0x9FA4},  // flush to zero stays
      {0x1FC0, kX87, 0x1FC0, kX87, 0x1FE4},
      {0x1D80, kX87, 0x1D80, kX87, 0x1DA0},  // the masks stay: only precision raised
      {0xBFD0, kX87, 0xBFC0, kX87, 0xBFF4},
  };
  check<qor_fp::kWatchFlags>(rows);
}

// raised() tells the flags of its mask raised inside the guard, never the
// caller's: DBL_MAX * 2 overflows (0x08) inexactly (0x20), 1/3 is inexact.
TEST(FpEnvironmentGuard, WatchFlagsTellsOnlyTheFlagsRaisedInside) {
  const uint32_t own = _mm_getcsr();
  constexpr uint32_t kWatched = 0x01u | 0x04u | 0x08u;
  const struct {
    uint32_t caller;
    bool overflow;           // DBL_MAX * 2 inside, else 1/3 and 1/0
    uint32_t raised_all;     // raised(0x3F)
    uint32_t raised_watched; // raised(invalid | zero | overflow)
  } cases[] = {
      {0x1F80, false, 0x24, 0x04}, {0x1F8D, false, 0x24, 0x04}, {0x1D80, false, 0x20, 0x00},
      {0x1FBF, false, 0x24, 0x04}, {0x1F80, true, 0x28, 0x08},  {0x1F89, true, 0x28, 0x08},
  };
  for (const auto& c : cases) {
    uint32_t all = 0, watched = 0, before = 0;
    _mm_setcsr(c.caller);
    {
      const qor_fp::Guard<qor_fp::kWatchFlags> guard;
      before = guard.raised(0x3F);
      if (c.overflow) {
        volatile double big = 1.7976931348623157e308, two = 2.0;
        volatile double r = big * two;
        (void)r;
      } else {
        raise_flags();
      }
      all = guard.raised(0x3F);
      watched = guard.raised(kWatched);
    }
    _mm_setcsr(own);
    SCOPED_TRACE(testing::Message() << std::hex << "caller 0x" << c.caller);
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(all, c.raised_all);
    EXPECT_EQ(watched, c.raised_watched);
  }
}

// The loaded settings govern the arithmetic inside: 1/5 = 1.10011001...b x
// 2^-3, whose nearest double is 0x3FC999999999999A and whose truncation is
// one unit less; 2/3 = 1.010101...b x 2^-1 under the x87 word's 24-bit
// precision is the nearest float, 0x3F2AAAAB.
TEST(FpEnvironmentGuard, LoadedSettingsRoundTheGuardedArithmetic) {
  const uint32_t own = _mm_getcsr();
  const uint16_t own_x87 = x87_word();
  volatile double one = 1.0, five = 5.0;
  _mm_setcsr(0x7F80);  // toward zero
  const volatile double truncated = one / five;
  volatile double nearest;
  {
    const qor_fp::Guard<qor_fp::kDefaultWhenDifferent> guard;
    nearest = one / five;
  }
  _mm_setcsr(own);
  EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(truncated)), 0x3FC9999999999999u);
  EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(nearest)), 0x3FC999999999999Au);

  volatile long double two_x = 2.0L, three_x = 3.0L;
  set_x87_word(kX87p24);
  const volatile long double short_quotient = two_x / three_x;
  volatile long double full_quotient;
  {
    const qor_fp::Guard<qor_fp::kDefaultWithX87> guard;
    full_quotient = two_x / three_x;
  }
  set_x87_word(own_x87);
  const long double short_value = short_quotient, full_value = full_quotient;
  EXPECT_EQ(short_value, static_cast<long double>(std::bit_cast<float>(0x3F2AAAABu)));
  EXPECT_EQ(full_value, 2.0L / 3.0L);
}

// The out-of-line accessors write and read the very registers the
// instructions do.
TEST(FpEnvironment, RegisterAccessorsReachTheRegisters) {
  const uint32_t own = _mm_getcsr();
  for (const uint32_t csr : {0x1F80u, 0x7F80u, 0x9FC0u, 0x1D81u, 0x5FBFu}) {
    qor_fp::write_sse_register(csr);
    const uint32_t plain = _mm_getcsr();
    _mm_setcsr(csr ^ 0x6000u);
    const uint32_t other = qor_fp::read_sse_register();
    _mm_setcsr(own);
    EXPECT_EQ(plain, csr) << std::hex << csr;
    EXPECT_EQ(other, csr ^ 0x6000u) << std::hex << csr;
  }
  const uint16_t own_x87 = x87_word();
  for (const uint16_t word : {kX87, kX87p24, kX87p53, kX87up, uint16_t{0x0F7F}}) {
    qor_fp::write_x87_register(word);
    const uint16_t plain = x87_word();
    set_x87_word(static_cast<uint16_t>(word ^ 0x0300u));
    const uint16_t other = qor_fp::read_x87_register();
    set_x87_word(own_x87);
    EXPECT_EQ(plain, word) << std::hex << word;
    EXPECT_EQ(other, word ^ 0x0300u) << std::hex << word;
  }
}

TEST(FpEnvironment, RoundsToNearestReadsTheRoundingField) {
  const uint32_t own = _mm_getcsr();
  const struct {
    uint32_t csr;
    bool nearest;
  } cases[] = {{0x1F80, true}, {0x9FC0, true}, {0x1F9F, true},
               {0x3F80, false}, {0x5F80, false}, {0x7F80, false}};
  for (const auto& c : cases) {
    _mm_setcsr(c.csr);
    const bool nearest = qor_fp::rounds_to_nearest();
    _mm_setcsr(own);
    EXPECT_EQ(nearest, c.nearest) << std::hex << c.csr;
  }
}

}  // namespace
