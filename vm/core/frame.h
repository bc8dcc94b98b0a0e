// The frame every vector-math kernel runs in: the floating-point control
// settings of the call, the walk over flagged lanes, and the hand-over of
// special elements to the reporter (report.h).
//
// A mode-reading kernel looks like this:
//
//   void qor_zam_kernel_dFoo_HA(int32_t n, const double* a, double* r) {
//     if (n <= 0) return;
//     qor_vm::ScopedFrame frame(qor_vm::enter_mode());
//     ... blocks; for flagged lanes:
//         value = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::dFoo);
//   }
//
// See KERNELS.md for the whole recipe.
#pragma once

#include <cstdint>

#include "platform/fp_environment.h"
#include "qor_vm.h"
#include "vm/core/report.h"
#include "vm/core/state.h"

namespace qor_vm {

// ---- Control registers ------------------------------------------------------
// The frame changes the registers through qor_fp::read_sse_register,
// write_sse_register, read_x87_register and write_x87_register: real calls
// (never inlined) with a compiler barrier inside, so that no floating-point
// operation of the kernel moves across a change of settings.

// MXCSR bits: flush-to-zero 0x8000, denormals-are-zero 0x0040, rounding
// control 0x6000. The frame compares these and replaces them as a whole.
inline constexpr uint32_t kCsrFlushBits = 0x8040u;
inline constexpr uint32_t kCsrControlMask = 0xE040u;
inline constexpr uint32_t kCsrKeepMask = 0xFFFF1FBFu;
// x87 control word: precision control 0x0300 and rounding control 0x0C00.
inline constexpr uint16_t kX87ControlMask = 0x0F00u;
inline constexpr uint16_t kX87Precision64 = 0x0300u;  // 64-bit, round to nearest
inline constexpr uint16_t kX87Precision53 = 0x0200u;  // 53-bit, round to nearest
// The precision field alone, for a guard that keeps the caller's rounding.
inline constexpr uint16_t kX87PrecisionField = 0x0300u;

// The flush bits a mode word asks for: both exactly when the denormal field
// is 0x280000, none for every other value (0x140000 included).
constexpr uint32_t csr_flush_bits_for(uint32_t mode) {
  return (mode & ZAM_DENORMALS_MASK) == ZAM_DENORMALS_FLUSH ? kCsrFlushBits : 0u;
}

// What a kernel saved on entry and must undo on return.
struct FpFrame {
  uint32_t mode = 0;       // the thread's mode word (0 when the kernel read none)
  uint32_t saved_csr = 0;  // the caller's whole MXCSR, loaded back when csr_loaded
  uint16_t saved_x87 = 0;  // the caller's whole x87 control word, when x87_loaded
  bool csr_loaded = false;
  bool x87_loaded = false;
};

// The entry sequences. Each loads a register only when its control bits
// differ from what the call needs; leave() loads the saved words back whole,
// so exception flags raised during a call that had to load MXCSR are
// dropped, and kept when no load was needed. They are inline so that the
// frame stays in registers: a call with one element costs little more than
// the one read of MXCSR that every frame needs.
//
// enter_mode: reads the thread's mode word, then round to nearest with
//   flush-to-zero and denormals-are-zero as the mode's denormal field says.
// enter_csr: round to nearest with the given flush bits, no mode read (a
//   kernel that always runs without flushing passes 0).
// enter_x87: x87 precision and rounding bits P (kX87Precision64 or 53) only.
// enter_x87_precision: the x87 precision field only (kX87Precision64 or 53);
//   the rounding control stays as the caller set it.
// leave: undoes what an entry sequence did (MXCSR first, then the x87 word).
//
// The read is inline (the write stays a real call): it is what every call
// pays, also one with no settings to change, so it carries no call and
// return of its own. The asm is volatile with a memory clobber, so no load
// or store of the kernel moves across it, and every operation of the kernel
// comes after the branch that decides the write.
inline uint32_t read_csr_inline() {
  uint32_t current;
  __asm__ __volatile__("stmxcsr %0" : "=m"(current) : : "memory");
  return current;
}

// The caller's word `current` kept, and the control bits replaced when they
// differ from round to nearest with `flush_bits`.
inline void settle_csr(FpFrame& frame, uint32_t current, uint32_t flush_bits) {
  frame.saved_csr = current;
  if (__builtin_expect((current & kCsrControlMask) != flush_bits, 0)) {
    qor_fp::write_sse_register((current & kCsrKeepMask) | flush_bits);
    frame.csr_loaded = true;
  }
}

inline void load_csr(FpFrame& frame, uint32_t flush_bits) { settle_csr(frame, read_csr_inline(), flush_bits); }

// The bits of `mask` in the x87 control word become `value`; the word is
// loaded only when they differ.
inline void load_x87(FpFrame& frame, uint16_t value, uint16_t mask) {
  const uint16_t current = qor_fp::read_x87_register();
  frame.saved_x87 = current;
  if (__builtin_expect((current & mask) != value, 0)) {
    qor_fp::write_x87_register(static_cast<uint16_t>((current & ~mask) | value));
    frame.x87_loaded = true;
  }
}

// The precision and rounding bits (kX87ControlMask) become `precision`.
inline void load_x87(FpFrame& frame, uint16_t precision) {
  const uint16_t current = qor_fp::read_x87_register();
  frame.saved_x87 = current;
  if (__builtin_expect((current & kX87ControlMask) != precision, 0)) {
    qor_fp::write_x87_register(static_cast<uint16_t>((current & 0xF0FFu) | precision));
    frame.x87_loaded = true;
  }
}

// enter_mode reads MXCSR before it looks up the thread's block: the read is
// the slowest step of the entry (on this processor one stmxcsr costs about
// as much as the rest of a one-element call), the look-up does not touch the
// register, and begun first the read overlaps it (one-element calls up to
// 4 % faster).
inline FpFrame enter_mode() {
  FpFrame frame;
  const uint32_t current = read_csr_inline();
  frame.mode = current_mode(thread_state());
  settle_csr(frame, current, csr_flush_bits_for(frame.mode));
  return frame;
}

inline FpFrame enter_csr(uint32_t flush_bits) {
  FpFrame frame;
  load_csr(frame, flush_bits);
  return frame;
}

inline FpFrame enter_x87(uint16_t precision) {
  FpFrame frame;
  load_x87(frame, precision);
  return frame;
}

inline FpFrame enter_x87_precision(uint16_t precision) {
  FpFrame frame;
  load_x87(frame, precision, kX87PrecisionField);
  return frame;
}

// The mode rule with MXCSR read through qor_fp::read_sse_register(), not
// inline: frames that touch the x87 word use it, because on this processor
// such a frame runs several times slower with the inline read.
inline void load_mode_csr_called(FpFrame& frame) {
  frame.mode = current_mode(thread_state());
  const uint32_t flush_bits = csr_flush_bits_for(frame.mode);
  const uint32_t current = qor_fp::read_sse_register();
  frame.saved_csr = current;
  if (__builtin_expect((current & kCsrControlMask) != flush_bits, 0)) {
    qor_fp::write_sse_register((current & kCsrKeepMask) | flush_bits);
    frame.csr_loaded = true;
  }
}

// The x87 rule with the given precision, then the mode rule; leave() undoes
// both.
inline FpFrame enter_x87_and_mode(uint16_t precision) {
  FpFrame frame = enter_x87(precision);
  load_mode_csr_called(frame);
  return frame;
}

inline void leave(const FpFrame& frame) {
  if (__builtin_expect(frame.csr_loaded, 0)) qor_fp::write_sse_register(frame.saved_csr);
  if (__builtin_expect(frame.x87_loaded, 0)) qor_fp::write_x87_register(frame.saved_x87);
}

// The usual form: the frame is left when the kernel returns.
class ScopedFrame {
 public:
  explicit ScopedFrame(const FpFrame& frame) : frame_(frame) {}
  ~ScopedFrame() { leave(frame_); }
  ScopedFrame(const ScopedFrame&) = delete;
  ScopedFrame& operator=(const ScopedFrame&) = delete;

 private:
  FpFrame frame_;
};

// ---- The kernel prologue -------------------------------------------------------
// The settings a kernel runs under, one name for every entry sequence above:
//   kNone            the caller's MXCSR and x87 word, untouched
//   kMode            enter_mode
//   kNearestNoFlush  enter_csr(0): nearest, never flushing, no mode read
//   kX87             enter_x87(P) alone (the caller's MXCSR)
//   kX87Precision    enter_x87_precision(P) alone (the caller's rounding)
//   kX87ThenMode     enter_x87_and_mode(P); left MXCSR first, then x87
//   kModeThenX87     enter_mode, then the x87 rule with P; left x87 first,
//                    then MXCSR (the reverse of entry)
enum class Settings { kNone, kMode, kNearestNoFlush, kX87, kX87Precision, kX87ThenMode, kModeThenX87 };

// Whether a call with n <= 0 returns before the settings are made, or after
// them (then it reads the mode, and may make the thread's block, as a call
// with elements does).
enum class EmptyCall { kBeforeSettings, kAfterSettings };

template <Settings S, uint16_t P>
inline FpFrame enter_settings() {
  static_assert(S == Settings::kNone || S == Settings::kMode || S == Settings::kNearestNoFlush ||
                    P == kX87Precision64 || P == kX87Precision53,
                "an x87 entry needs its precision");
  if constexpr (S == Settings::kMode) {
    return enter_mode();
  } else if constexpr (S == Settings::kNearestNoFlush) {
    return enter_csr(0);
  } else if constexpr (S == Settings::kX87) {
    return enter_x87(P);
  } else if constexpr (S == Settings::kX87Precision) {
    return enter_x87_precision(P);
  } else if constexpr (S == Settings::kX87ThenMode) {
    return enter_x87_and_mode(P);
  } else if constexpr (S == Settings::kModeThenX87) {
    // The mode rule through qor_fp::read_sse_register(), then the x87 rule.
    FpFrame frame;
    load_mode_csr_called(frame);
    load_x87(frame, P);
    return frame;
  } else {
    return FpFrame{};
  }
}

template <Settings S>
inline void leave_settings(const FpFrame& frame) {
  if constexpr (S == Settings::kModeThenX87) {
    if (__builtin_expect(frame.x87_loaded, 0)) qor_fp::write_x87_register(frame.saved_x87);
    if (__builtin_expect(frame.csr_loaded, 0)) qor_fp::write_sse_register(frame.saved_csr);
  } else if constexpr (S != Settings::kNone) {
    leave(frame);
  }
}

// The one kernel prologue: the count test where E says, the settings S (with
// the x87 precision P for the x87 forms), body(), and the settings undone on
// return. body() is given the frame (for its mode word) when it takes one.
//
//   void qor_zam_kernel_dFoo_HA(int32_t n, const double* a, double* r) {
//     qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { ... });
//   }
template <Settings S, EmptyCall E = EmptyCall::kBeforeSettings, uint16_t P = 0, typename Body>
inline void kernel_call(int32_t n, Body&& body) {
  if constexpr (E == EmptyCall::kBeforeSettings) {
    if (n <= 0) return;
  }
  const FpFrame frame = enter_settings<S, P>();
  if (E == EmptyCall::kBeforeSettings || n > 0) {
    if constexpr (requires { body(frame); }) {
      body(frame);
    } else {
      body();
    }
  }
  leave_settings<S>(frame);
}

// ---- Blocks and lanes ---------------------------------------------------------
// Calls visit(lane) for every set bit of a lane mask, lowest lane first.
template <typename Visit>
inline void for_each_lane(uint32_t mask, Visit&& visit) {
  while (mask != 0) {
    visit(static_cast<int32_t>(__builtin_ctz(mask)));
    mask &= mask - 1;
  }
}

// Full blocks from the start of the arrays, then the rest one element at a
// time: block(i) handles elements i .. i + Block - 1, element(i) one element.
template <int32_t Block, typename BlockStep, typename ElementStep>
inline void run_blocks(int32_t n, BlockStep&& block, ElementStep&& element) {
  int32_t i = 0;
  for (; i <= n - Block; i += Block) block(i);
  for (; i < n; ++i) element(i);
}

// Whether two arrays of n elements overlap without being the same array.
template <typename T, typename U>
inline bool overlap_not_same(const T* x, const U* y, int32_t n) {
  const auto px = reinterpret_cast<uintptr_t>(x);
  const auto py = reinterpret_cast<uintptr_t>(y);
  if (px == py) return false;
  const uintptr_t distance = px > py ? px - py : py - px;
  return distance < static_cast<uintptr_t>(n) * sizeof(T);
}

}  // namespace qor_vm
