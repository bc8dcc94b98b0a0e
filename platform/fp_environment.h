// The floating-point environment of the calling thread: the SSE control and
// status register and the x87 control word, and one guard for the routines
// that run under settings of their own and hand the caller's back.
//
// Internal: the library and the sibling stand-ins include it, every
// function is hidden and nothing of it is exported. The out-of-line accesses
// are defined in fp_environment.cpp, compiled into the library; the guards of
// Access::kInLine and the in-line accesses need nothing beyond this header.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

namespace qor_fp {

// ---- Fields of the SSE control and status register ----------------------------------
inline constexpr uint32_t kStatusFlags = 0x003Fu;     // invalid .. precision, sticky
inline constexpr uint32_t kRoundingControl = 0x6000u;  // 0: to nearest
inline constexpr uint32_t kFlushToZero = 0x8000u;
// Rounding to nearest, no flush to zero, no denormals as zero, every
// exception masked, no flag raised.
inline constexpr uint32_t kDefaultControl = 0x1F80u;

// The x87 control word of the default settings: extended precision, rounding
// to nearest, every exception masked.
inline constexpr uint16_t kDefaultX87Control = 0x037Fu;

// ---- Accesses -------------------------------------------------------------------------
// Out of line (fp_environment.cpp), behind compiler barriers: the compiler
// sees only these declarations, so every SSE register is clobbered by a
// call and no arithmetic of the caller is scheduled across the access.
[[gnu::visibility("hidden")]] uint32_t read_sse_register();
[[gnu::visibility("hidden")]] void write_sse_register(uint32_t value);
// The x87 control word the same way, for code whose arithmetic must not move
// across a change of the word.
[[gnu::visibility("hidden")]] uint16_t read_x87_register();
[[gnu::visibility("hidden")]] void write_x87_register(uint16_t value);

// The x87 control word, in line (its users run the guarded work out of line).
[[gnu::always_inline, gnu::visibility("hidden")]] inline uint16_t read_x87_control() {
  uint16_t value;
  __asm__ __volatile__("fnstcw %0" : "=m"(value)::"memory");
  return value;
}
[[gnu::always_inline, gnu::visibility("hidden")]] inline void write_x87_control(uint16_t value) {
  __asm__ __volatile__("fldcw %0" ::"m"(value) : "memory");
}

// Whether the calling thread rounds to nearest (a plain read in line: the
// answer only chooses a path).
[[gnu::visibility("hidden")]] inline bool rounds_to_nearest() {
  return (_mm_getcsr() & kRoundingControl) == 0;
}

// ---- The guard ------------------------------------------------------------------------
// What a guard loads into the SSE register on construction.
enum class Load : uint8_t {
  kNothing,         // the caller's settings stay
  kDefault,         // kDefaultControl
  kNearestNoFlush,  // the caller's, with rounding to nearest and no flush to zero
  kNoFlags,         // the caller's, with no status flag raised
};

// Which status flags the caller finds on destruction.
enum class Flags : uint8_t {
  kCallers,  // the caller's as on entry: those raised meanwhile are dropped
  kMerged,   // the caller's together with those raised meanwhile
};

// How the guard reaches the SSE register.
enum class Access : uint8_t {
  // Out of line behind barriers (read_sse_register, write_sse_register): for
  // guards around arithmetic inlined into the entry they protect.
  kBarriered,
  // Plain instructions in line: for guards around work done once per
  // process (a search, a table, a plan) inlined into hot entries, which
  // would otherwise carry two calls more in their size and register pressure.
  kInLine,
};

struct Policy {
  Load load;
  Flags flags;
  // Leaves the register alone, on construction and destruction, when the
  // caller's settings (flags aside) are those the guard would load; the
  // flags raised meanwhile then stay with the caller.
  bool only_when_different;
  // Also loads kDefaultX87Control and puts the caller's x87 control word back.
  bool x87;
  Access access;
};

// The caller's register back whole, flags included.
inline constexpr Policy kRestoreCaller{Load::kNothing, Flags::kCallers, false, false,
                                       Access::kBarriered};
// The default settings only for a caller whose settings differ from them;
// the caller's register back whole.
inline constexpr Policy kDefaultWhenDifferent{Load::kDefault, Flags::kCallers, true, false,
                                              Access::kBarriered};
// The default settings; the caller's register back whole.
inline constexpr Policy kDefaultOnce{Load::kDefault, Flags::kCallers, false, false,
                                     Access::kInLine};
// Rounding to nearest without flush to zero; the flags raised are kept.
inline constexpr Policy kNearestKeepFlags{Load::kNearestNoFlush, Flags::kMerged, false, false,
                                          Access::kInLine};
// The default SSE and x87 settings; the caller's register and word back.
inline constexpr Policy kDefaultWithX87{Load::kDefault, Flags::kCallers, false, true,
                                        Access::kInLine};
// The caller's settings with the status flags cleared, so that the guarded
// code can tell which it raised (Guard::raised); the caller's flags come
// back together with those.
inline constexpr Policy kWatchFlags{Load::kNoFlags, Flags::kMerged, false, false,
                                    Access::kInLine};

template <Policy P>
class Guard {
  static_assert(P.load != Load::kNothing || (!P.only_when_different && !P.x87),
                "a guard that loads nothing has nothing to compare or to load");

 public:
  Guard() : saved_(read()) {
    if constexpr (P.x87) saved_x87_ = read_x87_control();
    if constexpr (P.load != Load::kNothing) {
      if (switches()) write(loaded());
    }
    if constexpr (P.x87) write_x87_control(kDefaultX87Control);
  }
  ~Guard() {
    if (switches()) {
      uint32_t back = saved_;
      if constexpr (P.flags == Flags::kMerged) back |= read() & kStatusFlags;
      write(back);
    }
    if constexpr (P.x87) write_x87_control(saved_x87_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // The status flags of `mask` raised since the guard began (a guard that
  // starts with none raised).
  uint32_t raised(uint32_t mask) const
    requires(P.load == Load::kNoFlags)
  {
    return read() & mask;
  }

 private:
  static uint32_t read() {
    if constexpr (P.access == Access::kBarriered) return read_sse_register();
    else return _mm_getcsr();
  }
  static void write(uint32_t value) {
    if constexpr (P.access == Access::kBarriered) write_sse_register(value);
    else _mm_setcsr(value);
  }
  // The register the guard runs under, made from the caller's.
  uint32_t loaded() const {
    if constexpr (P.load == Load::kDefault) return kDefaultControl;
    else if constexpr (P.load == Load::kNearestNoFlush)
      return saved_ & ~(kRoundingControl | kFlushToZero);
    else if constexpr (P.load == Load::kNoFlags)
      return saved_ & ~kStatusFlags;
    else
      return saved_;
  }
  bool switches() const {
    if constexpr (!P.only_when_different)
      return true;
    else if constexpr (P.load == Load::kDefault)
      // The same test as below with the constant written out: compiled as a
      // mask and a compare, where the general form becomes an xor and a
      // range test.
      return (saved_ & ~kStatusFlags) != kDefaultControl;
    else
      return (saved_ & ~kStatusFlags) != (loaded() & ~kStatusFlags);
  }

  uint32_t saved_;
  struct NoX87Word {};
  [[no_unique_address]] std::conditional_t<P.x87, uint16_t, NoX87Word> saved_x87_{};
};

}  // namespace qor_fp
