/* A host built against an installed copy of the library only, with the flags
 * its pkg-config file gives, in C. It computes one exponential, runs a
 * random stream through save and load (its memory comes from the installed
 * processor-specific sibling), has one special element reported on the
 * console (with the message library of its locale loaded), and lists every
 * mapped file of the library and its siblings on standard error. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "qor_rng.h"
#include "qor_vm.h"

static int fail(const char* what) {
  fprintf(stderr, "failed: %s\n", what);
  return 10;
}

int main(void) {
  const double one = 1.0;
  double e = 0.0;
  _zamdExp_HA(1, &one, &e);
  if (fabs(e - 2.718281828459045) > 4e-16) return fail("exponential");

  const uint32_t seed = 7;
  JoxStream* stream = NULL;
  if (__joxNewStreamEx(&stream, JOX_BRNG_MCG31M1, 1, &seed) != JOX_RNG_STATUS_OK)
    return fail("stream");
  uint8_t image[64];
  if (__joxGetStreamSize(stream) != 28 || __joxSaveStreamM(stream, image) != JOX_RNG_STATUS_OK)
    return fail("save");
  JoxStream* loaded = NULL;
  if (__joxLoadStreamM(&loaded, image) != JOX_RNG_STATUS_OK) return fail("load");
  uint32_t a = 0, b = 1;
  __joxiBRngMCG31M1(stream, 1, &a);
  __joxiBRngMCG31M1(loaded, 1, &b);
  if (a != 7 || b != 7) return fail("draws");
  __joxDeleteStream(&stream);
  __joxDeleteStream(&loaded);

  /* The logarithm of -1 is a special element; with the console error mode
   * the reporter prints it through the message printer. */
  const double minus_one = -1.0;
  double nan_result = 0.0;
  _zamSetMode(ZAM_ERRMODE_STDERR);
  _zamdLn_HA(1, &minus_one, &nan_result);
  fflush(stdout);

  FILE* maps = fopen("/proc/self/maps", "r");
  char line[4096];
  while (maps != NULL && fgets(line, sizeof line, maps) != NULL) {
    const char* path = strchr(line, '/');
    if (path != NULL && strstr(path, "/libqor_") != NULL) fprintf(stderr, "mapped %s", path);
  }
  if (maps != NULL) fclose(maps);
  fprintf(stderr, "installed host ok\n");
  return 0;
}
