// Spline integration: integrals per second (pairs times functions) of the
// integration entry for linear, quadratic and cubic rows, beside GSL's
// gsl_interp_eval_integ with an accelerator (linear and cspline) on the same
// partition and limits. scipy's PPoly (the antiderivative evaluated at both
// limits) is timed by bench/datafit/peers.py integrate right after this
// program; bench/ratios.py turns both runs into ratios.
//
// Names:
//   datafit_integ/<ours|ours_nocache|gsl_accel|scipy>/<kind>/<pairs>/<functions>/<limits>/<span>
// <limits>: random or sorted; <span>: short (inside one cell), long (about 50
// cells) or peaks (left limits near cell 300, right limits near cell 700;
// ours with peak data hints, so that the span cache is built, and
// ours_nocache on the same limits without the hints).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_df.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#endif

namespace {

constexpr int64_t kNx = 1000;

std::vector<double> bench_partition() {
  std::vector<double> x(kNx);
  for (int64_t i = 0; i < kNx; ++i) x[i] = static_cast<double>(i) + 0.3 * std::sin(i);
  return x;
}

enum class Span { kShort, kLong, kPeaks, kPeaksNoCache };

// Pairs with left <= right (GSL takes no other), as every peer gets them.
void make_limits(int64_t n, bool sorted, Span span, std::vector<double>* l, std::vector<double>* r) {
  std::mt19937_64 rng(42);
  const double top = static_cast<double>(kNx - 1);
  std::uniform_real_distribution<double> any(0.5, top - 0.5), unit(0, 1), jitter(-3, 3);
  l->resize(n), r->resize(n);
  for (int64_t i = 0; i < n; ++i) {
    double a, b;
    switch (span) {
      case Span::kShort:
        a = any(rng), b = a + 0.5 * unit(rng);
        break;
      case Span::kLong:
        a = (top - 51) * unit(rng) + 0.5, b = a + 50 * unit(rng) + 25;
        break;
      default:
        a = 300 + jitter(rng), b = 700 + jitter(rng);
        break;
    }
    (*l)[i] = a, (*r)[i] = std::min(b, top);
  }
  if (sorted) std::sort(l->begin(), l->end()), std::sort(r->begin(), r->end());
}

int64_t order_of(const std::string& kind) {
  return kind == "linear" ? 2 : kind == "quadratic" ? 3 : 4;
}

void ours(benchmark::State& state, std::string kind, int64_t n, int64_t ny, bool sorted, Span span) {
  const std::vector<double> x = bench_partition();
  const int64_t order = order_of(kind);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> y(kNx * ny), coeff(ny * (kNx - 1) * order);
  for (auto& v : coeff) v = u(rng);
  DfTask* task = nullptr;
  qor_df_kernel_dNewTask1D(&task, kNx, x.data(), 0, ny, y.data(), 0, 1);
  qor_df_kernel_dEditPPSpline1D(task, order, 0, 0, nullptr, 0, nullptr, coeff.data(), 0);
  std::vector<double> l, r, result(n * ny);
  make_limits(n, sorted, span, &l, &r);
  const double lh[5] = {0, 1, 0, 0, 300}, rh[5] = {0, 1, 0, 0, 700};
  const bool hints = span == Span::kPeaks;
  const int64_t limit_hint = sorted ? 0x40 : 0;
  for (auto _ : state) {
    const int32_t status = qor_df_kernel_dDFIntegrate1D(
        task, 0, n, l.data(), limit_hint, r.data(), limit_hint, hints ? lh : nullptr,
        hints ? rh : nullptr, result.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    if (status != 0) state.SkipWithError("integration failed");
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * n * ny);
  qor_df_kernel_DeleteTask(&task);
}

#if defined(QOR_HAVE_GSL)
void gsl_peer(benchmark::State& state, std::string kind, int64_t n, int64_t ny, bool sorted,
              Span span) {
  gsl_set_error_handler_off();
  const std::vector<double> x = bench_partition();
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<std::vector<double>> y(ny, std::vector<double>(kNx));
  std::vector<gsl_interp*> g(ny);
  const gsl_interp_type* type = kind == "linear" ? gsl_interp_linear : gsl_interp_cspline;
  for (int64_t j = 0; j < ny; ++j) {
    for (auto& v : y[j]) v = u(rng);
    g[j] = gsl_interp_alloc(type, kNx);
    gsl_interp_init(g[j], x.data(), y[j].data(), kNx);
  }
  std::vector<double> l, r, result(n * ny);
  make_limits(n, sorted, span, &l, &r);
  gsl_interp_accel* acc = gsl_interp_accel_alloc();
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i)
      for (int64_t j = 0; j < ny; ++j)
        result[i * ny + j] = gsl_interp_eval_integ(g[j], x.data(), y[j].data(), l[i], r[i], acc);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * n * ny);
  gsl_interp_accel_free(acc);
  for (gsl_interp* p : g) gsl_interp_free(p);
}
#endif

const char* span_name(Span s) {
  switch (s) {
    case Span::kShort:
      return "short";
    case Span::kLong:
      return "long";
    default:
      return "peaks";
  }
}

int register_all() {
  for (const char* kind : {"linear", "quadratic", "cubic"})
    for (int64_t n : {1000, 1000000})
      for (int64_t ny : {1, 16})
        for (Span span : {Span::kShort, Span::kLong, Span::kPeaks, Span::kPeaksNoCache})
          for (bool sorted : {false, true}) {
            // The clustered limits are tried in their random order only.
            if (sorted && (span == Span::kPeaks || span == Span::kPeaksNoCache)) continue;
            const std::string size = std::to_string(n), functions = std::to_string(ny);
            const auto name = [&](const char* who) {
              return bench::name("datafit_integ", who,
                                 {kind, size, functions, sorted ? "sorted" : "random", span_name(span)});
            };
            bench::add(name(span == Span::kPeaksNoCache ? "ours_nocache" : "ours"),
                       [=](benchmark::State& s) { ours(s, kind, n, ny, sorted, span); })
                ->Unit(benchmark::kMicrosecond);
#if defined(QOR_HAVE_GSL)
            // GSL has no quadratic spline; its linear and cubic integrals are
            // the peers, and the peaks' two rows of ours are one case for it.
            if (std::string(kind) != "quadratic" && span != Span::kPeaksNoCache)
              bench::add(name("gsl_accel"), [=](benchmark::State& s) { gsl_peer(s, kind, n, ny, sorted, span); })
                  ->Unit(benchmark::kMicrosecond);
#endif
          }
  return 0;
}
const int registered = register_all();

}  // namespace
