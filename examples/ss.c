/* Summary statistics: moments, covariance and correlation of a small data
 * set, the same estimates from the data given in two blocks (running
 * estimates), minimum and maximum, and the median, with a threading table
 * that runs everything on the calling thread.
 *
 *   cc ss.c $(pkg-config --cflags --libs qor_kernels_sse42) -lm */
#include <math.h>
#include <stdio.h>

#include "qor_ss.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

static int near(double value, double reference) {
  return fabs(value - reference) <= 1e-12 * fabs(reference) + 1e-15;
}

/* ---- A threading table with one thread ------------------------------------------ */
static void for_each(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  int64_t i;
  (void)threads;
  for (i = 0; i < count; ++i) body(i, 0, 1, context);
}
static void for_each_value(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  int64_t i;
  (void)threads;
  for (i = 0; i < count; ++i) body(i, 0, 0, context);
}
static void on_each_thread(int64_t threads, void* context, ThreadingBody body) {
  (void)threads;
  body(0, 0, 1, context);
}
static void one_at_a_time(int64_t index, int64_t t, int64_t value, void* context,
                          ThreadingBody function) {
  function(index, t, value, context);
}
static int64_t one(void) { return 1; }
static const ThreadingServiceTable kOneThread = {for_each, for_each_value, on_each_thread,
                                                 one_at_a_time, one};

int main(void) {
  /* Two variables, eight observations, one observation after the other:
   * x = 2 4 4 4 5 5 7 9 and y = 2x + 1. By hand: mean 5 and 11; unbiased
   * variances 32/7 and 128/7, covariance 64/7, correlation 1; central
   * moments of x, divided by n: third 42/8, fourth 356/8; median 4.5 and 10. */
  const double data[16] = {2, 5, 4, 9, 4, 9, 4, 9, 5, 11, 5, 11, 7, 15, 9, 19};
  const double c2 = 32.0 / 7, c3 = 42.0 / 8, c4 = 356.0 / 8;
  int64_t p = 2, n = 8, storage = JOX_SS_OBS_OBSERVATION_MAJOR;
  int64_t matrix = JOX_SS_MATRIX_FULL;
  double mean[2], raw2[2], raw3[2], raw4[2], central2[2], central3[2], central4[2];
  double skewness[2], kurtosis[2], cov[4], cor[4], sums[2] = {0, 0};
  JoxSSTask* task = NULL;
  const int64_t moments = JOX_SS_MEAN | JOX_SS_CENTRAL2 | JOX_SS_CENTRAL3 | JOX_SS_CENTRAL4 |
                          JOX_SS_SKEWNESS | JOX_SS_KURTOSIS | JOX_SS_COVARIANCE |
                          JOX_SS_CORRELATION;
  int pass;

  check(__joxdSSNewTask(&task, &p, &n, &storage, data, NULL, NULL, JOX_SS_INT_WIDTH_64) ==
            JOX_SS_OK,
        "task");
  __joxdSSEditMoments(task, mean, raw2, raw3, raw4, central2, central3, central4);
  __joxdSSEditCovCor(task, mean, cov, &matrix, cor, &matrix);
  __joxdSSEditTask(task, JOX_SS_ED_SKEWNESS, skewness);
  __joxdSSEditTask(task, JOX_SS_ED_KURTOSIS, kurtosis);
  __joxdSSEditTask(task, JOX_SS_ED_WEIGHT_SUMS, sums);

  /* Pass 0: all eight observations in one call. Pass 1: the first four, then
   * the last four; the second call continues from the arrays and the weight
   * sums. Both give the same estimates. */
  for (pass = 0; pass < 2; ++pass) {
    sums[0] = sums[1] = 0;
    if (pass == 0) {
      check(_joxdSSBasic(task, moments, JOX_SS_METHOD_ONE_PASS, &kOneThread) == JOX_SS_OK,
            "one call");
    } else {
      n = 4;
      check(_joxdSSBasic(task, moments, JOX_SS_METHOD_ONE_PASS, &kOneThread) == JOX_SS_OK,
            "first block");
      __joxdSSEditTask(task, JOX_SS_ED_OBSERVATIONS, data + 8);
      check(_joxdSSBasic(task, moments, JOX_SS_METHOD_ONE_PASS, &kOneThread) == JOX_SS_OK,
            "second block");
      __joxdSSEditTask(task, JOX_SS_ED_OBSERVATIONS, data);
      n = 8;
    }
    printf("  %s: mean %g %g, variance %.15g %.15g, covariance %.15g, correlation %.15g\n",
           pass == 0 ? "one call " : "two calls", mean[0], mean[1], central2[0], central2[1],
           cov[1], cor[1]);
    printf("             central 3 and 4 of x %.15g %.15g, skewness %.15g, kurtosis %.15g\n",
           central3[0], central4[0], skewness[0], kurtosis[0]);
    check(near(mean[0], 5) && near(mean[1], 11), "means");
    check(near(central2[0], c2) && near(central2[1], 4 * c2), "unbiased variances");
    check(near(cov[0], c2) && near(cov[1], 2 * c2) && near(cov[2], 2 * c2) &&
              near(cov[3], 4 * c2),
          "covariance");
    check(near(cor[1], 1) && near(cor[2], 1), "correlation");
    check(near(central3[0], c3) && near(central4[0], c4), "central moments divided by n");
    check(near(skewness[0], c3 / pow(c2, 1.5)) && near(kurtosis[0], c4 / (c2 * c2) - 3),
          "skewness and excess kurtosis");
    check(sums[0] == 8 && sums[1] == 8, "weight sums");
  }

  /* Minimum and maximum continue from the arrays: start them from the first
   * observation. */
  {
    double minimum[2] = {data[0], data[1]}, maximum[2] = {data[0], data[1]};
    __joxdSSEditTask(task, JOX_SS_ED_MIN, minimum);
    __joxdSSEditTask(task, JOX_SS_ED_MAX, maximum);
    check(_joxdSSMinmax(task, JOX_SS_MIN | JOX_SS_MAX, JOX_SS_METHOD_MINMAX, NULL) == JOX_SS_OK,
          "minmax");
    printf("  minimum %g %g, maximum %g %g\n", minimum[0], minimum[1], maximum[0], maximum[1]);
    check(minimum[0] == 2 && minimum[1] == 5 && maximum[0] == 9 && maximum[1] == 19, "extremes");
  }

  /* Median: order 0.5, h = 0.5 (n - 1) = 3.5, halfway between the sorted
   * values of ranks 3 and 4. */
  {
    const int64_t orders = 1;
    const double half = 0.5;
    double median[2];
    __joxdSSEditQuantiles(task, &orders, &half, median, NULL, NULL);
    check(_joxdSSQuantiles(task, JOX_SS_QUANTILES, JOX_SS_METHOD_QUANTILES, &kOneThread) ==
              JOX_SS_OK,
          "quantiles");
    printf("  median %g %g\n", median[0], median[1]);
    check(median[0] == 4.5 && median[1] == 10, "median");
  }

  /* Refused edits: a null array gives the field's own code, a code of the
   * other editor JOX_SS_ERROR_BAD_EDITOR_CODE; neither changes the task. */
  check(__joxdSSEditTask(task, JOX_SS_ED_MIN, NULL) == JOX_SS_ERROR_MIN, "null minimum array");
  check(__joxiSSEditTask(task, JOX_SS_ED_OBSERVATIONS, &p) == JOX_SS_ERROR_BAD_EDITOR_CODE,
        "real field through the integer editor");

  check(__joxSSDeleteTask(&task) == JOX_SS_OK && task == NULL, "delete");
  printf("summary statistics: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
