// Direct multidimensional convolution and correlation of complex data in
// double precision: ComplexFloat data widened as it is read (CZ) and
// ComplexDouble data (ZZ). A plane sum starts from +0 and adds its products
// row by row, each row in ascending order; results depend on the data alone.
#include <cstdint>

#include "stats/conv/directall.h"
#include "stats/conv/pair_sums.h"
#include "stats/conv/simd.h"

namespace {

using namespace qor_conv;
using CF = ComplexFloat;
using CD = ComplexDouble;

// Supplies the sums for both element types, with all accumulation in double precision whatever T
// is. The object holds no data of its own, so the entry points below build a temporary one for
// each call. slab forms one sum over a plane, while joint hands four sums that share the operand a
// to a common helper.
template <typename T>
struct ComplexDoubleSlabs : ComplexDoubleSum<T> {
  // c0 and c1 are the last indices, not counts, and both ends are included. Strides count elements
  // of T: with as = {1, 10}, c0 = 1 and c1 = 1, a is read at 0, 1, 10, 11. A negative c0 or c1
  // adds no products and gives zero.
  CD slab(const T* a, const int64_t* as, const T* b, const int64_t* bs, int64_t c0,
          int64_t c1) const {
    // Set once, outside the row loop: each row continues the sum of the one before. Separate row
    // sums added at the end would round differently.
    __m128d s = _mm_setzero_pd();
    for (int64_t r = 0; r <= c1; ++r) {
      const T* ar = a + r * as[1];
      const T* br = b + r * bs[1];
      for (int64_t e = 0; e <= c0; ++e)
        s = _mm_add_pd(s, multiply(load_complex(ar + e * as[0]), load_complex(br + e * bs[0])));
    }
    return value_of(s);
  }

  // Each of the four pointers in b has its own accumulator in acc. An output gets the same bits
  // here as from slab only while its products are added in the same ascending order.
  void joint(const T* a, int64_t as, const T* const b[4], int64_t bs, int64_t n, CD acc[4],
             int64_t rows, int64_t arow, int64_t brow) const {
    four_complex_double_sums(a, as, b, bs, n, acc, rows, arow, brow);
  }
};

}  // namespace

extern "C" {

// The plane sum is both stored through result and returned, so result must point to writable
// storage. Its counts are last indices, as in slab: {2, 1} sums 3 * 2 = 6 products. The core comes
// before the two exported functions because they take it as a template argument.
#define QOR_CONV_CZ_DIRECT_ALL(pair, T)                                                        \
  CD jox##pair##DirectAllPlaneSum(CD* result, const T* pa, const int64_t* astride,             \
                                  const T* pb, const int64_t* bstride, const int32_t* counts) { \
    *result = ComplexDoubleSlabs<T>{}.slab(pa, astride, pb, bstride, counts[0], counts[1]);    \
    return *result;                                                                            \
  }                                                                                            \
  void jox##pair##GatherAll(T* dst, const T* src, int32_t dims, const int32_t* shape,         \
                            const int32_t* stride, int32_t reverse) {                          \
    gather_dense(dst, src, dims, shape, stride, reverse != 0);                                 \
  }                                                                                            \
  int32_t jox##pair##DirectAllCore(int32_t dims, const T* a, const int32_t* ashape,            \
                                   const int64_t* astride, const T* b, const int32_t* bshape,  \
                                   const int64_t* bstride, T* z, const int32_t* zshape,        \
                                   const int32_t* zstride, const int32_t* offset,              \
                                   const int32_t* dec) {                                       \
    return run_direct_all_core(ComplexDoubleSlabs<T>{}, dims, a, ashape, astride, b, bshape,   \
                               bstride, z, zshape, zstride, offset, dec);                      \
  }                                                                                            \
  QOR_API int32_t _joxConv##pair##DirectAll_dec(                                               \
      int32_t dims, const T* x, const int32_t* xshape, const int32_t* xstride, const T* y,     \
      const int32_t* yshape, const int32_t* ystride, T* z, const int32_t* zshape,              \
      const int32_t* zstride, const int32_t* start, const int32_t* dec) {                      \
    return convolve_direct_all<T, T, jox##pair##DirectAllCore>(                                \
        dims, x, xshape, xstride, y, yshape, ystride, z, zshape, zstride, start, dec);         \
  }                                                                                            \
  QOR_API int32_t _joxCorr##pair##DirectAll_dec(                                               \
      int32_t dims, const T* x, const int32_t* xshape, const int32_t* xstride, const T* y,     \
      const int32_t* yshape, const int32_t* ystride, T* z, const int32_t* zshape,              \
      const int32_t* zstride, const int32_t* start, const int32_t* dec) {                      \
    return correlate_direct_all<T, T, jox##pair##DirectAllCore>(                               \
        dims, x, xshape, xstride, y, yshape, ystride, z, zshape, zstride, start, dec);         \
  }

// The first argument is pasted into the function names, and the kernel table in execute.cpp pastes
// the same names together, so the two must change together. For CZ the output z is ComplexFloat
// too; only the sums are double.
QOR_CONV_CZ_DIRECT_ALL(CZ, CF)
QOR_CONV_CZ_DIRECT_ALL(ZZ, CD)

}  // extern "C"
