// Summary statistics: every estimator in both precisions on fixed data (five
// variables, 2500 observations, both storages, with and without weights):
// the basic moments, covariance and correlation by both methods and every
// matrix storage, as running estimates over two blocks; quantiles, order
// statistics, minimum and maximum, the weighted median, streaming quantiles,
// outlier detection, robust covariance, Mahalanobis distances, correlation
// parametrization, partial, pooled and group covariance, and missing values.
// The threaded estimators receive the run's table. The "specials" lines run
// the basic moments, quantiles and minimum/maximum on the same data with
// NaNs of both signs and payloads, infinities, signed zeros and a subnormal
// in two of the variables, so that a change in which operand's NaN survives
// shows.
//   ss <estimator> <d|s> <variant>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qor_ss.h"
#include "stats/ss/ss_task.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tools/checksum/xorshift.h"
#include "tests/support/twin_entries.h"

namespace qor_checksum {
namespace {

namespace ss = qor_twins::ss;
using qor_twins::kLetter;

// The parts below lean on this size: basic halves it into 1250 each, and the streaming and
// Mahalanobis parts cut it into five blocks of 500. A new kN has to stay a multiple of 500, and
// the streaming loop also fixes the number of blocks at five.
constexpr int64_t kP = 5, kN = 2500;

// A sum of uniforms: near-normal with heavier tails when scaled.
double bell(Xorshift& g) { return g.unit() + g.unit() + g.unit() + g.unit() - 2.0; }

// Correlated observations, observation-major; every 97th observation of
// variable 0 an outlier.
Buffer<double> observations(int64_t p, int64_t n, uint64_t seed) {
  // One generator feeds everything, so the order of the draws is part of the data. With p = 5 each
  // observation takes 24 uniforms: four for the common part, then four for each variable. Another
  // p or another loop order gives other values from the same seed.
  Xorshift g{seed};
  Buffer<double> x(static_cast<size_t>(p * n));
  for (int64_t i = 0; i < n; ++i) {
    const double common = bell(g);
    for (int64_t j = 0; j < p; ++j)
      x[static_cast<size_t>(i * p + j)] = static_cast<double>(j) + 0.7 * common + (0.5 + 0.1 * j) * bell(g);
    // Added after the draws, so the outliers leave the generator's sequence alone. Observations 0,
    // 97, 194 and so on are hit, 26 of the 2500.
    if (i % 97 == 0) x[static_cast<size_t>(i * p)] += 25.0;
  }
  return x;
}

// The entries of one precision; tasks of this section have 64-bit indices.
template <typename Real>
int32_t new_task(JoxSSTask** t, const int64_t* p, const int64_t* n, const int64_t* s, const Real* x, const Real* w,
                 const int64_t* idx) {
  return ss::NewTask<Real>(t, p, n, s, x, w, idx, 1);
}
// The data of one precision and storage.
template <typename Real>
struct Data {
  int64_t p = kP, n = kN, storage;
  Buffer<Real> x, w;
  // With specials, every 37th observation of variable 3 and every 53rd of
  // variable 4 is the next value of special_in_turn.
  Data(bool observation_major, uint64_t seed = 3, bool specials = false)
      : storage(observation_major ? JOX_SS_OBS_OBSERVATION_MAJOR : JOX_SS_OBS_VARIABLE_MAJOR) {
    Buffer<double> rows = observations(p, n, seed);
    if (specials) {
      // One counter runs over both variables in observation order. Observation 5 meets both
      // conditions and takes values 0 (variable 3) and 1 (variable 4); observation 42 then takes
      // value 2 in variable 3, and observation 58 value 3 in variable 4.
      size_t k = 0;
      for (int64_t i = 0; i < n; ++i)
        for (const int64_t j : {int64_t{3}, int64_t{4}})
          if (i % (j == 3 ? 37 : 53) == 5) rows[static_cast<size_t>(i * p + j)] = special_in_turn<double>(k++);
    }
    x.resize(rows.size());
    // Observation 2 of variable 3 lands at 2 * 5 + 3 = 13 in observation-major storage and at 3 *
    // 2500 + 2 = 7502 in variable-major storage.
    for (int64_t i = 0; i < n; ++i)
      for (int64_t j = 0; j < p; ++j)
        x[static_cast<size_t>(observation_major ? i * p + j : j * n + i)] = static_cast<Real>(rows[static_cast<size_t>(i * p + j)]);
    w.resize(static_cast<size_t>(n));
    // Weights run from 0.5 to 2.5 and are never zero: i = 0 gives 0.5, i = 1 gives 1.24, and i = 3
    // wraps (111 % 101 = 10) to 0.7. The pattern repeats every 101 observations.
    for (int64_t i = 0; i < n; ++i) w[static_cast<size_t>(i)] = static_cast<Real>(0.5 + (i * 37 % 101) / 50.0);
  }
};

template <typename Real>
void basic(bool om, bool weighted, int64_t method, int64_t cov_storage, bool specials = false) {
  const std::string name = std::string("ss basic ") + kLetter<Real> + " " + (om ? "obs" : "var") +
                           (weighted ? " weighted" : " unweighted") + " m" + std::to_string(method) + " storage" +
                           std::to_string(cov_storage) + (specials ? " specials" : "");
  if (!selected(name)) return;
  const Data<Real> d(om, 3, specials);
  Digest dg;
  Statuses st;
  // cov and cor have room for the full 5 by 5 matrix whatever the storage. A packed triangle takes
  // 15 of the 25 elements, and the rest is digested too, so a write past the triangle would show.
  Buffer<Real> mean(kP), raw2(kP), raw3(kP), raw4(kP), c2(kP), c3(kP), c4(kP), kurt(kP), skew(kP), var(kP),
      cov(kP * kP), cor(kP * kP), sums(2);
  const int64_t indices[kP] = {1, 1, 0, 1, 1};
  const int64_t all = JOX_SS_MEAN | JOX_SS_RAW2 | JOX_SS_RAW3 | JOX_SS_RAW4 | JOX_SS_CENTRAL2 | JOX_SS_CENTRAL3 |
                      JOX_SS_CENTRAL4 | JOX_SS_KURTOSIS | JOX_SS_SKEWNESS | JOX_SS_VARIATION | JOX_SS_COVARIANCE |
                      JOX_SS_CORRELATION;
  // Runs: every observation; every observation with variable 2 left out;
  // (observation-major) two halves as running estimates, the weight sums
  // carried from the first to the second.
  for (int run = 0; run < (om ? 3 : 2); ++run) {
    // Cleared once a run and not once a block: the second block has to find the estimates of the
    // first in these arrays.
    for (auto* v : {&mean, &raw2, &raw3, &raw4, &c2, &c3, &c4, &kurt, &skew, &var, &cov, &cor, &sums})
      std::fill(v->begin(), v->end(), Real(0));
    const int blocks = run == 2 ? 2 : 1;
    for (int block = 0; block < blocks; ++block) {
      const int64_t p = kP, n = blocks == 2 ? kN / 2 : kN;
      const int64_t first = block * (kN / 2);
      JoxSSTask* t = nullptr;
      st.add(new_task<Real>(&t, &p, &n, &d.storage, d.x.data() + first * kP,
                                 weighted ? d.w.data() + first : nullptr, run == 1 ? indices : nullptr));
      ss::EditTask<Real>(t, JOX_SS_ED_MEAN, mean.data());
      ss::EditTask<Real>(t, JOX_SS_ED_RAW2, raw2.data());
      ss::EditTask<Real>(t, JOX_SS_ED_RAW3, raw3.data());
      ss::EditTask<Real>(t, JOX_SS_ED_RAW4, raw4.data());
      ss::EditTask<Real>(t, JOX_SS_ED_CENTRAL2, c2.data());
      ss::EditTask<Real>(t, JOX_SS_ED_CENTRAL3, c3.data());
      ss::EditTask<Real>(t, JOX_SS_ED_CENTRAL4, c4.data());
      ss::EditTask<Real>(t, JOX_SS_ED_KURTOSIS, kurt.data());
      ss::EditTask<Real>(t, JOX_SS_ED_SKEWNESS, skew.data());
      ss::EditTask<Real>(t, JOX_SS_ED_VARIATION, var.data());
      ss::EditTask<Real>(t, JOX_SS_ED_COV, cov.data());
      ss::EditTask<Real>(t, JOX_SS_ED_COR, cor.data());
      if (run == 2) ss::EditTask<Real>(t, JOX_SS_ED_WEIGHT_SUMS, sums.data());
      __joxiSSEditTask(t, JOX_SS_ED_COV_STORAGE, &cov_storage);
      __joxiSSEditTask(t, JOX_SS_ED_COR_STORAGE, &cov_storage);
      st.add(ss::Basic<Real>(t, all, method, threading()));
      // The task goes after every block, so what links the two blocks is the caller's arrays,
      // registered again with the next task. It also has to go before p and n, whose addresses it
      // was given, leave scope.
      __joxSSDeleteTask(&t);
    }
    for (auto* v : {&mean, &raw2, &raw3, &raw4, &c2, &c3, &c4, &kurt, &skew, &var, &cov, &cor, &sums}) dg.add_vector(*v);
  }
  print_line(name, dg, st.text());
}

// A task over the data with the integers it points to.
template <typename Real>
struct Task {
  // Set in the initializer list, because the constructor body passes their addresses to the new
  // task. A Task therefore has to stay where it was built, and the Data whose arrays it uses has
  // to outlive it.
  int64_t p, n, storage;
  JoxSSTask* t = nullptr;
  Task(const Data<Real>& d, bool weighted, Statuses& st) : p(d.p), n(d.n), storage(d.storage) {
    st.add(new_task<Real>(&t, &p, &n, &storage, d.x.data(), weighted ? d.w.data() : nullptr, nullptr));
  }
  ~Task() { __joxSSDeleteTask(&t); }
};

// All parts share the data set built here, and each is selected and digested on its own. With
// specials only quantiles, minmax and wmedian run; mahalanobis also needs observation-major data.
template <typename Real>
void order_based(bool om, bool specials = false) {
  // The %s stays in base until name() fills it: for double and observation-major data,
  // name("quantiles") gives "ss quantiles d obs".
  const std::string base = std::string("ss ") + "%s " + kLetter<Real> + " " + (om ? "obs" : "var") + (specials ? " specials" : "");
  const auto name = [&](const char* what) {
    char t[96];
    std::snprintf(t, sizeof t, base.c_str(), what);
    return std::string(t);
  };
  const Data<Real> d(om, 3, specials);
  const Buffer<Real> orders = {Real(0), Real(0.1), Real(0.25), Real(0.5), Real(0.75), Real(0.9), Real(0.999), Real(1)};
  const int64_t m = static_cast<int64_t>(orders.size());
  if (selected(name("quantiles"))) {
    Digest dg;
    Statuses st;
    for (const int64_t os_storage : {int64_t{JOX_SS_OBS_VARIABLE_MAJOR}, int64_t{JOX_SS_OBS_OBSERVATION_MAJOR}}) {
      Task<Real> task(d, false, st);
      Buffer<Real> q(static_cast<size_t>(kP * m)), os(static_cast<size_t>(kP * kN));
      st.add(ss::EditQuantiles<Real>(task.t, &m, orders.data(), q.data(), os.data(), &os_storage));
      st.add(ss::Quantiles<Real>(task.t, JOX_SS_QUANTILES | JOX_SS_ORDER_STATS, JOX_SS_METHOD_QUANTILES, threading()));
      dg.add_vector(q);
      dg.add_vector(os);
    }
    print_line(name("quantiles"), dg, st.text());
  }
  if (selected(name("minmax"))) {
    Digest dg;
    Statuses st;
    Task<Real> task(d, false, st);
    Buffer<Real> lo(kP, Real(HUGE_VAL)), hi(kP, Real(-HUGE_VAL));
    ss::EditTask<Real>(task.t, JOX_SS_ED_MIN, lo.data());
    ss::EditTask<Real>(task.t, JOX_SS_ED_MAX, hi.data());
    st.add(ss::Minmax<Real>(task.t, JOX_SS_MIN | JOX_SS_MAX, JOX_SS_METHOD_MINMAX, threading()));
    dg.add_vector(lo);
    dg.add_vector(hi);
    print_line(name("minmax"), dg, st.text());
  }
  if (selected(name("wmedian"))) {
    Digest dg;
    Statuses st;
    for (const Real lambda : {Real(0.5), Real(0.1), Real(0.9)}) {
      Task<Real> task(d, true, st);
      Buffer<Real> q(kP, Real(-1));
      const int64_t one = 1;
      st.add(ss::EditQuantiles<Real>(task.t, &one, &lambda, q.data(), nullptr, nullptr));
      st.add(ss::WMedian<Real>(task.t, 0, 0, threading()));
      dg.add_vector(q);
    }
    print_line(name("wmedian"), dg, st.text());
  }
  if (!specials && selected(name("stream"))) {
    Digest dg;
    Statuses st;
    for (const Real eps : {Real(0.01), Real(0.001)}) {
      // Five blocks of 500 observations added, then the estimates.
      int64_t p = kP, n = 500, storage = d.storage;
      JoxSSTask* t = nullptr;
      const Real* x0 = d.x.data();
      // d.x only gives the task something to be created with; the pointer is switched to block
      // before the first estimator call. n stays 500 for the whole life of the task, because each
      // call sees one block.
      st.add(new_task<Real>(&t, &p, &n, &storage, x0, nullptr, nullptr));
      Buffer<Real> q(static_cast<size_t>(kP * m));
      const int64_t one = 1;
      st.add(ss::EditStreamQuantiles<Real>(t, &m, orders.data(), q.data(), &one, &eps));
      Buffer<Real> block(static_cast<size_t>(kP * 500));
      for (int64_t b = 0; b < 5; ++b) {
        // Copies observations b * 500 to b * 500 + 499 in the storage order of d, but with a
        // variable stride of 500 in place of 2500. For b = 2, i = 3, j = 1 that is x[5016] to
        // block[16] in observation-major storage, and x[3503] to block[503] in variable-major
        // storage.
        for (int64_t i = 0; i < 500; ++i)
          for (int64_t j = 0; j < kP; ++j) {
            const int64_t row = b * 500 + i;
            block[static_cast<size_t>(om ? i * kP + j : j * 500 + i)] =
                d.x[static_cast<size_t>(om ? row * kP + j : j * kN + row)];
          }
        ss::EditTask<Real>(t, JOX_SS_ED_OBSERVATIONS, block.data());
        // One task takes all five calls, since the estimate builds up over them. The last call
        // passes the estimates method, and q is digested only after it.
        st.add(ss::StreamQuantiles<Real>(t, 0, b == 4 ? JOX_SS_METHOD_STREAM_ESTIMATES : JOX_SS_METHOD_STREAM_UPDATE, threading()));
      }
      dg.add_vector(q);
      __joxSSDeleteTask(&t);
    }
    print_line(name("stream"), dg, st.text());
  }
  if (!specials && selected(name("outliers"))) {
    Digest dg;
    Statuses st;
    for (const Real init : {Real(JOX_SS_OUTLIER_INIT_MAHALANOBIS), Real(JOX_SS_OUTLIER_INIT_MEDIAN)}) {
      Task<Real> task(d, false, st);
      Buffer<Real> weights(kN);
      const Real params[3] = {init, Real(0.05), Real(0.005)};
      const int64_t three = 3;
      st.add(ss::EditOutDetect<Real>(task.t, &three, params, weights.data()));
      st.add(ss::OutliersDetection<Real>(task.t, 0, JOX_SS_METHOD_OUTLIERS, threading()));
      dg.add_vector(weights);
    }
    print_line(name("outliers"), dg, st.text());
  }
  if (!specials && selected(name("robust"))) {
    Digest dg;
    Statuses st;
    for (const int64_t storage : {int64_t{JOX_SS_MATRIX_FULL}, int64_t{JOX_SS_MATRIX_PACKED_ROWS}}) {
      Task<Real> task(d, false, st);
      Buffer<Real> mean(kP), cov(kP * kP);
      const Real params[4] = {Real(0.3), Real(0.001), Real(0.001), Real(100)};
      const int64_t four = 4;
      st.add(ss::EditRCov<Real>(task.t, &storage, &four, params, mean.data(), cov.data()));
      st.add(ss::RobustCovariance<Real>(task.t, 0, JOX_SS_METHOD_ROBUST, threading()));
      dg.add_vector(mean);
      dg.add_vector(cov);
    }
    print_line(name("robust"), dg, st.text());
  }
  if (om && !specials && selected(name("mahalanobis"))) {
    // The distance fields, which only the robust estimators fill in tasks of
    // their own: set directly on the record.
    Digest dg;
    Statuses st;
    JoxSSTask task;
    // No NewTask runs here, so the record starts as zeros and the pointers not set below stay
    // null. It lives on the stack and is not handed to __joxSSDeleteTask.
    std::memset(&task, 0, sizeof task);
    task.intWidth = 1;
    // Entries 3 and 4 are the first and end of the window, and entry 5 is the work size, computed
    // for a window of 500. The record points at these entries, so rewriting them in the loop moves
    // the window without setting its fields again.
    int64_t ints[6] = {kP, kN, JOX_SS_OBS_OBSERVATION_MAJOR, 0, 0, 2 * kP * 500};
    Buffer<Real> mean(kP, Real(0.5)), inv(kP * kP, Real(0)), out(kN), work(static_cast<size_t>(ints[5]));
    for (int64_t j = 0; j < kP; ++j) {
      // Each row has 1.5 on the diagonal and at most 0.5 beside it, so the symmetric matrix is
      // positive definite, as an inverse covariance has to be.
      inv[static_cast<size_t>(j * kP + j)] = Real(1.5);
      if (j + 1 < kP) inv[static_cast<size_t>(j * kP + j + 1)] = inv[static_cast<size_t>((j + 1) * kP + j)] = Real(0.25);
    }
    task.dimension = &ints[0];
    task.obsCount = &ints[1];
    task.obsStorage = &ints[2];
    task.observations = d.x.data();
    task.mahFirst = &ints[3];
    task.mahEnd = &ints[4];
    task.mahMean = mean.data();
    task.mahInvCov = inv.data();
    task.mahWork = work.data();
    task.mahWorkSize = &ints[5];
    for (int64_t first = 0; first < kN; first += 500) {
      ints[3] = first;
      ints[4] = first + 500;
      task.mahDistances = out.data() + first;
      st.add(ss::MahDistance<Real>(&task, 0, 0, threading()));
    }
    dg.add_vector(out);
    print_line(name("mahalanobis"), dg, st.text());
  }
}

template <typename Real>
void matrix_estimators() {
  const std::string prec = kLetter<Real>;
  if (selected("ss parametrization " + prec)) {
    Digest dg;
    Statuses st;
    for (const int64_t storage : {int64_t{JOX_SS_MATRIX_FULL}, int64_t{JOX_SS_MATRIX_PACKED_COLUMNS}}) {
      // An indefinite "correlation": unit diagonal, off-diagonal values of
      // both signs.
      const int64_t p = 6;
      Buffer<Real> full(p * p), cor, out(p * p, Real(0));
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = 0; j < p; ++j)
          full[static_cast<size_t>(i * p + j)] = i == j ? Real(1) : Real(std::sin(1.7 * (i + 1) * (j + 1)) * 0.9);
      // The sine is symmetric in i and j on paper, but its argument is rounded after each product
      // and may differ in the last bit when i and j swap. Copying the upper triangle down makes
      // the matrix exactly symmetric.
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = 0; j < i; ++j) full[static_cast<size_t>(i * p + j)] = full[static_cast<size_t>(j * p + i)];
      if (storage == JOX_SS_MATRIX_FULL) {
        cor = full;
      } else {
        // Stacks the upper triangle column by column, so element (i, j) with i <= j lands at j *
        // (j + 1) / 2 + i: (1, 2) at 4, and 21 elements in all.
        for (int64_t j = 0; j < p; ++j)
          for (int64_t i = 0; i <= j; ++i) cor.push_back(full[static_cast<size_t>(i * p + j)]);
      }
      JoxSSTask* t = nullptr;
      const int64_t n = 1, os = JOX_SS_OBS_OBSERVATION_MAJOR;
      st.add(new_task<Real>(&t, &p, &n, &os, full.data(), nullptr, nullptr));
      st.add(ss::EditMtxParametrz<Real>(t, cor.data(), &storage, out.data(), &storage));
      st.add(ss::CorParametrization<Real>(t, 0, JOX_SS_METHOD_PARAMETRIZATION, threading()));
      dg.add_vector(out);
      __joxSSDeleteTask(&t);
    }
    print_line("ss parametrization " + prec, dg, st.text());
  }
  if (selected("ss partial " + prec)) {
    Digest dg;
    Statuses st;
    const Data<Real> d(true);
    Task<Real> task(d, false, st);
    Buffer<Real> mean(kP), cov(kP * kP), cor(kP * kP);
    const int64_t full = JOX_SS_MATRIX_FULL;
    ss::EditTask<Real>(task.t, JOX_SS_ED_MEAN, mean.data());
    ss::EditTask<Real>(task.t, JOX_SS_ED_COV, cov.data());
    __joxiSSEditTask(task.t, JOX_SS_ED_COV_STORAGE, &full);
    // Has to run first, because cov is the input of the partial estimator below. It gets a null
    // table, so only the partial step receives the run's table.
    st.add(ss::Basic<Real>(task.t, JOX_SS_MEAN | JOX_SS_COVARIANCE, JOX_SS_METHOD_ONE_PASS, nullptr));
    // Three kinds of entry are covered: 1 for variables 0 and 2, -1 for variables 1 and 3, and 0
    // for variable 4. pcov and pcor start at zero, so elements left unwritten are digested as
    // zeros.
    const int64_t indices[kP] = {1, -1, 1, -1, 0};
    Buffer<Real> pcov(kP * kP, Real(0)), pcor(kP * kP, Real(0));
    st.add(ss::EditPartialCovCor<Real>(task.t, indices, cov.data(), &full, nullptr, nullptr, pcov.data(), &full, pcor.data(), &full));
    st.add(ss::PartialCovariance<Real>(task.t, JOX_SS_PARTIAL_COVARIANCE | JOX_SS_PARTIAL_CORRELATION, JOX_SS_METHOD_PARTIAL, threading()));
    dg.add_vector(cov);
    dg.add_vector(pcov);
    dg.add_vector(pcor);
    print_line("ss partial " + prec, dg, st.text());
  }
  if (selected("ss pooled " + prec)) {
    Digest dg;
    Statuses st;
    for (const bool om : {true, false}) {
      const Data<Real> d(om);
      Task<Real> task(d, false, st);
      Buffer<int64_t> groups(kN);
      // The labels are 0, 1 and 2. i * 7 cycles through them, and i / 11 shifts the cycle after
      // every 11 observations: observations 9, 10 and 11 get 0, 1 and 0.
      for (int64_t i = 0; i < kN; ++i) groups[static_cast<size_t>(i)] = (i * 7 + i / 11) % 3;
      const int64_t selection[3] = {1, 0, 1}, full = JOX_SS_MATRIX_FULL, packed = JOX_SS_MATRIX_PACKED_ROWS;
      Buffer<Real> pm(kP), pc(kP * kP), gm(kP * 3), gc(kP * kP * 3);
      st.add(ss::EditPooledCovariance<Real>(task.t, groups.data(), pm.data(), pc.data(), selection, gm.data(), gc.data()));
      __joxiSSEditTask(task.t, JOX_SS_ED_POOLED_COV_STORAGE, &full);
      // Tied to the storage of the observations, so the two passes between them cover both layouts
      // of the group matrices.
      __joxiSSEditTask(task.t, JOX_SS_ED_GROUP_COV_STORAGE, om ? &full : &packed);
      st.add(ss::PooledCovariance<Real>(task.t, JOX_SS_POOLED_COVARIANCE | JOX_SS_GROUP_COVARIANCE, JOX_SS_METHOD_POOLED, threading()));
      for (auto* v : {&pm, &pc, &gm, &gc}) dg.add_vector(*v);
    }
    print_line("ss pooled " + prec, dg, st.text());
  }
  if (selected("ss missing " + prec)) {
    Digest dg;
    Statuses st;
    const int64_t p = 4, n = 400;
    Buffer<double> rows = observations(p, n, 9);
    Buffer<Real> x(rows.size());
    int64_t markers = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      // Gaps fall on elements with i % 7 == 2 outside variable 0, so every observation keeps at
      // least one value. Elements 2 and 9 are gaps; 16 is not, as it belongs to variable 0. The
      // 1600 elements give 172 markers.
      const bool gone = (i * 2654435761u) % 7 == 3 && i % p != 0;
      x[i] = gone ? ss::missing_marker<Real>() : static_cast<Real>(rows[i]);
      markers += gone;
    }
    const int64_t chains = 2, iterations = 3, five = 5, os = JOX_SS_OBS_OBSERVATION_MAJOR;
    const Real params[5] = {Real(20), Real(iterations), Real(1e-3), Real(chains), Real(markers)};
    // Two chains over 172 markers make 344 imputed values. For p = 4, p * (p + 3) / 2 is 14, that
    // is 4 plus a triangle of 10, and two chains of three iterations make 84 estimates. params has
    // to state the same chains, iterations and markers.
    const int64_t imputed_count = chains * markers, estimates_count = p * (p + 3) / 2 * chains * iterations;
    Buffer<Real> imputed(static_cast<size_t>(imputed_count)), estimates(static_cast<size_t>(estimates_count));
    JoxSSTask* t = nullptr;
    st.add(new_task<Real>(&t, &p, &n, &os, x.data(), nullptr, nullptr));
    st.add(ss::EditMissingVals<Real>(t, &five, params, nullptr, nullptr, nullptr, nullptr, &imputed_count, imputed.data(), &estimates_count, estimates.data()));
    st.add(ss::MissingValues<Real>(t, 0, JOX_SS_METHOD_MISSING_VALUES, threading()));
    // The input is digested as well, which would show any write to it by the estimator.
    dg.add_vector(x);
    dg.add_vector(imputed);
    dg.add_vector(estimates);
    __joxSSDeleteTask(&t);
    print_line("ss missing " + prec, dg, st.text());
  }
}

// The order of the loops is the order of the printed lines. With every name selected, one
// precision prints 55 of them: 24 and 8 from basic, 19 from order_based and 4 from
// matrix_estimators.
template <typename Real>
void run_precision() {
  for (const bool om : {false, true})
    for (const bool weighted : {false, true})
      for (const int64_t method : {int64_t{JOX_SS_METHOD_RAW_SUMS}, int64_t{JOX_SS_METHOD_ONE_PASS}})
        for (const int64_t storage : {int64_t{JOX_SS_MATRIX_FULL}, int64_t{JOX_SS_MATRIX_PACKED_COLUMNS}, int64_t{JOX_SS_MATRIX_PACKED_ROWS}})
          basic<Real>(om, weighted, method, storage);
  for (const bool om : {false, true})
    for (const bool weighted : {false, true})
      for (const int64_t method : {int64_t{JOX_SS_METHOD_RAW_SUMS}, int64_t{JOX_SS_METHOD_ONE_PASS}})
        basic<Real>(om, weighted, method, JOX_SS_MATRIX_FULL, true);
  for (const bool om : {false, true}) order_based<Real>(om);
  for (const bool om : {false, true}) order_based<Real>(om, true);
  matrix_estimators<Real>();
}

}  // namespace

void run_ss() {
  run_precision<double>();
  run_precision<float>();
}

}  // namespace qor_checksum
