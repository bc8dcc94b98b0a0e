// Complex float vector-math kernels: the rows of the vector-math table (no
// library has complex vector functions: their peers there are dashes) and
// the steady-state cases vmcomplex/<who>/c<function>/<n> at n = 1000 and
// 10^6:
//   ours_LA, ours_HA, ours_EP   the three slots;
//   memcpy                      copies of as many bytes as the function moves
//                               per element (the memory floor of Add, Sub,
//                               Mul, MulByConj and Conj);
//   op                          the C compiler's complex * and / in a loop;
//   libm                        the C library's complex function in a loop;
//   sleef_<v>_composed          SLEEF's SSE4 functions composed where the
//                               function has no complex form;
//   xprec                       a loop over the extended-precision routine of
//                               a wrapper (the bare cost of its element loop).
#include <string>

#include "bench/vector_peers.h"
#include "bench/vm/kernels/complex_common/complex_peers.h"
#include "vm/xprec/xprec.h"

extern "C" {
float cabsf(__complex__ float);
float cargf(__complex__ float);
__complex__ float cexpf(__complex__ float);
__complex__ float clogf(__complex__ float);
__complex__ float csqrtf(__complex__ float);
}

namespace {

using namespace bench::vm::complex_peers;
using bench::vm::libm_sincosf;
using CF = ComplexFloat;

float cabs_f(__complex__ float z) { return cabsf(z); }
float carg_f(__complex__ float z) { return cargf(z); }
__complex__ float cexp_f(__complex__ float z) { return cexpf(z); }
__complex__ float clog_f(__complex__ float z) { return clogf(z); }
__complex__ float csqrt_f(__complex__ float z) { return csqrtf(z); }

const bool registered = [] {
  register_rows('c');
  for (const char* f : {"cAdd", "cSub", "cMul", "cMulByConj"}) peer("memcpy", f, memory_floor<CF, 24>);
  peer("memcpy", "cConj", memory_floor<CF, 16>);
  peer("op", "cMul", operators<CF, false>);
  peer("op", "cDiv", operators<CF, true>);
  peer("libm", "cAbs", complex_libm<CF, float, cabs_f>);
  peer("libm", "cArg", complex_libm<CF, float, carg_f>);
  peer("libm", "cExp", complex_libm<CF, CF, cexp_f>);
  peer("libm", "cLn", complex_libm<CF, CF, clog_f>);
  peer("libm", "cSqrt", complex_libm<CF, CF, csqrt_f>);
  peer("libm", "cCIS", cis_libm<CF, libm_sincosf>);
#ifdef QOR_HAVE_SLEEF
  peer("sleef_u05_composed", "cAbs", real_of_parts<Sleef_hypotf4_u05sse4, false>);
  peer("sleef_u35_composed", "cAbs", real_of_parts<Sleef_hypotf4_u35sse4, false>);
  peer("sleef_u10_composed", "cArg", real_of_parts<Sleef_atan2f4_u10sse4, true>);
  peer("sleef_u35_composed", "cArg", real_of_parts<Sleef_atan2f4_u35sse4, true>);
  peer("sleef_u10_composed", "cExp", exp_parts<Sleef_expf4_u10sse4, Sleef_sincosf4_u10sse4>);
  peer("sleef_u10_composed", "cLn", ln_parts<Sleef_logf4_u10sse4, Sleef_atan2f4_u10sse4>);
  peer("sleef_u35_composed", "cLn", ln_parts<Sleef_logf4_u35sse4, Sleef_atan2f4_u35sse4>);
  peer("sleef_u10_composed", "cCIS", cis_parts<Sleef_sincosf4_u10sse4>);
  peer("sleef_u35_composed", "cCIS", cis_parts<Sleef_sincosf4_u35sse4>);
#endif
  const struct {
    const char* f;
    Batch batch;
  } wrappers[] = {
      {"Acos", xprec_loop<CF, xprec_cacos>},
      {"Acosh", xprec_loop<CF, xprec_cacosh>},
      {"Asin", xprec_loop<CF, xprec_casin>},
      {"Asinh", xprec_loop<CF, xprec_casinh>},
      {"Atan", xprec_loop<CF, xprec_catan>},
      {"Atanh", xprec_loop<CF, xprec_catanh>},
      {"Cos", xprec_loop<CF, xprec_ccos>},
      {"Cosh", xprec_loop<CF, xprec_ccosh>},
      {"Sin", xprec_loop<CF, xprec_csin>},
      {"Sinh", xprec_loop<CF, xprec_csinh>},
      {"Tan", xprec_loop<CF, xprec_ctan>},
      {"Tanh", xprec_loop<CF, xprec_ctanh>},
      {"Log10", xprec_loop<CF, xprec_clog10>},
  };
  for (const auto& w : wrappers) peer("xprec", (std::string("c") + w.f).c_str(), w.batch);
  return true;
}();

}  // namespace
