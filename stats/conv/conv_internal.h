// What the files of the convolution and correlation component share: status
// codes, the argument checks every kernel runs, element types and their
// arithmetic, strided addressing, work buffers, and the record through which
// the FFT kernels reach the Fourier front end.
#pragma once

#include <cstdint>

#include "qor_conv.h"
#include "service/forwarders.h"
#include "service/fourier.h"
#include "service/work_memory.h"

namespace qor_conv {

// ---- Status codes -------------------------------------------------------------
// Every status is spelled by its name in qor_conv.h (JOX_CC_STATUS_*).

inline constexpr int32_t kMaxDims = JOX_CC_MAX_DIMS;

enum class Operation { convolution, correlation };

// ---- Argument checks ----------------------------------------------------------
// What a kernel's checks depend on besides its arguments.
struct CheckRules {
  Operation operation;
  int32_t min_dims;          // multidimensional kernels: 2 (direct) or 1 (FFT)
  bool has_decimation;       // false for the two _nodec kernels (decimation 1)
  bool result_fits_int32;    // refuse a convolution whose full result passes 2^31 - 1
};

// The rules of the kernel families. Only the two _nodec kernels go without
// decimation, and only the single-precision real FFT kernels form the full
// convolution's length as a 32-bit value and refuse longer results.
constexpr CheckRules kDirectConvolution{Operation::convolution, 2, true, false};
constexpr CheckRules kDirectConvolutionNodec{Operation::convolution, 2, false, false};
constexpr CheckRules kDirectCorrelation{Operation::correlation, 2, true, false};
constexpr CheckRules kDirectCorrelationNodec{Operation::correlation, 2, false, false};
constexpr CheckRules kFftConvolution{Operation::convolution, 1, true, false};
constexpr CheckRules kFftCorrelation{Operation::correlation, 1, true, false};
constexpr CheckRules kFftSingleRealConvolution{Operation::convolution, 1, true, true};

// The tests of a one-dimensional kernel in their order; 0 when all pass.
int32_t check_1d(const CheckRules& rules, const void* x, int32_t nx, const void* y, int32_t ny,
                 const void* z, int32_t nz, int32_t zstride, int32_t start, int32_t dec);
// The tests of a multidimensional kernel: dims, the three pointers, then every
// test of dimension d before those of d + 1. Nothing past dims is read.
int32_t check_all(const CheckRules& rules, int32_t dims, const void* x, const int32_t* xshape,
                  const void* y, const int32_t* yshape, const void* z, const int32_t* zshape,
                  const int32_t* zstride, const int32_t* start, const int32_t* dec);

// ---- Task execution ---------------------------------------------------------------
// The name of the kernel that executing the task calls, or null when the
// task has no type pair (-2000).
const char* kernel_name_for(const JoxConvTask* task);

// ---- Elements and arithmetic ----------------------------------------------------------
// Widening and narrowing between data and arithmetic: the identity for
// matching types, an exact widening of floats, a rounding narrowing (in the
// caller's rounding mode) when a result is stored.
template <typename Arith, typename Data>
inline Arith widen(const Data& value);
template <>
inline float widen<float, float>(const float& v) { return v; }
template <>
inline double widen<double, double>(const double& v) { return v; }
template <>
inline double widen<double, float>(const float& v) { return static_cast<double>(v); }
template <>
inline ComplexFloat widen<ComplexFloat, ComplexFloat>(const ComplexFloat& v) { return v; }
template <>
inline ComplexDouble widen<ComplexDouble, ComplexDouble>(const ComplexDouble& v) { return v; }
template <>
inline ComplexDouble widen<ComplexDouble, ComplexFloat>(const ComplexFloat& v) {
  return {static_cast<double>(v.re), static_cast<double>(v.im)};
}

inline void narrow(float& out, float v) { out = v; }
inline void narrow(double& out, double v) { out = v; }
inline void narrow(float& out, double v) { out = static_cast<float>(v); }
inline void narrow(ComplexFloat& out, const ComplexFloat& v) { out = v; }
inline void narrow(ComplexDouble& out, const ComplexDouble& v) { out = v; }
inline void narrow(ComplexFloat& out, const ComplexDouble& v) {
  out.re = static_cast<float>(v.re);
  out.im = static_cast<float>(v.im);
}

// Products and sums with every operation rounded on its own: the real part
// of a complex product is ar br - ai bi, the imaginary part ar bi + ai br.
inline float mul(float a, float b) { return a * b; }
inline double mul(double a, double b) { return a * b; }
inline ComplexFloat mul(const ComplexFloat& a, const ComplexFloat& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline ComplexDouble mul(const ComplexDouble& a, const ComplexDouble& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline float add(float a, float b) { return a + b; }
inline double add(double a, double b) { return a + b; }
inline ComplexFloat add(const ComplexFloat& a, const ComplexFloat& b) {
  return {a.re + b.re, a.im + b.im};
}
inline ComplexDouble add(const ComplexDouble& a, const ComplexDouble& b) {
  return {a.re + b.re, a.im + b.im};
}
template <typename T>
inline T zero() {
  return T{};
}

// ---- Strided addressing --------------------------------------------------------------
// Logical element i of an operand of n elements with stride s lies at
// origin + i s, where the origin is the far end for a negative stride: the
// stride rule of every kernel in one expression (s = 0 repeats element 0).
inline int64_t origin_offset(int64_t n, int32_t s) { return s < 0 ? (n - 1) * -int64_t{s} : 0; }

template <typename T>
inline T* origin(T* base, int64_t n, int32_t s) {
  return base + origin_offset(n, s);
}

// Element offset of logical index i along one dimension.
inline int64_t place(int64_t i, int64_t n, int32_t s) {
  return s >= 0 ? i * s : (n - 1 - i) * -int64_t{s};
}

// The dense strides of a shape (dimension 0 fastest), 64-bit.
inline void dense_strides(int32_t dims, const int32_t* shape, int64_t* strides) {
  int64_t step = 1;
  for (int32_t d = 0; d < dims; ++d) {
    strides[d] = step;
    step *= shape[d];
  }
}

// True when every stride of dimensions 1 and up equals the dense one; the
// stride of dimension 0 is not looked at.
inline bool dense_above_dimension_0(int32_t dims, const int32_t* shape, const int32_t* stride) {
  int64_t step = shape[0];
  for (int32_t d = 1; d < dims; ++d) {
    if (int64_t{stride[d]} != step) return false;
    step *= shape[d];
  }
  return true;
}

// Element count of a shape; false when it does not fit 62 bits.
bool total_of(int32_t dims, const int32_t* shape, int64_t* total);

// Copies an operand of dims (1 to 7) dimensions into the dense buffer dst in
// logical order (dimension 0 fastest), or in reversed order, which reverses
// it in every dimension at once. Elements are copied as they are.
template <typename T>
void gather_dense(T* dst, const T* src, int32_t dims, const int32_t* shape, const int32_t* stride,
                  bool reverse) {
  int64_t total = 1;
  for (int32_t d = 0; d < dims; ++d) total *= shape[d];
  const T* at = src;  // logical element (0, index[1], index[2], ...)
  for (int32_t d = 0; d < dims; ++d) at += origin_offset(shape[d], stride[d]);
  int64_t index[kMaxDims] = {};
  int64_t out = reverse ? total - 1 : 0;
  const int64_t step = reverse ? -1 : 1;
  const int64_t s0 = stride[0];
  const int64_t n0 = shape[0];
  for (;;) {
    for (int64_t i = 0; i < n0; ++i, out += step) dst[out] = at[i * s0];
    int32_t d = 1;
    for (; d < dims; ++d) {
      at += stride[d];
      if (++index[d] < shape[d]) break;
      at -= int64_t{shape[d]} * stride[d];
      index[d] = 0;
    }
    if (d >= dims) return;
  }
}

// ---- Work buffers -------------------------------------------------------------------
// Up to eight blocks from qor_serv_qor_malloc (alignment 1), released in the
// reverse order of their allocation when the holder goes out of scope;
// `take<T>(count)` gives null when the allocator refuses the block or the
// byte size does not fit 64 bits.
using Workspace = qor_service::WorkMemory<1, qor_service::kQorBlocks, 8>;

// ---- Kernel prototypes -----------------------------------------------------------------
template <typename T>
using Kernel1D = int32_t (*)(const T* x, int32_t xstride, const T* y, int32_t ystride, T* z,
                             int32_t zstride, int32_t nx, int32_t ny, int32_t start, int32_t nz,
                             int32_t dec);
template <typename T>
using KernelAll = int32_t (*)(int32_t dims, const T* x, const int32_t* xshape,
                              const int32_t* xstride, const T* y, const int32_t* yshape,
                              const int32_t* ystride, T* z, const int32_t* zshape,
                              const int32_t* zstride, const int32_t* start, const int32_t* dec);

// ---- Fourier front end ------------------------------------------------------------------
// The FFT kernels reach the front end only through this record, so that a
// white-box test can put a recording (or failing) one in its place.
struct FourierCalls {
  int64_t (*create)(FourierDescriptor** handle, int32_t precision, int32_t domain,
                    int64_t dimensions, ...);
  int64_t (*set_value)(FourierDescriptor* descriptor, int32_t parameter, ...);
  int64_t (*commit)(FourierDescriptor* descriptor);
  int64_t (*error_class)(int64_t status, int64_t error_class);
  int64_t (*compute_forward)(FourierDescriptor* descriptor, void* d1, ...);
  int64_t (*compute_backward)(FourierDescriptor* descriptor, void* d1, ...);
  int64_t (*free)(FourierDescriptor** handle);
};
// The front end of the library; fourier_calls points at it unless a test
// has swapped it.
extern const FourierCalls kFrontEndCalls;
extern const FourierCalls* fourier_calls;

}  // namespace qor_conv
