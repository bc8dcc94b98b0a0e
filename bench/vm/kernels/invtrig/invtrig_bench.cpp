// Inverse trigonometric kernels: the rows of the vector-math table and the
// steady-state cases vminvtrig/<who>/<pair>/<n> (n = 1000, 10^6) of the three
// slots, the C library's scalar and SSE4 vector functions and SLEEF's SSE4
// functions (u10 beside the high-accuracy slot, u35 beside the others).
#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::scalar1;
using bench::vm::scalar2;
using bench::vm::vector1;
using bench::vm::vector2;

// The trailing parentheses that call the lambda matter: they make the constant hold the returned
// bool and make the registration run once, before the benchmarks do.
const bool registered = [] {
  // Acos and Asin cover their whole domain, -1 to 1; a wider range would bring in NaN results.
  // Atan runs to 10, where it gives about 1.471, close to its limit of pi/2, about 1.571. Atan2
  // takes two inputs, so its rows need the scalar2, QOR_LIBM2 and vector2 forms, and its C library
  // vector names carry vv, one v for each vector argument. The digit before that is the lane count
  // of a 128-bit register, 2 for double and 4 for float, and must agree with the element type
  // given to the template, as must SLEEF's d2 and f4.
  bench::vm::register_cases(
      "vminvtrig",
      {
          {"dAcos", {-1.0, 1.0}, {}, scalar1<double, QOR_LIBM1(double, std::acos)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_acos>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_acosd2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_acosd2_u35sse4>))},
          {"dAsin", {-1.0, 1.0}, {}, scalar1<double, QOR_LIBM1(double, std::asin)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_asin>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_asind2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_asind2_u35sse4>))},
          {"dAtan", {-10.0, 10.0}, {}, scalar1<double, QOR_LIBM1(double, std::atan)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_atan>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_atand2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<double, Sleef_atand2_u35sse4>))},
          {"dAtan2", {-10.0, 10.0}, {}, scalar2<double, QOR_LIBM2(double, std::atan2)>,
           QOR_MVEC_PEER((vector2<double, _ZGVbN2vv_atan2>)),
           QOR_SLEEF_PEER("u10", (vector2<double, Sleef_atan2d2_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector2<double, Sleef_atan2d2_u35sse4>))},
          {"sAcos", {-1.0, 1.0}, {}, scalar1<float, QOR_LIBM1(float, std::acos)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_acosf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_acosf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_acosf4_u35sse4>))},
          {"sAsin", {-1.0, 1.0}, {}, scalar1<float, QOR_LIBM1(float, std::asin)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_asinf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_asinf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_asinf4_u35sse4>))},
          {"sAtan", {-10.0, 10.0}, {}, scalar1<float, QOR_LIBM1(float, std::atan)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_atanf>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_atanf4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector1<float, Sleef_atanf4_u35sse4>))},
          {"sAtan2", {-10.0, 10.0}, {}, scalar2<float, QOR_LIBM2(float, std::atan2)>,
           QOR_MVEC_PEER((vector2<float, _ZGVbN4vv_atan2f>)),
           QOR_SLEEF_PEER("u10", (vector2<float, Sleef_atan2f4_u10sse4>)),
           QOR_SLEEF_PEER("u35", (vector2<float, Sleef_atan2f4_u35sse4>))},
      });
  // A new function needs only another row above, in both precisions if it has both; this line
  // stays as it is.
  return true;
}();

}  // namespace
