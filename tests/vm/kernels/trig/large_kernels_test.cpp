// The kernels that hand their large elements to the scalar sine, cosine and
// tangent routines, on arrays of large arguments only (every element takes
// that path): each result against the one-lane model of those routines
// (reduction modulo pi/2 one element at a time, then the reconstruction of
// the routine's scheme), bit for bit, for lengths that end in every kind of
// tail.
#include <cfloat>
#include <random>
#include <string>

#include "tests/support/vm_kernel_support.h"
#include "vm/kernels/trig/tan_cores.h"

namespace {

using namespace qor_vm::trig_cores;
using vmtest::dbits;

enum class Kind { kSine, kCosine, kTangent };

// sin, cos or tan of one large finite x as the scalar routines compute it.
double model(double x, Kind kind, Remainder remainder, Sum form) {
  if (kind == Kind::kTangent) return tan_core(x);
  const Reduced<double> g = reduce_pi32(x, remainder);
  return reconstruct64(g, g.index + (kind == Kind::kCosine ? 16u : 0u), form);
}

// Large arguments: |x| from 2^26 (above every kernel's bound, in the parts
// regime) or from 2^30 (the digits regime) up to the type's largest.
template <typename T>
std::vector<T> large_arguments(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t top = std::is_same_v<T, float> ? 1150 : 2046;
  std::vector<T> v(n);
  for (auto& x : v) {
    const uint64_t e = (rng() % 3 == 0) ? 1049 + rng() % 4 : 1053 + rng() % (top - 1052);
    const double d = dbits((e << 52) | (rng() & 0xFFFFFFFFFFFFFull));
    x = static_cast<T>((rng() & 1) != 0 ? -d : d);
  }
  return v;
}

struct Output {
  Kind kind;
  Remainder remainder;
  Sum form;
};

struct Case {
  const char* name;
  bool is_float;
  Output first, second;  // second unused by one-result kernels
  int results;
  // Runs the kernel on n elements into one or two result arrays (as
  // doubles for the comparison).
  void (*run)(int32_t n, const std::vector<double>& a, std::vector<double>& r1,
              std::vector<double>& r2);
};

template <typename T, typename Kernel>
void run_one(Kernel kernel, int32_t n, const std::vector<double>& a, std::vector<double>& r1) {
  std::vector<T> in(a.begin(), a.end()), out(static_cast<size_t>(n));
  kernel(n, in.data(), out.data());
  r1.assign(out.begin(), out.end());
}

template <typename T, typename Kernel>
void run_two(Kernel kernel, int32_t n, const std::vector<double>& a, std::vector<double>& r1,
             std::vector<double>& r2) {
  std::vector<T> in(a.begin(), a.end()), o1(static_cast<size_t>(n)), o2(static_cast<size_t>(n));
  kernel(n, in.data(), o1.data(), o2.data());
  r1.assign(o1.begin(), o1.end());
  r2.assign(o2.begin(), o2.end());
}

constexpr Output kSinA{Kind::kSine, Remainder::kBothParts, Sum::kFormA};
constexpr Output kCosA{Kind::kCosine, Remainder::kBothParts, Sum::kFormA};
constexpr Output kSinB{Kind::kSine, Remainder::kBothParts, Sum::kFormB};
constexpr Output kCosB{Kind::kCosine, Remainder::kBothParts, Sum::kFormB};
constexpr Output kSinPlain{Kind::kSine, Remainder::kSummedBelow2p30, Sum::kPlain};
constexpr Output kCosPlain{Kind::kCosine, Remainder::kSummedBelow2p30, Sum::kPlain};
constexpr Output kSinSummedB{Kind::kSine, Remainder::kSummedBelow2p30, Sum::kFormB};
constexpr Output kCosSummedB{Kind::kCosine, Remainder::kSummedBelow2p30, Sum::kFormB};
constexpr Output kTan{Kind::kTangent, Remainder::kBothParts, Sum::kPlain};

#define QOR_ONE(T, F, SLOT)                                                                      \
  [](int32_t n, const std::vector<double>& a, std::vector<double>& r1, std::vector<double>&) { \
    run_one<T>(qor_zam_kernel_##F##_ttab[SLOT], n, a, r1);                                       \
  }
#define QOR_TWO(T, F, SLOT)                                                                       \
  [](int32_t n, const std::vector<double>& a, std::vector<double>& r1, std::vector<double>& r2) { \
    run_two<T>(qor_zam_kernel_##F##_ttab[SLOT], n, a, r1, r2);                                    \
  }

const Case kCases[] = {
    {"sSin_HA", true, kSinA, {}, 1, QOR_ONE(float, sSin, ZAM_SLOT_HA)},
    {"sCos_HA", true, kCosA, {}, 1, QOR_ONE(float, sCos, ZAM_SLOT_HA)},
    {"sSinCos_LA", true, kSinB, kCosB, 2, QOR_TWO(float, sSinCos, ZAM_SLOT_LA)},
    {"sTan_HA", true, kTan, {}, 1, QOR_ONE(float, sTan, ZAM_SLOT_HA)},
    {"sTan_LA", true, kTan, {}, 1, QOR_ONE(float, sTan, ZAM_SLOT_LA)},
    {"dSinCos_HA", false, kSinB, kCosB, 2, QOR_TWO(double, dSinCos, ZAM_SLOT_HA)},
    {"dSinCos_EP", false, kSinSummedB, kCosSummedB, 2, QOR_TWO(double, dSinCos, ZAM_SLOT_EP)},
    {"dSin_EP", false, kSinPlain, {}, 1, QOR_ONE(double, dSin, ZAM_SLOT_EP)},
    {"dCos_EP", false, kCosPlain, {}, 1, QOR_ONE(double, dCos, ZAM_SLOT_EP)},
    {"dTan_HA", false, kTan, {}, 1, QOR_ONE(double, dTan, ZAM_SLOT_HA)},
    {"dTan_LA", false, kTan, {}, 1, QOR_ONE(double, dTan, ZAM_SLOT_LA)},
    {"dTan_EP", false, kTan, {}, 1, QOR_ONE(double, dTan, ZAM_SLOT_EP)},
    // CIS: the cosine as the real part, the sine as the imaginary part.
    {"zCIS_HA", false, kCosB, kSinB, 2,
     [](int32_t n, const std::vector<double>& a, std::vector<double>& r1, std::vector<double>& r2) {
       std::vector<ComplexDouble> out(static_cast<size_t>(n));
       qor_zam_kernel_zCIS_ttab[ZAM_SLOT_HA](n, a.data(), out.data());
       r1.resize(out.size());
       r2.resize(out.size());
       for (size_t k = 0; k < out.size(); ++k) {
         r1[k] = out[k].re;
         r2[k] = out[k].im;
       }
     }},
};

double expected(const Case& c, const Output& o, double x) {
  const double v = model(x, o.kind, o.remainder, o.form);
  return c.is_float ? static_cast<double>(static_cast<float>(v)) : v;
}

TEST(TrigLargeKernels, MatchTheOneLaneModel) {
  for (const Case& c : kCases) {
    for (int32_t n : {1, 2, 3, 5, 8, 15, 16, 17, 33, 64, 67, 130, 1000, 1003}) {
      const std::vector<double> a = c.is_float ? [&] {
        const std::vector<float> f = large_arguments<float>(static_cast<size_t>(n), n);
        return std::vector<double>(f.begin(), f.end());
      }()
                                               : large_arguments<double>(static_cast<size_t>(n), n);
      std::vector<double> r1, r2;
      c.run(n, a, r1, r2);
      int bad = 0;
      for (int32_t k = 0; k < n && bad < 4; ++k) {
        const double want1 = expected(c, c.first, a[k]);
        if (vmtest::bits(r1[k]) != vmtest::bits(want1)) {
          ++bad;
          ADD_FAILURE() << c.name << " n=" << n << " k=" << k << std::hexfloat << " x=" << a[k]
                        << " got " << r1[k] << " want " << want1;
        }
        if (c.results < 2) continue;
        const double want2 = expected(c, c.second, a[k]);
        if (vmtest::bits(r2[k]) != vmtest::bits(want2)) {
          ++bad;
          ADD_FAILURE() << c.name << " n=" << n << " k=" << k << std::hexfloat << " x=" << a[k]
                        << " got (second) " << r2[k] << " want " << want2;
        }
      }
    }
  }
}

}  // namespace

// The enhanced-performance CIS kernel against its scalar routine, one call
// per element, on large arguments and with small ones between them.
extern "C" int32_t qor_zam_kernel_zCIS_EP_callout(const double* x, ComplexDouble* res);

namespace {

TEST(TrigLargeKernels, CisEnhancedPerformanceMatchesItsRoutine) {
  for (int32_t n : {1, 3, 4, 7, 8, 64, 1001}) {
    std::vector<double> a = large_arguments<double>(static_cast<size_t>(n), 100 + n);
    for (int32_t k = 5; k < n; k += 7) a[static_cast<size_t>(k)] = 0.25 * k;
    std::vector<ComplexDouble> r(static_cast<size_t>(n));
    qor_zam_kernel_zCIS_ttab[ZAM_SLOT_EP](n, a.data(), r.data());
    for (int32_t k = 0; k < n; ++k) {
      if (std::fabs(a[k]) <= 0x1p23) continue;  // the inline path
      ComplexDouble want;
      qor_zam_kernel_zCIS_EP_callout(&a[k], &want);
      EXPECT_EQ(vmtest::bits(r[k].re), vmtest::bits(want.re)) << n << " " << k << " " << a[k];
      EXPECT_EQ(vmtest::bits(r[k].im), vmtest::bits(want.im)) << n << " " << k << " " << a[k];
    }
  }
}

}  // namespace

// ---- Exception flags ----------------------------------------------------------------------------
namespace {

// Overwrites the stack below the caller with subnormal doubles, so that a
// routine reading a value it never set would raise the denormal and
// underflow flags converting it.
__attribute__((noinline)) double poison_stack() {
  volatile double area[4096];
  for (int k = 0; k < 4096; ++k) area[k] = 1e-310;
  return area[7];
}

constexpr uint32_t kDenormal = 0x02, kUnderflow = 0x10;

// The flags raised by one call of the case on a, in the mode that leaves
// the control register as the caller set it.
uint32_t flags_of(const Case& c, const std::vector<double>& a) {
  std::vector<double> r1, r2;
  volatile double sink = poison_stack();
  (void)sink;
  _mm_setcsr(0x1F80);
  c.run(static_cast<int32_t>(a.size()), a, r1, r2);
  const uint32_t flags = _mm_getcsr() & 0x3Fu;
  _mm_setcsr(0x1F80);
  return flags;
}

// Large elements of every reduction regime, the largest finite values,
// infinities and a quiet NaN side by side in every order: a call raises
// what its elements raise one by one, no more (the arithmetic of one
// regime does not run on lanes of another), and no element raises denormal
// or underflow (nothing here is subnormal, nothing unset is read).
TEST(TrigLargeKernels, FlagsAreThoseOfTheElements) {
  vmtest::Recording recording;
  const double qnan = dbits(0x7FF8000000000000ull);
  const std::vector<double> doubles = {2e5,  -3.5e6,   1.2e8,    -7e8,      7e15, -1e300,
                                       DBL_MAX, -DBL_MAX, INFINITY, -INFINITY, qnan};
  const std::vector<double> floats = {2e5, -3.5e6, 1.2e8, -7e8, 7e15, -1e30, FLT_MAX, INFINITY, qnan};
  for (const Case& c : kCases) {
    const bool enhanced = std::string(c.name).find("_EP") != std::string::npos;
    std::vector<double> values;
    std::vector<uint32_t> alone;
    for (double v : c.is_float ? floats : doubles) {
      if (std::fabs(v) < (enhanced ? 0x1p25 : 2e5)) continue;
      values.push_back(v);
      alone.push_back(flags_of(c, {v}));
      EXPECT_EQ(alone.back() & (kDenormal | kUnderflow), 0u) << c.name << " " << v;
    }
    // Every ordered pair of values, one after the other.
    std::vector<double> pairs;
    std::vector<uint32_t> pair_flags;
    for (size_t u = 0; u < values.size(); ++u)
      for (size_t v = 0; v < values.size(); ++v) {
        pairs.insert(pairs.end(), {values[u], values[v]});
        pair_flags.insert(pair_flags.end(), {alone[u], alone[v]});
      }
    for (size_t width : {size_t{2}, size_t{4}, size_t{16}, size_t{64}, pairs.size()}) {
      for (size_t at = 0; at + width <= pairs.size(); at += width) {
        const std::vector<double> a(pairs.begin() + at, pairs.begin() + at + width);
        uint32_t expected = 0;
        for (size_t k = at; k < at + width; ++k) expected |= pair_flags[k];
        EXPECT_EQ(flags_of(c, a), expected) << c.name << " width " << width << " at " << at;
      }
    }
  }
}

}  // namespace
