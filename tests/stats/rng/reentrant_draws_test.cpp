// Draws made by the outputs of a generator of the caller's (the same holds
// for an abstract stream's refill callback) from the stream being served,
// inside a hypergeometric call in progress: with other parameters
// they replace the set-up block of the stream, while the call in progress
// goes on with the set-up it began with. Its numbers are then those of the
// same call on the same refill values without the inner draws (the outputs
// give the outer sequence after their inner draws, which take nothing from
// it), and the set-up block belongs to the stream again afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "qor_rng.h"

namespace {

struct Params {
  int32_t l, s, m;
};

// The generator's state: how many outer numbers it has given, and the inner
// draws it makes (none for the reference run).
struct Refill {
  uint32_t served = 0;
  std::vector<Params> inner;
  int32_t inner_n = 0;
  int depth = 0;
  int inner_failures = 0;
  double scratch_sum = 0;
  std::function<int32_t(JoxStream*)> inner_call;  // in place of the hypergeometric sets
};
thread_local Refill refill_state;

// The generator's outputs: an inner draw's numbers are any in (a, b); at
// the outer level the inner draws come first, then the outer sequence, a
// Weyl sequence of the golden ratio counted over the outer calls.
void inner_draws(JoxStream* stream) {
  Refill& st = refill_state;
  ++st.depth;
  if (st.inner_call && st.inner_call(stream) != 0) ++st.inner_failures;
  for (const Params& p : st.inner) {
    std::vector<int32_t> r(static_cast<size_t>(st.inner_n));
    if (_joxiRngHypergeometric(0, stream, st.inner_n, r.data(), p.l, p.s, p.m) != 0) ++st.inner_failures;
  }
  --st.depth;
  // Memory the caller allocates, writes and frees meanwhile: blocks of the
  // sizes the set-ups have.
  for (size_t bytes = 64; bytes <= 4096; bytes += 8) {
    std::vector<double> scratch(bytes / sizeof(double), 0.75);
    st.scratch_sum += scratch.back();
  }
}
template <typename Real>
int32_t output(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
  Refill& st = refill_state;
  if (st.depth > 0) {
    for (int32_t i = 0; i < n; ++i) r[i] = a + (b - a) * static_cast<Real>((i % 61 + 0.25) / 62);
    return 0;
  }
  inner_draws(stream);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t k = st.served++;
    r[i] = a + (b - a) * static_cast<Real>(((0x9E3779B9u * (k + 1)) >> 8) * 0x1p-24 + 0x1p-25);
  }
  return 0;
}
int32_t bits(JoxStream*, int32_t n, uint32_t* r) {
  for (int32_t i = 0; i < n; ++i) r[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
  return 0;
}
int32_t init(int32_t, JoxStream*, int32_t, const uint32_t*) { return 0; }
int32_t generator_id() {
  static const int32_t id = [] {
    JoxBrngProperties record{24, 1, 0, 4, 32, 0, init, output<float>, output<double>, bits};
    return __joxRegisterBrng(&record);
  }();
  return id;
}

std::vector<int32_t> draw(const Params& outer, int32_t n, const std::vector<Params>& inner, int32_t inner_n,
                          int* inner_failures) {
  refill_state = Refill();
  refill_state.inner = inner;
  refill_state.inner_n = inner_n;
  JoxStream* s = nullptr;
  const uint32_t seed = 1;
  EXPECT_EQ(__joxNewStreamEx(&s, generator_id(), 1, &seed), 0);
  std::vector<int32_t> r(static_cast<size_t>(n), -1);
  EXPECT_EQ(_joxiRngHypergeometric(0, s, n, r.data(), outer.l, outer.s, outer.m), 0);
  // The stream's set-up serves later calls: with the outer parameters again
  // it is rebuilt or reused and gives numbers of the right range.
  refill_state.inner.clear();
  std::vector<int32_t> again(8, -1);
  EXPECT_EQ(_joxiRngHypergeometric(0, s, 8, again.data(), outer.l, outer.s, outer.m), 0);
  for (int32_t v : again) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, outer.s < outer.m ? outer.s : outer.m);
  }
  __joxDeleteStream(&s);
  *inner_failures = refill_state.inner_failures;
  return r;
}

TEST(ReentrantDraws, HypergeometricCallsGoOnWithTheirOwnSetUp) {
  // Table path (mode below 40): (100, 30, 40), (101, 30, 40) and (102, 30, 40)
  // have tables of one size; (100, 10, 50) a smaller one. H2PE (mode 40 and
  // above): (1000, 400, 400) and (2000, 500, 700).
  const Params t1{100, 30, 40}, t2{101, 30, 40}, t3{102, 30, 40}, t4{100, 10, 50};
  const Params h1{1000, 400, 400}, h2{2000, 500, 700};
  struct Case {
    Params outer;
    std::vector<Params> inner;
    int32_t n, inner_n;
  };
  const Case cases[] = {
      {t1, {t2, t3}, 1000, 5},  {t1, {t2, t3}, 1, 1},   {t1, {t4}, 300, 3},     {t1, {h1, t2}, 1000, 7},
      {h1, {t1, t2}, 1000, 5},  {h1, {h2}, 500, 2},     {h1, {h2, t1, h2}, 64, 1}, {t4, {t1, t4, t2}, 700, 4},
      {t1, {t1}, 500, 5},       {h2, {h2, h1}, 300, 3},
  };
  for (const Case& c : cases) {
    int failures = 0, reference_failures = 0;
    const std::vector<int32_t> want = draw(c.outer, c.n, {}, 0, &reference_failures);
    const std::vector<int32_t> got = draw(c.outer, c.n, c.inner, c.inner_n, &failures);
    EXPECT_EQ(failures, 0);
    int32_t differing = 0;
    for (size_t i = 0; i < want.size(); ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0) << "outer (" << c.outer.l << ", " << c.outer.s << ", " << c.outer.m << "), n "
                            << c.n << ", " << c.inner.size() << " inner parameter sets";
  }
}

// The same for the other distributions whose set-up a call reads while it
// draws: Poisson (table below a mean of 27, PTPE above), binomial (table,
// BTPE) and negative binomial (table, rejection core), each inner draw with
// parameters of the same method and of the other one.
using Draw = std::function<int32_t(JoxStream*, int32_t, int32_t*)>;

std::vector<int32_t> draw_with(const Draw& outer, int32_t n, const Draw& inner, int* inner_failures) {
  refill_state = Refill();
  if (inner) {
    refill_state.inner_call = [inner](JoxStream* s) {
      std::vector<int32_t> r(6);
      return inner(s, 6, r.data());
    };
  }
  JoxStream* s = nullptr;
  const uint32_t seed = 1;
  EXPECT_EQ(__joxNewStreamEx(&s, generator_id(), 1, &seed), 0);
  std::vector<int32_t> r(static_cast<size_t>(n), -1);
  EXPECT_EQ(outer(s, n, r.data()), 0);
  __joxDeleteStream(&s);
  *inner_failures = refill_state.inner_failures;
  return r;
}

TEST(ReentrantDraws, DiscreteCallsGoOnWithTheirOwnSetUp) {
  auto poisson = [](double lambda) -> Draw {
    return [lambda](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, lambda); };
  };
  auto binomial = [](int32_t ntrial, double p) -> Draw {
    return [ntrial, p](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, ntrial, p); };
  };
  auto negbinomial = [](double a, double p) -> Draw {
    return [a, p](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, a, p); };
  };
  struct Case {
    const char* name;
    Draw outer;
    std::vector<Draw> inner;
  };
  const Case cases[] = {
      {"Poisson 3", poisson(3), {poisson(5), poisson(7.5), poisson(500)}},
      {"Poisson 500", poisson(500), {poisson(80), poisson(2), poisson(1e4)}},
      {"binomial 20, 0.3", binomial(20, 0.3), {binomial(21, 0.35), binomial(5000, 0.4)}},
      {"binomial 5000, 0.4", binomial(5000, 0.4), {binomial(4000, 0.3), binomial(20, 0.3)}},
      {"negative binomial 3, 0.4", negbinomial(3, 0.4), {negbinomial(4, 0.4), negbinomial(300, 0.05)}},
      {"negative binomial 300, 0.05", negbinomial(300, 0.05), {negbinomial(310, 0.05), negbinomial(3, 0.4)}},
  };
  for (const Case& c : cases) {
    for (int32_t n : {1, 7, 1000}) {
      for (const Draw& inner : c.inner) {
        int failures = 0, reference_failures = 0;
        const std::vector<int32_t> want = draw_with(c.outer, n, nullptr, &reference_failures);
        const std::vector<int32_t> got = draw_with(c.outer, n, inner, &failures);
        EXPECT_EQ(failures, 0) << c.name;
        int32_t differing = 0;
        for (size_t i = 0; i < want.size(); ++i) differing += got[i] != want[i];
        EXPECT_EQ(differing, 0) << c.name << ", n " << n;
      }
    }
  }
}

}  // namespace
