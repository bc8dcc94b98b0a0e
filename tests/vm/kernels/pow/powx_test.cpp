// Double and float power with a scalar exponent: every special exponent of
// each kernel against the kernel it hands the call to (results and reports),
// copies and products, the caller's SSE register on every exponent path, the
// general path against the array-exponent power and against the double
// enhanced lane, the values the Parts fix (x = 1, b = 0, huge exponents),
// the float scalar routine's special cases with their statuses, one-element
// calls in place, and accuracy against MPFR.
#include <xmmintrin.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"
#include "tests/support/error_measure.h"

extern "C" int32_t qor_zam_kernel_sPowx_HA_callout(const float* a, const float* b, float* r);

namespace {

using namespace vmtest;

// Arguments of every kind, for the comparisons of whole calls.
template <typename T>
std::vector<T> mixed_arguments(int count, uint64_t seed) {
  std::mt19937_64 gen(seed);
  const T specials[] = {T(0), -T(0), T(-2), T(-0.5), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN(),
                        std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::max(), T(1), T(-1)};
  std::vector<T> out = log_uniform<T>(gen, -60, 60, count, true);
  for (int i = 0; i < count; i += 3) out[i] = specials[gen() % (sizeof specials / sizeof specials[0])];
  return out;
}

struct Call {
  std::vector<uint64_t> bits;
  std::vector<Report> reports;
};

template <typename T, typename Body>
Call record(const std::vector<T>& a, Body&& body) {
  std::vector<T> r(a.size());
  Recording rec;
  body(static_cast<int32_t>(a.size()), a.data(), r.data());
  Call c;
  for (T v : r) c.bits.push_back(static_cast<uint64_t>(bits(v)));
  c.reports = reports();
  return c;
}

void expect_same_call(const Call& got, const Call& want, const std::string& what) {
  EXPECT_EQ(got.bits, want.bits) << what;
  ASSERT_EQ(got.reports.size(), want.reports.size()) << what;
  for (size_t k = 0; k < got.reports.size(); ++k) {
    EXPECT_EQ(got.reports[k].status, want.reports[k].status) << what;
    EXPECT_EQ(got.reports[k].index, want.reports[k].index) << what;
    EXPECT_EQ(got.reports[k].name, want.reports[k].name) << what;
  }
}

// ---- Special exponents ------------------------------------------------------------------------
// What a kernel does with an exponent: the reference computation, run on
// the same arguments.
template <typename T>
struct Delegation {
  uint64_t b_bits;
  const char* what;
  // slot of the kernel -> the reference call; null: the general path.
  std::function<void(int slot, int32_t n, const T* a, T* r)> reference[3];
};

// The power and its reciprocal through the reciprocal kernel, except for a
// finite argument whose power overflows: that one's result is 1/a^power
// correctly rounded (by MPFR), which the kernels meet on these arguments.
template <typename T, typename Inv>
void inverse_of_power(int power, int32_t n, const T* a, T* r, Inv inv) {
  std::vector<std::pair<int32_t, T>> overflowed;
  for (int32_t i = 0; i < n; ++i) {
    const T x = a[i];
    T p = x * x;
    if (power >= 3) p = p * x;
    if (power >= 4) p = p * x;
    if (std::isinf(p) && std::isfinite(x)) overflowed.push_back({i, x});
    r[i] = p;
  }
  inv(n, r, r);
  for (const auto& [i, x] : overflowed) {
    mpfr_t v;
    mpfr_init2(v, 256);
    mpfr_set_d(v, static_cast<double>(x), MPFR_RNDN);
    mpfr_pow_si(v, v, -power, MPFR_RNDN);
    r[i] = sizeof(T) == 8 ? static_cast<T>(mpfr_get_d(v, MPFR_RNDN)) : static_cast<T>(mpfr_get_flt(v, MPFR_RNDN));
    mpfr_clear(v);
  }
}

template <typename T>
void products(int power, int32_t n, const T* a, T* r) {
  for (int32_t i = 0; i < n; ++i) {
    T p = a[i] * a[i];
    if (power >= 3) p = p * a[i];
    if (power >= 4) p = p * a[i];
    r[i] = p;
  }
}

template <typename T, typename Table>
std::function<void(int, int32_t, const T*, T*)> own_slot(Table table) {
  return [table](int slot, int32_t n, const T* a, T* r) { table[slot](n, a, r); };
}

template <typename T, typename InvTable>
std::vector<Delegation<T>> delegations(InvTable inv, const void* const tables[6], const uint64_t bits_of[14]) {
  using F = std::function<void(int, int32_t, const T*, T*)>;
  auto copy = [](int, int32_t n, const T* a, T* r) { std::memcpy(r, a, n * sizeof(T)); };
  auto power = [](int p) { return F([p](int, int32_t n, const T* a, T* r) { products(p, n, a, r); }); };
  auto inverse_power = [inv](int p) {
    return F([p, inv](int, int32_t n, const T* a, T* r) { inverse_of_power(p, n, a, r, inv[1]); });
  };
  using K = void (*)(int32_t, const T*, T*);
  auto table = [&](int k) {
    const K* t = static_cast<const K*>(tables[k]);
    return F([t](int slot, int32_t n, const T* a, T* r) { t[slot](n, a, r); });
  };
  const F inv_own = [inv](int slot, int32_t n, const T* a, T* r) { inv[slot](n, a, r); };
  return {
      {bits_of[0], "1", {copy, copy, copy}},
      {bits_of[1], "2", {power(2), power(2), power(2)}},
      {bits_of[2], "3", {power(3), nullptr, power(3)}},
      {bits_of[3], "4", {power(4), nullptr, power(4)}},
      {bits_of[4], "-1", {inv_own, inv_own, inv_own}},
      {bits_of[5], "-2", {inverse_power(2), nullptr, inverse_power(2)}},
      {bits_of[6], "-3", {inverse_power(3), nullptr, inverse_power(3)}},
      {bits_of[7], "-4", {inverse_power(4), nullptr, inverse_power(4)}},
      {bits_of[8], "0.5", {table(0), table(0), table(0)}},
      {bits_of[9], "-0.5", {table(1), table(1), table(1)}},
      {bits_of[10], "1/3", {table(2), table(2), table(2)}},
      {bits_of[11], "-1/3", {table(3), table(3), table(3)}},
      {bits_of[12], "2/3", {table(4), table(4), table(4)}},
      {bits_of[13], "1.5", {table(5), table(5), table(5)}},
  };
}

TEST(Powx, DoubleSpecialExponentsMatchTheirTargets) {
  const void* const tables[6] = {qor_zam_kernel_dSqrt_ttab,    qor_zam_kernel_dInvSqrt_ttab,
                                 qor_zam_kernel_dCbrt_ttab,    qor_zam_kernel_dInvCbrt_ttab,
                                 qor_zam_kernel_dPow2o3_ttab,  qor_zam_kernel_dPow3o2_ttab};
  const uint64_t b_bits[14] = {0x3FF0000000000000ull, 0x4000000000000000ull, 0x4008000000000000ull,
                               0x4010000000000000ull, 0xBFF0000000000000ull, 0xC000000000000000ull,
                               0xC008000000000000ull, 0xC010000000000000ull, 0x3FE0000000000000ull,
                               0xBFE0000000000000ull, 0x3FD5555555555555ull, 0xBFD5555555555555ull,
                               0x3FE5555555555555ull, 0x3FF8000000000000ull};
  const std::vector<double> a = mixed_arguments<double>(41, 1);
  for (const auto& d : delegations<double>(qor_zam_kernel_dInv_ttab, tables, b_bits)) {
    const double b = dbits(d.b_bits);
    for (int s = 0; s < 3; ++s) {
      const Call got = record(a, [&](int32_t n, const double* x, double* r) { qor_zam_kernel_dPowx_ttab[s](n, x, b, r); });
      if (d.reference[s]) {
        expect_same_call(got, record(a, [&](int32_t n, const double* x, double* r) { d.reference[s](s, n, x, r); }),
                         std::string("dPowx b=") + d.what + " " + slot_name(s));
      } else {
        // The general path: domain reports under the family's own name.
        for (const Report& rep : got.reports) EXPECT_EQ(rep.name, "vdPowx") << d.what;
      }
    }
  }
}

TEST(Powx, FloatSpecialExponentsMatchTheirTargets) {
  const void* const tables[6] = {qor_zam_kernel_sSqrt_ttab,    qor_zam_kernel_sInvSqrt_ttab,
                                 qor_zam_kernel_sCbrt_ttab,    qor_zam_kernel_sInvCbrt_ttab,
                                 qor_zam_kernel_sPow2o3_ttab,  qor_zam_kernel_sPow3o2_ttab};
  const uint64_t b_bits[14] = {0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u, 0xBF800000u,
                               0xC0000000u, 0xC0400000u, 0xC0800000u, 0x3F000000u, 0xBF000000u,
                               0x3EAAAAABu, 0xBEAAAAABu, 0x3F2AAAABu, 0x3FC00000u};
  const std::vector<float> a = mixed_arguments<float>(41, 2);
  for (const auto& d : delegations<float>(qor_zam_kernel_sInv_ttab, tables, b_bits)) {
    const float b = fbits(static_cast<uint32_t>(d.b_bits));
    for (int s = 0; s < 3; ++s) {
      const Call got = record(a, [&](int32_t n, const float* x, float* r) { qor_zam_kernel_sPowx_ttab[s](n, x, b, r); });
      if (d.reference[s]) {
        expect_same_call(got, record(a, [&](int32_t n, const float* x, float* r) { d.reference[s](s, n, x, r); }),
                         std::string("sPowx b=") + d.what + " " + slot_name(s));
      } else {
        for (const Report& rep : got.reports) EXPECT_EQ(rep.name, "vsPowx") << d.what;
      }
    }
  }
}

// The products run from left to right: a^4 is ((a*a)*a)*a, rounded three times.
TEST(Powx, ProductsFromLeftToRight) {
  float a = 1.1f;
  while (((a * a) * a) * a == (a * a) * (a * a)) a = next_up(a);
  double da = 1.1;
  while (((da * da) * da) * da == (da * da) * (da * da)) da = next_up(da);
  for (int s : {0, 2}) {
    float r;
    qor_zam_kernel_sPowx_ttab[s](1, &a, 4.0f, &r);
    EXPECT_EQ(bits(r), bits(((a * a) * a) * a)) << slot_name(s);
    double dr;
    qor_zam_kernel_dPowx_ttab[s](1, &da, 4.0, &dr);
    EXPECT_EQ(bits(dr), bits(((da * da) * da) * da)) << slot_name(s);
  }
  // b = 2 overflows without a report; b = 3 of a negative element is negative.
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    float big = 1e20f, r;
    qor_zam_kernel_sPowx_ttab[s](1, &big, 2.0f, &r);
    EXPECT_EQ(r, INFINITY);
    const float minus_two = -2.0f;
    qor_zam_kernel_sPowx_ttab[s](1, &minus_two, 3.0f, &r);
    EXPECT_EQ(r, -8.0f) << slot_name(s);
    double dbig = 1e200, dr;
    qor_zam_kernel_dPowx_ttab[s](1, &dbig, 2.0, &dr);
    EXPECT_EQ(dr, INFINITY);
    EXPECT_TRUE(reports().empty());
  }
}

// b = -2 with a zero element: the low-accuracy and enhanced kernels leave the
// pole to the high-accuracy reciprocal kernel (status 2, its name); the
// high-accuracy kernel reports the domain status of the power routine.
TEST(Powx, InverseSquareOfZeroIsReportedByTheReciprocal) {
  for (int s = 0; s < 3; ++s) {
    {
      Recording rec;
      const float zero = -0.0f;
      float r;
      qor_zam_kernel_sPowx_ttab[s](1, &zero, -3.0f, &r);
      EXPECT_EQ(r, -INFINITY);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].name, s == 1 ? "vsPowx" : "vsInv") << slot_name(s);
      EXPECT_EQ(reports()[0].status, s == 1 ? ZAM_STATUS_ERRDOM : ZAM_STATUS_SING);
    }
    Recording rec;
    const double zero = 0.0;
    double r;
    qor_zam_kernel_dPowx_ttab[s](1, &zero, -2.0, &r);
    EXPECT_EQ(r, INFINITY);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, s == 1 ? "vdPowx" : "vdInv") << slot_name(s);
    EXPECT_EQ(reports()[0].status, s == 1 ? ZAM_STATUS_ERRDOM : ZAM_STATUS_SING);
  }
}

// With an interface base pointer set, the reciprocal kernel's report counts
// its index from the array it was given: the result array.
TEST(Powx, InverseOfPowerReportsFromTheResultArray) {
  std::vector<float> a(12, 2.0f), r(12);
  a[3] = 0.0f;
  Recording rec;
  _zamSetInterfInputVectorPointer(a.data());
  qor_zam_kernel_sPowx_ttab[0](12, a.data(), -2.0f, r.data());
  _zamSetInterfInputVectorPointer(nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].name, "vsInv");
  EXPECT_EQ(reports()[0].index, 3 + static_cast<int32_t>(r.data() - a.data()));
  EXPECT_EQ(r[3], INFINITY);
}

// The caller's MXCSR, flags included, is back after every exponent path,
// whether or not the kernel had to load the register.
TEST(Powx, CallersControlRegisterBackOnEveryPath) {
  const double d_exponents[] = {1, 2, 3, 4, -1, -2, -3, -4, 0.5, -0.5, dbits(0x3FD5555555555555ull),
                                dbits(0xBFD5555555555555ull), dbits(0x3FE5555555555555ull), 1.5, 2.5, 0.0};
  const std::vector<double> da = mixed_arguments<double>(19, 3);
  const std::vector<float> fa = mixed_arguments<float>(19, 4);
  std::vector<double> dr(da.size());
  std::vector<float> fr(fa.size());
  const struct {
    uint32_t csr, denormals;
  } settings[] = {{0x9FC0u | 0x3Fu, ZAM_DENORMALS_KEEP}, {0x1F80u | 0x21u, ZAM_DENORMALS_FLUSH},
                  {0x1F80u, ZAM_DENORMALS_KEEP}};
  for (const auto& set : settings) {
    for (double b : d_exponents) {
      for (int s = 0; s < 3; ++s) {
        Recording rec(set.denormals);
        qor_zam_kernel_GetThreadState()->mode = ZAM_HA | ZAM_ERRMODE_IGNORE | set.denormals;
        const uint32_t saved = _mm_getcsr();
        _mm_setcsr(set.csr);
        qor_zam_kernel_dPowx_ttab[s](static_cast<int32_t>(da.size()), da.data(), b, dr.data());
        const uint32_t after_d = _mm_getcsr();
        _mm_setcsr(set.csr);
        qor_zam_kernel_sPowx_ttab[s](static_cast<int32_t>(fa.size()), fa.data(), static_cast<float>(b), fr.data());
        const uint32_t after_s = _mm_getcsr();
        _mm_setcsr(saved);
        // A register the kernel had to load comes back whole; one it did not
        // load keeps its control bits (and gains the flags of the call).
        const bool loaded = (set.csr & 0xE040u) != (set.denormals == ZAM_DENORMALS_FLUSH ? 0x8040u : 0u);
        const uint32_t mask = loaded ? ~0u : ~0x3Fu;
        EXPECT_EQ(after_d & mask, set.csr & mask) << "dPowx b=" << b << " " << slot_name(s);
        EXPECT_EQ(after_s & mask, set.csr & mask) << "sPowx b=" << b << " " << slot_name(s);
      }
    }
  }
}

// ---- The general path --------------------------------------------------------------------------
// dPowx on a general exponent gives what dPow of its slot gives on a
// constant exponent array, except where the bounds differ: lanes with
// 999.9995 <= |b*log2 x| < 1022 stay on the high- and low-accuracy vector
// paths (the array kernels hand them to the scalar routine).
TEST(Powx, DoubleGeneralPathMatchesTheArrayPower) {
  std::mt19937_64 gen(21);
  std::vector<double> a = pow_test::log_uniform(gen, 3000, -1074, 1023);
  for (size_t i = 0; i < a.size(); i += 5) a[i] = mixed_arguments<double>(1, i)[0];
  for (double b : {2.5, -0.75, 1.0000001, 0.3, -7.25, 1.5e-5, 300.0, -3.5e3, 1e20, 0x1p1018, double(NAN)}) {
    const std::vector<double> bs(a.size(), b);
    for (int s = 0; s < 3; ++s) {
      const Call powx = record(a, [&](int32_t n, const double* x, double* r) { qor_zam_kernel_dPowx_ttab[s](n, x, b, r); });
      const Call pow = record(a, [&](int32_t n, const double* x, double* r) {
        qor_zam_kernel_dPow_ttab[s](n, x, bs.data(), r);
      });
      size_t compared = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        const long double v = std::fabs(b * std::log2(static_cast<long double>(a[i])));
        if (s != 2 && v > 999.99L && v < 1022.01L) {
          // The vector path of dPowx: still within its accuracy.
          EXPECT_LE(qor_test::ulp_error_binary(dbits(powx.bits[i]), a[i], b, mpfr_pow), s == 1 ? 0.52 : 1.0);
          continue;
        }
        ASSERT_EQ(powx.bits[i], pow.bits[i]) << slot_name(s) << " x=" << a[i] << " b=" << b;
        ++compared;
      }
      EXPECT_GT(compared, a.size() / 2);
      ASSERT_EQ(powx.reports.size(), pow.reports.size()) << b;
      for (size_t k = 0; k < powx.reports.size(); ++k) {
        EXPECT_EQ(powx.reports[k].index, pow.reports[k].index);
        EXPECT_EQ(powx.reports[k].status, pow.reports[k].status);
        EXPECT_EQ(powx.reports[k].name, "vdPowx");
      }
    }
  }
}

// The float high-accuracy fast lanes are the double enhanced lane on the
// widened arguments, narrowed once: for positive normal x below the largest
// float and |b*ln x| below 103.97, sPowx and sPow give dPow's enhanced
// result rounded to float.
TEST(Powx, FloatHighAccuracyIsTheDoubleEnhancedLane) {
  std::mt19937_64 gen(22);
  const std::vector<float> x = log_uniform<float>(gen, -126, 127, 4000, false);
  for (float b : {2.5f, -0.75f, 0.3f, 1.0001f, -3.25f, 0.01f, 1e-7f, 19.5f, 127.0f}) {
    std::vector<double> xd(x.begin(), x.end()), bd(x.size(), b), rd(x.size());
    {
      Recording rec;
      qor_zam_kernel_dPow_ttab[2](static_cast<int32_t>(x.size()), xd.data(), bd.data(), rd.data());
    }
    std::vector<float> bf(x.size(), b);
    std::vector<float> powx(x.size()), pow(x.size());
    {
      Recording rec;
      qor_zam_kernel_sPowx_ttab[1](static_cast<int32_t>(x.size()), x.data(), b, powx.data());
      qor_zam_kernel_sPow_ttab[1](static_cast<int32_t>(x.size()), x.data(), bf.data(), pow.data());
    }
    size_t compared = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i] == FLT_MAX || std::fabs(b * std::log(static_cast<double>(x[i]))) >= 103.9) continue;
      const float want = static_cast<float>(rd[i]);
      ASSERT_EQ(bits(powx[i]), bits(want)) << "sPowx x=" << x[i] << " b=" << b;
      ASSERT_EQ(bits(pow[i]), bits(want)) << "sPow x=" << x[i] << " b=" << b;
      ++compared;
    }
    EXPECT_GT(compared, 20u) << b;
  }
}

// ---- Fixed values ---------------------------------------------------------------------------------
TEST(Powx, BaseOneAndExponentZero) {
  const uint32_t at_one[3] = {0x3F800001u, 0x3F800000u, 0x3F7FFB0Du};
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (float b : {2.5f, -7.0f, 1e-3f, 0.0f, -0.0f}) {
      const float one = 1.0f;
      float r;
      qor_zam_kernel_sPowx_ttab[s](1, &one, b, &r);
      EXPECT_EQ(bits(r), at_one[s]) << slot_name(s) << " b=" << b;
    }
    for (float x : {5.0f, 1e-20f, 3e30f}) {
      float r;
      qor_zam_kernel_sPowx_ttab[s](1, &x, 0.0f, &r);
      EXPECT_EQ(bits(r), at_one[s]) << slot_name(s) << " x=" << x;
    }
    // Elements the routine takes give exactly 1 for b = 0.
    for (float x : {0.0f, -0.0f, -3.0f, 1e-40f, INFINITY, -INFINITY, NAN, FLT_MAX}) {
      float r;
      qor_zam_kernel_sPowx_ttab[s](1, &x, -0.0f, &r);
      EXPECT_EQ(r, 1.0f) << slot_name(s) << " x=" << x;
    }
    EXPECT_TRUE(reports().empty());
  }
  // dPowx: exactly 1 in high and low accuracy; the first entry of the
  // interpolation table in enhanced performance; 1 from the routine.
  for (int s = 0; s < 3; ++s) {
    for (double x : {2.0, 1e-300, 7e300}) {
      double r;
      qor_zam_kernel_dPowx_ttab[s](1, &x, 0.0, &r);
      EXPECT_EQ(r, s == 2 ? 0.9999999928394805 : 1.0) << slot_name(s) << " " << x;
    }
    for (double x : {0.0, double(INFINITY), double(NAN), -2.0}) {
      double r;
      qor_zam_kernel_dPowx_ttab[s](1, &x, 0.0, &r);
      EXPECT_EQ(r, 1.0) << slot_name(s) << " " << x;
    }
  }
}

// Huge and not-a-number exponents send every element to the routine.
TEST(Powx, HugeExponentsGoToTheRoutine) {
  const std::vector<double> a = {2.0, 0.5, 1.0, -1.0, 0.0, 3.0, 0.25, 1.0 + 1e-15};
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const Call c = record(a, [&](int32_t n, const double* x, double* r) {
      qor_zam_kernel_dPowx_ttab[s](n, x, 0x1p1020, r);
    });
    const double want[] = {INFINITY, 0.0, 1.0, 1.0, 0.0, INFINITY, 0.0, INFINITY};
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(dbits(c.bits[i]), want[i]) << slot_name(s) << " " << a[i];
    float x = 1.0f, r;
    qor_zam_kernel_sPowx_ttab[s](1, &x, NAN, &r);
    EXPECT_EQ(r, 1.0f);
    x = 2.0f;
    qor_zam_kernel_sPowx_ttab[s](1, &x, NAN, &r);
    EXPECT_TRUE(std::isnan(r));
  }
}

// Products beyond the single-precision bound leave the enhanced and
// low-accuracy fast paths; the high-accuracy path forms 2^127 itself and
// narrows 2^130 to +inf, without status.
TEST(Powx, LargeProducts) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    float x = 2.0f, r;
    qor_zam_kernel_sPowx_ttab[s](1, &x, 127.0f, &r);
    EXPECT_EQ(r, 0x1p127f) << slot_name(s);
    qor_zam_kernel_sPowx_ttab[s](1, &x, 130.0f, &r);
    EXPECT_EQ(r, INFINITY) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// ---- The float scalar routine ------------------------------------------------------------------
struct RoutineCase {
  float x, y;
  uint32_t want;  // bits; a NaN want is compared as a class
  int32_t status;
};

TEST(Powx, FloatRoutineSpecialCases) {
  const float inf = INFINITY, nan_x = fbits(0x7FC01234u), nan_y = fbits(0xFFC05678u);
  const RoutineCase cases[] = {
      {1.0f, NAN, 0x3F800000u, 0},     {NAN, 0.0f, 0x3F800000u, 0},      {NAN, -0.0f, 0x3F800000u, 0},
      {-1.0f, inf, 0x3F800000u, 0},    {-1.0f, -inf, 0x3F800000u, 0},    {-1.0f, 2.5f, 0xFFC00000u, 1},
      {-0.0f, -3.0f, 0xFF800000u, 1},  {-0.0f, -2.0f, 0x7F800000u, 1},   {0.0f, -0.5f, 0x7F800000u, 1},
      {0.0f, -inf, 0x7F800000u, 1},    {-0.0f, -inf, 0x7F800000u, 1},    {-0.0f, 3.0f, 0x80000000u, 0},
      {-0.0f, 0.5f, 0u, 0},            {-inf, 3.0f, 0xFF800000u, 0},     {-inf, -3.0f, 0x80000000u, 0},
      {-inf, 2.5f, 0x7F800000u, 0},    {-inf, -inf, 0u, 0},              {0.5f, inf, 0u, 0},
      {0.5f, -inf, 0x7F800000u, 0},    {-2.0f, inf, 0x7F800000u, 0},     {-2.0f, -inf, 0u, 0},
      {-2.0f, 3.0f, bits(-8.0f), 0},   {-2.0f, 2.0f, bits(4.0f), 0},     {3.0f, 200.0f, 0x7F800000u, 0},
      {-8.0f, fbits(0x3EAAAAABu), 0xFFC00000u, 1},                        {0x1p-149f, 0.5f, 0x1A3504F3u, 0},
      {2.0f, -149.0f, 1u, 0},          {2.0f, -150.0f, 0u, 0},           {-2.0f, 0x1p24f, 0x7F800000u, 0},
      {nan_x, nan_y, bits(nan_x), 0},  {2.0f, nan_y, bits(nan_y), 0},    {-1.0f, nan_y, bits(nan_y), 0},
  };
  for (const RoutineCase& c : cases) {
    float r = 99.0f;
    const int32_t status = qor_zam_kernel_sPowx_HA_callout(&c.x, &c.y, &r);
    EXPECT_EQ(bits(r), c.want) << c.x << " ^ " << c.y;
    EXPECT_EQ(status, c.status) << c.x << " ^ " << c.y;
    // Through every kernel when the exponent is not a special one of its
    // slot and the element leaves the vector path.
    const bool off_path = !(c.x > 0 && c.x < FLT_MAX && std::isfinite(c.y)) || std::isnan(c.x);
    const uint32_t yb = bits(c.y);
    bool special_b = false;
    for (uint32_t special : {0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u, 0xBF800000u, 0xC0000000u,
                             0xC0400000u, 0xC0800000u, 0x3F000000u, 0xBF000000u, 0x3EAAAAABu, 0xBEAAAAABu,
                             0x3F2AAAABu, 0x3FC00000u})
      special_b = special_b || yb == special;
    if (!off_path || special_b) continue;
    for (int s = 0; s < 3; ++s) {
      std::vector<float> a(16, 1.5f);
      a[7] = c.x;
      Recording rec;
      const std::vector<float> out = [&] {
        std::vector<float> o(a.size());
        qor_zam_kernel_sPowx_ttab[s](16, a.data(), c.y, o.data());
        return o;
      }();
      EXPECT_EQ(bits(out[7]), c.want) << slot_name(s) << " " << c.x << " ^ " << c.y;
      EXPECT_EQ(reports().size(), c.status ? 1u : 0u);
      if (c.status) {
        EXPECT_EQ(reports()[0].index, 7);
        EXPECT_EQ(reports()[0].name, "vsPowx");
      }
    }
  }
}

// Under denormals-are-zero the widened arguments read subnormals as zeros.
TEST(Powx, FloatRoutineUnderDenormalsAreZero) {
  const float tiny_y = 0x1p-149f, minus_two = -2.0f, tiny_x = 1e-40f, minus_one = -1.5f;
  float r;
  {
    Recording rec(ZAM_DENORMALS_FLUSH);
    qor_zam_kernel_sPowx_ttab[1](1, &minus_two, tiny_y, &r);
    EXPECT_EQ(r, 1.0f);
    qor_zam_kernel_sPowx_ttab[1](1, &tiny_x, minus_one, &r);
    EXPECT_EQ(r, INFINITY);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_ERRDOM);
  }
  Recording rec(ZAM_DENORMALS_KEEP);
  qor_zam_kernel_sPowx_ttab[1](1, &minus_two, tiny_y, &r);
  EXPECT_TRUE(std::isnan(r));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].status, ZAM_STATUS_ERRDOM);
}

// ---- One element in place, as the distributions call them ------------------------------------
TEST(Powx, OneElementInPlace) {
  std::mt19937_64 gen(9);
  const std::vector<double> d = pow_test::log_uniform(gen, 300, -300, 300);
  const std::vector<float> f = log_uniform<float>(gen, -40, 40, 300, false);
  for (double b : {0.37, 1.0 / 3.7, 2.5, 0.5, -1.5, 14.0}) {
    for (int s : {1, 2}) {
      std::vector<double> whole(d.size());
      qor_zam_kernel_dPowx_ttab[s](static_cast<int32_t>(d.size()), d.data(), b, whole.data());
      for (size_t i = 0; i < d.size(); ++i) {
        double x = d[i];
        qor_zam_kernel_dPowx_ttab[s](1, &x, b, &x);
        ASSERT_EQ(bits(x), bits(whole[i])) << slot_name(s) << " " << d[i] << " ^ " << b;
      }
    }
    const float bf = static_cast<float>(b);
    std::vector<float> whole = f;
    qor_zam_kernel_sPowx_ttab[0](static_cast<int32_t>(f.size()), whole.data(), bf, whole.data());
    for (size_t i = 0; i < f.size(); ++i) {
      float x = f[i];
      qor_zam_kernel_sPowx_ttab[0](1, &x, bf, &x);
      ASSERT_EQ(bits(x), bits(whole[i])) << f[i] << " ^ " << bf;
      EXPECT_LE(qor_test::ulp_error_binary(x, f[i], bf, mpfr_pow), 6.0);
    }
  }
}

// ---- Accuracy of the double kernels --------------------------------------------------------------
// The bounds the family declares beside its kernels: ulps, and for the
// enhanced kernel the relative error it accepts instead for normal results.
double double_bound(int slot) { return vmtest::declared_measure("dPowx", slot).bound; }

void check_double_accuracy(size_t count) {
  std::mt19937_64 gen(31);
  for (double b : {2.5, -0.75, 0.3, 1.0000001, -7.25, 1e-5, 123.4, -4000.0, 0.70710678}) {
    std::vector<double> a = pow_test::log_uniform(gen, count, -1074, 1023);
    // Arguments whose products lie around the bounds 708.4 (ln) and 1022 (log2).
    for (double target : {708.39599609375, 700.0, 999.99951171875, 1021.99951171875, 1023.9, -1074.5}) {
      const double x = std::exp2(target / b);
      if (x > 0 && std::isfinite(x)) around(a, x, 30);
    }
    for (int s = 0; s < 3; ++s) {
      std::vector<double> r(a.size());
      {
        Recording rec;
        qor_zam_kernel_dPowx_ttab[s](static_cast<int32_t>(a.size()), a.data(), b, r.data());
      }
      qor_test::UlpRecord record;
      double worst_relative = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        const double err = qor_test::ulp_error_binary(r[i], a[i], b, mpfr_pow);
        if (s == 2) {
          const double exact = std::pow(a[i], b);
          if (std::isnormal(exact) && std::isfinite(r[i]))
            worst_relative =
                qor_test::max_error(worst_relative, static_cast<double>(qor_test::relative_error(r[i], exact)));
          else
            record.add(err, a[i], b);
        } else {
          record.add(err, a[i], b);
        }
      }
      if (s == 2) {
        std::printf("dPowx EP b=%g max relative %.3g; outside the normal range max ulp %.3f\n", b, worst_relative,
                    record.max_error);
        ASSERT_EQ(vmtest::declared_measure("dPowx", 2).kind, vmtest::DeclaredMeasure::kRelative);
        EXPECT_LE(worst_relative, double_bound(2)) << b;
        EXPECT_LE(record.max_error, 1.0) << record.describe();
      } else {
        std::printf("dPowx %s b=%g max ulp %.3f at %.17g\n", slot_name(s), b, record.max_error, record.worst_x);
        EXPECT_LE(record.max_error, double_bound(s)) << record.describe();
      }
    }
  }
}

// Under the mode's flush-to-zero the exponents 1/2 and -1/2 keep, near both
// ends of the range, the accuracy of the square-root and inverse
// square-root kernels they are answered by.
POW_TEST(Powx, FlushModeRootsKeepNormalResultsAccurate) {
  const double cases[] = {0x1.00000ffffffffp-1000, 0x1.0000000000001p-1022, 0x1.fffffffffffffp-971,
                          0x1p1021, 0x1.8p1022, DBL_MAX};
  struct {
    double b;
    const char* family;
    int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  } const exponents[] = {{0.5, "dSqrt", mpfr_sqrt}, {-0.5, "dInvSqrt", mpfr_rec_sqrt}};
  for (const auto& e : exponents) {
    for (double x : cases) {
      for (int s = 0; s < 3; ++s) {
        for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
          std::vector<double> a(n, 4.0), r(n);
          a[n / 2] = x;
          {
            Recording rec(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_dPowx_ttab[s](static_cast<int32_t>(n), a.data(), e.b, r.data());
            EXPECT_TRUE(reports().empty());
          }
          EXPECT_LE(qor_test::ulp_error_unary(r[n / 2], x, e.f), vmtest::declared_ulps(e.family, s))
              << "b=" << e.b << " " << slot_name(s) << " " << pow_test::show(x) << " n=" << n << ": "
              << pow_test::show(r[n / 2]);
        }
      }
    }
  }
}

// Under the mode's flush-to-zero the exponents -2, -3 and -4 of the low-accuracy
// and enhanced kernels, which form the power and take its reciprocal, still give
// a nonzero argument whose power lies below the normal range its own reciprocal
// power: a normal result within the slot's bound, or an infinity of the right
// sign when the exact value is beyond the range, and no pole report. A zero, and
// a subnormal argument that the mode reads as zero, keep the pole report of the
// reciprocal with the power as its argument.
template <typename T>
struct FlushPowerCase {
  T b;
  T x;
};

// Whether r is x^b within the bound `family` declares for `slot` (the ulps,
// or the relative error where the slot declares one: one ulp of the exact
// value is at most 2^-52 or 2^-23 of it), an exact value beyond the range
// asking for the infinity of its sign.
template <typename T>
::testing::AssertionResult within_declared(const char* family, int slot, T r, T x, T b) {
  const double ulps = qor_test::ulp_error_binary(r, x, b, mpfr_pow);
  const vmtest::DeclaredMeasure m = vmtest::declared_measure(family, slot);
  const double unit = std::numeric_limits<T>::epsilon();
  const bool ok = m.kind == vmtest::DeclaredMeasure::kRelative ? ulps * unit <= m.bound : ulps <= m.bound;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << family << " " << slot_name(slot) << " " << pow_test::show(x) << " ^ " << b
                                       << " gives " << pow_test::show(r) << ", " << ulps << " ulp";
}

template <typename T, typename Kernel>
void check_flush_negative_powers(const char* family, const Kernel* table, const char* inv_name,
                                 const std::vector<FlushPowerCase<T>>& cases) {
  for (const FlushPowerCase<T>& c : cases) {
    for (int s : {0, 2}) {
      for (int32_t n : {1, 4, 16, 19}) {
        for (int32_t at : {int32_t{0}, n / 2, n - 1}) {
          for (bool in_place : {false, true}) {
            std::vector<T> a(static_cast<size_t>(n), T(0.75)), r(a.size());
            a[at] = c.x;
            T* out = in_place ? a.data() : r.data();
            const std::vector<T> args = a;
            {
              Recording rec(ZAM_DENORMALS_FLUSH);
              table[s](n, a.data(), c.b, out);
              EXPECT_TRUE(reports().empty()) << family << " " << slot_name(s) << " " << pow_test::show(c.x) << " ^ "
                                             << c.b << " n=" << n << " at " << at << ": " << reports().size()
                                             << " reports";
            }
            for (int32_t i = 0; i < n; ++i)
              EXPECT_TRUE(within_declared(family, s, out[i], args[i], c.b)) << "n=" << n << " at " << at << " i=" << i
                                                                            << (in_place ? " in place" : "");
          }
        }
      }
    }
  }
  // Zeros and an argument read as zero keep their pole reports among tiny
  // arguments; a whole call of tiny arguments in place has no report.
  for (const FlushPowerCase<T>& c : cases) {
    for (int s : {0, 2}) {
      std::vector<T> a(19, c.x), r(a.size());
      a[3] = T(0);
      a[9] = -T(0);
      a[14] = std::numeric_limits<T>::denorm_min();
      {
        Recording rec(ZAM_DENORMALS_FLUSH);
        table[s](static_cast<int32_t>(a.size()), a.data(), c.b, r.data());
        ASSERT_EQ(reports().size(), 3u) << family << " " << slot_name(s) << " " << pow_test::show(c.x);
        const int32_t poles[] = {3, 9, 14};
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(reports()[k].status, ZAM_STATUS_SING);
          EXPECT_EQ(reports()[k].index, poles[k]);
          EXPECT_EQ(reports()[k].name, inv_name);
        }
      }
      const bool odd = c.b == T(-3);
      EXPECT_EQ(r[3], std::numeric_limits<T>::infinity());
      EXPECT_EQ(r[9], odd ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity());
      EXPECT_EQ(r[14], std::numeric_limits<T>::infinity());
      for (size_t i : {size_t{0}, size_t{8}, size_t{18}})
        EXPECT_TRUE(within_declared(family, s, r[i], c.x, c.b)) << "i=" << i;

      std::vector<T> many(200, c.x);
      for (size_t i = 0; i < many.size(); i += 2) many[i] = -c.x;
      const std::vector<T> args = many;
      {
        Recording rec(ZAM_DENORMALS_FLUSH);
        table[s](static_cast<int32_t>(many.size()), many.data(), c.b, many.data());
        EXPECT_TRUE(reports().empty()) << family << " " << slot_name(s) << " " << pow_test::show(c.x);
      }
      for (size_t i = 0; i < many.size(); ++i)
        EXPECT_TRUE(within_declared(family, s, many[i], args[i], c.b)) << "i=" << i << " of 200 in place";
    }
  }
}

POW_TEST(Powx, FlushModeNegativePowersOfTinyArguments) {
  // Per exponent: arguments whose power lies below the normal range (just
  // below where it enters it, inside, and where the result overflows,
  // down to the smallest normal number), and one whose power is normal.
  check_flush_negative_powers<float>("sPowx", qor_zam_kernel_sPowx_ttab, "vsInv",
                                     {{-2.0f, -0x1.ebf7dap-64f},
                                      {-2.0f, 0x1.fffffep-64f},
                                      {-2.0f, 0x1.6a09e6p-64f},
                                      {-2.0f, -0x1p-64f},
                                      {-2.0f, 0x1p-126f},
                                      {-2.0f, 0x1p-63f},
                                      {-3.0f, 0x1.f8b37ap-43f},
                                      {-3.0f, -0x1.fffffep-43f},
                                      {-3.0f, 0x1.6p-43f},
                                      {-3.0f, -0x1p-126f},
                                      {-3.0f, 0x1p-42f},
                                      {-4.0f, 0x1.6a09e6p-32f},
                                      {-4.0f, 0x1.3p-32f},
                                      {-4.0f, -0x1.02p-32f},
                                      {-4.0f, 0x1p-32f},
                                      {-4.0f, -0x1.2p-100f},
                                      {-4.0f, 0x1.6a09e8p-32f}});
  check_flush_negative_powers<double>("dPowx", qor_zam_kernel_dPowx_ttab, "vdInv",
                                      {{-2.0, 0x1.fffffffffffffp-512},
                                       {-2.0, -0x1.6a09e667f3bcdp-512},
                                       {-2.0, 0x1p-512},
                                       {-2.0, DBL_MIN},
                                       {-2.0, 0x1p-511},
                                       {-3.0, -0x1.106d89c7654dp-341},
                                       {-3.0, 0x1.428a2f98d728ap-341},
                                       {-3.0, 0x1p-342},
                                       {-3.0, -0x1.8p-700},
                                       {-3.0, 0x1.428a2f98d728bp-341},
                                       {-4.0, 0x1.6a09e667f3bccp-256},
                                       {-4.0, 0x1.3p-256},
                                       {-4.0, -0x1p-256},
                                       {-4.0, -DBL_MIN},
                                       {-4.0, 0x1.6a09e667f3bcdp-256}});
}

// Under the mode's flush-to-zero, general exponents whose results lie from
// 2^-1022 to about 2^-960 keep the declared accuracy: with b*log2 x =
// N/128 + rho and a tiny rho, the low-accuracy correction rho*2^(N/128)
// falls below the normal range while the result does not. Products a hair
// beyond multiples of 1/128 (rho of 2^-30 to 2^-43), one from a random
// sample, and both sides of 2^-960; the argument and its neighbours alone,
// in a block of eight, in the tail of longer calls and in place.
POW_TEST(Powx, FlushModeGeneralPathKeepsNormalResultsAccurate) {
  const struct {
    double x, b;
  } cases[] = {
      {0.5, 1021.5 + 0x1p-40},
      {0.5, 1000.25 + 0x1p-38},
      {2.0, -1015.125 - 0x1p-33},
      {4.0, -505.5 - 0x1p-36},
      {0x1.0000000000001p+1, -1021.0},
      {0x1.ed09edf75ac96p-1, 0x1.1ee038fedab25p+14},
      {0.5, 959.75 + 0x1p-40},
      {0.5, 960.25 + 0x1p-40},
  };
  for (const auto& c : cases) {
    for (int s : {0, 1, 2}) {
      for (int32_t n : {1, 8, 11, 19}) {
        for (bool in_place : {false, true}) {
          // The argument at the middle, its neighbours by up to 9 ulps around it.
          std::vector<double> a(static_cast<size_t>(n)), r(a.size());
          for (int32_t i = 0; i < n; ++i) a[i] = pow_test::from_bits(bits(c.x) + static_cast<uint64_t>(i - n / 2));
          const std::vector<double> args = a;
          double* out = in_place ? a.data() : r.data();
          {
            Recording rec(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_dPowx_ttab[s](n, a.data(), c.b, out);
            EXPECT_TRUE(reports().empty()) << slot_name(s) << " " << pow_test::show(c.x) << " ^ " << c.b;
          }
          for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(within_declared("dPowx", s, out[i], args[i], c.b))
                << "n=" << n << " i=" << i << (in_place ? " in place" : "");
        }
      }
    }
  }
}

POW_TEST(Powx, DoubleAccuracy) { check_double_accuracy(800); }
POW_LONG_TEST(Powx, DoubleAccuracyLong) { check_double_accuracy(250000); }

}  // namespace

// The exponents -2, -3 and -4 of the low-accuracy and enhanced kernels for
// arguments whose power overflows: the exact result 1/x^|b| is still a
// normal or subnormal number up to where it rounds to zero, and the kernels
// give it (within one ulp, a subnormal one in the default mode and a signed
// zero where the mode flushes it), without any report. Per exponent: both
// edges of the band (where the power overflows, and where the result rounds
// to zero) with their neighbours, and points inside, of both signs; alone
// and at three places of a call of 16, in place or not, in both modes.
template <typename T>
struct OverflowPowerCase {
  T b;
  T x;
};

template <typename T, typename Kernel>
void check_overflowing_powers(const char* family, const Kernel* table, const std::vector<OverflowPowerCase<T>>& cases) {
  for (const OverflowPowerCase<T>& c : cases) {
    for (T sign : {T(1), T(-1)}) {
      const T x = sign * c.x;
      // The exact value and whether it lies below the normal range.
      mpfr_t exact;
      mpfr_init2(exact, 200);
      mpfr_set_d(exact, static_cast<double>(x), MPFR_RNDN);
      mpfr_pow_si(exact, exact, static_cast<long>(c.b), MPFR_RNDN);
      const bool tiny = mpfr_cmpabs_ui(exact, 0) != 0 &&
                        mpfr_get_exp(exact) <= std::numeric_limits<T>::min_exponent - 1;
      const bool negative = mpfr_sgn(exact) < 0;
      mpfr_clear(exact);
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}}) {
        const bool flush = denormals == ZAM_DENORMALS_FLUSH;
        for (int s : {0, 2}) {
          for (int32_t n : {1, 16}) {
            for (int32_t at : {int32_t{0}, int32_t{7}, n - 1}) {
              if (at >= n) continue;
              for (bool in_place : {false, true}) {
                std::vector<T> a(static_cast<size_t>(n), T(0.75)), r(a.size());
                a[static_cast<size_t>(at)] = x;
                T* out = in_place ? a.data() : r.data();
                {
                  Recording rec(denormals);
                  table[s](n, a.data(), c.b, out);
                  EXPECT_TRUE(reports().empty()) << family << " " << slot_name(s) << " " << pow_test::show(x);
                }
                const std::string where = std::string(family) + " " + slot_name(s) + " " + pow_test::show(x) +
                                          " ^ " + std::to_string(static_cast<int>(c.b)) + " n=" +
                                          std::to_string(n) + " at " + std::to_string(at) +
                                          (in_place ? " in place" : "") + (flush ? " flush" : "");
                const T got = out[at];
                if (flush && tiny) {
                  EXPECT_EQ(got, T(0)) << where << ": " << pow_test::show(got);
                  EXPECT_EQ(std::signbit(got), negative) << where;
                } else {
                  EXPECT_LE(qor_test::ulp_error_binary(got, x, c.b, mpfr_pow), 1.0)
                      << where << ": " << pow_test::show(got);
                }
                for (int32_t i = 0; i < n; ++i) {
                  if (i == at) continue;
                  EXPECT_LE(qor_test::ulp_error_binary(out[i], T(0.75), c.b, mpfr_pow), 1.0) << where << " i=" << i;
                }
              }
            }
          }
        }
      }
    }
  }
}

POW_TEST(Powx, NegativePowersOfArgumentsWhosePowerOverflows) {
  // The power of 2^64 overflows where its reciprocal is exactly 2^-128.
  for (int s : {0, 2}) {
    const float x = 0x1p64f;
    float r = 0;
    qor_zam_kernel_sPowx_ttab[s](1, &x, -2.0f, &r);
    EXPECT_EQ(r, 0x1p-128f) << slot_name(s);
    const double y = 0x1p512;
    double q = 0;
    qor_zam_kernel_dPowx_ttab[s](1, &y, -2.0, &q);
    EXPECT_EQ(q, 0x1p-1024) << slot_name(s);
  }
  check_overflowing_powers<float>("sPowx", qor_zam_kernel_sPowx_ttab,
                                  {{-2.0f, 0x1.fffffep63f},  {-2.0f, 0x1p64f},        {-2.0f, 0x1.000002p64f},
                                   {-2.0f, 0x1.8p64f},       {-2.0f, 0x1.6a09e6p70f},  {-2.0f, 0x1.fffffep74f},
                                   {-2.0f, 0x1p75f},         {-2.0f, 0x1.000002p75f},  {-3.0f, 0x1.965feap42f},
                                   {-3.0f, 0x1.965fecp42f},  {-3.0f, 0x1.965feep42f},  {-3.0f, 0x1.3p45f},
                                   {-3.0f, 0x1.fffffep49f},  {-3.0f, 0x1p50f},         {-3.0f, 0x1.000002p50f},
                                   {-4.0f, 0x1.fffffep31f},  {-4.0f, 0x1p32f},         {-4.0f, 0x1.000002p32f},
                                   {-4.0f, 0x1.c3p34f},      {-4.0f, 0x1.6a09e4p37f},  {-4.0f, 0x1.6a09e6p37f},
                                   {-4.0f, 0x1.6a09e8p37f}});
  check_overflowing_powers<double>(
      "dPowx", qor_zam_kernel_dPowx_ttab,
      {{-2.0, 0x1.fffffffffffffp511},   {-2.0, 0x1p512},                {-2.0, 0x1.0000000000001p512},
       {-2.0, 0x1.8p512},               {-2.0, 0x1.5555555555555p530},  {-2.0, 0x1.6a09e667f3bccp537},
       {-2.0, 0x1.6a09e667f3bcdp537},   {-2.0, 0x1.6a09e667f3bcep537},  {-3.0, 0x1.428a2f98d728ap341},
       {-3.0, 0x1.428a2f98d728bp341},   {-3.0, 0x1.428a2f98d728cp341},  {-3.0, 0x1.9p350},
       {-3.0, 0x1.428a2f98d728ap358},   {-3.0, 0x1.428a2f98d728bp358},  {-3.0, 0x1.428a2f98d728cp358},
       {-4.0, 0x1.fffffffffffffp255},   {-4.0, 0x1p256},                {-4.0, 0x1.0000000000001p256},
       {-4.0, 0x1.dp262},               {-4.0, 0x1.ae89f995ad3acp268},  {-4.0, 0x1.ae89f995ad3adp268},
       {-4.0, 0x1.ae89f995ad3aep268}});
}
