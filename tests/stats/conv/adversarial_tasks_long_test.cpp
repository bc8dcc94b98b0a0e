// Random tasks with adversarial arguments through the task operations: each
// call's status against an independent model of the argument tests (in their
// order, with the defaults execution fills in), refused calls given operands
// in inaccessible pages (any read or write ends the run), accepted calls
// given operands that end at an inaccessible page, every output against a
// long-double evaluation of the definition and every other place of z
// untouched. A call that runs past its time limit or faults ends the run
// with the call's arguments printed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "qor_conv.h"

namespace {

using C = std::complex<long double>;
static std::mt19937_64 rng;
static long long calls = 0, failures = 0, refused = 0, ran = 0;
// Arguments of the current case, kept in static storage so that the signal handlers can print
// them.
static char desc[4096];

static int64_t rnd(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }
static bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

// A buffer whose last byte is followed by an inaccessible page, and whose
// first byte is preceded by one when `front` is set.
struct Guarded {
  unsigned char* base = nullptr;
  size_t map_bytes = 0;
  unsigned char* map = nullptr;
  // Rounds the size up to whole pages and adds a guard page at each end. For 100 bytes the map has
  // 12288 bytes: with front the data starts at offset 4096, otherwise at 8192 - 100, so that it
  // ends at the upper guard. Unless the size fills whole pages, only the chosen end touches its
  // guard.
  void make(size_t bytes, bool front) {
    const size_t page = 4096;
    const size_t body = (bytes + page - 1) / page * page;
    map_bytes = body + 2 * page;
    map = static_cast<unsigned char*>(mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(map, page, PROT_NONE);
    mprotect(map + page + body, page, PROT_NONE);
    base = front ? map + page : map + page + body - bytes;
  }
  ~Guarded() {
    if (map) munmap(map, map_bytes);
  }
};

// Points into the middle of 64 KiB without access, so small offsets fault in both directions. The
// mapping is made once and shared by all refused calls.
static unsigned char* poison_page() {
  static unsigned char* p = static_cast<unsigned char*>(mmap(nullptr, 1 << 16, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  return p + (1 << 15);
}

// One supported combination of data kind, data precision and internal precision. The last two
// differ for single data computed in double, which needs an extra edit of the task.
struct PairInfo {
  int dataKind, prec, internal;
  bool complex, single;
  int esize() const { return (complex ? 2 : 1) * (single ? 4 : 8); }
};
static const PairInfo kPairs[] = {
    {2, 1, 1, true, true}, {2, 1, 2, true, true}, {2, 2, 2, true, false},
    {1, 1, 1, false, true}, {1, 1, 2, false, true}, {1, 2, 2, false, false},
};

static void put(unsigned char* p, const PairInfo& pi, C v) {
  for (int k = 0; k < (pi.complex ? 2 : 1); ++k) {
    long double part = k ? v.imag() : v.real();
    if (pi.single) { float f = (float)part; memcpy(p + 4 * k, &f, 4); }
    else { double d = (double)part; memcpy(p + 8 * k, &d, 8); }
  }
}
static C get(const unsigned char* p, const PairInfo& pi) {
  long double r[2] = {0, 0};
  for (int k = 0; k < (pi.complex ? 2 : 1); ++k) {
    if (pi.single) { float f; memcpy(&f, p + 4 * k, 4); r[k] = f; }
    else { double d; memcpy(&d, p + 8 * k, 8); r[k] = d; }
  }
  return {r[0], r[1]};
}

// Storage position of logical index i. A negative stride starts from the far end so that positions
// stay at or above 0: n = 4 and s = -2 map i = 0 to 6 and i = 3 to 0.
static int64_t place(int64_t i, int64_t n, int64_t s) { return s >= 0 ? i * s : (n - 1 - i) * -s; }

static int32_t pick_extreme() {
  static const int32_t v[] = {0, -1, INT32_MIN, INT32_MAX, INT32_MAX - 1, 1 << 30, -(1 << 30), INT32_MIN + 1};
  return v[rnd(0, 7)];
}

// Uses write and _exit because stdio and normal exit are not allowed in a signal handler. The exit
// code, 3 here and 4 in on_segv, tells a hang from a fault.
static void on_alarm(int) {
  const char msg[] = "\nHANG: ";
  write(2, msg, sizeof msg - 1);
  write(2, desc, strlen(desc));
  _exit(3);
}
static void on_segv(int) {
  const char msg[] = "\nCRASH: ";
  write(2, msg, sizeof msg - 1);
  write(2, desc, strlen(desc));
  _exit(4);
}

// Counts every failure but prints only the first 39, so a systematic error does not flood the log.
static void report(const char* what) {
  ++failures;
  if (failures < 40) ADD_FAILURE() << what << ": " << desc;
}

// Takes the product of xs + ys over the dimensions, in long double because extreme shapes would
// overflow an integer. Above 2^22 the case is dropped as too costly.
static bool huge_points(const int32_t* xs, const int32_t* ys, int ent) {
  long double p = 1;
  for (int d = 0; d < ent; ++d) p *= (long double)xs[d] + ys[d];
  return p > (1 << 22);
}
// Draws arguments, predicts the status, then builds and runs the task. A refused call is checked
// for its status alone; an accepted one is also compared with a reference sum. The order of the
// random draws determines the cases of a seed, so an added or moved draw changes all that follow.
static void one_case() {
  const bool corr = chance(0.5);
  const int pidx = (int)rnd(0, 5);
  const PairInfo& pi = kPairs[pidx];
  const bool direct = chance(0.5);
  int32_t dims = (int32_t)rnd(1, 3);
  if (chance(0.05)) dims = (int32_t)(chance(0.5) ? rnd(-2, 0) : rnd(4, 9));
  if (chance(0.1) && dims >= 1) dims = 4;
  if (chance(0.1) && dims >= 1) dims = (int32_t)rnd(5, 7);
  // The argument arrays hold seven entries, so loops over them use this clamped count: dims = 9
  // gives 7 and dims = -2 gives 0.
  const int32_t ent = dims < 1 ? 0 : dims > 7 ? 7 : dims;
  int32_t xs[7], ys[7], zs[7], xst[7], yst[7], zst[7], st[7], de[7];
  bool huge_case = chance(0.03) && dims == 1;
  for (int d = 0; d < 7; ++d) {
    xs[d] = (int32_t)rnd(1, dims >= 5 ? 2 : dims >= 3 ? 3 : 6);
    ys[d] = (int32_t)rnd(1, dims >= 5 ? 2 : dims >= 3 ? 3 : 6);
    if (dims == 1 && chance(0.2)) { xs[d] = (int32_t)rnd(1, 700); ys[d] = (int32_t)rnd(1, 700); }
    if (chance(0.03)) xs[d] = pick_extreme();
    if (chance(0.03)) ys[d] = pick_extreme();
    if (huge_case && d == 0) { xs[d] = (int32_t)rnd(1 << 19, 1 << 21); ys[d] = (int32_t)rnd(1, 1 << 21); }
    const int64_t full = corr ? int64_t{xs[d]} + ys[d] - 1 : int64_t{xs[d]} + ys[d] - 1;
    xst[d] = (int32_t)rnd(-3, 3);
    yst[d] = (int32_t)rnd(-3, 3);
    zst[d] = (int32_t)rnd(-3, 3);
    if (huge_case) { xst[d] = 0; yst[d] = 0; }
    if (chance(0.02)) xst[d] = pick_extreme();
    if (chance(0.02)) zst[d] = pick_extreme();
    de[d] = (int32_t)rnd(1, 3);
    if (chance(0.03)) de[d] = pick_extreme();
    // First and last positions of the full result. With sizes 3 and 4, correlation runs from -2 to
    // 3 and convolution from 0 to 5.
    const int64_t lo = corr ? 1 - int64_t{xs[d]} : 0;
    const int64_t hi = corr ? int64_t{ys[d]} - 1 : int64_t{xs[d]} + ys[d] - 2;
    // Reaches one place past either end, so that starts just outside the range are drawn
    // regularly.
    int64_t s = full > 0 ? rnd(lo - 1, hi + 1) : 0;
    if (chance(0.02)) s = pick_extreme();
    st[d] = (int32_t)std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, s));
    // Outputs that fit from this start with this step: hi = 5, start 1 and step 2 give 4 / 2 + 1 =
    // 3, at 1, 3 and 5. Below, one more is sometimes allowed, to overrun the end.
    const int64_t room = de[d] >= 1 && hi >= st[d] ? (hi - st[d]) / de[d] + 1 : 1;
    int64_t nz = rnd(1, std::max<int64_t>(1, std::min<int64_t>(room + (chance(0.1) ? 1 : 0), huge_case ? 4 : 1 << 20)));
    if (chance(0.03)) nz = pick_extreme();
    zs[d] = (int32_t)std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, nz));
  }
  const bool give_xst = chance(0.6), give_yst = chance(0.6), give_zst = chance(0.6);
  const bool give_start = chance(0.6), give_dec = chance(0.5);
  const bool x_null = chance(0.02), y_null = chance(0.02), z_null = chance(0.02);
  int32_t kind = corr ? 2 : 1;
  if (corr && chance(0.1)) kind = (int32_t)rnd(3, 9);  // correlates, start default 0

  // Effective arguments as execution forms them.
  int32_t ex[7], ey[7], ez[7], es[7], ed[7];
  bool default_overflow = false;
  int overflow_status = 0;
  // Default strides are running products of the shape, tested before they are stored in 32 bits.
  // The product after the last dimension is not tested as no stride uses it: (65536, 65536)
  // passes, while a third dimension would need 2^32 and fails.
  auto dense = [&](const int32_t* shape, int32_t* out, int st_status) {
    int64_t step = 1;
    for (int d = 0; d < ent; ++d) {
      if (step > INT32_MAX || step < INT32_MIN) { if (!default_overflow) { default_overflow = true; overflow_status = st_status; } return; }
      out[d] = (int32_t)step;
      step *= shape[d];
    }
  };
  for (int d = 0; d < 7; ++d) { ex[d] = xst[d]; ey[d] = yst[d]; ez[d] = zst[d]; }
  // The operands are filled in the order x, y, z, and the first overflow fixes the status; it
  // outranks every later test, even that of dims.
  if (!give_xst) dense(xs, ex, -2311);
  if (!give_yst && !default_overflow) dense(ys, ey, -2312);
  if (!give_zst && !default_overflow) dense(zs, ez, -2313);
  for (int d = 0; d < 7; ++d) {
    ed[d] = give_dec ? de[d] : 1;
    // Only kind 2 starts at the first correlation shift by default; the other kinds start at 0.
    es[d] = give_start ? st[d] : (kind == 2 ? (int32_t)(1 - (int64_t)xs[d]) : 0);
  }
  // Expected status.
  int expected = 0;
  const bool one = dims == 1;
  const bool nodec_kernel = one && direct && !pi.complex && pi.single && pi.internal == 1 && !give_dec;
  if (default_overflow) expected = overflow_status;
  else if (!one && direct && (dims < 2 || dims > 7)) expected = -2301;
  else if (!one && !direct && (dims < 1 || dims > 7)) expected = -2301;
  else {
    // Tests of start, step and last position for one dimension, in 64 bits so that extreme values
    // cannot wrap. It is called after the sizes are known to be at least 1.
    auto window = [&](int d) -> int {
      const int64_t nx = xs[d], ny = ys[d], nz = zs[d], s = es[d];
      int64_t dec = nodec_kernel ? 1 : ed[d];
      const int64_t lo = corr ? 1 - nx : 0, hi = corr ? ny - 1 : nx + ny - 2;
      if (!direct && !corr && !pi.complex && pi.single && pi.internal == 1 && nx + ny - 1 > INT32_MAX) return -2302;
      if (s < lo || s > hi) return -2302;
      if (dec < 1) return -2303;
      if (s + (nz - 1) * dec > hi) return -2303;
      return 0;
    };
    // In one dimension each operand's pointer and size are tested together, so a bad x size is
    // reported before a null y.
    if (one) {
      if (x_null) expected = -2331;
      else if (xs[0] < 1) expected = -2311;
      else if (y_null) expected = -2332;
      else if (ys[0] < 1) expected = -2312;
      else if (z_null) expected = -2333;
      else if (zs[0] < 1) expected = -2313;
      else if (ez[0] == 0) expected = -2323;
      else expected = window(0);
    } else {
      // In several dimensions all pointers come first. Then each dimension is tested completely,
      // window included, before the next, so a bad start in dimension 0 hides a bad size in
      // dimension 1.
      if (x_null) expected = -2331;
      else if (y_null) expected = -2332;
      else if (z_null) expected = -2333;
      else
        for (int d = 0; d < dims && expected == 0; ++d) {
          if (xs[d] < 1) expected = -2311;
          else if (ys[d] < 1) expected = -2312;
          else if (zs[d] < 1) expected = -2313;
          else if (ez[d] == 0) expected = -2323;
          else expected = window(d);
        }
    }
  }
  // SS convolution 1-D with a full result past 2^31-1: refused with -2302
  // (special rule of the single real FFT kernel) -- only for Fft1D SS conv.
  if (expected == 0 && one && !direct && !pi.complex && pi.single && pi.internal == 1 && !corr &&
      int64_t{xs[0]} + ys[0] - 1 > INT32_MAX)
    expected = -2302;

  // The text must be complete before the first task call, because a handler can interrupt any of
  // them.
  int n = snprintf(desc, sizeof desc, "kind=%d pair=%d direct=%d dims=%d", kind, pidx, direct, dims);
  auto arr = [&](const char* name, const int32_t* a, bool given) {
    if (!given) { n += snprintf(desc + n, sizeof desc - n, " %s=null", name); return; }
    n += snprintf(desc + n, sizeof desc - n, " %s=(", name);
    for (int d = 0; d < ent; ++d) n += snprintf(desc + n, sizeof desc - n, "%d%s", a[d], d + 1 < ent ? "," : "");
    n += snprintf(desc + n, sizeof desc - n, ")");
  };
  arr("xs", xs, true); arr("ys", ys, true); arr("zs", zs, true);
  arr("xst", xst, give_xst); arr("yst", yst, give_yst); arr("zst", zst, give_zst);
  arr("start", st, give_start); arr("dec", de, give_dec);
  n += snprintf(desc + n, sizeof desc - n, " nulls=%d%d%d expected=%d\n", x_null, y_null, z_null, expected);

  JoxConvTask* task = nullptr;
  int32_t r = __joxNewTask(&task, kind, 0, direct ? 1 : (int32_t)rnd(0, 1) * 2, pi.dataKind, pi.prec, dims, xs, ys, zs);
  if (r != 0) { report("new"); return; }
  if (pi.internal != pi.prec) __joxEditTask(task, 9, &pi.internal);
  if (give_start) __joxEditTask(task, 5, st);
  if (give_dec) __joxEditTask(task, 6, de);
  // An early commit must not change the outcome: the expected status is the same with and without
  // it.
  if (chance(0.2)) __joxCommitTask(task);
  JoxConvTask* copy = nullptr;
  if (chance(0.3)) {
    __joxCopyTask(&copy, task);
    // After the swap the run uses the copy, and half the time the source is deleted first, so a
    // copy that still depended on its source would show up here.
    std::swap(copy, task);
    if (chance(0.5)) __joxDeleteTask(&copy);
  }

  // Operands.
  int64_t ext[3] = {1, 1, 1};
  bool too_big = false;
  const int32_t* shp[3] = {xs, ys, zs};
  const int32_t* sdd[3] = {ex, ey, ez};
  if (expected == 0) {
    for (int o = 0; o < 3; ++o) {
      int64_t e = 1;
      for (int d = 0; d < ent; ++d) {
        // An operand spans 1 plus the sum of (size - 1) * |stride| elements: size 4 with stride -2
        // needs 7.
        const int64_t s = sdd[o][d] < 0 ? -int64_t{sdd[o][d]} : sdd[o][d];
        e += (int64_t{shp[o][d]} - 1) * s;
      }
      if (e > (1 << 24)) too_big = true;
      ext[o] = e;
    }
  }
  if (expected == 0 && huge_points(xs, ys, ent)) too_big = true;
  // Dropped cases count neither as refused nor as run.
  if (too_big) { __joxDeleteTask(&task); __joxDeleteTask(&copy); return; }
  ++calls;
  const int es_ = pi.esize();
  if (expected != 0 || chance(0.0)) {
    // No operand may be touched before the arguments are accepted: an access to this page faults
    // and ends in on_segv.
    unsigned char* p = poison_page();
    r = __joxExec(task, x_null ? nullptr : p, give_xst ? xst : nullptr, y_null ? nullptr : p,
                  give_yst ? yst : nullptr, z_null ? nullptr : p, give_zst ? zst : nullptr);
    ++refused;
    if (r != expected) {
      char m[64];
      snprintf(m, sizeof m, "status %d", r);
      report(m);
    }
    // The status kept in the task must equal the one returned.
    if (__joxccGetStatus(task) != r) report("stored status");
    __joxDeleteTask(&task); __joxDeleteTask(&copy);
    return;
  }
  ++ran;
  Guarded gx, gy, gz;
  const bool front = chance(0.5);
  gx.make(ext[0] * es_, front); gy.make(ext[1] * es_, front); gz.make(ext[2] * es_, front);
  // Values: small integers, some specials.
  std::vector<C> xv(ext[0]), yv(ext[1]);
  // A fifth of the cases mix in NaN and infinities; the rest hold small integers, for which direct
  // sums have exact expected values.
  const bool specials = chance(0.2);
  auto value = [&]() -> C {
    if (specials && chance(0.05)) {
      const long double sp[] = {NAN, INFINITY, -INFINITY};
      return {sp[rnd(0, 2)], pi.complex ? (long double)rnd(-3, 3) : 0};
    }
    return {(long double)rnd(-4, 4), pi.complex ? (long double)rnd(-4, 4) : 0};
  };
  for (int64_t i = 0; i < ext[0]; ++i) { xv[i] = value(); put(gx.base + i * es_, pi, xv[i]); }
  for (int64_t i = 0; i < ext[1]; ++i) { yv[i] = value(); put(gy.base + i * es_, pi, yv[i]); }
  // A known fill and a snapshot make writes into the gaps between strided outputs visible.
  memset(gz.base, 0x7b, ext[2] * es_);
  std::vector<unsigned char> zbefore(gz.base, gz.base + ext[2] * es_);

  r = __joxExec(task, gx.base, give_xst ? xst : nullptr, gy.base, give_yst ? yst : nullptr, gz.base,
                give_zst ? zst : nullptr);
  if (r != 0) {
    char m[64];
    snprintf(m, sizeof m, "status %d on valid call", r);
    if (!(r == -2001 && (huge_points(xs, ys, ent) ))) report(m);
    __joxDeleteTask(&task); __joxDeleteTask(&copy);
    return;
  }
  // Reference, logical order, last store wins.
  std::map<int64_t, std::pair<C, long double>> want;  // value and magnitude sum
  int64_t zidx[7] = {};
  int64_t total = 1;
  for (int d = 0; d < ent; ++d) total *= zs[d];
  int64_t terms_limit = 0;
  for (int64_t t = 0; t < total; ++t) {
    int64_t rem = t;
    // Splits t into indices with dimension 0 fastest: for zs = (2, 3), t = 3 gives (1, 1).
    for (int d = 0; d < ent; ++d) { zidx[d] = rem % zs[d]; rem /= zs[d]; }
    int64_t pos[7];
    int64_t zoff = 0;
    for (int d = 0; d < ent; ++d) { pos[d] = es[d] + zidx[d] * ed[d]; zoff += place(zidx[d], zs[d], ez[d]); }
    // j ranges
    int64_t jlo[7], jhi[7], cnt = 1;
    for (int d = 0; d < ent; ++d) {
      // Limits j so that both x[j] and y[pos - j] exist. Sizes 4 and 3 at position 4 leave j = 2
      // and 3.
      if (!corr) { jlo[d] = std::max<int64_t>(0, pos[d] - (ys[d] - 1)); jhi[d] = std::min<int64_t>(xs[d] - 1, pos[d]); }
      else { jlo[d] = std::max<int64_t>(0, -pos[d]); jhi[d] = std::min<int64_t>(xs[d] - 1, ys[d] - 1 - pos[d]); }
      cnt *= std::max<int64_t>(0, jhi[d] - jlo[d] + 1);
    }
    C sum = 0; long double mag = 0;
    terms_limit += cnt;
    // Past 50 million terms the reference is abandoned, and the call has been checked for its
    // status only.
    if (terms_limit > 50000000) { __joxDeleteTask(&task); __joxDeleteTask(&copy); return; }
    if (cnt > 0) {
      int64_t j[7];
      for (int d = 0; d < ent; ++d) j[d] = jlo[d];
      for (;;) {
        int64_t xo = 0, yo = 0;
        for (int d = 0; d < ent; ++d) {
          xo += place(j[d], xs[d], ex[d]);
          const int64_t yi = corr ? pos[d] + j[d] : pos[d] - j[d];
          yo += place(yi, ys[d], ey[d]);
        }
        const C a = xv[xo], b = yv[yo];
        C p;
        // Written out because the library's complex product may turn NaN parts back into
        // infinities, which plain multiply and add does not do.
        if (pi.complex) p = C(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
        else p = C(a.real() * b.real(), 0);
        sum = C(sum.real() + p.real(), sum.imag() + p.imag());
        // Sums the absolute partial products; this bounds both parts of the result and scales the
        // tolerances below.
        mag += std::fabs(a.real()) * std::fabs(b.real()) + std::fabs(a.imag()) * std::fabs(b.imag()) +
               std::fabs(a.real()) * std::fabs(b.imag()) + std::fabs(a.imag()) * std::fabs(b.real());
        int d = 0;
        // Steps j like an odometer: a dimension past its end returns to its start and carries into
        // the next. A carry out of the last one ends the sum.
        for (; d < ent; ++d) { if (++j[d] <= jhi[d]) break; j[d] = jlo[d]; }
        if (d == ent) break;
      }
    }
    want[zoff] = {sum, mag};
  }
  const bool fft = !direct;
  long double xl1 = 0, ymax = 0;
  long double xmax = 0;
  for (auto& v : xv) xmax = std::max(xmax, std::abs(v));
  // Largest magnitude times element count, an upper bound for the sum of the magnitudes of x.
  xl1 = xmax;
  for (int d = 0; d < ent; ++d) xl1 *= xs[d];
  for (auto& v : yv) ymax = std::max(ymax, std::abs(v));
  const long double tol_unit = (pi.single && pi.internal == 1) ? 4e-6L : (pi.single ? 1e-6L : 1e-13L);
  for (int64_t i = 0; i < ext[2]; ++i) {
    auto it = want.find(i);
    // Fewer places than outputs means that some outputs share a place, and then no value is
    // compared.
    if ((int64_t)want.size() < total) break;  // coinciding output places
    if (it == want.end()) {
      if (memcmp(gz.base + i * es_, zbefore.data() + i * es_, es_) != 0) { report("wrote outside output"); break; }
      continue;
    }
    const C got = get(gz.base + i * es_, pi);
    const C w = it->second.first;
    const long double mag = it->second.second;
    bool ok = true;
    for (int k = 0; k < (pi.complex ? 2 : 1); ++k) {
      const long double g = k ? got.imag() : got.real();
      const long double e = k ? w.imag() : w.real();
      // An expected NaN must appear as NaN for either method.
      if (std::isnan(e)) { if (!std::isnan(g)) ok = false; continue; }
      // Direct sums must give the same signed infinity; a transform may give NaN instead.
      if (std::isinf(e)) { if (!(fft && std::isnan(g)) && g != e) ok = false; continue; }
      // A transform mixes all inputs, so one special value can spoil outputs that do not depend on
      // it. Direct sums get no such allowance.
      if (std::isnan(g) || std::isinf(g)) { if (!(fft && (specials))) ok = false; continue; }
      // Direct sums of small integers are exact while they stay below 2^24
      // (single arithmetic) or 2^53; the FFT's error grows with the
      // operands' norms and the logarithm of the length.
      const long double direct_tol = pi.internal == 1 && mag >= 0x1p24L ? 0x1p-22L * mag : 0;
      const long double tol = fft ? tol_unit * 64 * (mag + xl1 * ymax + 1) * std::log2((long double)(ext[0] + ext[1] + 2)) : direct_tol;
      if (std::fabs(g - e) > tol) ok = false;
    }
    if (!ok) {
      char m[200];
      snprintf(m, sizeof m, "value at %lld got (%.20Lg,%.20Lg) want (%.20Lg,%.20Lg)", (long long)i, got.real(), got.imag(), w.real(), w.imag());
      report(m);
      // One report per case is enough, as the arguments are the same for all its outputs.
      break;
    }
  }
  __joxDeleteTask(&task);
  __joxDeleteTask(&copy);
}

}  // namespace

TEST(ConvAdversarialTasks, RandomArgumentsGiveTheModelledStatusAndTheDefinition) {
  signal(SIGALRM, on_alarm);
  signal(SIGSEGV, on_segv);
  signal(SIGBUS, on_segv);
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    // Each seed restarts the generator, so its 4000 cases do not depend on the seeds before it.
    rng.seed(seed);
    for (int i = 0; i < 4000; ++i) {
      // Rearmed for each case, so the limit of 60 seconds applies to one case and not to the whole
      // run.
      alarm(60);
      one_case();
    }
  }
  // Cancels the pending alarm before the default action is restored, since that action would kill
  // the process.
  alarm(0);
  signal(SIGALRM, SIG_DFL);
  signal(SIGSEGV, SIG_DFL);
  signal(SIGBUS, SIG_DFL);
  // Both counts must be positive, or the generator never reached one of the two branches and the
  // test proved nothing about it.
  EXPECT_GT(refused, 0);
  EXPECT_GT(ran, 0);
  EXPECT_EQ(failures, 0);
}
