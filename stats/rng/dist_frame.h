// The frame every random distribution is written in.
//
// A distribution entry has the shape (method, stream, n, r, parameters...) and
// returns an i32 status: 0, a generator's negative status passed on as it
// came, -4 when a cache block cannot be allocated, -5 for a null stream, -3
// for a null result array or parameter array with results asked for
// (`refused_pointers`), or a code of its own. What the entries share lives here, so that a new
// distribution adds its formulas and nothing else:
//
// - Uniform draws. Every distribution takes its uniform numbers from the
//   stream's generator record through `uniform` (the continuous uniform
//   entries with method 0, without clamping); only the uniform-bits entries
//   read the integer output.
// - The kernel-call bracket. A transformation calls a vector-math kernel
//   directly through a fixed slot of its exported table, inside
//   `call_kernel`: the thread's denormal field is set to 0x140000 for the
//   call (no flush-to-zero in the kernel) and the returned word is set back
//   after it. Since setting a word back replaces only the fields in which it
//   has bits, a denormal field of 0 reads 0x140000 afterwards (0x1A02 becomes
//   0x141A02); callers rely on that exact word. `Precision<Real>` names the
//   slots: slot 2 of the double tables and slot 0 of the float tables for
//   block work, slot 1 of either for one- to four-element set-up values.
// - The error-callback guard. Distributions whose kernels can meet ln 0 or
//   another special argument open an `ErrorGuard` for the whole call: the
//   error-handling field becomes exactly 0x1000 (callback only: no errno, no
//   message, no exception) and the distribution's own callback replaces the
//   special element's result with a fixed value (`replace_*` below). The
//   destructor puts the caller's callback and then the caller's mode word
//   back, on every return path, a failed draw included. A draw whose output
//   runs the caller's code (an abstract stream's refill callback, a
//   registered generator) runs it under the caller's settings.
// - Cache blocks. Per-stream state that outlives a call (a pending Gaussian
//   pair, a gamma candidate, leftover generator words, set-up tables of the
//   discrete distributions) is a private data block attached to the stream
//   under a fixed id; `cache_block` finds it or allocates (alignment 32),
//   marks and attaches it. The block then belongs to the stream: it is copied,
//   saved and loaded with it and freed with it, never by a distribution. Its
//   byte layout is part of the stream image.
// - Small helpers with the exact comparison semantics the formulas use
//   (`at_least`, `at_most`), the bounds of the draws (`kMaxBlock`), the
//   conversion of a count to an i32 that no stream value can make undefined
//   (`count_of`), and the work bound of the rejection methods
//   (`RejectionBudget`).
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "platform/fp_environment.h"
#include "qor_rng.h"
#include "qor_vm.h"
#include "service/precision.h"
#include "stats/rng/rng_internal.h"

namespace qor_rng::dist {

// ---- Method word, modes -------------------------------------------------------------
inline constexpr int32_t kClampBit = 0x40000000;

inline constexpr uint32_t kKernelDenormalMode = ZAM_DENORMALS_KEEP;  // 0x140000
inline constexpr uint32_t kGuardErrorMode = ZAM_ERRMODE_CALLBACK;    // 0x1000

// ln of the smallest positive subnormal of each precision: what the guards
// write for ln 0.
inline constexpr double kLnZeroDouble = -744.4400719213812;
inline constexpr float kLnZeroFloat = -103.2789306640625f;
static_assert(std::bit_cast<uint64_t>(kLnZeroDouble) == 0xC0874385446D71C3ull);
static_assert(std::bit_cast<uint32_t>(kLnZeroFloat) == 0xC2CE8ED0u);

// ---- Entry arguments ------------------------------------------------------------------
// The pointers every entry needs before it may touch anything: a stream (the
// id in its header names the generator; the generator's state and data
// blocks follow it) and, when results are asked for, an array for them. A
// null stream gives JOX_RNG_STATUS_NULL_POINTER whatever the count, as the
// stream operations give for it; a null result array with a count of 1 or
// more gives JOX_RNG_STATUS_BAD_ARGUMENTS, as the abstract creators give for
// a null buffer. Either comes back before any number is drawn, any block is
// attached or any mode is changed, so that the stream stays as it was.
// Entries call it first:
//   if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
inline int32_t refused_pointers(const JoxStream* stream, int32_t n, const void* r) {
  if (stream == nullptr) [[unlikely]]
    return JOX_RNG_STATUS_NULL_POINTER;
  if (n > 0 && r == nullptr) [[unlikely]]
    return JOX_RNG_STATUS_BAD_ARGUMENTS;
  return JOX_RNG_STATUS_OK;
}

// Entries that read parameter arrays (one mean per result, a mean vector and
// a factor) name them as well: a null one with results asked for gives
// JOX_RNG_STATUS_BAD_ARGUMENTS like a null result array, checked after the
// stream and the result array and before anything is drawn.
template <typename... Parameter>
inline int32_t refused_pointers(const JoxStream* stream, int32_t n, const void* r,
                                const Parameter*... parameters) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  if (n > 0 && ((parameters == nullptr) || ...)) [[unlikely]]
    return JOX_RNG_STATUS_BAD_ARGUMENTS;
  return JOX_RNG_STATUS_OK;
}

// ---- Uniform draws --------------------------------------------------------------------
inline const JoxBrngProperties* generator_record(const JoxStream* stream) {
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(stream->id, &index, &sub);
  return table + index;
}

// Whether the stream's outputs run the caller's code: the abstract streams
// (the refill callback) and every generator the caller registered, told
// apart by the id in the stream's header alone. Ids below 0x100000 name the
// legacy table, which holds built-in generators only; above it the id's top
// bits count the record from 1.
inline bool runs_caller_code(const JoxStream* stream) {
  const uint32_t id = static_cast<uint32_t>(stream->id);
  if (id < 0x100000u) return false;
  const uint32_t index = (id >> 20) - 1;
  return index >= static_cast<uint32_t>(kBuiltInRecords) ||
         (index >= static_cast<uint32_t>(kRecordIAbstract) &&
          index <= static_cast<uint32_t>(kRecordSAbstract));
}

// ---- Error-callback guard --------------------------------------------------------------
// The guard's settings are the distribution's own, for its kernels. The
// caller's code that a draw runs (a refill callback, a registered
// generator's output) runs under the caller's settings instead: for a stream
// whose outputs run such code the guard joins the thread's chain of open
// guards, and a draw from that stream takes the chain down (each guard puts
// back what it replaced, innermost first, as its destructor does) and sets
// it up again afterwards (outermost first, each guard noting the settings it
// replaces anew, so that what the caller's code changed is what the last
// destructor puts back). Guards on other streams never join the chain.
class ErrorGuard;
inline thread_local ErrorGuard* open_guards = nullptr;

class ErrorGuard {
 public:
  ErrorGuard(ZamErrorCallBack own, const JoxStream* stream) : own_(own) {
    install();
    if (runs_caller_code(stream)) [[unlikely]] {
      outer_ = open_guards;
      open_guards = this;
      joined_ = true;
    }
  }
  ~ErrorGuard() {
    if (joined_) [[unlikely]]
      open_guards = outer_;
    remove();
  }
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;

  // The chain from `innermost` outwards taken down, then set up again.
  static void take_down(ErrorGuard* innermost) {
    for (ErrorGuard* guard = innermost; guard != nullptr; guard = guard->outer_) guard->remove();
  }
  static void set_up(ErrorGuard* innermost) {
    if (innermost == nullptr) return;
    set_up(innermost->outer_);
    innermost->install();
  }

 private:
  void install() {
    saved_mode_ = qor_zam_kernel_SetMode(kGuardErrorMode);
    saved_callback_ = qor_zam_kernel_SetErrorCallBack(own_);
  }
  void remove() const {
    qor_zam_kernel_SetErrorCallBack(saved_callback_);
    qor_zam_kernel_SetMode(saved_mode_);
  }

  ZamErrorCallBack own_;
  uint32_t saved_mode_ = 0;
  ZamErrorCallBack saved_callback_ = nullptr;
  ErrorGuard* outer_ = nullptr;
  bool joined_ = false;
};

// n uniform numbers on [a, b) from the stream's generator, unclamped. An
// interval whose difference or sum overflows is drawn halved and doubled
// (draw_halved) here as well, so that a generator registered by the caller
// never meets one either; the built-in outputs take the same care themselves.
// An output that runs the caller's code runs it outside the open guards.
template <typename Real, typename Output>
inline int32_t uniform_on(JoxStream* stream, int32_t n, Real* r, Real a, Real b, Output output) {
  if (interval_overflows(a, b)) [[unlikely]]
    return draw_halved(output, stream, n, r, a, b);
  return output(stream, n, r, a, b);
}
template <typename Real, typename Output>
[[gnu::noinline, gnu::cold]] int32_t uniform_outside_guards(JoxStream* stream, int32_t n, Real* r,
                                                           Real a, Real b, Output output) {
  ErrorGuard* const guards = open_guards;
  if (guards == nullptr) return uniform_on(stream, n, r, a, b, output);
  ErrorGuard::take_down(guards);
  open_guards = nullptr;
  const int32_t status = uniform_on(stream, n, r, a, b, output);
  open_guards = guards;
  ErrorGuard::set_up(guards);
  return status;
}
template <typename Real, typename Output>
inline int32_t uniform_from(JoxStream* stream, int32_t n, Real* r, Real a, Real b, Output output) {
  if (runs_caller_code(stream)) [[unlikely]]
    return uniform_outside_guards(stream, n, r, a, b, output);
  return uniform_on(stream, n, r, a, b, output);
}
inline int32_t uniform(JoxStream* stream, int32_t n, double* r, double a, double b) {
  return uniform_from(stream, n, r, a, b, generator_record(stream)->dOutput);
}
inline int32_t uniform(JoxStream* stream, int32_t n, float* r, float a, float b) {
  return uniform_from(stream, n, r, a, b, generator_record(stream)->sOutput);
}

// ---- Kernel-call bracket ---------------------------------------------------------------
template <typename Kernel, typename... Args>
inline void call_kernel(Kernel kernel, Args... args) {
  const uint32_t saved = qor_zam_kernel_SetMode(kKernelDenormalMode);
  kernel(args...);
  qor_zam_kernel_SetMode(saved);
}

// The kernel slots of each precision: double work takes slot 2 of a
// function's table, float work slot 0, the set-up values slot 1 (high
// accuracy) in both. Block work runs in place unless the call names two
// arrays.
template <typename Real>
struct Precision {
  static constexpr Real kLnZero = qor_precision::by_precision<Real>(kLnZeroDouble, kLnZeroFloat);
  static constexpr int kWork = qor_precision::by_precision<Real>(2, 0);
  static constexpr int kSetUp = 1;
  template <typename Double, typename Single>
  static constexpr auto table(Double d, Single s) {
    return qor_precision::by_precision<Real>(d, s);
  }
  static void ln(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dLn_ttab, qor_zam_kernel_sLn_ttab)[kWork], n, a, r);
  }
  static void exp(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dExp_ttab, qor_zam_kernel_sExp_ttab)[kWork], n, a, r);
  }
  static void sqrt(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dSqrt_ttab, qor_zam_kernel_sSqrt_ttab)[kWork], n, a, r);
  }
  static void sin(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dSin_ttab, qor_zam_kernel_sSin_ttab)[kWork], n, a, r);
  }
  static void cos(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dCos_ttab, qor_zam_kernel_sCos_ttab)[kWork], n, a, r);
  }
  static void tan(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dTan_ttab, qor_zam_kernel_sTan_ttab)[kWork], n, a, r);
  }
  static void sincos(int32_t n, const Real* a, Real* s, Real* c) {
    call_kernel(table(qor_zam_kernel_dSinCos_ttab, qor_zam_kernel_sSinCos_ttab)[kWork], n, a, s, c);
  }
  static void erfinv(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dErfInv_ttab, qor_zam_kernel_sErfInv_ttab)[kWork], n, a, r);
  }
  static void powx(int32_t n, const Real* a, Real b, Real* r) {
    call_kernel(table(qor_zam_kernel_dPowx_ttab, qor_zam_kernel_sPowx_ttab)[kWork], n, a, b, r);
  }
  static void setup_ln(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dLn_ttab, qor_zam_kernel_sLn_ttab)[kSetUp], n, a, r);
  }
  static void setup_exp(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dExp_ttab, qor_zam_kernel_sExp_ttab)[kSetUp], n, a, r);
  }
  static void setup_sqrt(int32_t n, const Real* a, Real* r) {
    call_kernel(table(qor_zam_kernel_dSqrt_ttab, qor_zam_kernel_sSqrt_ttab)[kSetUp], n, a, r);
  }
};

// ---- Control register -------------------------------------------------------------------
// The discrete distributions that keep a set-up in the stream (tables and
// constants made from the parameters, reused by every later call with the
// same parameters) run under the default control register: rounding to
// nearest, no flush to zero, every exception masked. A set-up made under the
// rounding of the call that first met the parameters would carry that
// rounding into every later call, whatever the later caller's. A register
// that holds the default settings already is left alone (the flags the call
// raises then stay); another is loaded with them and put back whole on
// return.
using DefaultControlRegister = qor_fp::Guard<qor_fp::kDefaultWhenDifferent>;

// Writes one value into both result fields; the reporter then stores it into
// the element (narrowed to float by the single-precision reporter).
inline int replace_result(ZamErrorContext* context, double value) {
  context->res1 = value;
  context->res2 = value;
  return 0;
}

// Callback rules shared by several distributions: every status, or only the
// singularity (status 2), becomes ln of the smallest subnormal.
template <typename Real>
int replace_any_status(ZamErrorContext* context) {
  if (context->status != 0) replace_result(context, static_cast<double>(Precision<Real>::kLnZero));
  return 0;
}
template <typename Real>
int replace_singularity(ZamErrorContext* context) {
  if (context->status == ZAM_STATUS_SING)
    replace_result(context, static_cast<double>(Precision<Real>::kLnZero));
  return 0;
}

}  // namespace qor_rng::dist

// The callbacks of the gamma and beta entries (status 2, ln 0, becomes ln of
// the smallest subnormal): one routine serves both entries of each precision.
extern "C" int joxdRngGammaBetaErrorCallback(ZamErrorContext* context);
extern "C" int joxsRngGammaBetaErrorCallback(ZamErrorContext* context);

namespace qor_rng::dist {

// ---- Set-ups read while the caller's code runs -------------------------------------------
// A discrete distribution keeps the set-up of its last parameters in a block
// of the stream and reads it while it draws. A draw whose output runs the
// caller's code may draw the same distribution with other parameters from
// the same stream, which rewrites the block in place. Once its set-up is
// made, a call on such a stream reads a copy of it of its own instead;
// other streams read the block itself.
template <typename SetUp>
class SetUpForCall {
 public:
  SetUpForCall(const JoxStream* stream, SetUp*& set_up) {
    if (runs_caller_code(stream)) [[unlikely]] {
      copy_ = *set_up;
      set_up = &copy_;
    }
  }
  SetUpForCall(const SetUpForCall&) = delete;
  SetUpForCall& operator=(const SetUpForCall&) = delete;

 private:
  SetUp copy_;
};

// ---- Cache blocks ------------------------------------------------------------------------
inline constexpr int32_t kCacheAlignment = 32;

// The stream's private block of this id, or a new one of `size` bytes that
// `mark` initialises and that is attached to the stream. A keyed block of the
// id (one a caller attached, or an image brought) is passed over: its data
// may be shared with other streams. The new block goes to the head of the
// list, so that later calls find it first. Returns 0, -4 when the block
// cannot be allocated, or the attach status (the block is freed then).
template <typename Block, typename Mark>
int32_t cache_block(JoxStream* stream, uint32_t id, uint32_t size, Block** block, Mark mark) {
  if (JoxChunk* found = find_private_chunk(stream, id)) {
    *block = static_cast<Block*>(found->data);
    return JOX_RNG_STATUS_OK;
  }
  void* data = qor_serv_qor_malloc(size, kCacheAlignment);
  if (data == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  mark(static_cast<Block*>(data));
  const int32_t status = __joxAddChunk(stream, id, nullptr, data, size);
  if (status < 0) {
    qor_serv_qor_free(data);
    return status;
  }
  *block = static_cast<Block*>(data);
  return JOX_RNG_STATUS_OK;
}

// The block of this id found again after draws that may have run the
// caller's code. That code may free the stream's blocks while a call holds
// one (__joxDeleteChunks, or __joxCopyStreamState into the stream being
// served); a call on such a stream looks its block up again before it
// writes what it leaves there, and so writes into the block the stream has
// now (a new one, marked empty, when the old one is gone). Other streams
// keep the block the call found at its start.
template <typename Block, typename Mark>
inline int32_t block_after_draws(JoxStream* stream, uint32_t id, uint32_t size, Block** block,
                                 Mark mark) {
  if (!runs_caller_code(stream)) [[likely]]
    return JOX_RNG_STATUS_OK;
  return cache_block(stream, id, size, block, mark);
}

// ---- Element helpers -----------------------------------------------------------------------
// p when p > v, else v: a v that is not a number stays one.
template <typename Real>
inline Real at_least(Real p, Real v) {
  return p > v ? p : v;
}
// b when b < v, else v.
template <typename Real>
inline Real at_most(Real b, Real v) {
  return b < v ? b : v;
}

// The largest block of uniform numbers drawn into stack storage at once.
inline constexpr int32_t kMaxBlock = 2048;

// trunc(x) as a count: 0 for x below 1 and for a value that is not a number
// (which only a caller's stream of numbers outside [0, 1) can bring in),
// 2^31 - 1 from 2^31 on.
template <typename Real>
inline int32_t count_of(Real x) {
  if (!(x > Real(0))) return 0;
  return x >= Real(2147483648.0) ? INT32_MAX : static_cast<int32_t>(x);
}

// Work bound of a rejection method. A call may examine at most
// kAllowance + kPerResult * (results so far) candidates, a block of fewer
// than kPerResult candidates counting as kPerResult; past that the stream's
// numbers are taken to miss the acceptance region systematically (a stream
// of one fixed value, a one-dimensional quasi-random sequence whose
// successive pairs lie on a few lines, numbers that are not numbers) and the
// call ends with -3, the results written so far staying. For a sound stream
// and a method that accepts each candidate with probability a > 1/kPerResult
// the excess (examined - kPerResult * accepted) is a random walk with
// negative drift that must climb kAllowance: for a = 0.1 its probability is
// below e^-110000, for a = 0.5 below e^-720000. Each block costs a generator
// call and a kernel call per step whatever its size, so the small blocks at
// the end of a call (one candidate each for the last result) are charged as
// full ones: a call for one result gives up after 2^14 blocks rather than
// 2^20. A sound stream still never gets there: the last result would have to
// be refused 2^14 times running, at a = 0.01 a chance below e^-160.
class RejectionBudget {
 public:
  static constexpr int64_t kAllowance = int64_t(1) << 20;
  static constexpr int64_t kPerResult = 64;
  // Counts a block of `examined` candidates of which `accepted` were kept;
  // false once the bound is passed.
  bool spend(int64_t examined, int64_t accepted) {
    excess_ += (examined > kPerResult ? examined : kPerResult) - kPerResult * accepted;
    return excess_ <= kAllowance;
  }

 private:
  int64_t excess_ = 0;
};

// The block loop of the rejection methods that examine one candidate per
// pair of uniforms: blocks of m = min(n - done, max_pairs) candidates whose
// 2m uniforms on [0, 1) come into u from one call; block(m, r + done)
// examines the block's candidates in order, writes the accepted ones from
// there on and returns how many. A failed draw ends the loop with its
// status, and a stream that never gives a result ends it through the budget.
template <typename Real, typename Block>
int32_t pair_blocks(JoxStream* stream, int32_t n, Real* r, Real* u, int32_t max_pairs, Block block) {
  int32_t status = JOX_RNG_STATUS_OK;
  RejectionBudget budget;
  for (int32_t done = 0; done < n;) {
    const int32_t m = n - done < max_pairs ? n - done : max_pairs;
    status = uniform(stream, 2 * m, u, Real(0), Real(1));
    if (status < 0) return status;
    const int32_t accepted = block(m, r + done);
    done += accepted;
    if (!budget.spend(m, accepted)) return JOX_RNG_STATUS_NO_RESULT_FROM_STREAM;
  }
  return status;
}

}  // namespace qor_rng::dist
