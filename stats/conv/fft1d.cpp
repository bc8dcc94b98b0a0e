// FFT-based one-dimensional convolution and correlation through the linear
// convolution of the signal-processing primitives, which itself chooses
// between a direct sum, one real FFT and overlap-save by the lengths.
//
// Complex data are split into real and imaginary parts and the complex
// result is formed from four real convolutions (re = xr*yr - xi*yi,
// im = xr*yi + xi*yr, each combination one elementwise pass on the two
// separately rounded convolutions), prepared once for the four; real data
// take one. Correlation is the
// convolution of x reversed, read from the full result at start + nx - 1.
// The whole full result is computed, whatever window is asked for; any
// non-zero status of a convolution is -2800.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>
#include <type_traits>

#include "sigproc/sigproc.h"
#include "stats/conv/conv_internal.h"

namespace {

using namespace qor_conv;

inline int32_t convolve(const float* a, int32_t na, const float* b, int32_t nb, float* dst) {
  return sigp_sConvolve(a, na, b, nb, dst);
}
inline int32_t convolve(const double* a, int32_t na, const double* b, int32_t nb, double* dst) {
  return sigp_dConvolve(a, na, b, nb, dst);
}

inline float real_part(const ComplexFloat& v) { return v.re; }
inline double real_part(const ComplexDouble& v) { return v.re; }
inline float imaginary_part(const ComplexFloat& v) { return v.im; }
inline double imaginary_part(const ComplexDouble& v) { return v.im; }

// The parts of n contiguous complex values into re and im, as the
// arithmetic type: whole registers at a time, then one value at a time.
// Each part is moved or widened exactly, as the element loop does it.
inline int64_t split_block(const ComplexFloat* x, int64_t n, float* re, float* im) {
  int64_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128 a = _mm_loadu_ps(&x[j].re), b = _mm_loadu_ps(&x[j + 2].re);
    _mm_storeu_ps(re + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(im + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  return j;
}
inline int64_t split_block(const ComplexFloat* x, int64_t n, double* re, double* im) {
  int64_t j = 0;
  for (; j + 2 <= n; j += 2) {
    const __m128 v = _mm_loadu_ps(&x[j].re);
    const __m128d first = _mm_cvtps_pd(v), second = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    _mm_storeu_pd(re + j, _mm_unpacklo_pd(first, second));
    _mm_storeu_pd(im + j, _mm_unpackhi_pd(first, second));
  }
  return j;
}
inline int64_t split_block(const ComplexDouble* x, int64_t n, double* re, double* im) {
  int64_t j = 0;
  for (; j + 2 <= n; j += 2) {
    const __m128d a = _mm_loadu_pd(&x[j].re), b = _mm_loadu_pd(&x[j + 1].re);
    _mm_storeu_pd(re + j, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(im + j, _mm_unpackhi_pd(a, b));
  }
  return j;
}
template <typename Data, typename Real>
void split_contiguous(const Data* x, int64_t n, Real* re, Real* im) {
  for (int64_t j = split_block(x, n, re, im); j < n; ++j) {
    re[j] = static_cast<Real>(real_part(x[j]));
    im[j] = static_cast<Real>(imaginary_part(x[j]));
  }
}

// n contiguous complex outputs from the parts re and im: each part moved,
// or narrowed to float by the one conversion the element loop makes.
inline int64_t join_block(const float* re, const float* im, int64_t n, ComplexFloat* z) {
  int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128 r = _mm_loadu_ps(re + k), i = _mm_loadu_ps(im + k);
    _mm_storeu_ps(&z[k].re, _mm_unpacklo_ps(r, i));
    _mm_storeu_ps(&z[k + 2].re, _mm_unpackhi_ps(r, i));
  }
  return k;
}
inline int64_t join_block(const double* re, const double* im, int64_t n, ComplexFloat* z) {
  int64_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const __m128 r = _mm_cvtpd_ps(_mm_loadu_pd(re + k)), i = _mm_cvtpd_ps(_mm_loadu_pd(im + k));
    _mm_storeu_ps(&z[k].re, _mm_unpacklo_ps(r, i));
  }
  return k;
}
inline int64_t join_block(const double* re, const double* im, int64_t n, ComplexDouble* z) {
  int64_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const __m128d r = _mm_loadu_pd(re + k), i = _mm_loadu_pd(im + k);
    _mm_storeu_pd(&z[k].re, _mm_unpacklo_pd(r, i));
    _mm_storeu_pd(&z[k + 1].re, _mm_unpackhi_pd(r, i));
  }
  return k;
}
template <typename Data, typename Real>
void join_contiguous(const Real* re, const Real* im, int64_t n, Data* z) {
  for (int64_t k = join_block(re, im, n, z); k < n; ++k) {
    z[k].re = static_cast<decltype(z->re)>(re[k]);
    z[k].im = static_cast<decltype(z->im)>(im[k]);
  }
}

// n contiguous floats widened to double, exactly, two at a time.
inline void widen_contiguous(const float* x, int64_t n, double* out) {
  int64_t j = 0;
  for (; j + 2 <= n; j += 2) {
    double pair;
    std::memcpy(&pair, x + j, sizeof pair);
    _mm_storeu_pd(out + j, _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(pair))));
  }
  for (; j < n; ++j) out[j] = static_cast<double>(x[j]);
}
// n contiguous doubles narrowed to float (the one rounding conversion each,
// in the caller's rounding mode), two at a time.
inline void narrow_contiguous(const double* v, int64_t n, float* z) {
  int64_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const __m128 pair = _mm_cvtpd_ps(_mm_loadu_pd(v + k));
    const double bits = _mm_cvtsd_f64(_mm_castps_pd(pair));
    std::memcpy(z + k, &bits, sizeof bits);
  }
  for (; k < n; ++k) z[k] = static_cast<float>(v[k]);
}

// Complex data: seven arrays of the arithmetic type, allocated in the order
// xr, xi, yr, yi, re, im, tmp and released in the reverse order.
template <typename Data, typename Real>
int32_t complex_fft_1d(const CheckRules& rules, const Data* x, int32_t xstride, const Data* y,
                       int32_t ystride, Data* z, int32_t zstride, int32_t nx, int32_t ny,
                       int32_t start, int32_t nz, int32_t dec) {
  const int32_t checked = check_1d(rules, x, nx, y, ny, z, nz, zstride, start, dec);
  if (checked != JOX_CC_STATUS_OK) return checked;
  const bool correlation = rules.operation == Operation::correlation;
  const int64_t n = int64_t{nx} + ny - 1;
  Workspace work;
  Real* xr = work.take<Real>(nx);
  Real* xi = xr ? work.take<Real>(nx) : nullptr;
  Real* yr = xi ? work.take<Real>(ny) : nullptr;
  Real* yi = yr ? work.take<Real>(ny) : nullptr;
  Real* re = yi ? work.take<Real>(n) : nullptr;
  Real* im = re ? work.take<Real>(n) : nullptr;
  Real* tmp = im ? work.take<Real>(n) : nullptr;
  if (tmp == nullptr) return JOX_CC_STATUS_NOMEM;

  const Data* xo = origin(x, nx, xstride);
  if (!correlation && xstride == 1) {
    split_contiguous(xo, nx, xr, xi);
  } else {
    for (int64_t j = 0; j < nx; ++j) {
      const int64_t to = correlation ? nx - 1 - j : j;
      xr[to] = static_cast<Real>(real_part(xo[j * xstride]));
      xi[to] = static_cast<Real>(imaginary_part(xo[j * xstride]));
    }
  }
  const Data* yo = origin(y, ny, ystride);
  if (ystride == 1) {
    split_contiguous(yo, ny, yr, yi);
  } else {
    for (int64_t j = 0; j < ny; ++j) {
      yr[j] = static_cast<Real>(real_part(yo[j * ystride]));
      yi[j] = static_cast<Real>(imaginary_part(yo[j * ystride]));
    }
  }

  // The four convolutions have the same lengths: one method, spec and
  // scratch serve them all, and where they are one transform each, the four
  // operands are transformed once for the four products.
  SigpConvolution<Real> convolution;
  if (convolution.prepare(nx, ny) != 0) return JOX_CC_STATUS_FFTFAILED;
  if (convolution.keep(xr, xi, yr, yi) != 0) return JOX_CC_STATUS_FFTFAILED;
  if (convolution.kept()) {
    // The second convolution of each part joins the first as it leaves
    // its transform array: the same sums, one sweep over the result less.
    if (convolution.run_kept(0, 0, re) != 0 || convolution.run_kept_combined(1, 1, re, true) != 0 ||
        convolution.run_kept(0, 1, im) != 0 || convolution.run_kept_combined(1, 0, im, false) != 0)
      return JOX_CC_STATUS_FFTFAILED;
  } else {
    if (convolution.run_kept(0, 0, re) != 0 || convolution.run_kept(1, 1, tmp) != 0) return JOX_CC_STATUS_FFTFAILED;
    for (int64_t m = 0; m < n; ++m) re[m] = re[m] - tmp[m];
    if (convolution.run_kept(0, 1, im) != 0 || convolution.run_kept(1, 0, tmp) != 0) return JOX_CC_STATUS_FFTFAILED;
    for (int64_t m = 0; m < n; ++m) im[m] = im[m] + tmp[m];
  }

  const int64_t first = correlation ? int64_t{start} + nx - 1 : start;
  Data* zo = origin(z, nz, zstride);
  if (zstride == 1 && dec == 1) {
    join_contiguous(re + first, im + first, nz, zo);
    return JOX_CC_STATUS_OK;
  }
  for (int64_t k = 0; k < nz; ++k) {
    const int64_t m = first + k * dec;
    zo[k * zstride].re = static_cast<decltype(zo->re)>(re[m]);
    zo[k * zstride].im = static_cast<decltype(zo->im)>(im[m]);
  }
  return JOX_CC_STATUS_OK;
}

// Real data: an operand is copied (as the arithmetic type) only when it must
// be: widened, strided or, for the correlation's x, reversed; the full result
// goes straight into z when z is contiguous in the arithmetic type and takes
// all of it. A failure of the convolution may then leave z partly written.
template <typename Data, typename Real>
int32_t real_fft_1d(const CheckRules& rules, const Data* x, int32_t xstride, const Data* y,
                    int32_t ystride, Data* z, int32_t zstride, int32_t nx, int32_t ny,
                    int32_t start, int32_t nz, int32_t dec) {
  const int32_t checked = check_1d(rules, x, nx, y, ny, z, nz, zstride, start, dec);
  if (checked != JOX_CC_STATUS_OK) return checked;
  constexpr bool kWidened = !std::is_same_v<Data, Real>;
  const bool correlation = rules.operation == Operation::correlation;
  const int64_t n = int64_t{nx} + ny - 1;
  Workspace work;

  const Real* a = reinterpret_cast<const Real*>(x);
  if (kWidened || correlation || xstride != 1) {
    Real* copy = work.take<Real>(nx);
    if (copy == nullptr) return JOX_CC_STATUS_NOMEM;
    const Data* xo = origin(x, nx, xstride);
    if constexpr (kWidened) {
      if (!correlation && xstride == 1) widen_contiguous(xo, nx, copy);
    }
    if (!kWidened || correlation || xstride != 1) {
      for (int64_t j = 0; j < nx; ++j)
        copy[correlation ? nx - 1 - j : j] = static_cast<Real>(xo[j * xstride]);
    }
    a = copy;
  }
  const Real* b = reinterpret_cast<const Real*>(y);
  if (kWidened || ystride != 1) {
    Real* copy = work.take<Real>(ny);
    if (copy == nullptr) return JOX_CC_STATUS_NOMEM;
    const Data* yo = origin(y, ny, ystride);
    if constexpr (kWidened) {
      if (ystride == 1) widen_contiguous(yo, ny, copy);
    }
    if (!kWidened || ystride != 1) {
      for (int64_t j = 0; j < ny; ++j) copy[j] = static_cast<Real>(yo[j * ystride]);
    }
    b = copy;
  }
  const bool straight_into_z = !kWidened && zstride == 1 && nz == n;
  Real* full = reinterpret_cast<Real*>(z);
  if (!straight_into_z) {
    full = work.take<Real>(n);
    if (full == nullptr) return JOX_CC_STATUS_NOMEM;
  }
  if (convolve(a, nx, b, ny, full) != 0) return JOX_CC_STATUS_FFTFAILED;
  if (straight_into_z) return JOX_CC_STATUS_OK;

  const int64_t first = correlation ? int64_t{start} + nx - 1 : start;
  Data* zo = origin(z, nz, zstride);
  if constexpr (kWidened) {
    if (zstride == 1 && dec == 1) {
      narrow_contiguous(full + first, nz, zo);
      return JOX_CC_STATUS_OK;
    }
  }
  for (int64_t k = 0; k < nz; ++k) narrow(zo[k * zstride], full[first + k * dec]);
  return JOX_CC_STATUS_OK;
}

}  // namespace

extern "C" {

#define QOR_CONV_FFT_1D(pair, T, Real, shape, convolution_rules)                               \
  QOR_API int32_t _joxConv##pair##Fft1D_dec(const T* x, int32_t xstride, const T* y,           \
                                            int32_t ystride, T* z, int32_t zstride, int32_t nx, \
                                            int32_t ny, int32_t start, int32_t nz,              \
                                            int32_t dec) {                                     \
    return shape<T, Real>(convolution_rules, x, xstride, y, ystride, z, zstride, nx, ny,       \
                          start, nz, dec);                                                     \
  }                                                                                            \
  QOR_API int32_t _joxCorr##pair##Fft1D_dec(const T* x, int32_t xstride, const T* y,           \
                                            int32_t ystride, T* z, int32_t zstride, int32_t nx, \
                                            int32_t ny, int32_t start, int32_t nz,              \
                                            int32_t dec) {                                     \
    return shape<T, Real>(kFftCorrelation, x, xstride, y, ystride, z, zstride, nx, ny, start,  \
                          nz, dec);                                                            \
  }

QOR_CONV_FFT_1D(CC, ComplexFloat, float, complex_fft_1d, kFftConvolution)
QOR_CONV_FFT_1D(CZ, ComplexFloat, double, complex_fft_1d, kFftConvolution)
QOR_CONV_FFT_1D(ZZ, ComplexDouble, double, complex_fft_1d, kFftConvolution)
QOR_CONV_FFT_1D(SS, float, float, real_fft_1d, kFftSingleRealConvolution)
QOR_CONV_FFT_1D(SD, float, double, real_fft_1d, kFftConvolution)
QOR_CONV_FFT_1D(DD, double, double, real_fft_1d, kFftConvolution)

}  // extern "C"
