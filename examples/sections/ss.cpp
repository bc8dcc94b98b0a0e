// Summary statistics: a task over a small data set, the basic moments,
// covariance and correlation, the same estimates from two blocks of
// observations, and the median.
#include <cstdint>
#include <cstdio>

#include "demo.h"
#include "qor_ss.h"

namespace {

// Runs every threading slot on the calling thread.
void for_each(int64_t count, int64_t, void* context, ThreadingBody body) {
  // Indexes run in rising order and the call returns after the last one; a count of 0 calls
  // nothing. The unnamed second parameter is ignored.
  for (int64_t i = 0; i < count; ++i) body(i, 0, 1, context);
}
void for_each_value(int64_t count, int64_t, void* context, ThreadingBody body) {
  // Differs from for_each only in the third argument given to the body, 0 and not 1.
  for (int64_t i = 0; i < count; ++i) body(i, 0, 0, context);
}
// With a single thread, "each thread" is one call of the body, in agreement with one_thread
// returning 1.
void on_each_thread(int64_t, void* context, ThreadingBody body) { body(0, 0, 1, context); }
void one_at_a_time(int64_t index, int64_t t, int64_t value, void* context, ThreadingBody f) {
  f(index, t, value, context);
}
int64_t one_thread() { return 1; }
// The initializers are positional, so their order has to match the members of the table.
const ThreadingServiceTable kOneThread = {for_each, for_each_value, on_each_thread, one_at_a_time,
                                          one_thread};

void run(void* library) {
  // Taking the type from the header's declaration keeps the pointer in step with it; decltype
  // doesn't evaluate its operand, so the entry is still found only through the lookup.
  auto new_task = demo_entry<decltype(&__joxdSSNewTask)>(library, "__joxdSSNewTask");
  auto edit = demo_entry<decltype(&__joxdSSEditTask)>(library, "__joxdSSEditTask");
  auto edit_moments = demo_entry<decltype(&__joxdSSEditMoments)>(library, "__joxdSSEditMoments");
  auto edit_covcor = demo_entry<decltype(&__joxdSSEditCovCor)>(library, "__joxdSSEditCovCor");
  auto edit_quantiles =
      demo_entry<decltype(&__joxdSSEditQuantiles)>(library, "__joxdSSEditQuantiles");
  auto basic = demo_entry<decltype(&_joxdSSBasic)>(library, "_joxdSSBasic");
  auto quantiles = demo_entry<decltype(&_joxdSSQuantiles)>(library, "_joxdSSQuantiles");
  auto remove = demo_entry<decltype(&__joxSSDeleteTask)>(library, "__joxSSDeleteTask");
  if (!new_task || !edit || !edit_moments || !edit_covcor || !edit_quantiles || !basic ||
      !quantiles || !remove)
    return;

  // x = 2 4 4 4 5 5 7 9 and y = 2x + 1, one observation after the other.
  const double data[16] = {2, 5, 4, 9, 4, 9, 4, 9, 5, 11, 5, 11, 7, 15, 9, 19};
  // The task is given the addresses of these variables. Setting n later is enough to change the
  // number of observations, and the variables have to outlive the task's last computation.
  int64_t p = 2, n = 8, storage = JOX_SS_OBS_OBSERVATION_MAJOR, full = JOX_SS_MATRIX_FULL;
  double mean[2], raw2[2], raw3[2], raw4[2], c2[2], c3[2], c4[2], skewness[2], kurtosis[2];
  double cov[4], cor[4], sums[2] = {0, 0};
  JoxSSTask* task = nullptr;
  new_task(&task, &p, &n, &storage, data, nullptr, nullptr, JOX_SS_INT_WIDTH_64);
  edit_moments(task, mean, raw2, raw3, raw4, c2, c3, c4);
  edit_covcor(task, mean, cov, &full, cor, &full);
  edit(task, JOX_SS_ED_SKEWNESS, skewness);
  edit(task, JOX_SS_ED_KURTOSIS, kurtosis);
  edit(task, JOX_SS_ED_WEIGHT_SUMS, sums);
  // The mask selects what is computed. The raw moment arrays are registered below the mean but not
  // requested here, and nothing prints them.
  const int64_t estimates = JOX_SS_MEAN | JOX_SS_CENTRAL2 | JOX_SS_CENTRAL3 | JOX_SS_CENTRAL4 |
                            JOX_SS_SKEWNESS | JOX_SS_KURTOSIS | JOX_SS_COVARIANCE |
                            JOX_SS_CORRELATION;
  int32_t status = basic(task, estimates, JOX_SS_METHOD_ONE_PASS, &kOneThread);
  std::printf("  x = 2 4 4 4 5 5 7 9, y = 2x + 1 (status %d)\n", status);
  // The deviations of x from 5 are -3 -1 -1 -1 0 0 2 4. Their squares add up to 32, giving 32/7;
  // the cubes add up to 42 and the fourth powers to 356, giving 5.25 and 44.5 after division by 8.
  std::printf("  means %g %g; unbiased variances %.15g (32/7) %.15g\n", mean[0], mean[1], c2[0],
              c2[1]);
  // Element 1 of each full 2 x 2 matrix is the pair x, y.
  std::printf("  covariance %.15g, correlation %.15g\n", cov[1], cor[1]);
  std::printf("  x: central moments 3 and 4 (divided by n) %g %g, skewness %.12g, kurtosis %.12g\n",
              c3[0], c4[0], skewness[0], kurtosis[0]);

  // The same in two blocks of four: the second call continues the first.
  sums[0] = sums[1] = 0;
  n = 4;
  basic(task, estimates, JOX_SS_METHOD_ONE_PASS, &kOneThread);
  // Four observations of two variables are eight doubles, so the second block starts at data + 8.
  edit(task, JOX_SS_ED_OBSERVATIONS, data + 8);
  status = basic(task, estimates, JOX_SS_METHOD_ONE_PASS, &kOneThread);
  std::printf("  in two blocks of 4 (status %d): variances %.15g %.15g, weight sums %g %g\n",
              status, c2[0], c2[1], sums[0], sums[1]);
  // The quantiles use the same task, so the pointer and n are put back first. With only the second
  // block, 5 5 7 9, the median of x would be 6 and not 4.5.
  edit(task, JOX_SS_ED_OBSERVATIONS, data);
  n = 8;

  const int64_t orders = 1;
  const double half = 0.5;
  double median[2];
  edit_quantiles(task, &orders, &half, median, nullptr, nullptr);
  status = quantiles(task, JOX_SS_QUANTILES, JOX_SS_METHOD_QUANTILES, &kOneThread);
  std::printf("  medians %g %g (status %d)\n", median[0], median[1], status);
  remove(&task);
}

int registered = demo_register({"Summary statistics", 95, &run});

}  // namespace
