// The argument tests that every kernel runs before it allocates, reads an
// operand or writes z. Sums and products are formed in 64 bits, so that no
// argument passes by wrapping.
#include "stats/conv/conv_internal.h"

namespace qor_conv {
namespace {

// Start and last output position of one dimension: the start must lie in the
// full result (0 .. nx + ny - 2 for convolution, 1 - nx .. ny - 1 for
// correlation), the decimation must be at least 1 and the last position
// start + (nz - 1) dec must not pass the upper end.
int32_t window_status(const CheckRules& rules, int64_t nx, int64_t ny, int64_t nz, int64_t start,
                      int64_t dec) {
  const bool convolution = rules.operation == Operation::convolution;
  const int64_t lower = convolution ? 0 : 1 - nx;
  const int64_t upper = convolution ? nx + ny - 2 : ny - 1;
  if (convolution && rules.result_fits_int32 && nx + ny - 1 > INT32_MAX)
    return JOX_CC_STATUS_BADSTART;
  if (start < lower || start > upper) return JOX_CC_STATUS_BADSTART;
  if (!rules.has_decimation) dec = 1;
  if (dec < 1) return JOX_CC_STATUS_BADDECIMATION;
  if (start + (nz - 1) * dec > upper) return JOX_CC_STATUS_BADDECIMATION;
  return JOX_CC_STATUS_OK;
}

}  // namespace

int32_t check_1d(const CheckRules& rules, const void* x, int32_t nx, const void* y, int32_t ny,
                 const void* z, int32_t nz, int32_t zstride, int32_t start, int32_t dec) {
  if (x == nullptr) return JOX_CC_STATUS_NULLX;
  if (nx < 1) return JOX_CC_STATUS_BADXSHAPE;
  if (y == nullptr) return JOX_CC_STATUS_NULLY;
  if (ny < 1) return JOX_CC_STATUS_BADYSHAPE;
  if (z == nullptr) return JOX_CC_STATUS_NULLZ;
  if (nz < 1) return JOX_CC_STATUS_BADZSHAPE;
  if (zstride == 0) return JOX_CC_STATUS_BADZSTRIDE;
  return window_status(rules, nx, ny, nz, start, dec);
}

int32_t check_all(const CheckRules& rules, int32_t dims, const void* x, const int32_t* xshape,
                  const void* y, const int32_t* yshape, const void* z, const int32_t* zshape,
                  const int32_t* zstride, const int32_t* start, const int32_t* dec) {
  if (dims < rules.min_dims || dims > kMaxDims) return JOX_CC_STATUS_BADDIMS;
  if (x == nullptr) return JOX_CC_STATUS_NULLX;
  if (y == nullptr) return JOX_CC_STATUS_NULLY;
  if (z == nullptr) return JOX_CC_STATUS_NULLZ;
  for (int32_t d = 0; d < dims; ++d) {
    if (xshape[d] < 1) return JOX_CC_STATUS_BADXSHAPE;
    if (yshape[d] < 1) return JOX_CC_STATUS_BADYSHAPE;
    if (zshape[d] < 1) return JOX_CC_STATUS_BADZSHAPE;
    if (zstride[d] == 0) return JOX_CC_STATUS_BADZSTRIDE;
    const int32_t status = window_status(rules, xshape[d], yshape[d], zshape[d], start[d], dec[d]);
    if (status != JOX_CC_STATUS_OK) return status;
  }
  return JOX_CC_STATUS_OK;
}

bool total_of(int32_t dims, const int32_t* shape, int64_t* total) {
  int64_t product = 1;
  for (int32_t d = 0; d < dims; ++d)
    if (__builtin_mul_overflow(product, int64_t{shape[d]}, &product) || product > (int64_t{1} << 62))
      return false;
  *total = product;
  return true;
}

}  // namespace qor_conv
