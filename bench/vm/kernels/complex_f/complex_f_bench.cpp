// Complex float vector-math kernels: the vector-math table's rows and the
// steady-state cases vmcomplex/<who>/c<function>/<n> with their peers
// (bench/vm/kernels/complex_common/complex_peers.h lists them).
#include "bench/vm/kernels/complex_common/complex_peers.h"

namespace {

const bool registered = [] {
  bench::vm::complex_peers::register_precision('c');
  return true;
}();

}  // namespace
