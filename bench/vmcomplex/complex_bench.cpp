// Complex vector-math kernels: the rows of the vector-math table (no library
// has complex vector functions: their peers there are dashes) and the
// steady-state cases vmcomplex/<who>/<pair>/<n> at n = 1000 and 10^6:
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
#include <emmintrin.h>

#include <cstring>

#include "bench/vector_peers.h"
#include "vm/xprec/xprec.h"

extern "C" {
// Times complex vector kernels against several kinds of peer by registering cases with the
// bench::vm harness. The initialiser of registered does the work before main: it builds one row
// per function and precision, hands the rows to register_cases, then attaches peers by name. The
// peers share one signature: they run `calls` batches of n elements, batch k starting k * stride
// elements into each array. Input comes from x.a (and x.b for two operands) and results go to x.r;
// the memory floor also writes x.r2. Peer names must match row names such as "zMul" for the
// figures to sit side by side.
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
}

namespace {

using bench::vm::Arrays;
using bench::vm::Batch;
using bench::vm::in;
using bench::vm::out;
using bench::vm::Range;
using bench::vm::register_peer;

// Maps a complex struct to its component type and to the compiler's built-in complex type. The
// primary template has no body, so using it with a type other than the two below stops at compile
// time.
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
// Reinterprets the struct as the compiler's complex type by copying bytes, which avoids aliasing
// trouble and leaves NaNs and signed zeros as they were. It relies on both types holding the real
// part first, then the imaginary part, with no padding.
template <typename C>
inline typename Parts<C>::Native native(C z) {
  typename Parts<C>::Native w;
  std::memcpy(&w, &z, sizeof z);
  return w;
}
// The inverse of native(). C cannot be deduced from Parts<C>::Native, so callers must name it, as
// in plain<C>(w).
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
    // `bytes` counts reads and writes together, so half of it is copied. For zAdd with bytes = 48
    // and n = 1000, total is 24000 and first is min(24000, 16000) = 16000, leaving 8000 bytes for
    // the second copy. For zConj with bytes = 32, total is 16000 and b is not read.
    const size_t total = static_cast<size_t>(n) * bytes / 2, first = std::min(total, sizeof(C) * n);
    std::memcpy(out<C>(x.r) + k * x.stride, in<C>(x.a) + k * x.stride, first);
    // This second copy takes the part that does not fit in an array of n elements; running it from
    // a to r instead would go past the n elements of the batch.
    if (total > first) std::memcpy(out<C>(x.r2) + k * x.stride, in<C>(x.b) + k * x.stride, total - first);
  }
}

// The choice between * and / is a template argument, so the inner loop carries no run-time branch.
// Unless compiler flags relax complex arithmetic, the checks C prescribes for NaN results are part
// of the cost measured here.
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
    // The output pointer has type R, so the stride steps by real elements for Abs and Arg and by
    // complex ones for the rest.
    R* r = out<R>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) {
      // A complex result has the size of C (16 bytes for zExp) and goes back through plain(); a
      // real one is half that (8 bytes for zAbs) and is stored directly. The test must be `if
      // constexpr`, since assigning a struct to a real r[i] would not compile.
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
    // sincos writes the sine through its first pointer and the cosine through its second, hence im
    // before re.
    for (int32_t i = 0; i < n; ++i) F(a[i], &r[i].im, &r[i].re);
  }
}

// x87 at 64-bit precision around a loop over an extended-precision routine.
struct X87Scope {
  // Control word found on entry, kept so that the destructor can put back the caller's precision
  // and rounding.
  uint16_t saved;
  X87Scope() {
    __asm__ __volatile__("fnstcw %0" : "=m"(saved));
    // The mask clears bits 8 to 11, the precision and rounding fields, and 0x0300 then selects a
    // 64-bit significand with rounding to nearest. For example 0x027F becomes 0x007F and then
    // 0x037F; the exception masks in the low bits stay as they were.
    const uint16_t cw = static_cast<uint16_t>((saved & 0xF0FF) | 0x0300);
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
  }
  // Runs on scope exit, so code after the loop sees its former x87 state again.
  ~X87Scope() { __asm__ __volatile__("fldcw %0" : : "m"(saved)); }
};
// One routine F serves both precisions, because it takes and returns ComplexDouble. The float
// cases therefore time the same computation plus the conversions on either side of it.
template <typename C, auto F>
void xprec_loop(const void*, int calls, int32_t n, const Arrays& x) {
  using Real = typename Parts<C>::Real;
  // Set once per batch run, outside both loops, so the control-word switch is not charged to each
  // element. It must be alive before the first call of F.
  X87Scope scope;
  for (int k = 0; k < calls; ++k) {
    const C* a = in<C>(x.a) + k * x.stride;
    C* r = out<C>(x.r) + k * x.stride;
    for (int32_t i = 0; i < n; ++i) {
      const ComplexDouble z{a[i].re, a[i].im};
      ComplexDouble w;
      F(&w, &z);
      // Narrowing is a no-op for double and rounds each part to float for ComplexFloat.
      r[i] = {static_cast<Real>(w.re), static_cast<Real>(w.im)};
    }
  }
}

#ifdef QOR_HAVE_SLEEF
// Two elements (double) or four (float) a step as vectors of their real and
// imaginary parts: body(re, im, out_re, out_im).
template <typename Body>
void split_pairs(int32_t n, const ComplexDouble* a, ComplexDouble* r, Body body) {
  // Whole vectors only: n has to be even for the last element to be written. The sizes 1000 and
  // 10^6 are multiples of both 2 and 4, so the pair and quad loops cover them in full.
  for (int32_t i = 0; i + 2 <= n; i += 2) {
    const __m128d v0 = _mm_loadu_pd(&a[i].re), v1 = _mm_loadu_pd(&a[i + 1].re);
    __m128d re, im;
    // The inputs {re0, im0} and {re1, im1} become {re0, re1} and {im0, im1}. The body must assign
    // both outputs, which start uninitialised; the unpacks after it restore the interleaved order.
    body(_mm_unpacklo_pd(v0, v1), _mm_unpackhi_pd(v0, v1), re, im);
    _mm_storeu_pd(&r[i].re, _mm_unpacklo_pd(re, im));
    _mm_storeu_pd(&r[i + 1].re, _mm_unpackhi_pd(re, im));
  }
}
template <typename Body>
void split_quads(int32_t n, const ComplexFloat* a, ComplexFloat* r, Body body) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    const __m128 v0 = _mm_loadu_ps(&a[i].re), v1 = _mm_loadu_ps(&a[i + 2].re);
    __m128 re, im;
    // 0x88 picks lanes 0 and 2 of each input, giving re0 to re3, and 0xDD picks lanes 1 and 3,
    // giving im0 to im3.
    body(_mm_shuffle_ps(v0, v1, 0x88), _mm_shuffle_ps(v0, v1, 0xDD), re, im);
    // The low unpack yields re0, im0, re1, im1 and the high one re2, im2, re3, im3, which is why
    // the second store goes to element i + 2.
    _mm_storeu_ps(&r[i].re, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(&r[i + 2].re, _mm_unpackhi_ps(re, im));
  }
}

// |z| by hypot and arg z by atan2 of the parts (swap: atan2(im, re)).
template <auto F, bool swap>
void real_of_pairs(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const ComplexDouble* a = in<ComplexDouble>(x.a) + k * x.stride;
    double* r = out<double>(x.r) + k * x.stride;
    for (int32_t i = 0; i + 2 <= n; i += 2) {
      const __m128d v0 = _mm_loadu_pd(&a[i].re), v1 = _mm_loadu_pd(&a[i + 1].re);
      const __m128d re = _mm_unpacklo_pd(v0, v1), im = _mm_unpackhi_pd(v0, v1);
      // atan2 takes the ordinate first, so Arg needs the swap; hypot is symmetric and works either
      // way. Two complex inputs give two reals, so the output advances by one vector per step.
      _mm_storeu_pd(r + i, swap ? F(im, re) : F(re, im));
    }
  }
}
template <auto F, bool swap>
void real_of_quads(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const ComplexFloat* a = in<ComplexFloat>(x.a) + k * x.stride;
    float* r = out<float>(x.r) + k * x.stride;
    for (int32_t i = 0; i + 4 <= n; i += 4) {
      const __m128 v0 = _mm_loadu_ps(&a[i].re), v1 = _mm_loadu_ps(&a[i + 2].re);
      const __m128 re = _mm_shuffle_ps(v0, v1, 0x88), im = _mm_shuffle_ps(v0, v1, 0xDD);
      // Four complex inputs, held in two registers, shrink to one register of four reals.
      _mm_storeu_ps(r + i, swap ? F(im, re) : F(re, im));
    }
  }
}

// e^z = e^re (cos im + i sin im).
template <auto Exp, auto SinCos>
void exp_pairs(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    split_pairs(n, in<ComplexDouble>(x.a) + k * x.stride, out<ComplexDouble>(x.r) + k * x.stride,
                [](__m128d re, __m128d im, __m128d& ore, __m128d& oim) {
                  // Arguments come from [-10, 10], so e^re stays between about 4.5e-5 and 22026
                  // and the products below cannot overflow.
                  const __m128d e = Exp(re);
                  const auto sc = SinCos(im);
                  // SLEEF's sincos returns the sine in x and the cosine in y, so the real part
                  // uses y. Exchanging them would give e^re (sin im + i cos im).
                  ore = _mm_mul_pd(e, sc.y);
                  oim = _mm_mul_pd(e, sc.x);
                });
}
template <auto Exp, auto SinCos>
void exp_quads(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    split_quads(n, in<ComplexFloat>(x.a) + k * x.stride, out<ComplexFloat>(x.r) + k * x.stride,
                [](__m128 re, __m128 im, __m128& ore, __m128& oim) {
                  const __m128 e = Exp(re);
                  const auto sc = SinCos(im);
                  // Same lane roles as in exp_pairs: y is the cosine, x the sine.
                  ore = _mm_mul_ps(e, sc.y);
                  oim = _mm_mul_ps(e, sc.x);
                });
}
// ln z = ln(re^2 + im^2)/2 + i atan2(im, re).
template <auto Log, auto Atan2>
void ln_pairs(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    split_pairs(n, in<ComplexDouble>(x.a) + k * x.stride, out<ComplexDouble>(x.r) + k * x.stride,
                [](__m128d re, __m128d im, __m128d& ore, __m128d& oim) {
                  // Halving the logarithm of the squared modulus saves a square root: for 3 + 4i
                  // it is ln(25)/2 = 1.609, which is ln 5. With both parts within 10 in magnitude
                  // the sum is at most 200, so squaring cannot overflow.
                  ore = _mm_mul_pd(_mm_set1_pd(0.5), Log(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im))));
                  oim = Atan2(im, re);
                });
}
template <auto Log, auto Atan2>
void ln_quads(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    split_quads(n, in<ComplexFloat>(x.a) + k * x.stride, out<ComplexFloat>(x.r) + k * x.stride,
                [](__m128 re, __m128 im, __m128& ore, __m128& oim) {
                  // The constant is 0.5f and every step stays in single precision, so no lane is
                  // widened to double.
                  ore = _mm_mul_ps(_mm_set1_ps(0.5f), Log(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
                  oim = Atan2(im, re);
                });
}
// cis a by sincos.
template <auto SinCos>
void cis_pairs(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const double* a = in<double>(x.a) + k * x.stride;
    ComplexDouble* r = out<ComplexDouble>(x.r) + k * x.stride;
    for (int32_t i = 0; i + 2 <= n; i += 2) {
      const auto sc = SinCos(_mm_loadu_pd(a + i));
      // The input is real, so one vector of angles fills two vectors of output. The cosine goes
      // first in the unpack because it is the real part.
      _mm_storeu_pd(&r[i].re, _mm_unpacklo_pd(sc.y, sc.x));
      _mm_storeu_pd(&r[i + 1].re, _mm_unpackhi_pd(sc.y, sc.x));
    }
  }
}
template <auto SinCos>
void cis_quads(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    const float* a = in<float>(x.a) + k * x.stride;
    ComplexFloat* r = out<ComplexFloat>(x.r) + k * x.stride;
    for (int32_t i = 0; i + 4 <= n; i += 4) {
      const auto sc = SinCos(_mm_loadu_ps(a + i));
      // Interleaves cosine and sine for angles 0 and 1; the high unpack below does the same for
      // angles 2 and 3, starting at element i + 2.
      _mm_storeu_ps(&r[i].re, _mm_unpacklo_ps(sc.y, sc.x));
      _mm_storeu_ps(&r[i + 2].re, _mm_unpackhi_ps(sc.y, sc.x));
    }
  }
}
#endif

// Each wrapper gives a library function one fixed signature to pass as the template argument F.
// The callee is then known at compile time, so the loop can reach the library without an indirect
// call.
double cabs_d(__complex__ double z) { return cabs(z); }
double carg_d(__complex__ double z) { return carg(z); }
__complex__ double cexp_d(__complex__ double z) { return cexp(z); }
__complex__ double clog_d(__complex__ double z) { return clog(z); }
__complex__ double csqrt_d(__complex__ double z) { return csqrt(z); }
float cabs_f(__complex__ float z) { return cabsf(z); }
float carg_f(__complex__ float z) { return cargf(z); }
__complex__ float cexp_f(__complex__ float z) { return cexpf(z); }
__complex__ float clog_f(__complex__ float z) { return clogf(z); }
__complex__ float csqrt_f(__complex__ float z) { return csqrtf(z); }
// Keeps the order sine, then cosine, on which cis_libm depends.
void sincos_d(double x, double* s, double* c) { sincos(x, s, c); }
void sincos_f(float x, float* s, float* c) { sincosf(x, s, c); }

// Argument ranges by kind of function. Negative bounds also suit Ln, Sqrt and Acosh, since their
// complex forms are defined there.
constexpr Range kArithmetic{-3.0, 3.0}, kElementary{-10.0, 10.0}, kWrapper{-2.0, 2.0}, kPack{-1e3, 1e3};

// Evaluated during static initialisation; the bool merely gives the lambda a place to run.
const bool registered = [] {
  std::vector<bench::vm::Row> rows;
  // Every complex pair, with the range of its kind.
  static const struct {
    const char* f;
    Range range;
  } kFunctions[] = {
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
  // The rows hold raw pointers into these strings, and static storage keeps them valid after the
  // lambda returns.
  static std::vector<std::string> names;
  // Reserving up front is required: a reallocation would move the strings and leave the c_str()
  // pointers already stored in rows dangling. The table has 33 functions, so two precisions need
  // 66 entries; a third prefix would need a larger factor.
  names.reserve(2 * std::size(kFunctions));
  for (const char t : {'z', 'c'})
    for (const auto& f : kFunctions) {
      // Prefix plus function name gives "zAdd" for double and "cAdd" for float.
      names.push_back(std::string(1, t) + f.f);
      rows.push_back({names.back().c_str(), f.range, {}, nullptr, nullptr, {}, {}});
    }
  for (const bench::vm::Row& row : rows) bench::vm::register_cases("vmcomplex", {row});

  using CD = ComplexDouble;
  using CF = ComplexFloat;
  const auto peer = [](const char* who, const char* pair, Batch batch) { register_peer("vmcomplex", who, pair, batch); };
  // Two 16-byte operands read and one 16-byte result written make 48 bytes per element.
  for (const char* f : {"zAdd", "zSub", "zMul", "zMulByConj"}) peer("memcpy", f, memory_floor<CD, 48>);
  // Conj reads one operand and writes one result, 16 + 16 bytes.
  peer("memcpy", "zConj", memory_floor<CD, 32>);
  // The float elements are 8 bytes, so the counts halve to 24 here and 16 for cConj.
  for (const char* f : {"cAdd", "cSub", "cMul", "cMulByConj"}) peer("memcpy", f, memory_floor<CF, 24>);
  peer("memcpy", "cConj", memory_floor<CF, 16>);
  peer("op", "zMul", operators<CD, false>);
  peer("op", "zDiv", operators<CD, true>);
  peer("op", "cMul", operators<CF, false>);
  peer("op", "cDiv", operators<CF, true>);
  // The second template argument is the result type: real for Abs and Arg, complex for Exp, Ln and
  // Sqrt.
  peer("libm", "zAbs", complex_libm<CD, double, cabs_d>);
  peer("libm", "zArg", complex_libm<CD, double, carg_d>);
  peer("libm", "zExp", complex_libm<CD, CD, cexp_d>);
  peer("libm", "zLn", complex_libm<CD, CD, clog_d>);
  peer("libm", "zSqrt", complex_libm<CD, CD, csqrt_d>);
  peer("libm", "zCIS", cis_libm<CD, sincos_d>);
  peer("libm", "cAbs", complex_libm<CF, float, cabs_f>);
  peer("libm", "cArg", complex_libm<CF, float, carg_f>);
  peer("libm", "cExp", complex_libm<CF, CF, cexp_f>);
  peer("libm", "cLn", complex_libm<CF, CF, clog_f>);
  peer("libm", "cSqrt", complex_libm<CF, CF, csqrt_f>);
  peer("libm", "cCIS", cis_libm<CF, sincos_f>);
#ifdef QOR_HAVE_SLEEF
  // The tags in SLEEF's names are error bounds in tenths of an ULP: u05 is 0.5, u10 is 1.0 and u35
  // is 3.5. A case label should carry the tag of the functions it composes.
  peer("sleef_u05_composed", "zAbs", real_of_pairs<Sleef_hypotd2_u05sse4, false>);
  peer("sleef_u35_composed", "zAbs", real_of_pairs<Sleef_hypotd2_u35sse4, false>);
  peer("sleef_u10_composed", "zArg", real_of_pairs<Sleef_atan2d2_u10sse4, true>);
  peer("sleef_u35_composed", "zArg", real_of_pairs<Sleef_atan2d2_u35sse4, true>);
  peer("sleef_u05_composed", "cAbs", real_of_quads<Sleef_hypotf4_u05sse4, false>);
  peer("sleef_u35_composed", "cAbs", real_of_quads<Sleef_hypotf4_u35sse4, false>);
  peer("sleef_u10_composed", "cArg", real_of_quads<Sleef_atan2f4_u10sse4, true>);
  peer("sleef_u35_composed", "cArg", real_of_quads<Sleef_atan2f4_u35sse4, true>);
  peer("sleef_u10_composed", "zExp", exp_pairs<Sleef_expd2_u10sse4, Sleef_sincosd2_u10sse4>);
  peer("sleef_u10_composed", "cExp", exp_quads<Sleef_expf4_u10sse4, Sleef_sincosf4_u10sse4>);
  peer("sleef_u10_composed", "zLn", ln_pairs<Sleef_logd2_u10sse4, Sleef_atan2d2_u10sse4>);
  peer("sleef_u35_composed", "zLn", ln_pairs<Sleef_logd2_u35sse4, Sleef_atan2d2_u35sse4>);
  peer("sleef_u10_composed", "cLn", ln_quads<Sleef_logf4_u10sse4, Sleef_atan2f4_u10sse4>);
  peer("sleef_u35_composed", "cLn", ln_quads<Sleef_logf4_u35sse4, Sleef_atan2f4_u35sse4>);
  peer("sleef_u10_composed", "zCIS", cis_pairs<Sleef_sincosd2_u10sse4>);
  peer("sleef_u35_composed", "zCIS", cis_pairs<Sleef_sincosd2_u35sse4>);
  peer("sleef_u10_composed", "cCIS", cis_quads<Sleef_sincosf4_u10sse4>);
  peer("sleef_u35_composed", "cCIS", cis_quads<Sleef_sincosf4_u35sse4>);
#endif
  // Pairs each function with its double (z) and float (c) loop. Pow and Powx are absent:
  // xprec_loop passes a single operand.
  const struct {
    const char* f;
    Batch z, c;
  } wrappers[] = {
      {"Acos", xprec_loop<CD, xprec_cacos>, xprec_loop<CF, xprec_cacos>},
      {"Acosh", xprec_loop<CD, xprec_cacosh>, xprec_loop<CF, xprec_cacosh>},
      {"Asin", xprec_loop<CD, xprec_casin>, xprec_loop<CF, xprec_casin>},
      {"Asinh", xprec_loop<CD, xprec_casinh>, xprec_loop<CF, xprec_casinh>},
      {"Atan", xprec_loop<CD, xprec_catan>, xprec_loop<CF, xprec_catan>},
      {"Atanh", xprec_loop<CD, xprec_catanh>, xprec_loop<CF, xprec_catanh>},
      {"Cos", xprec_loop<CD, xprec_ccos>, xprec_loop<CF, xprec_ccos>},
      {"Cosh", xprec_loop<CD, xprec_ccosh>, xprec_loop<CF, xprec_ccosh>},
      {"Sin", xprec_loop<CD, xprec_csin>, xprec_loop<CF, xprec_csin>},
      {"Sinh", xprec_loop<CD, xprec_csinh>, xprec_loop<CF, xprec_csinh>},
      {"Tan", xprec_loop<CD, xprec_ctan>, xprec_loop<CF, xprec_ctan>},
      {"Tanh", xprec_loop<CD, xprec_ctanh>, xprec_loop<CF, xprec_ctanh>},
      {"Log10", xprec_loop<CD, xprec_clog10>, xprec_loop<CF, xprec_clog10>},
  };
  for (const auto& w : wrappers) {
    // The name is a temporary that dies with this statement, so the pointer is good only during
    // the call, unlike the static names used for the rows.
    peer("xprec", (std::string("z") + w.f).c_str(), w.z);
    peer("xprec", (std::string("c") + w.f).c_str(), w.c);
  }
  return true;
}();

}  // namespace
