// Poisson distribution of one mean lambda, by one of two methods chosen by
// the method word (1: normal transform; any other value: the exact method).
//
// Exact method (method 0), inside the error-callback guard (ln 0 and 1/0
// become ln of the smallest positive float):
//   lambda < 27   inversion of a cumulative table of trunc(lambda) + 16
//                 entries in double, cached in the stream's block 3; beyond
//                 the table the recurrence p_k = p_(k-1) lambda / k goes on
//                 until the running sum passes u or stops growing
//   lambda >= 27  PTPE: acceptance-rejection over a single-precision hat of a
//                 triangle, two parallelograms and two exponential tails, in
//                 blocks of up to 1012 pairs sorted by region; close to the
//                 mode (lambda <= 100) the exact ratio f(y)/f(M) decides,
//                 farther up Stirling's series of ln f(y)/f(M), evaluated in
//                 double. It never returns 0, and results above 2^24 are
//                 quantised by single precision.
//
// Normal transform (method 1), no cache:
//   lambda >= 100      a corrected normal approximation of Poisson quantiles
//   1 <= lambda < 100  a cubic in z per octave of the mean
//   lambda < 1         inversion of the unnormalised sums of lambda^k / k!,
//                      k <= 10, against a uniform on [0, E(lambda)) with
//                      E(lambda) close to e^lambda
// The normal values come from the inverse-distribution Gaussian method.
//
// Varying means (one mean per element, no cache): means of 1/16 and more by
// a cubic in z per octave of the mean (rows fitted by
// tools/gen/poisson_v_rows.py), smaller ones by inverting the unnormalised
// sums against |erf(z/sqrt 2)|, the uniform the normal value was made from.
// A negative or NaN mean gives 0, an infinite one 2^31 - 1.
//
// The normal transforms clamp at 0 and truncate; a normal or uniform value
// that is not a number (a caller's stream of numbers outside [0, 1)) gives 0.
//
// A mean outside [0, 2^31), NaN included, is refused with -3 by both methods
// before anything is drawn or attached.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stats/rng/dist_cache_blocks.h"
#include "stats/rng/dist_frame.h"
#include "stats/rng/dist_discrete.h"
#include "stats/rng/poisson_v_rows.h"

extern "C" int joxPoissonErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_singularity<float>(context);
}

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

// Block 3: the PTPE set-up (single precision) and the inversion table.
struct PoissonSetup {
  float mean;  // lambda rounded to single; 0 on creation
  float mode, inv_mode, inv_mode3, ln_mode_mean;
  float p1, p2, p3, p4;
  float c, inv_c, inv_p1;
  float xm, xl, xr;
  float xll, xlr, inv_xll, inv_xlr;
  float stirling;
  float down[32];  // f(M - j - 1) / f(M)
  float up[32];    // f(M + j + 1) / f(M)
  double table_mean;  // 0 on creation, with the mean-0 table
  double table[44];
};
static_assert(sizeof(PoissonSetup) == 696);
static_assert(offsetof(PoissonSetup, stirling) == 76);
static_assert(offsetof(PoissonSetup, down) == 80);
static_assert(offsetof(PoissonSetup, up) == 208);
static_assert(offsetof(PoissonSetup, table_mean) == 336);
static_assert(offsetof(PoissonSetup, table) == 344);
static_assert(sizeof(PoissonSetup) == kPoissonSetupSize && offsetof(PoissonSetup, table_mean) == kPoissonTableMeanOffset &&
              offsetof(PoissonSetup, table) == kPoissonTableOffset &&
              sizeof(PoissonSetup::table) == 8 * kPoissonTableEntries);

constexpr double kTableBelow = 27.0;
constexpr int32_t kTableExtra = 16;
constexpr int32_t kInversionBlock = 2024;
constexpr int32_t kPairs = 1012;
constexpr float kStirlingFrom = 100.0f;

bool mean_in_contract(double lambda) { return lambda >= 0.0 && lambda < 2147483648.0; }

// A new block: no PTPE set-up, and the table of mean 0 that the table's key
// names (e^0 and no further mass); a loaded block is put back to this state.
void mark_new(PoissonSetup* b) { forget_setup(JOX_CHUNK_POISSON_SETUP, b, sizeof(PoissonSetup)); }

// ---- Inversion ---------------------------------------------------------------------------
void set_up_table(PoissonSetup* b, double lambda) {
  b->table_mean = lambda;
  double e = -lambda;
  call_kernel(qor_zam_kernel_dExp_ttab[1], 1, &e, &e);
  const int32_t top = static_cast<int32_t>(lambda) + kTableExtra;
  double p = e;
  b->table[0] = p;
  for (int32_t k = 1; k < top; ++k) {
    p = p * lambda / k;
    b->table[k] = b->table[k - 1] + p;
  }
}

int32_t invert(const double* c, int32_t mode, int32_t top, double lambda, double u) {
  const int32_t k = walk_table(c, mode, top, u);
  if (k >= 0) return k;
  // Past the table: until the sum passes u, or stops at the index where the
  // sum no longer grows (the ratio product of the explicit tests below stops
  // likewise once it is 0).
  return walk_past_table(c, top, INT32_MAX, u, [lambda](double p, int32_t x) { return p * lambda / x; });
}

int32_t inversion(JoxStream* stream, int32_t n, int32_t* r, double lambda, PoissonSetup* b, bool created) {
  if (created || lambda != b->table_mean) set_up_table(b, lambda);
  if (n < 1) return JOX_RNG_STATUS_OK;
  const SetUpForCall<PoissonSetup> own(stream, b);
  const int32_t mode = static_cast<int32_t>(lambda);
  const int32_t top = mode + kTableExtra;
  return invert_in_blocks<kInversionBlock>(stream, n, r,
                                           [&](double u) { return invert(b->table, mode, top, lambda, u); });
}

// ---- PTPE --------------------------------------------------------------------------------
void set_up_ptpe(PoissonSetup* b, double lambda) {
  const float mean = static_cast<float>(lambda);
  const float mode = static_cast<float>(static_cast<int64_t>(lambda));
  b->mode = mode;
  b->inv_mode = 1.0f / mode;
  b->inv_mode3 = b->inv_mode * b->inv_mode * b->inv_mode;
  b->ln_mode_mean = static_cast<float>(__joxdLn(static_cast<double>(mode) / lambda));
  const double root = __joxdSqrt(static_cast<double>(mode));
  const float p1 = std::trunc(static_cast<float>(double(2.195f) * root - double(2.2f))) + 0.5f;
  const float c = static_cast<float>(double(8.56f) / (double(6.83f) + lambda) + double(0.133f));
  b->p1 = p1;
  b->c = c;
  b->inv_c = 1.0f / c;
  b->inv_p1 = 1.0f / p1;
  const float xm = mode + 0.5f;
  const float xl = xm - p1;
  const float xr = p1 + xm;
  b->xm = xm;
  b->xl = xl;
  b->xr = xr;
  const float al = static_cast<float>((lambda - xl) / lambda);
  const float xll = al * (0.5f * al + 1.0f);
  const float ar = static_cast<float>((xr - lambda) / xr);
  const float xlr = static_cast<float>(double(ar) * (0.5 * double(ar) + 1.0));
  b->xll = xll;
  b->xlr = xlr;
  b->inv_xll = 1.0f / xll;
  b->inv_xlr = 1.0f / xlr;
  const float p2 = (2.0f * c + 1.0f) * p1;
  const float p3 = static_cast<float>(p2 + (8.25 / (lambda + double(10.86f)) + double(0.109f)) / xll);
  b->p2 = p2;
  b->p3 = p3;
  b->p4 = p3 + c / xlr;
  b->stirling = 0.083333336f * b->inv_mode - mode + b->ln_mode_mean * xm - 0.0027777778f * b->inv_mode3;
  float down = 1.0f, up = 1.0f;
  for (int32_t j = 0; j < 32; ++j) {
    down = static_cast<float>(double(down) * (double(mode) - j) / double(mean));
    up = static_cast<float>(double(up) * double(mean) / (double(mode) + j + 1));
    b->down[j] = down;
    b->up[j] = up;
  }
  b->mean = mean;
}

// f(y)/f(M) >= v, from the ratio tables and their continuation.
bool explicit_accepts(const PoissonSetup* b, float y, float v) {
  const float mode = b->mode;
  if (y > mode) {
    const float d = y - mode;
    if (d <= 32.0f) return !(v > b->up[static_cast<int32_t>(d) - 1]);
    float ratio = b->up[31];
    for (double x = double(mode) + 33.0; x <= double(y) && ratio > 0.0f; x += 1.0) {
      ratio = ratio * (b->mean / static_cast<float>(x));
      if (v > ratio) return false;
    }
    return !(v > ratio);
  }
  if (y < mode) {
    const float d = mode - y;
    if (d <= 32.0f) return !(v > b->down[static_cast<int32_t>(d) - 1]);
    const float inv_mean = 1.0f / b->mean;
    float ratio = b->down[31];
    for (double x = double(mode) - 32.0; x >= double(y) + 1.0 && ratio > 0.0f; x -= 1.0) {
      ratio = ratio * (static_cast<float>(x) * inv_mean);
      if (v > ratio) return false;
    }
    return !(v > ratio);
  }
  return true;
}

int32_t ptpe(JoxStream* stream, int32_t n, int32_t* r, double lambda, PoissonSetup* b) {
  // A set-up is reused only when its mode is that of the mean, so that a
  // loaded block cannot send the table indexes elsewhere.
  if (static_cast<double>(b->mean) != lambda || b->mode != static_cast<float>(static_cast<int64_t>(lambda)))
    set_up_ptpe(b, lambda);
  if (n < 1) return JOX_RNG_STATUS_OK;
  const SetUpForCall<PoissonSetup> own(stream, b);
  // G = 1/(12 M) - M + (M + 1/2) ln(M/lambda) - 1/(360 M^3) in double for the
  // Stirling test (the block keeps its single rounding).
  const double mode = b->mode, inv_mode = 1.0 / mode;
  const double stirling = 0.08333333333333333 * inv_mode - mode + (mode + 0.5) * __joxdLn(mode / lambda) -
                          0.002777777777777778 * (inv_mode * inv_mode * inv_mode);
  alignas(32) float buf[2 * kPairs];
  alignas(32) float lu[kPairs];   // u, then x
  alignas(32) float lv[kPairs];   // v, then ln v
  alignas(32) float acc[kPairs];  // v'
  alignas(32) float t1[kPairs];
  alignas(32) double ratio[kPairs];  // lambda/y, then its logarithm
  alignas(32) double ln_v[kPairs];
  int32_t res[kPairs];
  Regions<4, kPairs> g;
  const PoissonSetup& s = *b;
  auto region_of = [&s](float raw) {
    const float u = raw * s.p4;
    return u <= s.p1 ? 0 : u <= s.p2 ? 1 : u <= s.p3 ? 2 : 3;
  };
  RejectionBudget budget;
  int32_t status = JOX_RNG_STATUS_OK;
  for (int32_t done = 0; done < n;) {
    int32_t pairs = 0;
    status = draw_pairs(stream, n - done, buf, g, lu, lv, s.p4, region_of, &pairs);
    if (status < 0) return status;
    for (int32_t k = g.begin(0); k < g.end(0); ++k)
      res[k] = truncated_or_rejected(s.xm - s.p1 * lv[k] + lu[k]);
    for (int32_t k = g.begin(1); k < g.end(1); ++k) {
      const float x = s.xl + (lu[k] - s.p1) * s.inv_c;
      const float v = s.c * lv[k] + 1.0f - std::fabs(s.xm - x) * s.inv_p1;
      acc[k] = v;
      res[k] = v > 1.0f ? kRejected : truncated_or_rejected(x);
    }
    const int32_t tails = g.end(3) - g.begin(2);
    Precision<float>::ln(tails, lv + g.begin(2), t1 + g.begin(2));
    for (int32_t k = g.begin(2); k < g.end(2); ++k) {
      const float x = s.xl + t1[k] * s.inv_xll;
      acc[k] = (lu[k] - s.p2) * lv[k] * s.xll;
      res[k] = truncated_or_rejected(x);
    }
    for (int32_t k = g.begin(3); k < g.end(3); ++k) {
      const float x = s.xr - t1[k] * s.inv_xlr;
      acc[k] = (lu[k] - s.p3) * lv[k] * s.xlr;
      res[k] = truncated_or_rejected(x);
    }
    // Final test of the candidates of regions 1 to 3, which lie together.
    const int32_t lo = g.begin(1), count = g.end(3) - g.begin(1);
    if (s.mean > kStirlingFrom) {
      // ln f(y)/f(M) by Stirling's series, in double: its terms grow like y
      // and cancel to a few units, so that single precision would leave
      // errors of about y 2^-24 in the bound. The series of ln y! enters
      // with its own signs, -1/(12 y) + 1/(360 y^3). Candidates without a
      // value take the logarithm of 1.
      for (int32_t k = lo; k < lo + count; ++k) {
        ratio[k] = res[k] > 0 ? lambda / static_cast<double>(res[k]) : 1.0;
        ln_v[k] = res[k] > 0 ? static_cast<double>(acc[k]) : 1.0;
      }
      Precision<double>::ln(count, ratio + lo, ratio + lo);  // ln(lambda/y)
      Precision<double>::ln(count, ln_v + lo, ln_v + lo);    // ln v'
      for (int32_t k = lo; k < lo + count; ++k) {
        if (res[k] <= 0) continue;
        const double y = static_cast<double>(res[k]), iy = 1.0 / y;
        const double bound = (-0.08333333333333333 + 0.002777777777777778 * (iy * iy)) * iy + (0.5 + y) * ratio[k] +
                             stirling + y;
        if (ln_v[k] > bound) res[k] = kRejected;
      }
    } else {
      for (int32_t k = lo; k < lo + count; ++k)
        if (res[k] > 0 && !explicit_accepts(b, static_cast<float>(res[k]), acc[k])) res[k] = kRejected;
    }
    const int32_t written = g.gather(pairs, res, r + done, 1);
    done += written;
    if (!budget.spend(pairs, written)) return JOX_RNG_STATUS_NO_RESULT_FROM_STREAM;
  }
  return status;
}

int32_t exact_method(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  ErrorGuard guard(joxPoissonErrorCallback, stream);
  bool created = false;
  PoissonSetup* block = nullptr;
  const int32_t status = cache_block(stream, JOX_CHUNK_POISSON_SETUP, sizeof(PoissonSetup), &block,
                                     [&created](PoissonSetup* b) {
                                       mark_new(b);
                                       created = true;
                                     });
  if (status < 0) return status;
  if (lambda < kTableBelow) return inversion(stream, n, r, lambda, block, created);
  return ptpe(stream, n, r, lambda, block);
}

// ---- Normal transform --------------------------------------------------------------------
// Per octave 2^e <= lambda < 2^(e+1), e = 0 .. 6: the coefficients of shift,
// scale and the cubic q0 .. q3 as polynomials in the fraction t of the mean.
constexpr double kOctaveCoefficients[7][24] = {
    {0.3143729428652824, 1.015123349264915, -0.006246652997537985, 0.9711065623988068, 0.5117157189089607, -0.11711961214564409, 0.028472158793336155, 1.0171848839992388, -0.030353770824460752, 0.02797080675500926, -0.010623213385151037, 0.16893135639046306, -0.07601757634143234, 0.04020720095040557, -0.011961995858650482, -0.009520153647901866, 0.0042758382585435725, -0.0012224386934191562, -7.947766494845137e-05, 0.0006652999767150992, -0.00021907840343628367, -2.1396848865931814e-05, 7.23943669224374e-05, 0.0},
    {1.3235626213110492, 2.0081616643486204, -0.003484106530887999, 1.3940546315829796, 0.7135926635029477, -0.1597213426671255, 0.03822299658838766, 1.004266467885422, -0.007106683112450339, 0.008183121084358777, -0.0035888042571302512, 0.12118527806576052, -0.0583500500914545, 0.03212133088275184, -0.009863518443362754, -0.006514315352112651, 0.0036014315008069037, -0.0017296277307104427, 0.000544402944627089, 0.0004920939520828532, -0.00017156342048533694, 5.9642700991109624e-05, -2.8529288677278355e-05, 0.0},
    {3.3284195046589407, 4.004156275802853, -0.0017916457912744972, 1.9860254041116103, 1.0016598598604716, -0.22119841721891054, 0.05242464942706246, 1.0017988543164487, -0.001350114988698795, 0.001000443241727738, -0.00026723982842980545, 0.08514202314213258, -0.0429277601846191, 0.025189551346527405, -0.008058981675027846, -0.004108679683996522, 0.0033238337043053697, -0.0020637569351866915, 0.0006115382523677563, 0.0003536493652980595, -0.0002673378777756099, 0.0001534595888282098, -3.738583324825225e-05, 0.0},
    {7.33087720448358, 8.002081543776105, -0.0008989916210362706, 2.818763711630316, 1.4113994000623622, -0.309637493439506, 0.07305387287775138, 1.0011527987657673, -0.0007628329905345695, 0.00016061520088732895, -0.00011949734428686236, 0.05939669903718664, -0.02967434566916304, 0.0177027964184373, -0.005675946353739223, -0.002231766989895106, 0.0020415975584416463, -0.001420784300789565, 0.0005706391631159465, 0.00020067923619188397, -0.00018524081230750726, 0.00012308248694930802, -6.131455770574276e-05, 0.0},
    {15.3321065543175, 16.001039403248036, -0.00044892885002355813, 3.993384194323172, 1.9924888562543843, -0.43576054445487145, 0.10260289224169998, 1.0004308401137758, -0.0008231180732506282, 0.0007006171150687284, -0.00022090339137305337, 0.04177917080628357, -0.02031415319014708, 0.011790870842112644, -0.0037730498284941293, -0.0010518760514340772, 0.0012185830124063805, -0.0010262126717763902, 0.00039615079338216347, 7.949348820101787e-05, -0.00013773583583066664, 0.00013967688711387317, -5.758732564615031e-05, 0.0},
    {31.332720403492644, 32.00051907479929, -0.00022414740308535826, 5.652446330000235, 2.815360933685307, -0.6148050105011341, 0.14462551231324822, 1.0000751905240015, -9.480500033972578e-05, -8.981190931545873e-05, 0.00012863914380320076, 0.029506633012936493, -0.014382250577945888, 0.008401476552137554, -0.002700068981639826, -0.0004681665723514921, 0.0004960584376163117, -0.00038654068262626524, 0.00014053352686749077, 2.4490603359371994e-05, -3.4274175161413386e-05, 3.1560250784103597e-05, -1.2769604043692675e-05, 0.0},
    {63.33302522379214, 64.00028580064881, -0.00016341620657214163, 7.996634761264932, 3.995914463202816, -0.941568357083261, 0.2869108637799111, 1.0000061404489988, -2.2339221662951182e-05, -1.2971235215015078e-05, 8.280912251359021e-05, 0.02085124157127577, -0.010350315108694694, 0.006917997936347151, -0.003027632136445016, -0.00021969226545454605, 0.0002372922276763593, -0.0002187917330833385, 0.00011229279835933101, 9.193627784234833e-06, -1.1242210678989836e-05, 1.0135485231664079e-05, -5.299027868492783e-06, 0.0},
};

constexpr double kSmallMeanSeries[8] = {0.9999999978976929, 1.000000235204182,   0.49999555884885266,
                                        0.16669916415448055, 0.0415487961378904, 0.008565930750590653,
                                        0.0011369805324212754, 0.0003351641595394528};


int32_t normal_large(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  const double h = 1.0 / lambda;
  const double mean = (lambda - 0.6666957198) + h * (-0.01941020862 + h * (-0.001288719308 + h * 0.001645153709));
  const double var = (lambda - 0.05580667628) + h * (-0.000975814817 + h * (-0.005534854444 + h * 0.00519830812));
  const double c1 = h * (0.00774710541609 +
                         h * (-0.443911391797447 + h * (2.29098262740971 + h * (-3.85841212878712 + h * 2.02847035732762))));
  const double c2 = h * (0.168577008904505 +
                         h * (0.0472242348292688 + h * (-0.228162379800275 + h * (0.358642226989579 + h * (-0.185436433294704)))));
  const double c3 = h * (-0.0001145865551857 +
                         h * (-0.0126559989233446 + h * (0.0232257954288354 + h * (-0.0291113093667918 + h * 0.014389264627966))));
  const float m = static_cast<float>(mean), sigma = static_cast<float>(__joxdSqrt(var));
  const float P1 = static_cast<float>(c1), P2 = static_cast<float>(c2), P3 = static_cast<float>(c3);
  float* g = reinterpret_cast<float*>(r);
  const int32_t status = _joxsRngGaussian(2, stream, n, g, m, sigma);
  if (status < 0) return status;
  for (int32_t i = 0; i < n; ++i) {
    float z;
    std::memcpy(&z, g + i, sizeof z);
    const float d = z - m;
    r[i] = count_of((z + 1.0f) + d * (P1 + d * (P2 + d * P3)));
  }
  return status;
}

int32_t normal_octave(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  int e = 0;
  std::frexp(lambda, &e);
  e -= 1;  // lambda in [2^e, 2^(e+1))
  if (e > 6) e = 6;
  // The fraction follows the single rounding of the mean: at the top of an
  // octave it reaches 1.
  const double t = static_cast<double>(static_cast<float>(lambda)) * std::ldexp(1.0, -e) - 1.0;
  const double* T = kOctaveCoefficients[e];
  const float shift = static_cast<float>(T[0] + 1.0 + (T[2] * t + T[1]) * t);
  const float scale = static_cast<float>(((T[6] * t + T[5]) * t + T[4]) * t + T[3]);
  const float q0 = static_cast<float>(((T[10] * t + T[9]) * t + T[8]) * t + T[7]);
  const float q1 = static_cast<float>(((T[14] * t + T[13]) * t + T[12]) * t + T[11]);
  const float q2 = static_cast<float>(((T[18] * t + T[17]) * t + T[16]) * t + T[15]);
  const float q3 = static_cast<float>(t * ((T[22] * t + T[21]) * t + T[20]) + T[19]);
  float* g = reinterpret_cast<float*>(r);
  const int32_t status = _joxsRngGaussian(2, stream, n, g, 0.0f, 1.0f);
  if (status < 0) return status;
  for (int32_t i = 0; i < n; ++i) {
    float z;
    std::memcpy(&z, g + i, sizeof z);
    r[i] = count_of(shift + z * scale * (q0 + z * (q1 + z * (q2 + z * q3))));
  }
  return status;
}

int32_t normal_small(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  float sums[11];
  double term = 1.0, sum = 1.0;
  sums[0] = 1.0f;
  for (int32_t k = 1; k <= 10; ++k) {
    term = k == 1 ? lambda : term * lambda / k;
    sum = sum + term;
    sums[k] = static_cast<float>(sum);
  }
  const double* c = kSmallMeanSeries;
  const double e =
      c[0] + lambda * (c[1] + lambda * (c[2] + lambda * (c[3] + lambda * (c[4] + lambda * (c[5] + lambda * (c[6] + lambda * c[7]))))));
  float* u = reinterpret_cast<float*>(r);
  const int32_t status = uniform(stream, n, u, 0.0f, static_cast<float>(e));
  if (status < 0 || n < 1) return status;
  for (int32_t i = 0; i < n; ++i) {
    float x;
    std::memcpy(&x, u + i, sizeof x);
    int32_t k = 0;
    while (k <= 10 && !(x <= sums[k])) ++k;
    r[i] = x == x ? k : 0;
  }
  return status;
}

int32_t normal_method(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  if (lambda >= 100.0) return normal_large(stream, n, r, lambda);
  if (lambda >= 1.0) return normal_octave(stream, n, r, lambda);
  return normal_small(stream, n, r, lambda);
}

// ---- Varying means ---------------------------------------------------------------------
constexpr int32_t kVaryingBlock = 2048;
constexpr double kSmallMeanBelow = 0.0625;

// z in the octave row of a mean of at least 1/16.
int32_t varying_large(double lambda, float zf) {
  // An infinite mean has no finite count: the largest one, as for the
  // finite means whose counts pass 2^31 (its transform would be Inf - Inf).
  if (!(lambda <= 1.7976931348623157e308)) return INT32_MAX;
  uint64_t bits;
  std::memcpy(&bits, &lambda, sizeof bits);
  int64_t e = static_cast<int64_t>((bits >> 52) & 0x7FF) - 1019;
  if (e > 17) e = 17;
  const double* T = kPoissonVRows[e];
  const double t = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull) - 1.0;
  const double z = zf;
  const double a = (1.0 + lambda) + T[0] + T[1] * t;
  const double s = __joxdSqrt(lambda) + T[2] + T[3] * t;
  double q[4];
  for (int k = 0; k < 4; ++k) q[k] = T[4 + 4 * k] + t * (T[5 + 4 * k] + t * (T[6 + 4 * k] + t * T[7 + 4 * k]));
  return count_of(a + z * (q[0] + z * (q[1] + z * (q[2] + z * q[3]))) * s);
}

// Inversion of the sums of lambda^k/k! against E4(lambda) |erf(z/sqrt 2)|.
int32_t varying_small(double lambda, float erf_value) {
  if (!(lambda >= 0.0)) return 0;
  const double* c = kSmallMeanSeries;
  if (!(erf_value == erf_value)) return 0;
  const double u = (c[0] + lambda * (c[1] + lambda * (c[2] + lambda * c[3]))) * std::fabs(double(erf_value));
  double term = 1.0, sum = 1.0;
  for (int32_t k = 0; k <= 10; ++k) {
    if (k > 0) {
      term = k == 1 ? lambda : term * lambda / k;
      sum = sum + term;
    }
    if (double(static_cast<float>(sum)) >= u) return k;
  }
  return 11;
}

int32_t varying_means(JoxStream* stream, int32_t n, int32_t* r, const double* lambda) {
  float* g = reinterpret_cast<float*>(r);
  const int32_t status = _joxsRngGaussian(2, stream, n, g, 0.0f, 1.0f);
  if (status < 0 || n < 1) return status;
  alignas(32) float small_z[kVaryingBlock];
  double small_mean[kVaryingBlock];
  int32_t small_result[kVaryingBlock];
  uint8_t is_small[kVaryingBlock];
  // The block start counts in 64 bits: stepping past the last block of a
  // count near 2^31 - 1 would wrap a 32-bit index.
  for (int64_t start = 0; start < n; start += kVaryingBlock) {
    const int32_t m = n - start < kVaryingBlock ? static_cast<int32_t>(n - start) : kVaryingBlock;
    int32_t smalls = 0;
    for (int32_t i = 0; i < m; ++i) {
      float z;
      std::memcpy(&z, g + start + i, sizeof z);
      const double mean = lambda[start + i];
      is_small[i] = !(mean >= kSmallMeanBelow);
      if (is_small[i]) {
        small_z[smalls] = z * 0.70710677f;
        small_mean[smalls++] = mean;
      } else {
        r[start + i] = varying_large(mean, z);
      }
    }
    if (smalls == 0) continue;
    call_kernel(qor_zam_kernel_sErf_ttab[0], smalls, small_z, small_z);
    for (int32_t j = 0; j < smalls; ++j) small_result[j] = varying_small(small_mean[j], small_z[j]);
    for (int32_t i = 0, j = 0; i < m; ++i)
      if (is_small[i]) r[start + i] = small_result[j++];
  }
  return status;
}

}  // namespace

extern "C" {

QOR_API int32_t _joxiRngPoissonV(int32_t, JoxStream* stream, int32_t n, int32_t* r, const double* lambda) {
  if (const int32_t refused = refused_pointers(stream, n, r, lambda)) return refused;
  return varying_means(stream, n, r, lambda);
}


int32_t joxiRngPoissonPTPE(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  return exact_method(stream, n, r, lambda);
}
int32_t joxiRngPoissonNormal(JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  return normal_method(stream, n, r, lambda);
}

QOR_API int32_t _joxiRngPoisson(int32_t method, JoxStream* stream, int32_t n, int32_t* r, double lambda) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const DefaultControlRegister control;
  if (!mean_in_contract(lambda)) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  return method == 1 ? joxiRngPoissonNormal(stream, n, r, lambda) : joxiRngPoissonPTPE(stream, n, r, lambda);
}

}  // extern "C"
