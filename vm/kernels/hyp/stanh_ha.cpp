// Float hyperbolic tangent, high accuracy: the formula of stanh.cpp with
// 27 intervals and degree 6, both halves of a vector in lockstep, in blocks
// of sixteen, then four, then single elements (calls of 32 and more: steps
// of twelve in one asm loop, then the same walk for the rest). Kept apart from the
// other two kernels: its Horner chains side by side run faster scheduled
// without the register-pressure limit, which those two kernels need.
#pragma GCC optimize("schedule-insns")
#include <bit>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/held.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/hyp/float_tanh.h"
#include "vm/kernels/hyp/tanh_common.h"

namespace {

using namespace qor_vm::float_tanh;

// High accuracy on both halves in lockstep, the operations of stanh.cpp's formula on kHigh
// on the same values: the record offsets from the encodings by vector
// operations (max and min in place of the tests), field f of the records of
// two lanes by one load from the table of record pairs below, the constants
// in registers. The magnitude, the cut at
// 10 and the sign are taken on the four floats before the widening, which is
// exact, and the sign is put back on the narrowed result: rounding to nearest
// is symmetric, so narrowing p with the sign ORed in and ORing the sign into
// the narrowed p give the same bits (and the same flags), with half the
// operations and one register for the sign of all four lanes.

// The high-accuracy records paired: entry (k0, k1) holds, for each field f,
// field f of record k0 beside field f of record k1, so that one aligned
// 16-byte load gives two lanes their coefficient (the same values as the
// records, copied at compile time).
constexpr int kHighRecords = kHigh.last + 1;
constexpr int kHighFields = kHigh.degree + 1;
struct HighPairs {
  alignas(16) double v[kHighRecords * kHighRecords * kHighFields * 2];
};
constexpr HighPairs make_high_pairs() {
  HighPairs t{};
  for (int k0 = 0; k0 < kHighRecords; ++k0)
    for (int k1 = 0; k1 < kHighRecords; ++k1)
      for (int f = 0; f < kHighFields; ++f) {
        double* e = t.v + ((k0 * kHighRecords + k1) * kHighFields + f) * 2;
        e[0] = kHigh.records[k0 * kHigh.width + f];
        e[1] = kHigh.records[k1 * kHigh.width + f];
      }
  return t;
}
constexpr HighPairs kHighPairs = make_high_pairs();
constexpr int kHighPairBytes = kHighFields * 16;

// The front half of high_formula: the byte offsets in kHighPairs of the
// pair entries of lanes 0, 1 (low word) and of lanes 2, 3 (high word).
QOR_ALWAYS_INLINE uint64_t high_offsets(F4 x) {
  static_assert(kHigh.width == 8 && kHigh.degree == 6);
  // Records min(max(((b & mask) - start) >> 21, 0), last), then the byte
  // offsets of the pair entries of lanes 0, 1 and of lanes 2, 3:
  // (k0 records + k1) times the entry's bytes.
  const __m128i field = _mm_sub_epi32(
      _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(kHigh.mask)), _mm_set1_epi32(kHigh.start));
  const __m128i k =
      _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(field, kHigh.shift), _mm_setzero_si128()),
                    _mm_set1_epi32(kHigh.last));
  // The four records as 16-bit words side by side, then one multiply-add
  // of adjacent words: k0 times the records' row bytes plus k1 times the
  // entry's bytes, and the same for k2, k3 (at most 26 * 3136, exact in the
  // 32-bit sums).
  static_assert(kHighRecords * kHighPairBytes < 32768 && kHigh.last < 32768);
  const __m128i words = _mm_packus_epi32(k, k);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_madd_epi16(
      words, _mm_setr_epi16(kHighRecords * kHighPairBytes, kHighPairBytes, kHighRecords * kHighPairBytes,
                            kHighPairBytes, 0, 0, 0, 0))));
}

// The back half: the polynomials of the pair entries at those offsets on
// |x| (cut at 10 unless Finite), narrowed, with the sign of x put back. The
// sign is x's sign bit alone, x ^ |x|.
template <bool Finite = false>
QOR_ALWAYS_INLINE F4 high_back(uint64_t offsets, F4 x) {
  const char* base = reinterpret_cast<const char*>(kHighPairs.v);
  const double* pair0 = reinterpret_cast<const double*>(base + static_cast<uint32_t>(offsets));
  const double* pair1 = reinterpret_cast<const double*>(base + (offsets >> 32));
  const __m128 abs_mask = qor_vm::lanes::held(_mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 m = _mm_and_ps(x, abs_mask);
  const __m128 sign = _mm_xor_ps(x, m);
  // |x| taken as 0 beyond 10 (NaNs kept).
  const __m128 y = cut_beyond_ten<Finite>(F4(m));
  const __m128d y0 = _mm_cvtps_pd(y), y1 = _mm_cvtps_pd(_mm_movehl_ps(y, y));
  __m128d p0 = _mm_load_pd(pair0 + 12), p1 = _mm_load_pd(pair1 + 12);
  for (int f = 5; f >= 0; --f) {
    p0 = _mm_add_pd(_mm_load_pd(pair0 + 2 * f), _mm_mul_pd(y0, p0));
    p1 = _mm_add_pd(_mm_load_pd(pair1 + 2 * f), _mm_mul_pd(y1, p1));
  }
  return _mm_or_ps(_mm_movelh_ps(_mm_cvtpd_ps(p0), _mm_cvtpd_ps(p1)), sign);
}

template <bool Finite = false>
QOR_ALWAYS_INLINE F4 high_formula(F4 x) {
  return high_back<Finite>(high_offsets(x), x);
}

// The long calls where the asm loop below is not built (sanitizer and clang
// builds): steps of kHeldVectors vectors with one step held
// (held_steps_alternating). A step whose magnitudes all lie below 10 (no
// infinity, no NaN) is held after its pair-entry offsets, which stay in the
// general registers, and its polynomials run while the next step's offsets
// are formed; a step with such a lane goes the way of the short calls once
// the held step is stored. The back half reads the step's arguments again,
// through an address the compiler cannot match with the first reads (they
// are still unchanged: a step is stored after its own back half, so r may
// be a). Every lane gets the operations of high_formula<true> on a clean
// step and the common walk's otherwise, and no result depends on the
// grouping (tanh_common::run), so the order of the steps shows nowhere.
constexpr int32_t kHeldVectors = 4;
constexpr int32_t kHeldStep = 4 * kHeldVectors;
constexpr int32_t kHeldFrom = 32;
struct HeldOffsets {
  uint64_t offsets[kHeldVectors];
};

// Copy: the short calls' walk (0) and the long calls' (1) are separate
// copies, so that the short one stays inlined in its kernel alone.
template <int Copy>
QOR_ALWAYS_INLINE void run_common(int32_t n, const float* a, float* r) {
  qor_vm::tanh_common::run<F4, kSaturated, 16>(n, a, r, [](F4 x) { return high_formula<true>(x); },
                                               QOR_LANES_FN(high_formula<>));
}

QOR_ALWAYS_INLINE void run_long(int32_t n, const float* a, float* r) {
  const int32_t done = qor_vm::loops::held_steps_alternating<kHeldStep, HeldOffsets>(
      n,
      [&](int32_t i, HeldOffsets& s) {
        F4 x[kHeldVectors];
        for (int32_t v = 0; v < kHeldVectors; ++v) x[v] = _mm_loadu_ps(a + i + 4 * v);
        __m128i largest = _mm_castps_si128(magnitude(x[0]));
        for (int32_t v = 1; v < kHeldVectors; ++v) largest = _mm_max_epu32(largest, _mm_castps_si128(magnitude(x[v])));
        for (int32_t v = 0; v < kHeldVectors; ++v) s.offsets[v] = high_offsets(x[v]);
        return !qor_vm::tanh_common::any_from(F4(_mm_castsi128_ps(largest)), static_cast<uint32_t>(kSaturated));
      },
      [&](const HeldOffsets& s, int32_t i) {
        const float* p = a + i;
        __asm__("" : "+r"(p));
        F4 y[kHeldVectors];
        for (int32_t v = 0; v < kHeldVectors; ++v) y[v] = high_back<true>(s.offsets[v], _mm_loadu_ps(p + 4 * v));
        for (int32_t v = 0; v < kHeldVectors; ++v) _mm_storeu_ps(r + i + 4 * v, y[v]);
      },
      [&](int32_t i, const HeldOffsets&) { run_common<1>(kHeldStep, a + i, r + i); });
  run_common<1>(n - done, a + done, r + done);
}

// The long calls from kHeldFrom elements: steps of kRunStep elements in one
// asm loop (steps_run), the step's three vectors operation by operation side
// by side, each keeping its two halves' |x| and polynomials in four
// registers, the pair-entry offsets of its lanes in the general registers.
// The next step's magnitudes, offsets and range test are worked out in the
// general registers among the current step's first Horner rounds and wait in
// a small scratch block (the vector pipes, which bound this loop, keep only
// the formula's own operations, the widening and the sign); each vector's
// last round and store are followed by the same vector of the next step
// begun. A step with a magnitude from 10 on (or an infinity or a NaN), found
// before any of its arithmetic, and the elements after the last step go the
// way of the short calls. Every lane of a clean step gets the operations of
// high_formula<true> in its order (the products and sums are commutative),
// and no result depends on the grouping (tanh_common::run).
// Sanitizer builds keep the frame pointer, which leaves the asm loop one
// general register short, and clang (which builds the fuzzing targets)
// takes no memory operand of unknown extent: there the long calls take the
// held steps above, with the same results.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(__clang__)
#define QOR_STANH_STEPS_ASM 1
constexpr int32_t kRunStep = 12;

struct alignas(16) RunConstants {
  uint32_t magnitude[4];
  uint32_t sign[4];
};
constexpr RunConstants kRunConstants = {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
                                        {0x80000000, 0x80000000, 0x80000000, 0x80000000}};

// The pair-entry offsets by the general registers: a lane's record depends
// only on i = m >> 21 (m its magnitude's encoding; the mask of high_offsets
// keeps m's bits from bit 21 on and start's bits below 21 are 0, so ((b &
// mask) - start) >> 21 = i - (start >> 21)), and these tables hold, for each
// i, the record times the bytes of a row of pair entries (lane 0 or 2) and
// times the bytes of one entry (lane 1 or 3): the offset of a pair of lanes
// is the sum of two entries. From 10 on (i >= 10's encoding >> 21: 10's low
// 21 bits are 0), for infinities and NaNs, entries carry a flag bit (bit 30
// for the first lane, 29 for the second: the sums stay below 2^17, so the
// flags pass unchanged), ORed into the step's flags.
struct alignas(64) RowParts {
  uint32_t first[1024];
  uint32_t second[1024];
};
constexpr uint32_t kSaturatedIndex = static_cast<uint32_t>(kSaturated) >> 21;
static_assert((static_cast<uint32_t>(kSaturated) & 0x1FFFFF) == 0);
static_assert(kHigh.mask == 0x7FE00000 && (kHigh.start & 0x1FFFFF) == 0 && kHigh.shift == 21);
constexpr RowParts make_row_parts() {
  RowParts t{};
  for (int32_t i = 0; i < 1024; ++i) {
    int32_t k = i - (kHigh.start >> 21);
    k = k < 0 ? 0 : (k > kHigh.last ? kHigh.last : k);
    const uint32_t flagged = static_cast<uint32_t>(i) >= kSaturatedIndex;
    t.first[i] = static_cast<uint32_t>(k * kHighRecords * kHighPairBytes) | (flagged << 30);
    t.second[i] = static_cast<uint32_t>(k * kHighPairBytes) | (flagged << 29);
  }
  return t;
}
constexpr RowParts kRowParts = make_row_parts();
static_assert(kHighRecords * kHighPairBytes * kHigh.last + kHighPairBytes * kHigh.last < (1 << 29));

// The next step's vector at `at` (from rsi), a pair of lanes at a time in
// the general registers: its magnitudes' encodings into the scratch block at
// `mslot`, the offsets of its two pairs of lanes into the scratch block at
// `slot`, their flags ORed into r14 (cleared by the step's first vector,
// FIRST; r15 holds the tables above).
#define QOR_STANH_PAIR(at, slot, mslot)              \
  "mov " #at "(%%rsi), %%rax\n\t"                    \
  "mov %%rax, %%rcx\n\t"                             \
  "and %[mag64], %%rcx\n\t"                          \
  "mov %%rcx, " #mslot "+%[offs]\n\t"                \
  "mov %%rax, %%rbx\n\t"                             \
  "shr $21, %%eax\n\t"                               \
  "shr $53, %%rbx\n\t"                               \
  "and $0x3ff, %%eax\n\t"                            \
  "and $0x3ff, %%ebx\n\t"                            \
  "mov (%%r15,%%rax,4), %%eax\n\t"                   \
  "add 4096(%%r15,%%rbx,4), %%eax\n\t"               \
  "or %%eax, %%r14d\n\t"                             \
  "mov %%eax, " #slot "+%[offs]\n\t"
#define QOR_STANH_NEXT(at, slot, mslot, FLAGS) \
  FLAGS                                        \
  QOR_STANH_PAIR(at, slot, mslot)                \
  QOR_STANH_PAIR(8+at, 4+slot, 8+mslot)
#define QOR_STANH_FIRST "xor %%r14d, %%r14d\n\t"
#define QOR_STANH_LATER
// Whether the step just tested holds a magnitude from 10 on: eax not 0.
#define QOR_STANH_FLAGGED                     \
  "mov %%r14d, %%eax\n\t"                     \
  "and $0x60000000, %%eax\n\t"
// One Horner round of field f on the six halves: p = p * y + c_f.
#define QOR_STANH_TWO(f, y, p, pa)            \
  "mulpd %%" #y ", %%" #p "\n\t"              \
  "addpd " #f "(%%rdi,%%" #pa "), %%" #p "\n\t"
#define QOR_STANH_ROUND(f)                    \
  QOR_STANH_TWO(f, xmm0, xmm6, r8)            \
  QOR_STANH_TWO(f, xmm1, xmm7, r9)            \
  QOR_STANH_TWO(f, xmm2, xmm8, r10)           \
  QOR_STANH_TWO(f, xmm3, xmm9, r11)           \
  QOR_STANH_TWO(f, xmm4, xmm10, r12)          \
  QOR_STANH_TWO(f, xmm5, xmm11, r13)
#define QOR_STANH_ROUND_AND_NEXT(f, NEXT)     \
  QOR_STANH_TWO(f, xmm0, xmm6, r8)            \
  QOR_STANH_TWO(f, xmm1, xmm7, r9)            \
  QOR_STANH_TWO(f, xmm2, xmm8, r10)           \
  NEXT                                        \
  QOR_STANH_TWO(f, xmm3, xmm9, r11)           \
  QOR_STANH_TWO(f, xmm4, xmm10, r12)          \
  QOR_STANH_TWO(f, xmm5, xmm11, r13)
// |x| of the vector at `at` widened into its two halves, and the
// polynomials' start (field 6) of its two pair entries.
#define QOR_STANH_START(mslot, y0, y1, p0, p1, pa, pb) \
  "cvtps2pd " #mslot "+%[offs], %%" #y0 "\n\t"         \
  "cvtps2pd 8+" #mslot "+%[offs], %%" #y1 "\n\t"       \
  "movapd 96(%%rdi,%%" #pa "), %%" #p0 "\n\t"       \
  "movapd 96(%%rdi,%%" #pb "), %%" #p1 "\n\t"
// The step at rsi: its six offsets from the scratch block (32-bit loads, so
// zero-extended), then each vector's halves and polynomials' start.
#define QOR_STANH_BEGIN                                   \
  "mov %[offs], %%r8d\n\t"                                \
  "mov 4+%[offs], %%r9d\n\t"                              \
  "mov 8+%[offs], %%r10d\n\t"                             \
  "mov 12+%[offs], %%r11d\n\t"                            \
  "mov 16+%[offs], %%r12d\n\t"                            \
  "mov 20+%[offs], %%r13d\n\t"                            \
  QOR_STANH_START(32, xmm0, xmm1, xmm6, xmm7, r8, r9)     \
  QOR_STANH_START(48, xmm2, xmm3, xmm8, xmm9, r10, r11)   \
  QOR_STANH_START(64, xmm4, xmm5, xmm10, xmm11, r12, r13)
// Narrowed, the sign of the argument (read again) put back, and stored.
#define QOR_STANH_STORE(at, p0, p1)           \
  "cvtpd2ps %%" #p0 ", %%" #p0 "\n\t"         \
  "cvtpd2ps %%" #p1 ", %%" #p1 "\n\t"         \
  "movlhps %%" #p1 ", %%" #p0 "\n\t"          \
  "movups " #at "(%%rsi), %%xmm12\n\t"        \
  "andps %[sign], %%xmm12\n\t"                \
  "orps %%xmm12, %%" #p0 "\n\t"               \
  "movups %%" #p0 ", " #at "(%%rdx)\n\t"
#define QOR_STANH_END                         \
  QOR_STANH_STORE(0, xmm6, xmm7)              \
  QOR_STANH_STORE(16, xmm8, xmm9)             \
  QOR_STANH_STORE(32, xmm10, xmm11)           \
  "add $48, %%rsi\n\t"                        \
  "add $48, %%rdx\n\t"

// The last round of a vector of the step at rsi, its store, and the same
// vector of the next step begun (its offsets and magnitude from the scratch
// block at `oslot` and `mslot`), so that the next step's rounds start while
// this step's other vectors finish.
#define QOR_STANH_HANDOVER(at, y0, y1, p0, p1, pa, pb, oslot, mslot) \
  QOR_STANH_TWO(0, y0, p0, pa)                                       \
  QOR_STANH_TWO(0, y1, p1, pb)                                       \
  QOR_STANH_STORE(at, p0, p1)                                        \
  "mov " #oslot "+%[offs], %%" #pa "d\n\t"                           \
  "mov 4+" #oslot "+%[offs], %%" #pb "d\n\t"                         \
  QOR_STANH_START(mslot, y0, y1, p0, p1, pa, pb)

// Up to `steps` (at least 1) steps of kRunStep elements from a, results from
// r, until a step holds a magnitude from 10 on (or an infinity or a NaN):
// nothing of that step is stored. Returns the number of steps stored. The
// compiler's held steps spilled part of their state to the stack; here every
// value of a step lives in a register.
QOR_ALWAYS_INLINE int32_t steps_run(const float* a, float* r, int32_t steps) {
  const float* in = a;
  float* out = r;
  int32_t left = steps;
  alignas(16) uint64_t offsets[10];
  __asm__(
      "lea %[tab], %%rdi\n\t"
      "lea %[parts], %%r15\n\t"
      QOR_STANH_NEXT(0, 0, 32, QOR_STANH_FIRST)
      QOR_STANH_NEXT(16, 8, 48, QOR_STANH_LATER)
      QOR_STANH_NEXT(32, 16, 64, QOR_STANH_LATER)
      QOR_STANH_FLAGGED
      "test %%eax, %%eax\n\t"
      "jnz 9f\n\t"
      QOR_STANH_BEGIN
      "cmpl $1, %[left]\n\t"
      "je 3f\n"
      "1:\n\t"
      QOR_STANH_ROUND_AND_NEXT(80, QOR_STANH_NEXT(48, 0, 32, QOR_STANH_FIRST))
      QOR_STANH_ROUND_AND_NEXT(64, QOR_STANH_NEXT(64, 8, 48, QOR_STANH_LATER))
      QOR_STANH_ROUND_AND_NEXT(48, QOR_STANH_NEXT(80, 16, 64, QOR_STANH_LATER))
      QOR_STANH_ROUND(32)
      QOR_STANH_ROUND(16)
      QOR_STANH_FLAGGED
      "test %%eax, %%eax\n\t"
      "jnz 8f\n\t"
      QOR_STANH_HANDOVER(0, xmm0, xmm1, xmm6, xmm7, r8, r9, 0, 32)
      QOR_STANH_HANDOVER(16, xmm2, xmm3, xmm8, xmm9, r10, r11, 8, 48)
      QOR_STANH_HANDOVER(32, xmm4, xmm5, xmm10, xmm11, r12, r13, 16, 64)
      "add $48, %%rsi\n\t"
      "add $48, %%rdx\n\t"
      "decl %[left]\n\t"
      "cmpl $1, %[left]\n\t"
      "jne 1b\n"
      "3:\n\t"
      QOR_STANH_ROUND(80)
      QOR_STANH_ROUND(64)
      QOR_STANH_ROUND(48)
      QOR_STANH_ROUND(32)
      QOR_STANH_ROUND(16)
      "8:\n\t"
      QOR_STANH_ROUND(0)
      QOR_STANH_END
      "9:"
      : "+S"(in), "+d"(out), [left] "+m"(left), [offs] "=m"(offsets), "+m"(*reinterpret_cast<float(*)[]>(r))
      : [tab] "m"(kHighPairs.v), [parts] "m"(kRowParts), [mag64] "m"(kRunConstants.magnitude),
        [sign] "m"(kRunConstants.sign), "m"(*reinterpret_cast<const float(*)[]>(a))
      : "rax", "rbx", "rcx", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1", "xmm2",
        "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "cc");
  return static_cast<int32_t>((in - a) / kRunStep);
}
#endif
#undef QOR_STANH_END
#undef QOR_STANH_HANDOVER
#undef QOR_STANH_STORE
#undef QOR_STANH_BEGIN
#undef QOR_STANH_START
#undef QOR_STANH_ROUND_AND_NEXT
#undef QOR_STANH_ROUND
#undef QOR_STANH_TWO
#undef QOR_STANH_FLAGGED
#undef QOR_STANH_LATER
#undef QOR_STANH_FIRST
#undef QOR_STANH_NEXT
#undef QOR_STANH_PAIR

// The long calls' steps out of line, so that the short calls keep their
// walk inlined in the call frame as it was.
[[gnu::noinline]] void run_long_call(int32_t n, const float* a, float* r) {
#if defined(QOR_STANH_STEPS_ASM)
  {
    const int32_t steps = n / kRunStep;
    int32_t s = 0;
    while (s < steps) {
      s += steps_run(a + s * kRunStep, r + s * kRunStep, steps - s);
      if (s < steps) {
        // the step steps_run stopped at holds a magnitude from 10 on
        run_common<1>(kRunStep, a + s * kRunStep, r + s * kRunStep);
        ++s;
      }
    }
    if (steps * kRunStep < n) run_common<1>(n - steps * kRunStep, a + steps * kRunStep, r + steps * kRunStep);
  }
#else
  run_long(n, a, r);
#endif
}

}  // namespace

extern "C" void qor_zam_kernel_sTanh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= kHeldFrom) run_long_call(n, a, r);
    else run_common<0>(n, a, r);
  });
}
