// The real-FFT entry points in both precisions: sizes, construction in caller
// memory or in an allocated block, the work-buffer query, the forward and
// inverse transforms, the packed-spectrum product and retirement.
//
// A real transform of N = 2^order points runs a complex transform of N/2
// points on z_j = x_2j + i x_2j+1 and the real split; the engine depends on
// the order: codelets (float orders 0 to 6, double 0 to 6), the radix passes
// (float 7 to 18, double 7 to 17) or the large-order transform (above).
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/large_levels.h"
#include "sigproc/fft/quarter_sine_tables.h"
#include "sigproc/fft/quarter_wave.h"
#include "sigproc/fft/scale.h"
#include "sigproc/fft/spec_start.h"
#include "sigproc/fft/units.h"

using sigp_tables::round_up_32;

namespace {

// The identifier of a spec of either precision, read without assuming its type.
inline uint32_t spec_id(const void* spec) {
  uint32_t id;
  std::memcpy(&id, spec, sizeof id);
  return id;
}

// The per-call work buffer: the caller's from its first 32-byte boundary, or
// one allocated for the call (then `owned`).
struct WorkBuffer {
  void* aligned = nullptr;
  SigpWorkspace owned;
  bool acquire(void* work, uint32_t bytes) {
    if (bytes == 0) return true;
    if (work != nullptr) {
      aligned = round_up_32<void>(work);
      return true;
    }
    aligned = owned.take(bytes, 1);
    return aligned != nullptr;
  }
};

// ---- Float -----------------------------------------------------------------------------------
// One real-split table of the float spec.
inline uint64_t float_split_bytes(int32_t order) {
  if (order <= 20) return ((uint64_t{1} << (order + 1)) + 31) & ~uint64_t{31};
  return ((uint64_t{8} << (order - 12)) + 8223) & ~uint64_t{31};
}

// 1/sqrt(N): the processor's estimate refined by one Newton step,
// u = (N r) r - 3, then (r u) (-0.5).
float float_inverse_root(float N) {
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(N)));
  const float u = (N * r) * r - 3.0f;
  return (r * u) * -0.5f;
}

}  // namespace

int32_t sigp_sRealFftSizes(int32_t order, int32_t flag, int32_t, uint32_t* specBytes,
                           uint32_t* initBytes, uint32_t* workBytes) {
  const int32_t checked = sigp_spec::check_sizes(order, flag, 29, specBytes, initBytes, workBytes);
  if (checked != SIGP_STATUS_OK) return checked;
  const uint64_t N = uint64_t{1} << order;
  const uint64_t split = float_split_bytes(order);
  uint64_t spec = 168, init = 0, work = 0;
  if (order >= 5 && order <= 6) {
    spec = 2 * split + 192;
  } else if (order >= 7 && order <= 18) {
    const int m = order - 1;
    const uint64_t T = ((uint64_t{8} << m) + 39) & ~uint64_t{31};
    const uint64_t B = ((uint64_t{1} << m) + 35) & ~uint64_t{31};
    const uint64_t W = ((uint64_t{8} << m) + 31) & ~uint64_t{31};
    spec = T + B + 2 * split + 192;
    work = W + 32;
    if (order >= 11) init = ((N + 35) & ~uint64_t{31}) + 32;
  } else if (order >= 19) {
    uint32_t large_spec, large_init, large_work;
    sigp_sFftLargeSizes(order - 1, &large_spec, &large_init, &large_work);
    spec = large_spec + 2 * split + 192;
    init = ((N + 35) & ~uint64_t{31}) + 32;
    work = uint64_t{large_work} + 32;
  }
  *specBytes = static_cast<uint32_t>(spec);
  *initBytes = static_cast<uint32_t>(init);
  *workBytes = static_cast<uint32_t>(work);
  return SIGP_STATUS_OK;
}

int32_t sigp_sRealFftSpecInit(SigpFftSpec** specOut, int32_t order, int32_t flag, int32_t hint,
                              void* mem, void* init) {
  if (specOut == nullptr) return SIGP_STATUS_NULLPTR;
  if (order < 0 || order > 29) return SIGP_STATUS_FFTORDER;
  if (mem == nullptr) return SIGP_STATUS_NULLPTR;
  SigpFftSpec* spec = sigp_spec::start_header<SigpFftSpec, float>(mem, order, flag, hint,
                                                                  kSigpFloatSpecId, float_inverse_root);
  if (spec == nullptr) return SIGP_STATUS_FFTFLAG;
  if (order <= 4) {
    spec->workBytes = 0;
    *specOut = spec;
    return SIGP_STATUS_OK;
  }
  int32_t T;
  const float* sine = sigp_spec::quarter_sine(order, init, sigp_sQuarterSine1024, &T, sigp_sSineTable);
  if (sine == nullptr) {
    spec->id = 0;  // the header is written but the spec has no tables
    return SIGP_STATUS_NULLPTR;
  }
  unsigned char* header_end = reinterpret_cast<unsigned char*>(spec) + kSigpSpecHeaderBytes;
  float* split_start;
  const int32_t m = order - 1;
  if (order <= 6) {
    spec->workBytes = 0;
    split_start = round_up_32<float>(header_end);
  } else if (order <= 18) {
    split_start = sigp_spec::radix_tables(spec, m, sine, T, sigp_sRadixTwiddles);
    spec->workBytes = static_cast<uint32_t>(((int64_t{8} << m) + 31) & ~int64_t{31});
  } else {
    sigp_sFftLargeTables(spec, m, sine, T, header_end);
    split_start = round_up_32<float>(const_cast<float*>(spec->levelTwiddles[0]) + (int64_t{1} << m));
  }
  return sigp_spec::finish_with_split_tables(spec, specOut, order, sine, T, split_start,
                                             sigp_sRealSplitTableFwd, sigp_sRealSplitTableInv);
}

// ---- The entry points of both precisions --------------------------------------------------
namespace {

// The fields both specs carry under the same names.
template <typename Spec>
struct SpecFields {
  static void set_owned(Spec* s) { s->allocatedByInit = 1; }
  static bool owned(const Spec* s) { return s->allocatedByInit == 1; }
  static bool scaled(const Spec* s, bool inverse) { return inverse ? s->scaleInverse : s->scaleForward; }
};

// The codelet tables of one kind (real or complex) in one precision, by
// direction, plain and scaled.
template <typename Codelet, typename ScaledCodelet>
struct CodeletTables {
  const Codelet* forward;
  const ScaledCodelet* forwardScaled;
  const Codelet* inverse;
  const ScaledCodelet* inverseScaled;
};

// Runs the codelet in `slot` of one kind for the spec's direction, scaled
// when the spec scales that direction.
template <typename P, typename Tables>
void run_codelet(const Tables& tables, const typename P::Spec* s, bool inverse, int slot,
                 const typename P::T* src, typename P::T* dst) {
  if (P::scaled(s, inverse)) {
    (inverse ? tables.inverseScaled : tables.forwardScaled)[slot](src, dst, s->scale);
  } else {
    (inverse ? tables.inverse : tables.forward)[slot](src, dst);
  }
}

// What the entry points need to know of one precision: its spec, the orders
// at which the engine changes, and the routines of each engine. The routines
// of one name in both precisions come from sigp_twin; the codelet tables and
// the split routines, whose arguments differ, each precision names itself.
template <typename Real>
struct SharedRoutines : SpecFields<sigp_twin::Spec<Real>> {
  using T = Real;
  using Spec = sigp_twin::Spec<Real>;
  static constexpr auto sizes = sigp_twin::RealFftSizes<T>;
  static constexpr auto build = sigp_twin::RealFftSpecInit<T>;
  static constexpr auto radix_forward = sigp_twin::FftFwdRadix<T>;
  static constexpr auto radix_inverse = sigp_twin::FftInvRadix<T>;
  static constexpr auto scale = sigp_twin::Scale<T>;
  static constexpr auto large_forward = sigp_twin::FftFwdLarge<T>;
  static constexpr auto large_inverse = sigp_twin::FftInvLarge<T>;
  static constexpr auto pairs = sigp_twin::MulPackedPairs<T>;
  // The radix transforms scale as they store, and the inverse split forms
  // the product of two spectra as it reads them.
  static constexpr bool kFused = true;
  static void radix_scaled(bool inverse, const T* src, T* dst, int32_t M, const Spec* s, T* w) {
    (inverse ? sigp_twin::FftInvRadixScaled<T> : sigp_twin::FftFwdRadixScaled<T>)(src, dst, M, s->twiddles,
                                                                                   s->bitReversal, w, s->scale);
  }
  static void split_inverse_of_product(const Spec* s, const T* a, const T* b, T* dst, int32_t M) {
    sigp_twin::RealSplitInvOfProduct<T>(a, b, dst, M, s->splitInverse);
  }
  static void split_forward_then_inverse_of_product(const Spec* s, const T* a, T* data, int32_t M) {
    sigp_twin::RealSplitFwdThenInvOfProduct<T>(a, data, M, s->splitForward, s->splitInverse);
  }
  static void radix_padded(const T* src, int64_t count, T* dst, int32_t M, const Spec* s) {
    sigp_twin::FftFwdRadixPadded<T>(src, count, dst, M, s->twiddles, s->bitReversal);
  }
  static constexpr auto zero = sigp_twin::Zero<T>;
  static constexpr auto copy = sigp_twin::Copy<T>;
};

template <typename Real>
struct Precision;

template <>
struct Precision<float> : SharedRoutines<float> {
  static constexpr uint32_t kId = kSigpFloatSpecId;
  static constexpr int kLastRealCodelet = 4;  // complex codelets up to order 6
  static constexpr int kLastRadix = 18;       // the large-order transform above
  static constexpr CodeletTables<SigpFloatCodelet, SigpFloatScaledCodelet> kRealCodelets{
      sigp_sRealCodeletsFwd, sigp_sRealCodeletsFwdScaled, sigp_sRealCodeletsInv, sigp_sRealCodeletsInvScaled};
  static constexpr CodeletTables<SigpFloatCodelet, SigpFloatScaledCodelet> kComplexCodelets{
      sigp_sFftCodeletsFwd, sigp_sFftCodeletsFwdScaled, sigp_sFftCodeletsInv, sigp_sFftCodeletsInvScaled};
  static void split_forward(const Spec* s, T* data, int32_t M) { sigp_sRealSplitFwd(data, M, s->splitForward); }
  static void split_inverse(const Spec* s, const T* src, T* dst, int32_t M) {
    sigp_sRealSplitInv(src, dst, M, s->splitInverse);
  }
  static constexpr auto pairs_to = sigp_sMulPackedPairsOut;
};

template <>
struct Precision<double> : SharedRoutines<double> {
  static constexpr uint32_t kId = kSigpDoubleSpecId;
  static constexpr int kLastRealCodelet = 5;  // the complex codelet of order 6
  static constexpr int kLastRadix = 17;
  static constexpr CodeletTables<SigpDoubleCodelet, SigpDoubleScaledCodelet> kRealCodelets{
      sigp_dRealFwdCodelets, sigp_dRealFwdScaledCodelets, sigp_dRealInvCodelets, sigp_dRealInvScaledCodelets};
  static constexpr CodeletTables<SigpDoubleCodelet, SigpDoubleScaledCodelet> kComplexCodelets{
      sigp_dCplxFwdCodelets, sigp_dCplxFwdScaledCodelets, sigp_dCplxInvCodelets, sigp_dCplxInvScaledCodelets};
  static void split_forward(const Spec* s, T* data, int32_t M) { sigp_dRealSplitFwd(data, M, 1, s->splitForward); }
  static void split_inverse(const Spec* s, const T* src, T* dst, int32_t M) {
    sigp_dRealSplitInv(src, dst, M, -1, s->splitInverse);
  }
  static constexpr auto pairs_to = sigp_dMulPackedPairsTo;
};

// The radix passes of M complex points, then the spec's scaling of that
// direction over all 2 M values.
// Where the engine scales as it stores, a factor other than 1 and 0 (which
// the scaling leaves alone or turns into the zero fill) is applied there.
template <typename P>
void radix(const typename P::Spec* s, bool inverse, const typename P::T* src, typename P::T* dst,
           int32_t M, typename P::T* w) {
  using T = typename P::T;
  if (P::kFused && P::scaled(s, inverse) && s->scale != T(1) && s->scale != T(0)) {
    P::radix_scaled(inverse, src, dst, M, s, w);
    return;
  }
  (inverse ? P::radix_inverse : P::radix_forward)(src, dst, M, s->twiddles, s->bitReversal, w);
  if (P::scaled(s, inverse)) P::scale(s->scale, dst, 2 * M);
}

// The large-order transform of the spec's 2^(order - 1) complex points.
template <typename P>
void large(const typename P::Spec* s, bool inverse, const typename P::T* src, typename P::T* dst,
           typename P::T* w) {
  (inverse ? P::large_inverse : P::large_forward)(s, src, dst, static_cast<int32_t>(s->order) - 1, w);
}

template <typename P>
int32_t init_alloc(typename P::Spec** specOut, int32_t order, int32_t flag, int32_t hint) {
  if (specOut == nullptr) return SIGP_STATUS_NULLPTR;
  uint32_t spec_bytes, init_bytes, work_bytes;
  const int32_t sized = P::sizes(order, flag, hint, &spec_bytes, &init_bytes, &work_bytes);
  if (sized != SIGP_STATUS_OK) return sized;
  uint8_t* block = sigp_bMalloc(static_cast<int32_t>(spec_bytes));
  if (block == nullptr) return SIGP_STATUS_MEMALLOC;
  // The construction's scratch goes back as soon as the spec is built.
  SigpWorkspace initMemory;
  uint8_t* init = nullptr;
  if (init_bytes > 0) {
    init = static_cast<uint8_t*>(initMemory.take(init_bytes, 1));
    if (init == nullptr) {
      sigp_Free(block);
      return SIGP_STATUS_MEMALLOC;
    }
  }
  typename P::Spec* spec = nullptr;
  const int32_t built = P::build(&spec, order, flag, hint, block, init);
  initMemory.release();
  if (built != SIGP_STATUS_OK) {
    sigp_Free(block);
    return built;
  }
  P::set_owned(spec);
  *specOut = spec;
  return SIGP_STATUS_OK;
}

template <typename P>
int32_t buffer_size(const typename P::Spec* spec, int32_t* bytes) {
  if (bytes == nullptr || spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  *bytes = spec->workBytes >= 1 ? static_cast<int32_t>(spec->workBytes + 32) : 0;
  return SIGP_STATUS_OK;
}

// The pair step of both directions: (Z0.re + Z0.im, Z0.re - Z0.im) of the
// first two values of `in`, written as the first two of `out`.
template <typename T>
inline void pair_step(const T* in, T* out) {
  const T a = in[0], b = in[1];
  out[0] = a + b;
  out[1] = a - b;
}

// Forward: the complex transform of the N/2 points x_2j + i x_2j+1 into dst
// (scaled by the engine when the spec asks), the pair step and the forward
// split. Inverse: the pair step and the inverse split from src into dst
// (both read before anything of their step is written, so src may be dst),
// then the complex inverse transform in place on dst.
template <typename P, bool Inverse>
int32_t transform(const typename P::T* src, typename P::T* dst, const typename P::Spec* spec,
                  void* work) {
  using T = typename P::T;
  if (spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  if (src == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  const int32_t n = static_cast<int32_t>(spec->order);
  if (n <= P::kLastRealCodelet) {
    run_codelet<P>(P::kRealCodelets, spec, Inverse, n, src, dst);
    return SIGP_STATUS_OK;
  }
  WorkBuffer buffer;
  if (!buffer.acquire(work, spec->workBytes)) return SIGP_STATUS_MEMALLOC;
  T* w = static_cast<T*>(buffer.aligned);
  const int32_t M = int32_t{1} << (n - 1);
  const T* from = src;
  if (Inverse) {
    pair_step(src, dst);
    P::split_inverse(spec, src, dst, M);
    from = dst;
  }
  if (n <= 6) {
    run_codelet<P>(P::kComplexCodelets, spec, Inverse, n - 1, from, dst);
  } else if (n <= P::kLastRadix) {
    radix<P>(spec, Inverse, from, dst, M, w);
  } else {
    large<P>(spec, Inverse, from, dst, w);
  }
  if (!Inverse) {
    pair_step(dst, dst);
    P::split_forward(spec, dst, M);
  }
  return SIGP_STATUS_OK;
}

// srcDst = src x srcDst bin by bin, in place.
template <typename P>
int32_t multiply_packed(const typename P::T* src, typename P::T* srcDst, int32_t n) {
  if (src == nullptr || srcDst == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  using T = typename P::T;
  sigp_scale::packed_product(src, srcDst, srcDst, n, [](const T* a, const T*, T* b, uint32_t count) {
    P::pairs(a, b, count);
  });
  return SIGP_STATUS_OK;
}

// dst = the inverse transform of a x b (packed spectra of the spec's
// length), the values of multiply_packed(a, b) followed by the inverse
// transform in place. dst may be b. The radix orders of an engine that
// forms the product inside its inverse split take it there; the others
// form the product in dst first.
template <typename P>
int32_t inverse_of_product(const typename P::T* a, const typename P::T* b, typename P::T* dst,
                           const typename P::Spec* spec, void* work) {
  using T = typename P::T;
  if (spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  if (a == nullptr || b == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  const int32_t n = static_cast<int32_t>(spec->order);
  if (!P::kFused || n <= 6 || n > P::kLastRadix) {
    sigp_scale::packed_product(a, b, dst, int32_t{1} << n, P::pairs_to);
    return transform<P, true>(dst, dst, spec, work);
  }
  WorkBuffer buffer;
  if (!buffer.acquire(work, spec->workBytes)) return SIGP_STATUS_MEMALLOC;
  const int32_t M = int32_t{1} << (n - 1);
  const T r0 = b[0] * a[0], r1 = b[1] * a[1];
  P::split_inverse_of_product(spec, a, b, dst, M);
  dst[0] = r0 + r1;
  dst[1] = r0 - r1;
  radix<P>(spec, true, dst, dst, M, static_cast<T*>(buffer.aligned));
  return SIGP_STATUS_OK;
}

// dst = the forward transform of src's first `count` values zero-padded to
// the spec's length. The unscaled radix orders read the operand straight
// into the first pass, with dst as the working area; the others copy and
// zero first. Either way every value is formed as by the copy, the zeroing
// and the in-place transform.
template <typename P>
int32_t forward_padded(const typename P::T* src, int64_t count, typename P::T* dst,
                       const typename P::Spec* spec, void* work) {
  if (spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  if (src == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  const int32_t n = static_cast<int32_t>(spec->order);
  const int64_t N = int64_t{1} << n;
  const int64_t used = count < 0 ? 0 : count < N ? count : N;
  if (n <= 6 || n > P::kLastRadix || P::scaled(spec, false) || !sigp_lanes::aligned16(dst)) {
    if (used > 0) P::copy(src, dst, static_cast<int32_t>(used));
    if (used < N) P::zero(dst + used, static_cast<int32_t>(N - used));
    return transform<P, false>(dst, dst, spec, work);
  }
  P::radix_padded(src, used, dst, int32_t{1} << (n - 1), spec);
  pair_step(dst, dst);
  P::split_forward(spec, dst, int32_t{1} << (n - 1));
  return SIGP_STATUS_OK;
}

// The fused form of the padded product's inverse, for an engine that forms
// the product in its split and a spec of order 7 to its last radix order,
// unscaled, dst on a 16-byte boundary: the forward spectrum of src's first
// `count` values zero-padded goes from its split straight into the product
// with `a` and the inverse split in dst, and the inverse transform of dst is
// written to out (dst itself, or an array of the spec's length).
template <typename P>
int32_t fused_padded_product_inverse(const typename P::T* a, const typename P::T* src, int64_t count,
                                     typename P::T* dst, typename P::T* out, const typename P::Spec* spec,
                                     void* work) {
  using T = typename P::T;
  WorkBuffer buffer;
  if (!buffer.acquire(work, spec->workBytes)) return SIGP_STATUS_MEMALLOC;
  const int32_t n = static_cast<int32_t>(spec->order);
  const int64_t N = int64_t{1} << n;
  const int64_t used = count < 0 ? 0 : count < N ? count : N;
  const int32_t M = int32_t{1} << (n - 1);
  P::radix_padded(src, used, dst, M, spec);
  pair_step(dst, dst);
  const T r0 = dst[0] * a[0], r1 = dst[1] * a[1];
  P::split_forward_then_inverse_of_product(spec, a, dst, M);
  dst[0] = r0 + r1;
  dst[1] = r0 - r1;
  radix<P>(spec, true, dst, out, M, static_cast<T*>(buffer.aligned));
  return SIGP_STATUS_OK;
}

// dst = the inverse transform of the product of the packed spectrum `a`
// with the forward transform of src's first `count` values zero-padded:
// forward_padded(src, count, dst) followed by inverse_of_product(a, dst, dst),
// the same values. Where the forward reads the operand straight into its
// first pass and the inverse forms the product in its split, the forward
// spectrum goes from its split straight into the product and the inverse
// split.
template <typename P>
int32_t padded_product_inverse(const typename P::T* a, const typename P::T* src, int64_t count,
                               typename P::T* dst, const typename P::Spec* spec, void* work) {
  if (spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  if (a == nullptr || src == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  const int32_t n = static_cast<int32_t>(spec->order);
  if (!P::kFused || n <= 6 || n > P::kLastRadix || P::scaled(spec, false) ||
      !sigp_lanes::aligned16(dst)) {
    const int32_t status = forward_padded<P>(src, count, dst, spec, work);
    if (status != SIGP_STATUS_OK) return status;
    return inverse_of_product<P>(a, dst, dst, spec, work);
  }
  return fused_padded_product_inverse<P>(a, src, count, dst, dst, spec, work);
}

// padded_product_inverse with the inverse transform written to `out`
// instead of in place: the forward spectrum and the product are formed in
// dst, then the inverse transform of dst goes to out, which holds the
// spec's length and overlaps none of a, src and dst. The same values as
// padded_product_inverse(a, src, count, dst) followed by a copy of dst to
// out; where the engine forms the product in its split, the inverse
// transform writes out from its final pass (its working area is out itself
// when out is on a 16-byte boundary) and dst keeps the product.
template <typename P>
int32_t padded_product_inverse_to(const typename P::T* a, const typename P::T* src, int64_t count,
                                  typename P::T* dst, typename P::T* out, const typename P::Spec* spec,
                                  void* work) {
  using T = typename P::T;
  if (spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  if (a == nullptr || src == nullptr || dst == nullptr || out == nullptr) return SIGP_STATUS_NULLPTR;
  const int32_t n = static_cast<int32_t>(spec->order);
  const int64_t N = int64_t{1} << n;
  if (!P::kFused || n <= 6 || n > P::kLastRadix || P::scaled(spec, false) ||
      !sigp_lanes::aligned16(dst)) {
    const int32_t status = sigp_twin::RealFftPaddedProductInv<T>(a, src, count, dst, spec, work);
    if (status != SIGP_STATUS_OK) return status;
    P::copy(dst, out, static_cast<int32_t>(N));
    return SIGP_STATUS_OK;
  }
  return fused_padded_product_inverse<P>(a, src, count, dst, out, spec, work);
}

template <typename P>
int32_t retire(typename P::Spec* spec) {
  if (spec == nullptr) return SIGP_STATUS_NULLPTR;
  if (spec_id(spec) != P::kId) return SIGP_STATUS_CONTEXTMATCH;
  spec->id = 0;
  if (P::owned(spec)) sigp_Free(spec);
  return SIGP_STATUS_OK;
}

}  // namespace

// ---- The entry points of both precisions over one body each ---------------------------------
#define SIGP_TWIN_FFT(ret, name, params, call) \
  ret SIGP_NAME(name) params { return call; }
#include "sigproc/each_precision.h"
