// Special-function kernels beside their free peers on the same arguments in
// the same run, in elements per second, at n = 1000 (in cache), n = 1 000 000
// (memory) and n = 1 in place over 1000 elements (the distributions' calls):
//   ours/LA, ours/HA, ours/EP   the three slots of the kernel table;
//   libm                        the C library's scalar function (or the
//                               composite erfc(-x/sqrt 2)/2 for Phi);
//   mvec                        the C library's SSE4 vector function;
//   sleef_u10, sleef_u15        SLEEF's SSE4 functions;
//   boost                       Boost.Math's inverse error functions and the
//                               normal quantile (scalar);
//   gsl                         GSL's gsl_cdf_ugaussian_P and _Pinv (scalar).
// bench/vmspecial/ratios.py turns the JSON output into ratios.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qor_vm.h"

#ifdef QOR_HAVE_GSL
#include <gsl/gsl_cdf.h>
#endif
#ifdef QOR_HAVE_MVEC
extern "C" {
__m128d _ZGVbN2v_erf(__m128d);
__m128d _ZGVbN2v_erfc(__m128d);
__m128 _ZGVbN4v_erff(__m128);
__m128 _ZGVbN4v_erfcf(__m128);
}
#endif
#ifdef QOR_HAVE_SLEEF
extern "C" {
// The suffix gives the error bound in tenths of an ulp: u10 is 1.0 and u15 is 1.5. d2 means two
// doubles and f4 four floats.
__m128d Sleef_erfd2_u10sse4(__m128d);
__m128d Sleef_erfcd2_u15sse4(__m128d);
__m128d Sleef_lgammad2_u10sse4(__m128d);
__m128d Sleef_tgammad2_u10sse4(__m128d);
__m128 Sleef_erff4_u10sse4(__m128);
__m128 Sleef_erfcf4_u15sse4(__m128);
__m128 Sleef_lgammaf4_u10sse4(__m128);
__m128 Sleef_tgammaf4_u10sse4(__m128);
}
#endif

namespace {

// The common shape of every contender: length, input, output. The call through std::function is
// paid once per array, but once per element in the n = 1 runs.
template <typename T>
using Body = std::function<void(int32_t, const T*, T*)>;

template <typename T>
struct Peer {
  const char* label;
  Body<T> body;
};

// A family fills the table that matches T and leaves the other null. register_family indexes the
// matching one without a check, so it must not be null.
template <typename T>
struct Family {
  const char* name;
  const ZamKernel_sErf* float_table;
  const ZamKernel_dErf* double_table;
  double lo, hi;
  std::vector<Peer<T>> peers;
};

template <typename T>
std::vector<T> arguments(int64_t n, double lo, double hi) {
  // The fixed seed gives each contender of a family the same arguments for a given length. Values
  // are drawn as doubles and then rounded to T.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(d(rng));
  return v;
}

template <typename T>
void measure(benchmark::State& state, double lo, double hi, const Body<T>& body,
             bool one_at_a_time) {
  // In the one-at-a-time mode the registered argument is 1, but the work is still 1000 separate
  // calls, and the rate below counts 1000 items per iteration.
  const int64_t n = one_at_a_time ? 1000 : state.range(0);
  const std::vector<T> a = arguments<T>(n, lo, hi);
  std::vector<T> r(n);
  for (auto _ : state) {
    if (one_at_a_time) {
      // The calls overwrite their input, so the arguments are restored on each iteration. Without
      // this the next pass would feed results back in as arguments. The copy lies inside the timed
      // loop, and it needs no new allocation because the sizes are equal.
      r = a;
      // Input and output are the same address, so every body must read its argument before it
      // stores the result.
      for (int64_t i = 0; i < n; ++i) body(1, r.data() + i, r.data() + i);
    } else {
      body(static_cast<int32_t>(n), a.data(), r.data());
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(r.data());
  state.SetItemsProcessed(state.iterations() * n);
}

// Wraps a vector function as a Body. The lane count follows from the sizes: 16 / 8 = 2 for doubles
// and 16 / 4 = 4 for floats.
template <typename V, typename T>
Body<T> vector_body(V (*fn)(V)) {
  constexpr int lanes = sizeof(V) / sizeof(T);
  return [fn](int32_t n, const T* a, T* r) {
    int32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
      V x;
      // Copying the bytes is an unaligned load that works for both vector types.
      __builtin_memcpy(&x, a + i, sizeof x);
      const V y = fn(x);
      __builtin_memcpy(r + i, &y, sizeof y);
    }
    // The remainder goes through a zero-padded vector and only its real lanes are copied back. For
    // six floats, i stops at 4, two lanes are filled and two stay zero. With n = 1 all the work
    // happens here, so one element costs a full vector call.
    if (i < n) {
      T in[lanes] = {}, out[lanes];
      for (int32_t k = 0; i + k < n; ++k) in[k] = a[i + k];
      V x;
      __builtin_memcpy(&x, in, sizeof x);
      const V y = fn(x);
      __builtin_memcpy(out, &y, sizeof y);
      for (int32_t k = 0; i + k < n; ++k) r[i + k] = out[k];
    }
  };
}

// F stays the lambda's own type, so the compiler can inline the scalar call into this loop; only
// the outer call is indirect.
template <typename T, typename F>
Body<T> scalar_body(F f) {
  return [f](int32_t n, const T* a, T* r) {
    for (int32_t i = 0; i < n; ++i) r[i] = static_cast<T>(f(a[i]));
  };
}

template <typename T>
void register_family(const Family<T>& f) {
  static const char* slots[3] = {"LA", "HA", "EP"};
  const auto add = [&](const std::string& label, Body<T> body) {
    // The bounds are copied to locals so that the [=] closure below holds just them and the body,
    // not the whole family. The closure runs long after f is gone.
    const double lo = f.lo, hi = f.hi;
    benchmark::RegisterBenchmark(
        ("vmspecial/" + std::string(f.name) + "/" + label).c_str(),
        [=](benchmark::State& st) { measure<T>(st, lo, hi, body, st.range(0) == 1); })
        ->Arg(1)
        ->Arg(1000)
        ->Arg(1000000);
  };
  for (int s = 0; s < 3; ++s) {
    Body<T> body;
    // This must be decided at compile time: the kernels take pointers to their own element type,
    // so the branch for the other type would not compile.
    if constexpr (sizeof(T) == 4) {
      // The entry is read from the table once, at registration, and the closure keeps the kernel
      // pointer itself.
      auto k = f.float_table[s];
      body = [k](int32_t n, const T* a, T* r) { k(n, a, r); };
    } else {
      auto k = f.double_table[s];
      body = [k](int32_t n, const T* a, T* r) { k(n, a, r); };
    }
    add(std::string("ours_") + slots[s], body);
  }
  for (const Peer<T>& p : f.peers) add(p.label, p.body);
}

#ifdef QOR_HAVE_MVEC
// Uses the identity Phi(x) = erfc(-x / sqrt 2) / 2, the same as the libm row. For x = 0 it gives
// erfc(0) / 2 = 0.5.
__m128d phi_mvec(__m128d x) {
  return _mm_mul_pd(_ZGVbN2v_erfc(_mm_mul_pd(x, _mm_set1_pd(-M_SQRT1_2))), _mm_set1_pd(0.5));
}
// The scaled argument is rounded to float before erfcf sees it. Far to the left erfc is steep, and
// near x = -8 a relative error in the argument grows about 64 times in the result, so this
// composite loses accuracy there.
__m128 phi_mvecf(__m128 x) {
  return _mm_mul_ps(_ZGVbN4v_erfcf(_mm_mul_ps(x, _mm_set1_ps(-static_cast<float>(M_SQRT1_2)))),
                    _mm_set1_ps(0.5f));
}
#endif

const boost::math::normal kNormal;

int register_all() {
  using boost::math::erf_inv;
  using boost::math::erfc_inv;
  // The order matters, because the optional peers below are added by index: 0 CdfNorm, 1
  // CdfNormInv, 2 Erf, 3 Erfc, 4 ErfInv, 5 ErfcInv, 6 LGamma, 7 TGamma. The inverse functions are
  // infinite at the ends of their domains, so their intervals stop just short. Gamma stops at 170
  // because it overflows a double a little above 171.
  std::vector<Family<double>> doubles = {
      {"dCdfNorm",
       nullptr,
       qor_zam_kernel_dCdfNorm_ttab,
       -10.0,
       10.0,
       {{"libm", scalar_body<double>([](double x) { return 0.5 * std::erfc(-x * M_SQRT1_2); })}}},
      {"dCdfNormInv",
       nullptr,
       qor_zam_kernel_dCdfNormInv_ttab,
       1e-6,
       1.0 - 1e-6,
       {{"boost",
         scalar_body<double>([](double p) { return boost::math::quantile(kNormal, p); })}}},
      {"dErf",
       nullptr,
       qor_zam_kernel_dErf_ttab,
       -4.0,
       4.0,
       {{"libm", scalar_body<double>([](double x) { return std::erf(x); })}}},
      {"dErfc",
       nullptr,
       qor_zam_kernel_dErfc_ttab,
       -3.0,
       10.0,
       {{"libm", scalar_body<double>([](double x) { return std::erfc(x); })}}},
      {"dErfInv",
       nullptr,
       qor_zam_kernel_dErfInv_ttab,
       -0.999999,
       0.999999,
       {{"boost", scalar_body<double>([](double x) { return erf_inv(x); })}}},
      {"dErfcInv",
       nullptr,
       qor_zam_kernel_dErfcInv_ttab,
       1e-6,
       2.0 - 1e-6,
       {{"boost", scalar_body<double>([](double x) { return erfc_inv(x); })}}},
      {"dLGamma",
       nullptr,
       qor_zam_kernel_dLGamma_ttab,
       0.1,
       100.0,
       {{"libm", scalar_body<double>([](double x) { return std::lgamma(x); })}}},
      {"dTGamma",
       nullptr,
       qor_zam_kernel_dTGamma_ttab,
       0.1,
       170.0,
       {{"libm", scalar_body<double>([](double x) { return std::tgamma(x); })}}},
  };
  // Same order as the doubles, with some intervals narrowed for float. Erfc ends at 9, where the
  // result is about 4e-37 and still normal; at 10 it would be subnormal. Gamma ends at 30, below
  // its float overflow near 35.
  std::vector<Family<float>> floats = {
      {"sCdfNorm",
       qor_zam_kernel_sCdfNorm_ttab,
       nullptr,
       -8.0,
       5.0,
       {{"libm", scalar_body<float>(
                     [](float x) { return 0.5f * erfcf(-x * static_cast<float>(M_SQRT1_2)); })}}},
      {"sCdfNormInv",
       qor_zam_kernel_sCdfNormInv_ttab,
       nullptr,
       1e-5,
       1.0 - 1e-5,
       {{"boost", scalar_body<float>([](float p) {
           // kNormal works in double, so the float family uses a float distribution, constructed
           // anew for each element.
           return boost::math::quantile(boost::math::normal_distribution<float>(), p);
         })}}},
      {"sErf",
       qor_zam_kernel_sErf_ttab,
       nullptr,
       -4.0,
       4.0,
       {{"libm", scalar_body<float>([](float x) { return erff(x); })}}},
      {"sErfc",
       qor_zam_kernel_sErfc_ttab,
       nullptr,
       -3.0,
       9.0,
       {{"libm", scalar_body<float>([](float x) { return erfcf(x); })}}},
      {"sErfInv",
       qor_zam_kernel_sErfInv_ttab,
       nullptr,
       -0.9999,
       0.9999,
       {{"boost", scalar_body<float>([](float x) { return erf_inv(x); })}}},
      {"sErfcInv",
       qor_zam_kernel_sErfcInv_ttab,
       nullptr,
       1e-5,
       2.0 - 1e-5,
       {{"boost", scalar_body<float>([](float x) { return erfc_inv(x); })}}},
      {"sLGamma",
       qor_zam_kernel_sLGamma_ttab,
       nullptr,
       0.1,
       100.0,
       {{"libm", scalar_body<float>([](float x) { return lgammaf(x); })}}},
      {"sTGamma",
       qor_zam_kernel_sTGamma_ttab,
       nullptr,
       0.1,
       30.0,
       {{"libm", scalar_body<float>([](float x) { return tgammaf(x); })}}},
  };
#ifdef QOR_HAVE_GSL
  // Only the double families get this peer, since the GSL functions take and return double.
  doubles[0].peers.push_back(
      {"gsl", scalar_body<double>([](double x) { return gsl_cdf_ugaussian_P(x); })});
  doubles[1].peers.push_back(
      {"gsl", scalar_body<double>([](double p) { return gsl_cdf_ugaussian_Pinv(p); })});
#endif
#ifdef QOR_HAVE_MVEC
  doubles[0].peers.push_back({"mvec", vector_body<__m128d, double>(phi_mvec)});
  doubles[2].peers.push_back({"mvec", vector_body<__m128d, double>(_ZGVbN2v_erf)});
  doubles[3].peers.push_back({"mvec", vector_body<__m128d, double>(_ZGVbN2v_erfc)});
  floats[0].peers.push_back({"mvec", vector_body<__m128, float>(phi_mvecf)});
  floats[2].peers.push_back({"mvec", vector_body<__m128, float>(_ZGVbN4v_erff)});
  floats[3].peers.push_back({"mvec", vector_body<__m128, float>(_ZGVbN4v_erfcf)});
#endif
#ifdef QOR_HAVE_SLEEF
  // Indices 2, 3, 6 and 7 are Erf, Erfc, LGamma and TGamma in both lists. The normal distribution
  // and the inverse functions get no SLEEF row.
  doubles[2].peers.push_back({"sleef_u10", vector_body<__m128d, double>(Sleef_erfd2_u10sse4)});
  doubles[3].peers.push_back({"sleef_u15", vector_body<__m128d, double>(Sleef_erfcd2_u15sse4)});
  doubles[6].peers.push_back({"sleef_u10", vector_body<__m128d, double>(Sleef_lgammad2_u10sse4)});
  doubles[7].peers.push_back({"sleef_u10", vector_body<__m128d, double>(Sleef_tgammad2_u10sse4)});
  floats[2].peers.push_back({"sleef_u10", vector_body<__m128, float>(Sleef_erff4_u10sse4)});
  floats[3].peers.push_back({"sleef_u15", vector_body<__m128, float>(Sleef_erfcf4_u15sse4)});
  floats[6].peers.push_back({"sleef_u10", vector_body<__m128, float>(Sleef_lgammaf4_u10sse4)});
  floats[7].peers.push_back({"sleef_u10", vector_body<__m128, float>(Sleef_tgammaf4_u10sse4)});
#endif
  // Must follow all the push_back calls, because register_family copies the peers present at that
  // moment. Nothing refers to the two vectors afterwards, so they may be destroyed on return.
  for (const auto& f : doubles) register_family(f);
  for (const auto& f : floats) register_family(f);
  return 0;
}

const int registered = register_all();

}  // namespace
