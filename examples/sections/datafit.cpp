// Data fitting: build a linear and a quadratic spline on five points, locate
// sites in the cells, and evaluate values and slopes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "demo.h"
#include "qor_df.h"

namespace {

using NewTask = int32_t (*)(DfTask**, int64_t, const double*, int64_t, int64_t, const double*,
                            int64_t, uint32_t);
using EditSpline = int32_t (*)(DfTask*, int64_t, int64_t, int64_t, const double*, int64_t,
                               const double*, double*, int64_t);
using Construct = int32_t (*)(const DfTask*, int64_t, int64_t, const void*);
using Search = int32_t (*)(const DfTask*, int64_t, int64_t, const double*, int64_t, const double*,
                           void*, void*, void*, const void*);
using Interpolate = int32_t (*)(const DfTask*, int64_t, int64_t, int64_t, const double*, int64_t,
                                int64_t, const void*, const double*, double*, int64_t, void*, void*,
                                void*, void*, void*, void*, void*, void*, void*, const void*);
using DeleteTask = int32_t (*)(DfTask**);

// The task keeps pointers to x, y, bc and the coefficients instead of copying the numbers, so
// these locals have to stay alive and in place until the task is removed.
void run(void* library) {
  auto new_task = demo_entry<NewTask>(library, "qor_df_kernel_dNewTask1D");
  auto edit = demo_entry<EditSpline>(library, "qor_df_kernel_dEditPPSpline1D");
  auto linear = demo_entry<Construct>(library, "qor_df_kernel_dDFLinearSpline1D");
  auto quadratic = demo_entry<Construct>(library, "qor_df_kernel_dDFQuadraticSpline1D");
  auto search = demo_entry<Search>(library, "qor_df_kernel_dDFSearch1D");
  auto interpolate = demo_entry<Interpolate>(library, "qor_df_kernel_dDFInterpolate1D");
  auto remove = demo_entry<DeleteTask>(library, "qor_df_kernel_DeleteTask");
  if (!new_task || !edit || !linear || !quadratic || !search || !interpolate || !remove) return;

  const double x[5] = {0, 1, 2.5, 3, 4.5}, y[5] = {1, 3, 2, 2.5, 0};
  DfTask* task = nullptr;
  new_task(&task, 5, x, QOR_DF_HINT_NONE, 1, y, QOR_DF_HINT_NONE, QOR_DF_INT_WIDTH_64);
  // The sites cover one point left of the partition, one on a breakpoint, one inside a cell and
  // one past the right end.
  const double sites[4] = {-0.5, 1, 2.75, 5};
  int64_t cells[4];
  search(task, 0, 4, sites, QOR_DF_HINT_NONE, nullptr, cells, nullptr, nullptr, nullptr);
  std::printf("  partition 0 1 2.5 3 4.5; cells of -0.5 1 2.75 5: %lld %lld %lld %lld\n",
              static_cast<long long>(cells[0]), static_cast<long long>(cells[1]),
              static_cast<long long>(cells[2]), static_cast<long long>(cells[3]));

  // Sized for the larger of the two splines: four midpoint knots split the range into five pieces
  // of three coefficients, 15 in all. The linear spline needs only 4 * 2 = 8.
  std::vector<double> coeff(5 * 3);
  const int64_t value_and_slope[2] = {1, 1};
  double result[8];
  // This has to precede the construction, since it sets the order and type and tells the task
  // where the coefficients go.
  edit(task, QOR_DF_ORDER_LINEAR, QOR_DF_TYPE_DEFAULT, QOR_DF_BC_NONE, nullptr, QOR_DF_IC_NONE,
       nullptr, coeff.data(), QOR_DF_HINT_NONE);
  int32_t status = linear(task, 0, QOR_DF_METHOD_DEFAULT, nullptr);
  // Two flags ask for value and slope, so the four sites yield eight numbers, stored site by site:
  // result[2 * i] is the value and result[2 * i + 1] the slope. Site 2.75 lies between (2.5, 2)
  // and (3, 2.5), which gives 2.25 and 1.
  interpolate(task, 0, 0, 4, sites, QOR_DF_HINT_NONE, 2, value_and_slope, nullptr, result,
              QOR_DF_INTERP_BY_SITE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  std::printf("  linear (status %d), value and slope:", status);
  for (int i = 0; i < 4; ++i) std::printf("  (%.4g, %.4g)", result[2 * i], result[2 * i + 1]);
  std::printf("\n");

  // Knots at the cell midpoints, first derivative 0 at both ends.
  const double bc[2] = {0, 0};
  // The same task is reused: the editor releases the old coefficient pointer array and builds one
  // for the new order and type, and the quadratic coefficients then overwrite the linear ones in
  // coeff.
  edit(task, QOR_DF_ORDER_QUADRATIC, QOR_DF_TYPE_KNOTS_BETWEEN,
       QOR_DF_BC_LEFT_FIRST_DERIVATIVE | QOR_DF_BC_RIGHT_FIRST_DERIVATIVE, bc, QOR_DF_IC_NONE,
       nullptr, coeff.data(), QOR_DF_HINT_NONE);
  using EditValue = int32_t (*)(DfTask*, int64_t, int64_t);
  auto edit_value = demo_entry<EditValue>(library, "qor_df_kernel_iEditVal");
  // The spline editor refuses a nonzero internal-condition type with a null array, while this
  // editor checks the type alone. The knots type is therefore set separately, after the call above
  // has stored its own type.
  if (edit_value) edit_value(task, QOR_DF_EDIT_ICTYPE, QOR_DF_IC_KNOTS);
  status = quadratic(task, 0, QOR_DF_METHOD_DEFAULT, nullptr);
  interpolate(task, 0, 0, 4, sites, QOR_DF_HINT_NONE, 2, value_and_slope, nullptr, result,
              QOR_DF_INTERP_BY_SITE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  std::printf("  quadratic, midpoint knots, flat ends (status %d):", status);
  for (int i = 0; i < 4; ++i) std::printf("  (%.4g, %.4g)", result[2 * i], result[2 * i + 1]);
  std::printf("\n");
  // Deletion frees the task and its two pointer arrays and sets task to null; x, y, bc and coeff
  // still belong to this function.
  remove(&task);
}

// The initialiser runs before main and its value is unused; order 110 places this section after
// the convolution one at 100.
int registered = demo_register({"Data fitting", 110, &run});

}  // namespace
