// Vector mathematics: a vector call, the mode word, and an element reported
// through an error callback that replaces its result.
#include <cstdio>

#include "demo.h"
#include "qor_vm.h"

namespace {

// The original result is printed before it is overwritten. The value left in res1 becomes the
// element's result, and returning 0 lets the reporting go on as the mode says. In a division arg2
// is the divisor.
int replace_with_zero(ZamErrorContext* context) {
  std::printf("    callback: status %d in %s at element %d, argument %g, result %g -> 0\n",
              context->status, context->name, context->index, context->arg2, context->res1);
  context->res1 = 0.0;
  return 0;
}

void run(void* library) {
  using Binary = void (*)(int32_t, const double*, const double*, double*);
  using SetMode = uint32_t (*)(uint32_t);
  using GetMode = uint32_t (*)();
  using SetCallBack = ZamErrorCallBack (*)(ZamErrorCallBack);
  using GetStatus = int32_t (*)();

  // Element 2 overflows in the sum, as 2e308 is beyond the double range, but divides to 1.
  // Elements 3 and 4 divide by zero: 0.25/0 is a pole and -0/-0 has no value.
  const double a[5] = {1.5, -2.0, 1e308, 0.25, -0.0};
  const double b[5] = {2.5, 0.5, 1e308, 0.0, -0.0};
  double r[5] = {};

  if (auto add = demo_entry<Binary>(library, "_zamdAdd")) {
    add(5, a, b, r);
    std::printf("  _zamdAdd:  ");
    for (double x : r) std::printf(" %g", x);
    std::printf("\n");
  }

  auto set_mode = demo_entry<SetMode>(library, "_zamSetMode");
  auto get_mode = demo_entry<GetMode>(library, "_zamGetMode");
  if (set_mode && get_mode) {
    std::printf("  mode word of this thread: 0x%X (QOR_ZAM_MODE or the default)\n", get_mode());
    // set_mode returns the previous word, which is kept so that the change can be undone for later
    // code on this thread.
    const uint32_t old = set_mode(ZAM_EP | ZAM_DENORMALS_FLUSH);
    std::printf("  _zamSetMode(ZAM_EP | ZAM_DENORMALS_FLUSH) returned 0x%X, mode now 0x%X\n", old,
                get_mode());
    set_mode(old | ZAM_DENORMALS_KEEP);
  }

  auto set_callback = demo_entry<SetCallBack>(library, "_zamSetErrorCallBack");
  auto get_status = demo_entry<GetStatus>(library, "_zamGetErrStatus");
  auto divide = demo_entry<Binary>(library, "_zamdDiv");
  if (set_callback && get_status && divide) {
    // The callback is installed only around this one division; left in place, it would also zero
    // results reported by later calls.
    set_callback(replace_with_zero);
    divide(5, a, b, r);
    std::printf("  _zamdDiv:  ");
    for (double x : r) std::printf(" %g", x);
    std::printf("\n  status after the call: %d\n", get_status());
    set_callback(nullptr);
  }
}

int registered = demo_register({"Vector mathematics: calls, mode word, error callback", 20, &run});

}  // namespace
