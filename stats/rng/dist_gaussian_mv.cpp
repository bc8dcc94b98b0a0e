// Multivariate Gaussian distribution: n vectors of dimension d with mean a
// and covariance T T^T for a lower-triangular factor T given full (row by
// row), packed (the lower triangle column by column) or diagonal. The n d
// standard normals come from the Gaussian entry of the same precision with
// the caller's method word (so method 1 continues the stream's pending pair),
// every vector is multiplied by T through the triangular product of the
// dense linear-algebra services, and the mean is added.
#include <cstdint>

#include "service/forwarders.h"
#include "service/precision.h"
#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;
using qor_precision::by_precision;

constexpr int32_t kFullStorage = 0, kPackedStorage = 1, kDiagonalStorage = 2;
constexpr int32_t kKernelTrmmLimit = 10;  // full factors up to this dimension use the kernel-level product
constexpr int64_t kMaxDraw = 2147483647;

// The Gaussian entry and the triangular products of each precision.
template <typename Real>
struct Linear {
  static int32_t gaussian(int32_t method, JoxStream* s, int32_t n, Real* r, Real a, Real sigma) {
    return by_precision<Real>(_joxdRngGaussian, _joxsRngGaussian)(method, s, n, r, a, sigma);
  }
  static void trmm(int32_t d, int32_t n, const Real* t, Real* r) {
    const Real one = 1;
    if (d <= kKernelTrmmLimit)
      by_precision<Real>(qor_blas_xdtrmm, qor_blas_xstrmm)("L", "U", "T", "N", &d, &n, &one, t, &d, r, &d);
    else
      by_precision<Real>(qor_blas_dtrmm_int32, qor_blas_strmm_int32)("L", "U", "T", "N", &d, &n, &one, t, &d,
                                                                    r, &d);
  }
  static void packed(int32_t d, int32_t n, const Real* t, Real* r) {
    const Real one = 1;
    by_precision<Real>(qor_blas_dptrmm, qor_blas_sptrmm)("L", "L", "N", "N", &d, &n, &one, t, r, &d);
  }
};

template <typename Real>
int32_t gaussian_mv(int32_t method, JoxStream* stream, int32_t n, Real* r, int32_t d, int32_t storage,
                    const Real* a, const Real* t) {
  using L = Linear<Real>;
  // A dimension below 1 asks for no results: nothing is written then. The
  // mean and the factor are read for one dimension whatever the storage word,
  // and for more under the three storage kinds; an unknown storage word leaves
  // the standard normals and reads neither.
  const int32_t count = d >= 1 ? n : 0;
  const bool reads_parameters = d == 1 || (storage >= kFullStorage && storage <= kDiagonalStorage);
  if (const int32_t refused = reads_parameters ? refused_pointers(stream, count, r, a, t)
                                               : refused_pointers(stream, count, r))
    return refused;
  if (method < 0 || method > 2) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  // With no results asked for the mean and the factor may be null: nothing
  // reads the values passed on then.
  if (d == 1)
    return L::gaussian(method, stream, n, r, a != nullptr ? a[0] : Real(0), t != nullptr ? t[0] : Real(1));
  if (d < 1) return JOX_RNG_STATUS_OK;
  // n d standard normals; beyond 2^31 - 1 of them in pieces of whole vectors.
  int32_t status = JOX_RNG_STATUS_OK;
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

#define QOR_RNG_IN_dist_gaussian_mv(...) __VA_ARGS__
#include "stats/rng/twins.h"
