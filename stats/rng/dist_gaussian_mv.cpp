// Multivariate Gaussian distribution: n vectors of dimension d with mean a
// and covariance T T^T for a lower-triangular factor T given full (row by
// row), packed (the lower triangle column by column) or diagonal. The n d
// standard normals come from the Gaussian entry of the same precision with
// the caller's method word (so method 1 continues the stream's pending pair),
// every vector is multiplied by T through the triangular product of the
// dense linear-algebra services, and the mean is added.
#include <cstdint>

#include "service/forwarders.h"
#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr int32_t kFullStorage = 0, kPackedStorage = 1, kDiagonalStorage = 2;
constexpr int32_t kKernelTrmmLimit = 10;  // full factors up to this dimension use the kernel-level product
constexpr int64_t kMaxDraw = 2147483647;

template <typename Real>
struct Linear;

template <>
struct Linear<double> {
  static int32_t gaussian(int32_t method, JoxStream* s, int32_t n, double* r, double a, double sigma) {
    return _joxdRngGaussian(method, s, n, r, a, sigma);
  }
  static void trmm(int32_t d, int32_t n, const double* t, double* r) {
    const double one = 1.0;
    if (d <= kKernelTrmmLimit) qor_blas_xdtrmm("L", "U", "T", "N", &d, &n, &one, t, &d, r, &d);
    else qor_blas_dtrmm_int32("L", "U", "T", "N", &d, &n, &one, t, &d, r, &d);
  }
  static void packed(int32_t d, int32_t n, const double* t, double* r) {
    const double one = 1.0;
    qor_blas_dptrmm("L", "L", "N", "N", &d, &n, &one, t, r, &d);
  }
};

template <>
struct Linear<float> {
  static int32_t gaussian(int32_t method, JoxStream* s, int32_t n, float* r, float a, float sigma) {
    return _joxsRngGaussian(method, s, n, r, a, sigma);
  }
  static void trmm(int32_t d, int32_t n, const float* t, float* r) {
    const float one = 1.0f;
    if (d <= kKernelTrmmLimit) qor_blas_xstrmm("L", "U", "T", "N", &d, &n, &one, t, &d, r, &d);
    else qor_blas_strmm_int32("L", "U", "T", "N", &d, &n, &one, t, &d, r, &d);
  }
  static void packed(int32_t d, int32_t n, const float* t, float* r) {
    const float one = 1.0f;
    qor_blas_sptrmm("L", "L", "N", "N", &d, &n, &one, t, r, &d);
  }
};

template <typename Real>
int32_t gaussian_mv(int32_t method, JoxStream* stream, int32_t n, Real* r, int32_t d, int32_t storage,
                    const Real* a, const Real* t) {
  using L = Linear<Real>;
  if (method < 0 || method > 2) return kBadArguments;
  if (d == 1) return L::gaussian(method, stream, n, r, a[0], t[0]);
  if (d < 1) return kOk;
  // n d standard normals; beyond 2^31 - 1 of them in pieces of whole vectors.
  int32_t status = kOk;
  const int64_t total = static_cast<int64_t>(n) * d;
  if (total < 1) return L::gaussian(method, stream, 0, r, Real(0), Real(1));
  const int64_t piece = kMaxDraw / d * d;
  for (int64_t done = 0; done < total; done += piece) {
    const int64_t count = total - done < piece ? total - done : piece;
    status = L::gaussian(method, stream, static_cast<int32_t>(count), r + done, Real(0), Real(1));
    if (status < 0) return status;
  }
  switch (storage) {
    case kFullStorage: L::trmm(d, n, t, r); break;
    case kPackedStorage: L::packed(d, n, t, r); break;
    case kDiagonalStorage:
      for (int64_t k = 0; k < n; ++k)
        for (int32_t i = 0; i < d; ++i) r[k * d + i] = r[k * d + i] * t[i] + a[i];
      return status;
    default: return status;  // the standard normals stay
  }
  for (int64_t k = 0; k < n; ++k)
    for (int32_t i = 0; i < d; ++i) r[k * d + i] = r[k * d + i] + a[i];
  return status;
}

}  // namespace

extern "C" {

QOR_API int32_t _joxdRngGaussianMV(int32_t method, JoxStream* stream, int32_t n, double* r, int32_t d,
                                   int32_t storage, const double* a, const double* t) {
  return gaussian_mv(method, stream, n, r, d, storage, a, t);
}

QOR_API int32_t _joxsRngGaussianMV(int32_t method, JoxStream* stream, int32_t n, float* r, int32_t d,
                                   int32_t storage, const float* a, const float* t) {
  return gaussian_mv(method, stream, n, r, d, storage, a, t);
}

}  // extern "C"
