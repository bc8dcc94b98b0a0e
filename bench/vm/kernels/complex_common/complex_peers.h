// The complex vector-math benchmarks of both precisions: the rows of the
// vector-math table (no library has complex vector functions: their peers
// there are dashes) and the steady-state cases vmcomplex/<who>/<pair>/<n> at
// n = 1000 and 10^6:
//   ours_LA, ours_HA, ours_EP   the three slots;
//   memcpy                      copies of as many bytes as the function moves
//                               per element (the memory floor of Add, Sub,
//                               Mul, MulByConj and Conj);
//   op                          the C compiler's complex * and / in a loop;
//   libm                        the C library's complex function in a loop;
//   sleef_<v>_composed          SLEEF's SSE4 functions composed where the
//                               function has no complex form;
//   xprec                       a loop over the extended-precision routine of
//                               a wrapper (the bare cost of its element loop).
// Each precision's folder registers its own.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/vector_peers.h"
#include "vm/core/lanes/register.h"
#include "vm/xprec/xprec.h"

extern "C" {
double cabs(__complex__ double);
double carg(__complex__ double);
__complex__ double cexp(__complex__ double);
__complex__ double clog(__complex__ double);
__complex__ double csqrt(__complex__ double);
float cabsf(__complex__ float);
float cargf(__complex__ float);
__complex__ float cexpf(__complex__ float);
__complex__ float clogf(__complex__ float);
__complex__ float csqrtf(__complex__ float);
}

namespace bench::vm::complex_peers {

using bench::vm::Arrays;
using bench::vm::Batch;
using bench::vm::in;
using bench::vm::out;
using bench::vm::Range;
using bench::vm::register_peer;

template <typename C>
struct Parts;
template <>
struct Parts<ComplexDouble> {
  using Real = double;
  using Native = __complex__ double;
};
template <>
struct Parts<ComplexFloat> {
  using Real = float;
  using Native = __complex__ float;
};
template <typename C>
inline typename Parts<C>::Native native(C z) {
  typename Parts<C>::Native w;
  std::memcpy(&w, &z, sizeof z);
  return w;
}
template <typename C>
inline C plain(typename Parts<C>::Native w) {
  C z;
  std::memcpy(&z, &w, sizeof z);
  return z;
}

// ---- Peers ---------------------------------------------------------------------------------------
// The memory floor: copies moving `bytes` per element (read and write), from
// a to r and, beyond the size of a, from b to r2.
template <typename C, int bytes>
void memory_floor(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const size_t total = static_cast<size_t>(n) * bytes / 2, first = std::min(total, sizeof(C) * n);
    std::memcpy(out<C>(x.r) + k * x.stride, in<C>(x.a) + k * x.stride, first);
    if (total > first) std::memcpy(out<C>(x.r2) + k * x.stride, in<C>(x.b) + k * x.stride, total - first);
  }
}

template <typename C, bool divide>
void operators(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const C* a = in<C>(x.a) + k * x.stride;
    const C* b = in<C>(x.b) + k * x.stride;
    C* r = out<C>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i)
      r[i] = plain<C>(divide ? native(a[i]) / native(b[i]) : native(a[i]) * native(b[i]));
  }
}

// A C complex function in a loop: R is the result type (real or complex).
template <typename C, typename R, auto F>
void complex_libm(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const C* a = in<C>(x.a) + k * x.stride;
    R* r = out<R>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) {
      if constexpr (sizeof(R) == sizeof(C)) r[i] = plain<C>(F(native(a[i])));
      else r[i] = F(native(a[i]));
    }
  }
}

// e^(i a) by sincos.
template <typename C, auto F>
void cis_libm(const void*, int calls, int32_t n, const Arrays& x) {
  using Real = typename Parts<C>::Real;
  for (int k = 0; k < calls; ++k) {
    const Real* a = in<Real>(x.a) + k * x.stride;
    C* r = out<C>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) F(a[i], &r[i].im, &r[i].re);
  }
}

// x87 at 64-bit precision around a loop over an extended-precision routine.
struct X87Scope {
  uint16_t saved;
  X87Scope() {
    __asm__ __volatile__("fnstcw %0" : "=m"(saved));
    const uint16_t cw = static_cast<uint16_t>((saved & 0xF0FF) | 0x0300);
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
  }
  ~X87Scope() { __asm__ __volatile__("fldcw %0" : : "m"(saved)); }
};
template <typename C, auto F>
void xprec_loop(const void*, int calls, int32_t n, const Arrays& x) {
  using Real = typename Parts<C>::Real;
  X87Scope scope;
  for (int k = 0; k < calls; ++k) {
    const C* a = in<C>(x.a) + k * x.stride;
    C* r = out<C>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) {
      const ComplexDouble z{a[i].re, a[i].im};
      ComplexDouble w;
      F(&w, &z);
      r[i] = {static_cast<Real>(w.re), static_cast<Real>(w.im)};
    }
  }
}

#ifdef QOR_HAVE_SLEEF
// The composed peers work a step at a time on SSE vectors: two double
// elements or four float ones, as a vector of their real parts and one of
// their imaginary parts.
template <typename C>
using PartRegister = qor_vm::kernels::Register<typename Parts<C>::Real>;
template <typename C>
constexpr int32_t kStep = PartRegister<C>::lanes;

// The complex type of a peer built on the SSE function F: the one whose parts
// fill the vector F takes first.
template <typename R, typename A, typename... More>
A first_argument(R (*)(A, More...));
constexpr ComplexDouble complex_of_parts(__m128d) { return {}; }
constexpr ComplexFloat complex_of_parts(__m128) { return {}; }
template <auto F>
using ComplexOf = decltype(complex_of_parts(first_argument(F)));

// Lane k of a vector of w lanes picked from the pair (a, b), whose lanes are
// numbered a's first: the even or odd lanes (the real or imaginary parts of w
// complex elements), or the low or high halves of a and b interleaved (w
// complex elements from their parts).
constexpr size_t even_lane(size_t k, size_t) { return 2 * k; }
constexpr size_t odd_lane(size_t k, size_t) { return 2 * k + 1; }
constexpr size_t low_interleaved(size_t k, size_t w) { return k / 2 + k % 2 * w; }
constexpr size_t high_interleaved(size_t k, size_t w) { return w / 2 + k / 2 + k % 2 * w; }
template <size_t (*Lane)(size_t, size_t), typename V, size_t... K>
inline V pick_lanes(V a, V b, std::index_sequence<K...>) {
  return __builtin_shufflevector(a, b, Lane(K, sizeof...(K))...);
}
template <size_t (*Lane)(size_t, size_t), typename V>
inline V pick_lanes(V a, V b) {
  return pick_lanes<Lane>(a, b, std::make_index_sequence<sizeof(V) / sizeof(a[0])>{});
}

// The two vectors of the step of complex elements from a[i], whose even and
// odd lanes are the elements' real and imaginary parts.
template <typename C, typename V = typename PartRegister<C>::Type>
inline void load_step(const C* a, int32_t i, V& v0, V& v1) {
  v0 = PartRegister<C>::load(&a[i].re);
  v1 = PartRegister<C>::load(&a[i + kStep<C> / 2].re);
}
// The step of complex elements from r[i] out of its parts.
template <typename C, typename V = typename PartRegister<C>::Type>
inline void store_parts(C* r, int32_t i, V re, V im) {
  PartRegister<C>::store(&r[i].re, pick_lanes<low_interleaved>(re, im));
  PartRegister<C>::store(&r[i + kStep<C> / 2].re, pick_lanes<high_interleaved>(re, im));
}

// Complex to complex, a step at a time: body(re, im, out_re, out_im).
template <typename C, typename Body>
void split_steps(int32_t n, const C* a, C* r, Body body) {
  using V = typename PartRegister<C>::Type;
  for (int32_t i = 0; i + kStep<C> <= n; i += kStep<C>) {
    V v0, v1, re, im;
    load_step(a, i, v0, v1);
    body(pick_lanes<even_lane>(v0, v1), pick_lanes<odd_lane>(v0, v1), re, im);
    store_parts(r, i, re, im);
  }
}

// |z| by hypot and arg z by atan2 of the parts (swap: atan2(im, re)).
template <auto F, bool swap>
void real_of_parts(const void*, int calls, int32_t n, const Arrays& x) {
  using C = ComplexOf<F>;
  using Real = typename Parts<C>::Real;
  using V = typename PartRegister<C>::Type;
  for (int k = 0; k < calls; ++k) {
    const C* a = in<C>(x.a) + k * x.stride;
    Real* r = out<Real>(x.r) + k * x.stride;
    for (int32_t i = 0; i + kStep<C> <= n; i += kStep<C>) {
      V v0, v1;
      load_step(a, i, v0, v1);
      const V re = pick_lanes<even_lane>(v0, v1), im = pick_lanes<odd_lane>(v0, v1);
      PartRegister<C>::store(r + i, swap ? F(im, re) : F(re, im));
    }
  }
}

// e^z = e^re (cos im + i sin im).
template <auto Exp, auto SinCos>
void exp_parts(const void*, int calls, int32_t n, const Arrays& x) {
  using C = ComplexOf<Exp>;
  using V = typename PartRegister<C>::Type;
  for (int k = 0; k < calls; ++k)
    split_steps(n, in<C>(x.a) + k * x.stride, out<C>(x.r) + k * x.stride, [](V re, V im, V& ore, V& oim) {
      const V e = Exp(re);
      const auto sc = SinCos(im);
      ore = e * sc.y;
      oim = e * sc.x;
    });
}
// ln z = ln(re^2 + im^2)/2 + i atan2(im, re).
template <auto Log, auto Atan2>
void ln_parts(const void*, int calls, int32_t n, const Arrays& x) {
  using C = ComplexOf<Log>;
  using Real = typename Parts<C>::Real;
  using V = typename PartRegister<C>::Type;
  for (int k = 0; k < calls; ++k)
    split_steps(n, in<C>(x.a) + k * x.stride, out<C>(x.r) + k * x.stride, [](V re, V im, V& ore, V& oim) {
      ore = static_cast<Real>(0.5) * Log(re * re + im * im);
      oim = Atan2(im, re);
    });
}
// cis a by sincos.
template <auto SinCos>
void cis_parts(const void*, int calls, int32_t n, const Arrays& x) {
  using C = ComplexOf<SinCos>;
  using Real = typename Parts<C>::Real;
  for (int k = 0; k < calls; ++k) {
    const Real* a = in<Real>(x.a) + k * x.stride;
    C* r = out<C>(x.r) + k * x.stride;
    for (int32_t i = 0; i + kStep<C> <= n; i += kStep<C>) {
      const auto sc = SinCos(PartRegister<C>::load(a + i));
      store_parts(r, i, sc.y, sc.x);
    }
  }
}
#endif

inline constexpr Range kArithmetic{-3.0, 3.0}, kElementary{-10.0, 10.0}, kWrapper{-2.0, 2.0}, kPack{-1e3, 1e3};

// Every complex function, with the range of its kind.
struct Function {
  const char* f;
  Range range;
};
inline constexpr Function kFunctions[] = {
    {"Add", kArithmetic},  {"Sub", kArithmetic},   {"Mul", kArithmetic},   {"MulByConj", kArithmetic},
    {"Div", kArithmetic},  {"Conj", kArithmetic},  {"Abs", kArithmetic},   {"Arg", kArithmetic},
    {"Exp", kElementary},  {"Ln", kElementary},    {"Sqrt", kElementary},  {"CIS", {-100.0, 100.0}},
    {"Pow", kWrapper},     {"Powx", kWrapper},     {"Acos", kWrapper},     {"Acosh", kWrapper},
    {"Asin", kWrapper},    {"Asinh", kWrapper},    {"Atan", kWrapper},     {"Atanh", kWrapper},
    {"Cos", kWrapper},     {"Cosh", kWrapper},     {"Sin", kWrapper},      {"Sinh", kWrapper},
    {"Tan", kWrapper},     {"Tanh", kWrapper},     {"Log10", kWrapper},    {"PackI", kPack},
    {"PackM", kPack},      {"PackV", kPack},       {"UnpackI", kPack},     {"UnpackM", kPack},
    {"UnpackV", kPack},
};

// The C library's complex functions of either precision.
inline double libm_abs(__complex__ double z) { return cabs(z); }
inline double libm_arg(__complex__ double z) { return carg(z); }
inline __complex__ double libm_exp(__complex__ double z) { return cexp(z); }
inline __complex__ double libm_ln(__complex__ double z) { return clog(z); }
inline __complex__ double libm_sqrt(__complex__ double z) { return csqrt(z); }
inline float libm_abs(__complex__ float z) { return cabsf(z); }
inline float libm_arg(__complex__ float z) { return cargf(z); }
inline __complex__ float libm_exp(__complex__ float z) { return cexpf(z); }
inline __complex__ float libm_ln(__complex__ float z) { return clogf(z); }
inline __complex__ float libm_sqrt(__complex__ float z) { return csqrtf(z); }

using CD = ComplexDouble;
using CF = ComplexFloat;
constexpr double (*kAbsD)(__complex__ double) = libm_abs;
constexpr double (*kArgD)(__complex__ double) = libm_arg;
constexpr __complex__ double (*kExpD)(__complex__ double) = libm_exp;
constexpr __complex__ double (*kLnD)(__complex__ double) = libm_ln;
constexpr __complex__ double (*kSqrtD)(__complex__ double) = libm_sqrt;
constexpr float (*kAbsF)(__complex__ float) = libm_abs;
constexpr float (*kArgF)(__complex__ float) = libm_arg;
constexpr __complex__ float (*kExpF)(__complex__ float) = libm_exp;
constexpr __complex__ float (*kLnF)(__complex__ float) = libm_ln;
constexpr __complex__ float (*kSqrtF)(__complex__ float) = libm_sqrt;

// The peers of a function of both precisions: who, the function without
// its precision's letter, the double peer and the float one.
struct Peer {
  const char* who;
  const char* f;
  Batch z, c;
};
inline const Peer kPeers[] = {
    {"memcpy", "Add", memory_floor<CD, 48>, memory_floor<CF, 24>},
    {"memcpy", "Sub", memory_floor<CD, 48>, memory_floor<CF, 24>},
    {"memcpy", "Mul", memory_floor<CD, 48>, memory_floor<CF, 24>},
    {"memcpy", "MulByConj", memory_floor<CD, 48>, memory_floor<CF, 24>},
    {"memcpy", "Conj", memory_floor<CD, 32>, memory_floor<CF, 16>},
    {"op", "Mul", operators<CD, false>, operators<CF, false>},
    {"op", "Div", operators<CD, true>, operators<CF, true>},
    {"libm", "Abs", complex_libm<CD, double, kAbsD>, complex_libm<CF, float, kAbsF>},
    {"libm", "Arg", complex_libm<CD, double, kArgD>, complex_libm<CF, float, kArgF>},
    {"libm", "Exp", complex_libm<CD, CD, kExpD>, complex_libm<CF, CF, kExpF>},
    {"libm", "Ln", complex_libm<CD, CD, kLnD>, complex_libm<CF, CF, kLnF>},
    {"libm", "Sqrt", complex_libm<CD, CD, kSqrtD>, complex_libm<CF, CF, kSqrtF>},
    {"libm", "CIS", cis_libm<CD, bench::vm::libm_sincos>, cis_libm<CF, bench::vm::libm_sincosf>},
#ifdef QOR_HAVE_SLEEF
    {"sleef_u05_composed", "Abs", real_of_parts<Sleef_hypotd2_u05sse4, false>,
     real_of_parts<Sleef_hypotf4_u05sse4, false>},
    {"sleef_u35_composed", "Abs", real_of_parts<Sleef_hypotd2_u35sse4, false>,
     real_of_parts<Sleef_hypotf4_u35sse4, false>},
    {"sleef_u10_composed", "Arg", real_of_parts<Sleef_atan2d2_u10sse4, true>,
     real_of_parts<Sleef_atan2f4_u10sse4, true>},
    {"sleef_u35_composed", "Arg", real_of_parts<Sleef_atan2d2_u35sse4, true>,
     real_of_parts<Sleef_atan2f4_u35sse4, true>},
    {"sleef_u10_composed", "Exp", exp_parts<Sleef_expd2_u10sse4, Sleef_sincosd2_u10sse4>,
     exp_parts<Sleef_expf4_u10sse4, Sleef_sincosf4_u10sse4>},
    {"sleef_u10_composed", "Ln", ln_parts<Sleef_logd2_u10sse4, Sleef_atan2d2_u10sse4>,
     ln_parts<Sleef_logf4_u10sse4, Sleef_atan2f4_u10sse4>},
    {"sleef_u35_composed", "Ln", ln_parts<Sleef_logd2_u35sse4, Sleef_atan2d2_u35sse4>,
     ln_parts<Sleef_logf4_u35sse4, Sleef_atan2f4_u35sse4>},
    {"sleef_u10_composed", "CIS", cis_parts<Sleef_sincosd2_u10sse4>, cis_parts<Sleef_sincosf4_u10sse4>},
    {"sleef_u35_composed", "CIS", cis_parts<Sleef_sincosd2_u35sse4>, cis_parts<Sleef_sincosf4_u35sse4>},
#endif
    {"xprec", "Acos", xprec_loop<CD, xprec_cacos>, xprec_loop<CF, xprec_cacos>},
    {"xprec", "Acosh", xprec_loop<CD, xprec_cacosh>, xprec_loop<CF, xprec_cacosh>},
    {"xprec", "Asin", xprec_loop<CD, xprec_casin>, xprec_loop<CF, xprec_casin>},
    {"xprec", "Asinh", xprec_loop<CD, xprec_casinh>, xprec_loop<CF, xprec_casinh>},
    {"xprec", "Atan", xprec_loop<CD, xprec_catan>, xprec_loop<CF, xprec_catan>},
    {"xprec", "Atanh", xprec_loop<CD, xprec_catanh>, xprec_loop<CF, xprec_catanh>},
    {"xprec", "Cos", xprec_loop<CD, xprec_ccos>, xprec_loop<CF, xprec_ccos>},
    {"xprec", "Cosh", xprec_loop<CD, xprec_ccosh>, xprec_loop<CF, xprec_ccosh>},
    {"xprec", "Sin", xprec_loop<CD, xprec_csin>, xprec_loop<CF, xprec_csin>},
    {"xprec", "Sinh", xprec_loop<CD, xprec_csinh>, xprec_loop<CF, xprec_csinh>},
    {"xprec", "Tan", xprec_loop<CD, xprec_ctan>, xprec_loop<CF, xprec_ctan>},
    {"xprec", "Tanh", xprec_loop<CD, xprec_ctanh>, xprec_loop<CF, xprec_ctanh>},
    {"xprec", "Log10", xprec_loop<CD, xprec_clog10>, xprec_loop<CF, xprec_clog10>},
};

// The vector-math table's rows and the steady-state peers of the complex
// functions of the precision `t` ('z' double, 'c' float).
inline void register_precision(char t) {
  static std::vector<std::string> names[2];
  std::vector<std::string>& own = names[t == 'c'];
  own.reserve(std::size(kFunctions));
  for (const auto& f : kFunctions) {
    own.push_back(std::string(1, t) + f.f);
    bench::vm::register_cases("vmcomplex", {{own.back().c_str(), f.range, {}, nullptr, nullptr, {}, {}}});
  }
  for (const Peer& p : kPeers)
    register_peer("vmcomplex", p.who, (std::string(1, t) + p.f).c_str(), t == 'z' ? p.z : p.c);
}

}  // namespace bench::vm::complex_peers
