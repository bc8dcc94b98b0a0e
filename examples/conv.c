/* Convolution and correlation: a one-dimensional task run directly and by
 * FFT, a correlation, and a task that keeps its failure until it is reset.
 *
 *   cc conv.c $(pkg-config --cflags --libs qor_kernels_sse42) -lm */
#include <math.h>
#include <stdio.h>

#include "qor_conv.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

static void print(const char* label, const double* z, int n) {
  int i;
  printf("  %-22s", label);
  for (i = 0; i < n; ++i) printf(" %g", z[i]);
  printf("\n");
}

int main(void) {
  /* x = 1 2 3 and y = 1 1 1 1: the full convolution z[k] = sum x[j] y[k - j]
   * is 1 3 6 6 5 3; the full correlation z[k] = sum x[j] y[k + j], k from
   * -2 on, is 3 5 6 6 3 1. */
  const double x[3] = {1, 2, 3}, y[4] = {1, 1, 1, 1};
  const double convolution[6] = {1, 3, 6, 6, 5, 3}, correlation[6] = {3, 5, 6, 6, 3, 1};
  const int32_t xshape = 3, yshape = 4, zshape = 6;
  double z[6];
  JoxConvTask* task = NULL;
  int i;

  check(__joxNewTask(&task, JOX_CC_KIND_CONVOLUTION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
                     JOX_CC_PRECISION_DOUBLE, 1, &xshape, &yshape, &zshape) == JOX_CC_STATUS_OK,
        "task");
  check(__joxExec(task, x, NULL, y, NULL, z, NULL) == JOX_CC_STATUS_OK, "direct convolution");
  print("direct convolution:", z, 6);
  for (i = 0; i < 6; ++i) check(z[i] == convolution[i], "direct convolution values");

  {
    const int32_t fft = JOX_CC_MODE_FFT;
    check(__joxEditTask(task, JOX_CC_EDIT_MODE, &fft) == JOX_CC_STATUS_OK, "edit mode");
    check(__joxExec(task, x, NULL, y, NULL, z, NULL) == JOX_CC_STATUS_OK, "FFT convolution");
    print("FFT convolution:", z, 6);
    for (i = 0; i < 6; ++i) check(fabs(z[i] - convolution[i]) < 1e-13, "FFT convolution values");
  }

  /* An edit without its value fails the task: every later call returns the
   * stored status, until __joxccSetStatus puts 0 back. */
  check(__joxEditTask(task, JOX_CC_EDIT_START, NULL) == JOX_CC_STATUS_NULLARG, "null value");
  check(__joxExec(task, x, NULL, y, NULL, z, NULL) == JOX_CC_STATUS_NULLARG,
        "failed task keeps its status");
  check(__joxccSetStatus(task, JOX_CC_STATUS_OK) == JOX_CC_STATUS_NULLARG, "reset");
  check(__joxExec(task, x, NULL, y, NULL, z, NULL) == JOX_CC_STATUS_OK, "usable again");
  check(__joxDeleteTask(&task) == JOX_CC_STATUS_OK && task == NULL, "delete");

  /* Correlation: without a start the output begins at the first position of
   * the full correlation, 1 - 3 = -2. */
  check(__joxNewTask(&task, JOX_CC_KIND_CORRELATION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
                     JOX_CC_PRECISION_DOUBLE, 1, &xshape, &yshape, &zshape) == JOX_CC_STATUS_OK,
        "correlation task");
  check(__joxExec(task, x, NULL, y, NULL, z, NULL) == JOX_CC_STATUS_OK, "correlation");
  print("direct correlation:", z, 6);
  for (i = 0; i < 6; ++i) check(z[i] == correlation[i], "correlation values");
  __joxDeleteTask(&task);

  printf("convolution and correlation: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
