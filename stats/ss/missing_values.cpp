// Missing values in double and single precision, under a multivariate
// normal model. A missing entry is a negative quiet NaN (double: the 13
// highest bits set; single: the 10 highest). The estimator
//   1. groups the observations by their set of observed variables (the
//      patterns, in order of first appearance, each with its observations),
//   2. sums the observed data once (T_obs: counts, sums and cross products
//      over the observations in which the variables are observed),
//   3. runs EM from the given or default start (mean 0, identity
//      covariance): per pattern the parameter matrix is swept on the
//      observed variables, which turns it into the regressions of the
//      missing variables on the observed ones, and the expected sums of the
//      missing entries are added to T_obs; the M step divides by n;
//   4. runs m chains of D data-augmentation iterations from the EM result:
//      the imputation step draws every missing entry from its conditional
//      normal law and writes it into the observations and the imputed block,
//      the posterior step draws a mean and covariance from the
//      normal-inverse-Wishart posterior of the completed data. Every
//      posterior step folds the completed data into the prior values, so the
//      prior accumulates over all m*D steps.
// The parameter matrix Theta is (p+1) x (p+1), row-major: [0][0] = -1,
// [0][j+1] = [j+1][0] = mean j, [i+1][j+1] = covariance (i, j). The random
// draws come from an MCG59 stream made for the call with a fixed seed, so
// equal inputs give equal outputs.
#include <cstring>
#include <limits>

#include "stats/ss/estimators.h"
#include "stats/ss/matrix_estimators.h"

namespace qor_ss {
namespace {

constexpr int64_t kEmBlock = 0x20000;      // elements of one EM or T_obs block buffer
constexpr int64_t kImputeBlock = 0x40000;  // elements of one imputation block buffer
constexpr int64_t kFixed = 1024;           // fixed draw, flag and mean buffers
// The largest degrees of freedom a prior may bring. Every posterior step
// draws m0 - i normal numbers for diagonal entry i of its Bartlett factor, so
// the prior's share of a step costs what m0 observations cost; 2^24 is the
// weight of some 17 million observations, and also where a single-precision
// sum of squares stops growing.
constexpr int64_t kMaxPriorDegrees = int64_t(1) << 24;

// ---- Work memory ------------------------------------------------------------------
// elements * size bytes, null when the count is negative, the product does
// not fit 63 bits or no memory is had: a block of `memory`, or one that the
// caller keeps (the nodes of the pattern lists).
template <class Memory>
void* take(Memory& memory, int64_t elements, int64_t size) {
  int64_t bytes;
  if (elements < 0 || !product(elements, size, &bytes)) return nullptr;
  return memory.take(static_cast<uint64_t>(bytes), 1);
}
void* obtain(int64_t elements, int64_t size) {
  int64_t bytes;
  if (elements < 0 || !product(elements, size, &bytes)) return nullptr;
  return qor_service::allocate_elements(static_cast<uint64_t>(bytes), 1, kWorkspaceAlignment);
}
void release(void* block) {
  if (block != nullptr) qor_serv_deallocate(block);
}

// ---- Patterns -------------------------------------------------------------------------
struct JoxMvPatternObs {
  int64_t index;
  int64_t offset;  // missing entries in all earlier observations
  JoxMvPatternObs* next;
};

struct JoxMvPattern {
  uint64_t* mask;    // bit j set: variable j observed
  int64_t observed;  // observed variables
  JoxMvPatternObs* first;
  JoxMvPatternObs* last;
  int64_t count;
  JoxMvPattern* next;
};

void free_patterns(JoxMvPattern* head) {
  while (head != nullptr) {
    JoxMvPattern* next = head->next;
    for (JoxMvPatternObs* o = head->first; o != nullptr;) {
      JoxMvPatternObs* n = o->next;
      release(o);
      o = n;
    }
    release(head->mask);
    release(head);
    head = next;
  }
}

template <typename Real>
struct Data {
  int64_t p, n;
  bool variableMajor;
  Real* x;
  Real* at(int64_t i, int64_t j) const { return variableMajor ? x + j * n + i : x + i * p + j; }
  Real get(int64_t i, int64_t j) const { return load(at(i, j)); }
};

// Copies the values of `count` variables of the b observations from `start`
// into rows row(v) (b values each, in node order), walking the nodes once;
// returns the node after the block.
template <typename Real, typename Row>
const JoxMvPatternObs* gather_block(const Data<Real>& d, const JoxMvPatternObs* start, int64_t b, int64_t count,
                                    const int64_t* vars, Row row) {
  const JoxMvPatternObs* node = start;
  for (int64_t r = 0; r < b; ++r, node = node->next) {
    const int64_t i = node->index;
    for (int64_t v = 0; v < count; ++v) row(v)[r] = d.get(i, vars[v]);
  }
  return node;
}

// Builds the pattern list; 0 or -4000 (with nothing left allocated).
template <typename Real>
int32_t build_patterns(const Data<Real>& d, uint64_t* scratch, JoxMvPattern** head, int64_t* count) {
  using L = Linalg<Real>;
  *head = nullptr;
  *count = 0;
  const int64_t words = (d.p + 63) / 64;
  JoxMvPattern* tail = nullptr;
  int64_t offset = 0;
  for (int64_t i = 0; i < d.n; ++i) {
    std::memset(scratch, 0, static_cast<size_t>(words) * sizeof(uint64_t));
    int64_t observed = 0;
    for (int64_t j = 0; j < d.p; ++j)
      if (!L::missing(d.get(i, j))) {
        scratch[j / 64] |= uint64_t{1} << (j % 64);
        ++observed;
      }
    JoxMvPattern* match = *head;
    while (match != nullptr && std::memcmp(match->mask, scratch, static_cast<size_t>(words) * sizeof(uint64_t)) != 0)
      match = match->next;
    auto* node = static_cast<JoxMvPatternObs*>(obtain(1, sizeof(JoxMvPatternObs)));
    if (node == nullptr) {
      free_patterns(*head);
      *head = nullptr;
      return JOX_SS_ERROR_MEMORY;
    }
    *node = {i, offset, nullptr};
    if (match != nullptr) {
      match->last->next = node;
      match->last = node;
      ++match->count;
    } else {
      auto* record = static_cast<JoxMvPattern*>(obtain(1, sizeof(JoxMvPattern)));
      auto* mask = static_cast<uint64_t*>(obtain(words, sizeof(uint64_t)));
      if (record == nullptr || mask == nullptr) {
        release(record);
        release(mask);
        release(node);
        free_patterns(*head);
        *head = nullptr;
        return JOX_SS_ERROR_MEMORY;
      }
      std::memcpy(mask, scratch, static_cast<size_t>(words) * sizeof(uint64_t));
      *record = {mask, observed, node, node, 1, nullptr};
      if (tail == nullptr)
        *head = record;
      else
        tail->next = record;
      tail = record;
      ++*count;
    }
    offset += d.p - observed;
  }
  return JOX_SS_OK;
}

void unpack_mask(int64_t p, const uint64_t* mask, unsigned char* flags) {
  for (int64_t j = 0; j < p; ++j) flags[j] = (mask[j / 64] >> (j % 64)) & 1;
}

// Missing variables from missing[0], observed ones from observed[0]; returns
// the number missing.
int64_t split_indices(int64_t p, const unsigned char* flags, int64_t* missing, int64_t* observed) {
  int64_t k = 0, q = 0;
  for (int64_t j = 0; j < p; ++j) {
    missing[j] = 0;
    observed[j] = 0;
  }
  for (int64_t j = 0; j < p; ++j) {
    if (flags[j])
      observed[q++] = j;
    else
      missing[k++] = j;
  }
  return k;
}

// Sweeps Theta from its present state to the pattern of the flags: forward
// on observed variables not yet swept, reverse on missing ones that are; a
// zero or NaN diagonal is left alone.
template <typename Real>
void sweep_to_pattern(int64_t p, Real* theta, const unsigned char* flags) {
  const int64_t N = p + 1;
  for (int64_t j = 1; j <= p; ++j) {
    const Real d = theta[j * N + j];
    if (flags[j - 1] && d > Real(0))
      sweep(N, theta, j, -1);
    else if (!flags[j - 1] && d < Real(0))
      sweep(N, theta, j, +1);
  }
}

// Mirrors the rows of the missing variables of a pattern into their columns.
template <typename Real>
void mirror_missing_rows(int64_t p, Real* T, const int64_t* miss, int64_t k, const int64_t* obs, int64_t q) {
  const int64_t N = p + 1;
  for (int64_t a = 0; a < k; ++a) {
    const int64_t ma = miss[a] + 1;
    T[ma] = T[ma * N];
    for (int64_t b = 0; b < q; ++b) T[(obs[b] + 1) * N + ma] = T[ma * N + obs[b] + 1];
    for (int64_t b = a + 1; b < k; ++b) T[(miss[b] + 1) * N + ma] = T[ma * N + miss[b] + 1];
  }
}

// ---- Observed sums --------------------------------------------------------------------
template <typename Real>
void observed_sums(const Data<Real>& d, const JoxMvPattern* patterns, Real* Tobs, Real* buffer,
                   unsigned char* flags, int64_t* miss, int64_t* obs) {
  const int64_t p = d.p, N = p + 1;
  for (int64_t a = 0; a < N * N; ++a) Tobs[a] = 0;
  for (const JoxMvPattern* pt = patterns; pt != nullptr; pt = pt->next) Tobs[0] += static_cast<Real>(pt->count);
  const int64_t B = p > kEmBlock ? 1 : kEmBlock / p;
  for (const JoxMvPattern* pt = patterns; pt != nullptr; pt = pt->next) {
    unpack_mask(p, pt->mask, flags);
    split_indices(p, flags, miss, obs);
    const int64_t q = pt->observed;
    const JoxMvPatternObs* node = pt->first;
    for (int64_t done = 0; done < pt->count;) {
      const int64_t b = pt->count - done < B ? pt->count - done : B;
      node = gather_block(d, node, b, q, obs, [&](int64_t v) { return buffer + v * b; });
      for (int64_t v = 0; v < q; ++v) {
        const Real* xv = buffer + v * b;
        Real s = 0;
        for (int64_t r = 0; r < b; ++r) s += xv[r];
        Tobs[(obs[v] + 1) * N] += s;
        for (int64_t u = 0; u <= v; ++u) {
          const Real* xu = buffer + u * b;
          Real c = 0;
          for (int64_t r = 0; r < b; ++r) c += xv[r] * xu[r];
          Tobs[(obs[v] + 1) * N + obs[u] + 1] += c;
        }
      }
      done += b;
    }
  }
  for (int64_t i = 0; i < N; ++i)
    for (int64_t j = i + 1; j < N; ++j) Tobs[i * N + j] = Tobs[j * N + i];
}

// ---- EM ----------------------------------------------------------------------------------
struct EmBuffers {
  void* first;   // block buffer 1 (p+1 rows)
  void* second;  // block buffer 2 (predictions)
};

template <typename Real>
void e_step(const Data<Real>& d, const JoxMvPattern* pt, Real* T, const Real* theta, Real* X, Real* P,
            const int64_t* miss, int64_t k, const int64_t* obs) {
  using L = Linalg<Real>;
  const int64_t p = d.p, N = p + 1, q = p - k;
  if (k == 0) return;
  const Real c = static_cast<Real>(pt->count);
  for (int64_t a = 0; a < k; ++a)
    for (int64_t b = 0; b < k; ++b) T[(miss[a] + 1) * N + miss[b] + 1] += c * theta[(miss[a] + 1) * N + miss[b] + 1];
  const int64_t B = N > kEmBlock ? 1 : kEmBlock / N;
  const bool gemmCross = p > 10 && (k - p / 2 < 0 ? p / 2 - k : k - p / 2) < p / 4;
  const bool syrkPairs = p > 10 && k > p / 2;
  const JoxMvPatternObs* node = pt->first;
  for (int64_t done = 0; done < pt->count;) {
    const int64_t b = pt->count - done < B ? pt->count - done : B;
    for (int64_t r = 0; r < b; ++r) X[r] = 1;
    for (int64_t a = 0; a < k; ++a)
      for (int64_t r = 0; r < b; ++r) X[(miss[a] + 1) * b + r] = 0;
    node = gather_block(d, node, b, q, obs, [&](int64_t v) { return X + (obs[v] + 1) * b; });
    for (int64_t a = 0; a < N * b; ++a) P[a] = 0;
    for (int64_t a = 0; a < k; ++a) {
      const Real* coef = theta + (miss[a] + 1) * N;
      Real* pa = P + (miss[a] + 1) * b;
      for (int64_t r = 0; r < b; ++r) {
        Real s = 0;
        for (int64_t v = 0; v < N; ++v) s += coef[v] * X[v * b + r];
        pa[r] = s;
      }
    }
    if (gemmCross) {
      L::gemm("T", "N", N, N, b, Real(1), X, b, P, b, Real(1), T, N);
    } else {
      for (int64_t a = 0; a < k; ++a) {
        const Real* pa = P + (miss[a] + 1) * b;
        Real* row = T + (miss[a] + 1) * N;
        Real s = 0;
        for (int64_t r = 0; r < b; ++r) s += pa[r];
        row[0] += s;
        for (int64_t v = 0; v < q; ++v) {
          const Real* xv = X + (obs[v] + 1) * b;
          Real t = 0;
          for (int64_t r = 0; r < b; ++r) t += pa[r] * xv[r];
          row[obs[v] + 1] += t;
        }
      }
    }
    if (syrkPairs) {
      L::syrk("L", "T", N, b, Real(1), P, b, Real(1), T, N);
    } else {
      for (int64_t a = 0; a < k; ++a) {
        const Real* pa = P + (miss[a] + 1) * b;
        for (int64_t bb = a; bb < k; ++bb) {
          const Real* pb = P + (miss[bb] + 1) * b;
          Real t = 0;
          for (int64_t r = 0; r < b; ++r) t += pa[r] * pb[r];
          T[(miss[a] + 1) * N + miss[bb] + 1] += t;
        }
      }
    }
    done += b;
  }
  mirror_missing_rows(p, T, miss, k, obs, q);
}

// The completed sums divided by n (double divides, single multiplies by the
// reciprocal), then the forward sweep on pivot 0.
template <typename Real>
void normalise_and_sweep(int64_t p, int64_t n, const Real* sums, Real* out) {
  const int64_t N = p + 1;
  if (sizeof(Real) == 8) {
    const Real count = static_cast<Real>(n);
    for (int64_t a = 0; a < N * N; ++a) out[a] = sums[a] / count;
  } else {
    const Real r = Real(1) / static_cast<Real>(n);
    for (int64_t a = 0; a < N * N; ++a) out[a] = sums[a] * r;
  }
  sweep(N, out, 0, -1);
}

template <typename Real>
void em(const Data<Real>& d, int64_t limit, Real accuracy, const JoxMvPattern* patterns, const Real* Tobs, Real* T,
        Real* theta, Real* previous, unsigned char* flags, Real* X, Real* P, int64_t* miss, int64_t* obs) {
  const int64_t p = d.p, N = p + 1;
  for (int64_t iteration = 1; iteration <= limit; ++iteration) {
    std::memcpy(previous, theta, static_cast<size_t>(N * N) * sizeof(Real));
    std::memcpy(T, Tobs, static_cast<size_t>(N * N) * sizeof(Real));
    for (const JoxMvPattern* pt = patterns; pt != nullptr; pt = pt->next) {
      unpack_mask(p, pt->mask, flags);
      sweep_to_pattern(p, theta, flags);
      const int64_t k = split_indices(p, flags, miss, obs);
      e_step(d, pt, T, theta, X, P, miss, k, obs);
    }
    normalise_and_sweep(p, d.n, T, theta);
    Real delta = 0;
    for (int64_t a = 1; a < N * N; ++a) {
      const Real change = theta[a] > previous[a] ? theta[a] - previous[a] : previous[a] - theta[a];
      if (change > delta) delta = change;
    }
    if (delta < accuracy) break;
  }
}

// ---- Factorisations ----------------------------------------------------------------------
// The Cholesky factor of the n x n matrix at a, in place (the triangle of
// uplo, column-major); true when it is usable: the routine reported success
// and every diagonal element of the factor is a positive finite number. A
// matrix with an entry that is infinite or not a number (the sums of data
// whose products leave the range of the type, in the sweeps of the EM stage
// or in the completed sums) is no positive definite matrix, but the
// factorisation routine may still report success on it, its pivots then not
// numbers; every value drawn from such a factor would be one too.
template <typename Real>
bool usable_factor(const char* uplo, int64_t n, Real* a) {
  if (Linalg<Real>::potrf(uplo, n, a, n) != 0) return false;
  for (int64_t i = 0; i < n; ++i) {
    const Real d = a[i * n + i];
    if (!(d > Real(0) && d <= std::numeric_limits<Real>::max())) return false;
  }
  return true;
}

// ---- Imputation step ---------------------------------------------------------------------
template <typename Real>
struct DaWork {
  Real* S;       // completed-data matrix
  Real* theta;   // parameter matrix
  Real* coef;    // coefficients of the missing on the observed variables, k x q
  Real* factor;  // residual covariance and its factor, k x k
  Real* mu0;
  Real* scale;   // the prior scale matrix, p x p
  Real* cross;   // cross-sum scratch, p x p
  Real* Y;       // block: k rows of missing values, then q rows of observed ones
  Real* rows;    // block, observation by observation
  Real* noise;   // block of draws, k per observation
};

template <typename Real>
int32_t imputation_step(const Data<Real>& d, const JoxMvPattern* patterns, const Real* Tobs, const DaWork<Real>& w,
                        Real* imputed, unsigned char* flags, int64_t* miss, int64_t* obs, const Real* zeros,
                        JoxStream* stream) {
  using L = Linalg<Real>;
  const int64_t p = d.p, N = p + 1;
  Real* S = w.S;
  Real* theta = w.theta;
  std::memcpy(S, Tobs, static_cast<size_t>(N * N) * sizeof(Real));
  const int64_t B = p > kImputeBlock ? 1 : kImputeBlock / p;
  for (const JoxMvPattern* pt = patterns; pt != nullptr; pt = pt->next) {
    unpack_mask(p, pt->mask, flags);
    sweep_to_pattern(p, theta, flags);
    const int64_t k = split_indices(p, flags, miss, obs);
    if (k == 0) continue;
    const int64_t q = p - k;
    for (int64_t a = 0; a < k; ++a)
      for (int64_t b = 0; b < k; ++b) w.factor[a * k + b] = theta[(miss[a] + 1) * N + miss[b] + 1];
    if (!usable_factor("U", k, w.factor)) return JOX_SS_ERROR_RESIDUAL_FACTOR;
    for (int64_t a = 0; a < k; ++a)
      for (int64_t v = 0; v < q; ++v) w.coef[a * q + v] = theta[(miss[a] + 1) * N + obs[v] + 1];
    const bool gemmMeans = k > 20 && q > 20;
    const bool gemmCross = p > 20 && (k - p / 2 < 0 ? p / 2 - k : k - p / 2) < p / 4;
    const bool syrkPairs = p > 20 && k > p / 2;
    const JoxMvPatternObs* node = pt->first;
    for (int64_t done = 0; done < pt->count;) {
      const int64_t b = pt->count - done < B ? pt->count - done : B;
      const JoxMvPatternObs* start = node;
      // Conditional means: intercept plus the regression on the observed values.
      gather_block(d, start, b, q, obs, [&](int64_t v) { return w.Y + (k + v) * b; });
      if (gemmMeans) {
        for (int64_t a = 0; a < k; ++a)
          for (int64_t r = 0; r < b; ++r) w.Y[a * b + r] = theta[miss[a] + 1];
        L::gemm("N", "N", b, k, q, Real(1), w.Y + k * b, b, w.coef, q, Real(1), w.Y, b);
      } else {
        for (int64_t r = 0; r < b; ++r) {
          Real* row = w.rows + r * p;
          for (int64_t a = 0; a < k; ++a) row[a] = theta[miss[a] + 1];
          for (int64_t v = 0; v < q; ++v) row[k + v] = w.Y[(k + v) * b + r];
          for (int64_t a = 0; a < k; ++a) {
            Real s = row[a];
            for (int64_t v = 0; v < q; ++v) s += w.coef[a * q + v] * row[k + v];
            row[a] = s;
          }
          for (int64_t a = 0; a < k; ++a) w.Y[a * b + r] = row[a];
        }
      }
      if (L::gaussian_mv(stream, static_cast<int32_t>(b), w.noise, static_cast<int32_t>(k), zeros, w.factor) < 0)
        return JOX_SS_ERROR_IMPUTATION_DRAW;
      node = start;
      for (int64_t r = 0; r < b; ++r, node = node->next) {
        for (int64_t a = 0; a < k; ++a) {
          const Real v = w.Y[a * b + r] + w.noise[r * k + a];
          w.Y[a * b + r] = v;
          store(d.at(node->index, miss[a]), v);
          store(imputed + node->offset + a, v);
        }
      }
      for (int64_t a = 0; a < k; ++a) {
        const Real* ya = w.Y + a * b;
        Real s = 0;
        for (int64_t r = 0; r < b; ++r) s += ya[r];
        S[(miss[a] + 1) * N] += s;
      }
      if (gemmCross) {
        L::gemm("T", "N", k, q, b, Real(1), w.Y, b, w.Y + k * b, b, Real(0), w.cross, k);
        for (int64_t a = 0; a < k; ++a)
          for (int64_t v = 0; v < q; ++v) S[(miss[a] + 1) * N + obs[v] + 1] += w.cross[v * k + a];
      } else {
        for (int64_t a = 0; a < k; ++a)
          for (int64_t v = 0; v < q; ++v) {
            const Real* ya = w.Y + a * b;
            const Real* xv = w.Y + (k + v) * b;
            Real t = 0;
            for (int64_t r = 0; r < b; ++r) t += ya[r] * xv[r];
            S[(miss[a] + 1) * N + obs[v] + 1] += t;
          }
      }
      if (syrkPairs) {
        L::syrk("U", "T", k, b, Real(1), w.Y, b, Real(0), w.cross, k);
        for (int64_t a = 0; a < k; ++a)
          for (int64_t c = a; c < k; ++c) S[(miss[a] + 1) * N + miss[c] + 1] += w.cross[c * k + a];
      } else {
        for (int64_t a = 0; a < k; ++a)
          for (int64_t c = a; c < k; ++c) {
            const Real* ya = w.Y + a * b;
            const Real* yc = w.Y + c * b;
            Real t = 0;
            for (int64_t r = 0; r < b; ++r) t += ya[r] * yc[r];
            S[(miss[a] + 1) * N + miss[c] + 1] += t;
          }
      }
      done += b;
    }
    mirror_missing_rows(p, S, miss, k, obs, q);
  }
  normalise_and_sweep(p, d.n, S, S);
  return JOX_SS_OK;
}

// ---- Posterior step ------------------------------------------------------------------------
template <typename Real>
struct Prior {
  Real tau;
  int64_t m0;
};

// Standard normal draws in calls of at most 1024 into `buffer`, each batch
// handed to `use`.
template <typename Real, typename Use>
bool draw_batches(JoxStream* stream, int64_t count, Real* buffer, Use use) {
  for (int64_t done = 0; done < count;) {
    const int64_t c = count - done < kFixed ? count - done : kFixed;
    if (Linalg<Real>::gaussian(stream, static_cast<int32_t>(c), buffer) < 0) return false;
    use(buffer, c);
    done += c;
  }
  return true;
}

template <typename Real>
int32_t posterior_step(int64_t p, int64_t n, Prior<Real>* prior, const DaWork<Real>& w, JoxStream* stream) {
  using L = Linalg<Real>;
  const int64_t N = p + 1;
  const Real* S = w.S;
  Real* mu0 = w.mu0;
  Real* scale = w.scale;
  const Real f = static_cast<Real>(n);
  const Real total = prior->tau + f;
  const Real a1 = f / total, a0 = prior->tau / total, omega = (prior->tau * f) / total;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = i; j < p; ++j) {
      const Real di = S[i + 1] - mu0[i], dj = S[j + 1] - mu0[j];
      const Real v = scale[i * p + j] + f * S[(i + 1) * N + j + 1] + (omega * di) * dj;
      scale[i * p + j] = v;
      scale[j * p + i] = v;
    }
  for (int64_t j = 0; j < p; ++j) mu0[j] = a1 * S[j + 1] + a0 * mu0[j];
  // Saturates rather than wraps (a prior of ~2^63 degrees of freedom).
  if (!sum(prior->m0, n, &prior->m0)) prior->m0 = INT64_MAX;
  prior->tau = total;

  int64_t pp, elements;
  if (!product(p, p, &pp) || !product(pp, 3, &elements) || !sum(elements, p > kFixed ? 2 * p : p, &elements))
    return JOX_SS_ERROR_MEMORY;
  Workspace areaBlock;
  Real* area = static_cast<Real*>(take(areaBlock, elements, sizeof(Real)));
  if (area == nullptr) return JOX_SS_ERROR_MEMORY;
  Real* F = area;
  Real* G = F + pp;
  Real* bart = G + pp;
  Real* zbig = bart + pp + p;
  Real buffer[kFixed];
  int32_t status = JOX_SS_OK;
  // Bartlett factor, row-major lower triangle.
  for (int64_t a = 0; a < pp; ++a) bart[a] = 0;
  for (int64_t i = 0; i < p && status == JOX_SS_OK; ++i) {
    Real squares = 0;
    if (!draw_batches<Real>(stream, prior->m0 - i, buffer, [&](const Real* z, int64_t c) {
          for (int64_t r = 0; r < c; ++r) squares += z[r] * z[r];
        }))
      status = JOX_SS_ERROR_POSTERIOR_DRAW;
    bart[i * p + i] = L::root(squares);
  }
  int64_t row = 1, col = 0;
  if (status == JOX_SS_OK &&
      !draw_batches<Real>(stream, p * (p - 1) / 2, buffer, [&](const Real* z, int64_t c) {
        for (int64_t r = 0; r < c; ++r) {
          bart[row * p + col] = z[r];
          if (++col == row) {
            ++row;
            col = 0;
          }
        }
      }))
    status = JOX_SS_ERROR_POSTERIOR_DRAW;
  Real* z = p > kFixed ? zbig : buffer;
  if (status == JOX_SS_OK && L::gaussian(stream, static_cast<int32_t>(p), z) < 0)
    status = JOX_SS_ERROR_POSTERIOR_DRAW;
  if (status == JOX_SS_OK) {
    std::memcpy(F, scale, static_cast<size_t>(pp) * sizeof(Real));
    if (!usable_factor("L", p, F)) status = JOX_SS_ERROR_POSTERIOR_SCALE;
  }
  if (status == JOX_SS_OK) {
    // Column-major, F is now the lower factor of the scale; clear the rest.
    for (int64_t i = 1; i < p; ++i)
      for (int64_t j = 0; j < i; ++j) F[i * p + j] = 0;
    if (L::trtri("U", "N", p, bart, p) != 0) status = JOX_SS_ERROR_POSTERIOR_INVERSE;
  }
  if (status == JOX_SS_OK) {
    L::trmm("R", "U", "N", "N", p, p, Real(1), bart, p, F, p);
    Real* mean = w.theta + 1;
    for (int64_t j = 0; j < p; ++j) mean[j] = mu0[j];
    const Real alpha = static_cast<Real>(1.0 / __joxdSqrt(static_cast<double>(prior->tau)));
    L::gemv("N", p, p, alpha, F, p, z, Real(1), mean);
    L::syrk("U", "N", p, p, Real(1), F, p, Real(0), G, p);
    Real* theta = w.theta;
    theta[0] = -1;
    for (int64_t j = 0; j < p; ++j) theta[(j + 1) * N] = theta[j + 1];
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j <= i; ++j) {
        theta[(i + 1) * N + j + 1] = G[i * p + j];
        theta[(j + 1) * N + i + 1] = G[i * p + j];
      }
  }
  return status;
}

// ---- Estimate records ----------------------------------------------------------------------
template <typename Real>
void write_record(int64_t p, const Real* theta, Real* record) {
  const int64_t N = p + 1;
  int64_t at = 0;
  for (int64_t j = 1; j <= p; ++j) store(record + at++, theta[j]);
  for (int64_t i = 1; i <= p; ++i)
    for (int64_t j = i; j <= p; ++j) store(record + at++, theta[i * N + j]);
}

template <typename Real>
void read_record(int64_t p, const Real* record, Real* theta) {
  const int64_t N = p + 1;
  theta[0] = -1;
  int64_t at = 0;
  for (int64_t j = 1; j <= p; ++j) theta[j] = theta[j * N] = load(record + at++);
  for (int64_t i = 1; i <= p; ++i)
    for (int64_t j = i; j <= p; ++j) theta[i * N + j] = theta[j * N + i] = load(record + at++);
}

// ---- Driver ----------------------------------------------------------------------------------
template <typename Real>
struct Inputs {
  int64_t p, n;
  bool variableMajor;
  Real* x;
  const Real* params;
  int64_t initialCount;
  const Real* initial;
  int64_t imputedCount;
  Real* imputed;
  int64_t estimatesCount;
  Real* estimates;
  int64_t priorSize;
  const Real* prior;
};

// Everything the driver holds, released in one place: the stream, the
// pattern lists and the work blocks (the records, T_obs, the flags, the
// index lists and the data-augmentation work).
template <typename Real>
struct Held {
  JoxStream* stream = nullptr;
  JoxMvPattern* patterns = nullptr;
  qor_service::WorkMemory<kWorkspaceAlignment, qor_service::kServiceBlocks, 5> blocks;
  ~Held() {
    blocks.release();
    free_patterns(patterns);
    if (stream != nullptr) __joxDeleteStream(&stream);
  }
};

// The prior is read only when it holds R + 2 values or more.
template <typename Real>
bool prior_used(const Inputs<Real>& in, int64_t R) {
  int64_t needed;
  return in.prior != nullptr && sum(R, 2, &needed) && in.priorSize >= needed;
}

template <typename Real>
int32_t driver(const Inputs<Real>& in) {
  const int64_t p = in.p, n = in.n, N = p + 1;
  const Data<Real> d{p, n, in.variableMajor, in.x};
  int64_t limit = parameter_to_integer(load(in.params + 0));
  int64_t D = parameter_to_integer(load(in.params + 1));
  Real accuracy = load(in.params + 2);
  const int64_t m = parameter_to_integer(load(in.params + 3));
  const int64_t expected = parameter_to_integer(load(in.params + 4));

  int64_t M = 0, cells;
  if (n > 0) {
    if (!product(p, n, &cells)) return JOX_SS_ERROR_MISSING_COUNT;
    for (int64_t c = 0; c < cells; ++c) M += Linalg<Real>::missing(load(in.x + c));
  }
  if (expected != M) return JOX_SS_ERROR_MISSING_COUNT;
  if (m < 1 || M < 1) return JOX_SS_ERROR_MV_IMPUTATIONS;
  if (limit <= 0) limit = 50;
  if (D <= 0) D = 30;
  // An accuracy that is not a positive number takes the default, NaN
  // included: no change compares below NaN, so EM would run to its limit.
  if (!(accuracy > Real(0))) accuracy = static_cast<Real>(0.001);

  int64_t R, pp3;
  if (!product(p, p + 3, &pp3)) return JOX_SS_ERROR_MEMORY;
  R = pp3 / 2;
  if (in.imputed != nullptr) {
    int64_t want;
    if (!product(m, M, &want) || want != in.imputedCount) return JOX_SS_ERROR_IMPUTED_COUNT_VALUE;
  } else if (sizeof(Real) == 4) {
    // The single-precision estimator needs the imputed values.
    return JOX_SS_ERROR_IMPUTED_COUNT_VALUE;
  }
  Held<Real> held;
  // The single-precision estimator takes an estimate count of 0 as no
  // estimates asked for.
  Real* estimates = sizeof(Real) == 4 && in.estimatesCount == 0 ? nullptr : in.estimates;
  Real* records = estimates;
  if (records != nullptr) {
    int64_t want;
    if (!product(pp3, m, &want) || !product(want, D, &want) || want / 2 != in.estimatesCount)
      return JOX_SS_ERROR_ESTIMATES_COUNT_VALUE;
  } else {
    records = static_cast<Real*>(take(held.blocks, R, sizeof(Real)));
    if (records == nullptr) return JOX_SS_ERROR_MEMORY;
  }

  // A prior of more degrees of freedom than kMaxPriorDegrees would make every
  // posterior step draw that many normal numbers per variable: refused
  // before anything is written. Degrees below p are raised to p later.
  if (prior_used(in, R) && parameter_to_integer(load(in.prior + p + 1)) > kMaxPriorDegrees) return JOX_SS_ERROR_PRIOR;

  const uint32_t seeds[2] = {0, 0x40000};
  const int32_t streamStatus = __joxNewStreamEx(&held.stream, 0x400000, 2, seeds);
  if (streamStatus < 0) {
    held.stream = nullptr;
    return streamStatus;
  }

  int64_t NN;
  if (!product(N, N, &NN)) return JOX_SS_ERROR_MEMORY;
  Real* Tobs = static_cast<Real*>(take(held.blocks, NN, sizeof(Real)));
  if (Tobs == nullptr) return JOX_SS_ERROR_MEMORY;
  int64_t patternCount = 0;
  {
    const int64_t words = (p + 63) / 64;
    Workspace scratchBlock;
    uint64_t* scratch = static_cast<uint64_t*>(take(scratchBlock, words, sizeof(uint64_t)));
    if (scratch == nullptr) return JOX_SS_ERROR_MEMORY;
    const int32_t built = build_patterns(d, scratch, &held.patterns, &patternCount);
    if (built != JOX_SS_OK) return built;
  }
  const int64_t blockElements = N > kEmBlock ? N : kEmBlock;
  int64_t emElements;
  if (!product(NN, 3, &emElements) || !sum(emElements, 2 * blockElements + p, &emElements))
    return JOX_SS_ERROR_MEMORY;
  // The EM work goes back before the data augmentation takes its own.
  Workspace emBlock;
  Real* emWork = static_cast<Real*>(take(emBlock, emElements, sizeof(Real)));
  if (emWork == nullptr) return JOX_SS_ERROR_MEMORY;
  unsigned char fixedFlags[kFixed];
  unsigned char* flags = fixedFlags;
  if (p > kFixed) {
    flags = static_cast<unsigned char*>(take(held.blocks, p, 1));
    if (flags == nullptr) return JOX_SS_ERROR_MEMORY;
  }
  int64_t* miss = static_cast<int64_t*>(take(held.blocks, 2 * p, sizeof(int64_t)));
  if (miss == nullptr) return JOX_SS_ERROR_MEMORY;
  int64_t* obs = miss + p;

  Real* T = emWork;
  Real* theta = T + NN;
  Real* previous = theta + NN;
  Real* X = previous + NN;
  Real* P = X + blockElements;
  if (in.initial != nullptr && in.initialCount == R) {
    read_record(p, in.initial, theta);
  } else {
    for (int64_t a = 0; a < NN; ++a) theta[a] = 0;
    theta[0] = -1;
    for (int64_t j = 1; j <= p; ++j) theta[j * N + j] = 1;
  }
  observed_sums(d, held.patterns, Tobs, X, flags, miss, obs);
  em(d, limit, accuracy, held.patterns, Tobs, T, theta, previous, flags, X, P, miss, obs);
  write_record(p, theta, records);
  emBlock.release();

  // Data augmentation.
  const int64_t imputeElements = p > kImputeBlock ? p : kImputeBlock;
  int64_t pp, daElements;
  if (!product(p, p, &pp) || !product(NN, 3, &daElements) || !sum(daElements, 3 * pp + p, &daElements) ||
      !sum(daElements, 3 * imputeElements, &daElements) ||
      (in.imputed == nullptr && !sum(daElements, M, &daElements)) ||
      (p > kFixed && !sum(daElements, p, &daElements)))
    return JOX_SS_ERROR_MEMORY;
  Real* da = static_cast<Real*>(take(held.blocks, daElements, sizeof(Real)));
  if (da == nullptr) return JOX_SS_ERROR_MEMORY;
  DaWork<Real> w;
  w.S = da;
  w.theta = w.S + NN;
  w.coef = w.theta + NN;
  w.factor = w.coef + NN;
  w.mu0 = w.factor + pp;
  w.scale = w.mu0 + p;
  w.cross = w.scale + pp;
  w.Y = w.cross + pp;
  w.rows = w.Y + imputeElements;
  w.noise = w.rows + imputeElements;
  Real* workBlock = w.noise + imputeElements;
  Real fixedZeros[kFixed] = {};
  Real* zeros = fixedZeros;
  if (p > kFixed) {
    zeros = workBlock + (in.imputed == nullptr ? M : 0);
    for (int64_t j = 0; j < p; ++j) zeros[j] = 0;
  }

  Prior<Real> prior{0, p};
  for (int64_t a = 0; a < pp; ++a) w.scale[a] = 0;
  for (int64_t j = 0; j < p; ++j) w.mu0[j] = 0;
  if (prior_used(in, R)) {
    for (int64_t j = 0; j < p; ++j) w.mu0[j] = load(in.prior + j);
    const Real tau = load(in.prior + p);
    // Double keeps a NaN weight; single takes only a weight >= 0.
    prior.tau = sizeof(Real) == 8 ? (tau < Real(0) ? Real(0) : tau) : (tau >= Real(0) ? tau : Real(0));
    const int64_t m0 = parameter_to_integer(load(in.prior + p + 1));
    prior.m0 = m0 < p ? p : m0;
    int64_t at = p + 2;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i; j < p; ++j) w.scale[i * p + j] = w.scale[j * p + i] = load(in.prior + at++);
  }
  read_record(p, records, w.theta);
  int32_t status = JOX_SS_OK;
  for (int64_t t = 0; t < m && status == JOX_SS_OK; ++t)
    for (int64_t s = 0; s < D && status == JOX_SS_OK; ++s) {
      Real* block = in.imputed != nullptr ? in.imputed + t * M : workBlock;
      status = imputation_step(d, held.patterns, Tobs, w, block, flags, miss, obs, zeros, held.stream);
      if (status == JOX_SS_OK) status = posterior_step(p, n, &prior, w, held.stream);
      if (status == JOX_SS_OK && estimates != nullptr)
        write_record(p, w.theta, estimates + (t * D + s) * R);
    }
  return status;
}

}  // namespace

template <typename Real>
int32_t missing_values(JoxSSTask* task, int64_t, int64_t method,
                       const ThreadingServiceTable*) {
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_LAYOUT_WORD(obsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_PRESENT(mvParams, JOX_SS_ERROR_MV_PARAMS),
      QOR_SS_PRESENT(mvParamCount, JOX_SS_ERROR_MV_PARAM_COUNT),
      QOR_SS_EQUALS(mvParamCount, 5, JOX_SS_ERROR_MV_PARAM_COUNT_VALUE),
  };
  if (int32_t s = run_checks(task, 0, method, kDimensionChecks)) return s;
  if (int32_t s = run_checks(task, 0, method, kChecks)) return s;
  const int64_t p = task_dimension(task);
  const int64_t n = task_count(task);
  const int64_t layout = storage_word(task, task->obsStorage);
  Inputs<Real> in{};
  in.p = p;
  in.n = n;
  in.variableMajor = layout == JOX_SS_OBS_VARIABLE_MAJOR;
  in.params = static_cast<const Real*>(task->mvParams);
  int64_t R;
  const bool rFits = product(p, p + 3, &R);
  R /= 2;
  in.initial = static_cast<const Real*>(task->initialEst);
  in.initialCount = 0;
  if (task->initialEstCount != nullptr && rFits) {
    const int64_t c = storage_word(task, task->initialEstCount);
    if (c == R) in.initialCount = c;
  }
  if (task->estImputed != nullptr && task->imputedCount == nullptr)
    return JOX_SS_ERROR_IMPUTED_COUNT;
  if (task->estImputed == nullptr && task->imputedCount != nullptr) return JOX_SS_ERROR_IMPUTED;
  if (task->estImputed != nullptr) {
    in.imputed = static_cast<Real*>(task->estImputed);
    in.imputedCount = storage_word(task, task->imputedCount);
  }
  if (task->estSequence != nullptr && task->estimatesCount != nullptr) {
    in.estimates = static_cast<Real*>(task->estSequence);
    in.estimatesCount = storage_word(task, task->estimatesCount);
  } else if (in.imputedCount == 0) {
    return JOX_SS_ERROR_MV_NO_OUTPUT;
  }
  in.prior = static_cast<const Real*>(task->prior);
  in.priorSize = task->priorCount != nullptr ? storage_word(task, task->priorCount) : 0;
  static constexpr TaskCheck kLast[] = {
      QOR_SS_METHOD(JOX_SS_METHOD_MISSING_VALUES),
      QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS),
  };
  if (int32_t s = run_checks(task, 0, method, kLast)) return s;
  in.x = static_cast<Real*>(const_cast<void*>(task->observations));
  return driver(in);
}

QOR_SS_ESTIMATOR_INSTANCES(missing_values)

}  // namespace qor_ss
