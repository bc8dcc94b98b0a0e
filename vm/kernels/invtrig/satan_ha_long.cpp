// Float arc tangent, high accuracy, calls of 32 elements and more
// (satan.cpp takes the shorter ones): steps of sixteen from element 0 in
// one asm loop, then blocks of eight and single elements by the formula on
// vectors. The formula has no special lanes (infinities and NaNs come out
// of its arithmetic), so every step goes through the loop; each element
// gets the formula's operations in its order, so the results and the flags
// are those of the short calls' walk.
//
// A step is four vectors. Its front (each vector: y = |x|, the interval's
// byte index from the three compares, the interval's hi and lo by byte
// shuffles into a record, and r = (y' - c) / (c y + 1') by the division)
// goes to one of two records; its back (each vector: z = r r, Q by
// Horner's rule, ((q r + lo) + r) + hi, the sign of x read again) reads it.
// The next step's front is issued beside the current step's back, two
// vectors of each at a time. xmm10 to xmm14 hold Q's coefficients, xmm15
// the magnitude mask; a front works in xmm0 to xmm3, a back in xmm4 to
// xmm9.
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/invtrig/satan_ha_lanes.h"

namespace {

// The loop's constants, one 16-byte lane set each, at the offsets noted.
struct alignas(16) StepConstants {
  uint32_t magnitude[4];  //   0
  float c1[4];            //  16
  float c2[4];            //  32
  float c3[4];            //  48
  float c4[4];            //  64
  float c5[4];            //  80
  int32_t bound1[4];      //  96
  int32_t bound2[4];      // 112
  int32_t bound3[4];      // 128
  uint8_t index[16];      // 144: 4 j in byte j of each lane
  float one[4];           // 160
  RowBytes c, hi, lo;     // 176, 192, 208
};
constexpr int32_t b(uint32_t w) { return static_cast<int32_t>(w); }
constexpr StepConstants kStep{{0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
                              {k.ha.c1, k.ha.c1, k.ha.c1, k.ha.c1},
                              {k.ha.c2, k.ha.c2, k.ha.c2, k.ha.c2},
                              {k.ha.c3, k.ha.c3, k.ha.c3, k.ha.c3},
                              {k.ha.c4, k.ha.c4, k.ha.c4, k.ha.c4},
                              {k.ha.c5, k.ha.c5, k.ha.c5, k.ha.c5},
                              {b(k.ha.bound1), b(k.ha.bound1), b(k.ha.bound1), b(k.ha.bound1)},
                              {b(k.ha.bound2), b(k.ha.bound2), b(k.ha.bound2), b(k.ha.bound2)},
                              {b(k.ha.bound3), b(k.ha.bound3), b(k.ha.bound3), b(k.ha.bound3)},
                              {0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12},
                              {1.0f, 1.0f, 1.0f, 1.0f},
                              kIntervals.c,
                              kIntervals.hi,
                              kIntervals.lo};

// What a step's front leaves for its back: r, hi and lo of its four vectors.
struct alignas(16) Record {
  float r[4][4];   //   0
  float hi[4][4];  //  64
  float lo[4][4];  // 128
};
static_assert(sizeof(Record) == 192);

}  // namespace

// The front of vector v of the step at byte offset at of in, into the
// record at byte offset rec of s: the operations of ha_front.
#define QOR_SATAN_FRONT(at, v, rec)                    \
  "movups " #at "+16*" #v "(%[in]), %%xmm0\n\t"        \
  "andps %%xmm15, %%xmm0\n\t"                          \
  "movdqa %%xmm0, %%xmm1\n\t"                          \
  "pcmpgtd 96+%[c], %%xmm1\n\t"                        \
  "movdqa %%xmm0, %%xmm2\n\t"                          \
  "pcmpgtd 112+%[c], %%xmm2\n\t"                       \
  "paddb %%xmm2, %%xmm1\n\t"                           \
  "movdqa %%xmm0, %%xmm2\n\t"                          \
  "pcmpgtd 128+%[c], %%xmm2\n\t"                       \
  "movdqa 144+%[c], %%xmm3\n\t"                        \
  "psubb %%xmm1, %%xmm3\n\t"                           \
  "psubb %%xmm2, %%xmm3\n\t"                           \
  "movdqa 192+%[c], %%xmm1\n\t"                        \
  "pshufb %%xmm3, %%xmm1\n\t"                          \
  "movaps %%xmm1, " #rec "+64+16*" #v "(%[s])\n\t"     \
  "movdqa 208+%[c], %%xmm1\n\t"                        \
  "pshufb %%xmm3, %%xmm1\n\t"                          \
  "movaps %%xmm1, " #rec "+128+16*" #v "(%[s])\n\t"    \
  "movdqa 176+%[c], %%xmm1\n\t"                        \
  "pshufb %%xmm3, %%xmm1\n\t"                          \
  "movaps %%xmm2, %%xmm3\n\t"                          \
  "andnps 160+%[c], %%xmm3\n\t"                        \
  "andnps %%xmm0, %%xmm2\n\t"                          \
  "mulps %%xmm1, %%xmm0\n\t"                           \
  "addps %%xmm3, %%xmm0\n\t"                           \
  "subps %%xmm1, %%xmm2\n\t"                           \
  "divps %%xmm0, %%xmm2\n\t"                           \
  "movaps %%xmm2, " #rec "+16*" #v "(%[s])\n\t"
// The backs of vectors v and w of the step in the record at rec, side by
// side (v in xmm4 to xmm6, w in xmm7 to xmm9): the operations of ha_back,
// stored.
#define QOR_SATAN_BACK2(v, w, rec)                     \
  "movaps " #rec "+16*" #v "(%[s]), %%xmm4\n\t"        \
  "movaps " #rec "+16*" #w "(%[s]), %%xmm7\n\t"        \
  "movaps %%xmm4, %%xmm5\n\t"                          \
  "movaps %%xmm7, %%xmm8\n\t"                          \
  "mulps %%xmm4, %%xmm5\n\t"                           \
  "mulps %%xmm7, %%xmm8\n\t"                           \
  "movaps %%xmm5, %%xmm6\n\t"                          \
  "movaps %%xmm8, %%xmm9\n\t"                          \
  "mulps %%xmm14, %%xmm6\n\t"                          \
  "mulps %%xmm14, %%xmm9\n\t"                          \
  "addps %%xmm13, %%xmm6\n\t"                          \
  "addps %%xmm13, %%xmm9\n\t"                          \
  "mulps %%xmm5, %%xmm6\n\t"                           \
  "mulps %%xmm8, %%xmm9\n\t"                           \
  "addps %%xmm12, %%xmm6\n\t"                          \
  "addps %%xmm12, %%xmm9\n\t"                          \
  "mulps %%xmm5, %%xmm6\n\t"                           \
  "mulps %%xmm8, %%xmm9\n\t"                           \
  "addps %%xmm11, %%xmm6\n\t"                          \
  "addps %%xmm11, %%xmm9\n\t"                          \
  "mulps %%xmm5, %%xmm6\n\t"                           \
  "mulps %%xmm8, %%xmm9\n\t"                           \
  "addps %%xmm10, %%xmm6\n\t"                          \
  "addps %%xmm10, %%xmm9\n\t"                          \
  "mulps %%xmm5, %%xmm6\n\t"                           \
  "mulps %%xmm8, %%xmm9\n\t"                           \
  "mulps %%xmm4, %%xmm6\n\t"                           \
  "mulps %%xmm7, %%xmm9\n\t"                           \
  "addps " #rec "+128+16*" #v "(%[s]), %%xmm6\n\t"     \
  "addps " #rec "+128+16*" #w "(%[s]), %%xmm9\n\t"     \
  "addps %%xmm4, %%xmm6\n\t"                           \
  "addps %%xmm7, %%xmm9\n\t"                           \
  "addps " #rec "+64+16*" #v "(%[s]), %%xmm6\n\t"      \
  "addps " #rec "+64+16*" #w "(%[s]), %%xmm9\n\t"      \
  "movups 16*" #v "(%[in]), %%xmm5\n\t"                \
  "movups 16*" #w "(%[in]), %%xmm8\n\t"                \
  "movaps %%xmm15, %%xmm4\n\t"                         \
  "movaps %%xmm15, %%xmm7\n\t"                         \
  "andnps %%xmm5, %%xmm4\n\t"                          \
  "andnps %%xmm8, %%xmm7\n\t"                          \
  "orps %%xmm4, %%xmm6\n\t"                            \
  "orps %%xmm7, %%xmm9\n\t"                            \
  "movups %%xmm6, 16*" #v "(%[out])\n\t"               \
  "movups %%xmm9, 16*" #w "(%[out])\n\t"
// The back of the step in record cur beside the front of the next step
// into record nxt (each half of the next step's arguments read before the
// current step's stores of that half); the back alone.
#define QOR_SATAN_BOTH(cur, nxt)                                                                \
  QOR_SATAN_FRONT(64, 0, nxt) QOR_SATAN_FRONT(64, 1, nxt) QOR_SATAN_BACK2(0, 1, cur)           \
  QOR_SATAN_FRONT(64, 2, nxt) QOR_SATAN_FRONT(64, 3, nxt) QOR_SATAN_BACK2(2, 3, cur)
#define QOR_SATAN_BACK(cur) QOR_SATAN_BACK2(0, 1, cur) QOR_SATAN_BACK2(2, 3, cur)

namespace {

// `left` (at least 1) steps of sixteen from a, results from r. The records
// alternate: the loop body is written twice, once for each.
QOR_ALWAYS_INLINE void run_steps(const float* a, float* r, int32_t steps) {
  const float* in = a;
  float* out = r;
  int64_t left = steps;
  alignas(16) Record records[2];
  __asm__ volatile(
      "movaps 0+%[c], %%xmm15\n\t"
      "movaps 16+%[c], %%xmm10\n\t"
      "movaps 32+%[c], %%xmm11\n\t"
      "movaps 48+%[c], %%xmm12\n\t"
      "movaps 64+%[c], %%xmm13\n\t"
      "movaps 80+%[c], %%xmm14\n\t"
      QOR_SATAN_FRONT(0, 0, 0)
      QOR_SATAN_FRONT(0, 1, 0)
      QOR_SATAN_FRONT(0, 2, 0)
      QOR_SATAN_FRONT(0, 3, 0)
      "1:\n\t"
      "cmp $1, %[left]\n\t"
      "je 5f\n\t"
      QOR_SATAN_BOTH(0, 192)
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "dec %[left]\n\t"
      "cmp $1, %[left]\n\t"
      "je 6f\n\t"
      QOR_SATAN_BOTH(192, 0)
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "dec %[left]\n\t"
      "jmp 1b\n"
      "5:\n\t"
      QOR_SATAN_BACK(0)
      "jmp 8f\n"
      "6:\n\t"
      QOR_SATAN_BACK(192)
      "8:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left)
      : [c] "m"(kStep), [s] "r"(records)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "cc", "memory");
}

}  // namespace

#undef QOR_SATAN_FRONT
#undef QOR_SATAN_BACK2
#undef QOR_SATAN_BOTH
#undef QOR_SATAN_BACK

// Steps of sixteen from element 0 while a whole step remains, then blocks
// of eight and single elements as in the common walk (a single element
// broadcast).
void qor_vm::invtrig::satan_ha_long::run(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const int32_t steps = n / 16;
    if (steps > 0) run_steps(a, r, steps);
    walk_from<Blocks<8>, Elements>(
        n, 16 * steps, [&](auto unit) { pure<F4>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0f); });
  });
}
