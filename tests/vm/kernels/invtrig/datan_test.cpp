// Double arc tangent kernels: values fixed exactly (zeros, infinities, 1 in
// the interval kernels), NaNs, the interval boundaries, odd symmetry, the
// frame, the registers, and accuracy per slot against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dAtan_ttab[s]; }

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;

const double (&kBound)[3] = vmtest::declared_slot_ulps("dAtan");

TEST(DAtan, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAtan_ctab, 0x41F43D71u, 0x420FB852u, 0x41B68F5Cu);
}

TEST(DAtan, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, INFINITY, kHalfPi, 0, "pi/2 at infinity, nothing reported"},
      {-1, -INFINITY, -kHalfPi, 0, ""},
      {1, 1.0, kQuarterPi, 0, "1 is the reference point of its interval: r = 0"},
      {1, -1.0, -kQuarterPi, 0, ""},
      {2, 1.0, kQuarterPi, 0, ""},
      {2, -1.0, -kQuarterPi, 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "");
  // A subnormal gives itself, or a zero of its sign when read as zero.
  const double tiny = 4.9406564584124654e-324;
  kchecks::check_anchors(slot, {{-1, tiny, tiny, 0, ""}, {-1, -tiny, -tiny, 0, ""}}, "", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, tiny, 0.0, 0, ""}, {-1, -tiny, -0.0, 0, ""}}, "", ZAM_DENORMALS_FLUSH);
}

// The low-accuracy kernel takes 1 on its direct path: within its bound.
TEST(DAtan, OneInTheLowAccuracyKernel) {
  for (double x : {1.0, -1.0}) EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(0), x), x, mpfr_atan), kBound[0]);
}

TEST(DAtan, NaNs) {
  for (uint64_t pattern : {0x7FF8000000000123ull, 0xFFF0000000000456ull}) {
    Recording rec;
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(run_one(slot(s), dbits(pattern)))) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// A NaN gives the element quieted (payload kept) wherever it sits in the
// array; the low-accuracy kernel, which works on |x|, drops its sign.
TEST(DAtan, NanPayloadInEveryPosition) {
  kchecks::check_nan_positions(slot(0), [](double x) { return kchecks::quieted(std::fabs(x)); },
                               slot_name(0));
  for (int s = 1; s < 3; ++s)
    kchecks::check_nan_positions(slot(s), [](double x) { return kchecks::quieted(x); }, slot_name(s));
}

TEST(DAtan, OddBitForBit) {
  std::mt19937_64 rng(4);
  std::vector<double> args = log_uniform<double>(rng, -40, 40, 4000, false);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
  }
}

// Around the interval boundaries (the high words 0x3FDC0000, 0x3FE60000,
// 0x3FF30000, 0x40038000 with any low word belong to the lower interval) and
// 1 (the low-accuracy switch), every kernel stays accurate.
std::vector<double> boundary_arguments() {
  std::vector<double> args;
  for (uint64_t hw : {0x3FDC0000ull, 0x3FE60000ull, 0x3FF30000ull, 0x40038000ull}) {
    around(args, dbits(hw << 32), 40);
    around(args, dbits((hw << 32) | 0xFFFFFFFFull), 40);
  }
  around(args, 1.0, 40);
  return args;
}

TEST(DAtan, Boundaries) { check_accuracy(slot, boundary_arguments(), mpfr_atan, kBound, "dAtan boundaries"); }

// The interval kernels' arithmetic written out one element at a time, in
// the order of operations the kernels must keep: the interval from the high
// word, r by one division, the polynomial in w = z^2, the reference point's
// arc tangent added last, the sign ORed back.
double interval_kernel_reference(double x, bool high_accuracy) {
  const double y = std::fabs(x);
  const int32_t hw = static_cast<int32_t>(bits(y) >> 32);
  const int count = (hw > 0x3FDC0000) + (hw > 0x3FE60000) + (hw > 0x3FF30000) + (hw > 0x40038000);
  // Rows by the number of thresholds passed: 0 (k = 4) .. 4 (k = 0).
  const double b[5] = {0.0, 0.5, 1.0, 1.5, 1.0};
  const double hi[5] = {0.0, dbits(0x3FDDAC670561BB4Full), dbits(0x3FE921FB54442D18ull),
                        dbits(0x3FEF730BD281F69Bull), dbits(0x3FF921FB54442D18ull)};
  const double lo[5] = {0.0, dbits(0x3C7A2B7F222F65E2ull), dbits(0x3C81A62633145C07ull),
                        dbits(0x3C7007887AF0CBBDull), dbits(0x3C91A62633145C07ull)};
  const bool reduced = count < 4;
  const double numerator = (reduced ? y : 0.0) - b[count];
  const double denominator = b[count] * y + (reduced ? 1.0 : 0.0);
  const double r = numerator / denominator;
  const double z = r * r, w = z * z;
  double result;
  if (high_accuracy) {
    const double c[12] = {0.0,
                          dbits(0xBFD5555555555509ull),
                          dbits(0x3FC999999998E492ull),
                          dbits(0xBFC2492491FDFC9Cull),
                          dbits(0x3FBC71C6FD40E520ull),
                          dbits(0xBFB745CDAE905490ull),
                          dbits(0x3FB3B0F1459B9FD4ull),
                          dbits(0xBFB10D58403897A0ull),
                          dbits(0x3FADDD7216B6A1B8ull),
                          dbits(0xBFA9785816AC714Dull),
                          dbits(0x3FA2AD8F0C29B3CBull),
                          dbits(0xBF90A0140B247B6Eull)};
    const double q = (((((c[11] * w + c[9]) * w + c[7]) * w + c[5]) * w + c[3]) * w + c[1]) * z +
                     ((((c[10] * w + c[8]) * w + c[6]) * w + c[4]) * w + c[2]) * w;
    result = (((q * r) + lo[count]) + r) + hi[count];
  } else {
    const double c[6] = {0.0,
                         dbits(0xBFD555540DA51CB9ull),
                         dbits(0x3FC998D8BCC8FE69ull),
                         dbits(0xBFC23687C538BDA2ull),
                         dbits(0x3FBAD831BD486D98ull),
                         dbits(0xBFADBCA6813CEB52ull)};
    const double q = ((c[5] * w + c[3]) * w + c[1]) * z + (c[4] * w + c[2]) * w;
    result = ((q * r) + r) + hi[count];
  }
  return dbits(bits(result) | (bits(x) & 0x8000000000000000ull));
}

// Both interval kernels give exactly that arithmetic's bits: on both sides
// of every interval boundary, on random and wide arguments, infinities and
// NaNs, in arrays of every length from 1 to 40 (each position of the blocks
// of eight and four and of the single elements after them).
TEST(DAtan, IntervalKernelsKeepTheirArithmetic) {
  std::mt19937_64 rng(12);
  std::vector<double> args = boundary_arguments();
  const std::vector<double> near = uniform<double>(rng, -3.0, 3.0, 3000);
  const std::vector<double> wide = log_uniform<double>(rng, -30, 30, 3000, true);
  args.insert(args.end(), near.begin(), near.end());
  args.insert(args.end(), wide.begin(), wide.end());
  for (double v : {0.0, -0.0, double(INFINITY), -double(INFINITY), 1.0, -1.0, 0.5, 1.5, 1e300, -1e-300})
    args.push_back(v);
  for (uint64_t pattern : {0x7FF8000000000000ull, 0xFFF8000000000000ull}) args.push_back(dbits(pattern));
  for (int s = 1; s < 3; ++s) {
    int wrong = 0;
    size_t length = 1;
    for (size_t begin = 0; begin < args.size(); begin += length, length = length % 40 + 1) {
      const size_t count = std::min(length, args.size() - begin);
      const std::vector<double> part(args.begin() + begin, args.begin() + begin + count);
      const std::vector<double> got = run(slot(s), part);
      for (size_t i = 0; i < count; ++i) {
        const double want = interval_kernel_reference(part[i], s == 1);
        // NaN payloads are checked by NanPayloadInEveryPosition.
        const bool same = bits(got[i]) == bits(want) || (std::isnan(got[i]) && std::isnan(want));
        if (!same && wrong++ < 10)
          ADD_FAILURE() << slot_name(s) << " x = " << std::hexfloat << part[i] << " got " << got[i] << " want "
                        << want;
      }
    }
    EXPECT_EQ(wrong, 0) << slot_name(s);
  }
}

// The low-accuracy kernel's arithmetic written out one element at a time:
// 1/max(y, floor) for every element (the upper word raised to that of 1, the
// lower word kept), v = 1/y above 1 (up to inf, not for a NaN), else y, the
// four sums in z4 = v^8, P = (T1 z + T2) z2 + T3 z + T4, and P m + h with m =
// v of sign (sign of x exclusive-or above 1) and h = pi/2 above 1, else 0, of
// the sign of x. *flags takes the exception flags the operations raise. A
// NaN's result is checked apart (|x| quieted).
[[gnu::noinline]] double low_accuracy_reference(double x, unsigned* flags) {
  const double c[20] = {1.0,
                        dbits(0xBFD55555555553C5ull),
                        dbits(0x3FC999999997EE34ull),
                        dbits(0xBFC2492491EE55C7ull),
                        dbits(0x3FBC71C707F7D5B5ull),
                        dbits(0xBFB745D009BADA94ull),
                        dbits(0x3FB3B12A49295651ull),
                        dbits(0xBFB11084009435E0ull),
                        dbits(0x3FAE1749BD612DCFull),
                        dbits(0xBFAAD261EAA09954ull),
                        dbits(0x3FA7EC0FBC50683Bull),
                        dbits(0xBFA4EFA2E563C1BCull),
                        dbits(0x3FA169980CB6AD4Full),
                        dbits(0xBF9A5E83B081F69Cull),
                        dbits(0x3F914F4C661116A5ull),
                        dbits(0xBF82B2EC618E4BADull),
                        dbits(0x3F6F5A1DAE82AFB3ull),
                        dbits(0xBF52E67C93954C23ull),
                        dbits(0x3F2CED0A36665209ull),
                        dbits(0xBEF4FDB537ABC7A3ull)};
  _mm_setcsr(0x1F80);
  const double y = std::fabs(x);
  uint64_t divisor_bits = bits(y);
  if (static_cast<int32_t>(divisor_bits >> 32) < 0x3FF00000) divisor_bits = (0x3FF00000ull << 32) | (divisor_bits & 0xFFFFFFFFull);
  double q = 1.0 / dbits(divisor_bits);
  __asm__ volatile("" : "+x"(q));
  const bool big = bits(y) > bits(1.0) && bits(y) <= bits(double(INFINITY));
  const double v = big ? q : y;
  const double z = v * v, z2 = z * z, z4 = z2 * z2;
  const double t1 = (((c[19] * z4 + c[15]) * z4 + c[11]) * z4 + c[7]) * z4 + c[3];
  const double t2 = (((c[18] * z4 + c[14]) * z4 + c[10]) * z4 + c[6]) * z4 + c[2];
  const double t3 = (((c[17] * z4 + c[13]) * z4 + c[9]) * z4 + c[5]) * z4 + c[1];
  const double t4 = (((c[16] * z4 + c[12]) * z4 + c[8]) * z4 + c[4]) * z4 + 1.0;
  const double p = (t1 * z + t2) * z2 + t3 * z + t4;
  const uint64_t sign = bits(x) & 0x8000000000000000ull;
  const double m = dbits(bits(v) | (sign ^ (big ? 0x8000000000000000ull : 0)));
  const double h = dbits(bits(big ? kHalfPi : 0.0) | sign);
  double result = p * m;
  result += h;
  __asm__ volatile("" : "+x"(result));
  *flags |= _mm_getcsr() & 0x3Fu;
  _mm_setcsr(0x1F80);
  return result;
}

// The low-accuracy kernel gives exactly that arithmetic's bits and raises
// its flags, in every unit of a call: the head to the 16-byte boundary, the
// steps of eight of long calls (the first, the middle ones, the last), the
// pairs and the last element after them, and the short calls' blocks; every
// length from 1 to 80 and a few long ones, four alignments, apart and in place.
// The arguments cycle through ordinary values, values about 1 (the switch to
// 1/y), tiny and subnormal, huge, infinities, zeros and NaNs, shifted by the
// length so that each kind meets each position. A padded unit's filler only
// adds the inexact flag.
TEST(DAtan, LowAccuracyKeepsItsArithmetic) {
  Recording rec(ZAM_DENORMALS_KEEP);
  const double pool[] = {0.3,       -0.7,     1.0,       -1.0,         dbits(0x3FF0000000000001ull),
                         -dbits(0x3FEFFFFFFFFFFFFFull), 0.5,      -2.0,      1e300,        -1e-300,
                         4.9406564584124654e-324,       -2.2250738585072014e-308, 1e-310, 0.0, -0.0,
                         double(INFINITY), -double(INFINITY), dbits(0x7FF8000000000000ull),
                         dbits(0xFFF4000000000001ull), 1.7976931348623157e308, -3.9, 2.44, 0.4375,
                         -1.1875, 1e-20, -7.5e7, 0.999, 1.001, -0x1.000001p0, 3.0, -0.25, 1.5};
  constexpr int32_t kPool = sizeof pool / sizeof *pool;
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 80; ++n) lengths.push_back(n);
  for (int32_t n : {255, 1000, 1003}) lengths.push_back(n);
  int wrong = 0;
  for (int32_t n : lengths)
    for (int32_t offset = 0; offset < 4; ++offset)
      for (bool in_place : {false, true}) {
        std::vector<double> storage(n + 4), out_storage(n + 4);
        double* a = storage.data() + offset;
        double* r = in_place ? a : out_storage.data() + offset;
        for (int32_t i = 0; i < n; ++i) a[i] = pool[(i * 7 + n * 3 + offset) % kPool];
        const std::vector<double> args(a, a + n);
        unsigned want_flags = 0;
        std::vector<double> want(n);
        for (int32_t i = 0; i < n; ++i) want[i] = low_accuracy_reference(args[i], &want_flags);
        _mm_setcsr(0x1F80);
        slot(0)(n, a, r);
        const unsigned got_flags = _mm_getcsr() & 0x3Fu;
        _mm_setcsr(0x1F80);
        // the inexact flag (0x20) may come from a padded unit's filler
        if ((got_flags | 0x20u) != (want_flags | 0x20u) && wrong++ < 10)
          ADD_FAILURE() << "n=" << n << " offset " << offset << (in_place ? " in place" : "") << " flags "
                        << got_flags << " want " << want_flags;
        for (int32_t i = 0; i < n; ++i) {
          const uint64_t expected = std::isnan(args[i]) ? bits(quieted(std::fabs(args[i]))) : bits(want[i]);
          if (bits(r[i]) != expected && wrong++ < 10)
            ADD_FAILURE() << "n=" << n << " offset " << offset << (in_place ? " in place" : "") << " i=" << i
                          << " x=" << std::hexfloat << args[i] << " got " << r[i] << " want " << dbits(expected);
        }
      }
  EXPECT_EQ(wrong, 0);
}

// Long calls: runs of ordinary arguments (every interval, both signs) with
// special and boundary arguments placed at chosen elements, with lengths on
// both sides of the lengths from which the kernels hold steps (16 elements
// at high accuracy, 32 at low accuracy and enhanced performance; steps of
// eight elements at low and high accuracy, sixteen at enhanced performance;
// the low-accuracy steps begin after the head to the arguments' 16-byte
// boundary): in the first step, in a held step, in the last step, in the
// pairs, blocks of four and single elements after the steps. Every
// alignment, apart and in place (r = a). The interval kernels' results have
// the bits of the arithmetic written out above; every finite result is
// within the slot's bound of MPFR's arc tangent, and a NaN gives a NaN.
TEST(DAtan, LongCallsKeepTheirArithmetic) {
  struct Place {
    int32_t at;
    double value;
  };
  struct Case {
    int32_t n;
    std::vector<Place> places;
    const char* what;
  };
  const double nan = dbits(0x7FF8000000000000ull);
  const std::vector<Case> cases = {
      {160, {}, "ordinary throughout"},
      {160, {{0, nan}, {7, INFINITY}, {8, -0.0}, {15, 1.0}}, "the first two steps' ends"},
      {160, {{16, 0x1.cp-2}, {17, -0x1.c000000000001p-2}, {23, 0x1.38p+1}}, "interval edges in a held step"},
      {160, {{152, -INFINITY}, {159, nan}}, "the last step"},
      {44, {{31, 1e300}, {32, -1e-300}, {40, nan}, {43, -1.0}}, "the step before the blocks of four, the last block"},
      {45, {{44, nan}, {39, 0x1.3p+0}}, "the last single element"},
      {33, {{32, -INFINITY}}, "just above the short calls"},
      {32, {{24, nan}, {31, 0x1.6p-1}}, "the first held length"},
      {31, {{0, INFINITY}, {30, nan}}, "the longest short call at low accuracy; two steps and what follows"},
      {15, {{0, nan}, {7, -INFINITY}, {8, 1e300}, {14, -0.0}}, "the longest short call at high accuracy"},
      {16, {{0, INFINITY}, {7, nan}, {8, -1e-300}, {15, -INFINITY}}, "the first held length at high accuracy"},
      {17, {{3, -0x1.3p+0}, {8, nan}, {16, INFINITY}}, "one step held, one element after the steps"},
      {19, {{7, -INFINITY}, {15, 0x1.cp-2}, {16, nan}, {18, 1e300}}, "the step leaving the run, a pair after"},
      {20, {{8, -0.0}, {15, nan}, {16, INFINITY}, {19, -1.0}}, "two steps, then a block of four"},
      {23, {{0, -1e300}, {15, INFINITY}, {22, nan}}, "two steps, a block of four, pairs and an element"},
      {24, {{8, nan}, {16, -INFINITY}, {23, 0x1.38p+1}}, "three steps"},
      {28, {{16, 1e300}, {23, nan}, {24, -INFINITY}, {27, -0x1.c000000000001p-2}}, "three steps and a block of four"},
      {41, {{8, -0x1.3p+0}, {40, 0x1.38p+1}}, "one block of four and an element after the steps"},
      {1003, {{500, nan}, {999, INFINITY}, {1002, -0.0}}, "a long call"},
      {47, {{15, nan}, {16, INFINITY}, {31, -0x1.3p+0}, {32, 1e300}, {46, -0.0}}, "steps of sixteen and after"},
      {48, {{0, -INFINITY}, {17, 0x1.38p+1}, {47, nan}}, "three steps of sixteen"},
      {63, {{1, nan}, {33, -1.0}, {48, 0x1.cp-2}, {62, INFINITY}}, "the pairs and the last element"},
      {34, {{0, -0.0}, {1, nan}, {2, 1.0}, {33, -INFINITY}}, "the head and the last pair"},
  };
  auto ordinary = [](int32_t i) {
    const double v = static_cast<double>((i * 37) % 199) / 40.0 - 2.49;
    return (i % 13 == 5) ? v * 1e6 : v;
  };
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (int32_t offset = 0; offset < 4; ++offset)
        for (bool in_place : {false, true}) {
          std::vector<double> storage(c.n + 4), out_storage(c.n + 4);
          double* a = storage.data() + offset;
          double* r = in_place ? a : out_storage.data() + offset;
          for (int32_t i = 0; i < c.n; ++i) a[i] = ordinary(i);
          for (const Place& p : c.places) a[p.at] = p.value;
          const std::vector<double> args(a, a + c.n);
          slot(s)(c.n, a, r);
          int wrong = 0;
          for (int32_t i = 0; i < c.n; ++i) {
            const double x = args[i];
            bool same = std::isnan(x) ? bool(std::isnan(r[i])) : true;
            if (s > 0) {
              const double want = interval_kernel_reference(x, s == 1);
              same = bits(r[i]) == bits(want) || (std::isnan(r[i]) && std::isnan(want));
            }
            const bool near = std::isnan(x) || qor_test::ulp_error_unary(r[i], x, mpfr_atan) <= kBound[s];
            if ((!same || !near) && wrong++ < 5)
              ADD_FAILURE() << slot_name(s) << " " << c.what << " n=" << c.n << " offset " << offset
                            << (in_place ? " in place" : "") << " i=" << i << " x=" << std::hexfloat << x << " got "
                            << r[i];
          }
          EXPECT_EQ(wrong, 0) << slot_name(s) << " " << c.what << " n=" << c.n << " offset " << offset
                              << (in_place ? " in place" : "");
        }
}

// The interval arithmetic above for one element with the exception flags
// it raises, under the control word csr (round to nearest, with or without
// flush-to-zero and denormals-are-zero).
[[gnu::noinline]] double high_accuracy_reference(double x, unsigned csr, unsigned* flags) {
  _mm_setcsr(csr);
  double result = interval_kernel_reference(x, true);
  __asm__ volatile("" : "+x"(result));
  *flags |= _mm_getcsr() & 0x3Fu;
  _mm_setcsr(0x1F80);
  return result;
}

// High-accuracy calls of 16 elements and more run steps of eight elements
// through a pipeline three steps deep, then blocks of four and single
// elements. Every length from 16 to 100 (two steps only, three, and every
// place of the rotation of the steps' state; each count of elements after
// the steps) and a few long ones, four alignments, apart and in place: each
// element has the bits of the arithmetic written out above, NaNs included,
// with denormals kept and with denormals flushed; with denormals kept the
// call raises exactly the flags of those operations (the flushing mode's
// frame leaves the caller's flags as they were). The arguments cycle through both sides
// of each interval boundary, ordinary and wide values, zeros, subnormals,
// infinities and quiet and signalling NaNs, shifted by the length.
TEST(DAtan, HighAccuracyStepsKeepTheirArithmeticAndFlags) {
  const double pool[] = {0.3, -0.7, 1.0, -1.0, 0.5, -1.5, 2.44, -3.9, 1e300, -1e-300, 7.5e7, -0.999, 1e-20,
                         dbits(0x3FDC000000000000ull), -dbits(0x3FDC000000000001ull), dbits(0x3FE6000000000000ull),
                         dbits(0x3FE6000000000001ull), -dbits(0x3FF3000000000000ull), dbits(0x3FF3000000000001ull),
                         dbits(0x4003800000000000ull), -dbits(0x4003800000000001ull), dbits(0x3FDBFFFFFFFFFFFFull),
                         0.0, -0.0, 4.9406564584124654e-324, -2.2250738585072009e-308, 2.2250738585072014e-308,
                         double(INFINITY), -double(INFINITY), dbits(0x7FF8000000000123ull),
                         dbits(0xFFF4000000000001ull), dbits(0x7FF0000000000001ull), 1.7976931348623157e308, -0.25};
  constexpr int32_t kPoolSize = sizeof pool / sizeof *pool;
  struct Mode {
    uint32_t mode;
    unsigned csr;
    bool flags;
  };
  const Mode modes[] = {{ZAM_DENORMALS_KEEP, 0x1F80u, true}, {ZAM_DENORMALS_FLUSH, 0x9FC0u, false}};
  std::vector<int32_t> lengths;
  for (int32_t n = 16; n <= 100; ++n) lengths.push_back(n);
  for (int32_t n : {1000, 1001, 1007, 4099}) lengths.push_back(n);
  for (const Mode& mode : modes) {
    Recording rec(mode.mode);
    int wrong = 0;
    for (int32_t n : lengths)
      for (int32_t offset = 0; offset < 4; ++offset)
        for (bool in_place : {false, true}) {
          std::vector<double> storage(n + 4), out_storage(n + 4);
          double* a = storage.data() + offset;
          double* r = in_place ? a : out_storage.data() + offset;
          for (int32_t i = 0; i < n; ++i) a[i] = pool[(i * 7 + n * 3 + offset) % kPoolSize];
          const std::vector<double> args(a, a + n);
          unsigned want_flags = 0;
          std::vector<double> want(n);
          for (int32_t i = 0; i < n; ++i) want[i] = high_accuracy_reference(args[i], mode.csr, &want_flags);
          _mm_setcsr(0x1F80);
          slot(1)(n, a, r);
          const unsigned got_flags = _mm_getcsr() & 0x3Fu;
          _mm_setcsr(0x1F80);
          if (mode.flags && got_flags != want_flags && wrong++ < 10)
            ADD_FAILURE() << "mode " << std::hex << mode.mode << std::dec << " n=" << n << " offset " << offset
                          << (in_place ? " in place" : "") << " flags " << got_flags << " want " << want_flags;
          for (int32_t i = 0; i < n; ++i)
            if (bits(r[i]) != bits(want[i]) && wrong++ < 10)
              ADD_FAILURE() << "mode " << std::hex << mode.mode << std::dec << " n=" << n << " offset " << offset
                            << (in_place ? " in place" : "") << " i=" << i << " x=" << std::hexfloat << args[i]
                            << " got " << r[i] << " want " << want[i];
        }
    EXPECT_EQ(wrong, 0) << std::hex << mode.mode;
  }
}

const std::vector<double> kPool = {0.3,  -0.7,   1.0,  0.5, -2.0, 1e300, NAN, -1.0, 1e-300, INFINITY, -0.5,
                                   0.75, 1e-310, -0.0, 1.5, 2.44, -0.25, 0.6, 20.0, -0.9,   0.2,      0.05};

TEST(DAtan, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DAtan, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1, -0.6, 3.0, -30.0, 0.45, 1.25, -2.0, 0.0},
                                        {INFINITY, -INFINITY, NAN}, slot_name(s));
}

TEST(DAtan, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(DAtan, Accuracy) {
  std::mt19937_64 rng(8);
  std::vector<double> args = uniform<double>(rng, -3.0, 3.0, 20000);
  const std::vector<double> wide = log_uniform<double>(rng, -60, 60, 20000, true);
  args.insert(args.end(), wide.begin(), wide.end());
  check_accuracy(slot, args, mpfr_atan, kBound, "dAtan", true);
}

}  // namespace
