// Float arc tangent, high accuracy, calls of 32 elements and more
// (satan.cpp takes the shorter ones): steps of sixteen from element 0 in
// one asm loop, then blocks of eight and single elements by the formula on
// vectors. The formula has no special lanes (infinities and NaNs come out
// of its arithmetic), so every step goes through the loop; each element
// gets the formula's operations in its order, so the results and the flags
// are those of the short calls' walk.
//
// A step is four vectors, and goes through three stages in three turns of
// the loop: the front (each vector: y = |x|, the interval's byte index from
// three compares, the interval's hi and lo by byte shuffles, and r =
// (y' - c) / (c y + 1') by the division), the middle (z = r r and q = Q(z)
// by Horner's rule) and the end (((q r + lo) + r) + hi and the sign of x
// read again, stored). Each turn runs the front of step k + 2, the middle
// of step k + 1 and the end of step k, the stages passing their values
// through three records in turn, so no stage waits on a chain of its own
// turn. The constants stay in registers: xmm4 to xmm7 the compares' bounds
// and the index base, xmm8 and xmm13 to xmm10 c5 to c1, xmm9 the 1, xmm14
// the table of reference points, xmm15 the magnitude mask; every stage
// works in xmm0 to xmm3.
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/invtrig/satan_ha_lanes.h"

namespace {

// The loop's constants, one 16-byte lane set each, at the offsets noted.
// The compares test y <= bound (bound + 1 > y, signed: every magnitude
// encoding is below 2^31), which is 0 or -1 in every byte of a lane where
// the interval's own test y > bound is -1 or 0: the index 4 j plus the
// number of bounds exceeded is (4 j + 3) plus the three results, bytewise;
// the last one clears y and 1 by an and.
struct alignas(16) StepConstants {
  uint32_t magnitude[4];  //   0
  float c1[4];            //  16
  float c2[4];            //  32
  float c3[4];            //  48
  float c4[4];            //  64
  float c5[4];            //  80
  int32_t above1[4];      //  96: bound + 1
  int32_t above2[4];      // 112
  int32_t above3[4];      // 128
  uint8_t index[16];      // 144: 4 j + 3 in byte j of each lane
  float one[4];           // 160
  RowBytes c, hi, lo;     // 176, 192, 208
};
constexpr int32_t above(uint32_t w) { return static_cast<int32_t>(w + 1u); }
static_assert(k.ha.bound1 < 0x7FFFFFFFu && k.ha.bound2 < 0x7FFFFFFFu && k.ha.bound3 < 0x7FFFFFFFu);
constexpr StepConstants kStep{{0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
                              {k.ha.c1, k.ha.c1, k.ha.c1, k.ha.c1},
                              {k.ha.c2, k.ha.c2, k.ha.c2, k.ha.c2},
                              {k.ha.c3, k.ha.c3, k.ha.c3, k.ha.c3},
                              {k.ha.c4, k.ha.c4, k.ha.c4, k.ha.c4},
                              {k.ha.c5, k.ha.c5, k.ha.c5, k.ha.c5},
                              {above(k.ha.bound1), above(k.ha.bound1), above(k.ha.bound1), above(k.ha.bound1)},
                              {above(k.ha.bound2), above(k.ha.bound2), above(k.ha.bound2), above(k.ha.bound2)},
                              {above(k.ha.bound3), above(k.ha.bound3), above(k.ha.bound3), above(k.ha.bound3)},
                              {3, 7, 11, 15, 3, 7, 11, 15, 3, 7, 11, 15, 3, 7, 11, 15},
                              {1.0f, 1.0f, 1.0f, 1.0f},
                              kIntervals.c,
                              kIntervals.hi,
                              kIntervals.lo};

// What the stages of a step pass on: r, hi and lo of its four vectors from
// the front, q from the middle.
struct alignas(16) Record {
  float r[4][4];   //   0
  float hi[4][4];  //  64
  float lo[4][4];  // 128
  float q[4][4];   // 192
};
static_assert(sizeof(Record) == 256);

}  // namespace

// The front of vector v of the step at byte offset at of in, into the
// record at byte offset rec of s: the operations of ha_front.
#define QOR_SATAN_FRONT(at, v, rec)                    \
  "movups " #at "+16*" #v "(%[in]), %%xmm0\n\t"        \
  "andps %%xmm15, %%xmm0\n\t"                          \
  "movdqa %%xmm4, %%xmm1\n\t"                         \
  "pcmpgtd %%xmm0, %%xmm1\n\t"                         \
  "movdqa %%xmm5, %%xmm2\n\t"                        \
  "pcmpgtd %%xmm0, %%xmm2\n\t"                         \
  "paddb %%xmm2, %%xmm1\n\t"                           \
  "movdqa %%xmm6, %%xmm2\n\t"                        \
  "pcmpgtd %%xmm0, %%xmm2\n\t"                         \
  "movdqa %%xmm7, %%xmm3\n\t"                        \
  "paddb %%xmm1, %%xmm3\n\t"                           \
  "paddb %%xmm2, %%xmm3\n\t"                           \
  "movdqa 192+%[c], %%xmm1\n\t"                        \
  "pshufb %%xmm3, %%xmm1\n\t"                          \
  "movaps %%xmm1, " #rec "+64+16*" #v "(%[s])\n\t"     \
  "movdqa 208+%[c], %%xmm1\n\t"                        \
  "pshufb %%xmm3, %%xmm1\n\t"                          \
  "movaps %%xmm1, " #rec "+128+16*" #v "(%[s])\n\t"    \
  "movdqa %%xmm14, %%xmm1\n\t"                         \
  "pshufb %%xmm3, %%xmm1\n\t"                          \
  "movaps %%xmm9, %%xmm3\n\t"                          \
  "andps %%xmm2, %%xmm3\n\t"                           \
  "andps %%xmm0, %%xmm2\n\t"                           \
  "mulps %%xmm1, %%xmm0\n\t"                           \
  "addps %%xmm3, %%xmm0\n\t"                           \
  "subps %%xmm1, %%xmm2\n\t"                           \
  "divps %%xmm0, %%xmm2\n\t"                           \
  "movaps %%xmm2, " #rec "+16*" #v "(%[s])\n\t"
// The middle of vector v of the step in the record at rec: z = r r and
// q = ((((c5 z + c4) z + c3) z + c2) z + c1) z.
#define QOR_SATAN_MIDDLE(v, rec)                       \
  "movaps " #rec "+16*" #v "(%[s]), %%xmm0\n\t"        \
  "mulps %%xmm0, %%xmm0\n\t"                           \
  "movaps %%xmm8, %%xmm1\n\t"                          \
  "mulps %%xmm0, %%xmm1\n\t"                           \
  "addps %%xmm13, %%xmm1\n\t"                          \
  "mulps %%xmm0, %%xmm1\n\t"                           \
  "addps %%xmm12, %%xmm1\n\t"                          \
  "mulps %%xmm0, %%xmm1\n\t"                           \
  "addps %%xmm11, %%xmm1\n\t"                          \
  "mulps %%xmm0, %%xmm1\n\t"                           \
  "addps %%xmm10, %%xmm1\n\t"                          \
  "mulps %%xmm0, %%xmm1\n\t"                           \
  "movaps %%xmm1, " #rec "+192+16*" #v "(%[s])\n\t"
// The end of vector v of the step at byte offset at of in and out, from
// the record at rec: ((q r + lo) + r) + hi with the sign of x (x and not
// the magnitude mask), stored.
#define QOR_SATAN_END(at, v, rec)                      \
  "movaps " #rec "+192+16*" #v "(%[s]), %%xmm2\n\t"    \
  "movaps " #rec "+16*" #v "(%[s]), %%xmm3\n\t"        \
  "mulps %%xmm3, %%xmm2\n\t"                           \
  "addps " #rec "+128+16*" #v "(%[s]), %%xmm2\n\t"     \
  "addps %%xmm3, %%xmm2\n\t"                           \
  "addps " #rec "+64+16*" #v "(%[s]), %%xmm2\n\t"      \
  "movups " #at "+16*" #v "(%[in]), %%xmm3\n\t"        \
  "movaps %%xmm15, %%xmm1\n\t"                         \
  "andnps %%xmm3, %%xmm1\n\t"                          \
  "orps %%xmm1, %%xmm2\n\t"                            \
  "movups %%xmm2, " #at "+16*" #v "(%[out])\n\t"
// One turn: the front of the step two ahead into record f, the middle of
// the next step in record m, the end of the step at in and out from
// record e, vector by vector.
#define QOR_SATAN_TURN(f, m, e)                                                                   \
  QOR_SATAN_FRONT(128, 0, f) QOR_SATAN_FRONT(128, 1, f) QOR_SATAN_MIDDLE(0, m) QOR_SATAN_END(0, 0, e)  \
  QOR_SATAN_MIDDLE(1, m) QOR_SATAN_END(0, 1, e) QOR_SATAN_FRONT(128, 2, f) QOR_SATAN_FRONT(128, 3, f)  \
  QOR_SATAN_MIDDLE(2, m) QOR_SATAN_END(0, 2, e) QOR_SATAN_MIDDLE(3, m) QOR_SATAN_END(0, 3, e)
#define QOR_SATAN_FRONTS(at, f)                                                                   \
  QOR_SATAN_FRONT(at, 0, f) QOR_SATAN_FRONT(at, 1, f) QOR_SATAN_FRONT(at, 2, f) QOR_SATAN_FRONT(at, 3, f)
#define QOR_SATAN_MIDDLES(m)                                                                      \
  QOR_SATAN_MIDDLE(0, m) QOR_SATAN_MIDDLE(1, m) QOR_SATAN_MIDDLE(2, m) QOR_SATAN_MIDDLE(3, m)
#define QOR_SATAN_ENDS(at, e)                                                                     \
  QOR_SATAN_END(at, 0, e) QOR_SATAN_END(at, 1, e) QOR_SATAN_END(at, 2, e) QOR_SATAN_END(at, 3, e)
// The last two steps (at in and the one after): the middle of the second,
// the end of the first, the end of the second.
#define QOR_SATAN_LAST_TWO(m, e) QOR_SATAN_MIDDLES(m) QOR_SATAN_ENDS(0, e) QOR_SATAN_ENDS(64, m)

namespace {

// `steps` (at least 1) steps of sixteen from a, results from r. The three
// records take turns: the loop body is written three times, once for each.
QOR_ALWAYS_INLINE void run_steps(const float* a, float* r, int32_t steps) {
  const float* in = a;
  float* out = r;
  int64_t left = steps;
  alignas(16) Record records[3];
  __asm__ volatile(
      "movaps 0+%[c], %%xmm15\n\t"
      "movaps 16+%[c], %%xmm10\n\t"
      "movaps 32+%[c], %%xmm11\n\t"
      "movaps 48+%[c], %%xmm12\n\t"
      "movaps 64+%[c], %%xmm13\n\t"
      "movaps 80+%[c], %%xmm8\n\t"
      "movdqa 176+%[c], %%xmm14\n\t"
      "movaps 160+%[c], %%xmm9\n\t"
      "movdqa 96+%[c], %%xmm4\n\t"
      "movdqa 112+%[c], %%xmm5\n\t"
      "movdqa 128+%[c], %%xmm6\n\t"
      "movdqa 144+%[c], %%xmm7\n\t"
      QOR_SATAN_FRONTS(0, 0)
      "cmp $1, %[left]\n\t"
      "jne 1f\n\t"
      QOR_SATAN_MIDDLES(0)
      QOR_SATAN_ENDS(0, 0)
      "jmp 9f\n"
      "1:\n\t"
      QOR_SATAN_FRONTS(64, 256)
      QOR_SATAN_MIDDLES(0)
      "2:\n\t"
      "cmp $2, %[left]\n\t"
      "je 5f\n\t"
      QOR_SATAN_TURN(512, 256, 0)
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "dec %[left]\n\t"
      "cmp $2, %[left]\n\t"
      "je 6f\n\t"
      QOR_SATAN_TURN(0, 512, 256)
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "dec %[left]\n\t"
      "cmp $2, %[left]\n\t"
      "je 7f\n\t"
      QOR_SATAN_TURN(256, 0, 512)
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "dec %[left]\n\t"
      "jmp 2b\n"
      "5:\n\t"
      QOR_SATAN_LAST_TWO(256, 0)
      "jmp 9f\n"
      "6:\n\t"
      QOR_SATAN_LAST_TWO(512, 256)
      "jmp 9f\n"
      "7:\n\t"
      QOR_SATAN_LAST_TWO(0, 512)
      "9:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left)
      : [c] "m"(kStep), [s] "r"(records)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "cc", "memory");
}

}  // namespace

#undef QOR_SATAN_FRONT
#undef QOR_SATAN_MIDDLE
#undef QOR_SATAN_END
#undef QOR_SATAN_TURN
#undef QOR_SATAN_FRONTS
#undef QOR_SATAN_MIDDLES
#undef QOR_SATAN_ENDS
#undef QOR_SATAN_LAST_TWO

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
