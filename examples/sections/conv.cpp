// Convolution and correlation: one-dimensional tasks run directly and by
// FFT, and a two-dimensional convolution.
#include <cstdint>
#include <cstdio>

#include "demo.h"
#include "qor_conv.h"

namespace {

// Callers pass the exec call itself as status. It has finished before this body starts, so z
// already holds the new output when the loop reads it.
void print(const char* label, int32_t status, const double* z, int n) {
  std::printf("  %-30s (status %d):", label, status);
  for (int i = 0; i < n; ++i) std::printf(" %g", z[i]);
  std::printf("\n");
}

void run(void* library) {
  auto new_task = demo_entry<decltype(&__joxNewTask)>(library, "__joxNewTask");
  auto edit = demo_entry<decltype(&__joxEditTask)>(library, "__joxEditTask");
  auto exec = demo_entry<decltype(&__joxExec)>(library, "__joxExec");
  auto remove = demo_entry<decltype(&__joxDeleteTask)>(library, "__joxDeleteTask");
  // demo_entry has already printed a note for a missing name, so the section just ends here.
  if (!new_task || !edit || !exec || !remove) return;

  const double x[3] = {1, 2, 3}, y[4] = {1, 1, 1, 1};
  const int32_t xshape = 3, yshape = 4, zshape = 6;
  double z[6];
  JoxConvTask* task = nullptr;
  // The full convolution has 3 + 4 - 1 = 6 elements, which is what zshape asks for and z holds.
  new_task(&task, JOX_CC_KIND_CONVOLUTION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
           JOX_CC_PRECISION_DOUBLE, 1, &xshape, &yshape, &zshape);
  print("x = 1 2 3, y = 1 1 1 1, direct", exec(task, x, nullptr, y, nullptr, z, nullptr), z, 6);
  const int32_t fft = JOX_CC_MODE_FFT;
  // Only the mode changes and the task is kept, so the second line of output should match the
  // first up to rounding.
  edit(task, JOX_CC_EDIT_MODE, &fft);
  print("the same by FFT", exec(task, x, nullptr, y, nullptr, z, nullptr), z, 6);
  remove(&task);

  // Four outputs from position 1 of the full convolution.
  const int32_t middle = 4, start = 1;
  new_task(&task, JOX_CC_KIND_CONVOLUTION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
           JOX_CC_PRECISION_DOUBLE, 1, &xshape, &yshape, &middle);
  // The start skips element 0 of 1 3 6 6 5 3, so the four outputs are 3 6 6 5. The last two
  // elements of z are not part of this result, hence the count of 4 below.
  edit(task, JOX_CC_EDIT_START, &start);
  print("positions 1 to 4", exec(task, x, nullptr, y, nullptr, z, nullptr), z, 4);
  remove(&task);

  new_task(&task, JOX_CC_KIND_CORRELATION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
           JOX_CC_PRECISION_DOUBLE, 1, &xshape, &yshape, &zshape);
  // The first output pairs only x[2] with y[0], giving 3; the whole line is 3 5 6 6 3 1.
  print("correlation, from position -2", exec(task, x, nullptr, y, nullptr, z, nullptr), z, 6);
  remove(&task);

  // 2 x 2 kernel over a 3 x 3 image, dimension 0 fastest: a 4 x 4 result.
  const double image[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, kernel[4] = {1, 0, 0, -1};
  const int32_t ishape[2] = {3, 3}, kshape[2] = {2, 2}, rshape[2] = {4, 4};
  double result[16];
  // The kernel is the first operand here, so its shape precedes the image's, matching the argument
  // order of exec.
  new_task(&task, JOX_CC_KIND_CONVOLUTION, 0, JOX_CC_MODE_DIRECT, JOX_CC_DATA_REAL,
           JOX_CC_PRECISION_DOUBLE, 2, kshape, ishape, rshape);
  const int32_t status = exec(task, kernel, nullptr, image, nullptr, result, nullptr);
  std::printf("  3 x 3 image with the 2 x 2 kernel (1 0 / 0 -1) (status %d):\n", status);
  for (int row = 0; row < 4; ++row) {
    std::printf("   ");
    // Dimension 0 runs along a row, so the index is row * 4 + column. Each element is the image
    // value there minus its upper-left neighbour, with zero outside the image: row 1, column 1
    // gives 5 - 1 = 4.
    for (int column = 0; column < 4; ++column) std::printf(" %3g", result[row * 4 + column]);
    std::printf("\n");
  }
  remove(&task);
}

int registered = demo_register({"Convolution and correlation", 100, &run});

}  // namespace
