// A host linked with the library the way its users link it: -L<folder>
// -lqor_kernels_sse42 and a run path to that folder. It lives in a folder of
// its own, away from the library and its siblings.
#include "host_work.h"

int main() {
  const host::Entries entries{&__joxNewStreamEx,  &__joxiBRngMCG31M1, &__joxGetStreamSize,
                              &__joxSaveStreamM,  &__joxLoadStreamM,  &__joxDeleteStream};
  return host::run(entries);
}
