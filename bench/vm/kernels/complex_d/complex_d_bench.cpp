// Complex double vector-math kernels: the rows of the vector-math table (no
// library has complex vector functions: their peers there are dashes) and
// the steady-state cases vmcomplex/<who>/z<function>/<n> at n = 1000 and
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
double cabs(__complex__ double);
double carg(__complex__ double);
__complex__ double cexp(__complex__ double);
__complex__ double clog(__complex__ double);
__complex__ double csqrt(__complex__ double);
}

namespace {

using namespace bench::vm::complex_peers;
using bench::vm::libm_sincos;
using CD = ComplexDouble;

double cabs_d(__complex__ double z) { return cabs(z); }
double carg_d(__complex__ double z) { return carg(z); }
__complex__ double cexp_d(__complex__ double z) { return cexp(z); }
__complex__ double clog_d(__complex__ double z) { return clog(z); }
__complex__ double csqrt_d(__complex__ double z) { return csqrt(z); }

const bool registered = [] {
  register_rows('z');
  for (const char* f : {"zAdd", "zSub", "zMul", "zMulByConj"}) peer("memcpy", f, memory_floor<CD, 48>);
  peer("memcpy", "zConj", memory_floor<CD, 32>);
  peer("op", "zMul", operators<CD, false>);
  peer("op", "zDiv", operators<CD, true>);
  peer("libm", "zAbs", complex_libm<CD, double, cabs_d>);
  peer("libm", "zArg", complex_libm<CD, double, carg_d>);
  peer("libm", "zExp", complex_libm<CD, CD, cexp_d>);
  peer("libm", "zLn", complex_libm<CD, CD, clog_d>);
  peer("libm", "zSqrt", complex_libm<CD, CD, csqrt_d>);
  peer("libm", "zCIS", cis_libm<CD, libm_sincos>);
#ifdef QOR_HAVE_SLEEF
  peer("sleef_u05_composed", "zAbs", real_of_parts<Sleef_hypotd2_u05sse4, false>);
  peer("sleef_u35_composed", "zAbs", real_of_parts<Sleef_hypotd2_u35sse4, false>);
  peer("sleef_u10_composed", "zArg", real_of_parts<Sleef_atan2d2_u10sse4, true>);
  peer("sleef_u35_composed", "zArg", real_of_parts<Sleef_atan2d2_u35sse4, true>);
  peer("sleef_u10_composed", "zExp", exp_parts<Sleef_expd2_u10sse4, Sleef_sincosd2_u10sse4>);
  peer("sleef_u10_composed", "zLn", ln_parts<Sleef_logd2_u10sse4, Sleef_atan2d2_u10sse4>);
  peer("sleef_u35_composed", "zLn", ln_parts<Sleef_logd2_u35sse4, Sleef_atan2d2_u35sse4>);
  peer("sleef_u10_composed", "zCIS", cis_parts<Sleef_sincosd2_u10sse4>);
  peer("sleef_u35_composed", "zCIS", cis_parts<Sleef_sincosd2_u35sse4>);
#endif
  const struct {
    const char* f;
    Batch batch;
  } wrappers[] = {
      {"Acos", xprec_loop<CD, xprec_cacos>},
      {"Acosh", xprec_loop<CD, xprec_cacosh>},
      {"Asin", xprec_loop<CD, xprec_casin>},
      {"Asinh", xprec_loop<CD, xprec_casinh>},
      {"Atan", xprec_loop<CD, xprec_catan>},
      {"Atanh", xprec_loop<CD, xprec_catanh>},
      {"Cos", xprec_loop<CD, xprec_ccos>},
      {"Cosh", xprec_loop<CD, xprec_ccosh>},
      {"Sin", xprec_loop<CD, xprec_csin>},
      {"Sinh", xprec_loop<CD, xprec_csinh>},
      {"Tan", xprec_loop<CD, xprec_ctan>},
      {"Tanh", xprec_loop<CD, xprec_ctanh>},
      {"Log10", xprec_loop<CD, xprec_clog10>},
  };
  for (const auto& w : wrappers) peer("xprec", (std::string("z") + w.f).c_str(), w.batch);
  return true;
}();

}  // namespace
