// The caller's code that a distribution's draw runs (an abstract stream's
// refill callback, the outputs of a registered generator) runs under the
// caller's vector-math settings, also inside the distributions that install
// an error callback of their own for their kernels: a vector-math call made
// there reports to the caller's callback, sets errno as the caller's mode
// says and keeps the kernel's result. The distribution's own special
// elements still get the distribution's replacement.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "qor_rng.h"
#include "qor_vm.h"

namespace {

constexpr uint32_t kDefaultErrorField = 0x1A00u;  // callback, exception, errno
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();
constexpr int kErange = 34;

// What the caller's code saw, and how often the caller's callback was called.
struct Seen {
  int visits = 0;
  int wrong = 0;
  std::string first_wrong;
  int callback_calls = 0;
  double fill = -1;  // < 0: (j + 0.5) / ring size; else this value everywhere
  std::function<void()> extra;
};
thread_local Seen seen;

int callers_callback(ZamErrorContext* context) {
  if (context->status == ZAM_STATUS_SING) ++seen.callback_calls;
  return 0;
}
int second_callback(ZamErrorContext* context) { return callers_callback(context); }

void note(bool ok, const char* what) {
  if (ok) return;
  if (seen.wrong++ == 0) seen.first_wrong = what;
}

// The caller's own vector-math work inside the draw: ln 0 in both
// precisions must give -inf, ZAM_STATUS_SING, errno ERANGE and two calls of
// the caller's callback, under the caller's error field.
void callers_work() {
  ++seen.visits;
  note(qor_zam_kernel_GetErrorCallBack() == callers_callback, "callback");
  note((qor_zam_kernel_GetMode() & ZAM_ERRMODE_MASK) == kDefaultErrorField, "error field");
  const int before = seen.callback_calls;
  const double zero = 0.0;
  const float zero_f = 0.0f;
  double r = 0;
  float rf = 0;
  errno = 0;
  _zamClearErrStatus();
  _zamdLn(1, &zero, &r);
  note(r == kMinusInf, "double ln 0");
  note(errno == kErange, "errno after the double call");
  errno = 0;
  _zamsLn(1, &zero_f, &rf);
  note(rf == -std::numeric_limits<float>::infinity(), "float ln 0");
  note(errno == kErange, "errno after the float call");
  note(_zamGetErrStatus() == ZAM_STATUS_SING, "status");
  note(seen.callback_calls == before + 2, "callback calls");
  if (seen.extra) seen.extra();
}

template <typename Real>
int32_t refill(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t* nmax, int32_t* idx) {
  Real* ring = static_cast<Real*>(buffer);
  for (int32_t j = 0; j < *nmax; ++j)
    ring[(*idx + j) % *n] = seen.fill < 0 ? static_cast<Real>((j + 0.5) / *n) : static_cast<Real>(seen.fill);
  callers_work();
  return *nmax;
}

// A generator of the caller's: a Weyl sequence of the golden ratio mapped
// inside (a, b), the caller's vector-math work at every output call.
struct Registered {
  int32_t id = 0;
  static int32_t init(int32_t, JoxStream*, int32_t, const uint32_t*) { return 0; }
  template <typename Real>
  static int32_t out(JoxStream*, int32_t n, Real* r, Real a, Real b) {
    static thread_local uint32_t step = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double u = ((0x9E3779B9u * ++step) >> 8) * 0x1p-24 + 0x1p-25;
      r[i] = a + (b - a) * static_cast<Real>(u);
    }
    callers_work();
    return 0;
  }
  static int32_t bits(JoxStream*, int32_t n, uint32_t* r) {
    for (int32_t i = 0; i < n; ++i) r[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    callers_work();
    return 0;
  }
  Registered() {
    JoxBrngProperties record{24, 1, 0, 4, 32, 0, init, out<float>, out<double>, bits};
    id = __joxRegisterBrng(&record);
  }
};
int32_t registered_id() {
  static Registered generator;
  return generator.id;
}

struct Entry {
  const char* name;
  bool single;  // the entry draws through the float output
  std::function<int32_t(JoxStream*, double*, float*, int32_t*)> call;
};

std::vector<Entry> entries() {
  static const double t[4] = {1, 0, 0.5, 2}, a[2] = {0, 0};
  static const float tf[4] = {1, 0, 0.5f, 2}, af[2] = {0, 0};
  using S = JoxStream*;
  return {
      {"dGaussian 0", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGaussian(0, s, 4, r, 0, 1); }},
      {"dGaussian 1", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGaussian(1, s, 5, r, 0, 1); }},
      {"dGaussian 2", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGaussian(2, s, 4, r, 0, 1); }},
      {"sGaussian 1", true, [](S s, double*, float* f, int32_t*) { return _joxsRngGaussian(1, s, 5, f, 0, 1); }},
      {"dGaussianMV", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGaussianMV(0, s, 2, r, 2, 0, a, t); }},
      {"sGaussianMV", true, [](S s, double*, float* f, int32_t*) { return _joxsRngGaussianMV(1, s, 2, f, 2, 1, af, tf); }},
      {"dExponential", false, [](S s, double* r, float*, int32_t*) { return _joxdRngExponential(0, s, 4, r, 0, 1); }},
      {"sLaplace", true, [](S s, double*, float* f, int32_t*) { return _joxsRngLaplace(0, s, 4, f, 0, 1); }},
      {"dGumbel", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGumbel(0, s, 4, r, 0, 1); }},
      {"dRayleigh", false, [](S s, double* r, float*, int32_t*) { return _joxdRngRayleigh(0, s, 4, r, 0, 1); }},
      {"sWeibull", true, [](S s, double*, float* f, int32_t*) { return _joxsRngWeibull(0, s, 4, f, 2, 0, 1); }},
      {"dLognormal", false, [](S s, double* r, float*, int32_t*) { return _joxdRngLognormal(0, s, 4, r, 0, 1, 0, 1); }},
      {"dGamma 3", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGamma(0, s, 4, r, 3, 0, 1); }},
      {"sGamma 0.7", true, [](S s, double*, float* f, int32_t*) { return _joxsRngGamma(0, s, 4, f, 0.7f, 0, 1); }},
      {"dGamma 0.3", false, [](S s, double* r, float*, int32_t*) { return _joxdRngGamma(0, s, 4, r, 0.3, 0, 1); }},
      {"dBeta 2 3", false, [](S s, double* r, float*, int32_t*) { return _joxdRngBeta(0, s, 4, r, 2, 3, 0, 1); }},
      {"sBeta 0.5 0.5", true, [](S s, double*, float* f, int32_t*) { return _joxsRngBeta(0, s, 4, f, 0.5f, 0.5f, 0, 1); }},
      {"Geometric", true, [](S s, double*, float*, int32_t* k) { return _joxiRngGeometric(0, s, 4, k, 0.3); }},
      {"Poisson 3", false, [](S s, double*, float*, int32_t* k) { return _joxiRngPoisson(0, s, 4, k, 3); }},
      {"Poisson 50", true, [](S s, double*, float*, int32_t* k) { return _joxiRngPoisson(0, s, 4, k, 50); }},
      {"Negbinomial", false, [](S s, double*, float*, int32_t* k) { return _joxiRngNegbinomial(0, s, 4, k, 3, 0.4); }},
      {"Hypergeometric", false, [](S s, double*, float*, int32_t* k) { return _joxiRngHypergeometric(0, s, 4, k, 100, 30, 40); }},
      {"dCauchy (no guard)", false, [](S s, double* r, float*, int32_t*) { return _joxdRngCauchy(0, s, 4, r, 0, 1); }},
      {"dUniform (no guard)", false, [](S s, double* r, float*, int32_t*) { return _joxdRngUniform(0, s, 4, r, 0, 1); }},
  };
}

// Runs `body` on a thread of its own, whose settings start from the default.
void on_new_thread(const std::function<void()>& body) {
  std::thread t(body);
  t.join();
}

enum class Source { kAbstract, kRegistered };

JoxStream* stream_for(Source source, bool single, double* ring, float* ring_f) {
  JoxStream* s = nullptr;
  if (source == Source::kRegistered) {
    const uint32_t seed = 1;
    EXPECT_EQ(__joxNewStreamEx(&s, registered_id(), 1, &seed), 0);
  } else if (single) {
    EXPECT_EQ(__joxsNewAbstractStream(&s, 64, ring_f, 0.0f, 1.0f, refill<float>), 0);
  } else {
    EXPECT_EQ(__joxdNewAbstractStream(&s, 64, ring, 0.0, 1.0, refill<double>), 0);
  }
  return s;
}

TEST(CallerCodeSettings, DrawsRunTheCallersCodeUnderTheCallersSettings) {
  ASSERT_GT(registered_id(), 0);
  for (Source source : {Source::kAbstract, Source::kRegistered}) {
    for (const Entry& e : entries()) {
      const std::string where = std::string(e.name) + (source == Source::kAbstract ? ", abstract" : ", registered");
      on_new_thread([&] {
        seen = Seen();
        double ring[64];
        float ring_f[64];
        JoxStream* s = stream_for(source, e.single, ring, ring_f);
        ASSERT_NE(s, nullptr);
        qor_zam_kernel_SetErrorCallBack(callers_callback);
        double r[16];
        float f[16];
        int32_t k[16];
        EXPECT_EQ(e.call(s, r, f, k), 0) << where;
        EXPECT_GE(seen.visits, 1) << where;
        EXPECT_EQ(seen.wrong, 0) << where << ": first wrong " << seen.first_wrong;
        // The caller's settings after the call, as before it.
        EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), callers_callback) << where;
        EXPECT_EQ(qor_zam_kernel_GetMode() & ZAM_ERRMODE_MASK, kDefaultErrorField) << where;
        __joxDeleteStream(&s);
      });
    }
  }
}

// The distribution's own special elements after a refill: ln 0 of a uniform
// 0 becomes ln of the smallest subnormal, so an exponential number with
// a = 0, beta = 1 is 744.4400719213812 (float: 103.2789306640625), and the
// caller's callback hears only of the caller's own calls.
TEST(CallerCodeSettings, TheDistributionsOwnElementsKeepItsReplacement) {
  struct Case {
    bool single;
    int32_t n;
  };
  for (const Case c : {Case{false, 1}, Case{false, 7}, Case{false, 200}, Case{true, 1}, Case{true, 200}}) {
    on_new_thread([&] {
      seen = Seen();
      seen.fill = 0.0;
      double ring[64];
      float ring_f[64];
      JoxStream* s = stream_for(Source::kAbstract, c.single, ring, ring_f);
      qor_zam_kernel_SetErrorCallBack(callers_callback);
      std::vector<double> r(static_cast<size_t>(c.n), -1);
      std::vector<float> f(static_cast<size_t>(c.n), -1);
      const int32_t status = c.single ? _joxsRngExponential(0, s, c.n, f.data(), 0, 1)
                                      : _joxdRngExponential(0, s, c.n, r.data(), 0, 1);
      EXPECT_EQ(status, 0);
      for (int32_t i = 0; i < c.n; ++i) {
        if (c.single) EXPECT_EQ(f[i], 103.2789306640625f) << i;
        else EXPECT_EQ(r[i], 744.4400719213812) << i;
      }
      EXPECT_GE(seen.visits, 1);
      EXPECT_EQ(seen.wrong, 0) << seen.first_wrong;
      EXPECT_EQ(seen.callback_calls, 2 * seen.visits);
      __joxDeleteStream(&s);
    });
  }
}

// Settings the caller's code changes stay changed after the call, as they do
// after a distribution without a callback of its own, while the
// distribution's kernels keep its replacement; a guarded draw from a
// built-in stream inside the refill leaves the caller's settings as well.
TEST(CallerCodeSettings, ChangesMadeByTheCallersCodeStay) {
  on_new_thread([] {
    seen = Seen();
    seen.fill = 0.0;
    seen.extra = [] {
      JoxStream* inner = nullptr;
      const uint32_t seed = 7;
      ASSERT_EQ(__joxNewStreamEx(&inner, JOX_BRNG_MT19937, 1, &seed), 0);
      double g[3];
      EXPECT_EQ(_joxdRngGaussian(0, inner, 3, g, 0, 1), 0);
      __joxDeleteStream(&inner);
      note(qor_zam_kernel_GetErrorCallBack() == callers_callback, "callback after a nested draw");
      note((qor_zam_kernel_GetMode() & ZAM_ERRMODE_MASK) == kDefaultErrorField, "error field after a nested draw");
      seen.extra = nullptr;
      qor_zam_kernel_SetErrorCallBack(second_callback);
    };
    double ring[64];
    JoxStream* s = stream_for(Source::kAbstract, false, ring, nullptr);
    qor_zam_kernel_SetErrorCallBack(callers_callback);
    double r[100];
    EXPECT_EQ(_joxdRngExponential(0, s, 100, r, 0, 1), 0);  // two refills: 64 + 36
    EXPECT_EQ(seen.visits, 2);
    EXPECT_EQ(seen.wrong, 1) << "the second refill sees the callback it set";
    for (double v : r) EXPECT_EQ(v, 744.4400719213812);
    EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), second_callback);
    EXPECT_EQ(qor_zam_kernel_GetMode() & ZAM_ERRMODE_MASK, kDefaultErrorField);
    __joxDeleteStream(&s);
  });
}

}  // namespace
