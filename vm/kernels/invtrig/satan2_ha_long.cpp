// Float two-argument arc tangent, high accuracy, calls of 32 elements and
// more: the steps of sixteen of satan2.cpp's long kernel in one asm loop,
// which stops before a step with a lane for the scalar routine (the kernel
// routes that step the common way and starts the loop again after it).
//
// A step is four vectors and goes through three stages in three turns of
// the loop, through three records taken in turn:
// the first stage (|x| and |y|, the rows' products and compares, the byte
// index, a, the numerator, the denominator and its reciprocal estimate)
// of step k + 2, the second (the quotient in double, the two halves side
// by side, its head and tail narrowed) of step k + 1 and the third (the
// polynomial, the angle, pi by the sign of x, the sign of y, stored) of
// step k, two vectors at a time, so that no stage waits on a chain of its
// own turn.
//
// A step is tested before its first stage: in the wide band on 64-bit
// words in the general registers (two lanes a word, the band's two ends
// carried into each half's top bit), under flush-to-zero on the vectors,
// the largest moved encoding and the largest difference |x| - |y| of the
// encodings over the step, one comparison each, which the first stage
// forms beside its work and which is read after it (that stage raises no
// flag the common way would not raise on the same lanes). A step is clean
// exactly where flags() (or FlushBandFlags) passes every lane. The loop
// stops before the first step that is not clean, with the steps before it
// stored; the caller routes that step the common way and starts the loop
// again after it.
//
// Every operation of a lane is the formula's (satan2.cpp's ha_front, then
// ha_back), in
// its order, on the same operands (some products and sums with their
// operands swapped, which gives the same value and flags), so the results
// and the flags are those of the common way; the widening reads each half
// of a float vector from its eight bytes, and the narrowed halves are
// stored eight bytes at a time, instead of the shuffles. xmm15 holds the
// magnitude mask, xmm14 the double 1; the other constants are memory
// operands.
#include "vm/kernels/invtrig/satan2_ha_long.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/shared/atan2/atan2_core.h"
#include "vm/shared/atan2/float_arctan.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(__clang__)
namespace {

constexpr const auto& k = qor_vm::atan2::kFloatArctan;
constexpr const auto& kRows = qor_vm::atan2::kFloatArctanRows;

// The rows' reduction points and angles as satan2.cpp's row_index reads
// them: rows 1 to 4 byte-major, byte j of row r's float at position
// 4 j + r - 1 (row 4's point its flag of the point at infinity).
struct RowBytes {
  alignas(16) uint8_t at[16];
};
constexpr RowBytes byte_major(const float (&rows)[4]) {
  RowBytes t{};
  for (int32_t r = 0; r < 4; ++r) {
    const uint32_t w = std::bit_cast<uint32_t>(rows[r]);
    for (int32_t j = 0; j < 4; ++j) t.at[4 * j + r] = static_cast<uint8_t>(w >> (8 * j));
  }
  return t;
}
constexpr float kHaAngleHi[4] = {kRows[1].angle_hi, kRows[2].angle_hi, kRows[3].angle_hi, kRows[4].angle_hi};
constexpr float kHaAngleLo[4] = {kRows[1].angle_lo, kRows[2].angle_lo, kRows[3].angle_lo, kRows[4].angle_lo};
constexpr float kHaPoint[4] = {kRows[1].a, kRows[2].a, kRows[3].a, kRows[4].infinite};

struct alignas(16) HaStepConstants {
  uint32_t magnitude[4];  //   0
  double one[2];          //  16
  uint64_t head[2];       //  32
  float bound0[4];        //  48
  float bound1[4];        //  64
  float bound2[4];        //  80
  float bound4[4];        //  96
  uint8_t base[16];       // 112: 4 j + 2 in byte j of each lane
  RowBytes point;         // 128
  RowBytes angle_hi;      // 144
  RowBytes angle_lo;      // 160
  float c1[4];            // 176
  float c2[4];            // 192
  float c3[4];            // 208
  float c4[4];            // 224
  float pi_head[4];       // 240
  float pi_rest[4];       // 256
  uint32_t sign[4];       // 272
};
constexpr HaStepConstants make_ha_step_constants() {
  HaStepConstants s{};
  for (int32_t l = 0; l < 4; ++l) {
    s.magnitude[l] = 0x7FFFFFFFu;
    s.bound0[l] = k.bound[0];
    s.bound1[l] = k.bound[1];
    s.bound2[l] = k.bound[2];
    s.bound4[l] = k.bound[3];
    s.c1[l] = k.c1;
    s.c2[l] = k.c2;
    s.c3[l] = k.c3;
    s.c4[l] = k.c4;
    s.pi_head[l] = k.pi_hi;
    s.pi_rest[l] = 0.0f - k.pi_lo;
    s.sign[l] = 0x80000000u;
    for (int32_t j = 0; j < 4; ++j) s.base[4 * l + j] = static_cast<uint8_t>(4 * j + 2);
  }
  for (int32_t l = 0; l < 2; ++l) {
    s.one[l] = 1.0;
    s.head[l] = 0xFFFFFFFFE0000000ull;
  }
  s.point = byte_major(kHaPoint);
  s.angle_hi = byte_major(kHaAngleHi);
  s.angle_lo = byte_major(kHaAngleLo);
  return s;
}
alignas(16) constexpr HaStepConstants kHaStep = make_ha_step_constants();
static_assert(offsetof(HaStepConstants, one) == 16 && offsetof(HaStepConstants, bound0) == 48 &&
              offsetof(HaStepConstants, base) == 112 && offsetof(HaStepConstants, point) == 128 &&
              offsetof(HaStepConstants, c1) == 176 && offsetof(HaStepConstants, pi_head) == 240 &&
              offsetof(HaStepConstants, sign) == 272 && sizeof(HaStepConstants) == 288);
// The vector test of the flush band: the move of the encodings, the last
// moved encoding of the band, the largest difference of the encodings.
struct alignas(16) HaBand {
  uint32_t move[4];  //  0
  int32_t last[4];   // 16
  int32_t apart[4];  // 32
};
constexpr HaBand band_of(uint32_t move, int32_t last, int32_t apart) {
  return {{move, move, move, move}, {last, last, last, last}, {apart, apart, apart, apart}};
}
// The wide band's test on 64-bit words of two lanes: the magnitude mask,
// the amount that carries a half past the band's last encoding into its
// top bit, and the band's first encoding, in both halves.
constexpr uint64_t kWordMagnitude = 0x7FFFFFFF7FFFFFFFull;
constexpr uint64_t kWordPast = 0x0000000100000001ull * (0x80000000u - 1u - uint32_t{0x7CFFFFFFu});
constexpr uint64_t kWordFirst = 0x0000000100000001ull * uint32_t{0x01000000u};
static_assert(qor_vm::atan2::kFloatRangeMove == 0x80000000u - 0x01000000u &&
              qor_vm::atan2::kFloatRangeLast == static_cast<int32_t>(0x7CFFFFFFu - 0x01000000u + 0x80000000u));
alignas(16) constexpr HaBand kHaFlushBand = band_of(qor_vm::atan2::kFloatFlushRangeMove,
                                                     qor_vm::atan2::kFloatFlushRangeLast,
                                                     qor_vm::atan2::kFloatFlushQuotientLast);
// A step's record: per vector the reduced argument's head and tail, the
// row index, the estimate of the reciprocal, the denominator and the
// numerator.
struct alignas(16) HaRecord {
  float th[4][4];     //   0
  float tl[4][4];     //  64
  uint8_t at[4][16];  // 128
  float g[4][4];      // 192
  float den[4][4];    // 256
  float num[4][4];    // 320
};
static_assert(sizeof(HaRecord) == 384);

// The stages below are written in pieces over named registers, and run two
// vectors at a time, piece by piece, so that two (or four) independent
// chains stand side by side. Record fields of vector v: th 16 v, tl 64 +
// 16 v, the index 128 + 16 v, the estimate 192 + 16 v, the denominator
// 256 + 16 v, the numerator 320 + 16 v.
#define QOR_SATAN2_REC(off, v, rec) #off "+16*" #v "(%[" #rec "])"
// The first stage of vector v of the step at byte offset at into record
// rec, in registers X, Y, P, Q, R, S: |x| and |y|, under flush-to-zero the
// step's test (the largest moved encoding into xmm12, the largest
// difference of the encodings |x| - |y| into xmm13; vector 0 starts them;
// nothing in the wide band, tested before), the rows' tests, the index, a,
// the numerator and the denominator, the estimate of the reciprocal. The
// stage raises no flag the common way would not raise on the same step,
// so it runs before the step's test is read.
#define QOR_SATAN2_A1(at, v, X, Y)                                  \
  "movups " #at "+16*" #v "(%[b]), %%" #X "\n\t"                    \
  "andps %%xmm15, %%" #X "\n\t"                                     \
  "movups " #at "+16*" #v "(%[a]), %%" #Y "\n\t"                    \
  "andps %%xmm15, %%" #Y "\n\t"
#define QOR_SATAN2_A2_RANGE(v, X, Y, P, Q)                           \
  "movdqa %%" #Y ", %%" #P "\n\t"                                   \
  "paddd %[m], %%" #P "\n\t"                                        \
  "movdqa %%" #X ", %%" #Q "\n\t"                                   \
  "paddd %[m], %%" #Q "\n\t"                                        \
  "pmaxsd %%" #Q ", %%" #P "\n\t"                                   \
  ".if " #v "\n\t"                                                  \
  "pmaxsd %%" #P ", %%xmm12\n\t"                                    \
  ".else\n\t"                                                       \
  "movdqa %%" #P ", %%xmm12\n\t"                                    \
  ".endif\n\t"
#define QOR_SATAN2_A2_WIDE(v, X, Y, P, Q)
#define QOR_SATAN2_A2_FLUSH(v, X, Y, P, Q)                          \
  QOR_SATAN2_A2_RANGE(v, X, Y, P, Q)                                \
  "movdqa %%" #X ", %%" #Q "\n\t"                                   \
  "psubd %%" #Y ", %%" #Q "\n\t"                                    \
  ".if " #v "\n\t"                                                  \
  "pmaxsd %%" #Q ", %%xmm13\n\t"                                    \
  ".else\n\t"                                                       \
  "movdqa %%" #Q ", %%xmm13\n\t"                                    \
  ".endif\n\t"
#define QOR_SATAN2_A3(X, P, Q, R, S)                                \
  "movaps %%" #X ", %%" #P "\n\t"                                   \
  "mulps 48+%[c], %%" #P "\n\t"                                     \
  "movaps %%" #X ", %%" #Q "\n\t"                                   \
  "mulps 64+%[c], %%" #Q "\n\t"                                     \
  "movaps %%" #X ", %%" #R "\n\t"                                   \
  "mulps 80+%[c], %%" #R "\n\t"                                     \
  "movaps %%" #X ", %%" #S "\n\t"                                   \
  "mulps 96+%[c], %%" #S "\n\t"
#define QOR_SATAN2_A4(Y, P, Q, R, S)                                \
  "pcmpgtd %%" #Y ", %%" #P "\n\t"                                  \
  "pcmpgtd %%" #Y ", %%" #Q "\n\t"                                  \
  "pcmpgtd %%" #Y ", %%" #R "\n\t"                                  \
  "paddb %%" #Q ", %%" #R "\n\t"                                    \
  "movdqa %%" #Y ", %%" #Q "\n\t"                                   \
  "pcmpgtd %%" #S ", %%" #Q "\n\t"
#define QOR_SATAN2_A5(v, rec, P, Q, R)                              \
  "psubb %%" #Q ", %%" #R "\n\t"                                    \
  "paddb 112+%[c], %%" #R "\n\t"                                    \
  "por %%" #P ", %%" #R "\n\t"                                      \
  "movdqa %%" #R ", " QOR_SATAN2_REC(128, v, rec) "\n\t"            \
  "movdqa 128+%[c], %%" #P "\n\t"                                   \
  "pshufb %%" #R ", %%" #P "\n\t"
#define QOR_SATAN2_A6(X, Y, P, Q, S)                                \
  "movaps %%" #Q ", %%" #S "\n\t"                                   \
  "andnps %%" #Y ", %%" #S "\n\t"                                   \
  "andnps %%" #X ", %%" #Q "\n\t"                                   \
  "mulps %%" #P ", %%" #X "\n\t"                                    \
  "subps %%" #X ", %%" #S "\n\t"                                    \
  "mulps %%" #Y ", %%" #P "\n\t"                                    \
  "addps %%" #Q ", %%" #P "\n\t"
#define QOR_SATAN2_A7(v, rec, P, R, S)                              \
  "rcpps %%" #P ", %%" #R "\n\t"                                    \
  "movaps %%" #R ", " QOR_SATAN2_REC(192, v, rec) "\n\t"            \
  "movaps %%" #P ", " QOR_SATAN2_REC(256, v, rec) "\n\t"            \
  "movaps %%" #S ", " QOR_SATAN2_REC(320, v, rec) "\n\t"
// The first stage of vectors v and w (v in xmm0 to xmm5, w in xmm6 to xmm11).
#define QOR_SATAN2_FIRST2(kind, at, v, w, rec)                                                \
  QOR_SATAN2_A1(at, v, xmm0, xmm1) QOR_SATAN2_A1(at, w, xmm6, xmm7)                           \
  QOR_SATAN2_A2_##kind(v, xmm0, xmm1, xmm2, xmm3) QOR_SATAN2_A2_##kind(w, xmm6, xmm7, xmm8, xmm9) \
  QOR_SATAN2_A3(xmm0, xmm2, xmm3, xmm4, xmm5) QOR_SATAN2_A3(xmm6, xmm8, xmm9, xmm10, xmm11)   \
  QOR_SATAN2_A4(xmm1, xmm2, xmm3, xmm4, xmm5) QOR_SATAN2_A4(xmm7, xmm8, xmm9, xmm10, xmm11)   \
  QOR_SATAN2_A5(v, rec, xmm2, xmm3, xmm4) QOR_SATAN2_A5(w, rec, xmm8, xmm9, xmm10)            \
  QOR_SATAN2_A6(xmm0, xmm1, xmm2, xmm3, xmm5) QOR_SATAN2_A6(xmm6, xmm7, xmm8, xmm9, xmm11)    \
  QOR_SATAN2_A7(v, rec, xmm2, xmm4, xmm5) QOR_SATAN2_A7(w, rec, xmm8, xmm10, xmm11)
// The second stage of vector v from record rec, in registers L0 to L2 (the
// lower half: estimate, denominator, error) and H0 to H2 (the upper half):
// widened (each half from its eight bytes), the quotient in double, its
// head and tail narrowed and stored.
#define QOR_SATAN2_B1(v, rec, L0, L1, H0, H1)                       \
  "cvtps2pd " QOR_SATAN2_REC(192, v, rec) ", %%" #L0 "\n\t"         \
  "cvtps2pd " QOR_SATAN2_REC(200, v, rec) ", %%" #H0 "\n\t"         \
  "cvtps2pd " QOR_SATAN2_REC(256, v, rec) ", %%" #L1 "\n\t"         \
  "cvtps2pd " QOR_SATAN2_REC(264, v, rec) ", %%" #H1 "\n\t"
#define QOR_SATAN2_B2(L0, L1, L2, H0, H1, H2)                       \
  "mulpd %%" #L0 ", %%" #L1 "\n\t"                                  \
  "mulpd %%" #H0 ", %%" #H1 "\n\t"                                  \
  "movapd %%xmm14, %%" #L2 "\n\t"                                   \
  "subpd %%" #L1 ", %%" #L2 "\n\t"                                  \
  "movapd %%xmm14, %%" #H2 "\n\t"                                   \
  "subpd %%" #H1 ", %%" #H2 "\n\t"
#define QOR_SATAN2_B3(L0, L1, L2, H0, H1, H2)                       \
  "movapd %%" #L2 ", %%" #L1 "\n\t"                                 \
  "mulpd %%" #L1 ", %%" #L1 "\n\t"                                  \
  "movapd %%" #H2 ", %%" #H1 "\n\t"                                 \
  "mulpd %%" #H1 ", %%" #H1 "\n\t"                                  \
  "addpd %%xmm14, %%" #L1 "\n\t"                                    \
  "addpd %%xmm14, %%" #H1 "\n\t"                                    \
  "mulpd %%" #L0 ", %%" #L2 "\n\t"                                  \
  "mulpd %%" #H0 ", %%" #H2 "\n\t"                                  \
  "addpd %%" #L0 ", %%" #L2 "\n\t"                                  \
  "addpd %%" #H0 ", %%" #H2 "\n\t"
#define QOR_SATAN2_B4(v, rec, L0, L1, L2, H0, H1, H2)               \
  "mulpd %%" #L1 ", %%" #L2 "\n\t"                                  \
  "mulpd %%" #H1 ", %%" #H2 "\n\t"                                  \
  "cvtps2pd " QOR_SATAN2_REC(320, v, rec) ", %%" #L0 "\n\t"         \
  "cvtps2pd " QOR_SATAN2_REC(328, v, rec) ", %%" #H0 "\n\t"         \
  "mulpd %%" #L0 ", %%" #L2 "\n\t"                                  \
  "mulpd %%" #H0 ", %%" #H2 "\n\t"
#define QOR_SATAN2_B5(L0, L2, H0, H2)                               \
  "movapd %%" #L2 ", %%" #L0 "\n\t"                                 \
  "andpd 32+%[c], %%" #L0 "\n\t"                                    \
  "movapd %%" #H2 ", %%" #H0 "\n\t"                                 \
  "andpd 32+%[c], %%" #H0 "\n\t"                                    \
  "subpd %%" #L0 ", %%" #L2 "\n\t"                                  \
  "subpd %%" #H0 ", %%" #H2 "\n\t"
#define QOR_SATAN2_B6(v, rec, L0, L2, H0, H2)                       \
  "cvtpd2ps %%" #L0 ", %%" #L0 "\n\t"                               \
  "cvtpd2ps %%" #H0 ", %%" #H0 "\n\t"                               \
  "cvtpd2ps %%" #L2 ", %%" #L2 "\n\t"                               \
  "cvtpd2ps %%" #H2 ", %%" #H2 "\n\t"                               \
  "movlps %%" #L0 ", " QOR_SATAN2_REC(0, v, rec) "\n\t"             \
  "movlps %%" #H0 ", " QOR_SATAN2_REC(8, v, rec) "\n\t"             \
  "movlps %%" #L2 ", " QOR_SATAN2_REC(64, v, rec) "\n\t"            \
  "movlps %%" #H2 ", " QOR_SATAN2_REC(72, v, rec) "\n\t"
#define QOR_SATAN2_SECOND2(v, w, rec)                                                         \
  QOR_SATAN2_B1(v, rec, xmm0, xmm1, xmm3, xmm4) QOR_SATAN2_B1(w, rec, xmm6, xmm7, xmm9, xmm10) \
  QOR_SATAN2_B2(xmm0, xmm1, xmm2, xmm3, xmm4, xmm5) QOR_SATAN2_B2(xmm6, xmm7, xmm8, xmm9, xmm10, xmm11) \
  QOR_SATAN2_B3(xmm0, xmm1, xmm2, xmm3, xmm4, xmm5) QOR_SATAN2_B3(xmm6, xmm7, xmm8, xmm9, xmm10, xmm11) \
  QOR_SATAN2_B4(v, rec, xmm0, xmm1, xmm2, xmm3, xmm4, xmm5)                                   \
  QOR_SATAN2_B4(w, rec, xmm6, xmm7, xmm8, xmm9, xmm10, xmm11)                                 \
  QOR_SATAN2_B5(xmm0, xmm2, xmm3, xmm5) QOR_SATAN2_B5(xmm6, xmm8, xmm9, xmm11)                \
  QOR_SATAN2_B6(v, rec, xmm0, xmm2, xmm3, xmm5) QOR_SATAN2_B6(w, rec, xmm6, xmm8, xmm9, xmm11)
// The third stage of vector v of the step at byte offset at from record
// rec, in registers T (the head), S, S2, Q, U and xmm0 (x, whose sign bit
// the blends read): the polynomial, the angle, pi's parts where x is
// negative, the sign of y; stored.
#define QOR_SATAN2_C1(v, rec, T, S, S2)                             \
  "movaps " QOR_SATAN2_REC(0, v, rec) ", %%" #T "\n\t"              \
  "movaps %%" #T ", %%" #S "\n\t"                                   \
  "mulps %%" #S ", %%" #S "\n\t"                                    \
  "movaps %%" #S ", %%" #S2 "\n\t"                                  \
  "mulps %%" #S2 ", %%" #S2 "\n\t"
#define QOR_SATAN2_C2(S, S2, Q)                                     \
  "movaps 224+%[c], %%" #Q "\n\t"                                   \
  "mulps %%" #S2 ", %%" #Q "\n\t"                                   \
  "addps 192+%[c], %%" #Q "\n\t"                                    \
  "mulps %%" #S ", %%" #Q "\n\t"                                    \
  "mulps 208+%[c], %%" #S2 "\n\t"                                   \
  "addps 176+%[c], %%" #S2 "\n\t"
#define QOR_SATAN2_C3(v, rec, T, S, S2, Q, U)                       \
  "addps %%" #S2 ", %%" #Q "\n\t"                                   \
  "mulps %%" #S ", %%" #Q "\n\t"                                    \
  "mulps %%" #T ", %%" #Q "\n\t"                                    \
  "movdqa 160+%[c], %%" #U "\n\t"                                   \
  "pshufb " QOR_SATAN2_REC(128, v, rec) ", %%" #U "\n\t"            \
  "addps " QOR_SATAN2_REC(64, v, rec) ", %%" #U "\n\t"
#define QOR_SATAN2_C4(at, v, T, S, Q, U)                            \
  "movups " #at "+16*" #v "(%[b]), %%xmm0\n\t"                      \
  "xorps %%" #S ", %%" #S "\n\t"                                    \
  "blendvps %%xmm0, 256+%[c], %%" #S "\n\t"                         \
  "addps %%" #U ", %%" #S "\n\t"                                    \
  "addps %%" #S ", %%" #Q "\n\t"                                    \
  "addps %%" #T ", %%" #Q "\n\t"
#define QOR_SATAN2_C5(v, rec, S, Q, U)                              \
  "movdqa 144+%[c], %%" #U "\n\t"                                   \
  "pshufb " QOR_SATAN2_REC(128, v, rec) ", %%" #U "\n\t"            \
  "addps %%" #U ", %%" #Q "\n\t"                                    \
  "movaps 240+%[c], %%" #S "\n\t"                                   \
  "subps %%" #Q ", %%" #S "\n\t"
#define QOR_SATAN2_C6(at, v, S, Q)                                  \
  "movups " #at "+16*" #v "(%[b]), %%xmm0\n\t"                      \
  "blendvps %%xmm0, %%" #S ", %%" #Q "\n\t"                         \
  "movups " #at "+16*" #v "(%[a]), %%" #S "\n\t"                    \
  "andps 272+%[c], %%" #S "\n\t"                                    \
  "orps %%" #S ", %%" #Q "\n\t"                                     \
  "movups %%" #Q ", " #at "+16*" #v "(%[r])\n\t"
#define QOR_SATAN2_THIRD2(at, v, w, rec)                                                      \
  QOR_SATAN2_C1(v, rec, xmm1, xmm2, xmm3) QOR_SATAN2_C1(w, rec, xmm6, xmm7, xmm8)             \
  QOR_SATAN2_C2(xmm2, xmm3, xmm4) QOR_SATAN2_C2(xmm7, xmm8, xmm9)                             \
  QOR_SATAN2_C3(v, rec, xmm1, xmm2, xmm3, xmm4, xmm5) QOR_SATAN2_C3(w, rec, xmm6, xmm7, xmm8, xmm9, xmm10) \
  QOR_SATAN2_C4(at, v, xmm1, xmm2, xmm4, xmm5) QOR_SATAN2_C4(at, w, xmm6, xmm7, xmm9, xmm10)  \
  QOR_SATAN2_C5(v, rec, xmm2, xmm4, xmm5) QOR_SATAN2_C5(w, rec, xmm7, xmm9, xmm10)            \
  QOR_SATAN2_C6(at, v, xmm2, xmm4) QOR_SATAN2_C6(at, w, xmm7, xmm9)
#define QOR_SATAN2_FIRSTS(kind, at, rec) QOR_SATAN2_FIRST2(kind, at, 0, 1, rec) QOR_SATAN2_FIRST2(kind, at, 2, 3, rec)
#define QOR_SATAN2_SECONDS(rec) QOR_SATAN2_SECOND2(0, 1, rec) QOR_SATAN2_SECOND2(2, 3, rec)
#define QOR_SATAN2_THIRDS(at, rec) QOR_SATAN2_THIRD2(at, 0, 1, rec) QOR_SATAN2_THIRD2(at, 2, 3, rec)
// The end of a step's test under flush-to-zero: a jump to label out where
// a lane fails.
#define QOR_SATAN2_TEST_FLUSH(out)               \
  "pcmpgtd 16+%[m], %%xmm12\n\t"                 \
  "pcmpgtd 32+%[m], %%xmm13\n\t"                 \
  "por %%xmm13, %%xmm12\n\t"                     \
  "movmskps %%xmm12, %%eax\n\t"                  \
  "test %%eax, %%eax\n\t"                        \
  "jnz " #out "\n\t"
// The test of the wide band, in the general registers, on the 64-bit word
// at byte offset off of the arguments (two lanes): with m the magnitude in
// each 32-bit half (and with mm), m + kk sets a half's top bit where m is
// past the band's last encoding, m - ff where m is below its first (the
// borrow of a low half below it may set the high half's bit as well, in a
// word that fails anyway), and both go into acc.
#define QOR_SATAN2_WORD(off)                     \
  "mov " #off ", %[t]\n\t"                       \
  "and %[mm], %[t]\n\t"                          \
  "lea (%[t],%[kk]), %[u]\n\t"                   \
  "sub %[ff], %[t]\n\t"                          \
  "or %[u], %[acc]\n\t"                          \
  "or %[t], %[acc]\n\t"
#define QOR_SATAN2_WORDS(at, p)                                                               \
  QOR_SATAN2_WORD(at+0(%[p])) QOR_SATAN2_WORD(at+8(%[p])) QOR_SATAN2_WORD(at+16(%[p]))        \
  QOR_SATAN2_WORD(at+24(%[p])) QOR_SATAN2_WORD(at+32(%[p])) QOR_SATAN2_WORD(at+40(%[p]))      \
  QOR_SATAN2_WORD(at+48(%[p])) QOR_SATAN2_WORD(at+56(%[p]))
// The whole step at byte offset at: a jump to label out where a lane fails
// (a top bit of either half set in acc).
#define QOR_SATAN2_TEST_WORDS(at, out)           \
  "xor %k[acc], %k[acc]\n\t"                     \
  QOR_SATAN2_WORDS(at, a) QOR_SATAN2_WORDS(at, b) \
  "mov %[acc], %[t]\n\t"                         \
  "shr $32, %[t]\n\t"                            \
  "or %k[acc], %k[t]\n\t"                        \
  "test $0x80000000, %k[t]\n\t"                  \
  "jnz " #out "\n\t"
// One turn, two vectors at a time: the first stage of the step two ahead
// (into record p2), the second of the next step (p1), the third of the
// step at the pointers (p0).
#define QOR_SATAN2_TURN(kind)                                                                 \
  QOR_SATAN2_FIRST2(kind, 128, 0, 1, p2) QOR_SATAN2_SECOND2(0, 1, p1) QOR_SATAN2_THIRD2(0, 0, 1, p0) \
  QOR_SATAN2_FIRST2(kind, 128, 2, 3, p2) QOR_SATAN2_SECOND2(2, 3, p1) QOR_SATAN2_THIRD2(0, 2, 3, p0)
// The records move on: p0 takes p1's, p1 p2's, p2 p0's.
#define QOR_SATAN2_ROTATE "xchg %[p0], %[p1]\n\t" "xchg %[p1], %[p2]\n\t"
// The loop over `steps` (at least 1) steps from a, b and r, until a step
// is not clean; left ends as the count of steps not run (the first of
// them not clean). A step's test is read after its first stage; a step
// that fails it is left there. Labels: 1 the loop; 5 to 8 the steps still
// in the stages at the loop's end; 9 the end.
#define QOR_SATAN2_LOOP_FLUSH                                                                 \
  "movaps 0+%[c], %%xmm15\n\t"                                                                \
  "movapd 16+%[c], %%xmm14\n\t"                                                               \
  QOR_SATAN2_FIRSTS(FLUSH, 0, p2)                                                              \
  QOR_SATAN2_TEST_FLUSH(9f)                                                                  \
  "dec %[left]\n\t"                                                                           \
  QOR_SATAN2_ROTATE                                                                           \
  "test %[left], %[left]\n\t"                                                                 \
  "jz 7f\n\t"                                                                                 \
  QOR_SATAN2_FIRST2(FLUSH, 64, 0, 1, p2) QOR_SATAN2_SECOND2(0, 1, p1)                          \
  QOR_SATAN2_FIRST2(FLUSH, 64, 2, 3, p2) QOR_SATAN2_SECOND2(2, 3, p1)                          \
  QOR_SATAN2_TEST_FLUSH(6f)                                                                  \
  "dec %[left]\n\t"                                                                           \
  QOR_SATAN2_ROTATE                                                                           \
  "1:\n\t"                                                                                    \
  "test %[left], %[left]\n\t"                                                                 \
  "jz 8f\n\t"                                                                                 \
  QOR_SATAN2_TURN(FLUSH)                                                                       \
  QOR_SATAN2_TEST_FLUSH(5f)                                                                  \
  "dec %[left]\n\t"                                                                           \
  "add $64, %[a]\n\t"                                                                         \
  "add $64, %[b]\n\t"                                                                         \
  "add $64, %[r]\n\t"                                                                         \
  QOR_SATAN2_ROTATE                                                                           \
  "jmp 1b\n"                                                                                  \
  "5:\n\t"                                                                                    \
  QOR_SATAN2_THIRDS(64, p1)                                                                   \
  "jmp 9f\n"                                                                                  \
  "6:\n\t"                                                                                    \
  QOR_SATAN2_THIRDS(0, p1)                                                                    \
  "jmp 9f\n"                                                                                  \
  "7:\n\t"                                                                                    \
  QOR_SATAN2_SECONDS(p1)                                                                      \
  QOR_SATAN2_THIRDS(0, p1)                                                                    \
  "jmp 9f\n"                                                                                  \
  "8:\n\t"                                                                                    \
  QOR_SATAN2_SECONDS(p1)                                                                      \
  QOR_SATAN2_THIRDS(0, p0)                                                                    \
  QOR_SATAN2_THIRDS(64, p1)                                                                   \
  "9:"
#define QOR_SATAN2_LOOP_WIDE                                                                  \
  "movaps 0+%[c], %%xmm15\n\t"                                                                \
  "movapd 16+%[c], %%xmm14\n\t"                                                               \
  QOR_SATAN2_TEST_WORDS(0, 9f)                                                                \
  QOR_SATAN2_FIRSTS(WIDE, 0, p2)                                                              \
  "dec %[left]\n\t"                                                                           \
  QOR_SATAN2_ROTATE                                                                           \
  "test %[left], %[left]\n\t"                                                                 \
  "jz 7f\n\t"                                                                                 \
  QOR_SATAN2_TEST_WORDS(64, 7f)                                                               \
  QOR_SATAN2_FIRST2(WIDE, 64, 0, 1, p2) QOR_SATAN2_SECOND2(0, 1, p1)                          \
  QOR_SATAN2_FIRST2(WIDE, 64, 2, 3, p2) QOR_SATAN2_SECOND2(2, 3, p1)                          \
  "dec %[left]\n\t"                                                                           \
  QOR_SATAN2_ROTATE                                                                           \
  "1:\n\t"                                                                                    \
  "test %[left], %[left]\n\t"                                                                 \
  "jz 8f\n\t"                                                                                 \
  QOR_SATAN2_TEST_WORDS(128, 8f)                                                              \
  QOR_SATAN2_TURN(WIDE)                                                                       \
  "dec %[left]\n\t"                                                                           \
  "add $64, %[a]\n\t"                                                                         \
  "add $64, %[b]\n\t"                                                                         \
  "add $64, %[r]\n\t"                                                                         \
  QOR_SATAN2_ROTATE                                                                           \
  "jmp 1b\n"                                                                                  \
  "7:\n\t"                                                                                    \
  QOR_SATAN2_SECONDS(p1)                                                                      \
  QOR_SATAN2_THIRDS(0, p1)                                                                    \
  "jmp 9f\n"                                                                                  \
  "8:\n\t"                                                                                    \
  QOR_SATAN2_SECONDS(p1)                                                                      \
  QOR_SATAN2_THIRDS(0, p0)                                                                    \
  QOR_SATAN2_THIRDS(64, p1)                                                                   \
  "9:"

}  // namespace

// The loop on `steps` (at least 1) steps of sixteen from a, b and r;
// returns how many steps it ran and stored.
int64_t qor_vm::invtrig::satan2_ha_long::flush_band(const float* a, const float* b, float* r, int64_t steps) {
  alignas(16) HaRecord records[3];
  HaRecord* p0 = &records[0];
  HaRecord* p1 = &records[1];
  HaRecord* p2 = &records[2];
  int64_t left = steps;
  __asm__ volatile(QOR_SATAN2_LOOP_FLUSH
                   : [a] "+r"(a), [b] "+r"(b), [r] "+r"(r), [left] "+r"(left), [p0] "+r"(p0), [p1] "+r"(p1),
                     [p2] "+r"(p2)
                   : [c] "m"(kHaStep), [m] "m"(kHaFlushBand)
                   : "rax", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                     "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  return steps - left;
}

int64_t qor_vm::invtrig::satan2_ha_long::wide_band(const float* a, const float* b, float* r, int64_t steps) {
  alignas(16) HaRecord records[3];
  HaRecord* p0 = &records[0];
  HaRecord* p1 = &records[1];
  HaRecord* p2 = &records[2];
  int64_t left = steps;
  uint64_t t, u, acc;
  __asm__ volatile(QOR_SATAN2_LOOP_WIDE
                   : [a] "+r"(a), [b] "+r"(b), [r] "+r"(r), [left] "+r"(left), [p0] "+r"(p0), [p1] "+r"(p1),
                     [p2] "+r"(p2), [t] "=&r"(t), [u] "=&r"(u), [acc] "=&r"(acc)
                   : [c] "m"(kHaStep), [mm] "r"(kWordMagnitude), [kk] "r"(kWordPast), [ff] "r"(kWordFirst)
                   : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                     "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  return steps - left;
}

#undef QOR_SATAN2_REC
#undef QOR_SATAN2_A1
#undef QOR_SATAN2_A2_WIDE
#undef QOR_SATAN2_A2_FLUSH
#undef QOR_SATAN2_A3
#undef QOR_SATAN2_A4
#undef QOR_SATAN2_A5
#undef QOR_SATAN2_A6
#undef QOR_SATAN2_A7
#undef QOR_SATAN2_FIRST2
#undef QOR_SATAN2_B1
#undef QOR_SATAN2_B2
#undef QOR_SATAN2_B3
#undef QOR_SATAN2_B4
#undef QOR_SATAN2_B5
#undef QOR_SATAN2_B6
#undef QOR_SATAN2_SECOND2
#undef QOR_SATAN2_C1
#undef QOR_SATAN2_C2
#undef QOR_SATAN2_C3
#undef QOR_SATAN2_C4
#undef QOR_SATAN2_C5
#undef QOR_SATAN2_C6
#undef QOR_SATAN2_THIRD2
#undef QOR_SATAN2_FIRSTS
#undef QOR_SATAN2_SECONDS
#undef QOR_SATAN2_THIRDS
#undef QOR_SATAN2_A2_RANGE
#undef QOR_SATAN2_TEST_FLUSH
#undef QOR_SATAN2_WORD
#undef QOR_SATAN2_WORDS
#undef QOR_SATAN2_TEST_WORDS
#undef QOR_SATAN2_LOOP_WIDE
#undef QOR_SATAN2_LOOP_FLUSH
#undef QOR_SATAN2_TURN
#undef QOR_SATAN2_ROTATE
#else
// clang (the fuzzing builds) takes no memory operand of unknown extent, and
// the sanitizer builds keep to the compiler's code: satan2.cpp runs its held
// steps there and never calls these.
int64_t qor_vm::invtrig::satan2_ha_long::flush_band(const float*, const float*, float*, int64_t) { return 0; }
int64_t qor_vm::invtrig::satan2_ha_long::wide_band(const float*, const float*, float*, int64_t) { return 0; }
#endif
