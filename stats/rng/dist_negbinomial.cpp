// Negative binomial distribution: failures before the a-th success of trials
// with success probability p, a real. f(k + 1)/f(k) = (a + k) q/(k + 1),
// q = 1 - p; the mode is m = (a - 1) q/p.
//
//   m < 100   inversion of a cumulative table of trunc(m) + 64 entries in
//             double; beyond it the ratio recurrence goes on until the
//             running sum passes u or stops growing. For a < 1 the mean
//             a q/p can be far beyond the table, and the walk then takes
//             about that many steps per variate.
//   m >= 100  (where the hat below fits: all but a a little above 1 with a
//             small p, which the inversion takes, its table cut at 163
//             entries and the walk going on from there, about a q/p steps
//             per variate)
//             rejection over a five-region single-precision hat: a centre
//             with a linear squeeze, two trapezoids sampled by square roots
//             and two exponential tails, in blocks of up to 1024 pairs sorted
//             by region; within 64 of the mode exact ratios decide, farther
//             out a Stirling-type log density L(x), in double where its terms
//             pass 2^18 (a large a or mode), else in single precision. It
//             runs inside the error-callback guard (ln 0 becomes ln of the
//             smallest positive float). Results above 2^24 are quantised by
//             single precision.
// Either set-up is cached in the stream's block 4 under the keys (a, p).
// a <= 0 or infinite, or p outside (0, 1], NaN included, is refused with -3
// before anything is drawn or attached, and so are parameters whose mode or
// mean is 2^31 or more.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "stats/rng/dist_cache_blocks.h"
#include "stats/rng/dist_discrete_checks.h"
#include "stats/rng/dist_frame.h"
#include "stats/rng/dist_discrete.h"

extern "C" int joxNegbinomialErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_singularity<float>(context);
}

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

struct Core {
  float mode, c1, c2, c3, c4, t_ratio;
  float down[64];  // f(M - j - 1)/f(M)
  float up[64];    // f(M + j + 1)/f(M)
  float l_mode;
  float scale0, x1p1, s_r, s_r0, s_l, s_l0;
  float g1, g1_0, r1_x, r1_w, fr1, h1_a, h1_b;
  float g2, g2_0, r2_x, r2_w, fl1, h2_a, h2_b;
  float inv_ln_rr, xr, tail_r, inv_ln_rl, xl, tail_l;
};

struct NegbinomialSetup {
  double a, p;  // keys; 0 on creation
  union {
    double table[164];
    Core core;
  };
};
static_assert(sizeof(NegbinomialSetup) == 1328 && sizeof(NegbinomialSetup) == kNegbinomialSetupSize);
static_assert(offsetof(NegbinomialSetup, core.down) == 40);
static_assert(offsetof(NegbinomialSetup, core.up) == 296);
static_assert(offsetof(NegbinomialSetup, core.l_mode) == 552);
static_assert(offsetof(NegbinomialSetup, core.g1) == 580);
static_assert(offsetof(NegbinomialSetup, core.g2) == 608);
static_assert(offsetof(NegbinomialSetup, core.tail_l) == 656);

constexpr int32_t kTableExtra = 64;
constexpr int32_t kInversionBlock = 2048;
constexpr int32_t kPairs = 1024;
constexpr double kTwoTo31 = 2147483648.0;

// ---- Inversion ---------------------------------------------------------------------------
int32_t invert(const double* c, int32_t mode, int32_t top, double a, double q, double u) {
  const int32_t j = walk_table(c, mode, top, u);
  if (j >= 0) return j;
  // Past the table: term x is term x - 1 times (a + x - 1) q / x.
  return walk_past_table(c, top, INT32_MAX, u, [a, q](double f, int32_t x) {
    return f * (a + double(x - 1)) * q / double(x);
  });
}

int32_t inversion(JoxStream* stream, int32_t n, int32_t* r, double a, double p, double m, NegbinomialSetup* b) {
  const int32_t mode = m > 0.0 ? static_cast<int32_t>(m) : 0;
  const int32_t top = mode + kTableExtra;
  const double q = 1.0 - p;
  double base = p, p0 = 0.0;
  call_kernel(qor_zam_kernel_dPowx_ttab[1], 1, &base, a, &p0);
  if (!(b->a == a && b->p == p)) {
    double f = p0;
    b->table[0] = f;
    for (int32_t i = 0; i + 1 < top; ++i) {
      f = f * q * (a + i) / (i + 1);
      b->table[i + 1] = b->table[i] + f;
    }
    b->a = a;
    b->p = p;
  }
  if (n < 1) return JOX_RNG_STATUS_OK;
  const SetUpForCall<NegbinomialSetup> own(stream, b);
  return invert_in_blocks<kInversionBlock>(stream, n, r, [&](double u) { return invert(b->table, mode, top, a, q, u); });
}

// ---- Rejection core --------------------------------------------------------------------------
struct Shape {
  double a, p, q;
  float am1, qf, qa1;  // a - 1, q and their single product
  // Whether the log density is taken in double (wide_log_density below),
  // and then L(M) in double.
  bool wide;
  double l_mode_wide;
};
Shape shape_of(double a, double p);

// t (1/12 - t^2 (1/360 - t^2/1260)).
float series(float t) {
  const float t2 = t * t;
  return t * (0.083333336f - t2 * (0.0027777778f - t2 * 0.0007936508f));
}

// The log density up to a constant: exp(L(x) - L(M)) = f(x)/f(M). Stirling's
// series enters with the sign of its factorial: + for Gamma(a - 1 + x) in
// the numerator, - for x! in the denominator.
float log_density(const Shape& s, float x) {
  const float w = s.am1 + x;
  return (x + 0.5f) * __joxsLn(s.qa1 / x + s.qf) + series(1.0f / w) - series(1.0f / x) + s.am1 * __joxsLn(w);
}

// The same log density in double: t (1/12 - t^2 (1/360 - t^2/1260)) and the
// logarithms of __joxdLn.
double series_wide(double t) {
  const double t2 = t * t;
  return t * (0.08333333333333333 - t2 * (0.002777777777777778 - t2 * 0.0007936507936507937));
}
double log_density_wide(const Shape& s, double x) {
  const double am1 = s.a - 1.0, w = am1 + x;
  return (x + 0.5) * __joxdLn(s.q * am1 / x + s.q) + series_wide(1.0 / w) - series_wide(1.0 / x) + am1 * __joxdLn(w);
}

// Whether L is taken in double. Its terms grow like (a - 1) ln(a - 1 + x)
// and like x and cancel to a few units in L(x) - L(M), so that single
// precision leaves errors of about their size times 2^-24 in the log ratio
// of the exact test and of the hat: past a size of 2^18 (errors of about
// 1/64, a = 10^7 with p = 0.99 gives 10) the law of the results is lost,
// their variance a fraction of the true one. The size is taken four spreads
// above the mode.
bool wide_log_density(const Shape& s) {
  const double am1 = s.a - 1.0;
  const double mode = std::trunc(static_cast<float>(double(s.qa1) / s.p));
  const double spread = __joxdSqrt(mode / s.p + 0.25);
  const double far = mode + 4.0 * spread;
  const double size = am1 * std::fabs(__joxdLn(am1 + far)) + far;
  return size > 262144.0;
}

// f(x)/f(M) from the tables within 64 of the mode, else from L.
double ratio_to_mode(const Core& c, const Shape& s, double x) {
  const double mode = c.mode;
  if (x > mode && x - mode - 1 < 64) return c.up[static_cast<int32_t>(x - mode) - 1];
  if (x < mode && mode - x - 1 < 64) return c.down[static_cast<int32_t>(mode - x) - 1];
  if (x == mode) return 1.0;
  double e = s.wide ? log_density_wide(s, x) - s.l_mode_wide
                    : double(log_density(s, static_cast<float>(x)) - c.l_mode);
  call_kernel(qor_zam_kernel_dExp_ttab[1], 1, &e, &e);
  return e;
}

void set_up_core(NegbinomialSetup* b, const Shape& s) {
  Core& c = b->core;
  const double a = s.a, p = s.p, q = s.q, am1 = a - 1.0;
  const float mt = static_cast<float>(double(s.qa1) / p);
  const float mode = std::trunc(mt);
  c.mode = mode;
  float up = 1.0f, down = 1.0f;
  for (int32_t j = 0; j < 64; ++j) {
    const double xu = double(mode) + 1 + j, xd = double(mode) - j;
    up = static_cast<float>(double(up) * ((am1 + xu) * q / xu));
    down = static_cast<float>(double(down) * (xd / ((am1 + xd) * q)));
    c.up[j] = up;
    c.down[j] = down;
  }
  const double root = __joxdSqrt(double(mt) / p + 0.25);
  const double x1 = std::trunc(double(mt) - 0.5 - root);
  const double x2 = -__joxdFloor(-(double(mt) - 0.5 + root));
  const double xl = (am1 + x1) * q / (x1 - (am1 + x1) * q) + x1 + 1;
  const double xr = (1 + x2) / (1 + x2 - (a + x2) * q) + x2;
  const double ixl = std::trunc(xl), ixr = std::trunc(xr);
  c.l_mode = log_density(s, mode);
  const double fl1 = ratio_to_mode(c, s, x1), fr1 = ratio_to_mode(c, s, x2);
  const double fl2 = ratio_to_mode(c, s, ixl), fr2 = ratio_to_mode(c, s, ixr);
  const double frm = fr2 * ixr / ((am1 + ixr) * q);
  const double rr = (a + ixr) * q / (ixr + 1);
  const double flp = fl2 * q * (a + ixl) / (ixl + 1);
  const double rl = q * (am1 + ixl) / ixl;
  double base[2] = {rr, rl}, expo[2] = {xr - 1 - ixr, xl - ixl}, pw[2];
  call_kernel(qor_zam_kernel_dPow_ttab[1], 2, base, expo, pw);
  const double hr = pw[0] * fr2, hl = pw[1] * fl2;
  const double ln_rr = __joxdLn(rr), ln_rl = __joxdLn(rl);
  const float a0 = static_cast<float>(x2 - x1 - 1);
  const float a1 = static_cast<float>((0.5 * fr1 + frm) * (xr - x2));
  const float a2 = static_cast<float>((0.5 * fl1 + flp) * (x1 + 1 - xl));
  const float a3 = static_cast<float>(-hr / ln_rr);
  const float a4 = static_cast<float>(hl / ln_rl);
  const double s1 = a0, s2 = s1 + a1, s3 = s2 + a2, s4 = s3 + a3, total = s4 + a4;
  c.c1 = static_cast<float>(s1 / total);
  c.c2 = static_cast<float>(s2 / total);
  c.c3 = static_cast<float>(s3 / total);
  c.c4 = static_cast<float>(s4 / total);
  c.t_ratio = static_cast<float>(double(static_cast<float>(total)) / total);
  c.scale0 = static_cast<float>((x2 - x1 - 1) / double(c.c1));
  c.x1p1 = static_cast<float>(x1 + 1);
  const double sr = (1 - fr1) / (double(mode) - x2), sl = (1 - fl1) / (double(mode) - x1);
  c.s_r = static_cast<float>(sr);
  c.s_r0 = static_cast<float>(1 - sr * double(mode));
  c.s_l = static_cast<float>(sl);
  c.s_l0 = static_cast<float>(1 - sl * (double(mode) + 1));
  const double rho1 = frm / fr1, g1 = (1 + 2 * rho1) / (double(c.c2) - double(c.c1));
  c.g1 = static_cast<float>(g1);
  c.g1_0 = static_cast<float>(rho1 * rho1 - double(c.c1) * g1);
  c.r1_x = static_cast<float>(rho1 * (xr - x2) + xr);
  c.r1_w = static_cast<float>(xr - x2);
  c.fr1 = static_cast<float>(fr1);
  c.h1_a = static_cast<float>(-fr1 / (xr - x2));
  c.h1_b = static_cast<float>(fr1 * xr / (xr - x2));
  const double rho2 = flp / fl1, g2 = (1 + 2 * rho2) / (double(c.c3) - double(c.c2)), w = x1 + 1 - xl;
  c.g2 = static_cast<float>(g2);
  c.g2_0 = static_cast<float>(rho2 * rho2 - double(c.c2) * g2);
  c.r2_x = static_cast<float>(xl - rho2 * w);
  c.r2_w = static_cast<float>(-w);
  c.fl1 = static_cast<float>(fl1);
  c.h2_a = static_cast<float>(fl1 / w);
  c.h2_b = static_cast<float>(-(fl1 / w) * xl);
  c.inv_ln_rr = static_cast<float>(1 / ln_rr);
  c.xr = static_cast<float>(xr);
  c.tail_r = static_cast<float>(hr / (double(c.c4) - double(c.c3)));
  c.inv_ln_rl = static_cast<float>(1 / ln_rl);
  c.xl = static_cast<float>(xl);
  c.tail_l = static_cast<float>(hl / (double(c.t_ratio) - double(c.c4)));
  b->a = a;
  b->p = p;
}

// The exact test of a candidate y >= 0 against v.
bool accepts(const Core& c, const Shape& s, float y, float v) {
  const float mode = c.mode;
  if (y > mode && y <= mode + 64.0f) return !(v > c.up[static_cast<int32_t>(y - mode) - 1]);
  if (y < mode && y >= mode - 64.0f) return !(v > c.down[static_cast<int32_t>(mode - y) - 1]);
  if (y == mode) return !(v > c.t_ratio);
  const float lnv = __joxsLn(v);
  if (y == 0.0f) {
    // L is infinite at 0: ln f(0)/f(M) directly.
    const double bound = 0.5 * __joxdLn(s.q) + (s.a - 1.0) + __joxdLGamma(s.a) -
                         (s.wide ? s.l_mode_wide : double(c.l_mode));
    return !(double(lnv) > bound);
  }
  if (s.wide) return !(double(lnv) > log_density_wide(s, y) - s.l_mode_wide);
  return !(lnv > log_density(s, y) - c.l_mode);
}

// Whether the hat of set_up_core stands on the distribution: its centre must
// start at 1 or beyond and the left tail's rate be taken at a point of 1 or
// beyond. For a mode of 100 or more this fails only for a a little above 1
// with a small p ((a - 1) q below about 1 + p), where the spread
// sqrt(mode/p) exceeds the mode: x1 falls below 1, the ratios at x1 and ixl
// are taken at 0 or below and every constant of the left side turns into
// infinity or NaN, and the core's results lose the law (all zeros, or a
// mean many times off).
bool hat_fits(const Shape& s) {
  const double a = s.a, p = s.p, q = s.q, am1 = a - 1.0;
  const float mt = static_cast<float>(double(s.qa1) / p);
  const double root = __joxdSqrt(double(mt) / p + 0.25);
  const double x1 = std::trunc(double(mt) - 0.5 - root);
  if (!(x1 >= 1.0)) return false;
  const double xl = (am1 + x1) * q / (x1 - (am1 + x1) * q) + x1 + 1;
  return std::trunc(xl) >= 1.0;
}

int32_t core(JoxStream* stream, int32_t n, int32_t* r, double a, double p, NegbinomialSetup* b) {
  ErrorGuard guard(joxNegbinomialErrorCallback, stream);
  Shape s = shape_of(a, p);
  s.wide = wide_log_density(s);
  if (s.wide) s.l_mode_wide = log_density_wide(s, std::trunc(static_cast<float>(double(s.qa1) / p)));
  // Reused only when its mode is that of the keys, so that a loaded block
  // cannot send the table indexes elsewhere.
  if (!(b->a == a && b->p == p && b->core.mode == std::trunc(static_cast<float>(double(s.qa1) / p))))
    set_up_core(b, s);
  if (n < 1) return JOX_RNG_STATUS_OK;
  const SetUpForCall<NegbinomialSetup> own(stream, b);
  const Core& c = b->core;
  alignas(32) float buf[2 * kPairs];
  alignas(32) float lu[kPairs];
  alignas(32) float lv[kPairs];
  alignas(32) float t[kPairs];
  int32_t res[kPairs];
  Regions<5, kPairs> g;
  auto region_of = [&c](float u) { return u <= c.c1 ? 0 : u <= c.c2 ? 1 : u <= c.c3 ? 2 : u <= c.c4 ? 3 : 4; };
  RejectionBudget budget;
  int32_t status = JOX_RNG_STATUS_OK;
  for (int32_t done = 0; done < n;) {
    int32_t pairs = 0;
    status = draw_pairs(stream, n - done, buf, g, lu, lv, 1.0f, region_of, &pairs);
    if (status < 0) return status;
    for (int32_t j = g.begin(1); j < g.end(1); ++j) t[j] = lu[j] * c.g1 + c.g1_0;
    for (int32_t j = g.begin(2); j < g.end(2); ++j) t[j] = lu[j] * c.g2 + c.g2_0;
    Precision<float>::sqrt(g.end(2) - g.begin(1), t + g.begin(1), t + g.begin(1));
    Precision<float>::ln(g.end(4) - g.begin(3), lv + g.begin(3), t + g.begin(3));
    for (int32_t j = 0; j < g.end(4); ++j) {
      float x, v, h = -1.0f;
      if (j < g.end(0)) {
        x = lu[j] * c.scale0 + c.x1p1;
        h = x > c.mode ? c.s_r * x + c.s_r0 : c.s_l * x + c.s_l0;
        v = lv[j];
      } else if (j < g.end(1)) {
        x = c.r1_x - c.r1_w * t[j];
        v = t[j] * c.fr1 * lv[j];
        h = x * c.h1_a + c.h1_b;
      } else if (j < g.end(2)) {
        x = c.r2_x - c.r2_w * t[j];
        v = t[j] * c.fl1 * lv[j];
        h = x * c.h2_a + c.h2_b;
      } else if (j < g.end(3)) {
        x = c.xr + t[j] * c.inv_ln_rr;
        v = (lu[j] - c.c3) * c.tail_r * lv[j];
      } else {
        x = c.xl + t[j] * c.inv_ln_rl;
        v = (lu[j] - c.c4) * c.tail_l * lv[j];
      }
      const int32_t y = truncated_or_rejected(x);
      if (y < 0) {
        res[j] = kRejected;
        continue;
      }
      res[j] = (v <= h || accepts(c, s, static_cast<float>(y), v)) ? y : kRejected;
    }
    const int32_t written = g.gather(pairs, res, r + done, 0);
    done += written;
    if (!budget.spend(pairs, written)) return JOX_RNG_STATUS_NO_RESULT_FROM_STREAM;
  }
  return status;
}

Shape shape_of(double a, double p) {
  Shape s;
  s.a = a;
  s.p = p;
  s.q = 1.0 - p;
  s.am1 = static_cast<float>(a - 1.0);
  s.qf = static_cast<float>(s.q);
  s.qa1 = s.am1 * s.qf;
  s.wide = false;
  s.l_mode_wide = 0.0;
  return s;
}

}  // namespace

float qor_rng::dist::negbinomial_log_density(double a, double p, float x) { return log_density(shape_of(a, p), x); }

QOR_API int32_t _joxiRngNegbinomial(int32_t, JoxStream* stream, int32_t n, int32_t* r, double a, double p) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const DefaultControlRegister control;
  if (!(a > 0.0 && a < INFINITY && p > 0.0 && p <= 1.0)) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  // A mode or mean beyond the i32 range has no result: the core would reject
  // every candidate and the walk would not end in reasonable time.
  if (!((a - 1.0) * (1.0 - p) / p < kTwoTo31 && a * (1.0 - p) / p < kTwoTo31))
    return JOX_RNG_STATUS_BAD_ARGUMENTS;
  NegbinomialSetup* block = nullptr;
  const int32_t status = cache_block(stream, JOX_CHUNK_NEGBINOMIAL_SETUP, sizeof(NegbinomialSetup), &block,
                                     [](NegbinomialSetup* b) {
                                       forget_setup(JOX_CHUNK_NEGBINOMIAL_SETUP, b, sizeof(NegbinomialSetup));
                                     });
  if (status < 0) return status;
  const double m = (a - 1.0) * (1.0 - p) / p;
  if (m >= 100.0 && hat_fits(shape_of(a, p))) return core(stream, n, r, a, p, block);
  // A mode of 100 or more whose hat does not fit (a little above 1, small p)
  // is inverted too, from a table as long as the block holds.
  return inversion(stream, n, r, a, p, m < 100.0 ? m : 99.0, block);
}
