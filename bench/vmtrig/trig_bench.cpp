// Trigonometric kernels beside their free peers on the same arguments in the
// same run, in elements per second:
//   ours_LA, ours_HA, ours_EP   the three slots of the kernel table;
//   libm                        the C library's scalar function in a loop;
//   mvec                        the C library's SSE4 vector function (QOR_HAVE_MVEC);
//   sleef_u10, sleef_u35        SLEEF's SSE4 functions (QOR_HAVE_SLEEF).
// Two argument ranges: |x| < 10 ("small") and |x| log-uniform in [1e5, 1e300]
// ("large", 1e5 to 1e38 for floats), at n = 1000 (in cache) and n = 10^6;
// "ours_*_in_place" calls the slot with n = 1 in place element by element,
// as the distributions do. bench/vmtrig/ratios.py turns the JSON output into
// ratios.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qor_vm.h"

#ifdef QOR_HAVE_SLEEF
#include <sleef.h>
#endif
#ifdef QOR_HAVE_MVEC
extern "C" {
// These names follow the x86 vector function ABI: b is the SSE4 variant, N means unmasked, the
// digit is the lane count, and each v is an argument passed as a vector.
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2v_tan(__m128d);
// The results go out through vectors of pointers, not vectors of values. An __m128i holds two
// 64-bit addresses, so two lanes need one register per output, while the four-lane float form
// below needs two.
void _ZGVbN2vvv_sincos(__m128d, __m128i, __m128i);
__m128 _ZGVbN4v_sinf(__m128);
__m128 _ZGVbN4v_cosf(__m128);
__m128 _ZGVbN4v_tanf(__m128);
void _ZGVbN4vvv_sincosf(__m128, __m128i, __m128i, __m128i, __m128i);
}
#endif

namespace {

// ---- Lanes ------------------------------------------------------------------------------------
template <typename T>
struct Vec;
template <>
struct Vec<double> {
  using Type = __m128d;
  static constexpr int lanes = 2;
  // The unaligned load and store are needed because the stack buffers passed here are only
  // guaranteed the alignment of T, not 16 bytes.
  static Type load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Type v) { _mm_storeu_pd(p, v); }
};
template <>
struct Vec<float> {
  using Type = __m128;
  static constexpr int lanes = 4;
  static Type load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, Type v) { _mm_storeu_ps(p, v); }
};

// One vector in, one vector out. The pointer type lets the C library's and SLEEF's functions share
// one registration path, with null standing for a peer that was not built.
template <typename T>
using VecFn = typename Vec<T>::Type (*)(typename Vec<T>::Type);
template <typename T>
using VecFn2 = void (*)(typename Vec<T>::Type, T*, T*);  // sine and cosine lanes out

// Vector peers over n elements, the last partial vector through a buffer.
template <typename T, typename Step>
void vector_loop(int32_t n, const T* a, Step&& step) {
  // The step callback gets a start index and a pointer to L readable elements. An index of zero or
  // more is a full vector of the input; a negative one marks the padded tail.
  constexpr int L = Vec<T>::lanes;
  int32_t i = 0;
  for (; i + L <= n; i += L) step(i, a + i);
  if (i < n) {
    // Zero filling gives the lanes past n a defined value, and copying lets step load a whole
    // vector without reading beyond the end of a.
    T in[L] = {};
    for (int32_t k = 0; i + k < n; ++k) in[k] = a[i + k];
    // The tail start is encoded as -1 - i, so that a tail starting at 0 is still negative; the
    // same expression decodes it. With n = 7 and four lanes, step(0) is followed by step(-5), and
    // -1 - (-5) = 4 is the first tail element.
    step(-1 - i, in);
  }
}

// ---- Arguments ----------------------------------------------------------------------------------
enum class Range { kSmall, kLarge };

template <typename T>
std::vector<T> arguments(int64_t n, Range range) {
  // The seed is fixed, so each benchmark with the same type, size and range rebuilds the same
  // arguments, which is what makes the rates of different peers comparable.
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> small(-10.0, 10.0);
  // The largest exponents stay below the finite limits of the types, about 1.8e308 for double and
  // 3.4e38 for float, so the cast below cannot give infinity.
  const double top = sizeof(T) == 8 ? 300.0 : 38.0;
  std::uniform_real_distribution<double> decade(5.0, top);
  std::vector<T> v(n);
  for (auto& x : v) {
    // The sign is drawn for both ranges but used only by the large one, since the small
    // distribution already spans both signs. Moving this draw would change the sequence of small
    // arguments too.
    const double sign = rng() & 1 ? -1.0 : 1.0;
    // The exponent is what is uniform, so each decade is equally likely: a draw of 5 gives 1e5 and
    // a draw of 20 gives 1e20, each with the random sign.
    x = range == Range::kSmall ? static_cast<T>(small(rng))
                               : static_cast<T>(sign * std::pow(10.0, decade(rng)));
  }
  return v;
}

template <typename Body>
void run_items(benchmark::State& state, int64_t n, Body&& body) {
  // Only this loop is timed. Callers build their argument and result vectors before calling, so
  // generation and allocation stay out of the measurement.
  for (auto _ : state) {
    body();
    // A compiler barrier: stores to memory reachable from elsewhere must be carried out in each
    // iteration instead of being merged or dropped.
    benchmark::ClobberMemory();
  }
  // The rate is right only if one call of body handles exactly n elements. For example, 50
  // iterations at n = 1000 count as 50000 items.
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- Families -----------------------------------------------------------------------------------
template <typename T>
struct Unary {
  const char* name;
  // Points to the first of at least three function pointers, indexed in the order of kSlots. Each
  // takes the count, the arguments and the results.
  void (*const* table)(int32_t, const T*, T*);
  T (*libm)(T);
  // Any of these may be null, and registration then leaves that peer out.
  VecFn<T> mvec, sleef_u10, sleef_u35;
};

template <typename T>
struct Pair {
  const char* name;
  // The outputs come in the order sine, cosine, in the kernel table, the libm wrapper and the
  // vector peers alike.
  void (*const* table)(int32_t, const T*, T*, T*);
  void (*libm)(T, T*, T*);
  VecFn2<T> mvec, sleef_u10, sleef_u35;
};

const char* range_name(Range r) { return r == Range::kSmall ? "small" : "large"; }
// The position is the index into the kernel table, so reordering these labels would attach the
// rates to the wrong slots.
const char* kSlots[3] = {"LA", "HA", "EP"};

template <typename T>
void register_unary(const Unary<T>& f, Range range) {
  // The base ends in a slash and the library appends the argument, giving names such as
  // vmtrig/dSin/small/ours_LA/1000.
  const std::string base = std::string("vmtrig/") + f.name + "/" + range_name(range) + "/";
  for (int s = 0; s < 3; ++s) {
    // The body runs after this function has returned, so f, s and range are captured by value.
    // Copying f copies only a few pointers.
    benchmark::RegisterBenchmark((base + "ours_" + kSlots[s]).c_str(),
                                 [f, s, range](benchmark::State& st) {
                                   const std::vector<T> a = arguments<T>(st.range(0), range);
                                   std::vector<T> r(a.size());
                                   const auto n = static_cast<int32_t>(a.size());
                                   run_items(st, n, [&] { f.table[s](n, a.data(), r.data()); });
                                 })
        ->Arg(1000)
        ->Arg(1000000);
    benchmark::RegisterBenchmark((base + "ours_" + kSlots[s] + "_in_place").c_str(),
                                 [f, s, range](benchmark::State& st) {
                                   const std::vector<T> a = arguments<T>(st.range(0), range);
                                   std::vector<T> r(a.size());
                                   run_items(st, st.range(0), [&] {
                                     for (size_t i = 0; i < a.size(); ++i) {
                                       // Working on a copy keeps a unchanged, so every iteration
                                       // sees the same arguments; without it, the second pass
                                       // would take the sine of a sine.
                                       T y = a[i];
                                       f.table[s](1, &y, &y);
                                       r[i] = y;
                                     }
                                   });
                                 })
        ->Arg(1000);
  }
  benchmark::RegisterBenchmark((base + "libm").c_str(),
                               [f, range](benchmark::State& st) {
                                 const std::vector<T> a = arguments<T>(st.range(0), range);
                                 std::vector<T> r(a.size());
                                 run_items(st, st.range(0), [&] {
                                   // The scalar function is reached through a pointer, so its rate
                                   // includes one indirect call per element.
                                   for (size_t i = 0; i < a.size(); ++i) r[i] = f.libm(a[i]);
                                 });
                               })
      ->Arg(1000)
      ->Arg(1000000);
  const struct {
    const char* label;
    VecFn<T> fn;
  } peers[] = {{"mvec", f.mvec}, {"sleef_u10", f.sleef_u10}, {"sleef_u35", f.sleef_u35}};
  for (const auto& p : peers) {
    if (p.fn == nullptr) continue;
    // Only the function pointer goes into the closure, because the local peers array no longer
    // exists when the benchmark runs.
    const VecFn<T> fn = p.fn;
    benchmark::RegisterBenchmark((base + p.label).c_str(),
                                 [fn, range](benchmark::State& st) {
                                   const std::vector<T> a = arguments<T>(st.range(0), range);
                                   std::vector<T> r(a.size());
                                   const auto n = static_cast<int32_t>(a.size());
                                   run_items(st, n, [&] {
                                     vector_loop<T>(n, a.data(), [&](int32_t i, const T* in) {
                                       if (i >= 0) {
                                         Vec<T>::store(r.data() + i, fn(Vec<T>::load(in)));
                                       } else {
                                         // A store writes all lanes, which in the tail would run
                                         // past the end of r, so the results pass through a buffer
                                         // and only those below n are copied.
                                         T out[Vec<T>::lanes];
                                         Vec<T>::store(out, fn(Vec<T>::load(in)));
                                         for (int32_t k = 0; -1 - i + k < n; ++k)
                                           r[-1 - i + k] = out[k];
                                       }
                                     });
                                   });
                                 })
        ->Arg(1000)
        ->Arg(1000000);
  }
}

template <typename T>
void register_pair(const Pair<T>& f, Range range) {
  const std::string base = std::string("vmtrig/") + f.name + "/" + range_name(range) + "/";
  for (int s = 0; s < 3; ++s) {
    benchmark::RegisterBenchmark((base + "ours_" + kSlots[s]).c_str(),
                                 [f, s, range](benchmark::State& st) {
                                   const std::vector<T> a = arguments<T>(st.range(0), range);
                                   std::vector<T> r1(a.size()), r2(a.size());
                                   const auto n = static_cast<int32_t>(a.size());
                                   run_items(st, n, [&] {
                                     f.table[s](n, a.data(), r1.data(), r2.data());
                                   });
                                 })
        ->Arg(1000)
        ->Arg(1000000);
    benchmark::RegisterBenchmark((base + "ours_" + kSlots[s] + "_in_place").c_str(),
                                 [f, s, range](benchmark::State& st) {
                                   const std::vector<T> a = arguments<T>(st.range(0), range);
                                   std::vector<T> r1(a.size()), r2(a.size());
                                   run_items(st, st.range(0), [&] {
                                     for (size_t i = 0; i < a.size(); ++i) {
                                       // The kernel reads y and overwrites it with the cosine,
                                       // while the sine needs its own variable because the two
                                       // outputs must not share an address.
                                       T y = a[i], sine;
                                       f.table[s](1, &y, &sine, &y);  // the argument as the cosine
                                       r1[i] = sine;
                                       r2[i] = y;
                                     }
                                   });
                                 })
        ->Arg(1000);
  }
  benchmark::RegisterBenchmark((base + "libm").c_str(),
                               [f, range](benchmark::State& st) {
                                 const std::vector<T> a = arguments<T>(st.range(0), range);
                                 std::vector<T> r1(a.size()), r2(a.size());
                                 run_items(st, st.range(0), [&] {
                                   for (size_t i = 0; i < a.size(); ++i)
                                     f.libm(a[i], &r1[i], &r2[i]);
                                 });
                               })
      ->Arg(1000)
      ->Arg(1000000);
  const struct {
    const char* label;
    VecFn2<T> fn;
  } peers[] = {{"mvec", f.mvec}, {"sleef_u10", f.sleef_u10}, {"sleef_u35", f.sleef_u35}};
  for (const auto& p : peers) {
    if (p.fn == nullptr) continue;
    const VecFn2<T> fn = p.fn;
    benchmark::RegisterBenchmark((base + p.label).c_str(),
                                 [fn, range](benchmark::State& st) {
                                   const std::vector<T> a = arguments<T>(st.range(0), range);
                                   std::vector<T> r1(a.size()), r2(a.size());
                                   const auto n = static_cast<int32_t>(a.size());
                                   run_items(st, n, [&] {
                                     vector_loop<T>(n, a.data(), [&](int32_t i, const T* in) {
                                       if (i >= 0) {
                                         fn(Vec<T>::load(in), r1.data() + i, r2.data() + i);
                                       } else {
                                         // Both outputs need a full-width buffer here, for the
                                         // same reason as in register_unary; k stops at the last
                                         // real element, and the padding lanes are discarded.
                                         T s[Vec<T>::lanes], c[Vec<T>::lanes];
                                         fn(Vec<T>::load(in), s, c);
                                         for (int32_t k = 0; -1 - i + k < n; ++k) {
                                           r1[-1 - i + k] = s[k];
                                           r2[-1 - i + k] = c[k];
                                         }
                                       }
                                     });
                                   });
                                 })
        ->Arg(1000)
        ->Arg(1000000);
  }
}

// ---- Peers --------------------------------------------------------------------------------------
double libm_sin(double x) { return std::sin(x); }
double libm_cos(double x) { return std::cos(x); }
double libm_tan(double x) { return std::tan(x); }
// sincos and sincosf are GNU extensions of the C library, not part of the C++ standard library.
void libm_sincos(double x, double* s, double* c) { sincos(x, s, c); }
// With a float argument, std::sin picks the float overload, so this measures the single-precision
// function and not a rounded double result.
float libm_sinf(float x) { return std::sin(x); }
float libm_cosf(float x) { return std::cos(x); }
float libm_tanf(float x) { return std::tan(x); }
void libm_sincosf(float x, float* s, float* c) { sincosf(x, s, c); }

#ifdef QOR_HAVE_MVEC
// In builds without the library the macro drops its argument, so the tables below can name
// functions that were not declared.
#define QOR_MVEC(f) f
// The vector sincos takes the addresses of every lane's two results.
void mvec_sincos(__m128d x, double* s, double* c) {
  // _mm_set_epi64x takes the high half first, so the address of element 1 is written before that
  // of element 0 to put s[0] in lane 0.
  const __m128i sp = _mm_set_epi64x(reinterpret_cast<int64_t>(s + 1), reinterpret_cast<int64_t>(s));
  const __m128i cp = _mm_set_epi64x(reinterpret_cast<int64_t>(c + 1), reinterpret_cast<int64_t>(c));
  _ZGVbN2vvv_sincos(x, sp, cp);
}
void mvec_sincosf(__m128 x, float* s, float* c) {
  const auto p = [](float* q, int k) { return reinterpret_cast<int64_t>(q + k); };
  // The four addresses of each output are split over two registers, lanes 0 and 1 and then lanes 2
  // and 3, with the sine's pair before the cosine's.
  _ZGVbN4vvv_sincosf(x, _mm_set_epi64x(p(s, 1), p(s, 0)), _mm_set_epi64x(p(s, 3), p(s, 2)),
                     _mm_set_epi64x(p(c, 1), p(c, 0)), _mm_set_epi64x(p(c, 3), p(c, 2)));
}
#define QOR_MVEC_SINCOS mvec_sincos
#define QOR_MVEC_SINCOSF mvec_sincosf
#else
#define QOR_MVEC(f) nullptr
#define QOR_MVEC_SINCOS nullptr
#define QOR_MVEC_SINCOSF nullptr
#endif

#ifdef QOR_HAVE_SLEEF
// SLEEF declares its functions const: wrapped in plain functions.
#define QOR_SLEEF_D(f) (+[](__m128d x) { return f(x); })
// The unary plus turns the captureless lambda into a plain function pointer, the form that VecFn
// fields hold.
#define QOR_SLEEF_F(f) (+[](__m128 x) { return f(x); })
// SLEEF returns both results in one struct, x being the sine and y the cosine; the wrapper stores
// them through pointers to match VecFn2.
#define QOR_SLEEF_SINCOS(f)                        \
  (+[](__m128d x, double* s, double* c) {          \
    const Sleef___m128d_2 v = f(x);                \
    _mm_storeu_pd(s, v.x);                         \
    _mm_storeu_pd(c, v.y);                         \
  })
#define QOR_SLEEF_SINCOSF(f)                       \
  (+[](__m128 x, float* s, float* c) {             \
    const Sleef___m128_2 v = f(x);                 \
    _mm_storeu_ps(s, v.x);                         \
    _mm_storeu_ps(c, v.y);                         \
  })
#else
#define QOR_SLEEF_D(f) nullptr
#define QOR_SLEEF_F(f) nullptr
#define QOR_SLEEF_SINCOS(f) nullptr
#define QOR_SLEEF_SINCOSF(f) nullptr
#endif

// The initializers are positional: name, kernel table, libm, mvec, u10, u35. The last two are
// SLEEF's variants with error bounds of 1.0 and 3.5 ULP; swapping them would compile and mislabel
// the results.
const Unary<double> kDoubleUnary[] = {
    {"dSin", qor_zam_kernel_dSin_ttab, libm_sin, QOR_MVEC(_ZGVbN2v_sin),
     QOR_SLEEF_D(Sleef_sind2_u10sse4), QOR_SLEEF_D(Sleef_sind2_u35sse4)},
    {"dCos", qor_zam_kernel_dCos_ttab, libm_cos, QOR_MVEC(_ZGVbN2v_cos),
     QOR_SLEEF_D(Sleef_cosd2_u10sse4), QOR_SLEEF_D(Sleef_cosd2_u35sse4)},
    {"dTan", qor_zam_kernel_dTan_ttab, libm_tan, QOR_MVEC(_ZGVbN2v_tan),
     QOR_SLEEF_D(Sleef_tand2_u10sse4), QOR_SLEEF_D(Sleef_tand2_u35sse4)},
};
const Unary<float> kFloatUnary[] = {
    {"sSin", qor_zam_kernel_sSin_ttab, libm_sinf, QOR_MVEC(_ZGVbN4v_sinf),
     QOR_SLEEF_F(Sleef_sinf4_u10sse4), QOR_SLEEF_F(Sleef_sinf4_u35sse4)},
    {"sCos", qor_zam_kernel_sCos_ttab, libm_cosf, QOR_MVEC(_ZGVbN4v_cosf),
     QOR_SLEEF_F(Sleef_cosf4_u10sse4), QOR_SLEEF_F(Sleef_cosf4_u35sse4)},
    {"sTan", qor_zam_kernel_sTan_ttab, libm_tanf, QOR_MVEC(_ZGVbN4v_tanf),
     QOR_SLEEF_F(Sleef_tanf4_u10sse4), QOR_SLEEF_F(Sleef_tanf4_u35sse4)},
};
const Pair<double> kDoublePair = {"dSinCos", qor_zam_kernel_dSinCos_ttab, libm_sincos,
                                  QOR_MVEC_SINCOS, QOR_SLEEF_SINCOS(Sleef_sincosd2_u10sse4),
                                  QOR_SLEEF_SINCOS(Sleef_sincosd2_u35sse4)};
const Pair<float> kFloatPair = {"sSinCos", qor_zam_kernel_sSinCos_ttab, libm_sincosf,
                                QOR_MVEC_SINCOSF, QOR_SLEEF_SINCOSF(Sleef_sincosf4_u10sse4),
                                QOR_SLEEF_SINCOSF(Sleef_sincosf4_u35sse4)};

// Registration happens as a side effect of initializing this variable, and the value itself
// carries nothing. It must stay below the tables it reads, since variables in one source file are
// initialized in order of definition. With all peers built, each of the 16 family and range pairs
// gives 10 names and 17 runs, 272 in all before the smoke case.
int registered = [] {
  for (Range range : {Range::kSmall, Range::kLarge}) {
    for (const auto& f : kDoubleUnary) register_unary(f, range);
    register_pair(kDoublePair, range);
    for (const auto& f : kFloatUnary) register_unary(f, range);
    register_pair(kFloatPair, range);
  }
  // A short case of 64 large arguments through slot 1, the HA kernel, which exercises the
  // benchmark path at little cost.
  benchmark::RegisterBenchmark("vmtrig/dSin/smoke", [](benchmark::State& st) {
    const std::vector<double> a = arguments<double>(st.range(0), Range::kLarge);
    std::vector<double> r(a.size());
    run_items(st, st.range(0), [&] {
      qor_zam_kernel_dSin_ttab[1](static_cast<int32_t>(a.size()), a.data(), r.data());
    });
  })->Arg(64);
  return 0;
}();

}  // namespace
