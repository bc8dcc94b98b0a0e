/* Vector mathematics: one function in its three accuracies, the mode word and
 * a call through the kernel table it selects, and special elements reported
 * through an error callback, the thread's status and errno.
 *
 *   cc vm.c $(pkg-config --cflags --libs qor_kernels_sse42) -lm */
#include <errno.h>
#include <math.h>
#include <stdio.h>

#include "qor_vm.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

/* Replaces the result of every reported element by 0 and lets the report go
 * on (errno, message and exception as the mode says). */
static int replace_by_zero(ZamErrorContext* context) {
  printf("  callback: %s, element %d, argument %g, status %d\n", context->name, context->index,
         context->arg1, context->status);
  context->res1 = 0.0;
  return 0;
}

int main(void) {
  const double a[4] = {0.0, 1.0, -2.5, 10.0};
  double high[4], low[4], fast[4];
  int i;

  /* The suffix alone chooses the accuracy: _HA (or no suffix) high accuracy,
   * _50 low accuracy and _26 enhanced performance (about half the digits) for
   * double data. */
  _zamdExp_HA(4, a, high);
  _zamdExp_50(4, a, low);
  _zamdExp_26(4, a, fast);
  for (i = 0; i < 4; ++i) {
    const double reference = exp(a[i]);
    printf("  exp(%5.2f) = %.17g (HA)  %.17g (LA)  %.17g (EP)\n", a[i], high[i], low[i], fast[i]);
    check(fabs(high[i] - reference) <= 2.3e-16 * reference, "high accuracy exp");
    check(fabs(fast[i] - reference) <= 1e-7 * reference, "enhanced performance exp");
  }

  /* The mode word of this thread: the accuracy field tells which slot of a
   * kernel table suits the thread; the entries themselves ignore it. */
  {
    const uint32_t old = _zamSetMode(ZAM_EP);
    const int slot = qor_zam_kernel_GetTTableIndex();
    double through_table[4];
    printf("  mode 0x%X -> 0x%X, table slot %d\n", old, _zamGetMode(), slot);
    check(slot == ZAM_SLOT_EP, "slot of ZAM_EP");
    qor_zam_kernel_dExp_ttab[slot](4, a, through_table);
    for (i = 0; i < 4; ++i) check(through_table[i] == fast[i], "EP slot is the _26 entry");
    _zamSetMode(old);
  }

  /* Special elements: ln(-1) is out of the domain, ln(0) a singularity. The
   * callback replaces their results; the thread's status keeps the last
   * status reported until it is cleared. */
  {
    const double arguments[3] = {-1.0, 0.0, 1.0};
    double results[3];
    _zamClearErrStatus();
    _zamSetErrorCallBack(replace_by_zero);
    _zamdLn(3, arguments, results);
    printf("  ln: %g %g %g, status %d\n", results[0], results[1], results[2], _zamGetErrStatus());
    check(results[0] == 0.0 && results[1] == 0.0 && results[2] == 0.0, "callback results");
    check(_zamGetErrStatus() == ZAM_STATUS_SING, "last status reported");
    _zamdLn(1, &arguments[2], results);
    check(_zamGetErrStatus() == ZAM_STATUS_SING, "status stays set after a clean call");
    _zamClearErrorCallBack();
    check(_zamClearErrStatus() == ZAM_STATUS_SING && _zamGetErrStatus() == ZAM_STATUS_OK,
          "status cleared");

    /* errno alone: the result keeps the kernel's NaN. */
    {
      const uint32_t old = _zamSetMode(ZAM_ERRMODE_ERRNO);
      errno = 0;
      _zamdLn(1, arguments, results);
      printf("  ln(-1) = %g with errno %d (EDOM is %d)\n", results[0], errno, EDOM);
      check(errno == EDOM && results[0] != results[0], "errno mode");
      _zamSetMode(old);
      _zamClearErrStatus();
    }
  }

  printf("vector mathematics: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
