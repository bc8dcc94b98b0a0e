// Outlier detection by blocked adaptive subsets, both precisions.
//
// A basic subset of m = 5p observations nearest to a centre starts the
// search: by Euclidean distance from the coordinate-wise (weighted) median
// (initial method 2), or by Mahalanobis distance under the mean and
// covariance of all observations (method 1). Then, round by round, the
// weighted mean and covariance of the subset give every observation a
// Mahalanobis distance; the new subset holds the observations below
//   L = (max(0, (h - r)/(h + r)) + c_np) q,   q = sqrt(χ²_p(1 - α)),
//   h = (n + p + 1)/2,  c_np = 1 + (p + 1)/(n - p) + 2/((n - 1) - 3p),
// r being the present subset size. The search ends when the size changes
// by less than the fraction s or covers every observation, or after 100
// rounds. Members get their observation weight (1 without weights), the
// others 0; a final subset of 5p or fewer observations returns -4026.
//
// Medians, moments and distances come from the exported estimators, called
// on private tasks; the distance rounds run one body per thread through
// slot 2, each body on blocks sized to its share of a fixed work area.
#include <cstdint>

#include "stats/ss/estimator_frame.h"
#include "stats/ss/estimators.h"

namespace qor_ss {
namespace {

constexpr int64_t kMethodOutliers = 0x20;
constexpr int64_t kInitialBlock = 2048;
constexpr int kMaxRounds = 100;

template <typename Real>
struct OutlierRoutines;
template <>
struct OutlierRoutines<double> : EstimatorCalls<double> {
  static constexpr int64_t kWorkBytes = 5000000;
  static double chi_root(int64_t p, double alpha) {
    return __joxdSqrt(__joxdChi2ICDF(static_cast<double>(p), 1.0 - alpha));
  }
};
template <>
struct OutlierRoutines<float> : EstimatorCalls<float> {
  static constexpr int64_t kWorkBytes = 10000000;
  static float chi_root(int64_t p, float alpha) {
    const float quantile =
        static_cast<float>(__joxdChi2ICDF(static_cast<double>(p), 1.0 - static_cast<double>(alpha)));
    return static_cast<float>(__joxdSqrt(static_cast<double>(quantile)));
  }
};

template <typename Real>
struct OutliersContext {
  int64_t p;
  int64_t n;
  const Real* observations;
  int64_t storage;
  const Real* centre;
  const Real* inverse;
  Real* outlierWeights;
  Real* work;        // U reals per thread, or null
  int64_t* counts;   // per thread
  Real* distances;   // blockLength reals per thread
  uint32_t width;
  const ThreadingServiceTable* threading;
  Real threshold;
  RunStatus status;
  int64_t U;
  int64_t blockLength;
};

template <typename Real>
void outliers_body(int64_t, int64_t t, int64_t T, void* context) {
  auto* c = static_cast<OutliersContext<Real>*>(context);
  const int64_t k = c->n / T;
  const int64_t begin = t * k, end = t == T - 1 ? c->n : begin + k;
  PrivateTask priv(c->width, OrderRoutines<Real>::kPrecision);
  priv.set_data(c->p, c->n, c->observations, c->storage);
  JoxSSTask* task = priv.get();
  task->mahMean = c->centre;
  task->mahInvCov = c->inverse;
  Real* out = c->distances + t * c->blockLength;
  task->mahDistances = out;
  if (c->work != nullptr) {
    task->mahWork = c->work + t * c->U;
    task->mahWorkSize = priv.integer(2, c->U);
  }
  task->mahFirst = &priv.integers[0];
  task->mahEnd = &priv.integers[1];
  for (int64_t first = begin; first < end; first += c->blockLength) {
    const int64_t last = end - first < c->blockLength ? end : first + c->blockLength;
    priv.integers[0] = first;
    priv.integers[1] = last;
    const int32_t s = OutlierRoutines<Real>::distance(task, kEstimateMahalanobis, kMethodRawSums, c->threading);
    if (s < 0) {
      c->status.fail(s);
      return;
    }
    for (int64_t i = first; i < last; ++i) {
      if (c->threshold > out[i - first]) ++c->counts[t];
      else store(c->outlierWeights + i, Real(0));
    }
  }
}

struct OutlierParameters {
  int64_t method;
  double alpha;
  double stop;
};

template <typename Real>
int32_t outliers_driver(int64_t p, int64_t n, int64_t storage, const Real* x, const Real* w,
                        int64_t method, Real alpha, Real stop, Real* outlierWeights, uint32_t width,
                        const ThreadingServiceTable* threading) {
  using R = OutlierRoutines<Real>;
  const int64_t T = p * n < 10000 ? 1 : offered_threads(threading);
  const int64_t share = static_cast<int32_t>(R::kWorkBytes) / T;
  const int64_t U = share / static_cast<int64_t>(sizeof(Real));
  const int64_t B = U / p / 2;
  const bool blocked = B > 0;
  const int64_t blockLength = blocked ? B : kInitialBlock;
  const int64_t m = 5 * p;
  // The weighted median of the first method refuses such weights; refused
  // here first, before anything is written.
  if (method == 2 && w != nullptr && !weights_have_meaning(n, w)) return JOX_SS_ERROR_WEIGHTS;

  uint64_t pp, blocks;
  if (__builtin_mul_overflow(static_cast<uint64_t>(p), static_cast<uint64_t>(p), &pp) ||
      __builtin_mul_overflow(static_cast<uint64_t>(T), static_cast<uint64_t>(blockLength), &blocks))
    return JOX_SS_ERROR_MEMORY;
  int64_t *subset = nullptr, *counts = nullptr;
  Real *subsetDist = nullptr, *centre = nullptr, *matrix = nullptr, *work = nullptr, *distances = nullptr;
  Workspace block;
  if (!carve(block, work_piece(subset, m), work_piece(counts, T), work_piece(subsetDist, m),
             work_piece(centre, p), work_piece(matrix, pp), work_piece(work, R::kWorkBytes, 1),
             work_piece(distances, blocks)))
    return JOX_SS_ERROR_MEMORY;

  for (int64_t t = 0; t < T; ++t) counts[t] = 0;
  for (int64_t i = 0; i < n; ++i) store(outlierWeights + i, Real(0));
  const ObservationLayout layout = ObservationLayout::make(storage == kVariableMajor, p, n);
  auto weight_of = [&](int64_t i) { return w != nullptr ? load(w + i) : Real(1); };

  // ---- The basic subset: the m smallest initial distances, earlier first.
  PrivateTask initial(width, OrderRoutines<Real>::kPrecision);
  initial.set_data(p, n, x, storage);
  JoxSSTask* it = initial.get();
  it->weights = w;
  const Real half = Real(0.5);
  if (method == 2) {
    it->quantOrderCount = initial.integer(0, 1);
    it->quantOrders = &half;
    it->estQuantiles = centre;
    const int32_t s = w != nullptr ? R::wmedian(it, kEstimateQuantiles, kMethodRawSums, threading)
                                   : R::quantiles(it, kEstimateQuantiles, kMethodRawSums, threading);
    if (s < 0) return s;
  } else {
    it->estMean = centre;
    it->covStorage = initial.integer(0, 0);
    it->estCov = matrix;
    if (int32_t s = R::basic(it, kEstimateCovariance, kMethodOnePass, threading); s < 0) return s;
    if (int32_t s = R::rank(p, matrix); s < 0) return s;
    if (int32_t s = R::invert(p, matrix); s < 0) return s;
    it->mahMean = centre;
    it->mahInvCov = matrix;
    it->mahFirst = initial.integer(1, 0);
    it->mahEnd = initial.integer(2, 0);
  }
  Real local[kInitialBlock];
  it->mahDistances = local;
  Real largest = 0;
  int64_t largestAt = 0;
  for (int64_t first = 0; first < n; first += kInitialBlock) {
    const int64_t last = n - first < kInitialBlock ? n : first + kInitialBlock;
    if (method == 2) {
      for (int64_t i = first; i < last; ++i) {
        Real sum = 0;
        for (int64_t j = 0; j < p; ++j) {
          const Real d = load(x + layout.at(i, j)) - centre[j];
          sum = sum + d * d;
        }
        local[i - first] = OrderRoutines<Real>::root(sum);
      }
    } else {
      initial.integers[1] = first;
      initial.integers[2] = last;
      if (int32_t s = R::distance(it, kEstimateMahalanobis, kMethodRawSums, threading); s < 0) return s;
    }
    for (int64_t i = first; i < last; ++i) {
      const Real e = local[i - first];
      if (i < m) {
        subset[i] = i;
        subsetDist[i] = e;
        if (e > largest) largest = e, largestAt = i;
      } else if (e < largest) {
        subset[largestAt] = i;
        subsetDist[largestAt] = e;
        largest = subsetDist[0];
        largestAt = 0;
        for (int64_t k = 1; k < m; ++k)
          if (subsetDist[k] > largest) largest = subsetDist[k], largestAt = k;
      }
    }
  }
  for (int64_t k = 0; k < m; ++k) store(outlierWeights + subset[k], weight_of(subset[k]));

  // ---- Rounds of distances under the subset's mean and covariance.
  const Real q = R::chi_root(p, alpha);
  const Real P = static_cast<Real>(p), N = static_cast<Real>(n);
  const Real h = (N + P + Real(1)) * Real(0.5);
  const Real cnp = Real(1) + (P + Real(1)) / (N - P) + Real(2) / ((N - Real(1)) - Real(3) * P);
  PrivateTask moments(width, OrderRoutines<Real>::kPrecision);
  moments.set_data(p, n, x, storage);
  JoxSSTask* mt = moments.get();
  mt->weights = outlierWeights;
  mt->estMean = centre;
  mt->covStorage = moments.integer(0, 0);
  mt->estCov = matrix;
  OutliersContext<Real> context{p, n, x, storage, centre, matrix, outlierWeights,
                                blocked ? work : nullptr, counts, distances, width, threading,
                                Real(0), {}, U, blockLength};
  int64_t r = m, next = m;
  for (int round = 0; round < kMaxRounds; ++round) {
    if (int32_t s = R::basic(mt, kEstimateCovariance, kMethodOnePass, threading); s < 0) return s;
    if (int32_t s = R::rank(p, matrix); s < 0) return s;
    if (int32_t s = R::invert(p, matrix); s < 0) return s;
    const Real rr = static_cast<Real>(r);
    Real chr = (h - rr) / (h + rr);
    if (!(chr > 0)) chr = 0;
    context.threshold = (chr + cnp) * q;
    for (int64_t i = 0; i < n; ++i) store(outlierWeights + i, weight_of(i));
    run_on_threads(threading, T, &context, &outliers_body<Real>);
    if (const int32_t s = context.status.value(); s < 0) return s;
    next = 0;
    for (int64_t t = 0; t < T; ++t) next += counts[t], counts[t] = 0;
    if (next >= n) break;
    const Real change = static_cast<Real>(next) - rr;
    if ((change < 0 ? -change : change) / rr < stop) break;
    r = next;
  }
  return next > m ? JOX_SS_OK : JOX_SS_ERROR_SUBSET;
}

}  // namespace

template <typename Real>
int32_t outliers_entry(JoxSSTask* task, int64_t, int64_t method,
                       const ThreadingServiceTable* threading) {
  static constexpr TaskCheck kStorage[] = {
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_LAYOUT_WORD(obsStorage, JOX_SS_ERROR_STORAGE),
  };
  if (int32_t s = run_checks(task, 0, method, kDimensionChecks)) return s;
  const FrameInput in(task);
  const int64_t p = task_dimension(task), n = task_count(task);
  if (n / 5 < p) return JOX_SS_ERROR_OBS_COUNT;  // n < 5p, without forming 5p
  if (int32_t s = run_checks(task, 0, method, kStorage)) return s;
  const int64_t storage = in.integer(task->obsStorage);

  int64_t initial = 2;
  Real alpha = Real(0.05), stop = Real(0.005);
  const Real* params = static_cast<const Real*>(task->outlierParams);
  if (task->outlierParamCount != nullptr && params != nullptr && in.integer(task->outlierParamCount) == 3) {
    initial = parameter_to_integer(load(params)) == 1 ? 1 : 2;
    const Real a = load(params + 1), s = load(params + 2);
    if (a >= 0 && a <= 1) alpha = a;
    if (s > 0) stop = s;
  }
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(estOutlierWeights, JOX_SS_ERROR_OUTLIER_WEIGHTS),
      QOR_SS_METHOD(kMethodOutliers),
      QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS),
  };
  if (int32_t s = run_checks(task, 0, method, kChecks)) return s;
  if (p > INT64_MAX / 5) return JOX_SS_ERROR_DIMENSION;
  return outliers_driver<Real>(p, n, storage, static_cast<const Real*>(task->observations),
                               static_cast<const Real*>(task->weights), initial, alpha, stop,
                               static_cast<Real*>(task->estOutlierWeights), task->intWidth, threading);
}

QOR_SS_ESTIMATOR_INSTANCES(outliers_entry)

}  // namespace qor_ss
