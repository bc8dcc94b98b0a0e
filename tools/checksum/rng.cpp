// Random streams: every generator's float, double and integer outputs on
// fixed seeds (draws of 1, 7 and 1000), leapfrog and skip-ahead where the
// generator has them, the abstract streams over fixed buffers; every
// distribution with every method word that changes it, on parameters that
// reach each of its paths, drawn in blocks of 1, 1, 3, 1000 and 16 from an
// MT19937 stream of seed 7; and the statistical routines. The hardware
// generator (TRNG) is left out: its output is not reproducible.
//   rng gen <generator> <output>      rng dist <distribution> <d|s|i> m<method> <parameters>
//   rng routine <name>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "qor_rng.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tests/support/twin_entries.h"

namespace qor_checksum {
namespace {

namespace rng = qor_twins::rng;

// Finds the generator's record by the index the library reports for id; sub is needed by the call
// but not used. The reference points into the library's own table, so nothing is to be freed, and
// id must be one the library registers.
const JoxBrngProperties& record_of(int32_t id) {
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(id, &index, &sub);
  return table[index];
}

// Draws the three outputs of a stream into the digest.
void draw_outputs(JoxStream* stream, int32_t id, Digest& d, Statuses& st) {
  // All the calls below continue one stream, so the order and sizes of the blocks are part of the
  // result: an extra draw at the top would change each block after it. Eight statuses are added
  // per call.
  const JoxBrngProperties& rec = record_of(id);
  Buffer<float> f(1000);
  Buffer<double> x(1000);
  // The short blocks leave the stream 9 draws in when the block of 1000 starts, so that block does
  // not begin at a round position. Only the n values just drawn enter the digest, since the buffer
  // still holds older ones behind them.
  for (const int32_t n : {1, 1, 7, 1000}) {
    st.add(rec.sOutput(stream, n, f.data(), 0.0f, 1.0f));
    d.add_array(f.data(), static_cast<size_t>(n));
  }
  for (const int32_t n : {1, 1000}) {
    st.add(rec.dOutput(stream, n, x.data(), -3.0, 5.0));
    d.add_array(x.data(), static_cast<size_t>(n));
  }
  // wordSize counts bytes per integer output, and the digest takes 32-bit words: a record with
  // wordSize 16 gives 4 words per draw, so n = 999 adds 3996 words.
  const size_t words = static_cast<size_t>(rec.wordSize / 4);
  Buffer<uint32_t> w(1000 * words);
  for (const int32_t n : {1, 999}) {
    st.add(rec.iOutput(stream, n, w.data()));
    d.add_array(w.data(), static_cast<size_t>(n) * words);
  }
}

// The seed words go to the stream's creation as they stand; in the quasi-random rows the single
// word is the dimension, as in Sobol-d40 with {40}. The three flags decide which entries are
// printed besides the outputs, which each generator has.
struct Generator {
  std::string name;
  int32_t id;
  Buffer<uint32_t> seed;
  bool leapfrog, skipahead, component;
};

// Each entry creates its own streams from the seed, so no entry continues the draws of another,
// and leaving some out with the name filter does not shift the streams of the rest.
void generator_entries(const Generator& g) {
  const std::string base = cat("rng gen ", g.name);
  if (selected(base + " outputs")) {
    Digest d;
    Statuses st;
    JoxStream* s = nullptr;
    st.add(__joxNewStreamEx(&s, g.id, static_cast<int32_t>(g.seed.size()), g.seed.data()));
    // When no stream comes back the line is still printed, with the failing status and the
    // digest's starting value, so that the number of lines stays the same and a diff points at
    // this entry.
    if (s != nullptr) {
      draw_outputs(s, g.id, d, st);
      // The size of the stream's state goes among the statuses, so a changed state layout can show
      // even where the numbers drawn are equal.
      st.add(__joxGetStreamSize(s));
      __joxDeleteStream(&s);
    }
    print_line(base + " outputs", d, st.text());
  }
  // Streams 0 and 2 of a leapfrog over `count` streams (for the quasi-random
  // generators, the component mode).
  const auto leapfrog = [&](const char* what, int32_t count) {
    const std::string name = base + " " + what;
    if (!selected(name)) return;
    Digest d;
    Statuses st;
    // Both streams feed one digest. With count 5, stream 0 takes elements 0, 5, 10 and so on of
    // the original sequence, and stream 2 takes 2, 7, 12.
    for (const int32_t k : {0, 2}) {
      JoxStream* s = nullptr;
      st.add(__joxNewStreamEx(&s, g.id, static_cast<int32_t>(g.seed.size()), g.seed.data()));
      st.add(__joxLeapfrogStream(s, k, count));
      draw_outputs(s, g.id, d, st);
      __joxDeleteStream(&s);
    }
    print_line(name, d, st.text());
  };
  if (g.leapfrog) leapfrog("leapfrog", 5);
  // The component mode goes through the same call, with the constant in place of the stream count;
  // k then names the component, 0 or 2. In a row of dimension 1, k = 2 lies past the only
  // component, and the returned status is recorded like the others.
  if (g.component) leapfrog("component", JOX_RNG_QUASI_COMPONENT_MODE);
  if (g.skipahead && selected(base + " skipahead")) {
    Digest d;
    Statuses st;
    // The last distance is above 2^32, so a skip that kept only the low 32 bits of the count would
    // change the line.
    for (const uint64_t skip : {uint64_t{1}, uint64_t{1000}, uint64_t{123456789012ull}}) {
      JoxStream* s = nullptr;
      st.add(__joxNewStreamEx(&s, g.id, static_cast<int32_t>(g.seed.size()), g.seed.data()));
      st.add(__joxSkipAheadStream(s, skip));
      draw_outputs(s, g.id, d, st);
      __joxDeleteStream(&s);
    }
    print_line(base + " skipahead", d, st.text());
  }
}

// Abstract streams: a counter written into the ring, fixed by the callback.
uint32_t g_next = 1;
// Fills the ring of *n words from position *idx with as many as *nmax allows and returns that
// number. The remainder wraps the position: with 16 words, *idx 14 and *nmax 4, it writes 14, 15,
// 0 and 1. The odd multiplier maps different counter values to different words.
int32_t fill_words(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t* nmax, int32_t* idx) {
  const int32_t k = *nmax;
  auto* w = static_cast<uint32_t*>(buffer);
  for (int32_t j = 0; j < k; ++j) w[(*idx + j) % *n] = (g_next++) * 2654435761u;
  (void)nmin;
  return k;
}
// Writes only the *nmin values asked for, where fill_words goes up to *nmax, so the two refill
// amounts are both used. The shift keeps 24 bits and the scale puts them in [0, 1): counter 1
// gives 10368889 / 2^24, about 0.618.
int32_t fill_doubles(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t*, int32_t* idx) {
  auto* v = static_cast<double*>(buffer);
  for (int32_t j = 0; j < *nmin; ++j) v[(*idx + j) % *n] = static_cast<double>((g_next++ * 2654435761u) >> 8) * 0x1p-24;
  return *nmin;
}
// 24 bits are just what a float's significand holds, so the conversion is exact and cannot round
// up to 1.0, which would leave the half-open range.
int32_t fill_floats(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t*, int32_t* idx) {
  auto* v = static_cast<float*>(buffer);
  for (int32_t j = 0; j < *nmin; ++j) v[(*idx + j) % *n] = static_cast<float>((g_next++ * 2654435761u) >> 8) * 0x1p-24f;
  return *nmin;
}

void abstract_entries() {
  if (!selected("rng gen abstract")) return;
  Digest d;
  Statuses st;
  // Restarting the counter makes this entry independent of earlier use of the callbacks. It is not
  // reset between the three streams below, so the number of values one stream requests also
  // affects the next.
  g_next = 1;
  // The streams use these arrays as their rings, so the arrays must outlive them. The rings are
  // shorter than the draws of 40 and 100, which forces refills within a single call.
  uint32_t words[16];
  double values[12];
  float floats[10];
  JoxStream* s = nullptr;
  st.add(__joxiNewAbstractStream(&s, 16, words, fill_words));
  Buffer<uint32_t> w(100);
  Buffer<double> x(100);
  Buffer<float> f(100);
  for (const int32_t n : {1, 5, 40, 100}) {
    st.add(__joxiBRngiAbstract(s, n, w.data()));
    d.add_array(w.data(), static_cast<size_t>(n));
  }
  __joxDeleteStream(&s);
  // The bounds 0 and 1 given here must agree with what fill_doubles writes; the same holds for the
  // floats below.
  st.add(__joxdNewAbstractStream(&s, 12, values, 0.0, 1.0, fill_doubles));
  for (const int32_t n : {1, 5, 40, 100}) {
    st.add(__joxdBRngdAbstract(s, n, x.data(), -2.0, 6.0));
    d.add_array(x.data(), static_cast<size_t>(n));
  }
  __joxDeleteStream(&s);
  st.add(__joxsNewAbstractStream(&s, 10, floats, 0.0f, 1.0f, fill_floats));
  for (const int32_t n : {1, 5, 40, 100}) {
    st.add(__joxsBRngsAbstract(s, n, f.data(), 1.0f, 3.0f));
    d.add_array(f.data(), static_cast<size_t>(n));
  }
  __joxDeleteStream(&s);
  print_line("rng gen abstract", d, st.text());
}

// ---- Distributions ----------------------------------------------------------------------------
template <typename T>
using Draw = std::function<int32_t(JoxStream*, int32_t, T*)>;

// Draws from a fresh MT19937 stream of seed 7 in blocks of 1, 1, 3, 1000, 16
// (width: results per variate, for the multivariate Gaussian).
template <typename T>
void dist(const std::string& name, Draw<T> draw, int32_t width = 1, int32_t generator = JOX_BRNG_MT19937) {
  const std::string full = cat("rng dist ", name);
  if (!selected(full)) return;
  Digest d;
  Statuses st;
  JoxStream* s = nullptr;
  const uint32_t seed = 7;
  // One seed word serves each generator passed in. For Sobol, whose single word is the dimension,
  // the 7 therefore makes a 7-dimensional sequence.
  __joxNewStreamEx(&s, generator, 1, &seed);
  Buffer<T> r(static_cast<size_t>(1000 * width));
  for (const int32_t n : {1, 1, 3, 1000, 16}) {
    // The fill gives elements that a call leaves unwritten a fixed value. Without it a refused or
    // partial call would put the previous block, or uninitialized memory on the first pass, into
    // the digest.
    std::memset(r.data(), 0x5a, r.size() * sizeof(T));
    st.add(draw(s, n, r.data()));
    d.add_array(r.data(), static_cast<size_t>(n * width));
  }
  __joxDeleteStream(&s);
  print_line(full, d, st.text());
}

// Draws a distribution in both precisions, "<name> d<rest>" and then
// "<name> s<rest>": `draw(stream, n, r)` is written once over the real type
// of r.
template <typename Draw>
void both(const std::string& name, const std::string& rest, Draw draw, int32_t width = 1) {
  // The wrappers differ only in the type of r, from which the generic draw deduces its precision.
  // Each precision gets a fresh stream in dist(), so the float line does not depend on how much
  // the double line consumed.
  dist<double>(cat(name, " d", rest), [=](JoxStream* s, int32_t n, double* r) { return draw(s, n, r); }, width);
  dist<float>(cat(name, " s", rest), [=](JoxStream* s, int32_t n, float* r) { return draw(s, n, r); }, width);
}
// Turns the type of the output pointer back into its element type, double* into double, so that a
// generic lambda can name the precision it was called with.
template <typename Pointer>
using RealOf = std::remove_cv_t<std::remove_pointer_t<Pointer>>;

// The distributions of two parameters (displacement, scale) that share one
// set of cases.
template <typename Real>
inline constexpr decltype(rng::Exponential<Real>) kTwoParameter[] = {
    rng::Exponential<Real>, rng::Laplace<Real>, rng::Gumbel<Real>, rng::Cauchy<Real>, rng::Rayleigh<Real>};
// The position ties a name to the function at the same index in kTwoParameter, and the loop takes
// its length from this array. An addition has to go into both at the same place.
const char* const kTwoParameterNames[] = {"Exponential", "Laplace", "Gumbel", "Cauchy", "Rayleigh"};

// Each case builds its entry name from the parameters and hands a lambda to both() or dist(),
// which filters, draws and prints at once. Names show reals with %g, so two cases that differ only
// past six significant digits would print under the same name.
void distribution_entries() {
  // Continuous, both precisions.
  for (const int32_t m : {0, JOX_RNG_METHOD_CLAMPED}) {
    const std::string mm = cat(" m", m);
    for (const auto& ab : {std::pair{0.0, 1.0}, std::pair{-2.0, 3.0}}) {
      const std::string p = cat(" ", ab.first, ",", ab.second);
      both("Uniform", cat(mm, p), [=](JoxStream* s, int32_t n, auto* r) {
        using Real = RealOf<decltype(r)>;
        return rng::Uniform<Real>(m, s, n, r, static_cast<Real>(ab.first), static_cast<Real>(ab.second));
      });
    }
  }
  // The last pair spans 4294967294, more than an int32_t can hold, so a width computed in signed
  // 32 bits would overflow; the first pair spans only 22.
  for (const auto& ab : {std::pair{-5, 17}, std::pair{0, 1 << 30}, std::pair{-2147483647, 2147483647}})
    dist<int32_t>(cat("Uniform i m0 ", ab.first, ",", ab.second),
                  [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, ab.first, ab.second); });
  for (const int32_t m : {0, 1, 2}) {
    const std::string mm = cat(" m", m);
    both("Gaussian", cat(mm, " 0.5,2"), [=](JoxStream* s, int32_t n, auto* r) {
      using Real = RealOf<decltype(r)>;
      return rng::Gaussian<Real>(m, s, n, r, Real(0.5), Real(2.0));
    });
    // d = 3: T lower triangular, full (row by row), packed (columns) and diagonal.
    const double full[9] = {2.0, 0.0, 0.0, 0.5, 1.5, 0.0, -0.25, 0.75, 1.0};
    // The same T as full, read down the columns of the lower triangle: 2, 0.5, -0.25, then 1.5,
    // 0.75, then 1.
    const double packed[6] = {2.0, 0.5, -0.25, 1.5, 0.75, 1.0};
    const double diagonal[3] = {2.0, 1.5, 1.0};
    const double mean[3] = {1.0, -1.0, 0.25};
    for (const int32_t storage : {JOX_RNG_FACTOR_FULL, JOX_RNG_FACTOR_PACKED, JOX_RNG_FACTOR_DIAGONAL}) {
      // The choice of array, and of its length below, relies on full storage being 0 and packed
      // being 1; anything else takes the diagonal.
      const double* t = storage == 0 ? full : storage == 1 ? packed : diagonal;
      Buffer<double> td(t, t + (storage == 0 ? 9 : storage == 1 ? 6 : 3));
      Buffer<float> tf(td.begin(), td.end());
      const Buffer<double> md(mean, mean + 3);
      const Buffer<float> mf(mean, mean + 3);
      const std::string p = cat(mm, " storage", storage);
      // The lambda copies the buffers, so the pointers it passes stay valid while it is called.
      // The width of 3 makes dist() reserve and digest three numbers per variate, 48 for the block
      // of 16.
      both("GaussianMV", p, [=](JoxStream* s, int32_t n, auto* r) {
        using Real = RealOf<decltype(r)>;
        return rng::GaussianMV<Real>(m, s, n, r, 3, storage, qor_precision::by_precision<Real>(md.data(), mf.data()),
                                     qor_precision::by_precision<Real>(td.data(), tf.data()));
      }, 3);
    }
  }
  // kTwoParameter is instantiated inside the lambda because the precision is known only there,
  // while f picks the distribution at run time.
  for (size_t f = 0; f < std::size(kTwoParameterNames); ++f)
    both(kTwoParameterNames[f], " m0 0.5,2", [=](JoxStream* s, int32_t n, auto* r) {
      using Real = RealOf<decltype(r)>;
      return kTwoParameter<Real>[f](0, s, n, r, Real(0.5), Real(2.0));
    });
  for (const double alpha : {0.7, 1.5, 5.0}) {
    const std::string p = cat(" m0 ", alpha, ",0.5,2");
    both("Weibull", p, [=](JoxStream* s, int32_t n, auto* r) {
      using Real = RealOf<decltype(r)>;
      return rng::Weibull<Real>(0, s, n, r, static_cast<Real>(alpha), Real(0.5), Real(2.0));
    });
  }
  both("Lognormal", " m0 0.1,0.5,1,2", [](JoxStream* s, int32_t n, auto* r) {
    using Real = RealOf<decltype(r)>;
    return rng::Lognormal<Real>(0, s, n, r, Real(0.1), Real(0.5), Real(1.0), Real(2.0));
  });
  // The shapes lie on both sides of 1 and on 1 itself, where a gamma variate is just an
  // exponential one.
  for (const double alpha : {0.05, 0.5, 0.8, 1.0, 1.5, 5.0, 1000.0}) {
    const std::string p = cat(" m0 ", alpha, ",0.5,2");
    both("Gamma", p, [=](JoxStream* s, int32_t n, auto* r) {
      using Real = RealOf<decltype(r)>;
      return rng::Gamma<Real>(0, s, n, r, static_cast<Real>(alpha), Real(0.5), Real(2.0));
    });
  }
  // The shape pairs cover both below 1, one on each side in either order, both equal to 1, one
  // equal to 1 and both above 1.
  for (const int32_t m : {0, JOX_RNG_METHOD_CLAMPED})
    for (const auto& pq : {std::pair{0.5, 0.5}, std::pair{0.9, 0.9}, std::pair{0.5, 3.0}, std::pair{3.0, 0.5},
                           std::pair{1.0, 1.0}, std::pair{2.0, 3.0}, std::pair{50.0, 0.2}, std::pair{1.0, 4.0}}) {
      const std::string p = cat(" m", m, " ", pq.first, ",", pq.second);
      both("Beta", p, [=](JoxStream* s, int32_t n, auto* r) {
        using Real = RealOf<decltype(r)>;
        return rng::Beta<Real>(m, s, n, r, static_cast<Real>(pq.first), static_cast<Real>(pq.second), Real(-1.0),
                               Real(3.0));
      });
    }
  // Discrete.
  for (const double p : {0.0, 0.3, 1.0})
    dist<int32_t>(cat("Bernoulli i m0 ", p), [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBernoulli(0, s, n, r, p); });
  // With p = 1e-9 the mean is near 1e9, and about 12 percent of exact variates would exceed an
  // int32_t, so the treatment of that limit enters the digest. With p = 1 the outcome is certain.
  for (const double p : {1e-9, 0.3, 1.0})
    dist<int32_t>(cat("Geometric i m0 ", p), [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngGeometric(0, s, n, r, p); });
  // n times the smaller of p and 1 - p is 6, 300, 100, 0, 5e7 and 30 in turn, so both small and
  // large expected counts occur, and one case with p above one half.
  for (const auto& tp : {std::pair{20, 0.3}, std::pair{1000, 0.3}, std::pair{1000, 0.9}, std::pair{5, 0.0},
                         std::pair{100000000, 0.5}, std::pair{60, 0.5}})
    dist<int32_t>(cat("Binomial i m0 ", tp.first, ",", tp.second),
                  [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, tp.first, tp.second); });
  // In 50, 50, 25 the whole lot is drawn, so the only possible result is 25.
  for (const auto& h : {std::vector<int32_t>{100, 10, 20}, std::vector<int32_t>{1000, 300, 600},
                        std::vector<int32_t>{50, 50, 25}, std::vector<int32_t>{100000, 5000, 40000}})
    dist<int32_t>(cat("Hypergeometric i m0 ", h[0], ",", h[1], ",", h[2]),
                  [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, h[0], h[1], h[2]); });
  for (const auto& ap : {std::pair{4.0, 0.3}, std::pair{1000.0, 0.01}, std::pair{0.5, 0.7}, std::pair{2.5, 1.0}})
    dist<int32_t>(cat("Negbinomial i m0 ", ap.first, ",", ap.second),
                  [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, ap.first, ap.second); });
  // 26.9 and 27.5 stand on either side of 27, 0 is the degenerate case, and 1e9 brings the results
  // near the top of the int32_t range.
  for (const int32_t m : {0, 1})
    for (const double lambda : {0.0, 5.0, 26.9, 27.5, 100.0, 1e6, 1e9})
      dist<int32_t>(cat("Poisson i m", m, " ", lambda),
                    [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(m, s, n, r, lambda); });
  {
    Buffer<double> means(1000);
    // Means run from 2^-6 up to 2.5 * 2^24 at most. For i = 10 the factor is 1.75 and the exponent
    // 4, which gives 28.
    for (size_t i = 0; i < means.size(); ++i) means[i] = std::ldexp(1.0 + (i % 7) * 0.25, static_cast<int>(i % 31) - 6);
    // A negative mean, a NaN and a zero stand at indices 3, 5 and 8. The blocks of 1, 1 and 3 read
    // only the first three means, so these cases appear in the blocks of 1000 and 16 alone.
    means[3] = -1.0;
    means[5] = std::nan("");
    means[8] = 0.0;
    dist<int32_t>("PoissonV i m0 mixed", [means](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoissonV(0, s, n, r, means.data()); });
  }
  // Uniform bits of every generator that has them (and the refusals of the others).
  const struct {
    const char* name;
    int32_t id;
  } bits[] = {{"MCG31M1", JOX_BRNG_MCG31M1}, {"MCG59", JOX_BRNG_MCG59}, {"MRG32K3A", JOX_BRNG_MRG32K3A},
              {"R250", JOX_BRNG_R250},       {"WH", JOX_BRNG_WH},       {"MT19937", JOX_BRNG_MT19937},
              {"MT2203", JOX_BRNG_MT2203},   {"SFMT19937", JOX_BRNG_SFMT19937}, {"Sobol", JOX_BRNG_SOBOL}};
  for (const auto& b : bits) {
    // UniformBits gives whole generator outputs, so its width is the record's word count, while
    // the 32-bit and 64-bit forms give one element per variate.
    const int32_t words = record_of(b.id).wordSize / 4;
    dist<uint32_t>(cat("UniformBits i m0 ", b.name),
                   [](JoxStream* s, int32_t n, uint32_t* r) { return _joxiRngUniformBits(0, s, n, r); }, words, b.id);
    dist<uint32_t>(cat("UniformBits32 i m0 ", b.name),
                   [](JoxStream* s, int32_t n, uint32_t* r) { return _joxiRngUniformBits32(0, s, n, r); }, 1, b.id);
    dist<uint64_t>(cat("UniformBits64 i m0 ", b.name),
                   [](JoxStream* s, int32_t n, uint64_t* r) { return _joxiRngUniformBits64(0, s, n, r); }, 1, b.id);
    // Gaussian method 1 on each of these generators, since the Gaussian entries above draw from
    // MT19937 only.
    dist<double>(cat("Gaussian d m1 ", b.name),
                 [](JoxStream* s, int32_t n, double* r) { return _joxdRngGaussian(1, s, n, r, 0.0, 1.0); }, 1, b.id);
  }
}

// ---- Routines ------------------------------------------------------------------------------------
void routine_entries() {
  if (selected("rng routine chi2")) {
    Digest d;
    for (const double k : {0.5, 1.0, 2.0, 7.0, 50.5, 1000.0})
      for (const double x : {0.0, 1e-3, 0.5, 1.0, 7.0, 30.0, 1e3, double(INFINITY), double(NAN), -1.0}) {
        // The digest takes the bits of the result, so a changed NaN sign or a zero of the other
        // sign counts as a difference. CDF and PDF alternate in one digest, which makes the loop
        // order part of the value.
        d.add_value(__joxdChi2CDF(k, x));
        d.add_value(__joxdChi2PDF(k, x));
      }
    for (const double k : {0.5, 1.0, 2.0, 7.0, 50.5, 1000.0})
      for (const double p : {0.0, 1e-10, 0.001, 0.5, 0.999, 1.0 - 1e-12, 1.0, -0.5, double(NAN)}) d.add_value(__joxdChi2ICDF(k, p));
    print_line("rng routine chi2", d, "-");
  }
  // Built ahead of the filters because the scalar and sort entries share them; both leave these
  // arrays unchanged.
  const Buffer<double> xs = buffer_of(mixed<double>(2000, 11));
  const Buffer<float> fs = buffer_of(mixed<float>(2000, 12));
  // The filter sees only the group name here, so these five lines are selected through "rng
  // routine scalar" and not through the names they print. Separate digests let a diff tell which
  // function changed.
  if (selected("rng routine scalar")) {
    Digest lg, fl, ln, sq, sln;
    for (const double x : xs) {
      lg.add_value(__joxdLGamma(x));
      fl.add_value(__joxdFloor(x));
      ln.add_value(__joxdLn(x));
      sq.add_value(__joxdSqrt(x));
    }
    for (const float x : fs) sln.add_value(__joxsLn(x));
    print_line("rng routine lgamma", lg, "-");
    print_line("rng routine floor", fl, "-");
    print_line("rng routine ln", ln, "-");
    print_line("rng routine sqrt", sq, "-");
    print_line("rng routine sln", sln, "-");
  }
  if (selected("rng routine sort")) {
    Digest d;
    Statuses st;
    Buffer<double> a(xs);
    // A NaN compares false with everything, which breaks the ordering a sort relies on. Infinities
    // and both zeros stay in; 0.0 and -0.0 compare equal but differ in bits, so a change in how
    // the sort places them can show.
    for (double& v : a)
      if (std::isnan(v)) v = 0.25;  // the sorts order numbers
    Buffer<float> b(fs);
    for (float& v : b)
      if (std::isnan(v)) v = 0.25f;
    Buffer<double> a1 = a, a2 = a;
    Buffer<float> b1 = b, b2 = b;
    st.add(__joxdQSort(static_cast<int64_t>(a1.size()), a1.data()));
    st.add(__joxsQSort(static_cast<int64_t>(b1.size()), b1.data()));
    // 666 elements at a stride of 3 reach index 1995. The whole array is digested below, so a
    // write to the elements in between would show as well.
    st.add(__joxdQSortStep(static_cast<int64_t>(a2.size() / 3), a2.data(), 3));
    st.add(__joxsQSortStep(static_cast<int64_t>(b2.size() / 3), b2.data(), 3));
    d.add_vector(a1);
    d.add_vector(b1);
    d.add_vector(a2);
    d.add_vector(b2);
    // The positions lie around both ends of the 2000 elements, -1, 0 and 1 and then 1999 and 2000,
    // with one in the middle.
    for (const int64_t k : {int64_t{0}, int64_t{1}, int64_t{999}, int64_t{1999}, int64_t{2000}, int64_t{-1}}) {
      // A fresh copy for each k keeps one selection's rearrangement from becoming the next one's
      // input. Only the selected value is digested, not the order left behind.
      Buffer<double> c = a;
      Buffer<float> e = b;
      d.add_value(__joxdQSortSelect(static_cast<int64_t>(c.size()), c.data(), k));
      d.add_value(__joxsQSortSelect(static_cast<int64_t>(e.size()), e.data(), k));
    }
    print_line("rng routine sort", d, st.text());
  }
  if (selected("rng routine covariance")) {
    Digest d;
    Statuses st;
    const double spd[16] = {4, 1, 0.5, 0.25, 1, 3, 0.5, 0, 0.5, 0.5, 2, 0.1, 0.25, 0, 0.1, 1};
    // The leading block {1, 2; 2, 1} has eigenvalues 3 and -1. The singular matrix below has rank
    // 2 and no negative eigenvalue, and spd has diagonal entries larger than the rest of their
    // rows.
    const double indefinite[16] = {1, 2, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0.5, 0, 0, 0.5, 1};
    const double singular[16] = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (const double* m : {spd, indefinite, singular}) {
      // The rank test and the inversion get separate copies, because both take writable data and
      // the arrays are digested after the calls. Each matrix adds four statuses.
      Buffer<double> x(m, m + 16), y(m, m + 16);
      Buffer<float> fx(m, m + 16), fy(m, m + 16);
      st.add(__joxdTestCovRank(4, x.data()));
      st.add(__joxsTestCovRank(4, fx.data()));
      st.add(__joxdInvCov(4, y.data()));
      st.add(__joxsInvCov(4, fy.data()));
      d.add_vector(x);
      d.add_vector(fx);
      d.add_vector(y);
      d.add_vector(fy);
    }
    print_line("rng routine covariance", d, st.text());
  }
  if (selected("rng routine powmod")) {
    Digest d;
    // Exponent 0 checks the empty product, 2^40 has its only set bit above the low 32, and ~0 has
    // all 64 bits set.
    for (const uint64_t e : {uint64_t{0}, uint64_t{1}, uint64_t{12345}, uint64_t{1} << 40, ~uint64_t{0}}) {
      d.add_value(__joxiPowMod2P31M1(1132489760u, e));
      d.add_value(__joxiPowMod2P59(0x113769B23C5FDull, e));
      d.add_value(__joxiPowMod(16807u, e, 2147483647u));
      // x is passed in and digested afterwards, so it is set anew for each exponent; otherwise the
      // powers would pile up. The coefficient 4294156359 is the modulus less 810728, the unsigned
      // form of -810728.
      uint32_t x[3] = {1, 2, 3};
      const uint32_t c[9] = {0, 1, 0, 0, 0, 1, 1403580u, 4294156359u, 0};
      __joxiVect3PowMod(x, c, 4294967087u, e);
      d.add_array(x, 3);
    }
    print_line("rng routine powmod", d, "-");
  }
}

}  // namespace

void run_rng() {
  // After the seed come the leapfrog, skip-ahead and component flags. Ids above a base, such as WH
  // + 272, pick further members of that family. The quasi-random rows have the leapfrog flag off
  // because their component entry already uses that call. Rows print in this order, so moving one
  // shows up in a diff even when no digest changes.
  const std::vector<Generator> generators = {
      {"MCG31M1", JOX_BRNG_MCG31M1, {7}, true, true, false},
      {"MCG59", JOX_BRNG_MCG59, {7, 3}, true, true, false},
      {"R250", JOX_BRNG_R250, {7}, false, false, false},
      {"MRG32K3A", JOX_BRNG_MRG32K3A, {1, 2, 3, 4, 5, 6}, false, true, false},
      {"WH", JOX_BRNG_WH, {7, 8, 9, 10}, true, true, false},
      {"WH+100", JOX_BRNG_WH + 100, {7}, true, true, false},
      {"WH+272", JOX_BRNG_WH + 272, {7}, true, true, false},
      {"MT19937", JOX_BRNG_MT19937, {7}, false, false, false},
      {"MT19937-array", JOX_BRNG_MT19937, {7, 11, 13, 0xffffffffu}, false, false, false},
      {"MT2203", JOX_BRNG_MT2203, {7}, false, false, false},
      {"MT2203+1", JOX_BRNG_MT2203 + 1, {7}, false, false, false},
      {"MT2203+6023", JOX_BRNG_MT2203 + 6023, {7}, false, false, false},
      {"SFMT19937", JOX_BRNG_SFMT19937, {7}, false, false, false},
      {"Sobol-d1", JOX_BRNG_SOBOL, {1}, false, true, true},
      {"Sobol-d3", JOX_BRNG_SOBOL, {3}, false, true, true},
      {"Sobol-d40", JOX_BRNG_SOBOL, {40}, false, true, true},
      {"Niederr-d1", JOX_BRNG_NIEDERR, {1}, false, true, true},
      {"Niederr-d7", JOX_BRNG_NIEDERR, {7}, false, true, true},
      {"Niederr-d318", JOX_BRNG_NIEDERR, {318}, false, true, true},
  };
  for (const Generator& g : generators) generator_entries(g);
  abstract_entries();
  distribution_entries();
  routine_entries();
}

}  // namespace qor_checksum
