/* Random streams: a stream of a basic generator, distributions drawn from
 * it, a stream saved to memory and loaded back, skip-ahead and leapfrog, and
 * the status codes of refused calls.
 *
 *   cc rng.c $(pkg-config --cflags --libs qor_kernels_sse42) -lm */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "qor_rng.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  enum { N = 100000 };
  static double normal[N];
  static int32_t counts[N];
  const uint32_t seed = 7;
  JoxStream* stream = NULL;
  int i;

  /* MCG31M1: x(0) = the seed, x(i + 1) = 1132489760 x(i) mod (2^31 - 1). */
  check(__joxNewStreamEx(&stream, JOX_BRNG_MCG31M1, 1, &seed) == JOX_RNG_STATUS_OK, "stream");
  {
    uint32_t words[3];
    const uint64_t m = 2147483647u, a = 1132489760u;
    const uint64_t x1 = a * seed % m, x2 = a * x1 % m;
    __joxiBRngMCG31M1(stream, 3, words);
    printf("  MCG31M1 from seed 7: %u %u %u\n", words[0], words[1], words[2]);
    check(words[0] == seed && words[1] == x1 && words[2] == x2, "MCG31M1 integers");
  }

  /* Leapfrog: member 1 of 3 delivers numbers 1, 4, 7, ... of the sequence. */
  {
    JoxStream* whole = NULL;
    JoxStream* member = NULL;
    uint32_t all[9], thinned[3];
    __joxNewStreamEx(&whole, JOX_BRNG_MCG31M1, 1, &seed);
    __joxNewStreamEx(&member, JOX_BRNG_MCG31M1, 1, &seed);
    __joxiBRngMCG31M1(whole, 9, all);
    check(__joxLeapfrogStream(member, 1, 3) == JOX_RNG_STATUS_OK, "leapfrog");
    __joxiBRngMCG31M1(member, 3, thinned);
    check(thinned[0] == all[1] && thinned[1] == all[4] && thinned[2] == all[7], "member 1 of 3");
    __joxDeleteStream(&whole);
    __joxDeleteStream(&member);
  }
  __joxDeleteStream(&stream);

  /* Distributions from a Mersenne-twister stream: sample moments against the
   * distributions' own (Gaussian: mean 2, variance 9; Poisson: mean and
   * variance 3), within five standard errors. */
  check(__joxNewStreamEx(&stream, JOX_BRNG_MT19937, 1, &seed) == JOX_RNG_STATUS_OK, "MT19937");
  check(_joxdRngGaussian(JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER_PAIRS, stream, N, normal, 2.0, 3.0) ==
            JOX_RNG_STATUS_OK,
        "Gaussian");
  check(_joxiRngPoisson(JOX_RNG_METHOD_POISSON_EXACT, stream, N, counts, 3.0) == JOX_RNG_STATUS_OK,
        "Poisson");
  {
    double sum = 0, squares = 0, csum = 0, csquares = 0;
    for (i = 0; i < N; ++i) {
      sum += normal[i];
      squares += normal[i] * normal[i];
      csum += counts[i];
      csquares += (double)counts[i] * counts[i];
    }
    {
      const double mean = sum / N, variance = squares / N - mean * mean;
      const double cmean = csum / N, cvariance = csquares / N - cmean * cmean;
      printf("  Gaussian(2, 3): mean %.4f, variance %.4f\n", mean, variance);
      printf("  Poisson(3): mean %.4f, variance %.4f\n", cmean, cvariance);
      check(fabs(mean - 2.0) < 5 * 3.0 / sqrt(N), "Gaussian mean");
      check(fabs(variance - 9.0) < 5 * 9.0 * sqrt(2.0 / N), "Gaussian variance");
      check(fabs(cmean - 3.0) < 5 * sqrt(3.0 / N), "Poisson mean");
      check(fabs(cvariance - 3.0) < 5 * sqrt((3.0 + 2 * 9.0) / N), "Poisson variance");
    }
  }

  /* A memory image carries the stream, and the Gaussian spare that method
   * BOX_MULLER_PAIRS keeps on it: the loaded copy continues exactly. */
  {
    const int32_t size = __joxGetStreamSize(stream);
    unsigned char* image = malloc((size_t)size);
    JoxStream* loaded = NULL;
    double original[5], restored[5];
    check(image != NULL && __joxSaveStreamM(stream, image) == JOX_RNG_STATUS_OK, "save");
    check(__joxLoadStreamM(&loaded, image) == JOX_RNG_STATUS_OK, "load");
    _joxdRngGaussian(JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER_PAIRS, stream, 5, original, 0.0, 1.0);
    _joxdRngGaussian(JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER_PAIRS, loaded, 5, restored, 0.0, 1.0);
    printf("  image of %d bytes; next normal %.15f and %.15f\n", size, original[0], restored[0]);
    for (i = 0; i < 5; ++i) check(original[i] == restored[i], "loaded stream continues");
    __joxDeleteStream(&loaded);
    free(image);
  }

  /* MT19937 has no leapfrog; the abstract ids are not for __joxNewStreamEx. */
  check(__joxLeapfrogStream(stream, 0, 2) == JOX_RNG_STATUS_NO_LEAPFROG, "no leapfrog");
  {
    JoxStream* none = NULL;
    check(__joxNewStreamEx(&none, JOX_BRNG_IABSTRACT, 0, NULL) == JOX_RNG_STATUS_BAD_GENERATOR,
          "abstract id refused");
  }
  __joxDeleteStream(&stream);

  /* Skip-ahead: MRG32K3A skipped past 1000 numbers gives numbers 1000 on. */
  {
    JoxStream* long_way = NULL;
    JoxStream* skipped = NULL;
    static double walked[1003];
    double ahead[3];
    const uint32_t seeds[2] = {12345, 678};
    __joxNewStreamEx(&long_way, JOX_BRNG_MRG32K3A, 2, seeds);
    __joxNewStreamEx(&skipped, JOX_BRNG_MRG32K3A, 2, seeds);
    _joxdRngUniform(JOX_RNG_METHOD_DEFAULT, long_way, 1003, walked, 0.0, 1.0);
    check(__joxSkipAheadStream(skipped, 1000) == JOX_RNG_STATUS_OK, "skip-ahead");
    _joxdRngUniform(JOX_RNG_METHOD_CLAMPED, skipped, 3, ahead, 0.0, 1.0);
    printf("  MRG32K3A numbers 1000 to 1002: %.12f %.12f %.12f\n", ahead[0], ahead[1], ahead[2]);
    for (i = 0; i < 3; ++i) check(ahead[i] == walked[1000 + i], "skipped stream");
    __joxDeleteStream(&long_way);
    __joxDeleteStream(&skipped);
  }

  printf("random streams: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
