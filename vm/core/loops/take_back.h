// Taking back the flags of discarded arithmetic.
//
// A vector formula runs on every lane of its unit, also on the lanes whose
// results then come from elsewhere (a scalar routine, a saturation, the
// other formula of the block). On such a lane (an infinity, a NaN, a
// magnitude beyond the formula's range) it may raise invalid, divide-by-zero
// or overflow for an operation of no element's result. The rule, for the
// flags of a mask (by default all three; a family may name fewer):
//
//   After the call a flag of the mask stands exactly when it was set on
//   entry, or a scalar routine raised it, or arithmetic whose results are
//   kept raised it; and, where a unit's discarded lanes are taken back as a
//   whole, invalid when one of them holds a signalling NaN (the operation
//   on that lane's own argument raises it).
//
// Every other flag (inexact, underflow, denormal) stays as raised.
//
// One record, FlagLedger, holds the flags that stand: those up when it was
// taken, and what routines raised after it. It is used at one of three
// depths:
//   - taking_back(policy, ledger): a settle policy that, before each flagged
//     lane's routine, clears the flags of the mask that do not stand, and
//     after it notes what the routine raised; take_back() and mark() are
//     the same two steps for kernels that run their routines outside a
//     policy. Anything raised since the ledger's last note goes, so the
//     families using it have formulas whose kept lanes raise none of the
//     mask (or a mask without the flags their kept lanes raise).
//   - take_back() once at the end of a call that settled a lane: the same,
//     for kernels whose routines raise of the mask only what `keep` names.
//   - discarding(x, formula): the formula of one unit that holds discarded
//     lanes, taken back right after it runs (the ledger is the register
//     just before it), for families whose kept lanes may raise a flag of
//     the mask in other units; lanewise_discarding is the unit body built
//     on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"

namespace qor_vm::settle {

inline constexpr uint32_t kFlagInvalid = 0x01u;
inline constexpr uint32_t kFlagDivideByZero = 0x04u;
inline constexpr uint32_t kFlagOverflow = 0x08u;
// The flags discarded arithmetic may raise for nothing.
inline constexpr uint32_t kDiscardedFlags = kFlagInvalid | kFlagDivideByZero | kFlagOverflow;

// Whether the call's own load of MXCSR makes taking back needless: the
// frame loads the caller's word back whole on return, and none of the
// call's flags reach the caller.
enum class OnLoadedCsr { kTakeBack, kNothing };

// What stays of a unit's discarded flags besides the ledger's.
enum Keep : uint32_t {
  kKeepNone = 0,
  kInvalidOnSignallingNan = 1,  // invalid, where a lane holds a signalling NaN
};

template <typename T>
inline bool signalling_nan(T v) {
  if constexpr (sizeof(T) == 8) {
    const uint64_t m = lanes::bits(v) & ~lanes::kSignBit64;
    return m > 0x7FF0000000000000ull && m < 0x7FF8000000000000ull;
  } else {
    const uint32_t m = lanes::bits(v) & ~lanes::kSignBit32;
    return m > 0x7F800000u && m < 0x7FC00000u;
  }
}

namespace detail {
// Clears the flags of `mask` that are up and not in `standing`. Out of
// line: it runs only where a lane was discarded.
template <uint32_t Mask>
[[gnu::noinline, gnu::cold]] void clear_unstanding(uint32_t standing) {
  const uint32_t now = qor_fp::read_sse_register();
  const uint32_t dropped = now & Mask & ~standing;
  if (dropped != 0) qor_fp::write_sse_register(now & ~dropped);
}
// MXCSR written in place (volatile, with a memory clobber), the partner of
// read_csr_inline for code that must keep arithmetic between the two.
inline void write_csr_inline(uint32_t csr) { __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory"); }
}  // namespace detail

// Invalid and overflow only, for formulas whose discarded lanes' other
// flags are the lanes' own.
inline constexpr uint32_t kInvalidOrOverflow = kFlagInvalid | kFlagOverflow;

// The flags of Mask that stand (see the rule above).
template <uint32_t Mask = kDiscardedFlags, OnLoadedCsr Loaded = OnLoadedCsr::kTakeBack>
class FlagLedger {
 public:
  // At the start of a call: the flags set on entry stand. With
  // OnLoadedCsr::kNothing, a call that loaded its own MXCSR takes nothing
  // back.
  explicit FlagLedger(const FpFrame& frame)
      : standing_(Loaded == OnLoadedCsr::kNothing && frame.csr_loaded ? Mask : frame.saved_csr & Mask) {}
  // Before a stretch of arithmetic: what is up now stands.
  static FlagLedger now() { return FlagLedger(read_csr_inline() & Mask); }

  // Before a routine, or at the end: the flags of Mask raised since the
  // ledger was taken that stand for nothing are cleared; `keep` stays.
  // With OnLoadedCsr::kNothing the test of a ledger that takes nothing back
  // comes first, in line; otherwise the whole step is out of line.
  void take_back(uint32_t keep = 0) const {
    if constexpr (Loaded == OnLoadedCsr::kNothing) {
      if (standing_ == Mask) return;
      const uint32_t csr = qor_fp::read_sse_register();
      const uint32_t dropped = Mask & ~(standing_ | keep);
      if ((csr & dropped) != 0) qor_fp::write_sse_register(csr & ~dropped);
    } else {
      detail::clear_unstanding<Mask>(standing_ | keep);
    }
  }
  // After a routine: what it raised stands (the flags are sticky, so what
  // stood before is still up).
  void mark() {
    if constexpr (Loaded == OnLoadedCsr::kNothing) {
      if (standing_ != Mask) standing_ |= qor_fp::read_sse_register() & Mask;
    } else {
      standing_ = qor_fp::read_sse_register() & Mask;
    }
  }
  // Of the register's word csr, the flags of Mask that do not stand.
  uint32_t unstanding(uint32_t csr) const { return csr & Mask & ~standing_; }

 private:
  explicit FlagLedger(uint32_t standing) : standing_(standing) {}
  uint32_t standing_;
};

// The flags of the default mask an element's own result accounts for:
// invalid where an argument part is a signalling NaN, or a result part is a
// NaN and no argument part is one; overflow and divide-by-zero where a result
// part is infinite and every argument part is finite.
template <typename T, size_t N>
inline uint32_t own_flags(const T (&arguments)[N], T re, T im) {
  constexpr bool kWide = sizeof(T) == 8;
  using U = std::conditional_t<kWide, uint64_t, uint32_t>;
  constexpr U magnitude = kWide ? ~lanes::kSignBit64 : ~lanes::kSignBit32;
  constexpr U exponent = kWide ? 0x7FF0000000000000ull : 0x7F800000u;
  bool nan = false, signalling = false, finite = true;
  for (const T v : arguments) {
    const U m = static_cast<U>(lanes::bits(v)) & magnitude;
    nan |= m > exponent;
    finite &= m < exponent;
    signalling |= signalling_nan(v);
  }
  const U r = static_cast<U>(lanes::bits(re)) & magnitude, i = static_cast<U>(lanes::bits(im)) & magnitude;
  uint32_t own = 0;
  if (signalling || (!nan && (r > exponent || i > exponent))) own |= kFlagInvalid;
  if (finite && (r == exponent || i == exponent)) own |= kFlagOverflow | kFlagDivideByZero;
  return own;
}

// Around the routines of a unit whose formula also ran on the lanes they
// take, where the formula raises none of the mask on the lanes it keeps:
// set_aside() clears what the formula raised of the mask that does not
// stand and returns it; after the routines, restore(ledger, aside, own)
// raises again those of these flags that the routines' elements account for
// (own_flags), and the ledger notes what is up as standing. What the
// routines raise stands in any case.
template <uint32_t Mask, OnLoadedCsr Loaded>
[[gnu::noinline, gnu::cold]] uint32_t set_aside(const FlagLedger<Mask, Loaded>& ledger) {
  const uint32_t csr = qor_fp::read_sse_register();
  const uint32_t aside = ledger.unstanding(csr);
  if (aside != 0) qor_fp::write_sse_register(csr & ~aside);
  return aside;
}
template <uint32_t Mask, OnLoadedCsr Loaded>
[[gnu::noinline, gnu::cold]] void restore(FlagLedger<Mask, Loaded>& ledger, uint32_t aside, uint32_t own) {
  const uint32_t back = aside & own;
  if (back != 0) qor_fp::write_sse_register(qor_fp::read_sse_register() | back);
  ledger.mark();
}

// The invalid-operation mask bit of MXCSR: clear where the caller unmasked
// invalid, so that an invalid operation traps.
inline constexpr uint32_t kInvalidMasked = 0x80u;

// A settle policy that runs `inner` for each flagged lane between the
// ledger's two steps. The units' loop is that of the inner policy. The
// ledger is a member (not a variable of the kernel reached through a
// pointer), so that the policy needs no memory of its own on the clean path.
template <typename Inner, typename Ledger>
struct TakingBack {
  static constexpr bool kStoresFirst = false;
  Inner inner;
  mutable Ledger ledger;
  template <typename T>
  void fix(int32_t index, T argument, T& result) const {
    ledger.take_back();
    inner.fix(index, argument, result);
    ledger.mark();
  }
  template <typename T>
  void fix(int32_t index, T x, T y, T& result) const {
    ledger.take_back();
    inner.fix(index, x, y, result);
    ledger.mark();
  }
};
template <typename Inner, uint32_t Mask, OnLoadedCsr Loaded>
inline TakingBack<Inner, FlagLedger<Mask, Loaded>> taking_back(Inner inner, FlagLedger<Mask, Loaded> ledger) {
  return {inner, ledger};
}

}  // namespace qor_vm::settle

namespace qor_vm::loops {

// Whether a lane of the unit's vectors holds a signalling NaN.
template <typename L>
inline bool holds_signalling_nan(const L& x) {
  using T = std::remove_cvref_t<decltype(x.at(0))>;
  Scratch<T, L::capacity, 16> s;
  x.spill(s.value);
  bool found = false;
  for (int32_t e = 0; e < L::capacity; ++e) found |= settle::signalling_nan(s.value[e]);
  return found;
}

// x.map(formula) for a unit that holds discarded lanes: the flags of the
// default mask the formula raises and that were not up before are taken
// back, but for invalid where a lane holds a signalling NaN (or wherever
// keep_invalid: a unit with a domain error, whose invalid is its own). The settled points keep the formula's operations between the
// two reads of the register.
template <uint32_t Keeps = settle::kInvalidOnSignallingNan, typename L, typename Formula>
inline L discarding(const L& x, Formula& formula, bool keep_invalid = false) {
  const auto before = settle::FlagLedger<>::now();
  L in = x;
  for (int32_t k = 0; k < L::vectors; ++k) kernels::settled(in.v[k]);
  L y = in.map(formula);
  for (int32_t k = 0; k < L::vectors; ++k) kernels::settled(y.v[k]);
  const uint32_t after = read_csr_inline();
  uint32_t drop = before.unstanding(after);
  if (drop & settle::kFlagInvalid) {
    if (keep_invalid || ((Keeps & settle::kInvalidOnSignallingNan) && holds_signalling_nan(x))) drop &= ~settle::kFlagInvalid;
  }
  if (__builtin_expect(drop != 0, 1)) settle::detail::write_csr_inline(after & ~drop);
  return y;
}

namespace detail {
// The discarding unit of lanewise_discarding, given everything by value
// (its arguments loaded again: nothing of the unit is stored yet), so that
// the body keeps its own values in registers; out of line or inline.
template <typename V, uint32_t Keeps, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
QOR_ALWAYS_INLINE void discarding_unit_inline(Unit<Max> unit, const T* a, T* r, Formula formula, Flags flags,
                                              const Policy policy, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  settle_flagged_and_store(unit, x, discarding<Keeps>(x, formula), x.mask(unit, flags), r, policy);
}
template <typename V, uint32_t Keeps, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
[[gnu::noinline, gnu::cold]] void discarding_unit(Unit<Max> unit, const T* a, T* r, Formula formula, Flags flags,
                                                  const Policy policy, Fill fill, T pad) {
  discarding_unit_inline<V, Keeps>(unit, a, r, formula, flags, policy, fill, pad);
}
}  // namespace detail

// lanewise on one unit, the flagged lanes tested first: a clean unit is
// computed and stored; a unit with flagged lanes takes the formula through
// discarding, and its flagged lanes get their results from the policy.
// OutOfLine: the flagged unit in a cold function of its own.
template <typename V, bool OutOfLine, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
QOR_ALWAYS_INLINE void lanewise_discarding(Unit<Max> unit, const T* a, T* r, Formula&& formula, Flags&& flags,
                                           const Policy& policy, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  const uint32_t flagged = x.mask(unit, flags);
  if (__builtin_expect(flagged == 0, 1)) {
    x.map(formula).store(unit, r);
    return;
  }
  if constexpr (OutOfLine) {
    detail::discarding_unit<V, settle::kInvalidOnSignallingNan>(unit, a, r, formula, flags, policy, fill, pad);
  } else {
    detail::discarding_unit_inline<V, settle::kInvalidOnSignallingNan>(unit, a, r, formula, flags, policy, fill, pad);
  }
}

// The same where the discarded lanes are those beyond(vector) marks (every
// flagged lane among them): a unit with such a lane takes the formula
// through discarding (out of line), and its flagged lanes go to the policy.
template <typename V, uint32_t Keeps, int32_t Max, typename T, typename Formula, typename Beyond, typename Flags,
          typename Policy>
QOR_ALWAYS_INLINE void lanewise_discarding(Unit<Max> unit, const T* a, T* r, Formula&& formula, Beyond&& beyond,
                                           Flags&& flags, const Policy& policy, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  if (__builtin_expect(x.mask(unit, beyond) == 0, 1)) {
    x.map(formula).store(unit, r);
    return;
  }
  detail::discarding_unit<V, Keeps>(unit, a, r, formula, flags, policy, fill, pad);
}

}  // namespace qor_vm::loops
