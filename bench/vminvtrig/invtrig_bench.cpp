// Inverse trigonometric kernels beside the C library's scalar and SSE4
// vector functions and SLEEF's SSE4 functions (u10 beside the high-accuracy
// slot, u35 beside the others), on the same arguments in the same run:
//   qor_bench --benchmark_filter=vminvtrig --benchmark_format=json > run.json
//   python3 bench/vmexp/ratios.py run.json
#include <cmath>

#include "bench/vminvtrig/vm_peers.h"
#include "qor_vm.h"

#ifdef QOR_HAVE_MVEC
extern "C" {
// The names follow the x86 vector function ABI: N2 or N4 is the number of lanes and each v is one
// vector argument. C linkage carries no types, so a wrong signature here would still link.
__m128d _ZGVbN2v_acos(__m128d);
__m128d _ZGVbN2v_asin(__m128d);
__m128d _ZGVbN2v_atan(__m128d);
__m128d _ZGVbN2vv_atan2(__m128d, __m128d);
__m128 _ZGVbN4v_acosf(__m128);
__m128 _ZGVbN4v_asinf(__m128);
__m128 _ZGVbN4v_atanf(__m128);
__m128 _ZGVbN4vv_atan2f(__m128, __m128);
}
#endif
#ifdef QOR_HAVE_SLEEF
extern "C" {
__m128d Sleef_acosd2_u10sse4(__m128d);
__m128d Sleef_acosd2_u35sse4(__m128d);
__m128d Sleef_asind2_u10sse4(__m128d);
__m128d Sleef_asind2_u35sse4(__m128d);
__m128d Sleef_atand2_u10sse4(__m128d);
__m128d Sleef_atand2_u35sse4(__m128d);
__m128d Sleef_atan2d2_u10sse4(__m128d, __m128d);
__m128d Sleef_atan2d2_u35sse4(__m128d, __m128d);
__m128 Sleef_acosf4_u10sse4(__m128);
__m128 Sleef_acosf4_u35sse4(__m128);
__m128 Sleef_asinf4_u10sse4(__m128);
__m128 Sleef_asinf4_u35sse4(__m128);
__m128 Sleef_atanf4_u10sse4(__m128);
__m128 Sleef_atanf4_u35sse4(__m128);
__m128 Sleef_atan2f4_u10sse4(__m128, __m128);
__m128 Sleef_atan2f4_u35sse4(__m128, __m128);
}
#endif

namespace {

using vm_peers::Binary;
using vm_peers::Unary;

double libm_acos(double x) { return std::acos(x); }
double libm_asin(double x) { return std::asin(x); }
double libm_atan(double x) { return std::atan(x); }
double libm_atan2(double y, double x) { return std::atan2(y, x); }
// The float argument selects the float overload of std::acos, so the float rows time a float
// function and not the double one with a rounding.
float libm_acosf(float x) { return std::acos(x); }
float libm_asinf(float x) { return std::asin(x); }
float libm_atanf(float x) { return std::atan(x); }
float libm_atan2f(float y, float x) { return std::atan2(y, x); }

// The lambda runs during static initialization, so the benchmarks are registered without a call
// from main. The families are copied into the registered closures, which is why these local arrays
// may go away when it returns.
int registered = [] {
  // Arccosine and arcsine are real only on [-1, 1] and give NaN outside it, hence their interval.
  // Arctangent takes any real, and [-10, 10] covers both signs.
  const Unary<double> doubles[] = {
      {"dAcos", qor_zam_kernel_dAcos_ttab, libm_acos, QOR_MVEC(_ZGVbN2v_acos), QOR_SLEEF(Sleef_acosd2_u10sse4),
       QOR_SLEEF(Sleef_acosd2_u35sse4), -1.0, 1.0},
      {"dAsin", qor_zam_kernel_dAsin_ttab, libm_asin, QOR_MVEC(_ZGVbN2v_asin), QOR_SLEEF(Sleef_asind2_u10sse4),
       QOR_SLEEF(Sleef_asind2_u35sse4), -1.0, 1.0},
      {"dAtan", qor_zam_kernel_dAtan_ttab, libm_atan, QOR_MVEC(_ZGVbN2v_atan), QOR_SLEEF(Sleef_atand2_u10sse4),
       QOR_SLEEF(Sleef_atand2_u35sse4), -10.0, 10.0},
  };
  const Unary<float> floats[] = {
      {"sAcos", qor_zam_kernel_sAcos_ttab, libm_acosf, QOR_MVEC(_ZGVbN4v_acosf), QOR_SLEEF(Sleef_acosf4_u10sse4),
       QOR_SLEEF(Sleef_acosf4_u35sse4), -1.0, 1.0},
      {"sAsin", qor_zam_kernel_sAsin_ttab, libm_asinf, QOR_MVEC(_ZGVbN4v_asinf), QOR_SLEEF(Sleef_asinf4_u10sse4),
       QOR_SLEEF(Sleef_asinf4_u35sse4), -1.0, 1.0},
      {"sAtan", qor_zam_kernel_sAtan_ttab, libm_atanf, QOR_MVEC(_ZGVbN4v_atanf), QOR_SLEEF(Sleef_atanf4_u10sse4),
       QOR_SLEEF(Sleef_atanf4_u35sse4), -10.0, 10.0},
  };
  for (const auto& f : doubles) vm_peers::register_family("vminvtrig", f);
  for (const auto& f : floats) vm_peers::register_family("vminvtrig", f);
  // Binary<double> is spelled out because T cannot be deduced from a bare braced list. The two
  // argument arrays use different seeds, so y/x varies and all four quadrants occur. The first
  // array is y, as in libm_atan2.
  vm_peers::register_family(
      "vminvtrig", Binary<double>{"dAtan2", qor_zam_kernel_dAtan2_ttab, libm_atan2, QOR_MVEC(_ZGVbN2vv_atan2),
                                  QOR_SLEEF(Sleef_atan2d2_u10sse4), QOR_SLEEF(Sleef_atan2d2_u35sse4), -10.0, 10.0});
  vm_peers::register_family(
      "vminvtrig", Binary<float>{"sAtan2", qor_zam_kernel_sAtan2_ttab, libm_atan2f, QOR_MVEC(_ZGVbN4vv_atan2f),
                                 QOR_SLEEF(Sleef_atan2f4_u10sse4), QOR_SLEEF(Sleef_atan2f4_u35sse4), -10.0, 10.0});
  return 0;
}();

}  // namespace
