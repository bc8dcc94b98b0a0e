// Uniform numbers per second from the library's generators, beside <random>
// engines and GSL generators of the same kind, for single, double and integer
// output at n = 1000 and 1 000 000.
//
// Names: rng/ours/<generator>/<type>/<n> and rng/peer/<peer>/<type>/<n>.
// bench/rng/rng_ratios.py turns one run's JSON output into ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qor_rng.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_rng.h>
#endif

namespace {

// Times the filling of a buffer of n numbers, with n taken from these sizes. The cases are
// registered during static initialisation, so they exist by the time main starts the runs. Each
// runner builds its generator and buffer once, before the timed loop, and the generator's state
// carries on from one iteration to the next, so iterations produce successive stretches of one
// sequence. The library's runners fill the buffer with one call to an output function from the
// generator's property record, while the peer runners draw one number per call.
constexpr int64_t kSizes[] = {1000, 1000000};

// The lookup returns a table and sets index to the place of the id in it; the second output, sub,
// is not used here. The result refers into that table and is not a copy.
const JoxBrngProperties& record_of(int32_t id) {
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(id, &index, &sub);
  return table[index];
}

void ours_double(benchmark::State& state, int32_t id) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  JoxStream* stream = nullptr;
  uint32_t seed = 7;
  __joxNewStreamEx(&stream, id, 1, &seed);
  std::vector<double> r(static_cast<size_t>(n));
  // Fetched before the loop so that the timing covers the output function and not the record
  // lookup.
  const JoxDOutputFunction output = record_of(id).dOutput;
  for (auto _ : state) {
    output(stream, n, r.data(), 0.0, 1.0);
    benchmark::DoNotOptimize(r.data());
  }
  __joxDeleteStream(&stream);
  // iterations() is a 64-bit count, so the product with the 32-bit n is formed in 64 bits.
  state.SetItemsProcessed(state.iterations() * n);
}

void ours_single(benchmark::State& state, int32_t id) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  JoxStream* stream = nullptr;
  uint32_t seed = 7;
  __joxNewStreamEx(&stream, id, 1, &seed);
  std::vector<float> r(static_cast<size_t>(n));
  const JoxSOutputFunction output = record_of(id).sOutput;
  for (auto _ : state) {
    output(stream, n, r.data(), 0.0f, 1.0f);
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
  // wordSize counts bytes, so wordSize / 4 is the number of uint32_t elements that one unit fills.
  // A 16-byte unit at n = 1000 needs 4000 elements, and a buffer of n elements would be overrun.
  std::vector<uint32_t> r(static_cast<size_t>(n) * static_cast<size_t>(record_of(id).wordSize / 4));
  const JoxIOutputFunction output = record_of(id).iOutput;
  for (auto _ : state) {
    output(stream, n, r.data());
    benchmark::DoNotOptimize(r.data());
  }
  __joxDeleteStream(&stream);
  // Items are units, not 32-bit words, so a record with wide units writes more memory per item
  // than the peers' integer runs, which store one uint32_t each.
  state.SetItemsProcessed(state.iterations() * n);
}

// <random> engines, mapped onto [0, 1) the way the library maps its words.
template <typename Engine>
void std_double(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Engine engine(7);
  std::vector<double> r(n);
  // Dividing by max() + 1 keeps the largest word below 1: std::mt19937 has max() = 2^32 - 1, so
  // scale is 2^-32 and the top word gives 1 - 2^-32. The addition is done in double because in a
  // 32-bit type it would wrap to 0.
  const double scale = 1.0 / (static_cast<double>(Engine::max()) + 1.0);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<double>(engine()) * scale;
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

template <typename Engine>
void std_single(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Engine engine(7);
  std::vector<float> r(n);
  const double scale = 1.0 / (static_cast<double>(Engine::max()) + 1.0);
  for (auto _ : state) {
    // Scaling happens in double and the result is narrowed once. A float has 24 significant bits,
    // so converting the word first would round it before the scaling.
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<float>(static_cast<double>(engine()) * scale);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

template <typename Engine>
void std_integer(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Engine engine(7);
  std::vector<uint32_t> r(n);
  for (auto _ : state) {
    // Words are stored as drawn, without rescaling to a common range: std::minstd_rand yields 1 to
    // 2^31 - 2, std::mt19937 the full 32 bits. Both fit in uint32_t, so the cast loses nothing.
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint32_t>(engine());
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

#if defined(QOR_HAVE_GSL)
void gsl_double(benchmark::State& state, const gsl_rng_type* type) {
  const size_t n = static_cast<size_t>(state.range(0));
  gsl_rng* g = gsl_rng_alloc(type);
  gsl_rng_set(g, 7);
  std::vector<double> r(n);
  for (auto _ : state) {
    // GSL dispatches each draw through the generator's type record, so the time per number
    // includes an indirect call.
    for (size_t i = 0; i < n; ++i) r[i] = gsl_rng_uniform(g);
    benchmark::DoNotOptimize(r.data());
  }
  gsl_rng_free(g);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
void gsl_single(benchmark::State& state, const gsl_rng_type* type) {
  const size_t n = static_cast<size_t>(state.range(0));
  gsl_rng* g = gsl_rng_alloc(type);
  gsl_rng_set(g, 7);
  std::vector<float> r(n);
  for (auto _ : state) {
    // gsl_rng_uniform yields a double, so this case costs a full double draw plus the narrowing.
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<float>(gsl_rng_uniform(g));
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
#endif

struct Generator {
  const char* name;
  int32_t id;
};
constexpr Generator kGenerators[] = {{"MCG31M1", JOX_BRNG_MCG31M1}, {"MCG59", JOX_BRNG_MCG59},
                                     {"MRG32K3A", JOX_BRNG_MRG32K3A}, {"R250", JOX_BRNG_R250},
                                     {"WH", JOX_BRNG_WH}};

template <typename Function>
void add(const std::string& name, Function function) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), function);
  // Each size is appended to the name, so "rng/ours/WH/d" becomes rng/ours/WH/d/1000 and
  // rng/ours/WH/d/1000000.
  for (int64_t n : kSizes) b->Arg(n);
}

int register_all() {
  for (const Generator& g : kGenerators) {
    const int32_t id = g.id;
    // The id is captured by value because the benchmark runs long after this loop and its
    // variables are gone.
    add(std::string("rng/ours/") + g.name + "/s", [id](benchmark::State& s) { ours_single(s, id); });
    add(std::string("rng/ours/") + g.name + "/d", [id](benchmark::State& s) { ours_double(s, id); });
    add(std::string("rng/ours/") + g.name + "/i", [id](benchmark::State& s) { ours_integer(s, id); });
  }
  add("rng/peer/std_minstd_rand/s", std_single<std::minstd_rand>);
  add("rng/peer/std_minstd_rand/d", std_double<std::minstd_rand>);
  add("rng/peer/std_minstd_rand/i", std_integer<std::minstd_rand>);
  add("rng/peer/std_mt19937/s", std_single<std::mt19937>);
  add("rng/peer/std_mt19937/d", std_double<std::mt19937>);
  add("rng/peer/std_mt19937/i", std_integer<std::mt19937>);
#if defined(QOR_HAVE_GSL)
  struct Peer {
    const char* name;
    const gsl_rng_type* type;
  };
  // GSL generators of the same kind: a multiplicative congruential generator
  // modulo 2^31 - 1, a combined multiple recursive generator and R250.
  const Peer peers[] = {{"gsl_minstd", gsl_rng_minstd}, {"gsl_cmrg", gsl_rng_cmrg},
                        {"gsl_r250", gsl_rng_r250}};
  for (const Peer& p : peers) {
    // peers is a local array that ends with this function, so the lambdas capture a copy of the
    // type pointer and not a reference to the entry.
    const gsl_rng_type* type = p.type;
    add(std::string("rng/peer/") + p.name + "/s", [type](benchmark::State& s) { gsl_single(s, type); });
    add(std::string("rng/peer/") + p.name + "/d", [type](benchmark::State& s) { gsl_double(s, type); });
    add(std::string("rng/peer/") + p.name + "/i", [type](benchmark::State& s) { gsl_integer(s, type); });
  }
#endif
  return 0;
}
// Exists for its initialiser, which performs the registration; the value 0 carries no meaning.
const int registered = register_all();

// BENCHMARK needs a function that takes only the state, so this wrapper fixes the generator id.
void rng_smoke_mcg31m1_double(benchmark::State& state) { ours_double(state, JOX_BRNG_MCG31M1); }
BENCHMARK(rng_smoke_mcg31m1_double)->Arg(1000);

}  // namespace
