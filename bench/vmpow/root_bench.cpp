// Square roots, float roots and powers beside their peers on the same
// inputs, at n = 1000 and 10^6: the C library's SSE4 vector functions where
// it has them, SLEEF's SSE4 functions of matching accuracy (1.0 or 0.5 ulp
// for high accuracy, 3.5 ulp for low accuracy and enhanced performance),
// plain loops of the square-root and division instructions (the physical
// limit), and SLEEF's cube or square root with one division or product
// where no function exists. Items per second; the names say which is which:
// root/ours/<family>/<slot>/<n> and root/<peer>/<family>/<variant>/<n>.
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
// N2 takes two doubles and N4 four floats, with one v for each vector argument. These signatures
// must match the library by hand, as C linkage checks no types.
extern "C" __m128d _ZGVbN2vv_pow(__m128d x, __m128d y);
extern "C" __m128 _ZGVbN4vv_powf(__m128 x, __m128 y);
extern "C" __m128 _ZGVbN4v_cbrtf(__m128 x);
extern "C" __m128 _ZGVbN4vv_hypotf(__m128 x, __m128 y);
#endif

namespace {

// The input arrays have this length and shorter runs use a prefix of them, so no registered length
// may exceed it. Both 1000 and 1000000 are multiples of four, which the peer loops rely on because
// they handle no tail.
constexpr size_t kLongest = 1000000;
// Over bases in [0.5, 100) this exponent gives powers from about 0.19 to about 55000, well inside
// the range of a float.
constexpr double kPowxExponent = 2.37;

// Two double arrays and seven float arrays of a million elements hold about 44 MB. They come from
// one generator with a fixed seed, so the order of the draws below determines the data.
struct Inputs {
  std::vector<double> d_positive, d_base;
  std::vector<float> positive, moderate, wide, base, exponent, hyp_a, hyp_b;
  Inputs() {
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> frac(1.0, 2.0), base_d(0.5, 100.0), exp_d(-10.0, 10.0),
        e(-120.0, 120.0), me(-60.0, 60.0), de(-1000.0, 1000.0), he(-30.0, 30.0);
    for (size_t i = 0; i < kLongest; ++i) {
      // Exponents within 1000 of zero stay inside the normal range of a double, which runs from
      // -1022 to 1023.
      d_positive.push_back(std::ldexp(frac(gen), static_cast<int>(de(gen))));
      d_base.push_back(base_d(gen));
      // Exponents within 120 of zero keep both the value and its reciprocal normal floats, so the
      // cast neither overflows nor gives a subnormal.
      positive.push_back(static_cast<float>(std::ldexp(frac(gen), static_cast<int>(e(gen)))));
      // Arguments whose three-halves power is a normal float.
      moderate.push_back(static_cast<float>(std::ldexp(frac(gen), static_cast<int>(me(gen)))));
      // Odd positions are negative, for the reciprocal and cube-root families that accept both
      // signs.
      wide.push_back(static_cast<float>((i & 1 ? -1.0 : 1.0) * std::ldexp(frac(gen), static_cast<int>(e(gen)))));
      base.push_back(static_cast<float>(base_d(gen)));
      exponent.push_back(static_cast<float>(exp_d(gen)));
      // Exponents within 30 of zero keep a plain sum of squares near 2^63 at most, which a float
      // holds. With the range of the wide array the squares alone could reach 2^240 and overflow.
      hyp_a.push_back(static_cast<float>(std::ldexp(frac(gen), static_cast<int>(he(gen)))));
      hyp_b.push_back(static_cast<float>(std::ldexp(frac(gen), static_cast<int>(he(gen)))));
    }
  }
};
// Built on first use, so that registering the benchmarks costs nothing.
const Inputs& inputs() {
  static const Inputs in;
  return in;
}
using FloatArray = std::vector<float> Inputs::*;
using DoubleArray = std::vector<double> Inputs::*;

template <typename T, typename Body>
void measure(benchmark::State& state, Body&& body) {
  // The length comes from the registered argument, and T selects float or double results. The
  // result array is allocated before timing begins.
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<T> r(n);
  for (auto _ : state) {
    body(n, r.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// ---- Ours --------------------------------------------------------------------------------
void float_unary(benchmark::State& state, const ZamKernel_sSqrt* table, int slot, FloatArray a) {
  // The member pointer is resolved only here, when the benchmark runs. The first benchmark to get
  // here builds all the arrays, and does so before the timed loop starts.
  const float* x = (inputs().*a).data();
  measure<float>(state, [&](size_t n, float* r) { table[slot](static_cast<int32_t>(n), x, r); });
}
// Serves both power and hypotenuse, whose tables share this type: two input arrays and one output.
void float_binary(benchmark::State& state, const ZamKernel_sPow* table, int slot, FloatArray a, FloatArray b) {
  const float *x = (inputs().*a).data(), *y = (inputs().*b).data();
  measure<float>(state, [&](size_t n, float* r) { table[slot](static_cast<int32_t>(n), x, y, r); });
}
void float_powx(benchmark::State& state, int slot) {
  const auto& in = inputs();
  measure<float>(state, [&](size_t n, float* r) {
    // One scalar exponent is passed by value for the whole array, between the input and the
    // output. It is rounded to float here, while double_powx passes the double unchanged.
    qor_zam_kernel_sPowx_ttab[slot](static_cast<int32_t>(n), in.base.data(), static_cast<float>(kPowxExponent), r);
  });
}
void double_sqrt(benchmark::State& state, int slot) {
  const auto& in = inputs();
  measure<double>(state, [&](size_t n, double* r) {
    qor_zam_kernel_dSqrt_ttab[slot](static_cast<int32_t>(n), in.d_positive.data(), r);
  });
}
void double_powx(benchmark::State& state, int slot) {
  const auto& in = inputs();
  measure<double>(state, [&](size_t n, double* r) {
    qor_zam_kernel_dPowx_ttab[slot](static_cast<int32_t>(n), in.d_base.data(), kPowxExponent, r);
  });
}

// ---- Peers --------------------------------------------------------------------------------
template <typename F>
void quads(benchmark::State& state, FloatArray a, F f) {
  const float* x = (inputs().*a).data();
  measure<float>(state, [&](size_t n, float* r) {
    // Each step handles four floats, so n must be a multiple of four. Otherwise the last step
    // would run past the end of the arrays.
    for (size_t i = 0; i < n; i += 4) _mm_storeu_ps(r + i, f(_mm_loadu_ps(x + i)));
  });
}
template <typename F>
void quads2(benchmark::State& state, FloatArray a, FloatArray b, F f) {
  const float *x = (inputs().*a).data(), *y = (inputs().*b).data();
  measure<float>(state, [&](size_t n, float* r) {
    for (size_t i = 0; i < n; i += 4) _mm_storeu_ps(r + i, f(_mm_loadu_ps(x + i), _mm_loadu_ps(y + i)));
  });
}
template <typename F>
void pairs(benchmark::State& state, DoubleArray a, F f) {
  const double* x = (inputs().*a).data();
  measure<double>(state, [&](size_t n, double* r) {
    // Two doubles per step, so n must be even.
    for (size_t i = 0; i < n; i += 2) _mm_storeu_pd(r + i, f(_mm_loadu_pd(x + i)));
  });
}

// The peer loops take their operation as a lambda of its own type, so that
// an instruction or a call of the peer library is inlined into the loop.
template <typename F>
void register_quads(const std::string& name, FloatArray a, F f) {
  // Each lambda has its own type F, hence its own copy of the quads loop. Replacing F by a
  // function pointer type would merge the loops and could add an indirect call per vector to the
  // peer's time.
  benchmark::RegisterBenchmark(name.c_str(), quads<F>, a, f)->Arg(1000)->Arg(static_cast<int64_t>(kLongest));
}
template <typename F>
void register_quads2(const std::string& name, FloatArray a, FloatArray b, F f) {
  benchmark::RegisterBenchmark(name.c_str(), quads2<F>, a, b, f)->Arg(1000)->Arg(static_cast<int64_t>(kLongest));
}
template <typename F>
void register_pairs(const std::string& name, DoubleArray a, F f) {
  benchmark::RegisterBenchmark(name.c_str(), pairs<F>, a, f)->Arg(1000)->Arg(static_cast<int64_t>(kLongest));
}

void register_all() {
  const char* slots[3] = {"LA", "HA", "EP"};
  // Forwards any mix of trailing arguments by value, so the registered benchmark holds its own
  // copies of the slot, table pointer and member pointers.
  auto add = [](const std::string& name, auto fn, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Arg(1000)->Arg(static_cast<int64_t>(kLongest));
  };
  // The table names its inputs by member pointer instead of by address, so filling it does not
  // call inputs().
  const struct {
    const char* name;
    const ZamKernel_sSqrt* table;
    FloatArray a;
  } unary[] = {
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, &Inputs::positive},       {"sInv", qor_zam_kernel_sInv_ttab, &Inputs::wide},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, &Inputs::positive}, {"sCbrt", qor_zam_kernel_sCbrt_ttab, &Inputs::wide},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, &Inputs::wide},     {"sPow2o3", qor_zam_kernel_sPow2o3_ttab, &Inputs::wide},
      {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, &Inputs::moderate},
  };
  // Each slot registers seven unary families and five others, which makes 36 names for the three
  // slots and 72 runs over the two lengths.
  for (int slot = 0; slot < 3; ++slot) {
    const std::string s = slots[slot];
    for (const auto& u : unary) add(std::string("root/ours/") + u.name + "/" + s, float_unary, u.table, slot, u.a);
    add("root/ours/sPow/" + s, float_binary, qor_zam_kernel_sPow_ttab, slot, &Inputs::base, &Inputs::exponent);
    add("root/ours/sHypot/" + s, float_binary, qor_zam_kernel_sHypot_ttab, slot, &Inputs::hyp_a, &Inputs::hyp_b);
    add("root/ours/sPowx/" + s, float_powx, slot);
    add("root/ours/dSqrt/" + s, double_sqrt, slot);
    add("root/ours/dPowx/" + s, double_powx, slot);
  }
  // The instructions themselves.
  register_pairs("root/insn/dSqrt/sqrtpd", &Inputs::d_positive, [](__m128d x) { return _mm_sqrt_pd(x); });
  // The square-root instruction is correctly rounded, so this row is both a speed reference and
  // accurate to half an ulp.
  register_quads("root/insn/sSqrt/sqrtps", &Inputs::positive, [](__m128 x) { return _mm_sqrt_ps(x); });
  register_quads("root/insn/sInv/divps", &Inputs::wide, [](__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), x); });
  // The root and the quotient are each rounded, so the result can be off by slightly more than
  // half an ulp.
  register_quads("root/insn/sInvSqrt/sqrtps+divps", &Inputs::positive,
                 [](__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x)); });
#ifdef QOR_HAVE_MVEC
  // The constant exponent is broadcast to both lanes, so the peer does general pow work for what
  // our kernel gets as one scalar.
  register_pairs("root/mvec/dPowx/pow", &Inputs::d_base,
                 [](__m128d x) { return _ZGVbN2vv_pow(x, _mm_set1_pd(kPowxExponent)); });
  register_quads("root/mvec/sPowx/powf", &Inputs::base,
                 [](__m128 x) { return _ZGVbN4vv_powf(x, _mm_set1_ps(static_cast<float>(kPowxExponent))); });
  register_quads2("root/mvec/sPow/powf", &Inputs::base, &Inputs::exponent,
                  [](__m128 x, __m128 y) { return _ZGVbN4vv_powf(x, y); });
  register_quads("root/mvec/sCbrt/cbrtf", &Inputs::wide, [](__m128 x) { return _ZGVbN4v_cbrtf(x); });
  register_quads2("root/mvec/sHypot/hypotf", &Inputs::hyp_a, &Inputs::hyp_b,
                  [](__m128 x, __m128 y) { return _ZGVbN4vv_hypotf(x, y); });
#endif
#ifdef QOR_HAVE_SLEEF
  register_pairs("root/sleef/dSqrt/u05", &Inputs::d_positive, [](__m128d x) { return Sleef_sqrtd2_u05sse4(x); });
  register_pairs("root/sleef/dSqrt/u35", &Inputs::d_positive, [](__m128d x) { return Sleef_sqrtd2_u35sse4(x); });
  register_pairs("root/sleef/dPowx/u10", &Inputs::d_base,
                 [](__m128d x) { return Sleef_powd2_u10sse4(x, _mm_set1_pd(kPowxExponent)); });
  register_quads("root/sleef/sSqrt/u05", &Inputs::positive, [](__m128 x) { return Sleef_sqrtf4_u05sse4(x); });
  register_quads("root/sleef/sSqrt/u35", &Inputs::positive, [](__m128 x) { return Sleef_sqrtf4_u35sse4(x); });
  register_quads("root/sleef/sCbrt/u10", &Inputs::wide, [](__m128 x) { return Sleef_cbrtf4_u10sse4(x); });
  register_quads("root/sleef/sCbrt/u35", &Inputs::wide, [](__m128 x) { return Sleef_cbrtf4_u35sse4(x); });
  // The division adds its own rounding to the error of the cube root, so the u10 and u35 labels
  // describe the cube root and not the whole composite.
  register_quads("root/sleef/sInvCbrt/u10", &Inputs::wide,
                 [](__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), Sleef_cbrtf4_u10sse4(x)); });
  register_quads("root/sleef/sInvCbrt/u35", &Inputs::wide,
                 [](__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), Sleef_cbrtf4_u35sse4(x)); });
  // Taking the root first avoids overflow: for x = 2^100 the square would exceed a float, while
  // the squared root is about 2^66.7. The sign drops out, as -8 gives -2 and then 4. Squaring
  // doubles the relative error of the root.
  register_quads("root/sleef/sPow2o3/u10", &Inputs::wide, [](__m128 x) {
    const __m128 c = Sleef_cbrtf4_u10sse4(x);
    return _mm_mul_ps(c, c);
  });
  register_quads("root/sleef/sPow2o3/u35", &Inputs::wide, [](__m128 x) {
    const __m128 c = Sleef_cbrtf4_u35sse4(x);
    return _mm_mul_ps(c, c);
  });
  // Computes x * sqrt(x), so 4 gives 4 * 2 = 8. The moderate array keeps the product finite: near
  // 2^60 it is about 2^90, whereas 2^120 would lead to 2^180.
  register_quads("root/sleef/sPow3o2/u05", &Inputs::moderate,
                 [](__m128 x) { return _mm_mul_ps(x, Sleef_sqrtf4_u05sse4(x)); });
  register_quads("root/sleef/sPow3o2/u35", &Inputs::moderate,
                 [](__m128 x) { return _mm_mul_ps(x, Sleef_sqrtf4_u35sse4(x)); });
  register_quads("root/sleef/sPowx/u10", &Inputs::base, [](__m128 x) {
    return Sleef_powf4_u10sse4(x, _mm_set1_ps(static_cast<float>(kPowxExponent)));
  });
  register_quads2("root/sleef/sPow/u10", &Inputs::base, &Inputs::exponent,
                  [](__m128 x, __m128 y) { return Sleef_powf4_u10sse4(x, y); });
  register_quads2("root/sleef/sHypot/u05", &Inputs::hyp_a, &Inputs::hyp_b,
                  [](__m128 x, __m128 y) { return Sleef_hypotf4_u05sse4(x, y); });
  register_quads2("root/sleef/sHypot/u35", &Inputs::hyp_a, &Inputs::hyp_b,
                  [](__m128 x, __m128 y) { return Sleef_hypotf4_u35sse4(x, y); });
#endif
}

// Registration runs during static initialization and stores only tables, slots and member
// pointers, so a run that merely lists the benchmarks never builds the arrays.
const int registered = (register_all(), 0);

}  // namespace
