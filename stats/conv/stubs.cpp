// The _nodec names without an implementation: ELF aliases of one routine
// that reads no argument and answers -2000. This file does not include the
// public header, whose prototypes of these names take the arguments of their
// _dec namesakes without the last one; no argument is ever read, so one
// argument-less routine serves every prototype.
#include <cstdint>

extern "C" int32_t joxccNodecStub() { return -2000; }

#define QOR_CONV_STUB(op, pair, method)                  \
  extern "C" int32_t _jox##op##pair##method##_nodec()    \
      __attribute__((alias("joxccNodecStub"), visibility("default")));
#include "stats/conv/kernels.def"
