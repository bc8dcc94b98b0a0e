// Double and float square root: special values with their statuses, the
// subnormal anchors, the scalar routines, the argument a report carries in
// place, one-element calls in place, and accuracy against MPFR (doubles on
// random arguments over the domain and around every switch; floats in the
// strided sample of float_sweep_test.cpp).
#include <xmmintrin.h>

#include <cfloat>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

extern "C" int32_t qor_zam_kernel_dSqrt_HA_callout(const double* a, double* r);
extern "C" int32_t qor_zam_kernel_sSqrt_HA_callout(const float* a, float* r);

namespace {

using namespace vmtest;

constexpr uint64_t kDefaultNanD = 0xFFF8000000000000ull;
constexpr uint32_t kDefaultNanF = 0xFFC00000u;

template <typename T>
struct SpecialCase {
  T x;
  uint64_t want;    // bits; NaN inputs: the quieted input
  int32_t status;
  const char* why;
};

POW_TEST(Sqrt, DoubleSpecialValues) {
  const SpecialCase<double> cases[] = {
      {0.0, 0, 0, "+0"},
      {-0.0, 0x8000000000000000ull, 0, "-0 keeps its sign"},
      {-1e-310, kDefaultNanD, 1, "negative subnormal"},
      {-2.0, kDefaultNanD, 1, "negative"},
      {-INFINITY, kDefaultNanD, 1, "-inf"},
      {INFINITY, 0x7FF0000000000000ull, 0, "+inf"},
      {dbits(0x7FF0000000000123ull), 0x7FF8000000000123ull, 0, "signalling NaN comes back quiet"},
      {dbits(0xFFF8000000000456ull), 0xFFF8000000000456ull, 0, "quiet NaN"},
      {0x1p-1074, 0x1E60000000000000ull, 0, "2^-1074 gives 2^-537"},
      {4.0, 0x4000000000000000ull, 0, "4"},
  };
  for (const auto& c : cases) {
    double r;
    const int32_t status = qor_zam_kernel_dSqrt_HA_callout(&c.x, &r);
    EXPECT_EQ(bits(r), c.want) << "routine: " << c.why;
    EXPECT_EQ(status, c.status) << c.why;
    for (int s = 0; s < 3; ++s) {
      if (s == 2 && (c.x == 0x1p-1074 || c.x == 4.0)) continue;  // approximations, checked below
      Recording rec;
      EXPECT_EQ(bits(run_one(qor_zam_kernel_dSqrt_ttab[s], c.x)), c.want) << slot_name(s) << " " << c.why;
      ASSERT_EQ(reports().size(), c.status ? 1u : 0u) << slot_name(s) << " " << c.why;
      if (c.status) {
        EXPECT_EQ(reports()[0].status, c.status);
        EXPECT_EQ(reports()[0].name, "vdSqrt");
      }
    }
  }
  // The enhanced kernel's second-degree series keeps about 32 bits.
  const double ep = run_one(qor_zam_kernel_dSqrt_ttab[2], 0x1p-1074);
  EXPECT_LE(std::fabs(ep / 0x1p-537 - 1.0), 0x1p-32);
}

POW_TEST(Sqrt, FloatSpecialValues) {
  const SpecialCase<float> cases[] = {
      {0.0f, 0, 0, "+0"},
      {-0.0f, 0x80000000u, 0, "-0 keeps its sign"},
      {-2.0f, kDefaultNanF, 1, "negative"},
      {-1e-40f, kDefaultNanF, 1, "negative subnormal"},
      {-INFINITY, kDefaultNanF, 1, "-inf"},
      {INFINITY, 0x7F800000u, 0, "+inf"},
      {fbits(0x7F800001u), 0x7FC00001u, 0, "signalling NaN comes back quiet"},
      {0x1p-149f, 0x1A3504F3u, 0, "2^-149 gives the float nearest 2^-74.5"},
      {fbits(0x007FFFFFu), 0x1FFFFFFFu, 0, "largest subnormal"},
  };
  for (const auto& c : cases) {
    float r;
    const int32_t status = qor_zam_kernel_sSqrt_HA_callout(&c.x, &r);
    EXPECT_EQ(bits(r), c.want) << "routine: " << c.why;
    EXPECT_EQ(status, c.status) << c.why;
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      EXPECT_EQ(bits(run_one(qor_zam_kernel_sSqrt_ttab[s], c.x)), c.want) << slot_name(s) << " " << c.why;
      ASSERT_EQ(reports().size(), c.status ? 1u : 0u) << slot_name(s) << " " << c.why;
      if (c.status) {
        EXPECT_EQ(reports()[0].status, c.status);
        EXPECT_EQ(reports()[0].name, "vsSqrt");
      }
    }
  }
}

// The invalid flag comes only from a domain error: a quiet NaN or a large
// argument inside a block of eight (or in the tail after one) raises none in
// any slot, a negative argument raises it. The flag is read from the
// processor after the call, with the caller's settings left as the kernels
// find them.
POW_TEST(Sqrt, FloatInvalidFlagOnlyForDomainErrors) {
  struct Case {
    float x;
    bool invalid;
    const char* why;
  };
  const Case cases[] = {{NAN, false, "quiet NaN"}, {1e38f, false, "large"}, {-2.0f, true, "negative"}};
  for (const Case& c : cases) {
    for (int32_t n : {8, 13}) {
      for (int32_t at : {0, 5, 12}) {
        if (at >= n) continue;
        for (int s = 0; s < 3; ++s) {
          Recording rec;
          std::vector<float> a(static_cast<size_t>(n)), r(static_cast<size_t>(n));
          for (int32_t k = 0; k < n; ++k) a[static_cast<size_t>(k)] = 1.0f + 0.375f * static_cast<float>(k);
          a[static_cast<size_t>(at)] = c.x;
          _mm_setcsr(_mm_getcsr() & ~0x3Fu);
          qor_zam_kernel_sSqrt_ttab[s](n, a.data(), r.data());
          const bool invalid = (_mm_getcsr() & 0x1u) != 0;
          EXPECT_EQ(invalid, c.invalid) << slot_name(s) << " " << c.why << " n " << n << " at " << at;
        }
      }
    }
  }
}

// A subnormal that the mode reads as zero is the zero of its sign, with no
// report, in every slot.
POW_TEST(Sqrt, SubnormalsReadAsZero) {
  for (int s = 0; s < 3; ++s) {
    Recording rec(ZAM_DENORMALS_FLUSH);
    EXPECT_EQ(bits(run_one(qor_zam_kernel_dSqrt_ttab[s], 1e-310)), 0u) << slot_name(s);
    EXPECT_EQ(bits(run_one(qor_zam_kernel_dSqrt_ttab[s], -1e-310)), 0x8000000000000000ull) << slot_name(s);
    EXPECT_EQ(bits(run_one(qor_zam_kernel_sSqrt_ttab[s], 1e-40f)), 0u) << slot_name(s);
    EXPECT_EQ(bits(run_one(qor_zam_kernel_sSqrt_ttab[s], -1e-40f)), 0x80000000u) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// Under the mode's flush-to-zero, normal arguments near both ends of the
// range keep the declared accuracy: from 2^1021 up the seed's square is below
// the normal range, and below 2^-970 the tail of the high-accuracy split is.
// Alone, in a step of four and in the steps of eight, at several positions.
POW_TEST(Sqrt, FlushModeKeepsNormalResultsAccurate) {
  const double cases[] = {
      0x1.00000ffffffffp-1000, 0x1.0000000000001p-1022, 0x1.fffffffffffffp-971, 0x1.23456789abcdfp-985,
      0x1.8000000000001p-1009, 0x1p1021,                0x1.8p1022,             0x1.6a09e667f3bcdp1023,
      DBL_MAX,                 0x1.fffffffffffffp1020,
  };
  for (double x : cases) {
    for (int s = 0; s < 3; ++s) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<double> a(n, 2.25);
          a[at] = x;
          std::vector<double> r;
          {
            Recording rec(ZAM_DENORMALS_FLUSH);
            r = run(qor_zam_kernel_dSqrt_ttab[s], a);
            EXPECT_TRUE(reports().empty());
          }
          EXPECT_LE(qor_test::ulp_error_unary(r[at], x, mpfr_sqrt), vmtest::declared_ulps("dSqrt", s))
              << slot_name(s) << " " << pow_test::show(x) << " n=" << n << " at " << at << ": "
              << pow_test::show(r[at]);
          if (n > 1) {
            EXPECT_LE(qor_test::ulp_error_unary(r[at == 0 ? 1 : 0], 2.25, mpfr_sqrt), vmtest::declared_ulps("dSqrt", s))
                << slot_name(s) << " neighbour of " << pow_test::show(x);
          }
        }
      }
    }
  }
}

// The same for floats: below 2^-102 the residual x - g^2 of the
// high-accuracy formula is below the normal range. The smallest normal, the
// band's edges and a large argument stand beside the arguments that lost
// their last bits.
POW_TEST(Sqrt, FloatFlushModeKeepsNormalResultsAccurate) {
  const float cases[] = {
      0x1.5125eep-111f, 0x1.421026p-107f, 0x1.344eaap-106f, 0x1.df2ed8p-125f, 0x1.000002p-126f,
      0x1p-126f,        0x1.fffffep-103f, 0x1p-102f,        0x1.234568p-115f, FLT_MAX,
  };
  for (float x : cases) {
    for (int s = 0; s < 3; ++s) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}, size_t{37}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<float> a(n, 2.25f);
          a[at] = x;
          std::vector<float> r;
          {
            Recording rec(ZAM_DENORMALS_FLUSH);
            r = run(qor_zam_kernel_sSqrt_ttab[s], a);
            EXPECT_TRUE(reports().empty());
          }
          EXPECT_LE(qor_test::ulp_error_unary(r[at], x, mpfr_sqrt), vmtest::declared_ulps("sSqrt", s))
              << slot_name(s) << " " << pow_test::show(x) << " n=" << n << " at " << at << ": "
              << pow_test::show(r[at]);
          if (n > 1) {
            EXPECT_LE(qor_test::ulp_error_unary(r[at == 0 ? 1 : 0], 2.25f, mpfr_sqrt),
                      vmtest::declared_ulps("sSqrt", s))
                << slot_name(s) << " neighbour of " << pow_test::show(x);
          }
        }
      }
    }
  }
}

// In place the reporter finds the provisional NaN as the element's argument.
double g_argument_seen;
int record_argument(ZamErrorContext* context) {
  g_argument_seen = context->arg1;
  return 0;
}

POW_TEST(Sqrt, InPlaceReportCarriesTheProvisionalResult) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    qor_zam_kernel_GetThreadState()->callback = record_argument;
    g_argument_seen = 0.0;
    std::vector<double> d = {4.0, -9.0, 16.0};
    qor_zam_kernel_dSqrt_ttab[s](3, d.data(), d.data());
    EXPECT_EQ(bits(g_argument_seen), kDefaultNanD) << slot_name(s);
    g_argument_seen = 0.0;
    std::vector<float> f = {4.0f, -9.0f, 16.0f, 1.0f, 2.0f};
    qor_zam_kernel_sSqrt_ttab[s](5, f.data(), f.data());
    EXPECT_TRUE(std::isnan(g_argument_seen)) << slot_name(s);
    EXPECT_EQ(bits(static_cast<float>(g_argument_seen)), kDefaultNanF) << slot_name(s);
  }
}

// One element in place, as the distributions call it: the bits of the same
// element in a long call, within the slot's bound.
POW_TEST(Sqrt, OneElementInPlace) {
  std::mt19937_64 gen(5);
  const std::vector<double> d = pow_test::log_uniform(gen, 200, -1074, 1023);
  const std::vector<float> f = uniform<float>(gen, 1e-30, 1e30, 200);
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> dl = run(qor_zam_kernel_dSqrt_ttab[s], d);
    const std::vector<float> fl = run(qor_zam_kernel_sSqrt_ttab[s], f);
    for (size_t i = 0; i < d.size(); ++i) {
      double x = d[i];
      qor_zam_kernel_dSqrt_ttab[s](1, &x, &x);
      ASSERT_EQ(bits(x), bits(dl[i])) << slot_name(s) << " " << d[i];
      float y = f[i];
      qor_zam_kernel_sSqrt_ttab[s](1, &y, &y);
      ASSERT_EQ(bits(y), bits(fl[i])) << slot_name(s) << " " << f[i];
    }
  }
}

// The bounds the family declares beside its kernels (the maxima over random
// arguments of the domain and around the subnormal, power-of-two and
// largest-number switches, and over the hard cases).
const double (&kDoubleBound)[3] = vmtest::declared_slot_ulps("dSqrt");

void check_double_accuracy(size_t count) {
  std::mt19937_64 gen(11);
  std::vector<double> args = pow_test::log_uniform(gen, count, -1074, 1023);
  for (double p : {0x1p-1022, 0x1p-1074, 1.0, 2.0, 4.0, 0x1p-537, 0x1p511, DBL_MAX, 0x1.fffffffffffffp-1023})
    around(args, p, 50);
  for (double& x : args) x = std::fabs(x);
  check_accuracy<double>([](int s) { return qor_zam_kernel_dSqrt_ttab[s]; }, args, mpfr_sqrt, kDoubleBound,
                         "dSqrt", true);
}

POW_TEST(Sqrt, DoubleAccuracy) { check_double_accuracy(20000); }
POW_LONG_TEST(Sqrt, DoubleAccuracyLong) { check_double_accuracy(2000000); }

}  // namespace
