// The polynomials the hyperbolic families declare (every double and float
// family), each evaluated with its coefficients as the kernel stores them in
// 160-bit arithmetic against the function it approximates on a dense grid of
// its declared interval: the largest error found (relative, or absolute
// where declared so) must stay within the declared bound and come close to it
// (within a factor 0.8). The tables of segments (the hyperbolic tangents'
// interval records, the float hyperbolic cosine's and sine's high-accuracy
// cubics, the cubic logarithms of the float hyperbolic arc sine and cosine)
// are measured segment by segment on each one's own interval, and their
// worst against the one row each table declares; the double hyperbolic arc
// sine's rational function likewise against its row. Every declared fit of
// these families has a case here, and every case names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <initializer_list>
#include <span>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"
#include "vm/kernels/hyp/float_log.h"
#include "vm/kernels/hyp/ln_cubics.h"
#include "vm/kernels/hyp/tanh_tables.h"
#include "vm/kernels/hyp/x87_log.h"
#include "vm/shared/log/log_constants.h"
#include "vm/shared/exp/exp64_constants.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::Term;

enum class Target { kSinh, kCosh, kExpm1, kAtanhSeries, kHalfLog1p, kAsinhSeries, kLog1p, kLog, kAcoshRoot, kAcoshHalfRoot,
                    kInverseRootSeries, kRootSeries, kTwiceAtanh };

// Coefficients c0, c1, ... as the terms c0 x + c1 x^2 + ...: the series
// s S(s) giving atanh(a)/a - 1 or asinh(a)/a - 1 in s = a^2, and the
// logarithms f Q(f).
std::vector<Term> shifted(std::span<const float> coefficients) {
  std::vector<Term> out;
  int power = 1;
  for (const float c : coefficients) out.push_back({power++, c});
  return out;
}
std::vector<Term> shifted(std::initializer_list<float> coefficients) {
  return shifted(std::span<const float>(coefficients.begin(), coefficients.size()));
}
std::vector<Term> shifted(const std::vector<double>& coefficients) {
  std::vector<Term> out;
  int power = 1;
  for (const double c : coefficients) out.push_back({power++, c});
  return out;
}

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Target target;
  accuracy::Fit::Kind kind = accuracy::Fit::kRelative;
};

// f(sqrt(s)) / sqrt(s) - 1, the series of an odd function f on s = t^2;
// at s = 0, where it is not a number here, left out.
void odd_series(mpfr_ptr out, mpfr_srcptr s, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  fitcheck::Big a;
  mpfr_sqrt(a.v, s, MPFR_RNDN);
  f(out, a.v, MPFR_RNDN);
  mpfr_div(out, out, a.v, MPFR_RNDN);
  mpfr_sub_ui(out, out, 1, MPFR_RNDN);
  if (mpfr_nan_p(out)) mpfr_set_zero(out, 1);
}

void exact(mpfr_ptr out, mpfr_srcptr x, Target t) {
  if (t == Target::kSinh) mpfr_sinh(out, x, MPFR_RNDN);
  if (t == Target::kCosh) mpfr_cosh(out, x, MPFR_RNDN);
  if (t == Target::kExpm1) mpfr_expm1(out, x, MPFR_RNDN);
  if (t == Target::kAtanhSeries) odd_series(out, x, mpfr_atanh);
  if (t == Target::kAsinhSeries) odd_series(out, x, mpfr_asinh);
  if (t == Target::kAcoshRoot) {
    if (mpfr_zero_p(x)) {
      mpfr_sqrt_ui(out, 2, MPFR_RNDN);  // the limit at w = 0
    } else {
      fitcheck::Big root;
      mpfr_sqrt(root.v, x, MPFR_RNDN);
      mpfr_add_ui(out, x, 1, MPFR_RNDN);
      mpfr_acosh(out, out, MPFR_RNDN);
      mpfr_div(out, out, root.v, MPFR_RNDN);
    }
  }
  if (t == Target::kAcoshHalfRoot) {
    if (mpfr_zero_p(x)) {
      mpfr_set_ui(out, 1, MPFR_RNDN);  // the limit at t = 0
    } else {
      fitcheck::Big root;
      mpfr_mul_2ui(root.v, x, 1, MPFR_RNDN);
      mpfr_sqrt(root.v, root.v, MPFR_RNDN);
      mpfr_add_ui(out, x, 1, MPFR_RNDN);
      mpfr_acosh(out, out, MPFR_RNDN);
      mpfr_div(out, out, root.v, MPFR_RNDN);
    }
  }
  if (t == Target::kInverseRootSeries) {  // (1 - d)^(-1/2) - 1
    mpfr_ui_sub(out, 1, x, MPFR_RNDN);
    mpfr_rec_sqrt(out, out, MPFR_RNDN);
    mpfr_sub_ui(out, out, 1, MPFR_RNDN);
  }
  if (t == Target::kRootSeries) {  // sqrt(1 + 2h) - 1
    mpfr_mul_2ui(out, x, 1, MPFR_RNDN);
    mpfr_add_ui(out, out, 1, MPFR_RNDN);
    mpfr_sqrt(out, out, MPFR_RNDN);
    mpfr_sub_ui(out, out, 1, MPFR_RNDN);
  }
  if (t == Target::kTwiceAtanh) {
    mpfr_atanh(out, x, MPFR_RNDN);
    mpfr_mul_2ui(out, out, 1, MPFR_RNDN);
  }
  if (t == Target::kLog1p) mpfr_log1p(out, x, MPFR_RNDN);
  if (t == Target::kLog) mpfr_log(out, x, MPFR_RNDN);
  if (t == Target::kHalfLog1p) {
    mpfr_log1p(out, x, MPFR_RNDN);
    mpfr_div_2ui(out, out, 1, MPFR_RNDN);
  }
}

// The kernels' coefficients as their constants records give them (the
// shared record's through its header).
std::vector<Case> cases() {
  const auto& e = qor_vm::shared_exp::kExp64;
  // The low-accuracy logarithm the float arc sine and cosine share.
  const std::vector<Term> la_log = shifted(qor_vm::float_log::k.la_p);
  // The extended-precision logarithm of the double hyperbolic arc tangent and cosine.
  const auto& xl = qor_vm::x87::kLog;
  const std::vector<Term> x87_log = {{1, 1.0}, {2, xl.c2}, {3, xl.c3}, {4, xl.c4}, {5, xl.c5}, {6, xl.c6}};
  // Their high-accuracy float formula's series 2s + g1 s^3 + g2 s^5 + g3 s^7.
  const auto& fl = qor_vm::float_log::k;
  const std::vector<Term> ha_log = {{1, 2.0}, {3, fl.g1}, {5, fl.g2}, {7, fl.g3}};
  const std::vector<Term> vector = {{1, e.vector[0]}, {2, e.vector[1]}, {3, e.vector[2]}, {4, e.vector[3]},
                                    {5, e.vector[4]}};
  const std::vector<Term> scalar = {{1, e.scalar[0]}, {2, e.scalar[1]}, {3, e.scalar[2]},
                                    {4, e.scalar[3]}, {5, e.scalar[4]}, {6, e.scalar[5]}};
  // The float sine's and cosine's odd and even parts (the same coefficients
  // in both records).
  const std::vector<Term> la_sinh = {{1, 1}, {3, 0.16666541993618011f}, {5, 0.008366675116121769f}};
  const std::vector<Term> la_cosh = {{0, 1}, {2, 0.5}, {4, 0.04166645556688309f}, {6, 0.0013935755705460906f}};
  const std::vector<Term> ep_sinh = {{1, 0.9999356865882874f}, {3, 0.16875144839286804f}};
  const std::vector<Term> ep_cosh = {{0, 1}, {2, 0.49996325373649597f}, {4, 0.04214819148182869f}};
  return {
      {&accuracy::dCosh, "scalar: e^r - 1", scalar, Target::kExpm1},
      {&accuracy::dCosh, "la, ep: sinh r on r", {{1, 1}, {3, 0.16666667931939172}}, Target::kSinh},
      {&accuracy::dCosh, "la, ep: cosh r on r", {{0, 1}, {2, 0.49999999999996786}, {4, 0.04166668084090936}},
       Target::kCosh},
      {&accuracy::dCosh, "ha: sinh r on r", {{1, 1}, {3, 0.16666666666667068}, {5, 0.008333333815450051}},
       Target::kSinh},
      {&accuracy::dCosh, "ha: cosh r on r", {{0, 1}, {2, 0.4999999999999907}, {4, 0.04166667684789458}},
       Target::kCosh},
      {&accuracy::dSinh, "vector: e^r - 1", vector, Target::kExpm1},
      {&accuracy::dSinh, "scalar: e^r - 1", scalar, Target::kExpm1},
      {&accuracy::dSinh, "la, ep: sinh r on r", {{1, 1}, {3, 0.166666666666662}, {5, 0.008333335370815995}},
       Target::kSinh},
      {&accuracy::dSinh, "la, ep: cosh r on r", {{0, 1}, {2, 0.49999999999996786}, {4, 0.04166668084090936}},
       Target::kCosh},
      {&accuracy::dSinh, "ha: sinh a on a",
       {{1, 1}, {3, 0.16666666666666793}, {5, 0.008333333327931248}, {7, 0.00019841961890127818}}, Target::kSinh},
      {&accuracy::sAtanh, "la: atanh(a)/a - 1 on a^2",
       shifted({0.333337396f, 0.199777931f, 0.146749645f, 0.082126461f, 0.182304397f}), Target::kAtanhSeries},
      {&accuracy::sAtanh, "la: ln(1 + f)/2 on f",
       shifted({0.499999911f, -0.249986395f, 0.166366085f, -0.122402608f, 0.0884934142f, -0.0534713194f,
                0.0217558239f, -0.00418130914f}),
       Target::kHalfLog1p},
      {&accuracy::sAtanh, "ep: atanh(a)/a - 1 on a^2", shifted({0.327951103f, 0.263935477f}), Target::kAtanhSeries},
      {&accuracy::sAtanh, "ep: ln(1 + f)/2 on f",
       shifted({0.499970585f, -0.24844794f, 0.15290828f, -0.0782667622f, 0.0204208214f}), Target::kHalfLog1p},
      {&accuracy::sAtanh, "ha: atanh(y)/y - 1 on y^2",
       shifted({0.333333969f, 0.19995752f, 0.143829495f, 0.100705765f, 0.149026588f, -0.0929618105f, 0.29331392f}),
       Target::kAtanhSeries},
      {&accuracy::sAtanh, "ha: ln(1 + f)/2 on f",
       shifted({0.5f, -0.249999925f, 0.166666567f, -0.125009716f, 0.100015149f, -0.083003372f, 0.070777975f,
                -0.0664481521f, 0.0654851571f, -0.0387153104f}),
       Target::kHalfLog1p},
      {&accuracy::sAsinh, "la: asinh(a)/a - 1 on a^2",
       shifted({-0.16665442287921906f, 0.0747450515627861f, -0.04282601550221443f, 0.024091705679893494f,
                -0.010046306997537613f, 0.0020635153632611036f}),
       Target::kAsinhSeries},
      {&accuracy::sAsinh, "la: ln(1 + t) on t",
       la_log,
       Target::kLog1p},
      {&accuracy::sAsinh, "ep: asinh(a)/a - 1 on a^2",
       shifted({-0.16302727162837982f, 0.05637034401297569f, -0.011921552009880543f}), Target::kAsinhSeries},
      {&accuracy::sAsinh, "ep: ln m on m",
       {{0, -1.8143892288208008f},
        {1, 3.0318827629089355f},
        {2, -1.6945477724075317f},
        {3, 0.5513973832130432f},
        {4, -0.07434310019016266f}},
       Target::kLog, accuracy::Fit::kAbsolute},
      {&accuracy::sAsinh, "ha: 2 atanh(s) on s", ha_log, Target::kTwiceAtanh},
      {&accuracy::sAcosh, "ha: 2 atanh(s) on s", ha_log, Target::kTwiceAtanh},
      {&accuracy::sAcosh, "la: acosh(1 + w)/sqrt(w) on w",
       {{0, 1.4142135381698608f},
        {1, -0.11784739047288895f},
        {2, 0.026454586535692215f},
        {3, -0.007526092696934938f},
        {4, 0.001758317812345922f}},
       Target::kAcoshRoot},
      {&accuracy::sAcosh, "la: ln(1 + t) on t", la_log,
       Target::kLog1p},
      {&accuracy::sAcosh, "ep: acosh(1 + w)/sqrt(w) on w",
       {{0, 1.414190411567688f}, {1, -0.11698517203330994f}, {2, 0.021584803238511086f}}, Target::kAcoshRoot},
      {&accuracy::sAcosh, "ep: ln(1 + t) on t",
       shifted({0.9995954036712646f, -0.4861431121826172f, 0.25313669443130493f, -0.07364137470722198f}),
       Target::kLog1p},
      {&accuracy::dAtanh, "ha: atanh(a)/a - 1 on a^2", {{1, 1.0 / 3}, {2, 1.0 / 5}, {3, 1.0 / 7}},
       Target::kAtanhSeries},
      {&accuracy::dAtanh, "la: atanh(a)/a - 1 on a^2",
       {{1, 0.33333333333324355}, {2, 0.20000000002400825}, {3, 0.14285714062151056}, {4, 0.11111121527273669},
        {5, 0.090906256103052155}, {6, 0.07697197490506015}, {7, 0.066107834295022941}, {8, 0.063139884330258716},
        {9, 0.03013092226590423}, {10, 0.12468706040836422}, {11, -0.11819855517224416}, {12, 0.2128862170770687}},
       Target::kAtanhSeries},
      {&accuracy::dAtanh, "la: ln(1 + f)/2 on f",
       {{1, 0.49999999999999983}, {2, -0.24999999999985861}, {3, 0.16666666664948476}, {4, -0.12499999916885436},
        {5, 0.099999978671605996}, {6, -0.083332997783152243}, {7, 0.071425042696063479}, {8, -0.062473746357198857},
        {9, 0.055411788894960644}, {10, -0.049403566590397546}, {11, 0.043538265709368008},
        {12, -0.036812598710985946}, {13, 0.028610071766309645}, {14, -0.019419484642754298},
        {15, 0.010893010612736089}, {16, -0.0047497988274306799}, {17, 0.0014889851132156295},
        {18, -0.00029584410016764194}, {19, 2.7816347028679609e-05}},
       Target::kHalfLog1p},
      {&accuracy::dAsinh, "vector: ln(1 + r)",
       shifted(std::vector<double>(std::begin(qor_vm::shared_log::kLog.vector), std::end(qor_vm::shared_log::kLog.vector))),
       Target::kLog1p},
      {&accuracy::dAsinh, "ha: (1 - d)^(-1/2) - 1 on d", shifted(std::vector<double>{0.5, 0.375, 0.3125, 0.2734375, 0.24609375}),
       Target::kInverseRootSeries},
      {&accuracy::dAsinh, "ha: sqrt(1 + 2h) - 1 on h", {{1, 1.0}, {2, -0.5}, {3, 0.5}}, Target::kRootSeries},
      {&accuracy::dAsinh, "la: ln(1 + u) on u",
       {{1, 1.0}, {2, -0.5000000000000031}, {3, 0.33333333333333787}, {4, -0.24999999959276006},
        {5, 0.1999999994995557}, {6, -0.1666800146149218}, {7, 0.1428709072311373}},
       Target::kLog1p},
      {&accuracy::dAcosh, "ha: ln(1 + t) on t", x87_log, Target::kLog1p},
      {&accuracy::dAtanh, "ha: ln(1 + t) on t", x87_log, Target::kLog1p},
      {&accuracy::dAcosh, "ha: acosh(1 + t)/sqrt(2t) on t",
       {{0, 1.0}, {1, -0.083333333332859}, {2, 0.018749997628084134}, {3, -0.005576561389059754}},
       Target::kAcoshHalfRoot},
      {&accuracy::dAcosh, "la: acosh(1 + w)/sqrt(w) on w",
       {{0, 1.414213562373095}, {1, -0.1178511301976271}, {2, 0.026516504273394036}, {3, -0.007891815456090549},
        {4, 0.002685370555289656}, {5, -0.0009880698767500912}, {6, 0.0003774542459096346},
        {7, -0.0001248650454284913}},
       Target::kAcoshRoot},
      {&accuracy::dAcosh, "la: ln(1 + u) on u",
       shifted(std::vector<double>{1.0, -0.4999999999999952, 0.33333333331928383, -0.24999998479648164,
                                   0.19999256013385344, -0.1649868079625152}),
       Target::kLog1p},
      {&accuracy::sSinh, "scalar: e^r - 1", scalar, Target::kExpm1},
      {&accuracy::sSinh, "la: sinh r on r", la_sinh, Target::kSinh},
      {&accuracy::sSinh, "la: cosh r on r", la_cosh, Target::kCosh},
      {&accuracy::sSinh, "ep: sinh r on r", ep_sinh, Target::kSinh},
      {&accuracy::sSinh, "ep: cosh r on r", ep_cosh, Target::kCosh},
      {&accuracy::sCosh, "scalar: e^r - 1", scalar, Target::kExpm1},
      {&accuracy::sCosh, "la: sinh r on r", la_sinh, Target::kSinh},
      {&accuracy::sCosh, "la: cosh r on r", la_cosh, Target::kCosh},
      {&accuracy::sCosh, "ep: sinh r on r", ep_sinh, Target::kSinh},
      {&accuracy::sCosh, "ep: cosh r on r", ep_cosh, Target::kCosh},
  };
}

namespace tables = qor_vm::hyp_tables;

// One segment of a table: its polynomial's terms in its own variable v, the
// exact function of v and the interval of v where the kernel takes it.
struct Segment {
  std::vector<Term> terms;
  fitcheck::Exact f;
  double lo, hi;
};

// A table declared by one row: the largest relative (or absolute) error of
// its segments.
struct TableCase {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Segment> segments;
  int points;  // grid points of each segment
  accuracy::Fit::Kind kind = accuracy::Fit::kRelative;
};

// [lo, hi) of record k of a table of intervals of |x|: record 0 below
// `first`, then `per_binade` a binade over `binades` binades, then the
// `tail` intervals.
struct Intervals {
  double first;
  int per_binade, binades;
  std::vector<double> tail;  // the ends of the intervals after the binades
  int count() const { return 1 + per_binade * binades + static_cast<int>(tail.size()); }
  double lo(int k) const { return k == 0 ? 0.0 : hi(k - 1); }
  double hi(int k) const {
    const int binned = per_binade * binades;
    if (k >= binned + 1) return tail[k - binned - 1];
    const int b = k / per_binade, m = k % per_binade;  // the end of record k: node k of the binades
    return std::ldexp(first, b) * (1.0 + static_cast<double>(m) / per_binade);
  }
};

void tanh_of_shifted(mpfr_ptr out, mpfr_srcptr t, double c) {
  mpfr_add_d(out, t, c, MPFR_RNDN);
  mpfr_tanh(out, out, MPFR_RNDN);
}

// Records of tanh(c + t) in t = |x| - c (c = 0 for the float records, in |x|
// itself): the double high-accuracy ones (tc_lo, tc_hi, a1..a10, -c, ...),
// the double low-accuracy ones (a0..a13, c, m = 1), and the float ones
// (b0..b_degree) of `width` doubles.
std::vector<Segment> tanh_segments(const Intervals& in, const double* records, int width, int degree, int form) {
  std::vector<Segment> out;
  for (int k = 0; k < in.count(); ++k) {
    const double* r = records + width * k;
    std::vector<Term> terms;
    double c = 0;
    if (form == 0) {
      c = -r[12];
      terms = {{0, r[0]}, {0, r[1]}};
      for (int i = 1; i <= 10; ++i) terms.push_back({i, r[i + 1]});
    } else if (form == 1) {
      EXPECT_EQ(r[15], 1.0) << "record " << k;
      c = r[14];
      for (int i = 0; i <= 13; ++i) terms.push_back({i, r[i]});
    } else {
      for (int i = 0; i <= degree; ++i) terms.push_back({i, r[i]});
      for (int i = degree + 1; i < width; ++i) EXPECT_EQ(r[i], 0.0) << "record " << k;
    }
    out.push_back({terms, [c](mpfr_ptr o, mpfr_srcptr t) { tanh_of_shifted(o, t, c); }, in.lo(k) - c, in.hi(k) - c});
  }
  // The record after the last interval: the constant 1 from there on.
  const double* last = records + width * in.count();
  const int one = form == 0 ? 1 : 0;  // the field of tc_hi, or of a0 and b0
  for (int i = 0; i < width; ++i) {
    EXPECT_EQ(last[i], i == one ? 1.0 : 0.0) << "last record, field " << i;
  }
  return out;
}

// The float cosh cubics (c0, c1, c2, c3) of cosh(j ln2/16 + r) = c3 r^3 +
// c2 r^2 + c1 r + c0 + 2 c2, and the float sinh segments (T0, T1, T2, T3) of
// sinh(u + r), u = k ln2/16: T0 + T1 r + T2 r^2 + T3 r^3 plus u + r below
// k = 32, plus 2 T2 from there; |r| <= ln2/32, segment 0 for r >= 0 only.
std::vector<Segment> cosh_sinh_segments(const float* rows, bool sinh) {
  const double half = 0x1.62e42fefa39efp-6;  // ln2/32
  std::vector<Segment> out;
  for (int j = 0; j < 256; ++j) {
    const float* c = rows + 4 * j;
    std::vector<Term> terms = {{0, c[0]}, {1, c[1]}, {2, c[2]}, {3, c[3]}};
    if (sinh && j < 32) {
      terms.push_back({0, j * 0x1.62e42fefa39efp-5});  // u, rounded: far below the segments' error
      terms.push_back({1, 1.0});
    } else {
      terms.push_back({0, 2.0 * c[2]});
    }
    out.push_back({terms,
                   [j, sinh](mpfr_ptr o, mpfr_srcptr r) {
                     fitcheck::Big node;
                     mpfr_const_log2(node.v, MPFR_RNDN);
                     mpfr_mul_si(node.v, node.v, j, MPFR_RNDN);
                     mpfr_div_2ui(node.v, node.v, 4, MPFR_RNDN);
                     mpfr_add(o, node.v, r, MPFR_RNDN);
                     if (sinh)
                       mpfr_sinh(o, o, MPFR_RNDN);
                     else
                       mpfr_cosh(o, o, MPFR_RNDN);
                   },
                   j == 0 ? 0.0 : -half, half});
  }
  return out;
}

// The cubics (c0, c1, c2, c3) of ln m = ((c3 m + c2) m + c1) m + c0 on
// [1 + j/256, 1 + (j + 1)/256].
std::vector<Segment> ln_cubic_segments() {
  std::vector<Segment> out;
  for (int j = 0; j < 256; ++j) {
    const double* c = tables::ln_cubic_rows + 4 * j;
    out.push_back({{{0, c[0]}, {1, c[1]}, {2, c[2]}, {3, c[3]}},
                   [](mpfr_ptr o, mpfr_srcptr m) { mpfr_log(o, m, MPFR_RNDN); },
                   1.0 + j / 256.0,
                   1.0 + (j + 1) / 256.0});
  }
  return out;
}

std::vector<TableCase> table_cases() {
  // Double: 8 (high accuracy) or 4 a binade from 1/8 to 16, then [16, 18),
  // [18, 20) or [16, 20). Float: 4 a binade from 1/8 to 8 and [8, 10) (high
  // accuracy), or 16 a binade from 1/32 to 8 and four halves of [8, 10).
  const Intervals d_ha{0.125, 8, 7, {18.0, 20.0}}, d_la{0.125, 4, 7, {20.0}};
  const Intervals s_ha{0.125, 4, 6, {10.0}}, s_la{0.03125, 16, 8, {8.5, 9.0, 9.5, 10.0}};
  return {
      {&accuracy::dTanh, "ha: tanh y on y", tanh_segments(d_ha, tables::tanh_d_ha_records, 16, 10, 0), 200},
      {&accuracy::dTanh, "la, ep: tanh y on y", tanh_segments(d_la, tables::tanh_d_la_records, 16, 13, 1), 200},
      {&accuracy::sTanh, "ha: tanh y on y", tanh_segments(s_ha, tables::tanh_s_ha_records, 8, 6, 2), 200},
      {&accuracy::sTanh, "la: tanh y on y", tanh_segments(s_la, tables::tanh_s_la_records, 4, 3, 2), 100},
      {&accuracy::sTanh, "ep: tanh y on y", tanh_segments(s_la, tables::tanh_s_ep_records, 2, 1, 2), 100},
      {&accuracy::sCosh, "ha: cosh(x_j + r) on r", cosh_sinh_segments(tables::cosh_s_ha_cubics, false), 100},
      {&accuracy::sSinh, "ha: sinh(u + r) on r", cosh_sinh_segments(tables::sinh_s_ha_pieces, true), 100},
      {&accuracy::sAsinh, "ha: ln m on m", ln_cubic_segments(), 100, accuracy::Fit::kAbsolute},
      {&accuracy::sAcosh, "ha: ln m on m", ln_cubic_segments(), 100, accuracy::Fit::kAbsolute},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::dCosh,  &accuracy::dSinh, &accuracy::sAtanh,
                                             &accuracy::sAsinh, &accuracy::sAcosh, &accuracy::sSinh,
                                             &accuracy::sCosh,  &accuracy::dAtanh, &accuracy::dTanh,
                                             &accuracy::sTanh,  &accuracy::dAcosh, &accuracy::dAsinh};

TEST(HyperbolicFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases())
    fitcheck::expect_fit_holds(*c.family, c.fit, c.kind, c.terms,
                               [&](mpfr_ptr out, mpfr_srcptr x) { exact(out, x, c.target); });
}

// Each table's worst segment within the table's declared error and
// at least 0.8 of it; the declared interval holds every segment's.
TEST(HyperbolicFits, EveryDeclaredTableWithinItsBoundAndNearIt) {
  for (const TableCase& c : table_cases()) {
    const accuracy::Fit* fit = fitcheck::fit_named(*c.family, c.fit);
    ASSERT_NE(fit, nullptr) << c.family->name << " declares no fit \"" << c.fit << "\"";
    EXPECT_EQ(fit->kind, c.kind) << c.family->name << " " << c.fit;
    double worst = 0;
    for (const Segment& p : c.segments) {
      worst = std::fmax(worst, fitcheck::largest_error(p.terms, p.f, p.lo, p.hi, c.kind == accuracy::Fit::kRelative,
                                                       c.points));
    }
    EXPECT_LE(worst, fit->error) << c.family->name << " " << c.fit;
    EXPECT_GE(worst, 0.8 * fit->error) << c.family->name << " " << c.fit << ": the declared bound is slack";
  }
}

// The double hyperbolic arc sine's low-accuracy rational function below 0.5625:
// asinh(x) = x - x N(t)/D(t), t = x^2, N = b1 t + ... + b5 t^5 and D = a0 +
// ... + a5 t^5 as the kernel stores them, against 1 - asinh(x)/x in
// relative error on 10000 points of the declared interval of t.
struct RationalCase {
  const accuracy::Family* family;
  const char* fit;
};
const RationalCase kRationals[] = {{&accuracy::dAsinh, "la: 1 - asinh(x)/x on t = x^2"}};

TEST(HyperbolicFits, DeclaredRationalFunctionWithinItsBoundAndNearIt) {
  const double b[] = {0.11266914621069478, 0.2130587583112196, 0.12992013798495144, 0.027970990518380402,
                      0.0015062860620133048};
  const double a[] = {0.6760148772641739,   1.5825592446358578,  1.3105970744529511,
                      0.45692670743546254,  0.061345836986111145, 0.002078210873243228};
  const accuracy::Fit* fit = fitcheck::fit_named(*kRationals[0].family, kRationals[0].fit);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->kind, accuracy::Fit::kRelative);
  const int points = 10000;
  fitcheck::Big t, n, d, x, f, e;
  double worst = 0;
  for (int i = 1; i <= points; ++i) {  // t = 0, where 1 - asinh(x)/x vanishes, left out
    mpfr_set_d(t.v, fit->on.hi - fit->on.lo, MPFR_RNDN);
    mpfr_mul_si(t.v, t.v, i, MPFR_RNDN);
    mpfr_div_si(t.v, t.v, points, MPFR_RNDN);
    mpfr_add_d(t.v, t.v, fit->on.lo, MPFR_RNDN);
    mpfr_set_zero(n.v, 1);
    for (int k = 4; k >= 0; --k) {
      mpfr_add_d(n.v, n.v, b[k], MPFR_RNDN);
      mpfr_mul(n.v, n.v, t.v, MPFR_RNDN);
    }
    mpfr_set_zero(d.v, 1);
    for (int k = 5; k >= 0; --k) {
      mpfr_mul(d.v, d.v, t.v, MPFR_RNDN);
      mpfr_add_d(d.v, d.v, a[k], MPFR_RNDN);
    }
    mpfr_div(n.v, n.v, d.v, MPFR_RNDN);
    mpfr_sqrt(x.v, t.v, MPFR_RNDN);
    mpfr_asinh(f.v, x.v, MPFR_RNDN);
    mpfr_div(f.v, f.v, x.v, MPFR_RNDN);
    mpfr_ui_sub(f.v, 1, f.v, MPFR_RNDN);
    mpfr_sub(e.v, n.v, f.v, MPFR_RNDN);
    mpfr_div(e.v, e.v, f.v, MPFR_RNDN);
    worst = std::fmax(worst, std::fabs(mpfr_get_d(e.v, MPFR_RNDU)));
  }
  EXPECT_LE(worst, fit->error) << fit->name;
  EXPECT_GE(worst, 0.8 * fit->error) << fit->name << ": the declared bound is slack";
}

// No declared fit goes unchecked: each has its case above.
TEST(HyperbolicFits, EveryDeclaredFitHasACase) {
  struct Named {
    const accuracy::Family* family;
    const char* fit;
  };
  std::vector<Named> named;
  for (const Case& c : cases()) named.push_back({c.family, c.fit});
  for (const TableCase& c : table_cases()) named.push_back({c.family, c.fit});
  for (const RationalCase& c : kRationals) named.push_back({c.family, c.fit});
  fitcheck::expect_one_case_per_fit(kFamilies, named);
}

}  // namespace
