// Direct one-dimensional convolution and correlation of complex data in
// double precision: ComplexFloat data widened as it is read (CZ) and
// ComplexDouble data (ZZ). Every sum is plain: the four accumulators of a
// group's joint pass start at +0; a head, tail or lone sum of one to four
// terms starts from its first term, one of five or more from +0. Results
// therefore depend on the data alone, not on where it lies.
#include <cstdint>

#include "stats/conv/direct1d.h"
#include "stats/conv/pair_sums.h"
#include "stats/conv/simd.h"

namespace {

using namespace qor_conv;
using CF = ComplexFloat;
using CD = ComplexDouble;

// Sum policy handed to sliding_core: common yields the sums that the four outputs of a group
// share, single a head, tail or lone sum. T is only the type that is read; both methods hand back
// ComplexDouble, so CZ accumulates in double just as ZZ does.
template <typename T>
struct ComplexDoubleSums : ComplexDoubleSum<T> {
  // u is shared by the four sums and v[q] belongs to output q. The unnamed argument is the
  // decimation, which SingleCorrelationSums uses to pick its grouping; here the order of terms
  // does not depend on it.
  void common(const T* u, int32_t su, const T* const v[4], int32_t sv, int64_t c, int64_t,
              CD out[4]) const {
    // Must come before the joint pass, which accumulates into out. It also settles the sign of a
    // zero: one product with a -0 part gives +0 here but -0 in single.
    for (int q = 0; q < 4; ++q) out[q] = CD{0.0, 0.0};
    four_complex_double_sums(u, su, v, sv, c, out);
  }

  // c must be at least 1, because the short path reads the first term of u and v before any test
  // of the count.
  CD single(const T* u, int32_t su, const T* v, int32_t sv, int64_t c) const {
    int64_t t = 0;
    __m128d s = _mm_setzero_pd();
    // With c = 3 the first product is the start and two additions follow; with c = 5 the start is
    // +0 and five follow. The results differ only where a part is -0 in every product: the short
    // path keeps -0, the long one gives +0. Moving the limit can therefore flip the sign of a
    // zero.
    if (c <= 4) {
      s = multiply(load_complex(u), load_complex(v));
      t = 1;
    }
    // t is 64-bit, so the offsets are too: t = 100000 with su = 30000 gives 3000000000, which an
    // int32_t cannot hold.
    for (; t < c; ++t) s = _mm_add_pd(s, multiply(load_complex(u + t * su), load_complex(v + t * sv)));
    return value_of(s);
  }
};

template <typename Data>
int32_t convolution_core(const Data* a, int32_t na, const Data* b, int32_t nb, int32_t bstride,
                         Data* z, int32_t nz, int32_t zstride, int32_t offset, int32_t dec) {
  if (nz <= 0) return JOX_CC_STATUS_OK;
  // This is the same call as in correlation_core except that a has stride 1, so a must arrive
  // contiguous and already reversed for the result to be a convolution.
  sliding_core(ComplexDoubleSums<Data>{}, Strided<Data>{a, na, 1}, strided(b, nb, bstride), z, nz, zstride,
               offset, dec);
  return JOX_CC_STATUS_OK;
}

template <typename Data>
int32_t correlation_core(const Data* x, int32_t nx, int32_t xstride, const Data* y, int32_t ny,
                         int32_t ystride, Data* z, int32_t nz, int32_t zstride, int32_t start,
                         int32_t dec) {
  // An empty output counts as success and leaves the operands and z untouched.
  if (nz <= 0) return JOX_CC_STATUS_OK;
  sliding_core(ComplexDoubleSums<Data>{}, strided(x, nx, xstride), strided(y, ny, ystride), z, nz, zstride,
               start, dec);
  return JOX_CC_STATUS_OK;
}

}  // namespace

extern "C" {

int32_t joxConvCZDirect1DCore(const CF* a, int32_t na, const CF* b, int32_t nb, int32_t bstride,
                              CF* z, int32_t nz, int32_t zstride, int32_t offset, int32_t dec) {
  return convolution_core(a, na, b, nb, bstride, z, nz, zstride, offset, dec);
}
int32_t joxConvZZDirect1DCore(const CD* a, int32_t na, const CD* b, int32_t nb, int32_t bstride,
                              CD* z, int32_t nz, int32_t zstride, int32_t offset, int32_t dec) {
  return convolution_core(a, na, b, nb, bstride, z, nz, zstride, offset, dec);
}
int32_t joxCorrCZDirect1DCore(const CF* x, int32_t nx, int32_t xstride, const CF* y, int32_t ny,
                              int32_t ystride, CF* z, int32_t nz, int32_t zstride, int32_t start,
                              int32_t dec) {
  return correlation_core(x, nx, xstride, y, ny, ystride, z, nz, zstride, start, dec);
}
int32_t joxCorrZZDirect1DCore(const CD* x, int32_t nx, int32_t xstride, const CD* y, int32_t ny,
                              int32_t ystride, CD* z, int32_t nz, int32_t zstride, int32_t start,
                              int32_t dec) {
  return correlation_core(x, nx, xstride, y, ny, ystride, z, nz, zstride, start, dec);
}

// pair is pasted into both the entry name and the core name, so T must be the data type of that
// pair's cores. The entries take each pointer with its stride and the lengths later, while the
// cores take length before stride; all are int32_t, so the compiler will not catch a mix-up.
#define QOR_CONV_CZ_KERNELS(pair, T)                                                          \
  QOR_API int32_t _joxConv##pair##Direct1D_dec(const T* x, int32_t xstride, const T* y,       \
                                               int32_t ystride, T* z, int32_t zstride,        \
                                               int32_t nx, int32_t ny, int32_t start,         \
                                               int32_t nz, int32_t dec) {                     \
    return convolve_direct_1d<T, T, joxConv##pair##Direct1DCore>(                             \
        kDirectConvolution, x, xstride, y, ystride, z, zstride, nx, ny, start, nz, dec);      \
  }                                                                                           \
  QOR_API int32_t _joxCorr##pair##Direct1D_dec(const T* x, int32_t xstride, const T* y,       \
                                               int32_t ystride, T* z, int32_t zstride,        \
                                               int32_t nx, int32_t ny, int32_t start,         \
                                               int32_t nz, int32_t dec) {                     \
    return correlate_direct_1d<T, T, joxCorr##pair##Direct1DCore>(                            \
        kDirectCorrelation, x, xstride, y, ystride, z, zstride, nx, ny, start, nz, dec);      \
  }

QOR_CONV_CZ_KERNELS(CZ, CF)
QOR_CONV_CZ_KERNELS(ZZ, CD)

}  // extern "C"
