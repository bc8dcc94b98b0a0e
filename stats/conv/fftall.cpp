// FFT-based convolution and correlation in 1 to 7 dimensions, for every type
// pair, through sibling Fourier descriptors.
//
// The full linear result comes from one block pair that covers both
// operands, read straight from its transform array, or, in one and two
// dimensions when one operand is much longer than the other along some
// dimension, as the sum of the results of block pairs (overlap-add) in a work
// array F (dimension 0 contiguous). A block pair is zero-padded to the
// transform lengths, transformed forward, multiplied pointwise, transformed
// back with the scale 1/P and added into F. The block pairs of one call share their transform arrays and
// one descriptor per transform shape, made at the shape's first use and
// released when the call ends; in one dimension, long runs of full blocks on
// short transforms go through one more descriptor of many transforms at a
// time. Correlation is the convolution of x
// reversed in every dimension, read from F at a shifted origin. Complex data
// use complex transforms; real data use real transforms in one and two
// dimensions (the spectrum in FFTW's r2c layout, P0/2 + 1 complex values
// along dimension 0) and complex ones in three to seven. Every Fourier status
// is tested; a failure releases the descriptors and the work arrays and
// returns -2800 without touching z.
#include <cstring>
#include <type_traits>

#include "platform/platform.h"
#include "stats/conv/conv_internal.h"
#include "stats/conv/simd.h"

namespace qor_conv {

const FourierCalls kFrontEndCalls = {
    qor_serv_trox_create,          qor_serv_trox_set_value,        qor_serv_trox_commit,
    qor_serv_trox_error_class,     qor_serv_trox_compute_forward, qor_serv_trox_compute_backward,
    qor_serv_trox_free,
};
const FourierCalls* fourier_calls = &kFrontEndCalls;

}  // namespace qor_conv

namespace {

using namespace qor_conv;

template <typename Real>
using ComplexOf = std::conditional_t<std::is_same_v<Real, float>, ComplexFloat, ComplexDouble>;

template <typename Data>
inline constexpr bool kComplexData =
    std::is_same_v<Data, ComplexFloat> || std::is_same_v<Data, ComplexDouble>;

// The elements of F: complex for complex data, real for real data.
template <typename Data, typename Real>
using FullOf = std::conditional_t<kComplexData<Data>, ComplexOf<Real>, Real>;

inline constexpr int32_t kParameterPlacement = 11;
inline constexpr int32_t kParameterConjugateStorage = 21;
inline constexpr int32_t kParameterPackedFormat = 10;
inline constexpr int32_t kParameterBackwardScale = 5;
inline constexpr int32_t kParameterTransformCount = 7;
inline constexpr int32_t kNotInPlace = 44;
inline constexpr int32_t kComplexComplexStorage = 57;
inline constexpr int32_t kComplexComplexFormat = 39;

// One element of an operand as it enters a transform array.
template <typename Out, typename In>
inline Out enter(const In& v) {
  if constexpr (kComplexData<Out> && kComplexData<In>) {
    return widen<Out>(v);
  } else if constexpr (kComplexData<Out>) {
    using Real = decltype(Out{}.re);
    return Out{static_cast<Real>(v), Real(0)};
  } else {
    return static_cast<Out>(v);
  }
}

// The value a transform array holds for F: the whole complex value for
// complex data, the real part for real data.
template <typename Full, typename T>
inline Full leave(const T& v) {
  if constexpr (kComplexData<Full> || !kComplexData<T>) {
    return v;
  } else {
    return v.re;
  }
}

// A walk over a box of counts[0..dims-1], dimension 0 fastest, calling
// visit(run of dimension 0, position of the run in every other dimension)
// with the indices of dimensions 1 and up. The odometer of every routine
// below.
template <typename Visit>
void for_each_row(int32_t dims, const int64_t* counts, Visit&& visit) {
  int64_t index[kMaxDims] = {};
  for (int32_t d = 0; d < dims; ++d)
    if (counts[d] < 1) return;
  for (;;) {
    visit(index);
    int32_t d = 1;
    while (d < dims && ++index[d] == counts[d]) index[d++] = 0;
    if (d >= dims) return;
  }
}

// Gathers the block of an operand into a zeroed padded array:
// dst[sum of i_d Sp_d] = logical element off_d + i_d (reversed: shape_d - 1
// - off_d - i_d) in every dimension, read by the stride rule.
template <typename Out, typename In>
void load_block(int32_t dims, Out* dst, const int64_t* sp, const In* src, const int32_t* shape,
                const int32_t* stride, const int64_t* off, const int64_t* count, bool reverse) {
  const In* first = src;
  int64_t step[kMaxDims];
  for (int32_t d = 0; d < dims; ++d) {
    const int64_t m0 = reverse ? shape[d] - 1 - off[d] : off[d];
    first += origin_offset(shape[d], stride[d]) + m0 * stride[d];
    step[d] = reverse ? -int64_t{stride[d]} : int64_t{stride[d]};
  }
  for_each_row(dims, count, [&](const int64_t* index) {
    const In* from = first;
    Out* to = dst;
    for (int32_t d = 1; d < dims; ++d) {
      from += index[d] * step[d];
      to += index[d] * sp[d];
    }
    if (step[0] == 1)
      for (int64_t i = 0; i < count[0]; ++i) to[i] = enter<Out>(from[i]);
    else
      for (int64_t i = 0; i < count[0]; ++i) to[i] = enter<Out>(from[i * step[0]]);
  });
}

// F at outoff + i receives (mode 1) or is increased by the transform array
// at i, for i_d < blen_d.
template <typename Full, typename T>
void place_block(int32_t dims, const T* src, const int64_t* sp, Full* f, const int64_t* s,
                 const int64_t* outoff, const int64_t* blen, bool add_to) {
  Full* base = f;
  for (int32_t d = 0; d < dims; ++d) base += outoff[d] * s[d];
  for_each_row(dims, blen, [&](const int64_t* index) {
    const T* from = src;
    Full* to = base;
    for (int32_t d = 1; d < dims; ++d) {
      from += index[d] * sp[d];
      to += index[d] * s[d];
    }
    if (add_to)
      for (int64_t i = 0; i < blen[0]; ++i) to[i] = add(to[i], leave<Full>(from[i]));
    else
      for (int64_t i = 0; i < blen[0]; ++i) to[i] = leave<Full>(from[i]);
  });
}

// C = A B pointwise over n complex values, without conjugation; C may be A
// or B.
void multiply_spectra(const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* c, int64_t n) {
  int64_t k = 0;
  for (; k + 2 <= n; k += 2)
    _mm_storeu_ps(&c[k].re, multiply_pairs(_mm_loadu_ps(&a[k].re), _mm_loadu_ps(&b[k].re)));
  for (; k < n; ++k) c[k] = mul(a[k], b[k]);
}
void multiply_spectra(const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* c,
                      int64_t n) {
  for (int64_t k = 0; k < n; ++k)
    _mm_storeu_pd(&c[k].re, multiply(_mm_loadu_pd(&a[k].re), _mm_loadu_pd(&b[k].re)));
}

// Transform length along one dimension of a block result of blen values:
// powers of two in one and two dimensions, multiples of 4 in three, of 2 in
// four, the length itself in five to seven.
inline int64_t transform_length(int32_t dims, int64_t blen) {
  if (dims <= 2) {
    int64_t p = 1;
    while (p < blen) p <<= 1;
    return p;
  }
  if (dims == 3) return (blen + 3) / 4 * 4;
  if (dims == 4) return (blen + 1) / 2 * 2;
  return blen;
}

// Transform arrays and F of many megabytes are fresh memory on every call,
// first touched by their zeroing: the platform layer asks for huge pages
// over the large ones.
inline void advise_huge_pages(void* block, uint64_t bytes) { platform_advise_huge_pages(block, bytes); }

// What the block pairs of one call share: one committed descriptor per
// transform shape (a blocked dimension has two at most, the full blocks' and
// the last block's, so two dimensions have four), the transform arrays,
// taken at the first block pair's size, which no later pair exceeds, and,
// per shape, the spectrum of the operand that no dimension cuts, when there
// is one: that operand enters every block pair whole, so its forward
// transform at a shape is the same in every pair of that shape and is made
// once. The descriptors are released, each once, when the call ends or
// fails, before the arrays.
// Creates, configures and commits a descriptor of `transforms` transforms of
// the lengths lp (dimension 0 first): the real form out of place with the
// complex-complex spectrum storage, the backward scale 1/points, and the
// transform count when there is more than one. False when a Fourier call
// fails; a created descriptor is left in *handle for its owner to release.
template <typename Real>
bool make_descriptor(FourierDescriptor** handle, int32_t dims, const int64_t* lp, int64_t points,
                     bool real_form, int64_t transforms) {
  const FourierCalls& calls = *fourier_calls;
  auto fine = [&](int64_t status) { return calls.error_class(status, 0) != 0; };
  constexpr int32_t precision = std::is_same_v<Real, float> ? kFourierSingle : kFourierDouble;
  const int32_t domain = real_form ? kFourierReal : kFourierComplex;
  int64_t lengths[kMaxDims];
  for (int32_t d = 0; d < dims; ++d) lengths[d] = lp[dims - 1 - d];
  bool good = dims == 1 ? fine(calls.create(handle, precision, domain, int64_t{1}, lp[0]))
                        : fine(calls.create(handle, precision, domain, int64_t{dims}, lengths));
  if (good && real_form)
    good = fine(calls.set_value(*handle, kParameterPlacement, kNotInPlace)) &&
           fine(calls.set_value(*handle, kParameterConjugateStorage, kComplexComplexStorage)) &&
           fine(calls.set_value(*handle, kParameterPackedFormat, kComplexComplexFormat));
  good = good && fine(calls.set_value(*handle, kParameterBackwardScale,
                                      1.0 / static_cast<double>(static_cast<uint64_t>(points))));
  if (transforms > 1) good = good && fine(calls.set_value(*handle, kParameterTransformCount, transforms));
  return good && fine(calls.commit(*handle));
}

template <typename Real>
class BlockShare {
 public:
  using Complex = ComplexOf<Real>;

  // One transform shape of the call: its descriptor and the whole operand's
  // spectrum at that shape (null until made).
  struct Shape {
    int64_t lp[kMaxDims];
    FourierDescriptor* handle = nullptr;
    Complex* spectrum = nullptr;
  };

  BlockShare() = default;
  BlockShare(const BlockShare&) = delete;
  BlockShare& operator=(const BlockShare&) = delete;
  ~BlockShare() {
    for (int i = 0; i < count_; ++i)
      if (shapes_[i].handle != nullptr) fourier_calls->free(&shapes_[i].handle);
  }

  // The arrays for a transform of `points` points: a and b of complex
  // values, and in the real form xr and yr of real ones. False when they
  // cannot be had. They are one block, each array starting on a 64-byte
  // boundary of it: together they reach the size at which a block is a
  // mapping of its own and takes the huge-page advice sooner than each
  // array would alone.
  bool arrays(int64_t points, bool real_form) {
    if (a_ == nullptr) {
      const uint64_t count = static_cast<uint64_t>(points);
      uint64_t complex_bytes = 0, real_bytes = 0, total = 0;
      if (__builtin_mul_overflow(count, sizeof(Complex), &complex_bytes) ||
          __builtin_mul_overflow(count, sizeof(Real), &real_bytes))
        return false;
      complex_bytes = padded(complex_bytes);
      real_bytes = real_form ? padded(real_bytes) : 0;
      if (complex_bytes == 0 || (real_form && real_bytes == 0) ||
          __builtin_add_overflow(complex_bytes, real_bytes, &total) ||
          __builtin_mul_overflow(total, uint64_t{2}, &total))
        return false;
      auto* block = static_cast<unsigned char*>(work_.take(total, 1));
      if (block == nullptr) return false;
      advise_huge_pages(block, total);
      a_ = reinterpret_cast<Complex*>(block);
      b_ = reinterpret_cast<Complex*>(block + complex_bytes);
      if (real_form) {
        xr_ = reinterpret_cast<Real*>(block + 2 * complex_bytes);
        yr_ = reinterpret_cast<Real*>(block + 2 * complex_bytes + real_bytes);
      }
      capacity_ = points;
    }
    return points <= capacity_;
  }
  Complex* a() const { return a_; }
  Complex* b() const { return b_; }
  Real* xr() const { return xr_; }
  Real* yr() const { return yr_; }

  // An array of `points` complex values for a shape's spectrum; null when it
  // cannot be had. Released with the other arrays.
  Complex* spectrum_array(int64_t points) { return work_.take<Complex>(points); }

  // The shape of the transform lengths lp (dimension 0 first) with its
  // committed descriptor, made at the shape's first use: created, configured
  // with the backward scale 1/points, committed. Null when a Fourier call
  // fails; the descriptor, when one was created, is released with the
  // others.
  Shape* shape(int32_t dims, const int64_t* lp, int64_t points, bool real_form) {
    for (int i = 0; i < count_; ++i)
      if (same_lengths(dims, shapes_[i].lp, lp)) return &shapes_[i];
    if (count_ == kShapes) return nullptr;
    Shape& shape = shapes_[count_++];
    for (int32_t d = 0; d < dims; ++d) shape.lp[d] = lp[d];

    return make_descriptor<Real>(&shape.handle, dims, lp, points, real_form, 1) ? &shape : nullptr;
  }

  // Releases every descriptor; false when a release reports a failure.
  bool release() {
    bool good = true;
    for (int i = 0; i < count_; ++i) {
      if (shapes_[i].handle == nullptr) continue;
      const int64_t released = fourier_calls->free(&shapes_[i].handle);
      good = good && fourier_calls->error_class(released, 0) != 0;
    }
    count_ = 0;
    return good;
  }

 private:
  static constexpr int kShapes = 4;
  // `bytes` rounded up to a multiple of 64; 0 when that overflows.
  static uint64_t padded(uint64_t bytes) {
    return bytes > UINT64_MAX - 63 ? 0 : (bytes + 63) & ~uint64_t{63};
  }
  static bool same_lengths(int32_t dims, const int64_t* a, const int64_t* b) {
    for (int32_t d = 0; d < dims; ++d)
      if (a[d] != b[d]) return false;
    return true;
  }

  // Declared first: released after the descriptors. The block of a, b, xr
  // and yr, and one spectrum per shape.
  qor_service::WorkMemory<1, qor_service::kQorBlocks, 1 + kShapes> work_;
  Complex* a_ = nullptr;
  Complex* b_ = nullptr;
  Real* xr_ = nullptr;
  Real* yr_ = nullptr;
  int64_t capacity_ = 0;
  Shape shapes_[kShapes];
  int count_ = 0;
};

// The operand, if any, that enters every block pair of a call whole.
enum class Whole { none, x, y };

// One block pair: convolves the x block (xoff, xcount; reversed when asked)
// with the y block (yoff, ycount) and copies (mode 1) or adds (mode 2) its
// blen values into F at outoff, with the arrays and descriptors of the call;
// mode 0 leaves the result in the share's arrays (b, or yr in the real form)
// for the caller to read. With an operand whole (its block the whole operand
// in every pair), that operand's spectrum is made at the shape's first pair
// and reused; mode 0 then does not occur. Returns 0, -2001 or -2800.
template <typename Data, typename Real>
int32_t block_convolve(BlockShare<Real>& share, int32_t dims, const Data* x,
                       const int32_t* xshape, const int32_t* xstride, const int64_t* xoff,
                       const int64_t* xcount, const Data* y, const int32_t* yshape,
                       const int32_t* ystride, const int64_t* yoff, const int64_t* ycount,
                       FullOf<Data, Real>* f, const int64_t* s, const int64_t* outoff,
                       const int64_t* blen, int32_t reverse, int32_t mode,
                       Whole whole = Whole::none) {
  using Complex = ComplexOf<Real>;
  constexpr bool kRealForm = !kComplexData<Data>;
  const bool real_form = kRealForm && dims <= 2;

  int64_t lp[kMaxDims], sp[kMaxDims], points = 1;
  for (int32_t d = 0; d < dims; ++d) {
    lp[d] = transform_length(dims, blen[d]);
    sp[d] = points;
    if (__builtin_mul_overflow(points, lp[d], &points)) return JOX_CC_STATUS_NOMEM;
  }
  if (!share.arrays(points, real_form)) return JOX_CC_STATUS_NOMEM;
  Complex* a = share.a();
  Complex* b = share.b();
  Real* xr = share.xr();
  Real* yr = share.yr();

  // Zeroes the transform input of one operand's block and gathers the block
  // into it: the real array in the real form, the complex one otherwise.
  auto load = [&](bool of_x, Real* real_array, Complex* complex_array) {
    const Data* src = of_x ? x : y;
    const int32_t* shape = of_x ? xshape : yshape;
    const int32_t* stride = of_x ? xstride : ystride;
    const int64_t* off = of_x ? xoff : yoff;
    const int64_t* count = of_x ? xcount : ycount;
    const bool reversed = of_x && reverse != 0;
    if constexpr (kRealForm) {
      if (real_form) {
        std::memset(real_array, 0, sizeof(Real) * static_cast<size_t>(points));
        load_block(dims, real_array, sp, src, shape, stride, off, count, reversed);
        return;
      }
    }
    std::memset(complex_array, 0, sizeof(Complex) * static_cast<size_t>(points));
    load_block(dims, complex_array, sp, src, shape, stride, off, count, reversed);
  };

  auto* shape = share.shape(dims, lp, points, real_form);
  if (shape == nullptr) return JOX_CC_STATUS_FFTFAILED;
  FourierDescriptor* handle = shape->handle;
  const FourierCalls& calls = *fourier_calls;
  auto fine = [&](int64_t status) { return calls.error_class(status, 0) != 0; };
  // The forward transform of an operand's loaded block: from its real array
  // into `spectrum` in the real form, in place otherwise.
  auto forward = [&](Real* real_array, Complex* spectrum) {
    return real_form ? fine(calls.compute_forward(handle, real_array, spectrum))
                     : fine(calls.compute_forward(handle, spectrum));
  };
  // The real forward transform writes P0/2 + 1 complex values along
  // dimension 0; only those are multiplied.
  const int64_t written = real_form ? points / lp[0] * (lp[0] / 2 + 1) : points;

  // The product goes into the array of the block that is transformed in this
  // pair (b when x is whole or neither is, a when y is whole); it is always
  // the x spectrum times the y spectrum.
  Complex* product = b;
  if (whole == Whole::none) {
    load(true, xr, a);
    load(false, yr, b);
    if (!forward(xr, a) || !forward(yr, b)) return JOX_CC_STATUS_FFTFAILED;
    multiply_spectra(a, b, b, written);
  } else {
    const bool x_whole = whole == Whole::x;
    if (shape->spectrum == nullptr) {
      Complex* spectrum = share.spectrum_array(points);
      if (spectrum == nullptr) return JOX_CC_STATUS_NOMEM;
      load(x_whole, x_whole ? xr : yr, spectrum);
      if (!forward(x_whole ? xr : yr, spectrum)) return JOX_CC_STATUS_FFTFAILED;
      shape->spectrum = spectrum;
    }
    if (x_whole) {
      load(false, yr, b);
      if (!forward(yr, b)) return JOX_CC_STATUS_FFTFAILED;
      multiply_spectra(shape->spectrum, b, b, written);
    } else {
      load(true, xr, a);
      if (!forward(xr, a)) return JOX_CC_STATUS_FFTFAILED;
      multiply_spectra(a, shape->spectrum, a, written);
      product = a;
    }
  }
  const bool good = fine(real_form ? calls.compute_backward(handle, product, yr)
                                   : calls.compute_backward(handle, product));
  if (!good) return JOX_CC_STATUS_FFTFAILED;
  if (mode == 0) return JOX_CC_STATUS_OK;
  if constexpr (kRealForm) {
    if (real_form) place_block(dims, yr, sp, f, s, outoff, blen, mode != 1);
  }
  if (!real_form) place_block(dims, product, sp, f, s, outoff, blen, mode != 1);
  return JOX_CC_STATUS_OK;
}

// How many full one-dimensional blocks of transform length lp go through
// one descriptor of that many transforms, or 0 when they run one at a time.
// A short transform costs little more than the calls around it, so those
// are batched: some 8192 points per batch. The real transforms of every
// length and the complex ones of up to 32 points compute each transform of
// a batch exactly as they compute it alone; longer complex ones do not, and
// longer transforms gain nothing from it.
inline int64_t line_batch(int64_t lp, bool real_form) {
  if (lp > (real_form ? 256 : 32)) return 0;
  const int64_t batch = 8192 / lp;
  return batch < 64 ? 64 : batch > 512 ? 512 : batch;
}

// A descriptor of `transforms` one-dimensional transforms of lp points, laid
// out one after the other, configured as the share's descriptor of lp
// points is; released when the holder goes.
class LineBatch {
 public:
  LineBatch() = default;
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;
  ~LineBatch() {
    if (handle_ != nullptr) fourier_calls->free(&handle_);
  }

  // Creates, configures and commits the descriptor; false when a Fourier
  // call fails.
  template <typename Real>
  bool make(int64_t lp, int64_t transforms, bool real_form) {
    return make_descriptor<Real>(&handle_, 1, &lp, lp, real_form, transforms);
  }
  FourierDescriptor* handle() const { return handle_; }

  // Releases the descriptor; false when the release reports a failure.
  bool release() {
    if (handle_ == nullptr) return true;
    return fourier_calls->error_class(fourier_calls->free(&handle_), 0) != 0;
  }

 private:
  FourierDescriptor* handle_ = nullptr;
};

// a + b with the first operand of the sum (of two NaNs, the one whose NaN,
// quieted, is the result) fixed: a when kFirstA, b otherwise. Written out,
// since the compiler may swap the operands of a sum.
template <bool kFirstA>
inline __m128d add_ordered(__m128d a, __m128d b) {
  if constexpr (kFirstA) {
    asm("addpd %1, %0" : "+x"(a) : "x"(b));
    return a;
  } else {
    asm("addpd %1, %0" : "+x"(b) : "x"(a));
    return b;
  }
}
template <bool kFirstA>
inline __m128 add_ordered(__m128 a, __m128 b) {
  if constexpr (kFirstA) {
    asm("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
  } else {
    asm("addps %1, %0" : "+x"(b) : "x"(a));
    return b;
  }
}
template <bool kFirstA>
inline double add_ordered(double a, double b) {
  if constexpr (kFirstA) {
    asm("addsd %1, %0" : "+x"(a) : "x"(b));
    return a;
  } else {
    asm("addsd %1, %0" : "+x"(b) : "x"(a));
    return b;
  }
}
template <bool kFirstA>
inline float add_ordered(float a, float b) {
  if constexpr (kFirstA) {
    asm("addss %1, %0" : "+x"(a) : "x"(b));
    return a;
  } else {
    asm("addss %1, %0" : "+x"(b) : "x"(a));
    return b;
  }
}
inline __m128d load_numbers(const double* p) { return _mm_loadu_pd(p); }
inline __m128 load_numbers(const float* p) { return _mm_loadu_ps(p); }
inline void store_numbers(double* p, __m128d v) { _mm_storeu_pd(p, v); }
inline void store_numbers(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// to[i] = to[i] + a[i], or (to[i] + a[i]) + b[i] when b is given, over n
// numbers, F's value (to, then the first sum) the first operand of each sum
// when kFFirst: whole registers, then one number at a time.
template <bool kFFirst, typename Real>
void add_into(Real* to, const Real* a, const Real* b, int64_t n) {
  constexpr int64_t kLanes = 16 / sizeof(Real);
  int64_t i = 0;
  if (b == nullptr) {
    for (; i + kLanes <= n; i += kLanes)
      store_numbers(to + i, add_ordered<kFFirst>(load_numbers(to + i), load_numbers(a + i)));
    for (; i < n; ++i) to[i] = add_ordered<kFFirst>(to[i], a[i]);
  } else {
    for (; i + kLanes <= n; i += kLanes)
      store_numbers(to + i, add_ordered<kFFirst>(add_ordered<kFFirst>(load_numbers(to + i),
                                                                      load_numbers(a + i)),
                                                 load_numbers(b + i)));
    for (; i < n; ++i) to[i] = add_ordered<kFFirst>(add_ordered<kFFirst>(to[i], a[i]), b[i]);
  }
}

// Adds the results of `blocks` consecutive one-dimensional blocks into F:
// block j's blen values (at result + j distance) go to f + j count + i. The
// last blen - count values of a block meet the first ones of the next block
// there; since count > blen - count, no value meets more than two blocks.
// Each value of F is read and written once, as (F + block j's value) +
// block j + 1's value: the same sums in the same order as adding the blocks
// in turn, without loading values stored a moment before (a wide load over
// parts of two earlier stores waits for both to retire). A lone block is
// added in one sweep. Values and F hold `parts` numbers each (1 real, 2
// complex); kFFirst as for add_into. Kept out of line: the routines that
// call it stay as they are compiled without it.
template <bool kFFirst, typename Real>
[[gnu::noinline]] void add_line_results(Real* f, const Real* result, int64_t distance,
                                        int64_t blocks, int64_t count, int64_t blen,
                                        int64_t parts) {
  const Real* none = nullptr;
  if (blocks < 1) return;
  const int64_t overlap = blen - count;
  if (blocks == 1 || overlap < 0 || overlap > count) {
    for (int64_t j = 0; j < blocks; ++j)
      add_into<kFFirst>(f + j * count * parts, result + j * distance * parts, none, blen * parts);
    return;
  }
  for (int64_t j = 0; j < blocks; ++j) {
    Real* to = f + j * count * parts;
    const Real* from = result + j * distance * parts;
    int64_t i = 0;
    if (j > 0) {
      add_into<kFFirst>(to, from - (distance - count) * parts, from, overlap * parts);
      i = overlap * parts;
    }
    add_into<kFFirst>(to + i, from + i, none, count * parts - i);
  }
  add_into<kFFirst>(f + blocks * count * parts, result + ((blocks - 1) * distance + count) * parts,
                    none, overlap * parts);
}

// Each of `blocks` spectra of n complex values, `distance` apart from
// block, times the spectrum `whole`, in place, as multiply_spectra computes
// it: A B with A the whole spectrum when whole_first, the block's otherwise.
// The double form is written out so that the operands of each instruction
// stay in one order (of two NaN operands the result keeps the first's):
// re-parts product with the duplicated real part of A first, im-parts
// product with the swapped B first, their addsub with the re-parts product
// first. The float form calls multiply_spectra.
void multiply_line_blocks(const ComplexFloat* whole, ComplexFloat* block, int64_t n,
                          int64_t blocks, int64_t distance, bool whole_first) {
  for (int64_t j = 0; j < blocks; ++j) {
    ComplexFloat* c = block + j * distance;
    multiply_spectra(whole_first ? whole : c, whole_first ? c : whole, c, n);
  }
}
[[gnu::noinline]] void multiply_line_blocks(const ComplexDouble* whole, ComplexDouble* block,
                                            int64_t n, int64_t blocks, int64_t distance,
                                            bool whole_first) {
  for (int64_t j = 0; j < blocks; ++j) {
    ComplexDouble* c = block + j * distance;
    const ComplexDouble* a = whole_first ? whole : c;
    const ComplexDouble* b = whole_first ? c : whole;
    for (int64_t k = 0; k < n; ++k) {
      const __m128d u = _mm_loadu_pd(&a[k].re), v = _mm_loadu_pd(&b[k].re);
      __m128d re = _mm_unpacklo_pd(u, u);
      const __m128d im_a = _mm_unpackhi_pd(u, u);
      __m128d im = _mm_shuffle_pd(v, v, 1);
      asm("mulpd %1, %0" : "+x"(re) : "x"(v));
      asm("mulpd %1, %0" : "+x"(im) : "x"(im_a));
      asm("addsubpd %1, %0" : "+x"(re) : "x"(im));
      _mm_storeu_pd(&c[k].re, re);
    }
  }
}

// The full blocks of a one-dimensional overlap-add after the first: the
// same steps as block_convolve in add mode with the other operand whole, on
// the descriptor and the whole operand's spectrum that the first block made,
// without the set-up block_convolve repeats for every pair. `cut_x` tells
// which operand is cut; blocks first .. last - 1 (of `count` elements each,
// the k-th starting at k count) are run, short transforms in batches of
// line_batch blocks (on a descriptor and arrays of their own, made here and
// released before the return) and the rest one at a time; every block's
// values are the same either way, and each block is added into F in turn.
// Returns 0 or -2800.
template <typename Data, typename Real>
int32_t line_blocks(BlockShare<Real>& share, const Data* x, int32_t nx, int32_t xstride,
                    const Data* y, int32_t ny, int32_t ystride, bool cut_x, bool reverse,
                    int64_t count, int64_t first, int64_t last, FullOf<Data, Real>* f) {
  using Complex = ComplexOf<Real>;
  constexpr bool kRealForm = !kComplexData<Data>;
  const int64_t whole = cut_x ? ny : nx;
  const int64_t blen = count + whole - 1;
  const int64_t lp = transform_length(1, blen);
  auto* shape = share.shape(1, &lp, lp, kRealForm);
  if (shape == nullptr || shape->spectrum == nullptr) return JOX_CC_STATUS_FFTFAILED;
  const Complex* spectrum = shape->spectrum;
  const FourierCalls& calls = *fourier_calls;
  auto fine = [&](int64_t status) { return calls.error_class(status, 0) != 0; };

  // The cut operand's first element of block 0 and the step between its
  // logical elements (reversed x counts from its far end).
  const Data* src = cut_x ? x : y;
  const int64_t n = cut_x ? nx : ny;
  const int64_t stride = cut_x ? xstride : ystride;
  const bool reversed = cut_x && reverse;
  const Data* origin = src + origin_offset(static_cast<int32_t>(n), static_cast<int32_t>(stride)) +
                       (reversed ? (n - 1) * stride : 0);
  const int64_t step = reversed ? -stride : stride;
  const int64_t written = kRealForm ? lp / 2 + 1 : lp;

  // Blocks k .. k + blocks - 1 on `handle`, a descriptor of that many
  // transforms. Real data: the blocks in real_in, lp apart, their spectra in
  // spec, `written` apart, the results in result, lp apart. Complex data: the
  // blocks, their spectra and the results in place in spec, lp apart.
  auto run = [&](FourierDescriptor* handle, int64_t k, int64_t blocks, Real* real_in,
                 Complex* spec, Real* result, bool batched_run) {
    for (int64_t j = 0; j < blocks; ++j) {
      const Data* from = origin + (k + j) * count * step;
      if constexpr (kRealForm) {
        // A few values each: unit steps of the arithmetic type copied in a
        // loop of whole registers, the padding zeroed in place rather than
        // by a call.
        Real* to = real_in + j * lp;
        if (std::is_same_v<Data, Real> && step == 1)
          for (int64_t i = 0; i < count; ++i) to[i] = enter<Real>(from[i]);
        else
          for (int64_t i = 0; i < count; ++i) to[i] = enter<Real>(from[i * step]);
        for (int64_t i = count; i < lp; ++i) to[i] = Real(0);
      } else {
        Complex* to = spec + j * lp;
        for (int64_t i = 0; i < count; ++i) to[i] = enter<Complex>(from[i * step]);
        std::memset(static_cast<void*>(to + count), 0,
                    sizeof(Complex) * static_cast<size_t>(lp - count));
      }
    }
    if (kRealForm ? !fine(calls.compute_forward(handle, real_in, spec))
                  : !fine(calls.compute_forward(handle, spec)))
      return false;
    multiply_line_blocks(spectrum, spec, written, blocks, kRealForm ? written : lp, !cut_x);
    if (kRealForm ? !fine(calls.compute_backward(handle, spec, result))
                  : !fine(calls.compute_backward(handle, spec)))
      return false;
    // Of two NaNs a sum into F keeps one; which is fixed per path and type
    // pair: F's for batched blocks; for blocks one at a time the block's in
    // DD and CC, F's in the others.
    constexpr bool kOneFFirst = !(std::is_same_v<Data, double> && std::is_same_v<Real, double>) &&
                                !(std::is_same_v<Data, ComplexFloat> && std::is_same_v<Real, float>);
    if (blocks > 1 || batched_run) {
      if constexpr (kRealForm)
        add_line_results<true>(f + k * count, result, lp, blocks, count, blen, 1);
      else
        add_line_results<true>(&f[k * count].re, &spec[0].re, lp, blocks, count, blen, 2);
    } else {
      if constexpr (kRealForm)
        add_line_results<kOneFFirst>(f + k * count, result, lp, blocks, count, blen, 1);
      else
        add_line_results<kOneFFirst>(&f[k * count].re, &spec[0].re, lp, blocks, count, blen, 2);
    }
    return true;
  };

  int64_t k = first;
  const int64_t batch = line_batch(lp, kRealForm);
  if (batch > 0 && last - first >= batch) {
    // Without the arrays the blocks run one at a time.
    Workspace arrays;
    Complex* spec = arrays.take<Complex>(batch * written);
    Real* real_in = kRealForm ? arrays.take<Real>(batch * lp) : nullptr;
    Real* result = kRealForm ? arrays.take<Real>(batch * lp) : nullptr;
    if (spec != nullptr && (!kRealForm || (real_in != nullptr && result != nullptr))) {
      LineBatch batched;
      if (!batched.make<Real>(lp, batch, kRealForm)) return JOX_CC_STATUS_FFTFAILED;
      for (; last - k >= batch; k += batch)
        if (!run(batched.handle(), k, batch, real_in, spec, result, true))
          return JOX_CC_STATUS_FFTFAILED;
      if (!batched.release()) return JOX_CC_STATUS_FFTFAILED;
    }
  }
  // Real data: the block in xr or yr, its spectrum in a or b, the result in
  // yr. Complex data: the block, its spectrum and the result in place in a
  // or b.
  Complex* spec = cut_x ? share.a() : share.b();
  Real* real_in = cut_x ? share.xr() : share.yr();
  for (; k < last; ++k)
    if (!run(shape->handle, k, 1, real_in, spec, share.yr(), false))
      return JOX_CC_STATUS_FFTFAILED;
  return JOX_CC_STATUS_OK;
}

// One block pair on its own: its arrays and descriptor made and released
// within the call.
template <typename Data, typename Real>
int32_t lone_block_convolve(int32_t dims, const Data* x, const int32_t* xshape,
                            const int32_t* xstride, const int64_t* xoff, const int64_t* xcount,
                            const Data* y, const int32_t* yshape, const int32_t* ystride,
                            const int64_t* yoff, const int64_t* ycount, FullOf<Data, Real>* f,
                            const int64_t* s, const int64_t* outoff, const int64_t* blen,
                            int32_t reverse, int32_t mode) {
  BlockShare<Real> share;
  const int32_t status =
      block_convolve<Data, Real>(share, dims, x, xshape, xstride, xoff, xcount, y, yshape,
                                 ystride, yoff, ycount, f, s, outoff, blen, reverse, mode);
  if (status != JOX_CC_STATUS_OK) return status;
  return share.release() ? JOX_CC_STATUS_OK : JOX_CC_STATUS_FFTFAILED;
}

// Picks the outputs: z at k (stride rule per dimension) receives the value
// for F (leave) of the array f of strides s at first_d + k_d dec_d, the last
// dimension outermost, dimension 0 innermost. f is F itself, or the
// transform array that holds the one block pair's result.
template <typename Data, typename Full, typename Source>
void pick_outputs(int32_t dims, const Source* f, const int64_t* s, Data* z, const int32_t* zshape,
                  const int32_t* zstride, const int64_t* first, const int32_t* dec) {
  Data* zo = z;
  int64_t counts[kMaxDims];
  for (int32_t d = 0; d < dims; ++d) {
    zo += origin_offset(zshape[d], zstride[d]);
    counts[d] = zshape[d];
  }
  const Source* base = f;
  for (int32_t d = 0; d < dims; ++d) base += first[d] * s[d];
  const int64_t step0 = int64_t{dec[0]} * s[0];
  for_each_row(dims, counts, [&](const int64_t* index) {
    const Source* from = base;
    Data* to = zo;
    for (int32_t d = 1; d < dims; ++d) {
      from += index[d] * dec[d] * s[d];
      to += index[d] * zstride[d];
    }
    // Unit steps on both sides, the common case, in a loop the compiler
    // can vectorise; the same values either way.
    if (step0 == 1 && zstride[0] == 1)
      for (int64_t k = 0; k < counts[0]; ++k) narrow(to[k], leave<Full>(from[k]));
    else
      for (int64_t k = 0; k < counts[0]; ++k)
        narrow(to[k * zstride[0]], leave<Full>(from[k * step0]));
  });
}

// How one dimension is cut for overlap-add.
enum class Cut { none, x, y };

template <typename Data, typename Real>
int32_t fft_all(const CheckRules& rules, int32_t dims, const Data* x, const int32_t* xshape,
                const int32_t* xstride, const Data* y, const int32_t* yshape,
                const int32_t* ystride, Data* z, const int32_t* zshape, const int32_t* zstride,
                const int32_t* start, const int32_t* dec) {
  using Full = FullOf<Data, Real>;
  const int32_t checked = check_all(rules, dims, x, xshape, y, yshape, z, zshape, zstride, start,
                                    dec);
  if (checked != JOX_CC_STATUS_OK) return checked;
  const bool correlation = rules.operation == Operation::correlation;

  int64_t length[kMaxDims], s[kMaxDims], total = 1, first[kMaxDims];
  for (int32_t d = 0; d < dims; ++d) {
    length[d] = int64_t{xshape[d]} + yshape[d] - 1;
    s[d] = total;
    if (__builtin_mul_overflow(total, length[d], &total)) return JOX_CC_STATUS_NOMEM;
    first[d] = correlation ? int64_t{start[d]} + xshape[d] - 1 : start[d];
  }
  // Blocks of 2Q - s + 1 elements of the longer operand meet the whole
  // shorter one (s >= 3 elements, Q the power of two at or above s) in a
  // transform of exactly 2Q points.
  Cut cut[kMaxDims];
  int64_t block[kMaxDims], blocks[kMaxDims];
  bool blocked = false;
  for (int32_t d = 0; d < dims; ++d) {
    cut[d] = Cut::none;
    blocks[d] = 1;
    if (dims > 2) continue;
    const int64_t nx = xshape[d], ny = yshape[d];
    const int64_t qx = transform_length(1, nx), qy = transform_length(1, ny);
    const int64_t by = 2 * qx - nx + 1, bx = 2 * qy - ny + 1;
    if (nx >= 3 && by < ny) {
      cut[d] = Cut::y;
      block[d] = by;
      blocks[d] = (ny + by - 1) / by;
    } else if (ny >= 3 && bx < nx) {
      cut[d] = Cut::x;
      block[d] = bx;
      blocks[d] = (nx + bx - 1) / bx;
    }
    blocked = blocked || cut[d] != Cut::none;
  }

  int64_t xoff[kMaxDims], xcount[kMaxDims], yoff[kMaxDims], ycount[kMaxDims];
  int64_t outoff[kMaxDims], blen[kMaxDims], counter[kMaxDims] = {};
  Workspace work;  // F, released after the share's arrays
  BlockShare<Real> share;
  if (!blocked) {
    // One pair covers both operands: its result, the whole of F, is read
    // straight from the transform array, whose strides are those of the
    // transform lengths.
    const int64_t zero[kMaxDims] = {};
    int64_t xn[kMaxDims], yn[kMaxDims], sp[kMaxDims], points = 1;
    for (int32_t d = 0; d < dims; ++d) {
      xn[d] = xshape[d];
      yn[d] = yshape[d];
      sp[d] = points;
      // Wrapping, unsigned: for shapes whose transform points pass 2^63 the
      // convolver below refuses the call (-2001) before sp is read.
      points = static_cast<int64_t>(static_cast<uint64_t>(points) *
                                    static_cast<uint64_t>(transform_length(dims, length[d])));
    }
    const int32_t status =
        block_convolve<Data, Real>(share, dims, x, xshape, xstride, zero, xn, y, yshape, ystride,
                                   zero, yn, nullptr, s, zero, length, correlation, 0);
    if (status != JOX_CC_STATUS_OK) return status;
    if (!share.release()) return JOX_CC_STATUS_FFTFAILED;
    if constexpr (!kComplexData<Data>) {
      if (dims <= 2) {
        pick_outputs<Data, Full>(dims, share.yr(), sp, z, zshape, zstride, first, dec);
        return JOX_CC_STATUS_OK;
      }
    }
    pick_outputs<Data, Full>(dims, share.b(), sp, z, zshape, zstride, first, dec);
    return JOX_CC_STATUS_OK;
  }
  // An operand that no dimension cuts is whole in every block pair.
  bool x_cut = false, y_cut = false;
  for (int32_t d = 0; d < dims; ++d) {
    x_cut = x_cut || cut[d] == Cut::x;
    y_cut = y_cut || cut[d] == Cut::y;
  }
  const Whole whole = !x_cut ? Whole::x : !y_cut ? Whole::y : Whole::none;
  Full* f = work.take<Full>(total);
  if (f == nullptr) return JOX_CC_STATUS_NOMEM;
  advise_huge_pages(f, sizeof(Full) * static_cast<uint64_t>(total));
  std::memset(f, 0, sizeof(Full) * static_cast<size_t>(total));
  for (;;) {
    for (int32_t d = 0; d < dims; ++d) {
      xoff[d] = yoff[d] = outoff[d] = 0;
      xcount[d] = xshape[d];
      ycount[d] = yshape[d];
      if (cut[d] == Cut::x) {
        xoff[d] = outoff[d] = counter[d] * block[d];
        xcount[d] = counter[d] + 1 == blocks[d] ? xshape[d] - xoff[d] : block[d];
      } else if (cut[d] == Cut::y) {
        yoff[d] = outoff[d] = counter[d] * block[d];
        ycount[d] = counter[d] + 1 == blocks[d] ? yshape[d] - yoff[d] : block[d];
      }
      blen[d] = xcount[d] + ycount[d] - 1;
    }
    const int32_t status = block_convolve<Data, Real>(share, dims, x, xshape, xstride, xoff,
                                                      xcount, y, yshape, ystride, yoff, ycount,
                                                      f, s, outoff, blen, correlation, 2,
                                                      whole);
    if (status != JOX_CC_STATUS_OK) return status;
    // In one dimension the full blocks after the first share its shape:
    // they run in a lean loop, the last block by the general route again.
    if (dims == 1 && counter[0] == 0 && blocks[0] > 2) {
      const int32_t lined = line_blocks<Data, Real>(
          share, x, xshape[0], xstride[0], y, yshape[0], ystride[0], cut[0] == Cut::x,
          correlation, block[0], 1, blocks[0] - 1, f);
      if (lined != JOX_CC_STATUS_OK) return lined;
      counter[0] = blocks[0] - 2;
    }
    int32_t d = 0;
    while (d < dims && ++counter[d] == blocks[d]) counter[d++] = 0;
    if (d >= dims) break;
  }
  if (!share.release()) return JOX_CC_STATUS_FFTFAILED;
  pick_outputs<Data, Full>(dims, f, s, z, zshape, zstride, first, dec);
  return JOX_CC_STATUS_OK;
}

}  // namespace

extern "C" {

// The block routines by the names of the kernels they serve.
int32_t joxConvCCFftAllCompute(int32_t dims, const ComplexFloat* x, const int32_t* xshape,
                               const int32_t* xstride, const int64_t* xoff,
                               const int64_t* xcount, const ComplexFloat* y,
                               const int32_t* yshape, const int32_t* ystride, const int64_t* yoff,
                               const int64_t* ycount, ComplexFloat* r, const int64_t* s,
                               const int64_t* outoff, const int64_t* blen, int32_t reverse,
                               int32_t mode) {
  return lone_block_convolve<ComplexFloat, float>(dims, x, xshape, xstride, xoff, xcount, y, yshape,
                                             ystride, yoff, ycount, r, s, outoff, blen, reverse,
                                             mode);
}

int32_t joxFftAllBlock(int32_t dims, const double* x, const int32_t* xshape,
                       const int32_t* xstride, const int64_t* xoff, const int64_t* xlen,
                       const double* y, const int32_t* yshape, const int32_t* ystride,
                       const int64_t* yoff, const int64_t* ylen, double* f, const int64_t* p,
                       const int64_t* foff, const int64_t* r, int32_t reverse, int32_t mode) {
  return lone_block_convolve<double, double>(dims, x, xshape, xstride, xoff, xlen, y, yshape, ystride,
                                        yoff, ylen, f, p, foff, r, reverse, mode);
}

int32_t __joxSSFftAllCore(int32_t dims, const float* x, const int32_t* xshape,
                          const int32_t* xstride, const int64_t* xoff, const int64_t* xlen,
                          const float* y, const int32_t* yshape, const int32_t* ystride,
                          const int64_t* yoff, const int64_t* ylen, float* out, const int64_t* p,
                          const int64_t* outoff, const int64_t* f, int32_t reverse,
                          int32_t mode) {
  return lone_block_convolve<float, float>(dims, x, xshape, xstride, xoff, xlen, y, yshape, ystride,
                                      yoff, ylen, out, p, outoff, f, reverse, mode);
}

#define QOR_CONV_FFT_ALL(pair, T, Real, convolution_rules)                                     \
  QOR_API int32_t _joxConv##pair##FftAll_dec(                                                  \
      int32_t dims, const T* x, const int32_t* xshape, const int32_t* xstride, const T* y,     \
      const int32_t* yshape, const int32_t* ystride, T* z, const int32_t* zshape,              \
      const int32_t* zstride, const int32_t* start, const int32_t* dec) {                      \
    return fft_all<T, Real>(convolution_rules, dims, x, xshape, xstride, y, yshape, ystride,   \
                            z, zshape, zstride, start, dec);                                   \
  }                                                                                            \
  QOR_API int32_t _joxCorr##pair##FftAll_dec(                                                  \
      int32_t dims, const T* x, const int32_t* xshape, const int32_t* xstride, const T* y,     \
      const int32_t* yshape, const int32_t* ystride, T* z, const int32_t* zshape,              \
      const int32_t* zstride, const int32_t* start, const int32_t* dec) {                      \
    return fft_all<T, Real>(kFftCorrelation, dims, x, xshape, xstride, y, yshape, ystride, z,  \
                            zshape, zstride, start, dec);                                      \
  }

QOR_CONV_FFT_ALL(CC, ComplexFloat, float, kFftConvolution)
QOR_CONV_FFT_ALL(CZ, ComplexFloat, double, kFftConvolution)
QOR_CONV_FFT_ALL(ZZ, ComplexDouble, double, kFftConvolution)
QOR_CONV_FFT_ALL(SS, float, float, kFftSingleRealConvolution)
QOR_CONV_FFT_ALL(SD, float, double, kFftConvolution)
QOR_CONV_FFT_ALL(DD, double, double, kFftConvolution)

}  // extern "C"
