// Robust covariance by the translated-biweight S-estimator, both precisions.
//
// The start is a reweighted orthogonalized pairwise estimate built on
// tau-scales: medians and median absolute deviations of the variables; a
// tau-scale of each; the covariance of every pair of standardized variables
// from the tau-scales of their sum and difference; the eigenvectors of that
// matrix; the standardized projections on them, summed in squares into a
// squared distance per observation; then the plain mean and covariance of
// the observations below a chi-square threshold relative to the median
// squared distance.
//
// The iteration then gives every observation a weight from its Mahalanobis
// distance, rescaled so that the h-th smallest matches a chi reference,
// through the weight function of the fitted constants M and c (1 below M, a
// biweight descent over [M, M + c], 0 beyond), and takes the weighted mean
// and p * sum w (x - m)(x - m)' / sum w d^2 as the next estimate, until the
// weights settle or the iteration limit is reached.
//
// Medians, order statistics, moments and distances come from the exported
// estimators, called on private tasks with the caller's threading table.
// The double twin keeps all arithmetic in double; the single twin works in
// float with its reciprocals, roots and weight squares in double.
#include <cstdint>
#include <cstring>

#include "stats/ss/estimator_frame.h"
#include "stats/ss/estimators.h"
#include "stats/ss/robust_constants.h"

namespace qor_ss {
namespace {

constexpr int64_t kMethodRobust = 0x8;
constexpr int64_t kDistanceBytes = 10000000;
constexpr int64_t kFallbackBlock = 2048;
constexpr int64_t kSmallProblem = 10000;

template <typename Real>
struct RobustRoutines;
template <>
struct RobustRoutines<double> : EstimatorCalls<double> {
  // The start's per-thread areas of 3n reals stay within 10 MB.
  static constexpr int64_t kStartBudget = 1250000;
  static double recip(double x) { return 1.0 / x; }
  static double biweight(double u2) { return (1.0 - u2) * (1.0 - u2); }
  static double chi2(int64_t p, double u) { return __joxdChi2ICDF(static_cast<double>(p), u); }
  static double root(double x) { return __joxdSqrt(x); }
  // s * sqrt(S / n)
  static double tau(double s, double S, double n, bool) { return s * __joxdSqrt(S / n); }
  static void eigen(const int64_t* p, double* packed, double* values, double* vectors,
                    double* work, const int64_t* lwork, int64_t* iwork, const int64_t* liwork,
                    int64_t* info) {
    qor_lapack_dspevd("V", "L", p, packed, values, vectors, p, work, lwork, iwork, liwork, info, 1, 1);
  }
  static double threshold(int64_t p, double median) {
    return median * chi2(p, 0.9) / chi2(p, 0.5);
  }
  // h = floor((n + p + 1) / 2) and q = sqrt(chi2_p(h / (n + 1))).
  static int64_t h_index(int64_t p, int64_t n) {
    return static_cast<int64_t>(static_cast<double>(p + n + 1) * 0.5);
  }
  static double reference(int64_t p, int64_t n, int64_t h) {
    return __joxdSqrt(chi2(p, static_cast<double>(h) / static_cast<double>(n + 1)));
  }
  static double square_sum_term(double w, double d) { return w * (d * d); }
  static double cap(int64_t p, int64_t n) {
    return (static_cast<double>(n - p) * 0.5) / static_cast<double>(n);
  }
};
template <>
struct RobustRoutines<float> : EstimatorCalls<float> {
  static constexpr int64_t kStartBudget = 2500000;
  static float recip(float x) { return static_cast<float>(1.0 / static_cast<double>(x)); }
  static float biweight(float u2) {
    const double v = 1.0 - static_cast<double>(u2);
    return static_cast<float>(v * v);
  }
  static float chi2(int64_t p, double u) {
    return static_cast<float>(__joxdChi2ICDF(static_cast<double>(p), u));
  }
  static float root(float x) { return static_cast<float>(__joxdSqrt(static_cast<double>(x))); }
  // s * sqrt(Q / n), Q / n in float (or Q times the float 1/n), the root and
  // the product in double.
  static float tau(float s, float Q, float n, bool byReciprocal) {
    const float mean = byReciprocal ? Q * (1.0f / n) : Q / n;
    return static_cast<float>(static_cast<double>(s) * __joxdSqrt(static_cast<double>(mean)));
  }
  static void eigen(const int64_t* p, float* packed, float* values, float* vectors, float* work,
                    const int64_t* lwork, int64_t* iwork, const int64_t* liwork, int64_t* info) {
    qor_lapack_sspevd("V", "L", p, packed, values, vectors, p, work, lwork, iwork, liwork, info, 1, 1);
  }
  static float threshold(int64_t p, float median) {
    return chi2(p, static_cast<double>(0.9f)) * median / chi2(p, 0.5);
  }
  static int64_t h_index(int64_t p, int64_t n) {
    return static_cast<int64_t>(static_cast<float>(n + p + 1) * 0.5f);
  }
  static float reference(int64_t p, int64_t n, int64_t h) {
    const float u = static_cast<float>(h) / static_cast<float>(n + 1);
    return root(chi2(p, static_cast<double>(u)));
  }
  static float square_sum_term(float w, float d) { return (w * d) * d; }
  static float cap(int64_t p, int64_t n) {
    return (static_cast<float>(n) - static_cast<float>(p)) * 0.5f / static_cast<float>(n);
  }
};

// Medians (order 0.5) of `dimension` variable-major columns of n values.
template <typename Real>
int32_t medians(int64_t dimension, int64_t n, const Real* columns, int64_t storage, Real* out,
                uint32_t width, const ThreadingServiceTable* threading) {
  PrivateTask priv(width, OrderRoutines<Real>::kPrecision);
  priv.set_data(dimension, n, columns, storage);
  const Real half = Real(0.5);
  JoxSSTask* task = priv.get();
  task->quantOrderCount = priv.integer(0, 1);
  task->quantOrders = &half;
  task->estQuantiles = out;
  return RobustRoutines<Real>::quantiles(task, kEstimateQuantiles, kMethodRawSums, threading);
}

// Median absolute deviation of y about m, through the buffer `deviations`.
template <typename Real>
int32_t mad(int64_t n, const Real* y, int64_t step, Real m, Real* deviations, Real* out,
            uint32_t width, const ThreadingServiceTable* threading) {
  for (int64_t l = 0; l < n; ++l) {
    const Real e = load(y + l * step) - m;
    deviations[l] = e < 0 ? -e : e;
  }
  return medians<Real>(1, n, deviations, kVariableMajor, out, width, threading);
}

constexpr double kLocationTuning = 4.5;
constexpr double kScaleTuning = 3.0;

// The tau location mu and scale sum S of n values y (stride `step`) with
// median m and median absolute deviation s.
template <typename Real>
void tau_sums(int64_t n, const Real* y, int64_t step, Real m, Real s, Real* mu, Real* S) {
  using R = RobustRoutines<Real>;
  const Real c1 = Real(kLocationTuning), c2 = Real(kScaleTuning);
  const Real g = s > 0 ? R::recip(s) : Real(0);
  Real vs = 0, vys = 0;
  for (int64_t l = 0; l < n; ++l) {
    const Real v = load(y + l * step);
    Real u = (v - m) * g / c1;
    if (u < 0) u = -u;
    if (u <= 1) {
      const Real w = R::biweight(u * u);
      vs = vs + w;
      vys = vys + w * v;
    }
  }
  const Real location = vys / vs;
  Real sum = 0;
  for (int64_t l = 0; l < n; ++l) {
    const Real r = (load(y + l * step) - location) * g;
    const Real ratio = r / c2;
    sum = sum + (((ratio < 0 ? -ratio : ratio) <= 1) ? r * r : c2 * c2);
  }
  *mu = location;
  *S = sum;
}

// The run context of the start's bodies.
template <typename Real>
struct StartContext {
  int64_t p;
  int64_t n;
  const Real* x;
  ObservationLayout layout;
  const Real* mads;
  const Real* meds;
  Real* inverseScales;
  Real* areas;  // 3n reals per thread
  const Real* Z;
  int64_t row;
  Real* R;  // packed lower triangle by columns
  const ThreadingServiceTable* threading;
  uint32_t width;
  RunStatus status;
};

inline int64_t packed_lower(int64_t p, int64_t r, int64_t c) { return r + c * (2 * p - c - 1) / 2; }

template <typename Real>
void tau_scale_worker(int64_t j, int64_t, int64_t, void* context) {
  auto* c = static_cast<StartContext<Real>*>(context);
  const Real s = c->mads[j];
  Real mu, S;
  tau_sums<Real>(c->n, c->x + c->layout.at(0, j), c->layout.observationStep, c->meds[j], s, &mu, &S);
  const Real sigma = RobustRoutines<Real>::tau(s, S, static_cast<Real>(c->n), false);
  c->inverseScales[j] = sigma > 0 ? RobustRoutines<Real>::recip(sigma) : Real(0);
}

template <typename Real>
void pair_worker(int64_t k, int64_t t, int64_t, void* context) {
  auto* c = static_cast<StartContext<Real>*>(context);
  const int64_t n = c->n, i = c->row, j = i + 1 + k;
  Real* u = c->areas + 3 * n * t;
  Real* v = u + n;
  Real* dev = v + n;
  const Real ai = c->inverseScales[i], aj = c->inverseScales[j];
  for (int64_t l = 0; l < n; ++l) {
    const Real xi = ai * load(c->x + c->layout.at(l, i));
    const Real xj = aj * load(c->x + c->layout.at(l, j));
    u[l] = xi + xj;
    v[l] = xi - xj;
  }
  Real med[2], su, sv;
  int32_t s = medians<Real>(2, n, u, kVariableMajor, med, c->width, c->threading);
  if (s == 0) s = mad<Real>(n, u, 1, med[0], dev, &su, c->width, c->threading);
  if (s == 0) s = mad<Real>(n, v, 1, med[1], dev, &sv, c->width, c->threading);
  if (s < 0) {
    c->status.fail(s);
    return;
  }
  Real mu, Su, Sv;
  tau_sums<Real>(n, u, 1, med[0], su, &mu, &Su);
  tau_sums<Real>(n, v, 1, med[1], sv, &mu, &Sv);
  c->R[packed_lower(c->p, j, i)] = ((su * su * Su - sv * sv * Sv) / static_cast<Real>(n)) * Real(0.25);
}

template <typename Real>
void projection_worker(int64_t, int64_t t, int64_t T, void* context) {
  auto* c = static_cast<StartContext<Real>*>(context);
  const int64_t n = c->n, p = c->p, share = p / T;
  const int64_t first = t * share, end = t == T - 1 ? p : first + share;
  Real* z = c->areas + 3 * n * t;
  Real* acc = z + n;
  Real* dev = acc + n;
  for (int64_t k = first; k < end; ++k) {
    const Real* e = c->Z + k * p;
    for (int64_t l = 0; l < n; ++l) {
      Real sum = 0;
      for (int64_t j = 0; j < p; ++j) sum = sum + e[j] * load(c->x + c->layout.at(l, j));
      z[l] = sum;
    }
    Real m, s;
    int32_t st = medians<Real>(1, n, z, kVariableMajor, &m, c->width, c->threading);
    if (st == 0) st = mad<Real>(n, z, 1, m, dev, &s, c->width, c->threading);
    if (st < 0) {
      c->status.fail(st);
      return;
    }
    Real mu, S;
    tau_sums<Real>(n, z, 1, m, s, &mu, &S);
    const Real sigma = RobustRoutines<Real>::tau(s, S, static_cast<Real>(n), true);
    const Real f = sigma > 0 ? RobustRoutines<Real>::recip(sigma) : Real(0);
    for (int64_t l = 0; l < n; ++l) {
      const Real r = (z[l] - mu) * f;
      acc[l] = acc[l] + r * r;
    }
  }
}

// Weighted mean into `mean` and covariance into V (full) through the engine;
// gives back the weight sums W and W2 the engine leaves.
template <typename Real>
int32_t weighted_moments(int64_t p, int64_t n, const Real* x, int64_t storage, const Real* w,
                         Real* mean, Real* V, uint32_t width, const ThreadingServiceTable* threading,
                         Real* W, Real* W2) {
  PrivateTask priv(width, OrderRoutines<Real>::kPrecision);
  priv.set_data(p, n, x, storage);
  JoxSSTask* task = priv.get();
  Real sums[2] = {0, 0};
  task->weights = w;
  task->weightSums = sums;
  task->estMean = mean;
  task->covStorage = priv.integer(0, 0);
  task->estCov = V;
  const int32_t s = RobustRoutines<Real>::basic(task, kEstimateCovariance, kMethodRawSums, threading);
  *W = sums[0];
  *W2 = sums[1];
  return s;
}

// Whether the weighted covariance of weight sums W and W2 exists: the engine
// divides the scatter by W - W2/W, which is 0 when a single observation
// keeps a weight (and when the others' weights are lost beside its own).
// Its covariance would then be 0/0 in every element.
template <typename Real>
bool covariance_exists(Real W, Real W2) {
  return W - W2 / W > Real(0);
}

// The initial estimate: the robust mean into `mean`, the covariance into V.
template <typename Real>
int32_t initial_estimate(int64_t p, int64_t n, int64_t storage, const Real* x, Real* mean, Real* V,
                         uint32_t width, const ThreadingServiceTable* threading) {
  using R = RobustRoutines<Real>;
  const int64_t offered = offered_threads(threading);
  const int64_t cap = n > R::kStartBudget / 3 ? 1 : R::kStartBudget / (3 * n);
  const int64_t T = offered < cap ? offered : (cap < 1 ? 1 : cap);

  uint64_t pp, area;
  if (__builtin_mul_overflow(static_cast<uint64_t>(p), static_cast<uint64_t>(p), &pp) ||
      __builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(3 * T), &area))
    return JOX_SS_ERROR_MEMORY;
  const int64_t lwork = p * p + 6 * p + 1;
  Real *packed = nullptr, *mads = nullptr, *meds = nullptr, *scales = nullptr, *work = nullptr,
       *values = nullptr, *Z = nullptr, *areas = nullptr;
  Workspace block;
  if (!carve(block, work_piece(packed, pp / 2 + static_cast<uint64_t>(p)), work_piece(mads, p),
             work_piece(meds, p), work_piece(scales, p),
             work_piece(work, pp + 6 * static_cast<uint64_t>(p) + 1), work_piece(values, p),
             work_piece(Z, pp), work_piece(areas, area)))
    return JOX_SS_ERROR_MEMORY;
  const ObservationLayout layout = ObservationLayout::make(storage == kVariableMajor, p, n);

  if (int32_t s = medians<Real>(p, n, x, storage, meds, width, threading); s < 0) return s;
  Real* deviations = areas + 2 * n;
  for (int64_t j = 0; j < p; ++j) {
    const int32_t s = mad<Real>(n, x + layout.at(0, j), layout.observationStep, meds[j], deviations,
                                mads + j, width, threading);
    if (s < 0) return s;
  }

  StartContext<Real> c{p, n, x, layout, mads, meds, scales, areas, Z, 0, packed, threading, width, {}};
  parallel_loop(threading, p, T, &c, &tau_scale_worker<Real>);
  for (int64_t i = 0; i + 1 < p; ++i) {
    packed[packed_lower(p, i, i)] = 1;
    c.row = i;
    parallel_loop(threading, p - i - 1, T, &c, &pair_worker<Real>);
    if (const int32_t s = c.status.value(); s != 0) return s;
  }
  packed[packed_lower(p, p - 1, p - 1)] = 1;

  {
    const int64_t liwork = 5 * p + 3;
    Workspace integers;
    if (!integers.take(static_cast<uint64_t>(liwork), sizeof(int64_t))) return JOX_SS_ERROR_MEMORY;
    int64_t info = 0;
    R::eigen(&p, packed, values, Z, work, &lwork, integers.as<int64_t>(), &liwork, &info);
    if (info != 0) return JOX_SS_ERROR_EIGEN;
  }

  for (int64_t t = 0; t < T; ++t) std::memset(areas + 3 * n * t + n, 0, sizeof(Real) * n);
  for (int64_t k = 0; k < p; ++k)
    for (int64_t j = 0; j < p; ++j) Z[k * p + j] = Z[k * p + j] * scales[j];
  run_on_threads(threading, T, &c, &projection_worker<Real>);
  if (const int32_t s = c.status.value(); s < 0) return s;
  Real* D = areas + n;
  for (int64_t t = 1; t < T; ++t)
    for (int64_t l = 0; l < n; ++l) D[l] = D[l] + areas[3 * n * t + n + l];

  if (int32_t s = medians<Real>(1, n, D, kVariableMajor, meds, width, threading); s < 0) return s;
  const Real limit = R::threshold(p, meds[0]);
  int64_t kept = 0;
  for (int64_t l = 0; l < n; ++l) {
    const bool keep = D[l] < limit;
    D[l] = keep ? Real(1) : Real(0);
    kept += keep;
  }
  // With nothing kept the weighted moments would divide by a zero weight sum.
  if (kept == 0) return JOX_SS_ERROR_SUBSET;
  Real W, W2;
  if (int32_t s = weighted_moments<Real>(p, n, x, storage, D, mean, V, width, threading, &W, &W2); s < 0)
    return s;
  if (!covariance_exists(W, W2)) return JOX_SS_ERROR_SUBSET;
  const Real scale = (W - W2 / W) / W;
  for (int64_t e = 0; e < p * p; ++e) V[e] = V[e] * scale;
  return JOX_SS_OK;
}

// The run context of the distance bodies.
template <typename Real>
struct DistanceContext {
  int64_t p;
  int64_t n;
  const Real* x;
  int64_t storage;
  const Real* mean;
  const Real* inverse;
  Real* scratch;
  Real* distances;
  const ThreadingServiceTable* threading;
  uint32_t width;
  RunStatus status;
};

template <typename Real>
void distance_worker(int64_t, int64_t t, int64_t T, void* context) {
  auto* c = static_cast<DistanceContext<Real>*>(context);
  const int64_t n = c->n;
  int64_t chunk = n / T, active = T;
  if (n % T != 0) {
    ++chunk;
    active = n / chunk + 1;
  }
  if (t >= active) return;
  const int64_t begin = t * chunk;
  const int64_t end = n - begin < chunk ? n : begin + chunk;
  const int64_t share = kDistanceBytes / active / static_cast<int64_t>(sizeof(Real));
  int64_t B = share / c->p / 2;
  const bool blocked = B >= 1;
  if (!blocked) B = kFallbackBlock;

  PrivateTask priv(c->width, OrderRoutines<Real>::kPrecision);
  priv.set_data(c->p, n, c->x, c->storage);
  JoxSSTask* task = priv.get();
  task->mahMean = c->mean;
  task->mahInvCov = c->inverse;
  task->mahFirst = &priv.integers[0];
  task->mahEnd = &priv.integers[1];
  if (blocked) {
    task->mahWork = c->scratch + share * t;
    task->mahWorkSize = priv.integer(2, share);
  }
  for (int64_t first = begin; first < end; first += B) {
    const int64_t last = end - first < B ? end : first + B;
    priv.integers[0] = first;
    priv.integers[1] = last;
    task->mahDistances = c->distances + first;
    const int32_t s = RobustRoutines<Real>::distance(task, kEstimateMahalanobis, kMethodRawSums, c->threading);
    if (s < 0) {
      c->status.fail(s);
      return;
    }
  }
}

template <typename Real>
struct IterationInput {
  Real epsilon;
  int64_t limit;
  Real M, c;
  int64_t threads;  // of the distance run
  Real* scratch;
  Real* d;
  Real* sorted;
  Real* previous;
  Real* w;
};

// The weight of a scaled distance; 0 for one that is not a number.
template <typename Real>
Real biweight_weight(Real d, Real M, Real c) {
  if (d < M) return Real(1);
  if (c > 0 && d <= M + c) {
    const Real u = (d - M) / c;
    return RobustRoutines<Real>::biweight(u * u);
  }
  return Real(0);
}

template <typename Real>
int32_t iterate(int64_t p, int64_t n, int64_t storage, const Real* x, Real* V, Real* mean,
                const IterationInput<Real>& in, uint32_t width, const ThreadingServiceTable* threading) {
  using R = RobustRoutines<Real>;
  const int64_t h = R::h_index(p, n);
  const Real q = R::reference(p, n, h);
  const Real eps2 = in.epsilon * in.epsilon;
  Real change = eps2 + eps2;
  for (int64_t i = 0; i < n; ++i) in.w[i] = 1;

  PrivateTask order(width, OrderRoutines<Real>::kPrecision);
  order.set_data(1, n, in.d, storage);
  JoxSSTask* ot = order.get();
  ot->orderStatsStorage = order.integer(0, kVariableMajor);
  ot->estOrderStats = in.sorted;

  DistanceContext<Real> dc{p, n, x, storage, mean, V, in.scratch, in.d, threading, width, {}};
  for (int64_t it = 0; it < in.limit && eps2 < change; ++it) {
    std::memcpy(in.previous, in.w, sizeof(Real) * n);
    if (int32_t s = R::rank(p, V); s < 0) return s;
    if (int32_t s = R::invert(p, V); s < 0) return s;
    run_on_threads(threading, in.threads, &dc, &distance_worker<Real>);
    if (const int32_t s = dc.status.value(); s < 0) return s;
    if (int32_t s = R::quantiles(ot, kEstimateOrderStats, kMethodRawSums, threading); s < 0) return s;
    const Real k = q / in.sorted[h - 1];
    Real S0 = 0, S2 = 0;
    for (int64_t i = 0; i < n; ++i) {
      const Real d = in.d[i] * k;
      in.d[i] = d;
      const Real w = biweight_weight<Real>(d, in.M, in.c);
      in.w[i] = w;
      S0 = S0 + w;
      S2 = S2 + R::square_sum_term(w, d);
    }
    // No weight, or no weighted spread, leaves no estimate to scale.
    if (!(S0 > 0) || !(S2 > 0)) return JOX_SS_ERROR_SUBSET;
    Real W, W2;
    if (int32_t s = weighted_moments<Real>(p, n, x, storage, in.w, mean, V, width, threading, &W, &W2); s < 0)
      return s;
    if (!covariance_exists(W, W2)) return JOX_SS_ERROR_SUBSET;
    const Real scale = static_cast<Real>(p) * (W - W2 / W) / S2;
    for (int64_t e = 0; e < p * p; ++e) V[e] = V[e] * scale;
    Real delta = 0;
    for (int64_t i = 0; i < n; ++i) {
      const Real e = in.w[i] - in.previous[i];
      delta = delta + e * e;
    }
    change = delta;
  }
  return JOX_SS_OK;
}

template <typename Real>
int32_t robust_driver(int64_t p, int64_t n, int64_t storage, const Real* x, int64_t covStorage,
                      Real* cov, Real* mean, int64_t paramCount, const Real* params, uint32_t width,
                      const ThreadingServiceTable* threading) {
  using R = RobustRoutines<Real>;
  const Real cap = R::cap(p, n);
  Real breakdown = cap, alpha = Real(0.001);
  IterationInput<Real> in{};
  in.epsilon = Real(0.001);
  in.limit = 100;
  if (paramCount == 4 && params != nullptr) {
    const Real b = load(params), a = load(params + 1), e = load(params + 2);
    breakdown = cap < b ? cap : b;
    if (a > 0 && a < 1) alpha = a;
    if (e > 0) in.epsilon = e;
    const int64_t limit = parameter_to_integer(static_cast<double>(load(params + 3)));
    in.limit = limit < 0 ? 100 : limit;
  }
  const int64_t offered = offered_threads(threading);
  in.threads = p * n < kSmallProblem ? 1 : offered;

  uint64_t pp;
  if (__builtin_mul_overflow(static_cast<uint64_t>(p), static_cast<uint64_t>(p), &pp))
    return JOX_SS_ERROR_MEMORY;
  WorkspaceCarver carver;
  const uint64_t scratchAt = carver.add(kDistanceBytes, 1);
  const uint64_t dAt = carver.add(n, sizeof(Real));
  const uint64_t sortedAt = carver.add(n, sizeof(Real));
  const uint64_t previousAt = carver.add(n, sizeof(Real));
  const uint64_t wAt = carver.add(n, sizeof(Real));
  const uint64_t VAt = carver.add(covStorage == 0 ? 0 : pp, sizeof(Real));
  Workspace block;
  if (!carver.obtain(block)) return JOX_SS_ERROR_MEMORY;
  in.scratch = piece<Real>(block, scratchAt);
  in.d = piece<Real>(block, dAt);
  in.sorted = piece<Real>(block, sortedAt);
  in.previous = piece<Real>(block, previousAt);
  in.w = piece<Real>(block, wAt);
  Real* V = covStorage == 0 ? cov : piece<Real>(block, VAt);

  const BiweightFit<Real> fit = biweight_fit(p, breakdown, alpha);
  in.M = fit.M;
  in.c = fit.c;

  if (int32_t s = initial_estimate<Real>(p, n, storage, x, mean, V, width, threading); s < 0) return s;
  if (in.limit > 0)
    if (int32_t s = iterate<Real>(p, n, storage, x, V, mean, in, width, threading); s < 0) return s;
  if (covStorage != 0)
    store_symmetric<Real>(p, V, covStorage == 1 ? MatrixLayout::kPackedColumns : MatrixLayout::kPackedRows,
                          cov);
  return JOX_SS_OK;
}

}  // namespace

template <typename Real>
int32_t robust_entry(JoxSSTask* task, int64_t, int64_t method,
                     const ThreadingServiceTable* threading) {
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_LAYOUT_WORD(obsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_PRESENT(estRobustMean, JOX_SS_ERROR_ROBUST_MEAN),
      QOR_SS_PRESENT(estRobustCov, JOX_SS_ERROR_ROBUST_COV),
      QOR_SS_PRESENT(robustCovStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_MATRIX_WORD(robustCovStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_METHOD(kMethodRobust),
      QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS),
  };
  if (int32_t s = run_checks(task, 0, method, kDimensionChecks)) return s;
  const FrameInput in(task);
  const int64_t p = task_dimension(task), n = task_count(task);
  if (n <= p || n - p <= p) return JOX_SS_ERROR_OBSERVATIONS;  // n <= 2p, without forming 2p
  if (int32_t s = run_checks(task, 0, method, kChecks)) return s;
  const int64_t storage = in.integer(task->obsStorage), covStorage = in.integer(task->robustCovStorage);
  const int64_t paramCount = task->robustParamCount != nullptr ? in.integer(task->robustParamCount) : 0;
  return robust_driver<Real>(p, n, storage, static_cast<const Real*>(task->observations), covStorage,
                             static_cast<Real*>(task->estRobustCov), static_cast<Real*>(task->estRobustMean),
                             paramCount, static_cast<const Real*>(task->robustParams), task->intWidth,
                             threading);
}

QOR_SS_ESTIMATOR_INSTANCES(robust_entry)

}  // namespace qor_ss
