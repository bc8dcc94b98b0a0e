// The matrix estimators beside the direct calls that do the same work, in
// calls (or observations) per second:
//   - parametrization: ours against OpenBLAS dsyev/ssyev, the eigenvalue
//     floor, the scaling and dsyrk/ssyrk called directly (the same rebuild);
//   - partial covariance: ours against dpotrf, dpotri and two dgemm (single:
//     the s routines) called directly on the split blocks;
//   - pooled covariance (n = 100000, 4 groups): ours against a per-group
//     centred copy and syrk for every group;
//   - missing values (n = 100000, p = 10, 20 % missing at random): the whole
//     call with 1 and 2 EM iterations, and with 1 and 2 DA iterations (the
//     differences are one iteration), and the standard normal draws of one
//     DA iteration alone (p*n + the imputed entries) for their share.
// Names: ss_matrix/<who>/<what>/<precision>/<p> with who ours or direct;
// ss_missing/ours_<run>/<precision>/10 with run em1da1, em2da1, em1da2 or
// draws (the differences are one EM and one DA iteration). bench/ratios.py
// turns one run's JSON output into ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "bench/harness.h"
#include "qor_ss.h"
#include "siblings/common/fortran_routines.h"
#include "tests/support/threading_tables.h"
#include "tests/support/twin_entries.h"

namespace {

using fi = fortran_int;

// The reference routines and our entries of one precision.
template <typename Real>
struct Blas {
  // Picks whichever of the two arguments matches Real, so a wrapper names the d and s routine once
  // and the choice is made at compile time.
  template <typename Double, typename Single>
  static constexpr auto of(Double d, Single s) {
    return qor_precision::by_precision<Real>(d, s);
  }
  // Leaves the eigenvalues in w, ascending, and overwrites a with the eigenvectors. LAPACK stores
  // them as columns, so in the row-major indexing used here eigenvector i is row i of a.
  static void syev(fi n, Real* a, Real* w, Real* work, fi lwork) {
    fi info;
    // The trailing ones are the hidden lengths of the character arguments in the Fortran calling
    // convention; the other wrappers pass them for the same reason.
    of(dsyev_, ssyev_)("V", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
  }
  // Beta is zero, so old contents of c do not enter the result. Just the triangle named by uplo is
  // written; callers must not expect a full matrix.
  static void syrk(const char* uplo, const char* trans, fi n, fi k, const Real* a, fi lda, Real* c, fi ldc) {
    const Real one = 1, zero = 0;
    of(dsyrk_, ssyrk_)(uplo, trans, &n, &k, &one, a, &lda, &zero, c, &ldc, 1, 1);
  }
  // Fortran's upper triangle is the lower one in row-major indexing: the factor lands in a[j * n +
  // i] with i <= j.
  static void potrf(fi n, Real* a) {
    fi info;
    of(dpotrf_, spotrf_)("u", &n, a, &n, &info, 1);
  }
  // Needs the factor that potrf left in a, and replaces that same triangle with the inverse. The
  // opposite triangle is not updated.
  static void potri(fi n, Real* a) {
    fi info;
    of(dpotri_, spotri_)("u", &n, a, &n, &info, 1);
  }
  static void gemm(const char* ta, const char* tb, fi m, fi n, fi k, Real alpha, const Real* a, fi lda,
                   const Real* b, fi ldb, Real beta, Real* c, fi ldc) {
    of(dgemm_, sgemm_)(ta, tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
  }
  static constexpr auto param = qor_twins::ss::CorParametrization<Real>;
  static constexpr auto partial = qor_twins::ss::PartialCovariance<Real>;
  static constexpr auto pooled = qor_twins::ss::PooledCovariance<Real>;
  static constexpr auto missing = qor_twins::ss::MissingValues<Real>;
  // p, n and s point to int64_t objects at the call sites. Benchmarks that start from a ready
  // matrix instead of observations pass null for n, s and x.
  static int32_t new_task(JoxSSTask** t, const void* p, const void* n, const void* s, const Real* x) {
    return qor_twins::ss::NewTask<Real>(t, p, n, s, x, nullptr, nullptr, 1);
  }
  static constexpr auto edit = qor_twins::ss::EditTask<Real>;
  static int32_t gaussian(JoxStream* s, int32_t n, Real* r) {
    return qor_twins::rng::Gaussian<Real>(2, s, n, r, Real(0), Real(1));
  }
  static Real marker() { return qor_twins::ss::missing_marker<Real>(); }
  static constexpr const char* name = qor_twins::kLetter<Real>;
};

// A correlation-like matrix with negative eigenvalues (uniform off-diagonal).
template <typename Real>
std::vector<Real> indefinite(int64_t p) {
  // The seed depends on p alone, so param_ours and param_direct work on the same matrix for a
  // given size.
  std::mt19937_64 g(static_cast<uint64_t>(p));
  std::uniform_real_distribution<double> u(-1, 1);
  // Filling with ones sets the diagonal; the loop below overwrites just the off-diagonal pairs,
  // keeping the matrix symmetric.
  std::vector<Real> c(static_cast<size_t>(p * p), Real(1));
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < i; ++j) c[static_cast<size_t>(i * p + j)] = c[static_cast<size_t>(j * p + i)] = static_cast<Real>(u(g));
  return c;
}

template <typename Real>
std::vector<Real> covariance(int64_t p) {
  std::mt19937_64 g(static_cast<uint64_t>(p) + 7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> b(static_cast<size_t>(p * p));
  for (double& v : b) v = u(g);
  std::vector<Real> s(static_cast<size_t>(p * p));
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      double t = i == j ? static_cast<double>(p) : 0.0;
      for (int64_t k = 0; k < p; ++k) t += b[static_cast<size_t>(i * p + k)] * b[static_cast<size_t>(j * p + k)];
      s[static_cast<size_t>(i * p + j)] = static_cast<Real>(t);
    }
  return s;
}

// ---- Parametrization ------------------------------------------------------------------------
template <typename Real>
void param_ours(benchmark::State& state) {
  const int64_t p = state.range(0), full = 0;
  const std::vector<Real> in = indefinite<Real>(p);
  std::vector<Real> out(in.size());
  JoxSSTask* task = nullptr;
  Blas<Real>::new_task(&task, &p, nullptr, nullptr, nullptr);
  Blas<Real>::edit(task, JOX_SS_ED_COR, in.data());
  Blas<Real>::edit(task, JOX_SS_ED_PARAM_COR, out.data());
  __joxiSSEditTask(task, JOX_SS_ED_COR_STORAGE, &full);
  __joxiSSEditTask(task, JOX_SS_ED_PARAM_COR_STORAGE, &full);
  // The task is set up once, outside the timing; an iteration is one call that reads the same
  // input and writes the same output buffer.
  for (auto _ : state) benchmark::DoNotOptimize(Blas<Real>::param(task, 0, JOX_SS_METHOD_PARAMETRIZATION, nullptr));
  state.SetItemsProcessed(state.iterations());
  __joxSSDeleteTask(&task);
}

// Rebuilds a valid correlation matrix by hand: decompose, raise small eigenvalues to a floor,
// rescale to unit diagonal, multiply back together. With V holding eigenvectors as rows, the
// result is D * V^T * W * V * D.
template <typename Real>
void param_direct(benchmark::State& state) {
  const int64_t p = state.range(0);
  const std::vector<Real> in = indefinite<Real>(p);
  // The workspace of 50 * p exceeds the 3 * p - 1 that syev requires as a minimum, which leaves
  // room for its blocked code.
  std::vector<Real> a(in.size()), r(in.size()), out(in.size()), w(static_cast<size_t>(p)), s(static_cast<size_t>(p)),
      work(static_cast<size_t>(50 * p));
  const Real floor = sizeof(Real) == 8 ? Real(1e-14) : Real(1e-6);
  for (auto _ : state) {
    // syev destroys its input, so the copy has to be renewed in every iteration and is part of the
    // measured time.
    a = in;
    Blas<Real>::syev(p, a.data(), w.data(), work.data(), 50 * p);
    // Negative and tiny eigenvalues become the floor: -0.8 turns into 1e-14 in double. Without
    // this the square roots below would be taken of negative numbers.
    for (int64_t i = 0; i < p; ++i) w[static_cast<size_t>(i)] = std::max(w[static_cast<size_t>(i)], floor);
    std::fill(s.begin(), s.end(), Real(0));
    // Sums w[i] * v[i][j]^2 over i, which is diagonal entry j of the matrix rebuilt from the
    // floored eigenvalues. It is positive because the eigenvalues now are.
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < p; ++j) s[static_cast<size_t>(j)] += w[static_cast<size_t>(i)] * a[static_cast<size_t>(i * p + j)] * a[static_cast<size_t>(i * p + j)];
    // Turns the diagonal into scale factors: an entry of 4 gives 0.5, and 4 * 0.5 * 0.5 = 1 on the
    // rescaled diagonal.
    for (int64_t j = 0; j < p; ++j) s[static_cast<size_t>(j)] = Real(1) / std::sqrt(s[static_cast<size_t>(j)]);
    for (int64_t i = 0; i < p; ++i) {
      const Real f = std::sqrt(w[static_cast<size_t>(i)]);
      // Folding both the root of the eigenvalue and the column scale into a lets a single syrk
      // produce the finished matrix.
      for (int64_t j = 0; j < p; ++j) a[static_cast<size_t>(i * p + j)] *= f * s[static_cast<size_t>(j)];
    }
    Blas<Real>::syrk("U", "N", p, p, a.data(), p, r.data(), p);
    // syrk filled just r[max * p + min], so both (0, 2) and (2, 0) read r[20] at p = 10. The
    // diagonal is set to exactly 1 instead of keeping its rounding error.
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < p; ++j)
        out[static_cast<size_t>(i * p + j)] = i == j ? Real(1) : r[static_cast<size_t>(std::max(i, j) * p + std::min(i, j))];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- Partial covariance ------------------------------------------------------------------------
// The first half of the variables kept, the second half conditioning.
template <typename Real>
void partial_ours(benchmark::State& state) {
  const int64_t p = state.range(0), full = 0;
  const std::vector<Real> s = covariance<Real>(p);
  std::vector<int64_t> index(static_cast<size_t>(p));
  // Marks kept variables with 1 and conditioning ones with -1: at p = 20, variables 0 to 9 get 1
  // and 10 to 19 get -1. partial_direct must split at the same place.
  for (int64_t j = 0; j < p; ++j) index[static_cast<size_t>(j)] = j < p / 2 ? 1 : -1;
  std::vector<Real> out(static_cast<size_t>(p * p));
  JoxSSTask* task = nullptr;
  Blas<Real>::new_task(&task, &p, nullptr, nullptr, nullptr);
  Blas<Real>::edit(task, JOX_SS_ED_COV, s.data());
  __joxiSSEditTask(task, JOX_SS_ED_COV_STORAGE, &full);
  __joxiSSEditTask(task, JOX_SS_ED_PARTIAL_INDICES, index.data());
  Blas<Real>::edit(task, JOX_SS_ED_PARTIAL_COV, out.data());
  __joxiSSEditTask(task, JOX_SS_ED_PARTIAL_COV_STORAGE, &full);
  for (auto _ : state)
    benchmark::DoNotOptimize(Blas<Real>::partial(task, JOX_SS_PARTIAL_COVARIANCE, JOX_SS_METHOD_RAW_SUMS, nullptr));
  state.SetItemsProcessed(state.iterations());
  __joxSSDeleteTask(&task);
}

// Computes the Schur complement S_yy - S_yz * S_zz^-1 * S_zy, with y the first k variables and z
// the remaining q.
template <typename Real>
void partial_direct(benchmark::State& state) {
  const int64_t p = state.range(0), k = p / 2, q = p - k;
  const std::vector<Real> s = covariance<Real>(p);
  std::vector<Real> zz(static_cast<size_t>(q * q)), yz(static_cast<size_t>(k * q)), a(static_cast<size_t>(k * q)),
      pm(static_cast<size_t>(k * k));
  for (auto _ : state) {
    // The blocks are split afresh in every iteration because the factorization overwrites zz and
    // the last product updates pm in place.
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i; j < p; ++j) {
        const Real v = s[static_cast<size_t>(i * p + j)];
        // Since j >= i, i >= k puts both variables in the conditioning block and j < k puts both
        // in the kept block. What remains is the cross block: at p = 20, (3, 15) goes to yz[3 * 10
        // + 5].
        if (i >= k) {
          zz[static_cast<size_t>((i - k) * q + j - k)] = zz[static_cast<size_t>((j - k) * q + i - k)] = v;
        } else if (j < k) {
          pm[static_cast<size_t>(i * k + j)] = pm[static_cast<size_t>(j * k + i)] = v;
        } else {
          yz[static_cast<size_t>(i * q + j - k)] = v;
        }
      }
    Blas<Real>::potrf(q, zz.data());
    Blas<Real>::potri(q, zz.data());
    // potri delivers one triangle of the inverse, but gemm reads the full square, so the other
    // triangle is mirrored first.
    for (int64_t i = 0; i < q; ++i)
      for (int64_t j = i + 1; j < q; ++j) zz[static_cast<size_t>(i * q + j)] = zz[static_cast<size_t>(j * q + i)];
    // yz is row-major, which Fortran sees as its q by k transpose; "t" turns it back. The product
    // S_yz * S_zz^-1 is stored column-major with leading dimension k.
    Blas<Real>::gemm("t", "n", k, q, q, Real(1), yz.data(), q, zz.data(), q, Real(0), a.data(), k);
    // Here the transposed view of yz is the S_zy that is wanted, hence "n". Alpha -1 and beta 1
    // subtract the product from the S_yy already in pm.
    Blas<Real>::gemm("n", "n", k, k, q, Real(-1), a.data(), k, yz.data(), q, Real(1), pm.data(), k);
    benchmark::DoNotOptimize(pm.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- Pooled covariance -------------------------------------------------------------------------
constexpr int64_t kPooledN = 100000, kGroups = 4;

template <typename Real>
struct PooledData {
  std::vector<Real> x;  // observation-major
  // One group number per observation, from 0 to kGroups - 1.
  std::vector<int64_t> groups;
};
// Generates the data for a given p once per precision and reuses it, so both contenders see the
// same observations and repeated runs skip the setup. Adding a new p can move the cached entries,
// so do not hold a returned reference across a call with another p.
template <typename Real>
const PooledData<Real>& pooled_data(int64_t p) {
  static std::vector<std::pair<int64_t, PooledData<Real>>> cache;
  for (auto& e : cache)
    if (e.first == p) return e.second;
  PooledData<Real> d;
  std::mt19937_64 g(static_cast<uint64_t>(p));
  std::uniform_real_distribution<double> u(-1, 3);
  d.x.resize(static_cast<size_t>(p * kPooledN));
  for (Real& v : d.x) v = static_cast<Real>(u(g));
  d.groups.resize(static_cast<size_t>(kPooledN));
  // 7 and 4 share no factor, so the labels cycle 0, 3, 2, 1 and each group gets 25000 interleaved
  // observations.
  for (int64_t i = 0; i < kPooledN; ++i) d.groups[static_cast<size_t>(i)] = (i * 7) % kGroups;
  cache.emplace_back(p, std::move(d));
  return cache.back().second;
}

template <typename Real>
void pooled_ours(benchmark::State& state) {
  const int64_t p = state.range(0), n = kPooledN, storage = JOX_SS_OBS_OBSERVATION_MAJOR, full = 0;
  const PooledData<Real>& d = pooled_data<Real>(p);
  // One entry per group, all set to 1; gm and gc have room for the results of all four groups.
  std::vector<int64_t> sel(kGroups, 1);
  std::vector<Real> pm(static_cast<size_t>(p)), pc(static_cast<size_t>(p * p)), gm(static_cast<size_t>(p * kGroups)),
      gc(static_cast<size_t>(p * p * kGroups));
  JoxSSTask* task = nullptr;
  Blas<Real>::new_task(&task, &p, &n, &storage, d.x.data());
  __joxiSSEditTask(task, JOX_SS_ED_GROUP_INDICES, d.groups.data());
  __joxiSSEditTask(task, JOX_SS_ED_GROUP_COV_INDICES, sel.data());
  __joxiSSEditTask(task, JOX_SS_ED_POOLED_COV_STORAGE, &full);
  __joxiSSEditTask(task, JOX_SS_ED_GROUP_COV_STORAGE, &full);
  Blas<Real>::edit(task, JOX_SS_ED_POOLED_MEAN, pm.data());
  Blas<Real>::edit(task, JOX_SS_ED_POOLED_COV, pc.data());
  Blas<Real>::edit(task, JOX_SS_ED_GROUP_MEANS, gm.data());
  Blas<Real>::edit(task, JOX_SS_ED_GROUP_COVS, gc.data());
  const auto* one = reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table());
  for (auto _ : state)
    benchmark::DoNotOptimize(Blas<Real>::pooled(task, JOX_SS_POOLED_COVARIANCE | JOX_SS_GROUP_COVARIANCE,
                                                JOX_SS_METHOD_ONE_PASS, one));
  // Counts observations, not calls, as pooled_direct does; the two rates are comparable only while
  // both do so.
  state.SetItemsProcessed(state.iterations() * n);
  __joxSSDeleteTask(&task);
}

// Per group: the mean, a centred copy, syrk; pooled: the sums of the groups.
template <typename Real>
void pooled_direct(benchmark::State& state) {
  const int64_t p = state.range(0), n = kPooledN;
  const PooledData<Real>& d = pooled_data<Real>(p);
  // centred has room for all n observations, so a group of any size fits.
  std::vector<Real> centred(static_cast<size_t>(p * n)), cov(static_cast<size_t>(p * p * kGroups)),
      mean(static_cast<size_t>(p * kGroups)), pooled(static_cast<size_t>(p * p));
  for (auto _ : state) {
    // pooled accumulates over the groups and must be cleared before every iteration.
    std::fill(pooled.begin(), pooled.end(), Real(0));
    for (int64_t g = 0; g < kGroups; ++g) {
      Real* m = mean.data() + g * p;
      std::fill(m, m + p, Real(0));
      int64_t count = 0;
      for (int64_t i = 0; i < n; ++i) {
        if (d.groups[static_cast<size_t>(i)] != g) continue;
        for (int64_t j = 0; j < p; ++j) m[j] += d.x[static_cast<size_t>(i * p + j)];
        ++count;
      }
      // Relies on no group being empty, which the cyclic labels guarantee.
      for (int64_t j = 0; j < p; ++j) m[j] /= static_cast<Real>(count);
      // r counts the rows already packed, so the group's centred observations end up contiguous,
      // as syrk needs them.
      int64_t r = 0;
      for (int64_t i = 0; i < n; ++i) {
        if (d.groups[static_cast<size_t>(i)] != g) continue;
        for (int64_t j = 0; j < p; ++j) centred[static_cast<size_t>(r * p + j)] = d.x[static_cast<size_t>(i * p + j)] - m[j];
        ++r;
      }
      Real* c = cov.data() + g * p * p;
      // Each packed observation is a column of length p to Fortran, so "N" sums the outer products
      // of r observations into one triangle of c. The other triangle keeps the zeros it was
      // constructed with.
      Blas<Real>::syrk("U", "N", p, r, centred.data(), p, c, p);
      const Real scale = Real(1) / static_cast<Real>(count - 1);
      // The order matters: pooled takes the raw sums of products before c is scaled to the group
      // covariance by 1 / (count - 1), here 1 / 24999.
      for (int64_t e = 0; e < p * p; ++e) {
        pooled[static_cast<size_t>(e)] += c[e];
        c[e] *= scale;
      }
    }
    benchmark::DoNotOptimize(pooled.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- Missing values ------------------------------------------------------------------------------
constexpr int64_t kMissingN = 100000, kMissingP = 10;

// Fills the data on the first call for a precision and returns the same vector afterwards; the
// number of markers is handed back on every call. Decisions are drawn in double from a fixed seed,
// so both precisions have their gaps in the same places.
template <typename Real>
const std::vector<Real>& missing_data(int64_t* markers) {
  static std::vector<Real> x;
  static int64_t count = 0;
  if (x.empty()) {
    std::mt19937_64 g(3);
    std::normal_distribution<double> z(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    x.resize(static_cast<size_t>(kMissingN * kMissingP));
    for (int64_t i = 0; i < kMissingN; ++i) {
      const double common = z(g);
      for (int64_t j = 0; j < kMissingP; ++j) {
        // The shared term gives any two columns covariance 1 and each column variance 2, a
        // correlation of 0.5. Column j has mean j.
        Real v = static_cast<Real>(j + common + z(g));
        // About 200000 of the 1000000 entries become markers; the exact number is counted because
        // it sizes the imputed buffer.
        if (u(g) < 0.2) {
          v = Blas<Real>::marker();
          ++count;
        }
        x[static_cast<size_t>(i * kMissingP + j)] = v;
      }
    }
  }
  *markers = count;
  return x;
}

// Arguments: EM iterations, DA iterations.
template <typename Real>
void missing_ours(benchmark::State& state, int64_t em, int64_t da) {
  int64_t M;
  const std::vector<Real>& source = missing_data<Real>(&M);
  const int64_t p = kMissingP, n = kMissingN, storage = JOX_SS_OBS_OBSERVATION_MAJOR, five = 5;
  // The entry takes its settings by position: iteration counts first, the number of missing
  // entries last. They are passed as Real, even the counts.
  const Real params[5] = {static_cast<Real>(em), static_cast<Real>(da), Real(1e-30), Real(1),
                          static_cast<Real>(M)};
  std::vector<Real> imputed(static_cast<size_t>(M));
  const int64_t imputedCount = M;
  std::vector<Real> x;
  for (auto _ : state) {
    // Copying the data and building the task stay outside the timing, so every measured call
    // starts from the unmodified source and a new task.
    state.PauseTiming();
    x = source;
    JoxSSTask* task = nullptr;
    Blas<Real>::new_task(&task, &p, &n, &storage, x.data());
    __joxiSSEditTask(task, JOX_SS_ED_MV_PARAM_COUNT, &five);
    Blas<Real>::edit(task, JOX_SS_ED_MV_PARAMS, params);
    __joxiSSEditTask(task, JOX_SS_ED_IMPUTED_COUNT, &imputedCount);
    Blas<Real>::edit(task, JOX_SS_ED_IMPUTED, imputed.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(Blas<Real>::missing(task, 0, JOX_SS_METHOD_MISSING_VALUES, nullptr));
    state.PauseTiming();
    __joxSSDeleteTask(&task);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

// The standard normals of the first DA iteration: the imputed entries and
// about p*(p + n) for the posterior draw.
template <typename Real>
void missing_draws(benchmark::State& state) {
  int64_t M;
  // Called just for the marker count; the data itself is not used here.
  missing_data<Real>(&M);
  // With p = 10 and n = 100000 this is M + 1000100 + 55, so roughly 1.2 million draws.
  const int64_t count = M + kMissingP * (kMissingP + kMissingN) + kMissingP * (kMissingP + 1) / 2;
  JoxStream* stream = nullptr;
  const uint32_t seeds[2] = {0, 0x40000};
  __joxNewStreamEx(&stream, 0x400000, 2, seeds);
  std::vector<Real> r(1024);
  for (auto _ : state) {
    // Draws in blocks of 1024 into one small buffer, the last block being shorter: a count of 2500
    // would give 1024, 1024 and 452. The stream runs on between iterations, so the values change
    // but the amount does not.
    for (int64_t done = 0; done < count; done += 1024)
      Blas<Real>::gaussian(stream, static_cast<int32_t>(std::min<int64_t>(1024, count - done)), r.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations());
  __joxDeleteStream(&stream);
}

template <typename Real>
void register_all() {
  const std::string prec = Blas<Real>::name;
  // p becomes the benchmark's argument, which the functions read back as state.range(0).
  const auto add = [&](const char* who, const char* what, int64_t p, auto f) {
    bench::add(bench::name("ss_matrix", who, {what, prec}), f, {p});
  };
  for (int64_t p : {10, 50, 200}) {
    add("ours", "param", p, param_ours<Real>);
    add("direct", "param", p, param_direct<Real>);
  }
  // Even sizes, so the kept and conditioning halves are equal.
  for (int64_t p : {20, 100, 400}) {
    add("ours", "partial", p, partial_ours<Real>);
    add("direct", "partial", p, partial_direct<Real>);
  }
  for (int64_t p : {4, 10, 40}) {
    add("ours", "pooled", p, pooled_ours<Real>);
    add("direct", "pooled", p, pooled_direct<Real>);
  }
  const std::pair<const char*, std::pair<int64_t, int64_t>> runs[] = {
      {"ours_em1da1", {1, 1}}, {"ours_em2da1", {2, 1}}, {"ours_em1da2", {1, 2}}};
  // The iteration counts are copied into the lambda because the benchmarks run after this function
  // and its array are gone. The count of three is fixed, so the library does not search for one.
  for (const auto& [who, args] : runs)
    bench::add(bench::name("ss_missing", who, {prec, "10"}),
               [em = args.first, da = args.second](benchmark::State& s) { missing_ours<Real>(s, em, da); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  bench::add(bench::name("ss_missing", "ours_draws", {prec, "10"}), missing_draws<Real>)->Unit(benchmark::kMillisecond);
}

// Initializing this constant registers both precisions during static initialization, before main
// runs the benchmarks.
const bool registered = [] {
  register_all<double>();
  register_all<float>();
  return true;
}();

}  // namespace
