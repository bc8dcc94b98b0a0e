/* Data fitting: a cubic spline built on five points, evaluated with its
 * derivatives and the cells of the sites, and integrated over two intervals.
 *
 * The data are f(x) = x^3. A cubic spline with the first derivative given at
 * both ends is unique, and f itself is one, so the spline is f: every value,
 * derivative and integral below is known exactly.
 *
 *   cc df.c $(pkg-config --cflags --libs qor_kernels_sse42) -lm */
#include <math.h>
#include <stdio.h>

#include "qor_df.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

static int near(double value, double reference) {
  return fabs(value - reference) <= 1e-13 * (fabs(reference) + 1);
}

int main(void) {
  enum { NX = 5 };
  const double x[NX] = {0.0, 0.5, 1.5, 3.0, 4.0};
  double y[NX], coeff[4 * (NX - 1)];
  const double bc[2] = {0.0, 48.0}; /* f'(0) and f'(4) */
  DfTask* task = NULL;
  int i;
  for (i = 0; i < NX; ++i) y[i] = x[i] * x[i] * x[i];

  check(qor_df_kernel_dNewTask1D(&task, NX, x, QOR_DF_HINT_NONE, 1, y, QOR_DF_HINT_NONE,
                                 QOR_DF_INT_WIDTH_64) == QOR_DF_STATUS_OK,
        "task");
  check(qor_df_kernel_dEditPPSpline1D(
            task, QOR_DF_ORDER_CUBIC, QOR_DF_TYPE_NATURAL,
            QOR_DF_BC_LEFT_FIRST_DERIVATIVE | QOR_DF_BC_RIGHT_FIRST_DERIVATIVE, bc, QOR_DF_IC_NONE,
            NULL, coeff, QOR_DF_HINT_NONE) == QOR_DF_STATUS_OK,
        "spline parameters");
  check(qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, NULL) ==
            QOR_DF_STATUS_OK,
        "construction");
  printf("  cell [0.5, 1.5): %g + %g t + %g t^2 + %g t^3, t = x - 0.5\n", coeff[4], coeff[5],
         coeff[6], coeff[7]);
  check(near(coeff[4], 0.125) && near(coeff[5], 0.75) && near(coeff[6], 1.5) &&
            near(coeff[7], 1.0),
        "coefficients of (t + 0.5)^3");

  /* Value, first and second derivative at three sites, site by site, and
   * the cell of each site. */
  {
    const double sites[3] = {0.25, 1.7, 3.5};
    const int64_t wanted[3] = {1, 1, 1};
    double result[9];
    int64_t cells[3];
    const int64_t expected_cells[3] = {1, 3, 4};
    check(qor_df_kernel_dDFInterpolate1D(task, QOR_DF_INTERP_WRITE_CELLS, 0, 3, sites,
                                         QOR_DF_HINT_NONE, 3, wanted, NULL, result,
                                         QOR_DF_INTERP_BY_SITE, cells, NULL, NULL, NULL, NULL,
                                         NULL, NULL, NULL, NULL, NULL) == QOR_DF_STATUS_OK,
          "interpolation");
    for (i = 0; i < 3; ++i) {
      const double s = sites[i];
      printf("  s = %4.2f (cell %d): %.15g %.15g %.15g\n", s, (int)cells[i], result[3 * i],
             result[3 * i + 1], result[3 * i + 2]);
      check(near(result[3 * i], s * s * s) && near(result[3 * i + 1], 3 * s * s) &&
                near(result[3 * i + 2], 6 * s),
            "value and derivatives");
      check(cells[i] == expected_cells[i], "cell");
    }
  }

  /* Integrals over [0, 4] and [1, 2.5]: (b^4 - a^4) / 4. */
  {
    const double left[2] = {0.0, 1.0}, right[2] = {4.0, 2.5};
    double integral[2];
    check(qor_df_kernel_dDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, 2, left, QOR_DF_HINT_NONE,
                                       right, QOR_DF_HINT_NONE, NULL, NULL, integral,
                                       QOR_DF_INTEGRAL_BY_PAIR, NULL, NULL, NULL, NULL, NULL,
                                       NULL, NULL, NULL, NULL) == QOR_DF_STATUS_OK,
          "integration");
    printf("  integrals %.15g %.15g\n", integral[0], integral[1]);
    check(near(integral[0], 64.0) && near(integral[1], (39.0625 - 1.0) / 4), "integrals");
  }

  /* A condition at one end alone is no boundary-condition type. */
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_BCTYPE, QOR_DF_BC_LEFT_FIRST_DERIVATIVE);
  check(qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, NULL) ==
            QOR_DF_STATUS_BAD_BCTYPE,
        "one end condition refused");

  check(qor_df_kernel_DeleteTask(&task) == QOR_DF_STATUS_OK && task == NULL, "delete");
  printf("data fitting: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
