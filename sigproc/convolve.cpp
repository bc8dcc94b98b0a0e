// Full linear convolution of two real sequences, float and double, by the
// direct sum or by the real FFT as the lengths decide; and three small
// fixed-size cyclic convolutions.
//
// With x the longer input (length L) and h the shorter (S), N = L + S - 1:
//   direct, when N < 512 or S < 64: L S multiply-adds, in blocks of 4096
//     inputs once L reaches 4096 so that the output span stays in cache;
//   one transform of the whole result, when L < 3 S: P = 2^p >= N;
//   overlap-save with h as the filter otherwise: M = 2^(r+1) with 2^r the
//     smallest power of two >= 2 S, D = M - S + 1 outputs per block, the
//     filter transformed once; most blocks' inverse transforms write their
//     outputs into dst themselves (see overlap_save).
// One spec per order (inverse scaled by 1/P, so the inverse of the product of
// two spectra is the cyclic convolution itself) and one scratch block per
// call: the two transform arrays followed by the spec's work buffer. The
// scratch is released before the call returns. Specs of orders up to
// kKeptOrders are built once per load of the library, at their first use
// under rounding to nearest, and kept for every later call under that
// rounding: building the tables costs a sixth of a small convolution. A
// spec is only read by the transforms, so any number of calls share it.
// Larger specs, and every spec of a call under another rounding, are built
// and retired within their call.
// SigpConvolution makes the spec and the scratch once for several operand
// pairs of the same lengths.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>
#include <xmmintrin.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/fp_environment.h"
#include "service/precision.h"
#include "sigproc/fft/butterflies.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/scale.h"
#include "sigproc/sigproc.h"

namespace {

// ---- Direct sums ------------------------------------------------------------------------
// One vector of outputs of a tap group, any alignment:
// d[0..] += (x0 h0 + x1 h1) + (x2 h2 + x3 h3), x_t read at x - t.
template <typename L>
inline void four_taps(const typename L::Scalar* x, const typename L::Scalar h[4], typename L::Scalar* d) {
  const L a = L::load(x) * L::splat(h[0]) + L::load(x - 1) * L::splat(h[1]);
  const L b = L::load(x - 2) * L::splat(h[2]) + L::load(x - 3) * L::splat(h[3]);
  L::store(d, L::load(d) + (a + b));
}

// Elements read and written as bytes: x, h and dst need no alignment (an
// array off its element alignment takes the plain loop, with no undefined
// behaviour); for aligned arrays these are the ordinary loads and stores.
template <typename T>
inline T at(const T* p, int64_t i) {
  T v;
  std::memcpy(&v, p + i, sizeof v);
  return v;
}
template <typename T>
inline void add_to(T* p, int64_t i, T v) {
  v = at(p, i) + v;
  std::memcpy(p + i, &v, sizeof v);
}

template <typename T>
void plain_direct(const T* x, int64_t n, const T* h, int64_t m, T* dst) {
  for (int64_t j = 0; j < m; ++j) {
    const T tap = at(h, j);
    for (int64_t i = 0; i < n; ++i) add_to(dst, i + j, at(x, i) * tap);
  }
}

// The taps in groups of four: one sweep over x per group adds, to every output
// the group touches, the sum of its products with the group's taps
// ((p0 + p1) + (p2 + p3) where all four are present; one at a time at the two
// ends). A last sweep takes the remaining one to three taps one at a time.
// On a 128-byte boundary, so that the sweep's loop keeps its place in the
// processor's fetch blocks whatever code comes before it.
template <typename L>
[[gnu::aligned(128)]] void direct(const typename L::Scalar* x, int64_t n, const typename L::Scalar* h, int64_t m,
            typename L::Scalar* dst) {
  using T = typename L::Scalar;
  constexpr int64_t width = static_cast<int64_t>(16 / sizeof(T));
  if (n < 8 || (reinterpret_cast<uintptr_t>(dst) % sizeof(T)) != 0) {
    plain_direct(x, n, h, m, dst);
    return;
  }
  int64_t j0 = 0;
  for (; j0 + 4 <= m; j0 += 4) {
    const T taps[4] = {at(h, j0), at(h, j0 + 1), at(h, j0 + 2), at(h, j0 + 3)};
    T* out = dst + j0;
    // Outputs out[k], k = 0 .. n + 2; all four terms exist for 3 <= k <= n - 1.
    for (int64_t k = 0; k < 3; ++k) {
      for (int64_t t = 0; t <= k; ++t) add_to(out, k, at(x, k - t) * taps[t]);
    }
    int64_t k = 3;
    for (; k + width <= n; k += width) four_taps<L>(x + k, taps, out + k);
    for (; k < n; ++k) {
      add_to(out, k, (at(x, k) * taps[0] + at(x, k - 1) * taps[1]) + (at(x, k - 2) * taps[2] + at(x, k - 3) * taps[3]));
    }
    for (k = n; k < n + 3; ++k) {
      for (int64_t t = k - n + 1; t < 4; ++t) add_to(out, k, at(x, k - t) * taps[t]);
    }
  }
  if (j0 < m) plain_direct(x, n, h + j0, m - j0, dst + j0);
}

// ---- The convolution routine of one element type ------------------------------------------
// The transforms a convolution of T uses: its spec's inverse scaled by 1/P
// (flag 2), and the vector of its direct sums.
template <typename T>
struct Kind {
  using Spec = sigp_twin::Spec<T>;
  using Lanes = qor_precision::ByPrecision<T, sigp_lanes::D2, sigp_lanes::F4>;
  static int32_t init(Spec** s, int32_t order) { return sigp_twin::RealFftInitAlloc<T>(s, order, 2, 0); }
  static constexpr auto buffer = sigp_twin::RealFftGetBufSize<T>;
  static constexpr auto forward_padded = sigp_twin::RealFftFwdPadded<T>;
  static constexpr auto inverse_of_product = sigp_twin::RealFftInvOfProduct<T>;
  static constexpr auto padded_product_inverse = sigp_twin::RealFftPaddedProductInv<T>;
  static constexpr auto padded_product_inverse_to = sigp_twin::RealFftPaddedProductInvTo<T>;
  static void retire(Spec* s) { sigp_twin::RealFftFree<T>(s); }
  static constexpr auto zero = sigp_twin::Zero<T>;
  static constexpr auto copy = sigp_twin::Copy<T>;
};

// The zeroing and copying routines take 32-bit counts; a convolution's
// output can hold up to 2^32 - 3 values, so longer spans go in pieces.
constexpr int64_t kLargestPiece = int64_t{1} << 30;

// Zeroes n >= 0 values (nothing for n = 0).
template <typename T>
inline void zero_span(T* d, int64_t n) {
  for (int64_t at = 0; at < n; at += kLargestPiece)
    Kind<T>::zero(d + at, static_cast<int32_t>(n - at < kLargestPiece ? n - at : kLargestPiece));
}

// Copies n >= 0 values from s to d.
template <typename T>
inline void copy_span(const T* s, T* d, int64_t n) {
  for (int64_t at = 0; at < n; at += kLargestPiece)
    Kind<T>::copy(s + at, d + at, static_cast<int32_t>(n - at < kLargestPiece ? n - at : kLargestPiece));
}

// The kept specs, one slot per order and element type, each written once:
// the first call that finds its slot empty builds a spec and publishes it;
// one that loses the race retires its own and takes the published one.
// They live until the library is unloaded: a bounded amount of memory (the
// largest, order 16 in double, takes about 1 MB; all orders of both types
// together at most about 3.3 MB, and only the orders in use are built).
constexpr int kKeptOrders = 16;
template <typename T>
std::atomic<typename Kind<T>::Spec*> kept_specs[kKeptOrders + 1];

// The kept specs go back when the library is unloaded (and at exit), so
// that loading it again and again does not pile them up.
template <typename T>
void retire_kept_specs() {
  for (auto& slot : kept_specs<T>) {
    if (typename Kind<T>::Spec* spec = slot.exchange(nullptr, std::memory_order_acq_rel)) Kind<T>::retire(spec);
  }
}
struct KeptSpecsRelease {
  ~KeptSpecsRelease() {
    retire_kept_specs<float>();
    retire_kept_specs<double>();
  }
};
const KeptSpecsRelease kept_specs_release;

// The spec of `order`: the kept one, or built now (kept when the order is
// small enough and the thread rounds to nearest; owned by the caller
// otherwise, `owned` then true). A failure of the construction is returned
// with nothing built or kept.
//
// The tables of a spec are rounded as the thread that builds them rounds, so
// only a thread that rounds to nearest builds or uses a kept spec: a call
// under another rounding builds and retires a spec of its own, as it would
// if no spec were kept, and no call's result depends on the rounding of an
// earlier one.
template <typename T>
int32_t spec_of_order(int order, typename Kind<T>::Spec** spec, bool* owned) {
  using Spec = typename Kind<T>::Spec;
  *owned = false;
  const bool keeps = order >= 0 && order <= kKeptOrders && qor_fp::rounds_to_nearest();
  std::atomic<Spec*>* slot = keeps ? &kept_specs<T>[order] : nullptr;
  if (slot != nullptr) {
    *spec = slot->load(std::memory_order_acquire);
    if (*spec != nullptr) return SIGP_STATUS_OK;
  }
  Spec* made = nullptr;
  const int32_t status = Kind<T>::init(&made, order);
  if (status != SIGP_STATUS_OK) return status;
  if (slot == nullptr) {
    *spec = made;
    *owned = true;
    return SIGP_STATUS_OK;
  }
  Spec* expected = nullptr;
  if (slot->compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    *spec = made;
  } else {
    Kind<T>::retire(made);
    *spec = expected;
  }
  return SIGP_STATUS_OK;
}

inline int smallest_order(int64_t at_least) {
  int p = 0;
  while ((int64_t{1} << p) < at_least) ++p;
  return p;
}

}  // namespace

// The spec of order p and one scratch block of two transform arrays of 2^p
// values followed by the spec's work buffer.
template <typename T>
int32_t SigpConvolution<T>::acquire(int order) {
  using Spec = typename Kind<T>::Spec;
  Spec* made_spec = nullptr;
  bool owned = false;
  const int32_t made = spec_of_order<T>(order, &made_spec, &owned);
  if (made != SIGP_STATUS_OK) return made;
  spec_ = made_spec;
  owns_spec_ = owned;
  int32_t work_bytes = 0;
  const int32_t sized = Kind<T>::buffer(made_spec, &work_bytes);
  if (sized != SIGP_STATUS_OK) return sized;
  const int64_t work_values = (work_bytes + int64_t{sizeof(T)} - 1) / int64_t{sizeof(T)};
  const int64_t values = 2 * (int64_t{1} << order) + work_values;
  // The typed allocator refuses blocks whose byte size does not fit an i32.
  if (values > INT32_MAX) return SIGP_STATUS_MEMALLOC;
  block_ = memory_.take<T>(values);
  if (block_ == nullptr) return SIGP_STATUS_MEMALLOC;
  work_ = work_bytes > 0 ? block_ + 2 * (int64_t{1} << order) : nullptr;
  return SIGP_STATUS_OK;
}

template <typename T>
void SigpConvolution<T>::release() {
  kept_memory_.release();
  product_ = nullptr;
  memory_.release();
  if (spec_ != nullptr && owns_spec_) Kind<T>::retire(static_cast<typename Kind<T>::Spec*>(spec_));
  block_ = nullptr;
  spec_ = nullptr;
  owns_spec_ = false;
  work_ = nullptr;
}

template <typename T>
SigpConvolution<T>::~SigpConvolution() {
  release();
}

// With x the longer input (L) and h the shorter (S): direct, one transform
// of the whole result, or overlap-save with h as the filter.
template <typename T>
int32_t SigpConvolution<T>::prepare(int32_t na, int32_t nb) {
  if (na < 1 || nb < 1) return SIGP_STATUS_BADSIZE;
  release();
  na_ = na;
  nb_ = nb;
  long_ = na >= nb ? na : nb;
  short_ = na >= nb ? nb : na;
  const int64_t N = long_ + short_ - 1;
  if (N < 512 || short_ < 64) {
    method_ = Method::direct_sum;
    return SIGP_STATUS_OK;
  }
  if (long_ < 3 * short_) {
    method_ = Method::one_transform;
    order_ = smallest_order(N);
  } else {
    method_ = Method::overlap_save;
    order_ = smallest_order(2 * short_) + 1;
  }
  return acquire(order_);
}

template <typename T>
int32_t SigpConvolution<T>::run(const T* a, const T* b, T* dst) {
  using K = Kind<T>;
  if (a == nullptr || b == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  if (na_ < 1) return SIGP_STATUS_BADSIZE;  // not prepared
  const T* x = na_ >= nb_ ? a : b;
  const T* h = na_ >= nb_ ? b : a;
  const int64_t L = long_, S = short_, N = L + S - 1;

  if (method_ == Method::direct_sum) {
    if (L < 4096) {
      zero_span(dst, N);
      direct<typename K::Lanes>(x, L, h, S, dst);
      return SIGP_STATUS_OK;
    }
    zero_span(dst, S - 1);
    T* out = dst;
    for (int64_t done = 0; done < L;) {
      const int64_t B = L - done < 4096 ? L - done : 4096;
      zero_span(out + S - 1, B);
      direct<typename K::Lanes>(x + done, B, h, S, out);
      done += B;
      out += B;
    }
    return SIGP_STATUS_OK;
  }

  product_ = nullptr;  // the kept spectra in the block are overwritten below
  if (method_ == Method::one_transform) {
    const int64_t P = int64_t{1} << order_;
    T* X = block_;
    T* H = block_ + P;
    int32_t status = padded_forward(x, L, X);
    if (status == SIGP_STATUS_OK) status = padded_product_inverse(X, h, S, H);
    if (status != SIGP_STATUS_OK) return status;
    copy_span(H, dst, N);
    return status;
  }

  return overlap_save(x, h, dst);
}

// Overlap-save with h as the filter, a routine of its own so that the
// direct sums of run keep their compiled form.
template <typename T>
int32_t SigpConvolution<T>::overlap_save(const T* x, const T* h, T* dst) {
  using K = Kind<T>;
  const int64_t L = long_, S = short_, N = L + S - 1;
  const int64_t M = int64_t{1} << order_, D = M - S + 1;
  T* H = block_;
  T* X = block_ + M;
  int32_t status = padded_forward(h, S, H);
  if (status != SIGP_STATUS_OK) return status;
  // Block t yields the outputs from pos = t D on, from the segment of x that
  // starts S - 1 values before it (at 0 for the first block). The inverse
  // transform of block t goes straight into dst: it fills the M values from
  // pos - (S - 1) on (from 0 for the first block), of which S - 1 are not
  // outputs of the block: the first S - 1, spoiled by the wrap-around, belong
  // to block t - 1, and the last S - 1 of the first block to block 1. So the
  // blocks after the first go in runs of consecutive blocks, each run from
  // its last block back to its second, every block writing the spoiled
  // values of the one after it, which comes later and writes them again; the
  // first block of a run, and the last block of the result, which may end
  // early or leave no room for the values past its outputs, go through X and
  // a copy of their outputs alone. A run spans up to kRunBytes of dst, so the
  // runs go forward through x and dst while the blocks of one run stay in
  // cache. The first block goes straight into dst when dst holds its M
  // values, before block 1, which writes its last S - 1 again.
  constexpr int64_t kRunBytes = int64_t{1} << 18;
  const int64_t blocks = (N + D - 1) / D;
  const int64_t run = kRunBytes / (D * int64_t{sizeof(T)}) > 2 ? kRunBytes / (D * int64_t{sizeof(T)}) : 2;
  const typename K::Spec* spec = static_cast<const typename K::Spec*>(spec_);
  const auto straight = [&](int64_t t) {
    const int64_t from = t == 0 ? 0 : t * D - (S - 1);
    const int64_t available = t == 0 ? (L < D ? L : D) : (L - from < M ? L - from : M);
    return K::padded_product_inverse_to(H, x + from, available, X, dst + from, spec, work_);
  };
  const auto through_copy = [&](int64_t t) {
    const int64_t pos = t * D;
    const int64_t overlap = t == 0 ? 0 : S - 1;
    const int64_t from = pos - overlap;
    const int64_t available = L - from < overlap + D ? L - from : overlap + D;
    const int32_t done = padded_product_inverse(H, x + from, available, X);
    if (done == SIGP_STATUS_OK) copy_span(X + overlap, dst + pos, N - pos < D ? N - pos : D);
    return done;
  };
  status = N >= M ? straight(0) : through_copy(0);
  for (int64_t first = 1; first < blocks && status == SIGP_STATUS_OK; first += run) {
    const int64_t last = first + run - 1 < blocks - 1 ? first + run - 1 : blocks - 1;
    for (int64_t t = last; t > first && status == SIGP_STATUS_OK; --t) {
      status = t < blocks - 1 ? straight(t) : through_copy(t);
    }
    if (status == SIGP_STATUS_OK) status = through_copy(first);
  }
  return status;
}

// dst = the first `count` values of src (none when count < 1), zero-padded
// to the transform length and transformed forward: where the engine can,
// it reads the operand straight into its first pass instead of a padded
// copy in dst.
template <typename T>
int32_t SigpConvolution<T>::padded_forward(const T* src, int64_t count, T* dst) {
  using K = Kind<T>;
  return K::forward_padded(src, count > 0 ? count : 0, dst, static_cast<const typename K::Spec*>(spec_), work_);
}

// dst = the inverse transform of the product of the packed spectrum
// `spectrum` with the spectrum padded_forward(src, count) would leave in dst.
template <typename T>
int32_t SigpConvolution<T>::padded_product_inverse(const T* spectrum, const T* src, int64_t count, T* dst) {
  using K = Kind<T>;
  return K::padded_product_inverse(spectrum, src, count > 0 ? count : 0, dst,
                                   static_cast<const typename K::Spec*>(spec_), work_);
}

// The spectra of the one-transform method: the longer operands' in the
// first transform array of the block and the kept block, the shorter ones'
// in the second array and the kept block, then the product array. Each is
// the zero-padded operand transformed in place, as run transforms X and H.
template <typename T>
int32_t SigpConvolution<T>::keep(const T* a0, const T* a1, const T* b0, const T* b1) {
  kept_a_[0] = a0, kept_a_[1] = a1, kept_b_[0] = b0, kept_b_[1] = b1;
  kept_memory_.release();
  product_ = nullptr;
  if (method_ != Method::one_transform) return SIGP_STATUS_OK;
  const int64_t P = int64_t{1} << order_;
  if (3 * P > INT32_MAX) return SIGP_STATUS_OK;
  T* more = kept_memory_.template take<T>(3 * P);
  if (more == nullptr) return SIGP_STATUS_OK;  // run_kept convolves each pair from the start
  const bool a_long = na_ >= nb_;
  const T* longer[2] = {a_long ? a0 : b0, a_long ? a1 : b1};
  const T* shorter[2] = {a_long ? b0 : a0, a_long ? b1 : a1};
  long_spectra_[0] = block_, long_spectra_[1] = more;
  short_spectra_[0] = block_ + P, short_spectra_[1] = more + P;
  for (int s = 0; s < 2; ++s) {
    int32_t status = padded_forward(longer[s], long_, long_spectra_[s]);
    if (status == SIGP_STATUS_OK) status = padded_forward(shorter[s], short_, short_spectra_[s]);
    if (status != SIGP_STATUS_OK) return status;
  }
  product_ = more + 2 * P;
  return SIGP_STATUS_OK;
}

template <typename T>
int32_t SigpConvolution<T>::kept_product(int i, int j) {
  using K = Kind<T>;
  const bool a_long = na_ >= nb_;
  // The product goes straight into the product array: no copy of the
  // shorter operand's spectrum first.
  return K::inverse_of_product(long_spectra_[a_long ? i : j], short_spectra_[a_long ? j : i], product_,
                               static_cast<const typename K::Spec*>(spec_), work_);
}

template <typename T>
int32_t SigpConvolution<T>::run_kept(int i, int j, T* dst) {
  if (product_ == nullptr) return run(kept_a_[i], kept_b_[j], dst);
  if (dst == nullptr) return SIGP_STATUS_NULLPTR;
  const int64_t N = long_ + short_ - 1;
  const int32_t status = kept_product(i, j);
  if (status != SIGP_STATUS_OK) return status;
  copy_span(product_, dst, N);
  return status;
}

// Without kept spectra the convolution goes through an array of its own.
template <typename T>
int32_t SigpConvolution<T>::run_kept_combined(int i, int j, T* dst, bool subtract) {
  if (dst == nullptr) return SIGP_STATUS_NULLPTR;
  const int64_t N = long_ + short_ - 1;
  SigpWorkspace own;
  const T* c = product_;
  if (product_ != nullptr) {
    const int32_t status = kept_product(i, j);
    if (status != SIGP_STATUS_OK) return status;
  } else {
    if (na_ < 1) return SIGP_STATUS_BADSIZE;  // not prepared
    T* full = own.take<T>(N);
    if (full == nullptr) return SIGP_STATUS_MEMALLOC;
    const int32_t status = run(kept_a_[i], kept_b_[j], full);
    if (status != SIGP_STATUS_OK) return status;
    c = full;
  }
  if (subtract) {
    for (int64_t m = 0; m < N; ++m) dst[m] = dst[m] - c[m];
  } else {
    for (int64_t m = 0; m < N; ++m) dst[m] = dst[m] + c[m];
  }
  return SIGP_STATUS_OK;
}

template class SigpConvolution<float>;
template class SigpConvolution<double>;

namespace {

template <typename T>
int32_t convolve(const T* a, int32_t na, const T* b, int32_t nb, T* dst) {
  if (a == nullptr || b == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  SigpConvolution<T> convolution;
  const int32_t prepared = convolution.prepare(na, nb);
  if (prepared != SIGP_STATUS_OK) return prepared;
  return convolution.run(a, b, dst);
}

}  // namespace

#define SIGP_TWIN_CONVOLUTION(ret, name, params, call) \
  ret SIGP_NAME(name) params { return call; }
#include "sigproc/each_precision.h"

// ---- Fixed-size cyclic convolutions ----------------------------------------------------------
namespace {

// Eight outputs r = sum over j < taps of c[j] times q rotated right by
// j step places, the products added in increasing j; the vector form reads
// the rotated q from a doubled copy.
template <int kTaps, int kStep>
inline void rotated_sums(const float* c, const float* q, float* r) {
  alignas(16) float twice[16];
  for (int i = 0; i < 16; ++i) twice[i] = q[i % 8];
  __m128 low = _mm_mul_ps(_mm_set1_ps(c[0]), _mm_loadu_ps(twice + 8));
  __m128 high = _mm_mul_ps(_mm_set1_ps(c[0]), _mm_loadu_ps(twice + 12));
  for (int j = 1; j < kTaps; ++j) {
    const __m128 cj = _mm_set1_ps(c[j]);
    low = _mm_add_ps(low, _mm_mul_ps(cj, _mm_loadu_ps(twice + 8 - kStep * j)));
    high = _mm_add_ps(high, _mm_mul_ps(cj, _mm_loadu_ps(twice + 12 - kStep * j)));
  }
  _mm_storeu_ps(r, low);
  _mm_storeu_ps(r + 4, high);
}

}  // namespace

// r[k] = sum over j = 0..7 of c[j] q[(k - j) mod 8], increasing j.
void sigp_sCyclicConv8(const float* c, const float* q, float* r) { rotated_sums<8, 1>(c, q, r); }

// Pairs: R_k = sum over j = 0..3 of c[j] Q_((k - j) mod 4), increasing j.
void sigp_sCyclicConv4Pairs(const float* c, const float* q, float* r) { rotated_sums<4, 2>(c, q, r); }

// 32-bit sums of the eight products (wrapping as 32-bit lanes do), then a
// shift (right by scale > 0, arithmetic, at most 31 places; left by -scale,
// zero from 32 places), then saturation to the 16-bit range.
void sigp_wCyclicConv8Scaled(const int16_t* c, const int16_t* q, int16_t* r, int32_t scale) {
  int16_t out[8];
  for (int k = 0; k < 8; ++k) {
    uint32_t sum = 0;
    for (int j = 0; j < 8; ++j) {
      sum += static_cast<uint32_t>(int32_t{c[j]} * int32_t{q[(k - j + 8) % 8]});
    }
    int32_t value = static_cast<int32_t>(sum);
    if (scale > 0) {
      value >>= scale > 31 ? 31 : scale;
    } else if (scale < 0) {
      value = scale <= -32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value) << -scale);
    }
    out[k] = static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
  }
  for (int k = 0; k < 8; ++k) r[k] = out[k];
}
