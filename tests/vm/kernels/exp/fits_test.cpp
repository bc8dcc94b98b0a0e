// The polynomials the exponential and logarithm families declare, each
// evaluated with its coefficients as the kernel stores them in 160-bit
// arithmetic against the function it approximates on a dense grid of its
// declared interval: the largest error found must stay within the declared
// bound and come close to it (within a factor 0.8), so that the bound is
// neither broken nor slack. Every declared fit of these families has a case
// here, and every case names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/shared/exp/exp64_constants.h"
#include "vm/shared/log/log_constants.h"

namespace {

namespace accuracy = qor_vm::accuracy;

using fitcheck::Big;
using fitcheck::Term;

// The function a polynomial approximates, of its variable x.
enum class Target {
  // exact() applies the scale after the exponential, so at x = 0 the target equals the scale
  // itself.
  kExp,      // scale e^x
  // Reads neither scale nor divisor. A fit to this target has no constant term, since the function
  // is 0 at x = 0.
  kExpm1,    // e^x - 1
  // The divisor acts on x before the power is taken and the scale on the result: x = 64 with
  // divisor 64 gives twice the scale.
  kExp2,     // scale 2^(x / divisor)
  kLog1p,    // ln(1 + x)
  // Reads the divisor but not the scale. With the default divisor of 1 this is plain log10(1 + x).
  kLog10_1p  // log10(1 + x / divisor)
};

// One row of the check: the family and fit name say which declaration is meant, the terms give the
// polynomial, and the target with its two parameters gives the function it is held against.
struct Case {
  const accuracy::Family* family;
  const char* fit;
  // A power may occur more than once. Some kernels split the linear coefficient into two stored
  // parts, and listing both keeps each part exact, where adding them in double first would round
  // the sum.
  std::vector<Term> terms;  // the polynomial: sum of c x^power
  Target target;
  // Both default to 1, so a row names them only where its fit works on a scaled variable or
  // result. As they are positional, a row that needs only a divisor still has to write the scale
  // of 1 before it.
  double scale = 1, divisor = 1;
};

// Writes the reference value for x into out, rounded to the precision out was set up with, and
// leaves x unchanged. t is scratch for the targets that need an intermediate value.
void exact(mpfr_ptr out, mpfr_srcptr x, const Case& c) {
  Big t;
  switch (c.target) {
    case Target::kExp:
      mpfr_exp(out, x, MPFR_RNDN);
      mpfr_mul_d(out, out, c.scale, MPFR_RNDN);
      break;
    case Target::kExpm1:
      // Computed directly rather than as e^x less 1, which would cancel leading digits for small
      // x, just where a relative error needs them.
      mpfr_expm1(out, x, MPFR_RNDN);
      break;
    case Target::kExp2:
      mpfr_div_d(t.v, x, c.divisor, MPFR_RNDN);
      mpfr_exp2(out, t.v, MPFR_RNDN);
      mpfr_mul_d(out, out, c.scale, MPFR_RNDN);
      break;
    case Target::kLog1p:
      mpfr_log1p(out, x, MPFR_RNDN);
      break;
    case Target::kLog10_1p:
      mpfr_div_d(t.v, x, c.divisor, MPFR_RNDN);
      mpfr_log1p(out, t.v, MPFR_RNDN);
      // t is free once out holds ln(1 + x / divisor), so it is reused for ln 10 in the change of
      // base. Moving this above the log1p call would overwrite its argument.
      mpfr_log_ui(t.v, 10, MPFR_RNDN);
      mpfr_div(out, out, t.v, MPFR_RNDN);
      break;
  }
}

// The kernels' coefficients, as their constants records give them (the
// shared records' through their headers).
std::vector<Case> cases() {
  namespace se = qor_vm::shared_exp;
  namespace sl = qor_vm::shared_log;
  // Coefficients read through these records follow any change to the shared header. Those written
  // as literals below have to be changed by hand together with the kernel's constants.
  const auto& e = se::kExp64;
  const auto& l = sl::kLog;
  // The shared logarithm's vector set (dLn and dLog1p declare it) and scalar
  // set (dLn, dLog1p and sLn).
  const std::vector<Term> log_vector = {
      {1, l.vector[0]}, {2, l.vector[1]}, {3, l.vector[2]}, {4, l.vector[3]}, {5, l.vector[4]}};
  // Entry i of the record belongs to power i + 1. There is no power 0, because ln(1 + d) is 0 at d
  // = 0.
  const std::vector<Term> log_scalar = {{1, l.scalar[0]}, {2, l.scalar[1]}, {3, l.scalar[2]}, {4, l.scalar[3]},
                                        {5, l.scalar[4]}, {6, l.scalar[5]}, {7, l.scalar[6]}, {8, l.scalar[7]}};
  std::vector<Case> out;
  // Double exponential.
  out.push_back({&accuracy::dExp, "vector: e^r - 1",
                 {{1, e.vector[0]}, {2, e.vector[1]}, {3, e.vector[2]}, {4, e.vector[3]}, {5, e.vector[4]}},
                 Target::kExpm1});
  // Has one power more than the vector set and its own coefficients, so neither row covers the
  // other.
  out.push_back({&accuracy::dExp, "scalar: e^r - 1",
                 {{1, e.scalar[0]}, {2, e.scalar[1]}, {3, e.scalar[2]}, {4, e.scalar[3]}, {5, e.scalar[4]},
                  {6, e.scalar[5]}},
                 Target::kExpm1});
  // The polynomial is scaled so that its cubic coefficient is exactly 1, which makes it about 6
  // e^r = 6 + 6r + 3r^2 + r^3. The scale repeats the constant term so that both sides agree at r =
  // 0. The constant and linear coefficients differ in their last digit and are listed separately.
  out.push_back({&accuracy::dExp, "la: b0 e^r on r",
                 {{0, 5.999999973728264}, {1, 5.999999973728265}, {2, 3.0000000172366073}, {3, 1}},
                 Target::kExp, 5.999999973728264});
  // Scaled so that the square has coefficient 1, with s counted in 64ths of a power of two. The
  // linear term shows the match: 184.666 / 17050.606 is about 0.01083, which is ln(2) / 64.
  out.push_back({&accuracy::dExp, "ep: d0 2^(s/64) on s", {{0, 17050.60594303826}, {1, 184.66598058764086}, {2, 1}},
                 Target::kExp2, 17050.60594303826, 64});
  // Double e^x - 1.
  out.push_back({&accuracy::dExpm1, "ep: e^r - 1 on r", {{1, 1}, {2, 0.4999999999999767}, {3, 0.166666666666658}},
                 Target::kExpm1});
  // The first three coefficients are those of the ep row above; powers 4 and 5 extend them.
  out.push_back({&accuracy::dExpm1, "ha: e^r - 1 on r",
                 {{1, 1},
                  {2, 0.4999999999999767},
                  {3, 0.166666666666658},
                  {4, 0.04166667939432669},
                  {5, 0.008333335878830547}},
                 Target::kExpm1});
  // Double natural logarithm.
  out.push_back({&accuracy::dLn, "vector: ln(1 + r)",
                 log_vector,
                 Target::kLog1p});
  out.push_back({&accuracy::dLn, "scalar: ln(1 + d)",
                 log_scalar,
                 Target::kLog1p});
  // With the series cut after the square, the error is about r^3 / 3: r = 2^-10 leaves near
  // 3.1e-10.
  out.push_back({&accuracy::dLn, "ep: ln(1 + r) on r", {{1, 1}, {2, -0.5}}, Target::kLog1p});
  // The coefficients lie slightly off the series values -1/2, 1/3, -1/4 and 1/5. Replacing them
  // with those fractions would test a different polynomial.
  out.push_back({&accuracy::dLn, "ha: ln(1 + r) on r",
                 {{1, 1},
                  {2, -0.49999999999995254},
                  {3, 0.3333333333332741},
                  {4, -0.2500001988694339},
                  {5, 0.2000001934420511}},
                 Target::kLog1p});
  // Double base-10 logarithm.
  out.push_back({&accuracy::dLog10, "ep: log10(1 + r) on r", {{1, 0.4342944819032518}, {2, -0.2171472409516259}},
                 Target::kLog10_1p});
  // The linear coefficient is split in two: 1 + 0.0016161 = 1.0016161, which is log10(e) /
  // 0.43359375. The target divides w by the same 0.43359375, so the slopes at 0 agree.
  out.push_back({&accuracy::dLog10, "ha: log10(1 + w/a0) on w",
                 {{1, 1},
                  {1, 0.0016161024074997105},
                  {2, -1.1550167667400704},
                  {3, 1.7758816353479039},
                  {4, -3.0717977023883023},
                  {5, 5.667606256268926}},
                 Target::kLog10_1p, 1, 0.43359375});
  out.push_back({&accuracy::dLog10, "la: log10(1 + r) on r",
                 {{1, 0.4342944819032518},
                  {2, -0.21714724095157728},
                  {3, 0.14476482730097556},
                  {4, -0.10857375315018218},
                  {5, 0.08685905559081095}},
                 Target::kLog10_1p});
  // The same split and divisor as the ha row, but carried to power 8. The shared powers differ in
  // their last digits, so the two rows cannot use one list.
  out.push_back({&accuracy::dLog10, "scalar: log10(1 + w/a0) on w",
                 {{1, 1},
                  {1, 0.0016161024074997103},
                  {2, -1.1550167667401798},
                  {3, 1.7758816353485936},
                  {4, -3.0717952611199135},
                  {5, 5.667600559012126},
                  {6, -10.89268808217976},
                  {7, 21.537397485614264},
                  {8, -43.39945393331915}},
                 Target::kLog10_1p, 1, 0.43359375});
  // Double log(1 + x): the shared vector set whole (low and high accuracy),
  // its first two terms (enhanced performance), and the shared scalar set.
  out.push_back({&accuracy::dLog1p, "vector: ln(1 + r)",
                 log_vector,
                 Target::kLog1p});
  out.push_back({&accuracy::dLog1p, "scalar: ln(1 + d)",
                 log_scalar,
                 Target::kLog1p});
  // The linear coefficient is a literal 1; powers 2 and 3 come from entries 1 and 2 of the shared
  // vector set.
  out.push_back({&accuracy::dLog1p, "ep: ln(1 + r) on r", {{1, 1}, {2, l.vector[1]}, {3, l.vector[2]}},
                 Target::kLog1p});
  // Float exponential.
  out.push_back({&accuracy::sExp, "ep: 2^f on f",
                 {{0, 1}, {1, 0.6931782960891724f}, {2, 0.2420288622379303f}, {3, 0.055504005402326584f}},
                 Target::kExp2});
  // The f suffix matters: it rounds each literal to float first, so the check sees the value a
  // float constant holds and not the nearest double.
  out.push_back({&accuracy::sExp, "la: e^r on r",
                 {{0, 1},
                  {1, 0.9999998807907104f},
                  {2, 0.4999939203262329f},
                  {3, 0.16667431592941284f},
                  {4, 0.041873522102832794f},
                  {5, 0.008291719481348991f}},
                 Target::kExp});
  // The constant term is 1 + 2^-23, the next float above 1, so at r = 0 this polynomial is already
  // 1.2e-7 away from e^0.
  out.push_back({&accuracy::sExp, "scalar: e^r on r",
                 {{0, 1.0000001192092896f},
                  {1, 1.0000001192092896f},
                  {2, 0.49998870491981506f},
                  {3, 0.166663259267807f},
                  {4, 0.041917525231838226f},
                  {5, 0.008381112478673458f}},
                 Target::kExp});
  out.push_back({&accuracy::sExp, "ha: e^r on r", {{0, 1}, {1, 1}, {2, 0.5}}, Target::kExp});
  // These coefficients are doubles, without the f suffix, unlike the other sExp rows. The linear
  // one is close to ln 2 because the target is 2^f.
  out.push_back({&accuracy::sExp, "ha subnormal: 2^f on f",
                 {{0, 1.0000000005541663},
                  {1, 0.6931472057372665},
                  {2, 0.24022646890634758},
                  {3, 0.05550328776967639},
                  {4, 0.009618488957047724},
                  {5, 0.0013399931218481776},
                  {6, 0.00015345812020122585}},
                 Target::kExp2});
  // Float e^x - 1.
  out.push_back({&accuracy::sExpm1, "scalar: e^r - 1",
                 {{1, e.scalar[0]}, {2, e.scalar[1]}, {3, e.scalar[2]}, {4, e.scalar[3]}, {5, e.scalar[4]},
                  {6, e.scalar[5]}},
                 Target::kExpm1});
  out.push_back({&accuracy::sExpm1, "ep: e^r - 1 on r", {{1, 1}, {2, 0.5000008940696716f}}, Target::kExpm1});
  out.push_back({&accuracy::sExpm1, "ha: e^r - 1 on r", {{1, 1}, {2, 0.5000008940696716f}, {3, 0.16666696965694427f}},
                 Target::kExpm1});
  // The same six coefficients as the sExp scalar row. The target is e^r, not e^r - 1, which is why
  // a constant term near 1 appears in this family.
  out.push_back({&accuracy::sExpm1, "ep beyond the vector range: e^r on r",
                 {{0, 1.0000001192092896f},
                  {1, 1.0000001192092896f},
                  {2, 0.49998870491981506f},
                  {3, 0.166663259267807f},
                  {4, 0.041917525231838226f},
                  {5, 0.008381112478673458f}},
                 Target::kExp});
  // Float natural logarithm.
  out.push_back({&accuracy::sLn, "scalar: ln(1 + d)",
                 log_scalar,
                 Target::kLog1p});
  out.push_back({&accuracy::sLn, "ep: ln(1 + r) on r",
                 {{1, 1}, {2, -0.5f}, {3, 0.35284567f}, {4, -0.26784694f}}, Target::kLog1p});
  out.push_back({&accuracy::sLn, "la: ln(1 + r) on r",
                 {{1, 1},
                  {2, -0.5f},
                  {3, 0.33336565f},
                  {4, -0.25004664f},
                  {5, 0.19822504f},
                  {6, -0.16462457f},
                  {7, 0.16964881f},
                  {8, -0.15177205f}},
                 Target::kLog1p});
  out.push_back({&accuracy::sLn, "ha: ln(1 + r) on r",
                 {{1, 1},
                  {2, -0.5f},
                  {3, 0.33333215f},
                  {4, -0.24999797f},
                  {5, 0.20010406f},
                  {6, -0.16680488f},
                  {7, 0.1400587f},
                  {8, -0.12184261f},
                  {9, 0.13984437f},
                  {10, -0.12891686f}},
                 Target::kLog1p});
  // Float base-10 logarithm.
  out.push_back({&accuracy::sLog10, "ep: log10(1 + r) on r",
                 {{1, 0.43430083990097046f},
                  {2, -0.21683171391487122f},
                  {3, 0.14403435587882996f},
                  {4, -0.11959350854158401f},
                  {5, 0.10046606510877609f}},
                 Target::kLog10_1p});
  out.push_back({&accuracy::sLog10, "la: log10(1 + r) on r",
                 {{1, 0.4342944920063019f},
                  {2, -0.21714694797992706f},
                  {3, 0.1447635442018509f},
                  {4, -0.10860848426818848f},
                  {5, 0.08693616092205048f},
                  {6, -0.07127981632947922f},
                  {7, 0.06038197502493858f},
                  {8, -0.06689538806676865f},
                  {9, 0.06269016861915588f}},
                 Target::kLog10_1p});
  out.push_back({&accuracy::sLog10, "ha: log10(1 + w/a0) on w",
                 {{1, 1}, {1, 0.00161610241048038f}, {2, -1.1550259590148926f}, {3, 1.7759097814559937f}},
                 Target::kLog10_1p, 1, 0.43359375});
  // Here the linear parts nearly cancel: 1 - 0.99609375 = 0.00390625 = 2^-8, close to log10(e) /
  // 111.1796875. The large divisor also explains why the coefficients shrink by about a hundred
  // from one power to the next.
  out.push_back({&accuracy::sLog10, "scalar: log10(1 + w/a0s) on w",
                 {{1, 1},
                  {1, -0.99609375f},
                  {2, -1.7567235772730783e-05f},
                  {3, 1.0533840111293102e-07f},
                  {4, -7.105956378872236e-10f},
                  {5, 5.1131325735920274e-12f},
                  {6, -3.8324849343336284e-14f},
                  {7, 2.9552632775589757e-16f},
                  {8, -2.3224415050503274e-18f}},
                 Target::kLog10_1p, 1, 111.1796875});
  // Float log(1 + x).
  out.push_back({&accuracy::sLog1p, "ep: ln(1 + r) on r",
                 {{1, 1}, {2, -0.5f}, {3, 0.33289623f}, {4, -0.2674026f}, {5, 0.21988373f}}, Target::kLog1p});
  out.push_back({&accuracy::sLog1p, "la: ln(1 + r) on r",
                 {{1, 1},
                  {2, -0.5f},
                  {3, 0.33333266f},
                  {4, -0.25004238f},
                  {5, 0.2000792f},
                  {6, -0.16472326f},
                  {7, 0.14042309f},
                  {8, -0.1512218f},
                  {9, 0.13820238f}},
                 Target::kLog1p});
  out.push_back({&accuracy::sLog1p, "ha: ln(1 + r) on r", {{1, 1}, {2, -0.5000032f}, {3, 0.33333758f}},
                 Target::kLog1p});
  // A float set of its own, not the shared scalar set that the sLn row uses. Up to power 6 the
  // coefficients are the series values rounded to float; the last two move off 1/7 and -1/8.
  out.push_back({&accuracy::sLog1p, "scalar: ln(1 + d) on d",
                 {{1, 1},
                  {2, -0.5f},
                  {3, 0.33333334f},
                  {4, -0.25f},
                  {5, 0.2f},
                  {6, -0.16666667f},
                  {7, 0.14287569f},
                  {8, -0.12502146f}},
                 Target::kLog1p});
  return out;
}

// The completeness test is given just this list and the cases, so a new family has to be added
// here as well as in cases().
const accuracy::Family* const kFamilies[] = {&accuracy::dExp, &accuracy::dExpm1, &accuracy::dLn,   &accuracy::dLog10,
                                             &accuracy::dLog1p, &accuracy::sExp, &accuracy::sExpm1, &accuracy::sLn,
                                             &accuracy::sLog10, &accuracy::sLog1p};

// The loop keeps the temporary vector alive, so the lambda may hold c by reference. The lambda
// binds the row to exact(), leaving a function of x alone for the checker to call.
TEST(ExpLogFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases())
    fitcheck::expect_fit_holds(*c.family, c.fit, std::nullopt, c.terms,
                               [&](mpfr_ptr out, mpfr_srcptr x) { exact(out, x, c); });
}

// No declared fit goes unchecked: each has its case above.
TEST(ExpLogFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFamilies, cases()); }

}  // namespace
