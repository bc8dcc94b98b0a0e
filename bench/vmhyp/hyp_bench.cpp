// Hyperbolic kernels beside the C library's scalar and SSE4 vector
// functions and SLEEF's SSE4 functions (u10 beside the high-accuracy slot,
// u35 beside the others where SLEEF has one), on the same arguments in the
// same run:
//   qor_bench --benchmark_filter=vmhyp --benchmark_format=json > run.json
//   python3 bench/vmexp/ratios.py run.json
#include <cmath>

#include "bench/vminvtrig/vm_peers.h"
#include "qor_vm.h"

#ifdef QOR_HAVE_MVEC
extern "C" {
// Registers benchmarks for six hyperbolic functions in both precisions. The initialiser at the end
// fills one Unary row per function with the kernel table, the scalar function, the vector peers
// and the argument range, and vm_peers::register_family receives each row under the group "vmhyp".
// The prototypes here exist only when the matching library is configured, so the rows name those
// functions through QOR_MVEC and QOR_SLEEF rather than directly.
__m128d _ZGVbN2v_cosh(__m128d);
__m128d _ZGVbN2v_sinh(__m128d);
__m128d _ZGVbN2v_tanh(__m128d);
__m128d _ZGVbN2v_atanh(__m128d);
__m128d _ZGVbN2v_acosh(__m128d);
__m128d _ZGVbN2v_asinh(__m128d);
__m128 _ZGVbN4v_coshf(__m128);
__m128 _ZGVbN4v_sinhf(__m128);
__m128 _ZGVbN4v_tanhf(__m128);
__m128 _ZGVbN4v_atanhf(__m128);
__m128 _ZGVbN4v_acoshf(__m128);
__m128 _ZGVbN4v_asinhf(__m128);
}
#endif
#ifdef QOR_HAVE_SLEEF
extern "C" {
// Cosh, sinh and tanh come with both u10 and u35; the three inverse functions are declared as u10
// alone, which is why their rows end in a null peer.
__m128d Sleef_coshd2_u10sse4(__m128d);
__m128d Sleef_coshd2_u35sse4(__m128d);
__m128d Sleef_sinhd2_u10sse4(__m128d);
__m128d Sleef_sinhd2_u35sse4(__m128d);
__m128d Sleef_tanhd2_u10sse4(__m128d);
__m128d Sleef_tanhd2_u35sse4(__m128d);
__m128d Sleef_atanhd2_u10sse4(__m128d);
__m128d Sleef_acoshd2_u10sse4(__m128d);
__m128d Sleef_asinhd2_u10sse4(__m128d);
__m128 Sleef_coshf4_u10sse4(__m128);
__m128 Sleef_coshf4_u35sse4(__m128);
__m128 Sleef_sinhf4_u10sse4(__m128);
__m128 Sleef_sinhf4_u35sse4(__m128);
__m128 Sleef_tanhf4_u10sse4(__m128);
__m128 Sleef_tanhf4_u35sse4(__m128);
__m128 Sleef_atanhf4_u10sse4(__m128);
__m128 Sleef_acoshf4_u10sse4(__m128);
__m128 Sleef_asinhf4_u10sse4(__m128);
}
#endif

namespace {

using vm_peers::Unary;

// The std functions are overloaded, so these wrappers supply one address per type for the rows.
double libm_cosh(double x) { return std::cosh(x); }
double libm_sinh(double x) { return std::sinh(x); }
double libm_tanh(double x) { return std::tanh(x); }
double libm_atanh(double x) { return std::atanh(x); }
double libm_acosh(double x) { return std::acosh(x); }
double libm_asinh(double x) { return std::asinh(x); }
// The float parameter selects the float overload, so the scalar peer does not compute in double.
float libm_coshf(float x) { return std::cosh(x); }
float libm_sinhf(float x) { return std::sinh(x); }
float libm_tanhf(float x) { return std::tanh(x); }
float libm_atanhf(float x) { return std::atanh(x); }
float libm_acoshf(float x) { return std::acosh(x); }
float libm_asinhf(float x) { return std::asinh(x); }

// Registration is a side effect of initialising this variable, before main is entered; the value 0
// carries no meaning.
int registered = [] {
  // Ranges respect each domain: atanh stops at 0.99, short of its poles at -1 and 1, and acosh
  // starts at 1, the lowest real argument it accepts. Tanh uses 5 on either side, where it already
  // reaches 0.9999. The rows are local to the lambda, so a case that runs later must not depend on
  // their addresses.
  const Unary<double> doubles[] = {
      {"dCosh", qor_zam_kernel_dCosh_ttab, libm_cosh, QOR_MVEC(_ZGVbN2v_cosh), QOR_SLEEF(Sleef_coshd2_u10sse4),
       QOR_SLEEF(Sleef_coshd2_u35sse4), -20.0, 20.0},
      {"dSinh", qor_zam_kernel_dSinh_ttab, libm_sinh, QOR_MVEC(_ZGVbN2v_sinh), QOR_SLEEF(Sleef_sinhd2_u10sse4),
       QOR_SLEEF(Sleef_sinhd2_u35sse4), -20.0, 20.0},
      {"dTanh", qor_zam_kernel_dTanh_ttab, libm_tanh, QOR_MVEC(_ZGVbN2v_tanh), QOR_SLEEF(Sleef_tanhd2_u10sse4),
       QOR_SLEEF(Sleef_tanhd2_u35sse4), -5.0, 5.0},
      {"dAtanh", qor_zam_kernel_dAtanh_ttab, libm_atanh, QOR_MVEC(_ZGVbN2v_atanh), QOR_SLEEF(Sleef_atanhd2_u10sse4),
       nullptr, -0.99, 0.99},
      {"dAcosh", qor_zam_kernel_dAcosh_ttab, libm_acosh, QOR_MVEC(_ZGVbN2v_acosh), QOR_SLEEF(Sleef_acoshd2_u10sse4),
       nullptr, 1.0, 100.0},
      {"dAsinh", qor_zam_kernel_dAsinh_ttab, libm_asinh, QOR_MVEC(_ZGVbN2v_asinh), QOR_SLEEF(Sleef_asinhd2_u10sse4),
       nullptr, -100.0, 100.0},
  };
  // Same functions and ranges as the doubles, so the precisions can be compared row by row. Cosh
  // at 20 is about 2.4e8, far below the float limit of 3.4e38.
  const Unary<float> floats[] = {
      {"sCosh", qor_zam_kernel_sCosh_ttab, libm_coshf, QOR_MVEC(_ZGVbN4v_coshf), QOR_SLEEF(Sleef_coshf4_u10sse4),
       QOR_SLEEF(Sleef_coshf4_u35sse4), -20.0, 20.0},
      {"sSinh", qor_zam_kernel_sSinh_ttab, libm_sinhf, QOR_MVEC(_ZGVbN4v_sinhf), QOR_SLEEF(Sleef_sinhf4_u10sse4),
       QOR_SLEEF(Sleef_sinhf4_u35sse4), -20.0, 20.0},
      {"sTanh", qor_zam_kernel_sTanh_ttab, libm_tanhf, QOR_MVEC(_ZGVbN4v_tanhf), QOR_SLEEF(Sleef_tanhf4_u10sse4),
       QOR_SLEEF(Sleef_tanhf4_u35sse4), -5.0, 5.0},
      {"sAtanh", qor_zam_kernel_sAtanh_ttab, libm_atanhf, QOR_MVEC(_ZGVbN4v_atanhf), QOR_SLEEF(Sleef_atanhf4_u10sse4),
       nullptr, -0.99, 0.99},
      {"sAcosh", qor_zam_kernel_sAcosh_ttab, libm_acoshf, QOR_MVEC(_ZGVbN4v_acoshf), QOR_SLEEF(Sleef_acoshf4_u10sse4),
       nullptr, 1.0, 100.0},
      {"sAsinh", qor_zam_kernel_sAsinh_ttab, libm_asinhf, QOR_MVEC(_ZGVbN4v_asinhf), QOR_SLEEF(Sleef_asinhf4_u10sse4),
       nullptr, -100.0, 100.0},
  };
  // The shared group name puts both precisions under one benchmark filter; the d or s in the row
  // name tells them apart.
  for (const auto& f : doubles) vm_peers::register_family("vmhyp", f);
  for (const auto& f : floats) vm_peers::register_family("vmhyp", f);
  return 0;
}();

}  // namespace
