// All 2^32 float arguments through every slot of the float kernels, against
// long double references (64-bit significands: the error of the reference is
// far below the resolution that matters for float results). Opt-in: label
// `long`; the unit tests run a strided sample of the same set.
#include <cfloat>
#include <cstdlib>
#include <string>
#include <cmath>
#include <thread>

#include "tests/vmexp/vmexp_support.h"

namespace {

using namespace vmexp;

// Error in ulps of float y against the long double reference.
double float_ulp_error(float y, long double ref) {
  if (std::isnan(ref)) return std::isnan(y) ? 0.0 : INFINITY;
  if (std::isnan(y)) return INFINITY;
  if (std::isinf(y)) {
    if (std::isinf(ref)) return (y > 0) == (ref > 0) ? 0.0 : INFINITY;
    return std::fabs(ref) >= static_cast<long double>(FLT_MAX) * (1.0L + 0x1p-24L) &&
                   (y > 0) == (ref > 0)
               ? 0.0
               : INFINITY;
  }
  if (std::isinf(ref)) return INFINITY;
  int e;
  std::frexp(static_cast<double>(ref == 0 ? 0x1p-149L : std::fabs(ref)), &e);
  const long double unit = std::ldexp(1.0L, std::max(e - 24, -149));
  return static_cast<double>(std::fabs(static_cast<long double>(y) - ref) / unit);
}

struct Sweep {
  const char* name;
  const ZamKernel_sExp* table;
  long double (*reference)(long double);
  double bound[3];
  // Slot whose result at x = 1 is checked absolutely in the family's unit
  // test (-1: none): an exact zero has no ulp, and that slot's table leaves
  // a few 1e-11 there.
  int skip_one = -1;
};

long double ref_exp(long double x) { return expl(x); }
long double ref_log(long double x) { return logl(x); }
long double ref_expm1(long double x) { return expm1l(x); }
long double ref_log1p(long double x) { return log1pl(x); }
long double ref_log10(long double x) { return log10l(x); }

// The maxima this sweep measured, kept as regression bounds (the unit tests'
// strided samples stay within them). VMEXP_SWEEP=name,name runs only those.
const Sweep kSweeps[] = {
    {"sExp", qor_zam_kernel_sExp_ttab, ref_exp, {2.94, 1.0, 2169.0}},
    {"sLn", qor_zam_kernel_sLn_ttab, ref_log, {3.97, 0.98, 8315.0}},
    {"sExpm1", qor_zam_kernel_sExpm1_ttab, ref_expm1, {0.57, 0.57, 284.0}},
    {"sLog1p", qor_zam_kernel_sLog1p_ttab, ref_log1p, {2.11, 4096.5, 1568.0}},
    {"sLog10", qor_zam_kernel_sLog10_ttab, ref_log10, {2.63, 16346.0, 996.0}, 1},
};

bool selected(const char* name) {
  const char* list = std::getenv("VMEXP_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

TEST(FloatSweep, AllFloats) {
  constexpr int kThreads = 8;
  constexpr uint64_t kChunk = 1 << 16;
  for (const Sweep& sw : kSweeps) {
    if (!selected(sw.name)) continue;
    for (int s = 0; s < 3; ++s) {
      double worst[kThreads] = {};
      float worst_x[kThreads] = {};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          Recording rec;
          qor_zam_kernel_GetThreadState()->callback = nullptr;
          qor_zam_kernel_GetThreadState()->mode = ZAM_HA | ZAM_ERRMODE_IGNORE;
          std::vector<float> a(kChunk), r(kChunk);
          for (uint64_t base = t * kChunk; base < (1ull << 32); base += kThreads * kChunk) {
            for (uint64_t i = 0; i < kChunk; ++i) a[i] = fbits(static_cast<uint32_t>(base + i));
            sw.table[s](static_cast<int32_t>(kChunk), a.data(), r.data());
            for (uint64_t i = 0; i < kChunk; ++i) {
              if (s == sw.skip_one && a[i] == 1.0f) continue;
              const double err = float_ulp_error(r[i], sw.reference(a[i]));
              if (err > worst[t]) {
                worst[t] = err;
                worst_x[t] = a[i];
              }
            }
          }
        });
      }
      for (auto& th : threads) th.join();
      double max_error = 0;
      float at = 0;
      for (int t = 0; t < kThreads; ++t)
        if (worst[t] > max_error) {
          max_error = worst[t];
          at = worst_x[t];
        }
      std::printf("%s %s all floats: max ulp %.3f at %.9g\n", sw.name, slot_name(s), max_error, at);
      EXPECT_LE(max_error, sw.bound[s]) << sw.name << " " << slot_name(s) << " at " << at;
    }
  }
}

}  // namespace
