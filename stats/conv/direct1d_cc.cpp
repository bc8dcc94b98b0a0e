// Direct one-dimensional convolution and correlation of complex single data
// in single precision. Sums are grouped as two-lane sums (two complex partial
// sums in one 16-byte register) whose peels follow the addresses of the
// data, so the last bits of a result depend on where the operands lie; the
// rules below fix the grouping exactly.
//
// A two-lane sum of c terms with peel P and step B: lane A takes terms
// 0 .. P-1; over t = P .. E-1, E = c - ((c - P) mod B), the terms alternate
// between A and B; then s = A + B, and the terms E .. c-1 follow one by one.
// A sequential sum starts from +0 and adds every term in order.
#include <cstdint>

#include "stats/conv/direct1d.h"
#include "stats/conv/pair_sums.h"
#include "stats/conv/simd.h"

namespace {

using namespace qor_conv;
using CF = ComplexFloat;

inline CF term(const CF* u, int32_t su, const CF* v, int32_t sv, int64_t t) {
  return mul(u[t * su], v[t * sv]);
}

CF sequential(const CF* u, int32_t su, const CF* v, int32_t sv, int64_t begin, int64_t end,
              CF s) {
  for (int64_t t = begin; t < end; ++t) s = add(s, term(u, su, v, sv, t));
  return s;
}

CF two_lane(const CF* u, int32_t su, const CF* v, int32_t sv, int64_t c, int64_t peel,
            int64_t step) {
  const int64_t end = c - (c - peel) % step;
  const CF a = sequential(u, su, v, sv, 0, peel, CF{0.0f, 0.0f});
  __m128 lanes = _mm_setr_ps(a.re, a.im, 0.0f, 0.0f);
  for (int64_t t = peel; t < end; t += 2)
    lanes = _mm_add_ps(lanes, multiply_pairs(load_pair(u + t * su, su), load_pair(v + t * sv, sv)));
  return sequential(u, su, v, sv, end, c, lanes_sum(lanes));
}

// The joint pass of a group: one load of u for the four outputs.
void two_lane_common(const CF* u, int32_t su, const CF* const v[4], int32_t sv, int64_t c,
                     int64_t peel, int64_t step, CF out[4]) {
  const int64_t end = c - (c - peel) % step;
  __m128 lanes[4];
  for (int q = 0; q < 4; ++q) {
    const CF a = sequential(u, su, v[q], sv, 0, peel, CF{0.0f, 0.0f});
    lanes[q] = _mm_setr_ps(a.re, a.im, 0.0f, 0.0f);
  }
  for (int64_t t = peel; t < end; t += 2) {
    const __m128 up = load_pair(u + t * su, su);
    for (int q = 0; q < 4; ++q)
      lanes[q] = _mm_add_ps(lanes[q], multiply_pairs(up, load_pair(v[q] + t * sv, sv)));
  }
  for (int q = 0; q < 4; ++q) out[q] = sequential(u, su, v[q], sv, end, c, lanes_sum(lanes[q]));
}

void sequential_common(const CF* u, int32_t su, const CF* const v[4], int32_t sv, int64_t c,
                       CF out[4]) {
  for (int q = 0; q < 4; ++q) out[q] = CF{0.0f, 0.0f};
  four_complex_single_sums(u, su, v, sv, c, out);
}

// Peel that brings an 8-byte aligned element to a 16-byte boundary: 0 or 1;
// -1 when the element is not on an 8-byte boundary.
inline int64_t pair_peel(const void* p) {
  const uintptr_t a = address(p);
  if (a % 8 != 0) return -1;
  return a % 16 == 0 ? 0 : 1;
}

// Which operand's address decides a peel.
enum class PeelFrom { first, second, none };

// The rules of one kernel: the layout is "unit" when the core reads both
// operands with stride 1; common sums with decimation 1 in the unit layout
// always peel by the second operand of the group's last output.
struct Rules {
  bool unit;
  bool zero_stride;
  PeelFrom strided_common;  // common sums in the strided layout
  PeelFrom single_unit;     // sums of five or more terms, unit layout
  PeelFrom single_strided;  // the same, strided layout
};

struct ComplexSingleSums : ComplexSingleSum {
  Rules rules;

  void common(const CF* u, int32_t su, const CF* const v[4], int32_t sv, int64_t c, int64_t dec,
              CF out[4]) const {
    if (rules.zero_stride) return sequential_common(u, su, v, sv, c, out);
    if (rules.unit && dec == 1) {
      // Peel to the next 64-byte boundary of the last output's element.
      const uintptr_t a = address(v[3]);
      const int64_t peel = static_cast<int64_t>((64 - a % 64) % 64 / 8);
      if (a % 8 == 0 && c >= peel + 8) return two_lane_common(u, su, v, sv, c, peel, 8, out);
      return sequential_common(u, su, v, sv, c, out);
    }
    const PeelFrom from = rules.unit ? PeelFrom::first : rules.strided_common;
    const int64_t peel = from == PeelFrom::none ? 0 : pair_peel(u);
    if (peel >= 0 && c >= peel + 2) return two_lane_common(u, su, v, sv, c, peel, 2, out);
    sequential_common(u, su, v, sv, c, out);
  }

  CF single(const CF* u, int32_t su, const CF* v, int32_t sv, int64_t c) const {
    const CF p0 = term(u, su, v, sv, 0);
    if (c == 1) return p0;
    const CF p1 = term(u, su, v, sv, 1);
    if (c == 2) return add(p0, p1);
    const CF p2 = term(u, su, v, sv, 2);
    if (c == 3) return add(add(p0, p1), p2);
    const CF p3 = term(u, su, v, sv, 3);
    if (c == 4) return rules.unit ? add(add(p0, p2), add(p1, p3)) : add(add(add(p0, p1), p2), p3);
    if (rules.zero_stride) return sequential(u, su, v, sv, 0, c, CF{0.0f, 0.0f});
    const PeelFrom from = rules.unit ? rules.single_unit : rules.single_strided;
    const int64_t peel = from == PeelFrom::none ? 0 : pair_peel(from == PeelFrom::first ? u : v);
    if (peel >= 0 && c >= peel + 4) return two_lane(u, su, v, sv, c, peel, 4);
    return sequential(u, su, v, sv, 0, c, CF{0.0f, 0.0f});
  }
};

}  // namespace

// The cores, by the names of the kernels they serve. The convolution's first
// operand is its reversed buffer (always contiguous): a stride of the longer
// operand other than 1 makes the strided layout, whose common sums and long
// sums still peel by the reversed buffer's address.
extern "C" int32_t joxConvCCDirect1DCore(const CF* a, int32_t na, const CF* b, int32_t nb,
                                         int32_t bstride, CF* z, int32_t nz, int32_t zstride,
                                         int32_t offset, int32_t dec) {
  if (nz <= 0) return JOX_CC_STATUS_OK;
  const ComplexSingleSums sums{
      {}, {bstride == 1, bstride == 0, PeelFrom::first, PeelFrom::first, PeelFrom::first}};
  sliding_core(sums, Strided<CF>{a, na, 1}, strided(b, nb, bstride), z, nz, zstride, offset, dec);
  return JOX_CC_STATUS_OK;
}

// The correlation reads x and y as given: the unit layout needs both strides
// 1; its long sums peel by y's address there and not at all when strided.
extern "C" int32_t joxCorrCCDirect1DCore(const CF* x, int32_t nx, int32_t xstride, const CF* y,
                                         int32_t ny, int32_t ystride, CF* z, int32_t nz,
                                         int32_t zstride, int32_t start, int32_t dec) {
  if (nz <= 0) return JOX_CC_STATUS_OK;
  const ComplexSingleSums sums{{}, {xstride == 1 && ystride == 1, xstride == 0 || ystride == 0,
                                PeelFrom::none, PeelFrom::second, PeelFrom::none}};
  sliding_core(sums, strided(x, nx, xstride), strided(y, ny, ystride), z, nz, zstride, start, dec);
  return JOX_CC_STATUS_OK;
}

extern "C" {

QOR_API int32_t _joxConvCCDirect1D_dec(const CF* x, int32_t xstride, const CF* y, int32_t ystride,
                                       CF* z, int32_t zstride, int32_t nx, int32_t ny,
                                       int32_t start, int32_t nz, int32_t dec) {
  return convolve_direct_1d<CF, CF, joxConvCCDirect1DCore>(kDirectConvolution, x, xstride, y,
                                                            ystride, z, zstride, nx, ny, start, nz,
                                                            dec);
}

QOR_API int32_t _joxCorrCCDirect1D_dec(const CF* x, int32_t xstride, const CF* y, int32_t ystride,
                                       CF* z, int32_t zstride, int32_t nx, int32_t ny,
                                       int32_t start, int32_t nz, int32_t dec) {
  return correlate_direct_1d<CF, CF, joxCorrCCDirect1DCore>(kDirectCorrelation, x, xstride, y,
                                                             ystride, z, zstride, nx, ny, start, nz,
                                                             dec);
}

}  // extern "C"
