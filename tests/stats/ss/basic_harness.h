// A task with every basic result array, for either precision and integer
// width, and the estimator call on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qor_ss.h"
#include "ss_test_support.h"
#include "twin_entries.h"

namespace ss_test {

inline constexpr int64_t kEveryBasicEstimate = 0x33FF;

template <typename Real>
struct Problem {
  int64_t p = 1;
  int64_t n = 1;
  int64_t storage = JOX_SS_OBS_VARIABLE_MAJOR;  // the word given to the task
  std::vector<Real> x;                          // laid out as `storage` says
  std::vector<Real> w;                          // empty: no weights
  std::vector<int64_t> indices;                 // empty: no index array
  uint32_t width = 0;
  int64_t cov_storage = JOX_SS_MATRIX_FULL;
  int64_t cor_storage = JOX_SS_MATRIX_FULL;
  bool weight_sums = true;  // the task has a weight-sum array (starting at 0, 0)
  size_t offset = 0;        // byte offset of every real array
  Real fill = Real(1234.5);  // initial value of the result arrays
};

inline int64_t packed_size(int64_t p) { return p * (p + 1) / 2; }

// Every position of a p x p matrix in a storage word's layout, with the pair
// (j, k) it holds: full storage both triangles, packed storage by columns
// ((0,0), (0,1), (1,1), (0,2), ...) or by rows ((0,0), (0,1), ..., (1,1), ...).
template <typename Visit>
void for_each_position(int p, int64_t storage, Visit visit) {
  int pos = 0;
  if ((storage & 3) == 0) {
    for (int j = 0; j < p; ++j)
      for (int k = 0; k < p; ++k) visit(j, k, j * p + k);
  } else if (storage & 2) {
    for (int j = 0; j < p; ++j)
      for (int k = j; k < p; ++k) visit(j, k, pos++);
  } else {
    for (int k = 0; k < p; ++k)
      for (int j = 0; j <= k; ++j) visit(j, k, pos++);
  }
}
inline int64_t matrix_size(int64_t p, int64_t storage) {
  return (storage & 3) == 0 ? p * p : packed_size(p);
}

template <typename Real>
class Harness {
 public:
  explicit Harness(const Problem<Real>& problem)
      : problem_(problem),
        x_(problem.x, problem.offset),
        w_(problem.w, problem.offset),
        weight_sums_(std::vector<Real>{0, 0}, problem.offset) {
    const int64_t p = problem.p;
    integers_ = {p, problem.n, problem.storage, problem.cov_storage, problem.cor_storage};
    for (int64_t v : integers_) integers32_.push_back(static_cast<int32_t>(v));
    for (int64_t v : problem.indices) {
      indices64_.push_back(v);
      indices32_.push_back(static_cast<int32_t>(v));
    }
    for (int k = 0; k < 10; ++k)
      vectors_.emplace_back(std::vector<Real>(static_cast<size_t>(p), problem.fill), problem.offset);
    cov_ = Buffer<Real>(std::vector<Real>(static_cast<size_t>(matrix_size(p, problem.cov_storage)), problem.fill), problem.offset);
    cor_ = Buffer<Real>(std::vector<Real>(static_cast<size_t>(matrix_size(p, problem.cor_storage)), problem.fill), problem.offset);
    const void* indices = problem.indices.empty() ? nullptr : index_array();
    int32_t status;
    status = qor_twins::ss::NewTask<Real>(&task_.task, integer(0), integer(1), integer(2), x_.data(),
                               w_.data(), indices, problem.width);
    EXPECT_EQ(status, 0);
    attach_results();
  }

  JoxSSTask* task() const { return task_.get(); }
  // Changes the observation storage word the task points to.
  void set_storage(int64_t word) {
    integers_[2] = word;
    integers32_[2] = static_cast<int32_t>(word);
  }
  const void* integer(int k) const {
    return problem_.width == 0 ? static_cast<const void*>(&integers32_[static_cast<size_t>(k)])
                               : static_cast<const void*>(&integers_[static_cast<size_t>(k)]);
  }
  const void* index_array() const {
    return problem_.width == 0 ? static_cast<const void*>(indices32_.data())
                               : static_cast<const void*>(indices64_.data());
  }

  // Every result field and the weight sums (when the problem has them).
  void attach_results() {
    for (int k = 0; k < 7; ++k) edit(JOX_SS_ED_MEAN + k, vectors_[static_cast<size_t>(k)].data());
    edit(JOX_SS_ED_KURTOSIS, vectors_[7].data());
    edit(JOX_SS_ED_SKEWNESS, vectors_[8].data());
    edit(JOX_SS_ED_VARIATION, vectors_[9].data());
    edit(JOX_SS_ED_COV, cov_.data());
    edit(JOX_SS_ED_COR, cor_.data());
    EXPECT_EQ(__joxiSSEditTask(task(), JOX_SS_ED_COV_STORAGE, integer(3)), 0);
    EXPECT_EQ(__joxiSSEditTask(task(), JOX_SS_ED_COR_STORAGE, integer(4)), 0);
    if (problem_.weight_sums) edit(JOX_SS_ED_WEIGHT_SUMS, weight_sums_.data());
  }
  void edit(int64_t code, Real* value) {
    int32_t status;
    status = qor_twins::ss::EditTask<Real>(task(), code, value);
    EXPECT_EQ(status, 0) << code;
  }

  int32_t basic(int64_t estimates, int64_t method, const ThreadingServiceTable* threading = nullptr) {
    return qor_twins::ss::Basic<Real>(task(), estimates, method, threading);
  }

  // Result arrays by name.
  Buffer<Real>& mean() { return vectors_[0]; }
  Buffer<Real>& raw(int order) { return vectors_[static_cast<size_t>(order - 1)]; }
  Buffer<Real>& central(int order) { return vectors_[static_cast<size_t>(order + 2)]; }
  Buffer<Real>& kurtosis() { return vectors_[7]; }
  Buffer<Real>& skewness() { return vectors_[8]; }
  Buffer<Real>& variation() { return vectors_[9]; }
  Buffer<Real>& cov() { return cov_; }
  Buffer<Real>& cor() { return cor_; }
  Buffer<Real>& weight_sums() { return weight_sums_; }
  Buffer<Real>& x() { return x_; }

  // Everything the estimator may write, in one list.
  std::vector<Real> all_results() const {
    std::vector<Real> out;
    for (const Buffer<Real>& v : vectors_)
      for (Real e : v.values()) out.push_back(e);
    for (const Buffer<Real>* m : {&cov_, &cor_, &weight_sums_})
      for (Real e : m->values()) out.push_back(e);
    return out;
  }

 private:
  Problem<Real> problem_;
  std::vector<int64_t> integers_;
  std::vector<int32_t> integers32_;
  std::vector<int64_t> indices64_;
  std::vector<int32_t> indices32_;
  Buffer<Real> x_, w_, weight_sums_;
  std::vector<Buffer<Real>> vectors_;
  Buffer<Real> cov_, cor_;
  Task task_;
};

// x in variable-major order from observations given one row per observation.
template <typename Real>
std::vector<Real> variable_major(const std::vector<std::vector<Real>>& rows) {
  std::vector<Real> x;
  for (size_t j = 0; j < rows[0].size(); ++j)
    for (const auto& row : rows) x.push_back(row[j]);
  return x;
}
template <typename Real>
std::vector<Real> observation_major(const std::vector<std::vector<Real>>& rows) {
  std::vector<Real> x;
  for (const auto& row : rows)
    for (Real v : row) x.push_back(v);
  return x;
}

}  // namespace ss_test
