// Uniform numbers per second from the library's generators, beside <random>
// engines and GSL generators of the same kind, for single, double and integer
// output at n = 1000 and 1 000 000; the quasi-random generators at several
// dimensions beside GSL's quasi-random generators.
//
// Names: rng/<who>/<kind>/<type>/<n>: who is ours_<generator> or the peer
// (std_minstd_rand, std_mt19937, std_mt19937_canonical, gsl_minstd, gsl_cmrg,
// gsl_r250, gsl_mt19937, gsl_Sobol, gsl_Niederr); kind is "pseudo" for the
// pseudo-random generators and <Sobol|Niederr>_d<dimension> for the
// quasi-random ones. bench/ratios.py turns one run's JSON output into ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_rng.h"
#include "service/precision.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_qrng.h>
#include <gsl/gsl_rng.h>
#endif

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};
// Quasi-random streams start again after this many numbers (points at most).
constexpr int64_t kRestartNumbers = int64_t{1} << 29;

const JoxBrngProperties& record_of(int32_t id) {
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(id, &index, &sub);
  return table[index];
}

// Real output of the generator's record on [0, 1), Real the precision.
template <typename Real>
void ours_real(benchmark::State& state, int32_t id) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  JoxStream* stream = nullptr;
  uint32_t seed = 7;
  __joxNewStreamEx(&stream, id, 1, &seed);
  std::vector<Real> r(static_cast<size_t>(n));
  const auto output = qor_precision::by_precision<Real>(record_of(id).dOutput, record_of(id).sOutput);
  for (auto _ : state) {
    output(stream, n, r.data(), Real(0), Real(1));
    benchmark::DoNotOptimize(r.data());
  }
  __joxDeleteStream(&stream);
  state.SetItemsProcessed(state.iterations() * n);
}

// Integer output counts units of the record's word size (four words for WH).
void ours_integer(benchmark::State& state, int32_t id) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  JoxStream* stream = nullptr;
  uint32_t seed = 7;
  __joxNewStreamEx(&stream, id, 1, &seed);
  if (id == JOX_BRNG_SFMT19937) {
    // 128-bit units: n 32-bit words are n / 4 units.
    std::vector<uint32_t> r(static_cast<size_t>(n));
    for (auto _ : state) {
      __joxiBRngSFMT19937(stream, n / 4, r.data());
      benchmark::DoNotOptimize(r.data());
    }
    __joxDeleteStream(&stream);
    state.SetItemsProcessed(state.iterations() * n);
    return;
  }
  std::vector<uint32_t> r(static_cast<size_t>(n) * static_cast<size_t>(record_of(id).wordSize / 4));
  const JoxIOutputFunction output = record_of(id).iOutput;
  for (auto _ : state) {
    output(stream, n, r.data());
    benchmark::DoNotOptimize(r.data());
  }
  __joxDeleteStream(&stream);
  state.SetItemsProcessed(state.iterations() * n);
}

// n outputs of a <random> engine, draw(engine) giving one.
template <typename Out, typename Engine, typename Draw>
void std_fill(benchmark::State& state, Draw draw) {
  const size_t n = static_cast<size_t>(state.range(0));
  Engine engine(7);
  std::vector<Out> r(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) r[i] = draw(engine);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// <random> engines, mapped onto [0, 1) the way the library maps its words:
// the word scaled in double, then rounded to Real.
template <typename Real, typename Engine>
void std_real(benchmark::State& state) {
  const double scale = 1.0 / (static_cast<double>(Engine::max()) + 1.0);
  std_fill<Real, Engine>(state, [scale](Engine& e) { return static_cast<Real>(static_cast<double>(e()) * scale); });
}

// Doubles with 32 random bits the standard way.
template <typename Engine>
void std_canonical(benchmark::State& state) {
  std_fill<double, Engine>(state, [](Engine& e) { return std::generate_canonical<double, 32>(e); });
}

template <typename Engine>
void std_integer(benchmark::State& state) {
  std_fill<uint32_t, Engine>(state, [](Engine& e) { return static_cast<uint32_t>(e()); });
}

#if defined(QOR_HAVE_GSL)
template <typename Real>
void gsl_real(benchmark::State& state, const gsl_rng_type* type) {
  const size_t n = static_cast<size_t>(state.range(0));
  gsl_rng* g = gsl_rng_alloc(type);
  gsl_rng_set(g, 7);
  std::vector<Real> r(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<Real>(gsl_rng_uniform(g));
    benchmark::DoNotOptimize(r.data());
  }
  gsl_rng_free(g);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
void gsl_integer(benchmark::State& state, const gsl_rng_type* type) {
  const size_t n = static_cast<size_t>(state.range(0));
  gsl_rng* g = gsl_rng_alloc(type);
  gsl_rng_set(g, 7);
  std::vector<uint32_t> r(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint32_t>(gsl_rng_get(g));
    benchmark::DoNotOptimize(r.data());
  }
  gsl_rng_free(g);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Quasi-random points: n numbers are n / dimension points of doubles.
void gsl_points(benchmark::State& state, const gsl_qrng_type* type, int dimension) {
  const size_t n = static_cast<size_t>(state.range(0)) / static_cast<size_t>(dimension) * static_cast<size_t>(dimension);
  gsl_qrng* q = gsl_qrng_alloc(type, static_cast<unsigned>(dimension));
  std::vector<double> r(n);
  int64_t drawn = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i += static_cast<size_t>(dimension)) gsl_qrng_get(q, r.data() + i);
    benchmark::DoNotOptimize(r.data());
    // Stay below the generators' last point (2^30 points for GSL's Sobol).
    drawn += static_cast<int64_t>(n);
    if (drawn > kRestartNumbers) {
      gsl_qrng_init(q);
      drawn = 0;
    }
  }
  gsl_qrng_free(q);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
#endif

// Our quasi-random streams of the given dimension, restarted now and then so
// that they stay below their last point.
void ours_quasi(benchmark::State& state, int32_t id, int dimension, char type) {
  const int32_t n = static_cast<int32_t>(state.range(0)) / dimension * dimension;
  uint32_t seed = static_cast<uint32_t>(dimension);
  JoxStream* stream = nullptr;
  __joxNewStreamEx(&stream, id, 1, &seed);
  const JoxBrngProperties& record = record_of(id);
  std::vector<double> d(static_cast<size_t>(n));
  std::vector<float> f(static_cast<size_t>(n));
  std::vector<uint32_t> w(static_cast<size_t>(n));
  int64_t drawn = 0;
  for (auto _ : state) {
    if (type == 'd') record.dOutput(stream, n, d.data(), 0.0, 1.0);
    if (type == 's') record.sOutput(stream, n, f.data(), 0.0f, 1.0f);
    if (type == 'i') record.iOutput(stream, n, w.data());
    benchmark::DoNotOptimize(d.data());
    benchmark::DoNotOptimize(f.data());
    benchmark::DoNotOptimize(w.data());
    drawn += n;
    if (drawn > kRestartNumbers) {
      __joxDeleteStream(&stream);
      __joxNewStreamEx(&stream, id, 1, &seed);
      drawn = 0;
    }
  }
  __joxDeleteStream(&stream);
  state.SetItemsProcessed(state.iterations() * n);
}

struct Generator {
  const char* name;
  int32_t id;
};
constexpr Generator kGenerators[] = {{"MCG31M1", JOX_BRNG_MCG31M1}, {"MCG59", JOX_BRNG_MCG59},
                                     {"MRG32K3A", JOX_BRNG_MRG32K3A}, {"R250", JOX_BRNG_R250},
                                     {"WH", JOX_BRNG_WH},           {"MT19937", JOX_BRNG_MT19937},
                                     {"MT2203", JOX_BRNG_MT2203},   {"SFMT19937", JOX_BRNG_SFMT19937}};

template <typename Function>
void add(const std::string& who, const std::string& kind, const char* type, Function function) {
  bench::add(bench::name("rng", who, {kind, type}), function, {kSizes[0], kSizes[1]});
}

int register_all() {
  for (const Generator& g : kGenerators) {
    const int32_t id = g.id;
    const std::string who = std::string("ours_") + g.name;
    add(who, "pseudo", "s", [id](benchmark::State& s) { ours_real<float>(s, id); });
    add(who, "pseudo", "d", [id](benchmark::State& s) { ours_real<double>(s, id); });
    add(who, "pseudo", "i", [id](benchmark::State& s) { ours_integer(s, id); });
  }
  add("std_minstd_rand", "pseudo", "s", std_real<float, std::minstd_rand>);
  add("std_minstd_rand", "pseudo", "d", std_real<double, std::minstd_rand>);
  add("std_minstd_rand", "pseudo", "i", std_integer<std::minstd_rand>);
  add("std_mt19937", "pseudo", "s", std_real<float, std::mt19937>);
  add("std_mt19937", "pseudo", "d", std_real<double, std::mt19937>);
  add("std_mt19937", "pseudo", "i", std_integer<std::mt19937>);
  add("std_mt19937_canonical", "pseudo", "d", std_canonical<std::mt19937>);
  struct Quasi {
    const char* name;
    int32_t id;
    int dimension;
  };
  const Quasi quasi[] = {{"Sobol", JOX_BRNG_SOBOL, 1},     {"Sobol", JOX_BRNG_SOBOL, 3},
                         {"Sobol", JOX_BRNG_SOBOL, 10},    {"Sobol", JOX_BRNG_SOBOL, 40},
                         {"Niederr", JOX_BRNG_NIEDERR, 1}, {"Niederr", JOX_BRNG_NIEDERR, 3},
                         {"Niederr", JOX_BRNG_NIEDERR, 10}, {"Niederr", JOX_BRNG_NIEDERR, 12}};
  for (const Quasi& q : quasi) {
    const std::string kind = std::string(q.name) + "_d" + std::to_string(q.dimension);
    for (const char* type : {"s", "d", "i"}) {
      const int32_t id = q.id;
      const int dimension = q.dimension;
      const char t = type[0];
      add(std::string("ours_") + q.name, kind, type,
          [=](benchmark::State& s) { ours_quasi(s, id, dimension, t); });
    }
#if defined(QOR_HAVE_GSL)
    const gsl_qrng_type* type = q.id == JOX_BRNG_SOBOL ? gsl_qrng_sobol : gsl_qrng_niederreiter_2;
    const int dimension = q.dimension;
    add(std::string("gsl_") + q.name, kind, "d", [=](benchmark::State& s) { gsl_points(s, type, dimension); });
#endif
  }
#if defined(QOR_HAVE_GSL)
  struct Peer {
    const char* name;
    const gsl_rng_type* type;
  };
  // GSL generators of the same kind: a multiplicative congruential generator
  // modulo 2^31 - 1, a combined multiple recursive generator and R250.
  const Peer peers[] = {{"gsl_minstd", gsl_rng_minstd}, {"gsl_cmrg", gsl_rng_cmrg},
                        {"gsl_r250", gsl_rng_r250}, {"gsl_mt19937", gsl_rng_mt19937}};
  for (const Peer& p : peers) {
    const gsl_rng_type* type = p.type;
    add(p.name, "pseudo", "s", [type](benchmark::State& s) { gsl_real<float>(s, type); });
    add(p.name, "pseudo", "d", [type](benchmark::State& s) { gsl_real<double>(s, type); });
    add(p.name, "pseudo", "i", [type](benchmark::State& s) { gsl_integer(s, type); });
  }
#endif
  return 0;
}
const int registered = register_all();

void rng_smoke_mcg31m1_double(benchmark::State& state) { ours_real<double>(state, JOX_BRNG_MCG31M1); }
BENCHMARK(rng_smoke_mcg31m1_double)->Name("rng/ours_MCG31M1/smoke/d")->Arg(1000);

}  // namespace
