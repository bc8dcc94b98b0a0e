// Hypergeometric distribution: the number of marked elements in a sample of
// s drawn without replacement from l elements of which m are marked.
//
// Every parameter set is reduced to a canonical one with at most half of the
// population marked (g1 = min(m, l - m), g2 = max(...)) and at most half of
// it sampled (k = s or l - s), generated there and mapped back. Then
//   mode < 40   inversion of a cumulative table in double, built from the
//               left up to the mode and from the right above it (so that the
//               upper tail keeps its precision), cached in block 6
//   mode >= 40  H2PE: acceptance-rejection over a single-precision hat of a
//               uniform centre and two exponential tails, in blocks of up to
//               1024 pairs sorted by region; the ratio f(y)/f(M) decides for
//               ranges up to 16000, a squeeze and Stirling's series beyond.
//               Results above 2^24 are quantised by single precision.
// Block 6 holds the set-up of the last parameters; a call with other
// parameters replaces it in place (the stream's other blocks stay), also
// from inside a draw of a call in progress (the caller's refill callback),
// which goes on with the set-up it began with. The whole
// call runs inside the error-callback guard (ln 0 becomes ln of the smallest
// positive float). Parameters outside 0 <= m <= l, 0 <= s <= l, l >= 1 are
// refused with -3 before anything is drawn or attached.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stats/rng/dist_frame.h"
#include "stats/rng/dist_discrete.h"

extern "C" int joxHypergeometricErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_singularity<float>(context);
}

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr double kLnFactorial[16] = {0,
                                     0,
                                     0.6931471805599453,
                                     1.791759469228055,
                                     3.1780538303479458,
                                     4.787491742782046,
                                     6.579251212010101,
                                     8.525161361065415,
                                     10.60460290274525,
                                     12.801827480081469,
                                     15.104412573075516,
                                     17.502307845873887,
                                     19.987214495661885,
                                     22.552163853123425,
                                     25.19122118273868,
                                     27.89927138384089};

constexpr int32_t kTableBelowMode = 40;
constexpr int32_t kExplicitUpToRange = 16000;
constexpr int32_t kInversionBlock = 2048;
constexpr int32_t kPairs = 1024;
constexpr uint32_t kH2peSize = 600;
constexpr uint32_t kTableHeader = 48 - 8;  // the table starts at byte 40

struct TableHeader {
  double l, m, s, count, mode;
  double table[1];  // count entries used, range + 1 allocated
};
static_assert(offsetof(TableHeader, table) == 40);

struct H2pe {
  double l, m, s;
  float p1, p2, p3, xl, xr, xm, g1_shift, k_shift, g2_shift, lambda_l, lambda_r, inv_lambda_l, inv_lambda_r;
  uint32_t reserved;
  double ln_mode;
  float down[64];
  float up[64];
  uint8_t unused[kH2peSize - 344 - 256];
};
static_assert(sizeof(H2pe) == kH2peSize);
static_assert(offsetof(H2pe, p1) == 24);
static_assert(offsetof(H2pe, inv_lambda_r) == 72);
static_assert(offsetof(H2pe, ln_mode) == 80);
static_assert(offsetof(H2pe, down) == 88);
static_assert(offsetof(H2pe, up) == 344);

// ln(a!) from the table, or Stirling's series with two terms.
double ln_factorial(int64_t a) {
  if (a < 16) return kLnFactorial[a < 0 ? 0 : a];
  const double x = static_cast<double>(a);
  return 0.9189385332 - x + (0.5 + x) * __joxdLn(x) + (1.0 / x) * (0.08333333333333333 - 0.002777777777777778 / (x * x));
}

// Sum of ln(a_i!) of four values summing to `total`; the Stirling terms of
// four large values together, with two kernel calls.
double ln_factorial_sum4(const int64_t a[4], double total) {
  if (a[0] >= 16 && a[1] >= 16 && a[2] >= 16 && a[3] >= 16) {
    double x[4], lnx[4], inv[8];
    for (int i = 0; i < 4; ++i) {
      x[i] = static_cast<double>(a[i]);
      inv[i] = x[i];
      inv[4 + i] = x[i] * x[i] * x[i];
    }
    call_kernel(qor_zam_kernel_dLn_ttab[1], 4, x, lnx);
    call_kernel(qor_zam_kernel_dInv_ttab[1], 8, inv, inv);
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum = sum + (x[i] + 0.5) * lnx[i];
    return sum + 3.6757541328 + 0.08333333333333333 * (inv[0] + inv[1] + inv[2] + inv[3]) - total -
           0.002777777777777778 * (inv[4] + inv[5] + inv[6] + inv[7]);
  }
  return ln_factorial(a[0]) + ln_factorial(a[1]) + ln_factorial(a[2]) + ln_factorial(a[3]);
}

struct Reduced {
  int64_t l, s, m, g1, g2, k, range;
  int32_t mode;
  bool sample_small, marked_many;  // l > 2s, l - m < m
};

Reduced reduce(int32_t l, int32_t s, int32_t m) {
  Reduced r{};
  r.l = l;
  r.s = s;
  r.m = m;
  r.marked_many = int64_t(l) - m < m;
  r.g1 = r.marked_many ? l - m : m;
  r.g2 = r.marked_many ? m : l - m;
  r.sample_small = int64_t(l) > 2 * int64_t(s);
  r.k = r.sample_small ? s : l - s;
  r.range = r.g1 < r.k ? r.g1 : r.k;
  const float q = static_cast<float>(r.g1 + 1) * static_cast<float>(r.k + 1) / static_cast<float>(double(l) + 2.0);
  r.mode = static_cast<int32_t>(q);
  return r;
}

int32_t map_back(const Reduced& r, int32_t x) {
  if (r.sample_small) return r.marked_many ? static_cast<int32_t>(r.s - x) : x;
  return r.marked_many ? static_cast<int32_t>(x + r.s - (r.l - r.m)) : static_cast<int32_t>(r.m - x);
}

// f(x + 1)/f(x) and f(x - 1)/f(x) of the reduced problem, in double.
double up_ratio(const Reduced& r, int64_t x) {
  return double(r.g1 - x) * double(r.k - x) / (double(x + 1) * double(x + 1 + r.g2 - r.k));
}

// The private block of id 6 with its size, if any (a keyed one is not the
// distribution's to write or replace).
JoxChunk* block_node(JoxStream* stream) { return find_private_chunk(stream, JOX_CHUNK_HYPERGEOMETRIC_SETUP); }

bool keys_match(const JoxChunk* c, const Reduced& r) {
  double key[3];
  std::memcpy(key, c->data, sizeof key);
  return key[0] == double(r.l) && key[1] == double(r.m) && key[2] == double(r.s);
}

// A set-up read by a call whose draws run the caller's code (an abstract
// stream's refill callback, a registered generator), copied: that code may
// draw hypergeometric numbers with other parameters from the same stream,
// which replaces block 6, or free the stream's blocks outright
// (__joxDeleteChunks, or __joxCopyStreamState into the stream being served).
// Such a call reads its own copy of the set-up; other calls read the block
// itself.
class CopyForCall {
 public:
  CopyForCall(const JoxStream* stream, const void* data, uint32_t size) {
    if (!runs_caller_code(stream)) [[likely]]
      return;
    copy_ = qor_serv_qor_malloc(size, kCacheAlignment);
    if (copy_ != nullptr) std::memcpy(copy_, data, size);
  }
  ~CopyForCall() {
    if (copy_ != nullptr) qor_serv_qor_free(copy_);
  }
  CopyForCall(const CopyForCall&) = delete;
  CopyForCall& operator=(const CopyForCall&) = delete;
  // False when the copy was needed and could not be allocated.
  bool ready(const JoxStream* stream) const { return copy_ != nullptr || !runs_caller_code(stream); }
  // The copy, or `data` when none was made.
  template <typename T>
  T* read(T* data) const {
    return copy_ != nullptr ? static_cast<T*>(copy_) : data;
  }

 private:
  void* copy_ = nullptr;
};

// Allocates a block of `size` and puts it in place of a stale block, or
// attaches it. `fill` writes it (before the attach).
template <typename Fill>
int32_t new_block(JoxStream* stream, JoxChunk* stale, uint32_t size, void** out, Fill fill) {
  void* data = qor_serv_qor_malloc(size, kCacheAlignment);
  if (data == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  fill(data);
  if (stale != nullptr) {
    replace_private_data(stale, data, size);
  } else {
    const int32_t status = __joxAddChunk(stream, JOX_CHUNK_HYPERGEOMETRIC_SETUP, nullptr, data, size);
    if (status < 0) {
      qor_serv_qor_free(data);
      return status;
    }
  }
  *out = data;
  return JOX_RNG_STATUS_OK;
}

// ---- Table path ----------------------------------------------------------------------------
void fill_table(TableHeader* h, const Reduced& r) {
  double lnf0 = ln_factorial(r.g2) + ln_factorial(r.l - r.k) - ln_factorial(r.g2 - r.k) - ln_factorial(r.l);
  call_kernel(qor_zam_kernel_dExp_ttab[1], 1, &lnf0, &lnf0);
  double* t = h->table;
  double f = lnf0;
  t[0] = f;
  for (int64_t x = 0; x < r.mode; ++x) {
    f = f * up_ratio(r, x);
    t[x + 1] = t[x] + f;
  }
  int64_t count = r.mode + 1;
  for (int64_t x = r.mode; x < r.range; ++x) {
    f = f * up_ratio(r, x);
    if (f < 0x1p-52) break;
    t[x + 1] = f;
    count = x + 2;
  }
  // The right part holds 1 - (upper tail), summed from the top.
  double above = t[count - 1];
  t[count - 1] = 1.0;
  for (int64_t j = count - 2; j >= r.mode + 1; --j) {
    const double fj = t[j];
    t[j] = t[j + 1] - above;
    above = fj;
  }
  h->l = double(r.l);
  h->m = double(r.m);
  h->s = double(r.s);
  h->count = double(count);
  h->mode = double(r.mode);
}

// The walk up starts above the mode and ends at T[count - 1] = 1.
int32_t invert(const double* t, int32_t mode, int32_t count, double u) {
  const int32_t j = walk_table(t, mode, count - 1, u);
  return j >= 0 ? j : count - 1;
}

int32_t table_path(JoxStream* stream, int32_t n, int32_t* r, const Reduced& red) {
  const uint32_t size = static_cast<uint32_t>(kTableHeader + 8 * (red.range + 1));
  JoxChunk* node = block_node(stream);
  TableHeader* h = nullptr;
  bool reuse = false;
  if (node != nullptr && node->size == size && keys_match(node, red)) {
    h = static_cast<TableHeader*>(node->data);
    // A loaded block is used only when its count and mode fit its table.
    reuse = h->count >= 1.0 && h->count <= double(red.range + 1) && h->mode == double(red.mode) &&
            double(red.mode) < h->count;
  }
  if (!reuse) {
    void* data = nullptr;
    const int32_t status =
        new_block(stream, node, size, &data, [&](void* d) { fill_table(static_cast<TableHeader*>(d), red); });
    if (status < 0) return status;
    h = static_cast<TableHeader*>(data);
  }
  const int32_t count = static_cast<int32_t>(h->count);
  const CopyForCall copy(stream, h, size);
  if (!copy.ready(stream)) return JOX_RNG_STATUS_NO_MEMORY;
  h = copy.read(h);
  return invert_in_blocks<kInversionBlock>(stream, n, r, [&](double u) { return invert(h->table, red.mode, count, u); });
}

// ---- H2PE ------------------------------------------------------------------------------------
double ln_factorials_at(const Reduced& r, int64_t x) {
  const int64_t a[4] = {x, r.g1 - x, r.k - x, r.g2 - r.k + x};
  return ln_factorial_sum4(a, double(r.l));
}

float exp_single(double x) {
  float v = static_cast<float>(x);
  call_kernel(qor_zam_kernel_sExp_ttab[1], 1, &v, &v);
  return v;
}

void fill_h2pe(H2pe* b, const Reduced& r) {
  b->l = double(r.l);
  b->m = double(r.m);
  b->s = double(r.s);
  const double v = double(r.g1) * double(r.g2) * double(r.l - r.k) * double(r.k) / double(r.l - 1);
  const float d = std::trunc(1.5f * static_cast<float>(__joxdSqrt(v) / double(r.l))) + 0.5f;
  const float mode = static_cast<float>(r.mode);
  const float xm = mode + 0.5f, xl = xm - d, xr = xm + d;
  b->xm = xm;
  b->xl = xl;
  b->xr = xr;
  b->ln_mode = ln_factorials_at(r, r.mode);
  const float kl = exp_single(b->ln_mode - ln_factorials_at(r, static_cast<int64_t>(xl)));
  const float kr = exp_single(b->ln_mode - ln_factorials_at(r, static_cast<int64_t>(xr) - 1));
  const double g1 = double(r.g1), k = double(r.k), gk = double(r.g2 - r.k);
  const float ll = static_cast<float>(-__joxdLn((xl + gk) * xl / (g1 + 1 - xl) / (k + 1 - xl)));
  const float lr = static_cast<float>(-__joxdLn((g1 + 1 - xr) * (k + 1 - xr) / xr / (xr + gk)));
  b->lambda_l = ll;
  b->lambda_r = lr;
  b->inv_lambda_l = 1.0f / ll;
  b->inv_lambda_r = 1.0f / lr;
  b->p1 = d + d;
  b->p2 = b->p1 + kl / ll;
  b->p3 = b->p2 + kr / lr;
  b->g1_shift = static_cast<float>(r.g1) + 0.5f - mode;
  b->k_shift = static_cast<float>(r.k) + 0.5f - mode;
  b->g2_shift = xm + static_cast<float>(r.g2 - r.k);
  float up = 1.0f, down = 1.0f;
  for (int64_t j = 0; j < 64; ++j) {
    const int64_t x = r.mode + j, y = r.mode - j;
    up = up * (float(r.g1 - x) * float(r.k - x) / (float(x + r.g2 - r.k + 1) * float(x + 1)));
    down = down * (float(y) * float(r.g2 - r.k + y) / (float(r.g1 + 1 - y) * float(r.k + 1 - y)));
    b->up[j] = up;
    b->down[j] = down;
  }
}

// The ratio f(y)/f(M) against v from the tables and one step at a time past them.
bool explicit_accepts(const H2pe& b, const Reduced& r, int64_t y, float v) {
  const int64_t mode = r.mode;
  if (y < mode) {
    if (mode - y <= 64) return !(v > b.down[mode - y - 1]);
    float ratio = b.down[63];
    for (int64_t x = mode - 64; x > y; --x) {
      ratio = ratio * (float(x) * float(r.g2 - r.k + x) / (float(r.g1 + 1 - x) * float(r.k + 1 - x)));
      if (v > ratio) return false;
    }
    return true;
  }
  if (y > mode) {
    if (y - mode <= 64) return !(v > b.up[y - mode - 1]);
    float ratio = b.up[63];
    for (int64_t x = mode + 64; x < y; ++x) {
      ratio = ratio * (float(r.g1 - x) * float(r.k - x) / (float(x + r.g2 - r.k + 1) * float(x + 1)));
      if (v > ratio) return false;
    }
    return true;
  }
  return true;
}

float phi(float z) { return ((z * 0.33333334f - 0.5f) * z + 1.0f) * z; }
float fourth_over(float z) {
  const float z4 = (z * z) * (z * z);
  return z < 0.0f ? z4 / (1.0f + z) : z4;
}

// Squeeze bounds of ln f(y)/f(M), then the Stirling series.
bool squeeze_accepts(const H2pe& b, const Reduced& r, int64_t yi, float v) {
  const float y = static_cast<float>(yi), mode = static_cast<float>(r.mode);
  const float g1 = static_cast<float>(r.g1), k = static_cast<float>(r.k), gk = static_cast<float>(r.g2 - r.k);
  const float delta = y - mode;
  const float rho = -delta / (1.0f + y);
  const float sigma = delta / (g1 + 1.0f - y);
  const float tau = delta / (k + 1.0f - y);
  const float eps = -delta / (gk + 1.0f + y);
  const float g = (g1 + 1.0f - y) * (k + 1.0f - y) / ((gk + 1.0f + y) * (1.0f + y)) - 1.0f;
  const float dg = g < 0.0f ? 1.0f + g : 1.0f;
  const float gu = g * (1.0f - 0.5f * g + g * g * 0.33333334f);
  const float gl = gu - 0.25f * ((g * g) * (g * g)) / dg;
  const float ub = y * gu + 0.0034f - mode * gl + b.xm * phi(rho) + b.g1_shift * phi(sigma) + b.k_shift * phi(tau) +
                   b.g2_shift * phi(eps);
  const float a = __joxsLn(v);
  if (a > ub) return false;
  const float corr = b.xm * fourth_over(rho) + b.g1_shift * fourth_over(sigma) + b.k_shift * fourth_over(tau) +
                     b.g2_shift * fourth_over(eps);
  if (a < (y + mode) * (gl - gu) - 0.0078f + ub - 0.25f * corr) return true;
  return !(double(a) > b.ln_mode - ln_factorials_at(r, yi));
}

int32_t h2pe_path(JoxStream* stream, int32_t n, int32_t* r, const Reduced& red) {
  JoxChunk* node = block_node(stream);
  H2pe* b = nullptr;
  if (node != nullptr && node->size == kH2peSize && keys_match(node, red)) {
    b = static_cast<H2pe*>(node->data);
  } else {
    void* data = nullptr;
    const int32_t status =
        new_block(stream, node, kH2peSize, &data, [&](void* d) { static_cast<H2pe*>(d)->l = 0; });
    if (status < 0) return status;
    b = static_cast<H2pe*>(data);
    fill_h2pe(b, red);
  }
  if (n < 1) return JOX_RNG_STATUS_OK;
  const CopyForCall copy(stream, b, kH2peSize);
  if (!copy.ready(stream)) return JOX_RNG_STATUS_NO_MEMORY;
  const H2pe& t = *copy.read(b);
  const float umax = static_cast<float>(red.range);
  alignas(32) float buf[2 * kPairs];
  alignas(32) float lu[kPairs];
  alignas(32) float lv[kPairs];
  alignas(32) float ln_v[kPairs];
  int32_t res[kPairs];
  Regions<3, kPairs> g;
  auto region_of = [&t](float raw) {
    const float u = raw * t.p3;
    return u <= t.p1 ? 0 : u <= t.p2 ? 1 : 2;
  };
  RejectionBudget budget;
  int32_t status = JOX_RNG_STATUS_OK;
  for (int32_t done = 0; done < n;) {
    int32_t pairs = 0;
    status = draw_pairs(stream, n - done, buf, g, lu, lv, t.p3, region_of, &pairs);
    if (status < 0) return status;
    Precision<float>::ln(g.end(2) - g.begin(1), lv + g.begin(1), ln_v + g.begin(1));
    for (int32_t j = 0; j < g.end(2); ++j) {
      float x, v;
      if (j < g.end(0)) {
        x = t.xl + lu[j];
        v = lv[j];
      } else if (j < g.end(1)) {
        x = t.xl + t.inv_lambda_l * ln_v[j];
        v = t.lambda_l * lv[j] * (lu[j] - t.p1);
        if (x < 0.0f) {
          res[j] = kRejected;
          continue;
        }
      } else {
        x = t.xr - t.inv_lambda_r * ln_v[j];
        v = t.lambda_r * lv[j] * (lu[j] - t.p2);
        if (x > umax) {
          res[j] = kRejected;
          continue;
        }
      }
      const int32_t y = truncated_or_rejected(x);
      if (y < 0 || y > red.range) {
        res[j] = kRejected;
        continue;
      }
      const bool ok = red.range > kExplicitUpToRange ? squeeze_accepts(t, red, y, v) : explicit_accepts(t, red, y, v);
      res[j] = ok ? y : kRejected;
    }
    const int32_t written = g.gather(pairs, res, r + done, 1);
    done += written;
    if (!budget.spend(pairs, written)) return JOX_RNG_STATUS_NO_RESULT_FROM_STREAM;
  }
  return status;
}

}  // namespace

QOR_API int32_t _joxiRngHypergeometric(int32_t, JoxStream* stream, int32_t n, int32_t* r, int32_t l, int32_t s,
                                       int32_t m) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const DefaultControlRegister control;
  if (!(l >= 1 && m >= 0 && m <= l && s >= 0 && s <= l)) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  ErrorGuard guard(joxHypergeometricErrorCallback, stream);
  const Reduced red = reduce(l, s, m);
  int32_t status = JOX_RNG_STATUS_OK;
  if (red.range == 0) {
    for (int32_t i = 0; i < n; ++i) r[i] = 0;
  } else {
    status = red.mode < kTableBelowMode ? table_path(stream, n, r, red) : h2pe_path(stream, n, r, red);
    if (status < 0) return status;
  }
  for (int32_t i = 0; i < n; ++i) r[i] = map_back(red, r[i]);
  return status;
}
