// Gamma and beta distributions bit for bit against scalar transcriptions of
// every scheme on identically seeded streams (the gamma candidate carried
// across calls included), their consumption, the carried candidate in copies
// and images, and the refused shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "dist_reference.h"
#include "qor_rng.h"
#include "rngdist_support.h"
#include "twin_entries.h"

namespace {

using rngdist::Stream;
using ref::at_least;
using ref::at_most;

// The template argument alone picks the precision, so check_gamma is written once for float and
// double. The method argument stays 0, since no gamma test varies it.
template <typename Real>
int32_t gamma(JoxStream* s, int32_t n, Real* r, Real alpha, Real a, Real beta) {
  return qor_twins::rng::Gamma<Real>(0, s, n, r, alpha, a, beta);
}
// Unlike the gamma wrapper, this one passes the method on, because BetaModel::call gives other
// results for bit 0x40000000 when a shape is NaN.
template <typename Real>
int32_t beta_entry(int32_t method, JoxStream* s, int32_t n, Real* r, Real p, Real q, Real a, Real beta) {
  return qor_twins::rng::Beta<Real>(method, s, n, r, p, q, a, beta);
}

// ---- Gamma transcription -----------------------------------------------------------------------
template <typename Real>
struct GammaModel {
  using R = ref::K<Real>;
  // Draws from the mirror stream, seeded like the stream under test. The model has to consume
  // exactly as many uniforms as the library call, or the comparison of the next call starts from a
  // different point.
  ref::Uniforms<Real>& u;
  // Candidate left over by an earlier scheme_l call. It is kept as V and Z, which do not depend on
  // alpha, so a later call can finish it with another shape. Use one model object for as long as
  // its stream is drawn from.
  bool held = false;
  Real held_v = 0, held_z = 0;

  // With d = alpha - 1/3 this is 1/sqrt(9 d), because 9 alpha - 3 = 9 d; alpha 5 gives 1/sqrt(42),
  // about 0.154. The float case takes the root in double and rounds it before dividing, an order
  // that can decide the last bit.
  static Real c_of(Real alpha) {
    if constexpr (sizeof(Real) == 8) return 1.0 / __joxdSqrt(9.0 * alpha - 3.0);
    else return 1.0f / static_cast<float>(__joxdSqrt(9.0 * double(alpha) - 3.0));
  }

  // For alpha > 1. A candidate is a normal Z with a uniform V, and an accepted one gives d (1 + c
  // Z)^3. Normals come in pairs, so an odd request makes one candidate too many, which is carried
  // to the next round or the next call instead of being dropped.
  std::vector<Real> scheme_l(int32_t n, Real alpha) {
    const Real d = alpha - (sizeof(Real) == 8 ? Real(0.3333333333333333) : Real(0.33333334f));
    const Real c = c_of(alpha);
    const Real k = Real(0.0331);
    std::vector<Real> out;
    // Leaving before the held candidate is taken keeps it for the next call.
    if (n < 1) return out;
    std::deque<std::pair<Real, Real>> slots;  // (V, Z)
    if (held) {
      slots.push_back({held_v, held_z});
      held = false;
    }
    bool carried = false;
    while (static_cast<int32_t>(out.size()) < n) {
      const int32_t m = n - static_cast<int32_t>(out.size());
      // Candidates still to be made. At most one slot is occupied here and m is at least 1, so g
      // cannot be negative. It is 0 when one result is wanted and one candidate waits, and then no
      // uniform is drawn.
      const int32_t g = m - static_cast<int32_t>(slots.size());
      int32_t examined = m;
      if (g > 0) {
        int32_t fresh = g < 512 ? g : 512;
        // Rounded up to even because a normal pair cannot be split. For n = 7 without a held
        // candidate, g = 7 and fresh = 8, which takes 16 uniforms.
        fresh += fresh & 1;
        // A full block examines 512 slots even when a carried one makes 513 available. A shorter
        // round examines just the m still wanted, so the output cannot grow beyond n.
        examined = g >= 512 ? 512 : m;
        std::vector<Real> w;
        for (int32_t i = 0; i < 2 * fresh; ++i) w.push_back(u.next());
        for (int32_t j = 0; j < fresh / 2; ++j) {
          // Four uniforms serve two candidates: w[4j] gives the radius and w[4j+2] the angle,
          // while w[4j+1] and w[4j+3] are the V of the sine and the cosine candidate. The order is
          // part of what the comparison checks.
          const Real l = R::ln(w[4 * j]);
          const Real rad = R::sqrt(-(l + l));
          Real s, co;
          R::sincos(ref::kTwoPi<Real> * w[4 * j + 2], &s, &co);
          slots.push_back({w[4 * j + 1], rad * s});
          slots.push_back({w[4 * j + 3], rad * co});
        }
      }
      const int32_t available = static_cast<int32_t>(slots.size());
      // Available exceeds examined by at most one: the spare of an odd g, or the earlier carried
      // slot beside a full block of 512. One saved pair is therefore enough.
      carried = examined < available;
      for (int32_t s = 0; s < examined; ++s) {
        const Real vv = slots[s].first, z = slots[s].second;
        const Real t = c * z + Real(1);
        const Real cube = (t * t) * t;
        // A cube at or below 0 lies outside the gamma range and has to be rejected before its
        // logarithm is taken.
        if (cube <= Real(0)) continue;
        const Real z2 = z * z;
        const Real q = Real(1) - (k * z2) * z2;
        // The polynomial bound q is tried first and spares both logarithms when it already exceeds
        // V. Otherwise the logarithmic test decides.
        if (q > vv || Real(0.5) * z2 + d * ((Real(1) - cube) + R::scalar_ln(cube)) > R::scalar_ln(vv))
          out.push_back(cube * d);
      }
      // Copied before the clear, because the unexamined slot is the last one. If nothing is
      // carried the copy is ignored.
      std::pair<Real, Real> last = slots.back();
      slots.clear();
      if (carried) slots.push_back(last);
    }
    // The flag describes the last round only. A candidate carried out of an earlier round was
    // examined in the round after it.
    if (carried) {
      held = true;
      held_v = slots[0].first;
      held_z = slots[0].second;
    }
    return out;
  }

  // For 0.6 <= alpha < 1. The candidate is (-ln u1)^(1/alpha), accepted when -ln u1 - ln u2 - dd
  // reaches it, with dd = (1 - alpha) alpha^(alpha/(1 - alpha)). For alpha 0.6 the exponent is 1.5
  // and dd is about 0.186.
  std::vector<Real> scheme_w(int32_t n, Real alpha) {
    const Real l = R::setup_ln(alpha);
    const Real e = R::setup_exp((alpha / (Real(1) - alpha)) * l);
    const Real dd = (Real(1) - alpha) * e;
    const Real w = Real(1) / alpha;
    std::vector<Real> out;
    while (static_cast<int32_t>(out.size()) < n) {
      // A round ends the loop only if all m of its pairs are accepted, so drawing stops exactly at
      // the pair that gives the nth result. Nothing is left over to carry, unlike in scheme_l.
      const int32_t m = std::min<int32_t>(n - static_cast<int32_t>(out.size()), 512);
      for (int32_t i = 0; i < m; ++i) {
        const Real l1 = R::ln(u.next()), l2 = R::ln(u.next());
        const Real s = -((l1 + dd) + l2);
        const Real x = R::exp(w * R::ln(-l1));
        if (s >= x) out.push_back(x);
      }
    }
    return out;
  }

  // For alpha < 0.6. The two branches meet at u1 = h = 1 - alpha: there ly = ln(alpha/alpha) = 0
  // and both give h^(1/alpha). For alpha 0.3, u1 = 0.5 lies below h = 0.7 and gives 0.5^(1/0.3),
  // about 0.099.
  std::vector<Real> scheme_s(int32_t n, Real alpha) {
    const Real w = Real(1) / alpha, h = Real(1) - alpha;
    std::vector<Real> out;
    while (static_cast<int32_t>(out.size()) < n) {
      const int32_t m = std::min<int32_t>(n - static_cast<int32_t>(out.size()), 512);
      for (int32_t i = 0; i < m; ++i) {
        const Real u1 = u.next(), u2 = u.next();
        Real x, t;
        if (h > u1) {
          x = R::exp(w * R::ln(u1));
          t = R::ln(u2) + x;
        } else {
          const Real ly = R::ln((Real(1) - u1) * w);
          x = R::exp(w * R::ln(h - alpha * ly));
          t = (R::ln(u2) + x) + ly;
        }
        // Written so that a t that is not a number rejects the candidate.
        if (Real(0) >= t) out.push_back(x);
      }
    }
    return out;
  }

  // Chooses the scheme by alpha and then applies scale and shift. Only scheme_l touches the held
  // candidate, so calls with alpha <= 1 in between leave it in place.
  std::vector<Real> call(int32_t n, Real alpha, Real a, Real beta) {
    std::vector<Real> out;
    if (alpha > Real(1)) out = scheme_l(n, alpha);
    else if (alpha == Real(1))
      for (int32_t i = 0; i < n; ++i) out.push_back(at_least(Real(0), Real(0) - R::ln(u.next()) * Real(1)));
    else if (alpha >= Real(0.6)) out = scheme_w(n, alpha);
    else out = scheme_s(n, alpha);
    // Scaling comes last and is bounded below by a; there is no upper bound. With a = -0.5 and
    // beta = 1.25, a variate of 2 becomes 2.
    for (Real& v : out) v = at_least(a, v * beta + a);
    return out;
  }
};

template <typename Real>
void check_gamma() {
  // Shapes on both sides of the scheme limits: 0.5999 and 0.6 separate scheme_s from scheme_w, and
  // 1 and 1.0001 separate the exponential case from scheme_l.
  const Real shapes[] = {Real(0.3), Real(0.5999), Real(0.6), Real(0.9), Real(1), Real(1.0001), Real(5), Real(1000)};
  // All sizes run on one stream, so a candidate left by one call reaches the next. 511, 512 and
  // 513 surround the block length, and the single draws after odd sizes can be served by a held
  // candidate.
  const int32_t sizes[] = {1, 3, 7, 511, 512, 513, 1, 2, 1100, 0, 1};
  for (Real alpha : shapes) {
    Stream s(JOX_BRNG_MT19937, {31}), mirror(JOX_BRNG_MT19937, {31});
    ref::Uniforms<Real> u(mirror);
    GammaModel<Real> model{u};
    for (int32_t n : sizes) {
      std::vector<Real> r(static_cast<size_t>(n));
      ASSERT_EQ(gamma<Real>(s, n, r.data(), alpha, Real(-0.5), Real(1.25)), 0);
      ASSERT_TRUE(ref::same(r, model.call(n, alpha, Real(-0.5), Real(1.25)))) << "alpha " << alpha << " n " << n;
    }
  }
  // Shapes changing between calls: the carried candidate serves the next
  // call with alpha > 1 whatever its parameters; calls with alpha <= 1 leave it.
  Stream s(JOX_BRNG_MT19937, {32}), mirror(JOX_BRNG_MT19937, {32});
  ref::Uniforms<Real> u(mirror);
  GammaModel<Real> model{u};
  // If the first call accepts its five candidates, it holds a sixth. The calls with 0.5, 1 and 0.7
  // pass it by, and the call with alpha 30 finishes it using its own c and d.
  const std::pair<Real, int32_t> calls[] = {{Real(2), 5}, {Real(0.5), 4}, {Real(1), 3}, {Real(0.7), 9},
                                            {Real(30), 1}, {Real(1.5), 6}, {Real(3), 17}, {Real(2), 1}};
  for (auto [alpha, n] : calls) {
    std::vector<Real> r(static_cast<size_t>(n));
    ASSERT_EQ(gamma<Real>(s, n, r.data(), alpha, Real(0), Real(1)), 0);
    ASSERT_TRUE(ref::same(r, model.call(n, alpha, Real(0), Real(1)))) << "alpha " << alpha << " n " << n;
  }
}

TEST(DistGamma, SchemesAgainstTheTranscription) {
  check_gamma<double>();
  check_gamma<float>();
}

TEST(DistGamma, ConsumptionAndTheCarriedCandidate) {
  // An odd n below 512 on a stream without a carried candidate: one call of
  // 2(n + 1) uniforms, the last candidate carried unexamined.
  Stream s(JOX_BRNG_MT19937, {40}), t(JOX_BRNG_MT19937, {40});
  std::vector<double> r(7);
  ASSERT_EQ(_joxdRngGamma(0, s, 7, r.data(), 50.0, 0.0, 1.0), 0);  // alpha 50: nearly every candidate accepted
  // The same 16 uniforms are drawn plainly from the twin stream, which exposes the last V and
  // leaves both streams at the same point for the later check.
  std::vector<double> skipped(16);
  ASSERT_EQ(_joxdRngUniform(0, t, 16, skipped.data(), 0, 1), 0);
  // The pointer is kept, so the later reads of block[0] show what subsequent calls did to the
  // stream's own block.
  const double* block = static_cast<const double*>(__joxSearchChunk(s, JOX_CHUNK_DGAMMA_SPARE));
  ASSERT_NE(block, nullptr);
  // Two doubles, V and then Z. The float block further down holds two floats and has 8 bytes.
  EXPECT_EQ(rngdist::chunk_of(s, JOX_CHUNK_DGAMMA_SPARE)->size, 16u);
  EXPECT_EQ(block[0], skipped[15]);  // V of candidate 8 is the last uniform
  double x;
  // The carried candidate accepted: no uniform drawn.
  ASSERT_EQ(_joxdRngGamma(0, s, 1, &x, 50.0, 0.0, 1.0), 0);
  // -1 marks an empty block. It cannot be mistaken for a held V, which is a uniform from [0, 1].
  EXPECT_EQ(block[0], -1.0);
  EXPECT_TRUE(rngdist::at_same_point(s, t));
  // n <= 0 draws nothing and keeps the candidate; alpha <= 1 never touches it.
  ASSERT_EQ(_joxdRngGamma(0, s, 3, r.data(), 50.0, 0.0, 1.0), 0);
  const double held = block[0];
  // Without a held candidate here, the checks below that it survives would prove nothing.
  ASSERT_NE(held, -1.0);
  EXPECT_EQ(_joxdRngGamma(0, s, 0, r.data(), 50.0, 0.0, 1.0), 0);
  EXPECT_EQ(_joxdRngGamma(0, s, -2, r.data(), 50.0, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngGamma(0, s, 5, r.data(), 0.7, 0.0, 1.0), 0);
  EXPECT_EQ(block[0], held);
  // The float entry keeps its own block.
  float f[3];
  ASSERT_EQ(_joxsRngGamma(0, s, 3, f, 2.0f, 0.0f, 1.0f), 0);
  EXPECT_EQ(rngdist::chunk_of(s, JOX_CHUNK_SGAMMA_SPARE)->size, 8u);
  EXPECT_EQ(block[0], held);
  // n = 0 with alpha > 1 on a new stream attaches the empty block.
  Stream fresh(JOX_BRNG_MT19937, {41});
  EXPECT_EQ(_joxdRngGamma(0, fresh, 0, r.data(), 3.0, 0.0, 1.0), 0);
  ASSERT_NE(__joxSearchChunk(fresh, JOX_CHUNK_DGAMMA_SPARE), nullptr);
  EXPECT_EQ(static_cast<const double*>(__joxSearchChunk(fresh, JOX_CHUNK_DGAMMA_SPARE))[0], -1.0);
}

// The odd counts 9 and 5 make 10 double and 6 float candidates in the first round, so both blocks
// can hold one when the stream is copied. The continuation changes the parameters, so a result
// kept in finished form instead of V and Z would show up.
TEST(DistGamma, CarriedCandidateTravelsWithCopiesAndImages) {
  Stream s(JOX_BRNG_MT19937, {42});
  std::vector<double> r(9);
  std::vector<float> f(5);
  ASSERT_EQ(_joxdRngGamma(0, s, 9, r.data(), 3.0, 0.0, 1.0), 0);
  ASSERT_EQ(_joxsRngGamma(0, s, 5, f.data(), 3.0f, 0.0f, 1.0f), 0);
  EXPECT_TRUE(rngdist::copy_and_image_continue_alike(s, [](JoxStream* stream) {
    std::vector<double> a(11);
    std::vector<float> fa(7);
    EXPECT_EQ(_joxdRngGamma(0, stream, 11, a.data(), 2.5, 1.0, 2.0), 0);
    EXPECT_EQ(_joxsRngGamma(0, stream, 7, fa.data(), 1.5f, 1.0f, 2.0f), 0);
    return std::pair{a, fa};
  }));
}

// Shapes that would never give a result: -3 before anything is drawn or attached.
TEST(DistGamma, ShapesThatAreNotPositiveAreRefused) {
  // The second stream is never drawn from; it marks the starting point that the refused calls must
  // not leave.
  Stream s(JOX_BRNG_MT19937, {43}), t(JOX_BRNG_MT19937, {43});
  for (double alpha : {0.0, -0.0, -1.0, -HUGE_VAL, double(NAN)}) {
    double r[2] = {5, 5};
    float f[2] = {5, 5};
    EXPECT_EQ(_joxdRngGamma(0, s, 2, r, alpha, 0.0, 1.0), -3) << alpha;
    EXPECT_EQ(_joxsRngGamma(0, s, 2, f, static_cast<float>(alpha), 0.0f, 1.0f), -3) << alpha;
    EXPECT_EQ(r[0], 5.0);
    EXPECT_EQ(f[1], 5.0f);
  }
  EXPECT_EQ(rngdist::chunk_count(s), 0);
  EXPECT_TRUE(rngdist::at_same_point(s, t));
}

// ---- Beta transcription --------------------------------------------------------------------------
template <typename Real>
struct BetaModel {
  using R = ref::K<Real>;
  ref::Uniforms<Real>& u;
  // Coefficients of the curve q + kCurveP p^2 + kCurveC = 0, which separates the two schemes for
  // shapes below 1. For p = q = 0.5 the sum is about -0.243 and johnk runs; for 0.9 and 0.9 it is
  // about 0.634 and switching runs.
  static constexpr Real kCurveP = sizeof(Real) == 8 ? Real(0.8522552176537243) : Real(0.8522552251815796f);
  static constexpr Real kCurveC = sizeof(Real) == 8 ? Real(-0.9562409713408151) : Real(-0.9562409520149231f);

  // Pairs in blocks of min(n - done, 512); accept(u1, u2, x) decides.
  template <typename Candidate>
  std::vector<Real> pairs(int32_t n, Candidate candidate) {
    // The candidate callback writes X and returns the verdict. X is stored only after acceptance,
    // so a rejected pair may leave any value in it.
    std::vector<Real> out;
    while (static_cast<int32_t>(out.size()) < n) {
      const int32_t m = std::min<int32_t>(n - static_cast<int32_t>(out.size()), 512);
      for (int32_t i = 0; i < m; ++i) {
        const Real u1 = u.next(), u2 = u.next();
        Real x;
        if (candidate(u1, u2, &x)) out.push_back(x);
      }
    }
    return out;
  }

  // Johnk's pairs; a pair with a power below the normal range is accepted
  // (unless its sum is not a number) and X comes from the logarithms.
  std::vector<Real> johnk(int32_t n, Real p, Real q) {
    // For tiny shapes these reciprocals can be infinite. The logarithmic branch below does not use
    // them.
    const Real wp = Real(1) / p, wq = Real(1) / q;
    const double t = std::min(double(p), double(q));
    return pairs(n, [&](Real u1, Real u2, Real* x) {
      const Real l1 = R::ln(u1), l2 = R::ln(u2);
      const Real pp = R::exp(l1 * wp), qq = R::exp(l2 * wq);
      const Real s = qq + pp;
      // The negated form also catches a power that is not a number, which a plain comparison with
      // the minimum would let through.
      if (!(pp >= std::numeric_limits<Real>::min() && qq >= std::numeric_limits<Real>::min())) {
        // d is ln(Y/X) for the two powers, scaled by the smaller shape so that t/p and t/q stay at
        // or below 1. With p = q = 1e-13, ln u1 = -0.5 and ln u2 = -1, d is -5e12, e is 0 and X is
        // 1. The exponential takes -|d|, so it cannot overflow.
        const double d = (double(l2) * (t / double(q)) - double(l1) * (t / double(p))) / t;
        const double e = ref::K<double>::exp(-std::fabs(d));
        *x = static_cast<Real>(d >= 0 ? e / (1 + e) : 1 / (1 + e));
        return s <= Real(1);
      }
      *x = pp / s;
      return s > Real(0) && Real(1) >= s;
    });
  }

  // Constants of a sampler split at a point t of [0, 1]: rho is the chance of the lower piece, kp
  // and kq are scales, wa and wb powers, l0 and l1 logarithms at t, and ca and cb the factors in
  // the acceptance tests.
  struct Pieces {
    Real rho, kp, kq, wa, wb, l1, l0, ca, cb;
  };
  // u1 picks the piece and also places X inside it; u2 only decides acceptance. At u1 = rho both
  // formulas give X = t, so the pieces join without a gap. Without with_l1 the lower test is
  // bounded at X = 0 instead of at t, and e.l1 is not read.
  std::vector<Real> two_pieces(int32_t n, const Pieces& e, bool with_l1) {
    return pairs(n, [&](Real u1, Real u2, Real* x) {
      Real t;
      if (e.rho >= u1) {
        const Real l2 = R::ln(u2);
        *x = e.kp * R::exp(e.wa * R::ln(u1));
        const Real l = R::ln(Real(1) - *x);
        t = (with_l1 ? (l - e.l1) * e.ca : l * e.ca) + l2;
      } else {
        const Real l2 = R::ln(u2);
        *x = Real(1) - e.kq * R::exp(e.wb * R::ln(Real(1) - u1));
        t = (R::ln(*x) - e.l0) * e.cb + l2;
      }
      return Real(0) >= t;
    });
  }

  // Both shapes below 1 and above the curve. The split follows the two square roots; p = q = 0.9
  // gives t = 0.5, rho = 0.5 and kp about 1.08, so that kp rho^(1/p) is t again.
  std::vector<Real> switching(int32_t n, Real p, Real q) {
    const Real sp = R::setup_sqrt(p * (Real(1) - p)), sq = R::setup_sqrt(q * (Real(1) - q));
    const Real t = sp / (sq + sp);
    Pieces e{};
    if constexpr (sizeof(Real) == 8) {
      e.rho = q * t / (p * (1 - t) + q * t);
    } else {
      // The float case rounds q t to float first and forms the quotient in double. Evaluating it
      // all in one precision could change rho in its last bit.
      const float qt = q * t;
      e.rho = static_cast<float>(double(qt) / (double(p) * (1.0 - double(t)) + double(qt)));
    }
    const Real wp = Real(1) / p, wq = Real(1) / q;
    e.kp = t * R::setup_exp((Real(0) - wp) * R::setup_ln(e.rho));
    e.kq = (Real(1) - t) * R::setup_exp((Real(0) - wq) * R::setup_ln(Real(1) - e.rho));
    e.wa = wp;
    e.wb = wq;
    e.l1 = R::ln(Real(1) - t);
    e.l0 = R::ln(t);
    e.ca = Real(1) - q;
    e.cb = Real(1) - p;
    return two_pieces(n, e, true);
  }

  // One shape below 1 (s1) and one above (s2). For s1 = 0.3 and s2 = 2.5, t = 0.7/3.2 = 0.21875
  // and rho is about 0.772. The caller passes the smaller shape first and mirrors the result if it
  // had to swap them.
  std::vector<Real> mixed(int32_t n, Real s1, Real s2) {
    const Real t = (Real(1) - s1) / (s2 + (Real(1) - s1));
    const Real c = R::setup_exp(s2 * R::setup_ln(Real(1) - t));
    Pieces e{};
    e.rho = t * s2 / (s1 * c + t * s2);
    const Real w1 = Real(1) / s1, w2 = Real(1) / s2;
    e.kp = t * R::setup_exp((Real(0) - w1) * R::setup_ln(e.rho));
    e.kq = (Real(1) - t) * R::setup_exp((Real(0) - w2) * R::setup_ln(Real(1) - e.rho));
    e.wa = w1;
    e.wb = w2;
    // The two precisions take this logarithm from different functions, and a bit for bit
    // comparison has to follow that.
    e.l0 = sizeof(Real) == 8 ? R::ln(t) : R::setup_ln(t);
    e.ca = Real(1) - s2;
    e.cb = Real(1) - s1;
    return two_pieces(n, e, false);
  }

  // Both shapes must exceed 1: then a - 2 and 2pq - a = p(q - 1) + q(p - 1) are positive and the
  // root exists. For p = 2 and q = 5, b = sqrt(5/13), about 0.620, and g is about 3.61.
  std::vector<Real> cheng(int32_t n, Real p, Real q) {
    const Real a = p + q;
    const Real b = R::setup_sqrt((a - Real(2)) / ((p + p) * q - a));
    const Real g = Real(1) / b + p;
    const Real k = a * R::setup_ln(a) - (sizeof(Real) == 8 ? Real(1.3862943611198906) : Real(1.3862944f));
    return pairs(n, [&](Real u1, Real u2, Real* x) {
      const Real l1 = R::ln(u1);
      const Real v = (l1 - R::ln(Real(1) - u1)) * b;
      const Real l = (l1 + l1) + R::ln(u2);
      const Real e = R::exp(v);
      const Real y = R::ln(p * e + q);
      const Real s = ((g * v - a * y) - l) + k;
      *x = (p * e) / (q + p * e);
      return s >= Real(0);
    });
  }

  // The order of the tests matters for NaN, which fails all comparisons and drops through to the
  // last branch.
  std::vector<Real> call(int32_t method, int32_t n, Real p, Real q, Real a, Real beta) {
    std::vector<Real> x;
    bool mirror = false;
    if (p < 1 && q < 1) {
      x = ((p * p) * kCurveP + q) + kCurveC <= 0 ? johnk(n, p, q) : switching(n, p, q);
    } else if (p < 1 && q > 1) {
      x = mixed(n, p, q);
    } else if (p > 1 && q < 1) {
      x = mixed(n, q, p);
      mirror = true;
    } else if (p > 1 && q > 1) {
      x = cheng(n, p, q);
    } else if (p == 1 || q == 1) {
      // With one shape equal to 1 a single uniform per variate is enough: u^(1/p) for q = 1, and
      // one minus u^(1/q) for p = 1. For p = 1, q = 3 and u = 0.125 the result is 0.5. The pair
      // (1, 1) comes here too.
      const Real w = Real(1) / (p == 1 ? q : p);
      for (int32_t i = 0; i < n; ++i) {
        const Real e = R::exp(R::ln(u.next()) * w);
        x.push_back(p == 1 ? Real(1) - e : e);
      }
    } else {
      // Reached only with a NaN shape whose partner is not 1, such as the NaN pairs in check_beta.
      // The draw is uniform from a to a + beta, and bit 0x40000000 adds the clamp to both ends.
      for (int32_t i = 0; i < n; ++i) {
        const Real v = u.next(a, a + beta);
        x.push_back((method & 0x40000000) != 0 ? at_most(a + beta, at_least(a, v)) : v);
      }
      // These variates are already scaled, so the common scaling below must not be applied again.
      return x;
    }
    // The mirror is taken on [0, 1], before scaling. The clamp keeps rounding in v * beta + a from
    // leaving the interval; with a = -1 and beta = 3 that is [-1, 2].
    for (Real& v : x) v = at_most(a + beta, at_least(a, (mirror ? Real(1) - v : v) * beta + a));
    return x;
  }
};

template <typename Real>
void check_beta() {
  const std::pair<Real, Real> shapes[] = {
      {Real(0.5), Real(0.5)},  {Real(0.9), Real(0.9)}, {Real(0.3), Real(2.5)}, {Real(2.5), Real(0.3)},
      {Real(1), Real(3)},      {Real(3), Real(1)},     {Real(1), Real(1)},     {Real(2), Real(5)},
      {Real(1e-3), Real(1e-3)}, {Real(1e3), Real(1e3)}, {Real(1e-3), Real(1e3)}, {Real(1e3), Real(1e-3)},
      {Real(NAN), Real(2)},    {Real(0.5), Real(NAN)},
      // on the curve itself: Johnk
      {Real(0.5), Real(0.9562409713408151) - Real(0.25) * Real(0.8522552176537243)},
  };
  for (auto [p, q] : shapes) {
    // The method bit changes only the NaN shapes in the model, so for all other shapes both passes
    // expect the same numbers.
    for (int32_t method : {0, 0x40000000}) {
      Stream s(JOX_BRNG_MT19937, {51}), mirror(JOX_BRNG_MT19937, {51});
      ref::Uniforms<Real> u(mirror);
      BetaModel<Real> model{u};
      for (int32_t n : {1, 5, 511, 512, 513, 1200}) {
        std::vector<Real> r(static_cast<size_t>(n));
        ASSERT_EQ(beta_entry<Real>(method, s, n, r.data(), p, q, Real(-1), Real(3)), 0);
        ASSERT_TRUE(ref::same(r, model.call(method, n, p, q, Real(-1), Real(3)))) << "p " << p << " q " << q << " n " << n;
      }
    }
  }
}

TEST(DistBeta, SchemesAgainstTheTranscription) {
  check_beta<double>();
  check_beta<float>();
}

TEST(DistBeta, MirrorAndBounds) {
  // p > 1 > q on [0, 1] is one minus (q, p) on the same stream state.
  Stream s(JOX_BRNG_MT19937, {60}), t(JOX_BRNG_MT19937, {60});
  std::vector<double> x(3000), y(3000);
  ASSERT_EQ(_joxdRngBeta(0, s, 3000, x.data(), 4.0, 0.4, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngBeta(0, t, 3000, y.data(), 0.4, 4.0, 0.0, 1.0), 0);
  for (int i = 0; i < 3000; ++i) EXPECT_EQ(x[i], at_most(1.0, at_least(0.0, 1.0 - y[i]))) << i;
  // Every result in [a, a + beta].
  for (auto [p, q] : {std::pair{0.5, 0.5}, {0.9, 0.9}, {0.01, 0.02}, {2.0, 2.0}, {1.0, 1.0}, {50.0, 0.1}}) {
    ASSERT_EQ(_joxdRngBeta(0, s, 3000, x.data(), p, q, 2.0, 0.5), 0);
    for (double v : x) ASSERT_TRUE(v >= 2.0 && v <= 2.5) << p << " " << q << " " << v;
  }
}

// Shapes at the ends of the ranges the entries accept, where the schemes as
// written never returned (both shapes tiny: every Johnk power underflowed;
// huge shapes: Cheng's test lost its precision; a tiny shape beside one
// near 1 or above 1: scales of infinity) or returned another law (a shape
// below or at 1 beside a huge one). Each case draws in a child process with
// a time limit and compares the results with the limiting law, which is
// exact at the precision of the results: two points 0 and 1 with
// P(1) = p/(p + q) for tiny shapes; the normal law of mean p/(p + q) and
// variance pq/((p + q)^2 (p + q + 1)) for huge ones; q X of gamma law of
// shape p beside a huge q (p = 1/2, 1 and 2, whose distribution functions
// are erf(sqrt y), 1 - e^-y and 1 - e^-y (1 + y)); the mean itself where the
// spread is far below the rounding.
enum class Limit { kTwoPoints, kNormal, kScaledGamma, kMean };

// sqrt(n) times the Kolmogorov distance of the sample from the law F.
double kolmogorov(std::vector<double> x, const std::function<double(double)>& F) {
  // Needs values without NaN, which would break the sort order; follows_limit checks the range
  // first.
  std::sort(x.begin(), x.end());
  const double n = double(x.size());
  double d = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double f = F(x[i]);
    // The sample's step function jumps at x[i] from i/n to (i + 1)/n, so both sides are compared.
    // A single value with F = 0.5 gives a distance of 0.5.
    d = std::max(d, std::max(f - double(i) / n, double(i + 1) / n - f));
  }
  return d * std::sqrt(n);
}

template <typename Real>
bool follows_limit(Real p, Real q, Limit limit) {
  constexpr int32_t n = 100000;
  Stream s(JOX_BRNG_MT19937, {62});
  // -7 lies outside [0, 1], so an element the call did not write fails the range check below, as
  // does a NaN.
  std::vector<Real> r(n, Real(-7));
  if (beta_entry<Real>(0, s, n, r.data(), p, q, Real(0), Real(1)) != 0) return false;
  std::vector<double> x(r.begin(), r.end());
  for (double v : x)
    if (!(v >= 0.0 && v <= 1.0)) return false;
  // Computed in double for float shapes too: 3e38 + 3e38 would overflow in float.
  const double pd = p, qd = q, mean = pd / (pd + qd);
  switch (limit) {
    case Limit::kTwoPoints: {
      int64_t ones = 0, inner = 0;
      for (double v : x) {
        ones += v == 1.0;
        inner += v != 0.0 && v != 1.0;
      }
      const double spread = std::sqrt(n * mean * (1 - mean));
      // Up to 10 of the 100000 values may lie strictly between 0 and 1. For equal shapes the
      // spread is about 158, so the ones must number 50000 within 791. The extra 0.5 leaves room
      // for rounding when the spread is almost 0, yet still demands a count of 0.
      return inner <= 10 && std::fabs(double(ones) - n * mean) <= 5 * spread + 0.5;
    }
    case Limit::kNormal: {
      const double sd = std::sqrt(mean * (qd / (pd + qd)) / (pd + qd + 1));
      // A sample of the true law exceeds 2.2 with a chance of about 0.00012, and the fixed seed
      // gives the same verdict on each run.
      return kolmogorov(x, [&](double v) { return 0.5 * std::erfc(-(v - mean) / (sd * std::sqrt(2.0))); }) < 2.2;
    }
    case Limit::kScaledGamma: {
      for (double& v : x) v *= qd;
      // Only p = 0.5, 1 and 2 have a distribution function here. Another shape would leave F
      // empty, and calling it throws, so a new case needs its own line.
      std::function<double(double)> F;
      if (pd == 0.5) F = [](double y) { return std::erf(std::sqrt(y)); };
      if (pd == 1.0) F = [](double y) { return -std::expm1(-y); };
      if (pd == 2.0) F = [](double y) { return 1.0 - std::exp(-y) * (1.0 + y); };
      return kolmogorov(x, F) < 2.2;
    }
    case Limit::kMean:
      for (double v : x)
        if (v != double(static_cast<Real>(mean))) return false;
      return true;
  }
  return false;
}

TEST(DistBeta, ExtremeShapesReturnTheirLimitingLaws) {
  struct Case {
    double p, q;
    Limit limit;
  };
  const Case doubles[] = {
      {1e-13, 1e-13, Limit::kTwoPoints},  {1e-12, 1e-12, Limit::kTwoPoints},  {1e-10, 1e-10, Limit::kTwoPoints},
      {1e-13, 3e-13, Limit::kTwoPoints},  {1e-300, 1e-300, Limit::kTwoPoints}, {1e-320, 1e-310, Limit::kTwoPoints},
      {1e-13, 0.99, Limit::kTwoPoints},   {0.99, 1e-13, Limit::kTwoPoints},   {1e-13, 2.0, Limit::kTwoPoints},
      {1e-320, 2.0, Limit::kTwoPoints},   {1e8, 1e8, Limit::kNormal},         {1e14, 1e14, Limit::kNormal},
      {1e17, 1e17, Limit::kNormal},       {3e16, 1e17, Limit::kNormal},       {2.0, 1e17, Limit::kScaledGamma},
      {2.0, 1e13, Limit::kScaledGamma},   {0.5, 1e12, Limit::kScaledGamma},   {0.5, 1e17, Limit::kScaledGamma},
      {1.0, 1e12, Limit::kScaledGamma},   {1e200, 1e200, Limit::kMean},       {1e300, 3e300, Limit::kMean},
  };
  for (const Case& c : doubles)
    EXPECT_TRUE(rngdist::bounded([&] { return follows_limit<double>(c.p, c.q, c.limit); }, 20))
        << "double " << c.p << " " << c.q;
  // Written as doubles and narrowed at the call: 1e-45 becomes the smallest positive float, not 0,
  // and 3e38 is still finite.
  const Case floats[] = {
      {1e-40, 1e-40, Limit::kTwoPoints}, {1e-20, 1e-20, Limit::kTwoPoints}, {1e-45, 1e-45, Limit::kTwoPoints},
      {1e-40, 0.99, Limit::kTwoPoints},  {1e-40, 2.0, Limit::kTwoPoints},   {1e6, 1e6, Limit::kNormal},
      {2.0, 1e30, Limit::kScaledGamma},  {0.5, 1e8, Limit::kScaledGamma},   {1.0, 1e8, Limit::kScaledGamma},
      {1e20, 1e20, Limit::kMean},        {3e38, 3e38, Limit::kMean},        {1e30, 3e30, Limit::kMean},
  };
  for (const Case& c : floats)
    EXPECT_TRUE(rngdist::bounded([&] { return follows_limit<float>(float(c.p), float(c.q), c.limit); }, 20))
        << "float " << c.p << " " << c.q;
}

// Writes nothing and returns *nmax, so the buffer keeps the values the test placed in it and they
// are served again and again.
int32_t keep_ring(JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) { return *nmax; }

// A shape whose reciprocal is infinite (float 1e-40 beside 1) raises every
// uniform to 0, also a float uniform rounded to 1, which gave 1 times
// infinity, a NaN variate with status 0.
TEST(DistBeta, PowerOfAShapeWithAnInfiniteReciprocal) {
  // Contains both ends, 1 and 0, which an ordinary generator would seldom deliver. Eight results
  // go around the four values twice.
  std::vector<float> ring = {1.0f, 0.5f, 0.0f, 0.999f};
  JoxStream* s = nullptr;
  ASSERT_EQ(__joxsNewAbstractStream(&s, int32_t(ring.size()), ring.data(), 0.0f, 1.0f, keep_ring), 0);
  for (auto [p, q, want] : {std::tuple{1.0f, 1e-40f, 1.0f}, std::tuple{1e-40f, 1.0f, 0.0f}}) {
    std::vector<float> r(8, -7.0f);
    ASSERT_EQ(_joxsRngBeta(0, s, 8, r.data(), p, q, 0.0f, 1.0f), 0);
    for (float x : r) EXPECT_EQ(x, want) << p << " " << q;
  }
  __joxDeleteStream(&s);
}

TEST(DistBeta, ShapesThatCannotBeDrawnAreRefused) {
  Stream s(JOX_BRNG_MT19937, {61}), t(JOX_BRNG_MT19937, {61});
  // An infinite shape is refused on either side. NaN alone is not a reason for refusal, as
  // check_beta shows with status 0; the last pair is refused for its -1.
  for (auto [p, q] : {std::pair{0.0, 1.0}, {1.0, 0.0}, {-1.0, 2.0}, {2.0, -0.5}, {HUGE_VAL, 2.0}, {0.5, HUGE_VAL},
                      {-HUGE_VAL, 0.5}, {double(NAN), -1.0}}) {
    double r[2] = {5, 5};
    float f[2] = {5, 5};
    EXPECT_EQ(_joxdRngBeta(0, s, 2, r, p, q, 0.0, 1.0), -3) << p << " " << q;
    EXPECT_EQ(_joxsRngBeta(0, s, 2, f, float(p), float(q), 0.0f, 1.0f), -3) << p << " " << q;
    EXPECT_EQ(r[0], 5.0);
    EXPECT_EQ(f[0], 5.0f);
  }
  EXPECT_TRUE(rngdist::at_same_point(s, t));
  // n <= 0 draws nothing.
  double untouched = 7;
  EXPECT_EQ(_joxdRngBeta(0, s, 0, &untouched, 0.5, 0.5, 0.0, 1.0), 0);
  EXPECT_EQ(_joxdRngBeta(0, s, -4, &untouched, 2.0, 3.0, 0.0, 1.0), 0);
  EXPECT_EQ(untouched, 7);
}

}  // namespace
