// The vector-math peers and the rows that pair them with our functions.
//
// Peers: the C library's scalar functions, its SSE4 vector functions (libmvec
// _ZGVbN2v_* and _ZGVbN4v_*, declared here: it has no header) and SLEEF's SSE4
// functions. Each peer is used through a Batch: `calls` calls on consecutive
// windows of n elements of the same arrays ours reads, the vector function
// called directly inside the loop (no call through a pointer per vector).
//
// Rows: one per function-and-type pair ("dExp"), declared in the benchmark
// folder of the pair's group, which mirrors the kernel's folder
// (bench/vm/kernels/exp, bench/vm/core/kernels, ...): the ranges the
// arguments are drawn from, the scalar C function, the SSE4 vector function,
// and SLEEF's function beside the high-accuracy slot (u10, or the nearest
// accuracy SLEEF has: u05, or exact for the rounding functions) and beside
// the low-accuracy and enhanced-performance slots (u35, or the nearest). The
// vector-math table (bench/vm/vm_table_bench.cpp) walks every pair of the
// function list and times the pair's row; register_cases() also registers a
// group's steady-state cases (<area>/<who>/<pair>/<n>).
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness.h"
#include "qor_vm.h"
#include "vm/core/family.h"

#ifdef QOR_HAVE_SLEEF
#include <sleef.h>
#endif

#ifdef QOR_HAVE_MVEC
extern "C" {
__m128d _ZGVbN2v_acos(__m128d);
__m128d _ZGVbN2v_acosh(__m128d);
__m128d _ZGVbN2v_asin(__m128d);
__m128d _ZGVbN2v_asinh(__m128d);
__m128d _ZGVbN2v_atan(__m128d);
__m128d _ZGVbN2v_atanh(__m128d);
__m128d _ZGVbN2v_cbrt(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2v_cosh(__m128d);
__m128d _ZGVbN2v_erf(__m128d);
__m128d _ZGVbN2v_erfc(__m128d);
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_expm1(__m128d);
__m128d _ZGVbN2v_log(__m128d);
__m128d _ZGVbN2v_log10(__m128d);
__m128d _ZGVbN2v_log1p(__m128d);
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_sinh(__m128d);
__m128d _ZGVbN2v_tan(__m128d);
__m128d _ZGVbN2v_tanh(__m128d);
__m128d _ZGVbN2vv_atan2(__m128d, __m128d);
__m128d _ZGVbN2vv_hypot(__m128d, __m128d);
__m128d _ZGVbN2vv_pow(__m128d, __m128d);
void _ZGVbN2vvv_sincos(__m128d, __m128i, __m128i);
__m128 _ZGVbN4v_acosf(__m128);
__m128 _ZGVbN4v_acoshf(__m128);
__m128 _ZGVbN4v_asinf(__m128);
__m128 _ZGVbN4v_asinhf(__m128);
__m128 _ZGVbN4v_atanf(__m128);
__m128 _ZGVbN4v_atanhf(__m128);
__m128 _ZGVbN4v_cbrtf(__m128);
__m128 _ZGVbN4v_cosf(__m128);
__m128 _ZGVbN4v_coshf(__m128);
__m128 _ZGVbN4v_erff(__m128);
__m128 _ZGVbN4v_erfcf(__m128);
__m128 _ZGVbN4v_expf(__m128);
__m128 _ZGVbN4v_expm1f(__m128);
__m128 _ZGVbN4v_logf(__m128);
__m128 _ZGVbN4v_log10f(__m128);
__m128 _ZGVbN4v_log1pf(__m128);
__m128 _ZGVbN4v_sinf(__m128);
__m128 _ZGVbN4v_sinhf(__m128);
__m128 _ZGVbN4v_tanf(__m128);
__m128 _ZGVbN4v_tanhf(__m128);
__m128 _ZGVbN4vv_atan2f(__m128, __m128);
__m128 _ZGVbN4vv_hypotf(__m128, __m128);
__m128 _ZGVbN4vv_powf(__m128, __m128);
void _ZGVbN4vvv_sincosf(__m128, __m128i, __m128i, __m128i, __m128i);
}
#endif

namespace bench::vm {

// ---- Arguments --------------------------------------------------------------------------
// Uniform in [lo, hi]; or a magnitude whose logarithm is uniform in
// [log lo, log hi], with a random sign (kLogSigned) or positive.
enum class Spread { kUniform, kLogSigned, kLogPositive };
struct Range {
  double lo = 0, hi = 0;
  Spread spread = Spread::kUniform;
  bool empty() const { return lo == 0 && hi == 0; }
  std::string text() const;  // "[-700, 700]", "±[1e-30, 1e+30] log"
};

// The arrays of one batch. Pack and unpack kernels take the list (int32
// elements) and the increment; Powx the exponent; LinearFrac the four
// coefficients (scale a, shift a, scale b, shift b).
struct Arrays {
  const void* a = nullptr;
  const void* b = nullptr;
  void* r = nullptr;
  void* r2 = nullptr;
  const int32_t* list = nullptr;
  int32_t increment = 1;
  double exponent_re = 0, exponent_im = 0;
  double coefficients[4] = {0, 0, 0, 0};
  int64_t stride = 0;  // elements between the windows of two calls
};

// `calls` calls on the windows k * stride (k < calls) of n elements.
using Batch = void (*)(const void* target, int calls, int32_t n, const Arrays& arrays);

struct Callable {
  Batch batch = nullptr;
  const void* target = nullptr;
  explicit operator bool() const { return batch != nullptr; }
  void operator()(int calls, int32_t n, const Arrays& x) const { batch(target, calls, n, x); }
};

// A SLEEF function with its accuracy: "u10", "u35", "u05", "exact".
struct Peer {
  const char* variant = nullptr;
  Batch batch = nullptr;
};

struct Row {
  const char* pair;  // "dExp"
  Range a;           // the arguments (both parts of complex ones)
  Range b;           // the second argument; empty: the same range as a
  Batch libm = nullptr;
  Batch mvec = nullptr;
  Peer sleef_high;  // beside HA
  Peer sleef_low;   // beside LA and EP
};

// Rows by pair name, from every group.
void add_rows(std::initializer_list<Row> rows);
const Row* find_row(std::string_view pair);

// ---- The function list's pairs ------------------------------------------------------------
struct Pair {
  const char* name;  // "dExp"
  char type;         // s, d, c, z
  qor_vm::Shape shape;
  const void* table;  // the three kernels in slot order
};
const std::vector<Pair>& pairs();
const Pair* find_pair(std::string_view name);
// Slot 0 (LA), 1 (HA) or 2 (EP) of a pair's kernel table as a Batch.
Callable ours(const Pair& pair, int slot);
// An exported entry of the pair (found by name in a loaded library); the
// entries of every shape but pack and unpack take their kernel's arguments.
Callable entry(const Pair& pair, const void* function);

// Arrays for `calls` windows of n elements of a pair, drawn from the row's
// ranges (seeds fixed): the same arrays serve ours and every peer.
class Inputs {
 public:
  Inputs(const Pair& pair, const Row& row, int32_t n, int calls);
  const Arrays& arrays() const { return arrays_; }

 private:
  std::vector<unsigned char> a_, b_, r_, r2_;
  std::vector<int32_t> list_;
  Arrays arrays_;
};

// Registers a group's steady-state cases: <area>/<who>/<pair>[/<tag>]/<n> for
// who = ours_LA, ours_HA, ours_EP and every peer of the row (libm, mvec,
// sleef_<variant>), n the given counts. n = 1 is a batch of 1000 calls of one
// element each, on distinct elements (the cost of a short call). Without a
// tag the rows are also the table's rows (add_rows); a tag names another
// argument range of the same pairs.
void register_cases(std::string_view area, std::initializer_list<Row> rows,
                    std::initializer_list<int64_t> counts = {kInCache, kInMemory},
                    std::string_view tag = {});
// One more peer of a pair, beside the cases register_cases made for it (a
// composition, a plain loop, a peer of another library): <area>/<who>/<pair>
// [/<tag>]/<n> on the same inputs (those of the pair's row, or `row`).
void register_peer(std::string_view area, std::string_view who, std::string_view pair, Batch batch,
                   std::initializer_list<int64_t> counts = {kInCache, kInMemory},
                   std::string_view tag = {}, const Row* row = nullptr);

// ---- Peer batches ------------------------------------------------------------------------------
template <typename T>
inline const T* in(const void* p) {
  return static_cast<const T*>(p);
}
template <typename T>
inline T* out(void* p) {
  return static_cast<T*>(p);
}

// Vector function of one argument.
template <typename T, auto F>
void vector1(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    vector_loop<T>(n, a, a, out<T>(x.r) + k * x.stride, [](Vec<T> v, Vec<T>) { return F(v); });
  }
}
// Vector function of two arguments.
template <typename T, auto F>
void vector2(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    vector_loop<T>(n, in<T>(x.a) + k * x.stride, in<T>(x.b) + k * x.stride, out<T>(x.r) + k * x.stride,
                   [](Vec<T> v, Vec<T> w) { return F(v, w); });
}
// A power with one exponent for every element (Powx).
template <typename T, auto F>
void vector_power(const void*, int calls, int32_t n, const Arrays& x) {
  const Vec<T> e = Lanes<T>::fill(static_cast<T>(x.exponent_re));
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    vector_loop<T>(n, a, a, out<T>(x.r) + k * x.stride, [e](Vec<T> v, Vec<T>) { return F(v, e); });
  }
}
// A SLEEF function of two results returned as a pair of vectors {x, y}: r
// takes x and r2 takes y, or the other way round (swap).
template <typename T, auto F, bool swap = false>
void vector_two_results(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    vector_loop2<T>(n, in<T>(x.a) + k * x.stride, out<T>(x.r) + k * x.stride, out<T>(x.r2) + k * x.stride,
                    [](Vec<T> v, T* r1, T* r2) {
                      const auto both = F(v);
                      Lanes<T>::store(swap ? r2 : r1, both.x);
                      Lanes<T>::store(swap ? r1 : r2, both.y);
                    });
}
#ifdef QOR_HAVE_MVEC
// The C library's vector sincos: the addresses of every lane's two results.
void mvec_sincos(const void*, int calls, int32_t n, const Arrays& x);
void mvec_sincosf(const void*, int calls, int32_t n, const Arrays& x);
#endif

// The C library's scalar function in a loop.
template <typename T, auto F>
void scalar1(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    T* r = out<T>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) r[i] = F(a[i]);
  }
}
template <typename T, auto F>
void scalar2(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    const T* b = in<T>(x.b) + k * x.stride;
    T* r = out<T>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) r[i] = F(a[i], b[i]);
  }
}
template <typename T, auto F>
void scalar_power(const void*, int calls, int32_t n, const Arrays& x) {
  const T e = static_cast<T>(x.exponent_re);
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    T* r = out<T>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) r[i] = F(a[i], e);
  }
}
// Scalar functions of two results through pointers (sincos) or one result
// and one pointer (modf: the integer part through the pointer).
template <typename T, auto F>
void scalar_two_results(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    T* r = out<T>(x.r) + k * x.stride;
    T* r2 = out<T>(x.r2) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) F(a[i], r + i, r2 + i);
  }
}
// The C library's scalar sincos, which has no std:: form: the libm peer of
// SinCos (through scalar_two_results) and of the complex CIS.
inline void libm_sincos(double x, double* s, double* c) { ::sincos(x, s, c); }
inline void libm_sincosf(float x, float* s, float* c) { ::sincosf(x, s, c); }
template <typename T, auto F>
void scalar_modf(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const T* a = in<T>(x.a) + k * x.stride;
    T* r = out<T>(x.r) + k * x.stride;
    T* r2 = out<T>(x.r2) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) r2[i] = F(a[i], r + i);
  }
}

}  // namespace bench::vm

// Peers that a build may lack: null (or an empty Peer) without them.
#ifdef QOR_HAVE_MVEC
#define QOR_MVEC_PEER(batch) (batch)
#else
#define QOR_MVEC_PEER(batch) nullptr
#endif
#ifdef QOR_HAVE_SLEEF
#define QOR_SLEEF_PEER(variant, batch) (bench::vm::Peer{variant, batch})
#else
#define QOR_SLEEF_PEER(variant, batch) (bench::vm::Peer{})
#endif
// A scalar C function by name and type, for the scalar batches.
#define QOR_LIBM1(T, f) static_cast<T (*)(T)>(f)
#define QOR_LIBM2(T, f) static_cast<T (*)(T, T)>(f)
