// Double complementary error function r[i] = erfc(a[i]), one kernel for all
// three accuracies.
//
// y = |x| (clamped to 27.2421875) is rounded to the grid point y_j = j/128.
// One 16-byte row holds erfc(y_j) 2^128 rounded down with its 9-bit residue
// and the derivative's magnitude D_j = (2/sqrt(pi)) e^(-y_j^2) 2^128; with
// d = y - y_j, erfc(y) = erfc(y_j) - D_j d F(y_j d, d^2), the bracket F from
// two short polynomials, the product D_j d carried as head and tail. The sign
// of x picks erfc(|x|) or 2 - erfc(|x|). Arguments from 27.226017111108366
// (+inf included) and NaN go to the scalar routine.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/derfc_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct DErfcConstants {
  double special;    // from here on the scalar routine
  double near_tiny;  // below it every result is normal
  double clamp;      // |x| past it uses the last (zero) row
  double grid;       // 2^45: y + 2^45 rounds y to a multiple of 2^-7
  double floor_y;    // 2^-128
  double scale_inv;  // 2^-128
  double two129;
  double k_unit;  // 2^-9: its encoding's low bits hold k 2^-61
  // The bracket F(u, v) = integral over [0, 1] of e^(-2 u t - v t^2) dt =
  // 1 - u + A(u) u^2 + v (B1(u) + B4(u, v)), u = y_j d, v = d^2, fitted for
  // |u| <= 0.107 and v <= 2^-16 (the results within about 1 ulp), all
  // coefficients highest first:
  double a[9];               // A(u), degree 8
  double b1[7];              // B1(u) / u, degree 6
  double b3[5];              // B3(u), degree 4
  double b4_uv, b4_v, b4_0;  // B4(u, v) = ((b4_uv u + b4_v) v + B3(u)) v + b4_0
};

constexpr DErfcConstants k{
    .special = 27.226017111108366,
    .near_tiny = 26.5,
    .clamp = 27.2421875,
    .grid = 35184372088832.0,
    .floor_y = 0x1p-128,
    .scale_inv = 0x1p-128,
    .two129 = 0x1p129,
    .k_unit = 0x1p-9,
    .a = {2.5675727386570868e-05, -0.00014121463583481421, 0.00070546709224634098,
          -0.003174601973211448, 0.012698412699968541, -0.044444444449306376, 0.13333333333332972,
          -0.33333333333332643, 0.66666666666666663},
    .b1 = {0.0025430150843496792, -0.009889631094958537, 0.033333301231169614,
           -0.095238002536235863, 0.22222222233991368, -0.40000000021009396, 0.49999999999987876},
    .b3 = {0.037117225161526927, -0.083522353812937586, 0.14285672088530488, -0.16666613107665604,
           0.10000000036784655},
    .b4_uv = 0.041918933810116472,
    .b4_v = -0.024019784703071118,
    .b4_0 = -0.33333333333325893,
};

constexpr uint64_t kSign = uint64_t{0x8000000000000000};
constexpr uint64_t kAbs = uint64_t{0x7FFFFFFFFFFFFFFF};

// The constants of the vector step, each in both lanes, built from k. The
// step reads them through unhoisted(): the compiler cannot lift them out of
// the loop (it would keep a few in registers and spill the rest to the stack
// before the first element, to reload them in every block), so each one is a
// load in the block that uses it.
struct DErfcLanes {
  U2 sign, abs, grid_bits, k_unit_bits, fraction, exponent, head;
  D2 special, clamp, grid, floor_y, k_unit, minus_two129, scale_inv;
  D2 a[9];
  D2 b1[7];
  D2 b3[5];
  D2 b4_uv, b4_v, b4_0;
};

constexpr DErfcLanes lanes_of(const DErfcConstants& c) {
  DErfcLanes l{};
  l.sign = every_lane(kSign);
  l.abs = every_lane(kAbs);
  l.grid_bits = every_lane(std::bit_cast<uint64_t>(c.grid));
  l.k_unit_bits = every_lane(std::bit_cast<uint64_t>(c.k_unit));
  l.fraction = every_lane(uint64_t{0x007FFFFFFFFFFFFF});
  l.exponent = every_lane(uint64_t{0x7FF0000000000000});
  l.head = every_lane(uint64_t{0xFFFFF80000000000});
  l.special = every_lane(c.special);
  l.clamp = every_lane(c.clamp);
  l.grid = every_lane(c.grid);
  l.floor_y = every_lane(c.floor_y);
  l.k_unit = every_lane(c.k_unit);
  l.minus_two129 = every_lane(-c.two129);
  l.scale_inv = every_lane(c.scale_inv);
  every_lane(c.a, l.a);
  every_lane(c.b1, l.b1);
  every_lane(c.b3, l.b3);
  l.b4_uv = every_lane(c.b4_uv);
  l.b4_v = every_lane(c.b4_v);
  l.b4_0 = every_lane(c.b4_0);
  return l;
}

alignas(16) constexpr DErfcLanes kLanes = lanes_of(k);

template <int32_t N>
inline D2 horner(const D2 (&c)[N], D2 u) {
  D2 p = c[0];
  for (int32_t i = 1; i < N; ++i) p = p * u + c[i];
  return p;
}

// The lanes a block of the fast path may not hold: x from 26.5 on (the
// results below the smallest normal, from about 26.543, and the arguments of
// the scalar routine, +inf included), |x| from the clamp on (below -27.2421875
// the result 2 comes exactly from the zero row) and NaN, from the encodings by
// integer compares, which raise no flag: a sign-clear encoding at or above
// 26.5's, or a magnitude at or above the clamp's (infinity and NaN among them).
inline uint32_t special_lanes(D2 x) {
  const I2 b = as_signed(bits(x));
  const I2 m = as_signed(bits(x) & kAbs);
  const I2 bound = as_signed(every_lane(std::bit_cast<uint64_t>(k.near_tiny)));
  const I2 clamp = as_signed(every_lane(std::bit_cast<uint64_t>(k.clamp)));
  return lane_mask((b >= bound) | (m >= clamp));
}

// Whether a lane of two vectors is one of special_lanes, from the high words
// of the encodings (26.5's and the clamp's low words are 0, so comparing the
// high words as signed integers decides the same): one compare of the four
// high words for each bound.
inline bool special_pair(D2 x0, D2 x1) {
  const __m128i h = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x0), _mm_castpd_ps(x1), _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i near = _mm_cmpgt_epi32(h, _mm_set1_epi32(0x403A7FFF));
  const __m128i far = _mm_cmpgt_epi32(_mm_and_si128(h, _mm_set1_epi32(0x7FFFFFFF)), _mm_set1_epi32(0x403B3DFF));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(near, far))) != 0;
}

// The lanes of a tested vector with a lane from 26.5 on, a magnitude from the
// clamp on or a NaN to settle (x from 27.226017111108366 on, NaN), after
// raising underflow for the tiny results of the others (the special ones are
// the scalar routine's, +inf's exact 0 among them) and inexact for a finite x
// at or below -27.2421875: its result 2 comes from the zero row by exact
// steps, but erfc(x) lies below 2.
[[gnu::noinline, gnu::cold]] uint32_t near_tiny_lanes(D2 x, D2 result) {
  const I2 at_or_above = as_signed(bits(x)) >= as_signed(every_lane(std::bit_cast<uint64_t>(k.special)));
  const uint32_t special = lane_mask(at_or_above | as_signed(bits(_mm_cmpunord_pd(x, x))));
  const I2 tiny = as_signed(bits(result) & kAbs) < as_signed(every_lane(uint64_t{0x0010000000000000}));
  // A result below the smallest normal is tiny and inexact, but its last
  // step, the product by 2^-128, may be exact and raise no underflow.
  if ((lane_mask(tiny) & ~special) != 0) qor_vm::kernels::raise_underflow();
  const I2 m = as_signed(bits(x) & kAbs);
  const I2 saturated = (as_signed(bits(x)) < 0) & (m >= as_signed(every_lane(std::bit_cast<uint64_t>(k.clamp)))) &
                       (as_signed(every_lane(uint64_t{0x7FF0000000000000})) > m);
  if (lane_mask(saturated) != 0) qor_vm::kernels::raise_inexact();
  return special;
}

// y = min(|x|, clamp). Where a lane may hold a NaN (Tested true) the minimum
// is taken by the encodings, which gives the clamp for a NaN with no flag, and
// the step returns the lanes to settle; where the caller has tested the lanes
// (no NaN among them) it is minpd, and the step returns 0.
template <bool Tested>
[[gnu::always_inline]] inline uint32_t vector_step(D2 x, D2& result, const DErfcLanes& c) {
  const U2 sign = bits(x) & c.sign;
  D2 y = from_bits(bits(x) & c.abs);
  if constexpr (Tested) {
    const I2 above = as_signed(bits(y)) > as_signed(bits(c.clamp));
    y = _mm_blendv_pd(y, c.clamp, reinterpret_cast<D2>(above));
  } else {
    y = min_sse(y, c.clamp);
  }
  const D2 g = y + c.grid;
  const D2 yj = g - c.grid;
  const U2 j = bits(g) - c.grid_bits;
  const D2 d = max_sse(y, c.floor_y) - yj;
  const D2 u = yj * d;
  const D2 v = d * d;
  D2 e, word;
  columns(rows_of<2>(reinterpret_cast<const double*>(tables::derfc_grid), j), 0, e, word);
  const U2 w = bits(word);
  const D2 kcorr = from_bits(c.k_unit_bits | (w >> 55)) - c.k_unit;
  const D2 B4 = ((c.b4_uv * u + c.b4_v) * v + horner(c.b3, u)) * v + c.b4_0;
  const D2 S = d * (horner(c.a, u) * (u * u) - u) + ((u * horner(c.b1, u) + B4) * (v * d) - kcorr);
  const D2 D = from_bits((w & c.fraction) + (bits(e) & c.exponent));
  const D2 Dh = from_bits(bits(D) & c.head);
  const D2 Dt = D - Dh;
  const D2 t = e - Dh * d;
  const D2 R = t - ((S * D + d * Dt) + (Dh * d - (e - t)));
  // (R + 0) 2^-128 for a clear sign, (R - 2^129)(-2^-128) = 2 - R 2^-128 for a set one.
  const U2 negative = as_unsigned(as_signed(sign) < 0);
  const D2 first = from_bits(bits(c.minus_two129) & negative);
  const D2 second = from_bits(bits(c.scale_inv) | sign);
  result = (R + first) * second;
  if constexpr (Tested) {
    // The lanes of special_lanes, with the NaN lanes found by cmpunordpd:
    // quiet for a quiet NaN, it raises the invalid flag for a signalling one
    // here in the block's arithmetic, where the minimum above used to. Only
    // a vector holding one of them, or a magnitude from the clamp on, has
    // lanes to settle, tiny results or results 2 that raised no inexact.
    const I2 near = as_signed(bits(x)) >= as_signed(every_lane(std::bit_cast<uint64_t>(k.near_tiny)));
    const I2 saturated = as_signed(bits(x) & c.abs) >= as_signed(bits(c.clamp));
    if (__builtin_expect(lane_mask(near | saturated | as_signed(bits(_mm_cmpunord_pd(x, x)))) != 0, 0)) {
      return near_tiny_lanes(x, result);
    }
    return 0;
  } else {
    return 0;
  }
}

// The vectors of a block, or of two blocks, written out one after the
// other for the scheduler to interleave; they share one read of each
// constant. Each walk (Path) has its own copy: the long calls' copy holds
// an empty asm statement, so that the compiler does not fold the two copies
// (and the routines calling them) into one, which the short calls' walk
// would then no longer inline.
template <bool Tested, int32_t Path, int32_t K>
inline uint32_t vector_steps(const D2 (&x)[K], D2 (&y)[K]) {
  if constexpr (Path == 1) __asm__("");
  const DErfcLanes& c = unhoisted(kLanes, x[0]);
  uint32_t flagged = 0;
#pragma GCC unroll 4
  for (int32_t i = 0; i < K; ++i) flagged |= vector_step<Tested>(x[i], y[i], c) << (2 * i);
  return flagged;
}

}  // namespace

namespace {

// ---- Long calls: steps of eight elements in one asm loop ------------------------------
// The constants of the steps' loop, each in both lanes (the test's bounds in
// all four 32-bit lanes), at the byte offsets the loop names.
struct alignas(16) DErfcStepConstants {
  uint64_t abs[2];
  double clamp[2];
  double grid[2];
  double floor_y[2];
  double a[9][2];
  double b1[7][2];
  double b3[5][2];
  double b4_uv[2];
  double b4_v[2];
  double b4_0[2];
  uint64_t k_unit_bits[2];
  double k_unit[2];
  uint64_t fraction[2];
  uint64_t exponent[2];
  uint64_t head[2];
  double minus_two129[2];
  double scale_inv[2];
  uint64_t sign[2];
  int32_t near[4];
  int32_t far[4];
  int32_t abs32[4];
};

// The same values as lanes_of(k).
constexpr DErfcStepConstants step_constants_of(const DErfcConstants& c) {
  DErfcStepConstants s{};
  for (int32_t h = 0; h < 2; ++h) {
    s.abs[h] = kAbs;
    s.clamp[h] = c.clamp;
    s.grid[h] = c.grid;
    s.floor_y[h] = c.floor_y;
    for (int32_t i = 0; i < 9; ++i) s.a[i][h] = c.a[i];
    for (int32_t i = 0; i < 7; ++i) s.b1[i][h] = c.b1[i];
    for (int32_t i = 0; i < 5; ++i) s.b3[i][h] = c.b3[i];
    s.b4_uv[h] = c.b4_uv;
    s.b4_v[h] = c.b4_v;
    s.b4_0[h] = c.b4_0;
    s.k_unit_bits[h] = std::bit_cast<uint64_t>(c.k_unit);
    s.k_unit[h] = c.k_unit;
    s.fraction[h] = uint64_t{0x007FFFFFFFFFFFFF};
    s.exponent[h] = uint64_t{0x7FF0000000000000};
    s.head[h] = uint64_t{0xFFFFF80000000000};
    s.minus_two129[h] = -c.two129;
    s.scale_inv[h] = c.scale_inv;
    s.sign[h] = kSign;
  }
  for (int32_t h = 0; h < 4; ++h) {
    s.near[h] = 0x403A7FFF;
    s.far[h] = 0x403B3DFF;
    s.abs32[h] = 0x7FFFFFFF;
  }
  return s;
}

alignas(16) constexpr DErfcStepConstants kStep = step_constants_of(k);

static_assert(offsetof(DErfcStepConstants, abs) == 0 && offsetof(DErfcStepConstants, clamp) == 16 &&
              offsetof(DErfcStepConstants, grid) == 32 && offsetof(DErfcStepConstants, floor_y) == 48 &&
              offsetof(DErfcStepConstants, a) == 64 && offsetof(DErfcStepConstants, b1) == 208 &&
              offsetof(DErfcStepConstants, b3) == 320 && offsetof(DErfcStepConstants, b4_uv) == 400 &&
              offsetof(DErfcStepConstants, b4_v) == 416 && offsetof(DErfcStepConstants, b4_0) == 432 &&
              offsetof(DErfcStepConstants, k_unit_bits) == 448 && offsetof(DErfcStepConstants, k_unit) == 464 &&
              offsetof(DErfcStepConstants, fraction) == 480 && offsetof(DErfcStepConstants, exponent) == 496 &&
              offsetof(DErfcStepConstants, head) == 512 && offsetof(DErfcStepConstants, minus_two129) == 528 &&
              offsetof(DErfcStepConstants, scale_inv) == 544 && offsetof(DErfcStepConstants, sign) == 560 &&
              offsetof(DErfcStepConstants, near) == 576 && offsetof(DErfcStepConstants, far) == 592 &&
              offsetof(DErfcStepConstants, abs32) == 608);

// The scratch block: two halves of 320 bytes (at 0 and 320), one for the
// step being computed and one for the step after it, 80 bytes a vector
// (vector v from 80 v): d at 0, v = d^2 at 16, B4 at 32, u at 48, g at 64.
//
// The front of a vector (the argument at xo from in, into the half's slot
// s): y = min(|x|, clamp), g = y + 2^45, y_j = g - 2^45, d = max(y, 2^-128)
// - y_j, u = y_j d, v = d d (xmm2 and xmm3 free).
#define QOR_DERFC_FRONT(xo, s)             \
  "movupd " #xo "(%[in]), %%xmm2\n\t"      \
  "andpd 0(%[c]), %%xmm2\n\t"              \
  "minpd 16(%[c]), %%xmm2\n\t"             \
  "movapd %%xmm2, %%xmm3\n\t"              \
  "addpd 32(%[c]), %%xmm3\n\t"             \
  "movapd %%xmm3, " #s "+64+%[s]\n\t"      \
  "subpd 32(%[c]), %%xmm3\n\t"             \
  "maxpd 48(%[c]), %%xmm2\n\t"             \
  "subpd %%xmm3, %%xmm2\n\t"               \
  "mulpd %%xmm2, %%xmm3\n\t"               \
  "movapd %%xmm2, " #s "+0+%[s]\n\t"       \
  "movapd %%xmm3, " #s "+48+%[s]\n\t"      \
  "mulpd %%xmm2, %%xmm2\n\t"               \
  "movapd %%xmm2, " #s "+16+%[s]\n\t"
// Whether the step at xo from in holds a lane from 26.5 on, a magnitude from
// the clamp on or a NaN, from the high words (xmm8 .. xmm11 free): eax not 0.
#define QOR_DERFC_TEST(xo)                   \
  "movupd " #xo "(%[in]), %%xmm8\n\t"        \
  "movupd 16+" #xo "(%[in]), %%xmm9\n\t"     \
  "movupd 32+" #xo "(%[in]), %%xmm10\n\t"    \
  "movupd 48+" #xo "(%[in]), %%xmm11\n\t"    \
  "shufps $0xdd, %%xmm9, %%xmm8\n\t"         \
  "shufps $0xdd, %%xmm11, %%xmm10\n\t"       \
  "movdqa %%xmm8, %%xmm9\n\t"                \
  "pmaxsd %%xmm10, %%xmm9\n\t"               \
  "pcmpgtd 576(%[c]), %%xmm9\n\t"            \
  "pand 608(%[c]), %%xmm8\n\t"               \
  "pand 608(%[c]), %%xmm10\n\t"              \
  "pmaxsd %%xmm10, %%xmm8\n\t"               \
  "pcmpgtd 592(%[c]), %%xmm8\n\t"            \
  "por %%xmm9, %%xmm8\n\t"                   \
  "pmovmskb %%xmm8, %%eax\n\t"               \
  "test %%eax, %%eax\n\t"
// The four vectors' first steps of a polynomial, u (in xmm4 .. xmm7) times
// the coefficient at c0 (through T) plus the one at c1, into P0 .. P3.
#define QOR_DERFC_START(c0, c1, P0, P1, P2, P3, T) \
  "movapd " #c0 "(%[c]), %%" #T "\n\t"             \
  "movapd %%xmm4, %%" #P0 "\n\t"                   \
  "mulpd %%" #T ", %%" #P0 "\n\t"                  \
  "movapd %%xmm5, %%" #P1 "\n\t"                   \
  "mulpd %%" #T ", %%" #P1 "\n\t"                  \
  "movapd %%xmm6, %%" #P2 "\n\t"                   \
  "mulpd %%" #T ", %%" #P2 "\n\t"                  \
  "movapd %%xmm7, %%" #P3 "\n\t"                   \
  "mulpd %%" #T ", %%" #P3 "\n\t"                  \
  "movapd " #c1 "(%[c]), %%" #T "\n\t"             \
  "addpd %%" #T ", %%" #P0 "\n\t"                  \
  "addpd %%" #T ", %%" #P1 "\n\t"                  \
  "addpd %%" #T ", %%" #P2 "\n\t"                  \
  "addpd %%" #T ", %%" #P3 "\n\t"
// One Horner step p = p u + c of the four vectors (c at co, through T).
#define QOR_DERFC_ROUND(co, P0, P1, P2, P3, T) \
  "movapd " #co "(%[c]), %%" #T "\n\t"         \
  "mulpd %%xmm4, %%" #P0 "\n\t"                \
  "mulpd %%xmm5, %%" #P1 "\n\t"                \
  "mulpd %%xmm6, %%" #P2 "\n\t"                \
  "mulpd %%xmm7, %%" #P3 "\n\t"                \
  "addpd %%" #T ", %%" #P0 "\n\t"              \
  "addpd %%" #T ", %%" #P1 "\n\t"              \
  "addpd %%" #T ", %%" #P2 "\n\t"              \
  "addpd %%" #T ", %%" #P3 "\n\t"
#define QOR_DERFC_B3(co) QOR_DERFC_ROUND(co, xmm0, xmm1, xmm2, xmm3, xmm8)
#define QOR_DERFC_A(co) QOR_DERFC_ROUND(co, xmm8, xmm9, xmm10, xmm11, xmm0)
#define QOR_DERFC_B1(co) QOR_DERFC_ROUND(co, xmm12, xmm13, xmm14, xmm15, xmm1)
// B4 = ((b4_uv u + b4_v) v + B3) v + b4_0 of the vector at s (u in U, B3 in
// P), into its slot (b4_uv, b4_v and b4_0 in xmm13 .. xmm15).
#define QOR_DERFC_B4(U, P, s)              \
  "movapd %%" #U ", %%xmm12\n\t"           \
  "mulpd %%xmm13, %%xmm12\n\t"             \
  "addpd %%xmm14, %%xmm12\n\t"             \
  "mulpd " #s "+16+%[s], %%xmm12\n\t"      \
  "addpd %%xmm12, %%" #P "\n\t"            \
  "mulpd " #s "+16+%[s], %%" #P "\n\t"     \
  "addpd %%xmm15, %%" #P "\n\t"            \
  "movapd %%" #P ", " #s "+32+%[s]\n\t"
// (u B1 + B4) (v d) - k_j 2^-61 in place of B1 (in PB) of the vector at s,
// k_j 2^-61 = (2^-9's bits | w >> 55) - 2^-9 from the row's packed word w.
#define QOR_DERFC_B(U, PB, ra, rb, s)         \
  "mulpd %%" #U ", %%" #PB "\n\t"             \
  "addpd " #s "+32+%[s], %%" #PB "\n\t"       \
  "movapd " #s "+16+%[s], %%xmm2\n\t"         \
  "mulpd " #s "+0+%[s], %%xmm2\n\t"           \
  "mulpd %%xmm2, %%" #PB "\n\t"               \
  "movsd 8(%[tab],%%" #ra "), %%xmm3\n\t"     \
  "movhpd 8(%[tab],%%" #rb "), %%xmm3\n\t"    \
  "psrlq $55, %%xmm3\n\t"                     \
  "por 448(%[c]), %%xmm3\n\t"                 \
  "subpd 464(%[c]), %%xmm3\n\t"               \
  "subpd %%xmm3, %%" #PB "\n\t"
// The end of the vector at s (u in U, A in PA, the B part in PB, the row's
// offsets in ra and rb): S = d (A u^2 - u) + the B part; from the row e_j
// and D_j = (w & fraction) + (e_j & exponent), Dh = D_j & head, Dt = D_j -
// Dh, t = e_j - Dh d; R = t - ((S D_j + d Dt) + (Dh d - (e_j - t))); (R +
// first) second with the pair from the argument's sign (read again: out may
// be in); the store at xo.
#define QOR_DERFC_END(xo, U, PA, PB, ra, rb, s)  \
  "movapd %%" #U ", %%xmm0\n\t"                  \
  "mulpd %%" #U ", %%xmm0\n\t"                   \
  "mulpd %%xmm0, %%" #PA "\n\t"                  \
  "subpd %%" #U ", %%" #PA "\n\t"                \
  "mulpd " #s "+0+%[s], %%" #PA "\n\t"           \
  "addpd %%" #PB ", %%" #PA "\n\t"               \
  "movsd (%[tab],%%" #ra "), %%xmm1\n\t"         \
  "movhpd (%[tab],%%" #rb "), %%xmm1\n\t"        \
  "movsd 8(%[tab],%%" #ra "), %%xmm2\n\t"        \
  "movhpd 8(%[tab],%%" #rb "), %%xmm2\n\t"       \
  "pand 480(%[c]), %%xmm2\n\t"                   \
  "movapd %%xmm1, %%xmm3\n\t"                    \
  "pand 496(%[c]), %%xmm3\n\t"                   \
  "paddq %%xmm3, %%xmm2\n\t"                     \
  "movapd %%xmm2, %%xmm3\n\t"                    \
  "pand 512(%[c]), %%xmm3\n\t"                   \
  "mulpd %%xmm2, %%" #PA "\n\t"                  \
  "subpd %%xmm3, %%xmm2\n\t"                     \
  "mulpd " #s "+0+%[s], %%xmm2\n\t"              \
  "addpd %%xmm2, %%" #PA "\n\t"                  \
  "mulpd " #s "+0+%[s], %%xmm3\n\t"              \
  "movapd %%xmm1, %%xmm0\n\t"                    \
  "subpd %%xmm3, %%xmm0\n\t"                     \
  "subpd %%xmm0, %%xmm1\n\t"                     \
  "subpd %%xmm1, %%xmm3\n\t"                     \
  "addpd %%xmm3, %%" #PA "\n\t"                  \
  "subpd %%" #PA ", %%xmm0\n\t"                  \
  "movupd " #xo "(%[in]), %%xmm1\n\t"            \
  "pxor %%xmm2, %%xmm2\n\t"                      \
  "pcmpgtq %%xmm1, %%xmm2\n\t"                   \
  "pand 528(%[c]), %%xmm2\n\t"                   \
  "addpd %%xmm2, %%xmm0\n\t"                     \
  "andpd 560(%[c]), %%xmm1\n\t"                  \
  "orpd 544(%[c]), %%xmm1\n\t"                   \
  "mulpd %%xmm1, %%xmm0\n\t"                     \
  "movupd %%xmm0, " #xo "(%[out])\n\t"
// The rows' byte offsets of the step in the half at h (j in g's low words),
// u into xmm4 .. xmm7.
#define QOR_DERFC_BEGIN(h, h1, h2, h3)  \
  "mov " #h "+64+%[s], %%eax\n\t"       \
  "mov " #h "+72+%[s], %%ebx\n\t"       \
  "mov " #h1 "+64+%[s], %%ecx\n\t"      \
  "mov " #h1 "+72+%[s], %%edx\n\t"      \
  "mov " #h2 "+64+%[s], %%r8d\n\t"      \
  "mov " #h2 "+72+%[s], %%r9d\n\t"      \
  "mov " #h3 "+64+%[s], %%r10d\n\t"     \
  "mov " #h3 "+72+%[s], %%r11d\n\t"     \
  "shl $4, %%eax\n\t"                   \
  "shl $4, %%ebx\n\t"                   \
  "shl $4, %%ecx\n\t"                   \
  "shl $4, %%edx\n\t"                   \
  "shl $4, %%r8d\n\t"                   \
  "shl $4, %%r9d\n\t"                   \
  "shl $4, %%r10d\n\t"                  \
  "shl $4, %%r11d\n\t"                  \
  "movapd " #h "+48+%[s], %%xmm4\n\t"   \
  "movapd " #h1 "+48+%[s], %%xmm5\n\t"  \
  "movapd " #h2 "+48+%[s], %%xmm6\n\t"  \
  "movapd " #h3 "+48+%[s], %%xmm7\n\t"
// A step of four vectors from the half at h (vectors at h, h1, h2, h3) to
// the stores; F0 .. F3 are placed among its Horner steps (the next step's
// fronts, or nothing).
#define QOR_DERFC_STEP(h, h1, h2, h3, F0, F1, F2, F3)          \
  QOR_DERFC_BEGIN(h, h1, h2, h3)                               \
  QOR_DERFC_START(320, 336, xmm0, xmm1, xmm2, xmm3, xmm8)      \
  QOR_DERFC_B3(352) QOR_DERFC_B3(368) QOR_DERFC_B3(384)        \
  "movapd 400(%[c]), %%xmm13\n\t"                              \
  "movapd 416(%[c]), %%xmm14\n\t"                              \
  "movapd 432(%[c]), %%xmm15\n\t"                              \
  QOR_DERFC_B4(xmm4, xmm0, h)                                  \
  QOR_DERFC_B4(xmm5, xmm1, h1)                                 \
  QOR_DERFC_B4(xmm6, xmm2, h2)                                 \
  QOR_DERFC_B4(xmm7, xmm3, h3)                                 \
  QOR_DERFC_START(64, 80, xmm8, xmm9, xmm10, xmm11, xmm0)      \
  QOR_DERFC_START(208, 224, xmm12, xmm13, xmm14, xmm15, xmm1)  \
  QOR_DERFC_A(96) QOR_DERFC_B1(240) F0                         \
  QOR_DERFC_A(112) QOR_DERFC_B1(256) F1                        \
  QOR_DERFC_A(128) QOR_DERFC_B1(272) F2                        \
  QOR_DERFC_A(144) QOR_DERFC_B1(288) F3                        \
  QOR_DERFC_A(160) QOR_DERFC_B1(304)                           \
  QOR_DERFC_B(xmm4, xmm12, rax, rbx, h)                        \
  QOR_DERFC_B(xmm5, xmm13, rcx, rdx, h1)                       \
  QOR_DERFC_B(xmm6, xmm14, r8, r9, h2)                         \
  QOR_DERFC_B(xmm7, xmm15, r10, r11, h3)                       \
  QOR_DERFC_A(176) QOR_DERFC_A(192)                            \
  QOR_DERFC_END(0, xmm4, xmm8, xmm12, rax, rbx, h)             \
  QOR_DERFC_END(16, xmm5, xmm9, xmm13, rcx, rdx, h1)           \
  QOR_DERFC_END(32, xmm6, xmm10, xmm14, r8, r9, h2)            \
  QOR_DERFC_END(48, xmm7, xmm11, xmm15, r10, r11, h3)
// The step from the first half with the next step's fronts into the second,
// and the other way round; a step without them from either half.
#define QOR_DERFC_STEP_0 \
  QOR_DERFC_STEP(0, 80, 160, 240, QOR_DERFC_FRONT(64, 320), QOR_DERFC_FRONT(80, 400), QOR_DERFC_FRONT(96, 480), QOR_DERFC_FRONT(112, 560))
#define QOR_DERFC_STEP_1 \
  QOR_DERFC_STEP(320, 400, 480, 560, QOR_DERFC_FRONT(64, 0), QOR_DERFC_FRONT(80, 80), QOR_DERFC_FRONT(96, 160), QOR_DERFC_FRONT(112, 240))
#define QOR_DERFC_LAST_0 QOR_DERFC_STEP(0, 80, 160, 240, , , , )
#define QOR_DERFC_LAST_1 QOR_DERFC_STEP(320, 400, 480, 560, , , , )
#define QOR_DERFC_NEXT   \
  "add $64, %[in]\n\t"   \
  "add $64, %[out]\n\t"  \
  "dec %[left]\n\t"

// Up to `steps` (at least 1) steps of eight elements (two blocks of four,
// four vectors) from in to out, until a step holds a lane from 26.5 on, a
// magnitude from the clamp on or a NaN (tested on the high words before any
// of its arithmetic; nothing of it is stored). Returns the number of steps
// stored. Each lane takes vector_step's operations (the untested form) in
// their order; the products and sums are commutative. The four vectors go
// side by side operation by operation: u and the polynomials' sums in the
// vector registers (B3 and B4 first, then A and B1), the row offsets in the
// general registers, d, v and B4 in a scratch block on the stack. Each
// step's fronts (up to d, u, v and g) are worked out among the Horner steps
// of the step before it, once that step has tested the next one, into the
// other half of the scratch block: a step's chain starts at its polynomials.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// Sanitizer builds keep the frame pointer, which leaves the loop short of
// general registers, and clang takes no memory operand of unknown extent:
// there steps4 takes no step and every step goes through the walk's body,
// with the same results.
inline int64_t steps4(const double*, double*, int64_t) { return 0; }
#else
inline int64_t steps4(const double* a, double* r, int64_t steps) {
  const double* in = a;
  double* out = r;
  int64_t left = steps;
  alignas(16) double scratch[80];
  __asm__ volatile(
      QOR_DERFC_TEST(0)
      "jnz 9f\n\t"
      QOR_DERFC_FRONT(0, 0)
      QOR_DERFC_FRONT(16, 80)
      QOR_DERFC_FRONT(32, 160)
      QOR_DERFC_FRONT(48, 240)
      "cmp $1, %[left]\n\t"
      "je 5f\n\t"
      ".p2align 5\n"
      "1:\n\t"
      QOR_DERFC_TEST(64)
      "jnz 5f\n\t"
      QOR_DERFC_STEP_0
      QOR_DERFC_NEXT
      "cmp $1, %[left]\n\t"
      "je 6f\n\t"
      QOR_DERFC_TEST(64)
      "jnz 6f\n\t"
      QOR_DERFC_STEP_1
      QOR_DERFC_NEXT
      "cmp $1, %[left]\n\t"
      "jne 1b\n"
      "5:\n\t"
      QOR_DERFC_LAST_0
      QOR_DERFC_NEXT
      "jmp 9f\n"
      "6:\n\t"
      QOR_DERFC_LAST_1
      QOR_DERFC_NEXT
      "9:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left), [s] "=m"(scratch)
      : [c] "r"(&kStep), [tab] "r"(tables::derfc_grid)
      : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
        "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  return (in - a) / 8;
}
#endif
#undef QOR_DERFC_END
#undef QOR_DERFC_B
#undef QOR_DERFC_B4
#undef QOR_DERFC_STEP
#undef QOR_DERFC_STEP_0
#undef QOR_DERFC_STEP_1
#undef QOR_DERFC_LAST_0
#undef QOR_DERFC_LAST_1
#undef QOR_DERFC_NEXT
#undef QOR_DERFC_BEGIN
#undef QOR_DERFC_TEST
#undef QOR_DERFC_ROUND
#undef QOR_DERFC_B3
#undef QOR_DERFC_B1
#undef QOR_DERFC_A
#undef QOR_DERFC_START
#undef QOR_DERFC_FRONT

}  // namespace

// Blocks of four, two at a time: when no lane of either block is special,
// their four vectors are computed together and stored (nothing is reported,
// so the order of their arithmetic is not seen); otherwise each block is
// computed, settled and stored on its own, in order, as a single block is.
namespace {

// From this many elements on, a call takes the same walk in a function of
// its own (walk_apart), where the steps of two blocks are laid out without
// the short calls' code around them and test their eight lanes by the high
// words. The results are those of the short calls' walk.
constexpr int32_t kLongCall = 32;

using Special = qor_vm::settle::ThroughReporter<double, int32_t (*)(const double*, double*), true>;

inline Special special_of(const double* a, double* r) {
  return qor_vm::settle::through_reporter_in_place<double>(qor_zam_kernel_dErfc_callout, a, r,
                                                           qor_vm::names::dErfc);
}

// The long calls' walk in a function of its own, its body reached through
// the closure: the units of the short calls' walk (a head up to the 16-byte
// boundary of a, steps of two blocks of four, a block of four, pairs and
// a last element), but steps4 takes the steps while they last. A step it
// stops at goes through the body as a step of the walk (block by block when
// a lane is special), and steps4 starts again after it; the units after the
// last step follow as in the walk.
template <typename Body>
[[gnu::noinline]] void walk_apart(int32_t n, const double* a, double* r, Body& body) {
  using namespace qor_vm::loops;
  if (n <= 0) return;
  int32_t i = HeadToBoundary<2>::run(n, a, body);
  for (int64_t count = (n - i) / 8; count > 0; count = (n - i) / 8) {
    const int64_t taken = steps4(a + i, r + i, count);
    i += 8 * static_cast<int32_t>(taken);
    if (taken == count) break;
    body(Step<4, 2>{i});
    i += 8;
  }
  walk_from<Blocks<4, 2>, Pieces<2>>(n, i, body);
}

template <int32_t Path>
[[gnu::always_inline]] inline void walk_blocks(int32_t n, const double* a, double* r, const Special& special) {
  using namespace qor_vm::loops;
  // A single block (of four or two elements) computed on its own: the long
  // calls' blocks of four share the short calls' routine; their blocks of two
  // take their own copy.
  auto steps = [](const auto& x, auto& y) { return vector_steps<true, 0>(x, y); };
  auto pair_steps = [](const auto& x, auto& y) { return vector_steps<true, Path>(x, y); };
  auto body = [&](auto unit) {
    using U = decltype(unit);
    if constexpr (requires { U::units; }) {
      D2 x[4], y[4];
      uint32_t flagged = 0;
#pragma GCC unroll 4
      for (int32_t i = 0; i < 4; ++i) {
        x[i] = _mm_loadu_pd(a + unit.begin + 2 * i);
        if constexpr (Path == 0) flagged |= special_lanes(x[i]);
      }
      if constexpr (Path == 1) flagged = special_pair(x[0], x[1]) | special_pair(x[2], x[3]);
      if (__builtin_expect(flagged == 0, 1)) {
        vector_steps<false, Path>(x, y);
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; ++i) _mm_storeu_pd(r + unit.begin + 2 * i, y[i]);
        return;
      }
      for (int32_t u = 0; u < U::units; ++u) {
        lanewise_flagging_paired<D2>(unit.unit(u), a, r, steps, special, 0.75);
      }
    } else if constexpr (U::max == 4 || Path == 0) {
      lanewise_flagging_paired<D2>(unit, a, r, steps, special, 0.75);
    } else {
      lanewise_flagging_paired<D2>(unit, a, r, pair_steps, special, 0.75);
    }
  };
  if constexpr (Path == 0) {
    walk<HeadToBoundary<2>, Blocks<4, 2>, Pieces<2>>(n, a, body);
  } else {
    walk_apart(n, a, r, body);
  }
}

[[gnu::noinline]] void long_call(int32_t n, const double* a, double* r) {
  const Special special = special_of(a, r);
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(
      n, [&] { walk_blocks<1>(n, a, r, special); });
}

}  // namespace

extern "C" void qor_zam_kernel_dErfc(int32_t n, const double* a, double* r) {
  if (__builtin_expect(n >= kLongCall, 0)) {
    long_call(n, a, r);
    return;
  }
  // n's bound hidden from the compiler, which would otherwise lay out the
  // short calls' stages anew.
  __asm__("" : "+r"(n));
  const Special special = special_of(a, r);
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(
      n, [&] { walk_blocks<0>(n, a, r, special); });
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (0.831 measured at
// 0x1.a8cf8e47d3395p+4, results near 2^-1012, by a search from the earlier
// maximum there), the intervals the accuracy harness sweeps, and the
// bracket F's relative error against the mean of e^(-2 y_j s - s^2) over
// s in [0, d], measured in MPFR over every node y_j = j/128 up to the clamp
// with |d| <= 1/256 (d = y - y_j, y = |x| clamped).
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {{accuracy::kAllSlots, 0.832}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-6.0, 27.22}}, 2500, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-60, 0x1p4}}, 500, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p4, -0x1p-60}}, 500, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {
    {"bracket: mean of e^(-2 y_j s - s^2) on d", {-0x1p-8, 0x1p-8}, 4.9e-18, accuracy::Fit::kRelative, nullptr}};

}  // namespace

QOR_VM_ACCURACY(d, Erfc, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Erfc, UNARY, qor_zam_kernel_dErfc, qor_zam_kernel_dErfc, qor_zam_kernel_dErfc,
              30.1f, 30.1f, 30.1f)
