// Complex vector-math kernels beside their peers on the same arguments in the
// same run, in elements per second, at n = 1000 and n = 1 000 000:
//   ours_LA, ours_HA, ours_EP   the three slots of the kernel table;
//   floor                       a copy of n doubles (the memory floor; the
//                               ratios script scales it by the bytes moved);
//   op                          the C compiler's complex * and / in a loop;
//   libm                        the C library's complex function in a loop;
//   sleef_u05/u10/u35           SLEEF's SSE4 functions, composed where the
//                               function has no complex form (QOR_HAVE_SLEEF);
//   xprec                       a loop over the extended-precision routine of
//                               a wrapper (the bare cost of its element loop).
// bench/vmcomplex/ratios.py turns the JSON output into ratios.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qor_vm.h"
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
void sincos(double, double*, double*);
void sincosf(float, float*, float*);
#ifdef QOR_HAVE_SLEEF
struct SleefD2 {
  __m128d x, y;
};
struct SleefF4 {
  __m128 x, y;
};
__m128d Sleef_hypotd2_u05sse4(__m128d, __m128d);
__m128d Sleef_hypotd2_u35sse4(__m128d, __m128d);
__m128d Sleef_atan2d2_u10sse4(__m128d, __m128d);
__m128d Sleef_atan2d2_u35sse4(__m128d, __m128d);
__m128d Sleef_expd2_u10sse4(__m128d);
__m128d Sleef_logd2_u10sse4(__m128d);
__m128d Sleef_logd2_u35sse4(__m128d);
SleefD2 Sleef_sincosd2_u10sse4(__m128d);
SleefD2 Sleef_sincosd2_u35sse4(__m128d);
__m128 Sleef_hypotf4_u05sse4(__m128, __m128);
__m128 Sleef_hypotf4_u35sse4(__m128, __m128);
__m128 Sleef_atan2f4_u10sse4(__m128, __m128);
__m128 Sleef_atan2f4_u35sse4(__m128, __m128);
__m128 Sleef_expf4_u10sse4(__m128);
__m128 Sleef_logf4_u10sse4(__m128);
__m128 Sleef_logf4_u35sse4(__m128);
SleefF4 Sleef_sincosf4_u10sse4(__m128);
SleefF4 Sleef_sincosf4_u35sse4(__m128);
#endif
}

namespace {

template <typename C>
struct Part;
template <>
struct Part<ComplexDouble> {
  using T = double;
  using Native = __complex__ double;
};
template <>
struct Part<ComplexFloat> {
  using T = float;
  using Native = __complex__ float;
};
template <typename C>
using PartT = typename Part<C>::T;
template <typename C>
using NativeT = typename Part<C>::Native;

template <typename C>
inline NativeT<C> native(C z) {
  NativeT<C> w;
  std::memcpy(&w, &z, sizeof z);
  return w;
}
template <typename C>
inline C plain(NativeT<C> w) {
  C z;
  std::memcpy(&z, &w, sizeof z);
  return z;
}

template <typename C>
std::vector<C> complex_args(int64_t n, double lo, double hi, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<C> v(n);
  for (auto& z : v) z = {static_cast<PartT<C>>(d(rng)), static_cast<PartT<C>>(d(rng))};
  return v;
}

void add(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(("vmcomplex/" + name).c_str(), fn)->Arg(1000)->Arg(1000000);
}

// The three slots and any peers of a function of one complex array.
template <typename A, typename R>
struct Case {
  std::string label;
  std::function<void(int32_t, const A*, R*)> run;
};

template <typename A, typename R>
void register_unary(const std::string& family, void (*const* table)(int32_t, const A*, R*),
                    std::vector<Case<A, R>> peers, std::function<std::vector<A>(int64_t)> make) {
  static const char* slots[3] = {"LA", "HA", "EP"};
  for (int s = 0; s < 3; ++s) peers.insert(peers.begin() + s, {std::string("ours_") + slots[s], table[s]});
  for (const auto& c : peers) {
    auto run = c.run;
    add(family + "/" + c.label, [run, make](benchmark::State& st) {
      const int64_t n = st.range(0);
      const std::vector<A> a = make(n);
      std::vector<R> r(n);
      for (auto _ : st) {
        run(static_cast<int32_t>(n), a.data(), r.data());
        benchmark::ClobberMemory();
      }
      st.SetItemsProcessed(st.iterations() * n);
    });
  }
}

template <typename C>
void register_binary(const std::string& family, void (*const* table)(int32_t, const C*, const C*, C*),
                     std::vector<Case<C, C>> peers) {
  static const char* slots[3] = {"LA", "HA", "EP"};
  for (int s = 0; s < 3; ++s) {
    auto kernel = table[s];
    add(family + "/ours_" + slots[s], [kernel](benchmark::State& st) {
      const int64_t n = st.range(0);
      const auto a = complex_args<C>(n, -3, 3, 1), b = complex_args<C>(n, -3, 3, 2);
      std::vector<C> r(n);
      for (auto _ : st) {
        kernel(static_cast<int32_t>(n), a.data(), b.data(), r.data());
        benchmark::ClobberMemory();
      }
      st.SetItemsProcessed(st.iterations() * n);
    });
  }
  for (const auto& c : peers) {
    auto run = c.run;
    add(family + "/" + c.label, [run](benchmark::State& st) {
      const int64_t n = st.range(0);
      const auto a = complex_args<C>(2 * n, -3, 3, 1);
      std::vector<C> r(2 * n);
      for (auto _ : st) {
        run(static_cast<int32_t>(n), a.data(), r.data());  // a[0..n) op a[n..2n)
        benchmark::ClobberMemory();
      }
      st.SetItemsProcessed(st.iterations() * n);
    });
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
using Routine = ComplexDouble* (*)(ComplexDouble*, const ComplexDouble*);
template <typename C>
Case<C, C> xprec_loop(Routine f) {
  return {"xprec", [f](int32_t n, const C* a, C* r) {
            X87Scope scope;
            for (int32_t i = 0; i < n; ++i) {
              const ComplexDouble z{a[i].re, a[i].im};
              ComplexDouble w;
              f(&w, &z);
              r[i] = {static_cast<PartT<C>>(w.re), static_cast<PartT<C>>(w.im)};
            }
          }};
}

template <typename C, typename F>
Case<C, C> libm_loop(const char* label, F f) {
  return {label, [f](int32_t n, const C* a, C* r) {
            for (int32_t i = 0; i < n; ++i) r[i] = plain<C>(f(native(a[i])));
          }};
}

#ifdef QOR_HAVE_SLEEF
// Two elements (double) or four (float) a step as vectors of their parts.
template <typename Body>
void sleef_pairs_d(int32_t n, const ComplexDouble* a, ComplexDouble* r, Body body) {
  for (int32_t i = 0; i + 2 <= n; i += 2) {
    const __m128d v0 = _mm_loadu_pd(&a[i].re), v1 = _mm_loadu_pd(&a[i + 1].re);
    __m128d re, im;
    body(_mm_unpacklo_pd(v0, v1), _mm_unpackhi_pd(v0, v1), re, im);
    _mm_storeu_pd(&r[i].re, _mm_unpacklo_pd(re, im));
    _mm_storeu_pd(&r[i + 1].re, _mm_unpackhi_pd(re, im));
  }
}
template <typename Body>
void sleef_quads_f(int32_t n, const ComplexFloat* a, ComplexFloat* r, Body body) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    const __m128 v0 = _mm_loadu_ps(&a[i].re), v1 = _mm_loadu_ps(&a[i + 2].re);
    __m128 re, im;
    body(_mm_shuffle_ps(v0, v1, 0x88), _mm_shuffle_ps(v0, v1, 0xDD), re, im);
    _mm_storeu_ps(&r[i].re, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(&r[i + 2].re, _mm_unpackhi_ps(re, im));
  }
}
#endif

int registered = [] {
  // The memory floor: a copy of n doubles (16 bytes per element).
  add("floor/copy", [](benchmark::State& st) {
    const int64_t n = st.range(0);
    std::vector<double> a(n, 1.5), r(n);
    for (auto _ : st) {
      std::memcpy(r.data(), a.data(), n * sizeof(double));
      benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * n);
  });

  using CD = ComplexDouble;
  using CF = ComplexFloat;
  const auto zargs = [](double lo, double hi) { return [=](int64_t n) { return complex_args<CD>(n, lo, hi, 3); }; };
  const auto cargs = [](double lo, double hi) { return [=](int64_t n) { return complex_args<CF>(n, lo, hi, 3); }; };

  // Arithmetic against the floor and the compiler's operators.
  const auto op_mul_z = Case<CD, CD>{"op", [](int32_t n, const CD* a, CD* r) {
                                       for (int32_t i = 0; i < n; ++i) r[i] = plain<CD>(native(a[i]) * native(a[n + i]));
                                     }};
  const auto op_div_z = Case<CD, CD>{"op", [](int32_t n, const CD* a, CD* r) {
                                       for (int32_t i = 0; i < n; ++i) r[i] = plain<CD>(native(a[i]) / native(a[n + i]));
                                     }};
  const auto op_mul_c = Case<CF, CF>{"op", [](int32_t n, const CF* a, CF* r) {
                                       for (int32_t i = 0; i < n; ++i) r[i] = plain<CF>(native(a[i]) * native(a[n + i]));
                                     }};
  const auto op_div_c = Case<CF, CF>{"op", [](int32_t n, const CF* a, CF* r) {
                                       for (int32_t i = 0; i < n; ++i) r[i] = plain<CF>(native(a[i]) / native(a[n + i]));
                                     }};
  register_binary<CD>("zAdd", qor_zam_kernel_zAdd_ttab, {});
  register_binary<CD>("zSub", qor_zam_kernel_zSub_ttab, {});
  register_binary<CD>("zMul", qor_zam_kernel_zMul_ttab, {op_mul_z});
  register_binary<CD>("zMulByConj", qor_zam_kernel_zMulByConj_ttab, {});
  register_binary<CD>("zDiv", qor_zam_kernel_zDiv_ttab, {op_div_z});
  register_binary<CF>("cAdd", qor_zam_kernel_cAdd_ttab, {});
  register_binary<CF>("cSub", qor_zam_kernel_cSub_ttab, {});
  register_binary<CF>("cMul", qor_zam_kernel_cMul_ttab, {op_mul_c});
  register_binary<CF>("cMulByConj", qor_zam_kernel_cMulByConj_ttab, {});
  register_binary<CF>("cDiv", qor_zam_kernel_cDiv_ttab, {op_div_c});
  register_unary<CD, CD>("zConj", qor_zam_kernel_zConj_ttab, {}, zargs(-3, 3));
  register_unary<CF, CF>("cConj", qor_zam_kernel_cConj_ttab, {}, cargs(-3, 3));

  // Abs and Arg.
  std::vector<Case<CD, double>> zabs{{"libm", [](int32_t n, const CD* a, double* r) {
                                        for (int32_t i = 0; i < n; ++i) r[i] = cabs(native(a[i]));
                                      }}};
  std::vector<Case<CD, double>> zarg{{"libm", [](int32_t n, const CD* a, double* r) {
                                        for (int32_t i = 0; i < n; ++i) r[i] = carg(native(a[i]));
                                      }}};
  std::vector<Case<CF, float>> cabs_{{"libm", [](int32_t n, const CF* a, float* r) {
                                        for (int32_t i = 0; i < n; ++i) r[i] = cabsf(native(a[i]));
                                      }}};
  std::vector<Case<CF, float>> carg_{{"libm", [](int32_t n, const CF* a, float* r) {
                                        for (int32_t i = 0; i < n; ++i) r[i] = cargf(native(a[i]));
                                      }}};
#ifdef QOR_HAVE_SLEEF
  const auto zreal = [](__m128d (*f)(__m128d, __m128d), bool swap) {
    return [f, swap](int32_t n, const CD* a, double* r) {
      for (int32_t i = 0; i + 2 <= n; i += 2) {
        const __m128d v0 = _mm_loadu_pd(&a[i].re), v1 = _mm_loadu_pd(&a[i + 1].re);
        const __m128d x = _mm_unpacklo_pd(v0, v1), y = _mm_unpackhi_pd(v0, v1);
        _mm_storeu_pd(r + i, swap ? f(y, x) : f(x, y));
      }
    };
  };
  const auto creal = [](__m128 (*f)(__m128, __m128), bool swap) {
    return [f, swap](int32_t n, const CF* a, float* r) {
      for (int32_t i = 0; i + 4 <= n; i += 4) {
        const __m128 v0 = _mm_loadu_ps(&a[i].re), v1 = _mm_loadu_ps(&a[i + 2].re);
        const __m128 x = _mm_shuffle_ps(v0, v1, 0x88), y = _mm_shuffle_ps(v0, v1, 0xDD);
        _mm_storeu_ps(r + i, swap ? f(y, x) : f(x, y));
      }
    };
  };
  zabs.push_back({"sleef_u05", zreal(Sleef_hypotd2_u05sse4, false)});
  zabs.push_back({"sleef_u35", zreal(Sleef_hypotd2_u35sse4, false)});
  zarg.push_back({"sleef_u10", zreal(Sleef_atan2d2_u10sse4, true)});
  zarg.push_back({"sleef_u35", zreal(Sleef_atan2d2_u35sse4, true)});
  cabs_.push_back({"sleef_u05", creal(Sleef_hypotf4_u05sse4, false)});
  cabs_.push_back({"sleef_u35", creal(Sleef_hypotf4_u35sse4, false)});
  carg_.push_back({"sleef_u10", creal(Sleef_atan2f4_u10sse4, true)});
  carg_.push_back({"sleef_u35", creal(Sleef_atan2f4_u35sse4, true)});
#endif
  register_unary<CD, double>("zAbs", qor_zam_kernel_zAbs_ttab, zabs, zargs(-3, 3));
  register_unary<CD, double>("zArg", qor_zam_kernel_zArg_ttab, zarg, zargs(-3, 3));
  register_unary<CF, float>("cAbs", qor_zam_kernel_cAbs_ttab, cabs_, cargs(-3, 3));
  register_unary<CF, float>("cArg", qor_zam_kernel_cArg_ttab, carg_, cargs(-3, 3));

  // Exp, Ln, Sqrt.
  std::vector<Case<CD, CD>> zexp{libm_loop<CD>("libm", [](__complex__ double z) { return cexp(z); })};
  std::vector<Case<CD, CD>> zln{libm_loop<CD>("libm", [](__complex__ double z) { return clog(z); })};
  std::vector<Case<CD, CD>> zsqrt{libm_loop<CD>("libm", [](__complex__ double z) { return csqrt(z); })};
  std::vector<Case<CF, CF>> cexp_{libm_loop<CF>("libm", [](__complex__ float z) { return cexpf(z); })};
  std::vector<Case<CF, CF>> cln{libm_loop<CF>("libm", [](__complex__ float z) { return clogf(z); })};
  std::vector<Case<CF, CF>> csqrt_{libm_loop<CF>("libm", [](__complex__ float z) { return csqrtf(z); })};
#ifdef QOR_HAVE_SLEEF
  zexp.push_back({"sleef_u10", [](int32_t n, const CD* a, CD* r) {
                    sleef_pairs_d(n, a, r, [](__m128d x, __m128d y, __m128d& re, __m128d& im) {
                      const __m128d e = Sleef_expd2_u10sse4(x);
                      const SleefD2 sc = Sleef_sincosd2_u10sse4(y);
                      re = _mm_mul_pd(e, sc.y);
                      im = _mm_mul_pd(e, sc.x);
                    });
                  }});
  const auto zln_sleef = [](__m128d (*lg)(__m128d), __m128d (*at)(__m128d, __m128d)) {
    return [lg, at](int32_t n, const CD* a, CD* r) {
      sleef_pairs_d(n, a, r, [lg, at](__m128d x, __m128d y, __m128d& re, __m128d& im) {
        re = _mm_mul_pd(_mm_set1_pd(0.5), lg(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y))));
        im = at(y, x);
      });
    };
  };
  zln.push_back({"sleef_u10", zln_sleef(Sleef_logd2_u10sse4, Sleef_atan2d2_u10sse4)});
  zln.push_back({"sleef_u35", zln_sleef(Sleef_logd2_u35sse4, Sleef_atan2d2_u35sse4)});
  cexp_.push_back({"sleef_u10", [](int32_t n, const CF* a, CF* r) {
                     sleef_quads_f(n, a, r, [](__m128 x, __m128 y, __m128& re, __m128& im) {
                       const __m128 e = Sleef_expf4_u10sse4(x);
                       const SleefF4 sc = Sleef_sincosf4_u10sse4(y);
                       re = _mm_mul_ps(e, sc.y);
                       im = _mm_mul_ps(e, sc.x);
                     });
                   }});
  const auto cln_sleef = [](__m128 (*lg)(__m128), __m128 (*at)(__m128, __m128)) {
    return [lg, at](int32_t n, const CF* a, CF* r) {
      sleef_quads_f(n, a, r, [lg, at](__m128 x, __m128 y, __m128& re, __m128& im) {
        re = _mm_mul_ps(_mm_set1_ps(0.5f), lg(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y))));
        im = at(y, x);
      });
    };
  };
  cln.push_back({"sleef_u10", cln_sleef(Sleef_logf4_u10sse4, Sleef_atan2f4_u10sse4)});
  cln.push_back({"sleef_u35", cln_sleef(Sleef_logf4_u35sse4, Sleef_atan2f4_u35sse4)});
#endif
  register_unary<CD, CD>("zExp", qor_zam_kernel_zExp_ttab, zexp, zargs(-10, 10));
  register_unary<CD, CD>("zLn", qor_zam_kernel_zLn_ttab, zln, zargs(-10, 10));
  register_unary<CD, CD>("zSqrt", qor_zam_kernel_zSqrt_ttab, zsqrt, zargs(-10, 10));
  register_unary<CF, CF>("cExp", qor_zam_kernel_cExp_ttab, cexp_, cargs(-10, 10));
  register_unary<CF, CF>("cLn", qor_zam_kernel_cLn_ttab, cln, cargs(-10, 10));
  register_unary<CF, CF>("cSqrt", qor_zam_kernel_cSqrt_ttab, csqrt_, cargs(-10, 10));

  // CIS.
  const auto real_args = [](auto zero) {
    using T = decltype(zero);
    return [](int64_t n) {
      std::mt19937_64 rng(5);
      std::uniform_real_distribution<double> d(-100, 100);
      std::vector<T> v(n);
      for (auto& x : v) x = static_cast<T>(d(rng));
      return v;
    };
  };
  std::vector<Case<double, CD>> zcis{{"libm", [](int32_t n, const double* a, CD* r) {
                                        for (int32_t i = 0; i < n; ++i) sincos(a[i], &r[i].im, &r[i].re);
                                      }}};
  std::vector<Case<float, CF>> ccis{{"libm", [](int32_t n, const float* a, CF* r) {
                                       for (int32_t i = 0; i < n; ++i) sincosf(a[i], &r[i].im, &r[i].re);
                                     }}};
#ifdef QOR_HAVE_SLEEF
  const auto zcis_sleef = [](SleefD2 (*f)(__m128d)) {
    return [f](int32_t n, const double* a, CD* r) {
      for (int32_t i = 0; i + 2 <= n; i += 2) {
        const SleefD2 sc = f(_mm_loadu_pd(a + i));
        _mm_storeu_pd(&r[i].re, _mm_unpacklo_pd(sc.y, sc.x));
        _mm_storeu_pd(&r[i + 1].re, _mm_unpackhi_pd(sc.y, sc.x));
      }
    };
  };
  const auto ccis_sleef = [](SleefF4 (*f)(__m128)) {
    return [f](int32_t n, const float* a, CF* r) {
      for (int32_t i = 0; i + 4 <= n; i += 4) {
        const SleefF4 sc = f(_mm_loadu_ps(a + i));
        _mm_storeu_ps(&r[i].re, _mm_unpacklo_ps(sc.y, sc.x));
        _mm_storeu_ps(&r[i + 2].re, _mm_unpackhi_ps(sc.y, sc.x));
      }
    };
  };
  zcis.push_back({"sleef_u10", zcis_sleef(Sleef_sincosd2_u10sse4)});
  zcis.push_back({"sleef_u35", zcis_sleef(Sleef_sincosd2_u35sse4)});
  ccis.push_back({"sleef_u10", ccis_sleef(Sleef_sincosf4_u10sse4)});
  ccis.push_back({"sleef_u35", ccis_sleef(Sleef_sincosf4_u35sse4)});
#endif
  register_unary<double, CD>("zCIS", qor_zam_kernel_zCIS_ttab, zcis, real_args(0.0));
  register_unary<float, CF>("cCIS", qor_zam_kernel_cCIS_ttab, ccis, real_args(0.0f));

  // The wrappers against a bare loop over their routine.
  const struct {
    const char* name;
    void (*const* ztab)(int32_t, const CD*, CD*);
    void (*const* ctab)(int32_t, const CF*, CF*);
    Routine routine;
  } wrappers[] = {
      {"Acos", qor_zam_kernel_zAcos_ttab, qor_zam_kernel_cAcos_ttab, xprec_cacos},
      {"Acosh", qor_zam_kernel_zAcosh_ttab, qor_zam_kernel_cAcosh_ttab, xprec_cacosh},
      {"Asin", qor_zam_kernel_zAsin_ttab, qor_zam_kernel_cAsin_ttab, xprec_casin},
      {"Asinh", qor_zam_kernel_zAsinh_ttab, qor_zam_kernel_cAsinh_ttab, xprec_casinh},
      {"Atan", qor_zam_kernel_zAtan_ttab, qor_zam_kernel_cAtan_ttab, xprec_catan},
      {"Atanh", qor_zam_kernel_zAtanh_ttab, qor_zam_kernel_cAtanh_ttab, xprec_catanh},
      {"Cos", qor_zam_kernel_zCos_ttab, qor_zam_kernel_cCos_ttab, xprec_ccos},
      {"Cosh", qor_zam_kernel_zCosh_ttab, qor_zam_kernel_cCosh_ttab, xprec_ccosh},
      {"Sin", qor_zam_kernel_zSin_ttab, qor_zam_kernel_cSin_ttab, xprec_csin},
      {"Sinh", qor_zam_kernel_zSinh_ttab, qor_zam_kernel_cSinh_ttab, xprec_csinh},
      {"Tan", qor_zam_kernel_zTan_ttab, qor_zam_kernel_cTan_ttab, xprec_ctan},
      {"Tanh", qor_zam_kernel_zTanh_ttab, qor_zam_kernel_cTanh_ttab, xprec_ctanh},
      {"Log10", qor_zam_kernel_zLog10_ttab, qor_zam_kernel_cLog10_ttab, xprec_clog10},
  };
  for (const auto& w : wrappers) {
    register_unary<CD, CD>(std::string("z") + w.name, w.ztab, {xprec_loop<CD>(w.routine)}, zargs(-2, 2));
    register_unary<CF, CF>(std::string("c") + w.name, w.ctab, {xprec_loop<CF>(w.routine)}, cargs(-2, 2));
  }
  return 0;
}();

}  // namespace
