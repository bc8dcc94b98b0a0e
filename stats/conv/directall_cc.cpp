// Direct multidimensional convolution and correlation of complex single data
// in single precision. A slab carries one running sum S from zero through its
// rows; a row adds its products to S one at a time or by the paired scheme:
// the first P products one at a time, then two partial sums U = S and V = 0
// (the two lanes of one register) taking the products of each group of four
// as U, V, U, V, then S = U + V and the rest one at a time. Unit rows (both
// operands with stride 1 in dimension 0) of five or more products peel one
// product when the row's first element of b is 8 but not 16-byte aligned,
// so results depend on where b lies.
#include <cstdint>

#include "stats/conv/directall.h"
#include "stats/conv/pair_sums.h"
#include "stats/conv/simd.h"

namespace {

using namespace qor_conv;
using CF = ComplexFloat;

CF one_at_a_time(const CF* a, int64_t as, const CF* b, int64_t bs, int64_t begin, int64_t end,
                 CF s) {
  for (int64_t e = begin; e < end; ++e) s = add(s, mul(a[e * as], b[e * bs]));
  return s;
}

CF paired(const CF* a, int64_t as, const CF* b, int64_t bs, int64_t n, int64_t peel, CF s) {
  s = one_at_a_time(a, as, b, bs, 0, peel, s);
  const int64_t end = peel + (n - peel) / 4 * 4;
  __m128 lanes = pair_of(s, CF{0.0f, 0.0f});
  for (int64_t e = peel; e < end; e += 2)
    lanes = _mm_add_ps(lanes, multiply_pairs(load_pair(a + e * as, as), load_pair(b + e * bs, bs)));
  return one_at_a_time(a, as, b, bs, end, n, lanes_sum(lanes));
}

CF row_sum(const CF* a, int64_t as, const CF* b, int64_t bs, int64_t n, CF s) {
  if (as == 1 && bs == 1) {
    if (n <= 3) return one_at_a_time(a, 1, b, 1, 0, n, s);
    if (n == 4) return paired(a, 1, b, 1, n, 0, s);
    const uintptr_t at = address(b);
    if (at % 8 != 0) return one_at_a_time(a, 1, b, 1, 0, n, s);
    return paired(a, 1, b, 1, n, at % 16 == 0 ? 0 : 1, s);
  }
  if (n <= 4 || as == 0 || bs == 0) return one_at_a_time(a, as, b, bs, 0, n, s);
  return paired(a, as, b, bs, n, 0, s);
}

struct ComplexSingleSlabs : ComplexSingleSum {
  CF slab(const CF* a, const int64_t* as, const CF* b, const int64_t* bs, int64_t c0,
          int64_t c1) const {
    CF s{0.0f, 0.0f};
    for (int64_t r = 0; r <= c1; ++r) s = row_sum(a + r * as[1], as[0], b + r * bs[1], bs[0], c0 + 1, s);
    return s;
  }

  // The four accumulators as two registers, one product at a time into each.
  void joint(const CF* a, int64_t as, const CF* const b[4], int64_t bs, int64_t n, CF acc[4],
             int64_t rows, int64_t arow, int64_t brow) const {
    four_complex_single_sums(a, as, b, bs, n, acc, rows, arow, brow);
  }
};

}  // namespace

extern "C" {

CF joxCCDirectAllSlab(const CF* a, const int64_t* astride, const CF* b, const int64_t* bstride,
                      const int64_t* extent) {
  return ComplexSingleSlabs{}.slab(a, astride, b, bstride, extent[0], extent[1]);
}

void joxCCDirectAllCopy(CF* dst, const CF* src, int32_t dims, const int32_t* shape,
                        const int32_t* stride, int32_t reverse) {
  gather_dense(dst, src, dims, shape, stride, reverse != 0);
}

int32_t joxCCDirectAllCore(int32_t dims, const CF* a, const int32_t* ashape,
                           const int64_t* astride, const CF* b, const int32_t* bshape,
                           const int64_t* bstride, CF* z, const int32_t* zshape,
                           const int32_t* zstride, const int32_t* offset, const int32_t* dec) {
  return run_direct_all_core(ComplexSingleSlabs{}, dims, a, ashape, astride, b, bshape, bstride,
                             z, zshape, zstride, offset, dec);
}

QOR_API int32_t _joxConvCCDirectAll_dec(int32_t dims, const CF* x, const int32_t* xshape,
                                        const int32_t* xstride, const CF* y,
                                        const int32_t* yshape, const int32_t* ystride, CF* z,
                                        const int32_t* zshape, const int32_t* zstride,
                                        const int32_t* start, const int32_t* dec) {
  return convolve_direct_all<CF, CF, joxCCDirectAllCore>(dims, x, xshape, xstride, y, yshape,
                                                         ystride, z, zshape, zstride, start, dec);
}

QOR_API int32_t _joxCorrCCDirectAll_dec(int32_t dims, const CF* x, const int32_t* xshape,
                                        const int32_t* xstride, const CF* y,
                                        const int32_t* yshape, const int32_t* ystride, CF* z,
                                        const int32_t* zshape, const int32_t* zstride,
                                        const int32_t* start, const int32_t* dec) {
  return correlate_direct_all<CF, CF, joxCCDirectAllCore>(dims, x, xshape, xstride, y, yshape,
                                                          ystride, z, zshape, zstride, start, dec);
}

}  // extern "C"
