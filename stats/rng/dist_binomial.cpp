// Binomial distribution (ntrial trials, success probability p), worked with
// s = min(p, 1 - p) and reflected (ntrial - x) when p >= 0.5:
//
//   ntrial s < 30   inversion of a cumulative table of trunc(ntrial s) + 32
//                   entries in double; beyond it the ratio recurrence goes on
//                   until the running sum passes u or stops growing (capped
//                   at ntrial)
//   ntrial s >= 30  BTPE: acceptance-rejection over a single-precision hat of
//                   a triangle, two parallelograms and two exponential tails,
//                   in blocks of up to 512 pairs sorted by region; within 20
//                   of the mode, or where the squeeze does not apply, the
//                   ratio f(y)/f(M) decides exactly, elsewhere a squeeze and
//                   a Stirling bound. Results above 2^24 are quantised by
//                   single precision.
//
// Either set-up is cached in the stream's block 5, tagged with the layout it
// holds, so that a BTPE set-up is never read as an inversion table. No error
// callback is installed: ln 0 of a zero uniform goes to the caller's error
// handling and its candidate is dropped. ntrial < 0 or p outside [0, 1], NaN
// included, is refused with -3 before anything is drawn or attached.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "stats/rng/dist_cache_blocks.h"
#include "stats/rng/dist_discrete_checks.h"
#include "stats/rng/dist_frame.h"
#include "stats/rng/dist_discrete.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

enum Layout : uint32_t { kNone = 0, kInversion = 1, kBtpe = 2 };

struct Btpe {
  float npq, ffm, mode, p1, p2, p3, p4, p1_p4, p2_p4, p3_p4;
  float xm, xl, xr, xll, xlr, inv_xll, inv_xlr, c, inv_c, inv_p1, inv_npq, rho;
  float down[32];  // f(M - j - 1) / f(M)
  float up[32];    // f(M + j + 1) / f(M)
};

struct BinomialSetup {
  double ntrial;  // keys; 0 on creation
  double p;
  union {
    struct {
      double a;  // (ntrial + 1) rho
      double rho;
      double table[61];
    } inv;
    Btpe btpe;
  };
  uint32_t layout;  // which of the two the block holds; 0 on creation
  uint32_t unused[5];
};
static_assert(sizeof(BinomialSetup) == 544);
static_assert(offsetof(BinomialSetup, inv.table) == 32);
static_assert(offsetof(BinomialSetup, btpe) == 16);
static_assert(offsetof(BinomialSetup, btpe.down) == 104);
static_assert(offsetof(BinomialSetup, btpe.up) == 232);
static_assert(offsetof(BinomialSetup, layout) == 520);
static_assert(sizeof(BinomialSetup) == kBinomialSetupSize && offsetof(BinomialSetup, layout) == kBinomialLayoutOffset &&
              kNone == 0);
static_assert(offsetof(Btpe, rho) == 100 - 16);

constexpr int32_t kTableExtra = 32;
constexpr int32_t kInversionBlock = 1024;
constexpr int32_t kPairs = 512;

// ---- Inversion ---------------------------------------------------------------------------
void set_up_table(BinomialSetup* b, int32_t ntrial, double p, double s, int32_t top) {
  const double rho = s / (1.0 - s);
  const double a = (static_cast<double>(ntrial) + 1.0) * rho;
  b->inv.a = a;
  b->inv.rho = rho;
  double q = 1.0 - s, p0 = 0.0;
  call_kernel(qor_zam_kernel_dPowx_ttab[1], 1, &q, static_cast<double>(ntrial), &p0);
  double f[64];
  f[0] = p0;
  for (int32_t j = 0; j + 1 < top; ++j) f[j + 1] = f[j] * (a / (j + 1) - rho);
  // Tail sums from the top down; C[j] = total - S(j + 1).
  double tail[65];
  tail[top] = 0.0;
  for (int32_t j = top - 1; j >= 0; --j) tail[j] = j == top - 1 ? f[j] : tail[j + 1] + f[j];
  const double total = tail[0];
  for (int32_t j = 0; j + 1 < top; ++j) b->inv.table[j] = total - tail[j + 1];
  b->inv.table[top - 1] = total;
  b->ntrial = ntrial;
  b->p = p;
  b->layout = kInversion;
}

int32_t invert(const BinomialSetup* b, int32_t ntrial, int32_t mode, int32_t top, double u) {
  const double* c = b->inv.table;
  const int32_t k = walk_table(c, mode, top, u);
  if (k >= 0) return k;
  // Past the table: the probabilities vanish beyond ntrial, so the index
  // reached stops there.
  return walk_past_table(c, top, ntrial, u,
                         [b](double f, int32_t x) { return f * (b->inv.a / x - b->inv.rho); });
}

int32_t inversion(JoxStream* stream, int32_t n, int32_t* r, int32_t ntrial, double p, double s,
                  BinomialSetup* b) {
  const double ns = static_cast<double>(ntrial) * s;
  const int32_t mode = ns > 0.0 ? static_cast<int32_t>(ns) : 0;
  const int32_t top = mode + kTableExtra;
  if (!(b->layout == kInversion && b->ntrial == ntrial && b->p == p)) set_up_table(b, ntrial, p, s, top);
  if (n < 1) return JOX_RNG_STATUS_OK;
  const SetUpForCall<BinomialSetup> own(stream, b);
  return invert_in_blocks<kInversionBlock>(stream, n, r, [&](double u) { return invert(b, ntrial, mode, top, u); });
}

// ---- BTPE --------------------------------------------------------------------------------
// 1/x as a single estimate refined by one Newton step.
float reciprocal(float x) {
  const float e = 1.0f / x;
  return 2.0f * e - x * e * e;
}

void set_up_btpe(BinomialSetup* b, int32_t ntrial, double p, double s) {
  Btpe& t = b->btpe;
  const float np = static_cast<float>(static_cast<double>(ntrial) * s);
  const float q = static_cast<float>(1.0 - s);
  const float sf = static_cast<float>(s);
  t.npq = np * q;
  t.inv_npq = 1.0f / t.npq;
  t.ffm = static_cast<float>(static_cast<double>(np) + s);
  t.rho = sf / q;
  const float mode = std::trunc(t.ffm);
  t.mode = mode;
  t.p1 = std::trunc(static_cast<float>(2.195 * __joxdSqrt(double(t.npq)) - 4.6 * double(q))) + 0.5f;
  t.inv_p1 = 1.0f / t.p1;
  t.c = static_cast<float>(20.5 / (double(mode) + 15.3) + 0.134);
  t.inv_c = 1.0f / t.c;
  t.xm = mode + 0.5f;
  t.xl = t.xm - t.p1;
  t.xr = t.xm + t.p1;
  const double ffm = t.ffm;
  const float al = static_cast<float>((ffm - t.xl) / (ffm - s * t.xl));
  t.xll = static_cast<float>(double(al) * (0.5 * double(al) + 1.0));
  const float ar = (t.xr - t.ffm) / (q * t.xr);
  t.xlr = static_cast<float>(double(ar) * (0.5 * double(ar) + 1.0));
  t.inv_xll = 1.0f / t.xll;
  t.inv_xlr = 1.0f / t.xlr;
  t.p2 = static_cast<float>(double(t.p1) * (1.0 + double(t.c) + double(t.c)));
  t.p3 = t.c * t.inv_xll + t.p2;
  t.p4 = t.c * t.inv_xlr + t.p3;
  t.p1_p4 = t.p1 / t.p4;
  t.p2_p4 = t.p2 / t.p4;
  t.p3_p4 = t.p3 / t.p4;
  const float a = static_cast<float>(ntrial + 1.0) * t.rho;
  float up = 1.0f, down = 1.0f;
  for (int32_t j = 0; j < 32; ++j) {
    const float g = a * reciprocal(mode + 1.0f + static_cast<float>(j)) - t.rho;
    const float below = mode - static_cast<float>(j);
    const float h = below * reciprocal(a - t.rho * below);
    up = static_cast<float>(double(up) * double(g));
    down = static_cast<float>(double(down) * double(h));
    t.up[j] = up;
    t.down[j] = down;
  }
  b->ntrial = static_cast<float>(ntrial);
  b->p = static_cast<float>(p);
  b->layout = kBtpe;
}

// 1/12 - e (1/360 - e (1/1260 - e (1/1680 - e/1188))).
float stirling_series(float e) {
  return 0.083333336f - e * (0.0027777778f - e * (0.0007936508f - e * (0.0005952381f - e * 0.0008417508f)));
}

struct PerCall {
  float f1, z, nt1, nt, g, a;
};

PerCall per_call(const Btpe& t, int32_t ntrial) {
  PerCall k;
  k.nt = static_cast<float>(ntrial);
  k.nt1 = static_cast<float>(ntrial + 1.0);
  k.f1 = t.mode + 1.0f;
  k.z = k.nt1 - t.mode;
  const float if1 = 1.0f / k.f1, iz = 1.0f / k.z;
  k.g = if1 * stirling_series(if1 * if1) + iz * stirling_series(iz * iz);
  k.a = k.nt1 * t.rho;
  return k;
}

// The exact ratio f(y)/f(M) against v: the tables, then one index at a time.
bool explicit_accepts(const Btpe& t, const PerCall& k, float y, float v) {
  if (y < t.mode) {
    const float d = std::trunc(t.mode - y);
    if (d <= 32.0f) return !(v > t.down[static_cast<int32_t>(d) - 1]);
    float ratio = t.down[31];
    for (double x = double(t.mode) - 33.0; x >= double(y) && ratio > 0.0f; x -= 1.0) {
      const float xf = static_cast<float>(x);
      ratio = ratio * ((xf + 1.0f) / (t.rho * (k.nt - xf)));
      if (v > ratio) return false;
    }
    return !(v > ratio);
  }
  if (y > t.mode) {
    const float d = std::trunc(y - t.mode);
    if (d <= 32.0f) return !(v > t.up[static_cast<int32_t>(d) - 1]);
    float ratio = t.up[31];
    for (double x = double(t.mode) + 33.0; x <= double(y) && ratio > 0.0f; x += 1.0) {
      ratio = ratio * (k.a / static_cast<float>(x) - t.rho);
      if (v > ratio) return false;
    }
    return !(v > ratio);
  }
  return true;
}

// The final test's bound: Stirling's series of the four factorials, with the
// corrections at x1 = y + 1 and w = ntrial + 1 - y subtracted (each stands
// for a factorial in the denominator).
//
// The term (ntrial + 0.5 - M) ln(z/w) is the difference of two factorials of
// about ntrial: z/w lies within ntrial^-1 of 1 and is multiplied by about
// ntrial, so in single precision its rounding (and above 2^24 that of z and w
// themselves) moves the bound by about ntrial 2^-24, units for the largest
// counts, which biases the results of many trials with a moderate mean. From
// kDoubleFarTerm trials on, where that error passes 2^-6, the term is formed
// in double from the exact z and w and rounded once; below, in single
// precision as before.
constexpr int32_t kDoubleFarTerm = 1 << 18;

float stirling_bound(const Btpe& t, const PerCall& k, int32_t ntrial, float y) {
  const float x1 = y + 1.0f, w = k.nt1 - y;
  const float ix1 = 1.0f / x1, iw = 1.0f / w;
  float far;
  if (ntrial >= kDoubleFarTerm) {
    const double zd = static_cast<double>(ntrial) + 1.0 - static_cast<double>(t.mode);
    const double wd = static_cast<double>(ntrial) + 1.0 - static_cast<double>(y);
    far = static_cast<float>((static_cast<double>(ntrial) + 0.5 - static_cast<double>(t.mode)) * __joxdLn(zd / wd));
  } else {
    far = (k.nt + 0.5f - t.mode) * __joxsLn(k.z / w);
  }
  return k.g - ix1 * stirling_series(ix1 * ix1) - iw * stirling_series(iw * iw) + t.xm * __joxsLn(k.f1 / x1) + far +
         (y - t.mode) * __joxsLn(w * t.rho / x1);
}

bool accepts(const Btpe& t, const PerCall& k, int32_t ntrial, float y, float v) {
  const float dist = std::fabs(y - t.mode);
  if (!(dist > 20.0f && dist < 0.5f * t.npq - 1.0f)) return explicit_accepts(t, k, y, v);
  const float rk =
      (dist / t.npq) * ((dist * (dist * 0.33333334f + 0.625f) + 0.16666667f) / t.npq + 0.5f);
  const float e = -(dist * dist) / (2.0f * t.npq);
  const float lnv = __joxsLn(v);
  if (lnv < e - rk) return true;
  if (lnv > e + rk) return false;
  return !(lnv > stirling_bound(t, k, ntrial, y));
}

int32_t btpe(JoxStream* stream, int32_t n, int32_t* r, int32_t ntrial, double p, double s, BinomialSetup* b) {
  // Reused only when tag, keys and mode agree, so that a loaded block cannot
  // send the table indexes elsewhere.
  const float np = static_cast<float>(static_cast<double>(ntrial) * s);
  if (!(b->layout == kBtpe && b->ntrial == double(static_cast<float>(ntrial)) &&
        b->p == double(static_cast<float>(p)) &&
        b->btpe.mode == std::trunc(static_cast<float>(static_cast<double>(np) + s))))
    set_up_btpe(b, ntrial, p, s);
  if (n < 1) return JOX_RNG_STATUS_OK;
  const SetUpForCall<BinomialSetup> own(stream, b);
  const Btpe& t = b->btpe;
  const PerCall k = per_call(t, ntrial);

  alignas(32) float buf[2 * kPairs];
  alignas(32) float lu[kPairs];
  alignas(32) float lv[kPairs];
  alignas(32) float ln_v[kPairs];
  int32_t res[kPairs];
  Regions<4, kPairs> g;
  auto region_of = [&t](float u) { return u <= t.p1_p4 ? 0 : u <= t.p2_p4 ? 1 : u <= t.p3_p4 ? 2 : 3; };
  RejectionBudget budget;
  int32_t status = JOX_RNG_STATUS_OK;
  for (int32_t done = 0; done < n;) {
    int32_t pairs = 0;
    status = draw_pairs(stream, n - done, buf, g, lu, lv, t.p4, region_of, &pairs);
    if (status < 0) return status;
    for (int32_t j = g.begin(0); j < g.end(0); ++j) res[j] = truncated_or_rejected(t.xm - t.p1 * lv[j] + lu[j]);
    for (int32_t j = g.begin(1); j < g.end(1); ++j) {
      const float x = t.xl + (lu[j] - t.p1) * t.inv_c;
      const float v = t.c * lv[j] + 1.0f - std::fabs(t.xm - x) * t.inv_p1;
      res[j] = v > 1.0f ? kRejected : truncated_or_rejected(x);
      if (res[j] >= 0 && !accepts(t, k, ntrial, static_cast<float>(res[j]), v)) res[j] = kRejected;
    }
    Precision<float>::ln(g.end(3) - g.begin(2), lv + g.begin(2), ln_v + g.begin(2));
    for (int32_t j = g.begin(2); j < g.end(3); ++j) {
      const bool left = j < g.end(2);
      const float x = left ? t.xl + t.inv_xll * ln_v[j] : t.xr - t.inv_xlr * ln_v[j];
      const float v = left ? (lu[j] - t.p2) * lv[j] * t.xll : (lu[j] - t.p3) * lv[j] * t.xlr;
      int32_t y = truncated_or_rejected(x);
      if (!left && y > ntrial) y = kRejected;
      if (y >= 0 && !accepts(t, k, ntrial, static_cast<float>(y), v)) y = kRejected;
      res[j] = y;
    }
    const int32_t written = g.gather(pairs, res, r + done, 0);
    done += written;
    if (!budget.spend(pairs, written)) return JOX_RNG_STATUS_NO_RESULT_FROM_STREAM;
  }
  return status;
}

}  // namespace

namespace qor_rng::dist {

float binomial_stirling_bound(int32_t ntrial, double p, int32_t y) {
  BinomialSetup b{};
  set_up_btpe(&b, ntrial, p, p < 0.5 ? p : 1.0 - p);
  return stirling_bound(b.btpe, per_call(b.btpe, ntrial), ntrial, static_cast<float>(y));
}
int32_t binomial_rejection_mode(int32_t ntrial, double p) {
  BinomialSetup b{};
  set_up_btpe(&b, ntrial, p, p < 0.5 ? p : 1.0 - p);
  return static_cast<int32_t>(b.btpe.mode);
}

}  // namespace qor_rng::dist

QOR_API int32_t _joxiRngBinomial(int32_t, JoxStream* stream, int32_t n, int32_t* r, int32_t ntrial, double p) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const DefaultControlRegister control;
  if (ntrial < 0 || !(p >= 0.0 && p <= 1.0)) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  BinomialSetup* block = nullptr;
  int32_t status = cache_block(stream, JOX_CHUNK_BINOMIAL_SETUP, sizeof(BinomialSetup), &block,
                               [](BinomialSetup* b) { forget_setup(JOX_CHUNK_BINOMIAL_SETUP, b, sizeof(BinomialSetup)); });
  if (status < 0) return status;
  const double s = p < 0.5 ? p : 1.0 - p;
  status = static_cast<double>(ntrial) * s < 30.0 ? inversion(stream, n, r, ntrial, p, s, block)
                                                   : btpe(stream, n, r, ntrial, p, s, block);
  if (status < 0 || p < 0.5) return status;
  for (int32_t i = 0; i < n; ++i) r[i] = ntrial - r[i];
  return status;
}
