// Hyperbolic kernels: the rows of the vector-math table and the steady-state
// cases vmhyp/<who>/<pair>/<n> (n = 1000, 10^6) of the three slots, the C
// library's scalar and SSE4 vector functions and SLEEF's SSE4 functions (u10
// beside the high-accuracy slot, u35 beside the others where SLEEF has one).
#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::scalar1;
using bench::vm::vector1;

// Registration happens during dynamic initialisation, whose order across source files the language
// leaves open, so nothing added to this lambda may depend on an object that another file sets up
// in its own dynamic initialisation. The object file also has to reach the link directly: from a
// static archive a linker can drop it, since no other file can refer to a name in the unnamed
// namespace.
const bool registered = [] {
  // Each row ends with the C library's scalar loop, its vector loop and two SLEEF choices, the one
  // for the high-accuracy slot first; swapping those two would set slots beside peers of the wrong
  // accuracy. Where both say u10, as for Atanh, Acosh and Asinh, one function serves both places.
  // The ranges respect the domains: Acosh starts at 1, below which the result is NaN, and Atanh
  // stops at 0.99, giving about 2.65, short of the infinity at 1. Tanh ends at 5, where the result
  // is about 0.99991 and does not yet round to 1 even in float.
  bench::vm::register_cases(
      "vmhyp",
      {
          {"dCosh", {-20.0, 20.0}, {}, scalar1<double, QOR_LIBM1(double, std::cosh)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_cosh>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_coshd2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_coshd2_u35sse4>))},
          {"dSinh", {-20.0, 20.0}, {}, scalar1<double, QOR_LIBM1(double, std::sinh)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_sinh>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_sinhd2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_sinhd2_u35sse4>))},
          {"dTanh", {-5.0, 5.0}, {}, scalar1<double, QOR_LIBM1(double, std::tanh)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_tanh>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_tanhd2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_tanhd2_u35sse4>))},
          {"dAtanh", {-0.99, 0.99}, {}, scalar1<double, QOR_LIBM1(double, std::atanh)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_atanh>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_atanhd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_atanhd2_u10sse4>))},
          {"dAcosh", {1.0, 100.0}, {}, scalar1<double, QOR_LIBM1(double, std::acosh)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_acosh>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_acoshd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_acoshd2_u10sse4>))},
          {"dAsinh", {-100.0, 100.0}, {}, scalar1<double, QOR_LIBM1(double, std::asinh)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_asinh>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_asinhd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_asinhd2_u10sse4>))},
          {"sCosh", {-20.0, 20.0}, {}, scalar1<float, QOR_LIBM1(float, std::cosh)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_coshf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_coshf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_coshf4_u35sse4>))},
          {"sSinh", {-20.0, 20.0}, {}, scalar1<float, QOR_LIBM1(float, std::sinh)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_sinhf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_sinhf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_sinhf4_u35sse4>))},
          {"sTanh", {-5.0, 5.0}, {}, scalar1<float, QOR_LIBM1(float, std::tanh)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_tanhf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_tanhf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_tanhf4_u35sse4>))},
          {"sAtanh", {-0.99, 0.99}, {}, scalar1<float, QOR_LIBM1(float, std::atanh)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_atanhf>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_atanhf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_atanhf4_u10sse4>))},
          {"sAcosh", {1.0, 100.0}, {}, scalar1<float, QOR_LIBM1(float, std::acosh)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_acoshf>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_acoshf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_acoshf4_u10sse4>))},
          {"sAsinh", {-100.0, 100.0}, {}, scalar1<float, QOR_LIBM1(float, std::asinh)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_asinhf>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_asinhf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_asinhf4_u10sse4>))},
      });
  // The value carries no status: it is true whenever register_cases returns, and is there because
  // the constant needs an initialiser.
  return true;
}();

}  // namespace
