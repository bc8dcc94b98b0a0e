// The scalar sine, cosine and tangent routines that the kernels hand their
// special elements to: special values as data, their reports (names,
// indices, arrays), the tangent's anchors, and the error against MPFR on
// both sides of every switch.
#include <cfloat>

#include "tests/support/error_measure.h"
#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/shared/sincos/trig.h"

namespace {

using namespace trigtest;

// Each routine is wrapped so that one argument goes in and what the routine wrote comes out, which
// lets the same loops test routines with different signatures. For sine and cosine the wrappers
// sit in a table whose flags decide what each test expects; the tangent routines go through two
// small helpers instead. Indexed routines get their element inside a longer array, and the
// elements around it must keep their sentinel values. Where reports matter, a recording is opened
// before the call and read while it is still in scope. Special values are compared as bit
// patterns, accuracy in ulps against MPFR.
constexpr double kInf = INFINITY;
// The nonzero payloads let a test see that a NaN result carries the argument's own bits and is not
// a freshly made default NaN.
const double kQuietNaN = dbits(0x7FF8000000000123ull);
const double kSignallingNaN = dbits(0x7FF0000000000456ull);

// ---- Sine and cosine -------------------------------------------------------------------------
// Every routine as (x) -> (sin, cos, status, reports), the missing output NaN.
struct SinCosResult {
  double s = NAN, c = NAN;
  // Stays 0 when a wrapper has no status to store, as for zCIS_HA.
  int32_t status = 0;
  std::vector<FullReport> reports;
};

// The flags steer the tests: has_sin and has_cos say which results may be read, reports whether an
// infinity must produce a report, and special_only that finite arguments leave the outputs alone.
// The sCos_HA row, for example, reads as float, no sine, cosine, reports, full range.
struct SinCosRoutine {
  const char* name;  // also the report name of the indexed routines
  bool is_float, has_sin, has_cos, reports;
  bool special_only;  // writes results only for infinities and NaNs
  // Takes a double even for float routines; their wrappers narrow it, so a test that needs the
  // exact argument must narrow it the same way first.
  SinCosResult (*call)(double x);
};

// The indexed routines run on element 2 of four, the others untouched.
template <typename T, typename Fn>
SinCosResult indexed(double x, Fn fn) {
  SinCosResult out;
  // Declared before the call so that it is active while the routine runs; status and reports are
  // collected before it goes out of scope.
  FullRecording rec;
  T a[4] = {T(1), T(2), static_cast<T>(x), T(4)};
  // No sine or cosine can be -5 or -6, so an element that was written by mistake cannot look
  // untouched. The two arrays use different values to tell them apart.
  T r1[4] = {T(-5), T(-5), T(-5), T(-5)}, r2[4] = {T(-6), T(-6), T(-6), T(-6)};
  fn(a, r1, r2);
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(r1[i], T(-5));
    EXPECT_EQ(r2[i], T(-6));
  }
  // A one-result routine leaves the other array alone, so its field holds the sentinel here:
  // sSin_HA gives c = -6. Callers must check has_sin and has_cos before they use a field.
  out.s = r1[2];
  out.c = r2[2];
  out.status = rec.status();
  out.reports = full_reports();
  return out;
}

// The name is more than a label: it is compared with the name in the report, and the tests pick
// out zCIS_HA, dSin_EP and dCos_EP by it, so renaming a row changes what is checked.
const SinCosRoutine kSinCosRoutines[] = {
    {"sSin_HA", true, true, false, true, false,
     [](double x) {
       return indexed<float>(x, [](float* a, float* r1, float*) {
         // The index 2 must match the position where the helper puts x and reads the result; the
         // InfinitiesAndNaNs test expects the same index in the report.
         qor_zam_kernel_sSin_HA_callout(2, a, r1);
       });
     }},
    {"sCos_HA", true, false, true, true, false,
     [](double x) {
       return indexed<float>(x, [](float* a, float*, float* r2) {
         qor_zam_kernel_sCos_HA_callout(2, a, r2);
       });
     }},
    {"sSinCos_LA", true, true, true, true, false,
     [](double x) {
       return indexed<float>(x, [](float* a, float* r1, float* r2) {
         qor_zam_kernel_sSinCos_LA_callout(2, a, r1, r2);
       });
     }},
    {"dSinCos_HA", false, true, true, true, false,
     [](double x) {
       return indexed<double>(x, [](double* a, double* r1, double* r2) {
         qor_zam_kernel_dSinCos_HA_callout(2, a, r1, r2);
       });
     }},
    {"zCIS_HA", false, true, true, false, false,
     [](double x) {
       SinCosResult out;
       FullRecording rec;
       // The argument is element 1 of two, so a routine that ignored its index would overwrite
       // r[0], which must stay at -5.
       double a[2] = {1.0, x};
       ComplexDouble r[2] = {{-5, -5}, {-5, -5}};
       qor_zam_kernel_zCIS_HA_callout(1, a, r);
       EXPECT_EQ(r[0].re, -5.0);
       // The sine is the imaginary part and the cosine the real part, so the fields are filled
       // crosswise.
       out.s = r[1].im;
       out.c = r[1].re;
       out.reports = full_reports();
       return out;
     }},
    {"dSin_EP", false, true, false, false, false,
     [](double x) {
       SinCosResult out;
       out.status = qor_zam_kernel_dSin_EP_callout(&x, &out.s);
       return out;
     }},
    {"dCos_EP", false, false, true, false, false,
     [](double x) {
       SinCosResult out;
       out.status = qor_zam_kernel_dCos_EP_callout(&x, &out.c);
       return out;
     }},
    {"dSinCos_EP", false, true, true, false, false,
     [](double x) {
       SinCosResult out;
       out.status = qor_zam_kernel_dSinCos_EP_callout(&x, &out.s, &out.c);
       return out;
     }},
    {"dSin_LA", false, true, false, false, true,
     [](double x) {
       SinCosResult out;
       // Replaces the NaN default by a value no sine can take. ZerosAndTiny looks for this -5 to
       // prove that nothing was written, which a NaN could not show by an equality test.
       out.s = -5.0;
       out.status = qor_zam_kernel_dSin_LA_callout(&x, &out.s);
       return out;
     }},
    {"dSin_HA", false, true, false, false, true,
     [](double x) {
       SinCosResult out;
       out.s = -5.0;
       out.status = qor_zam_kernel_dSin_HA_callout(&x, &out.s);
       return out;
     }},
    {"dCos_LA", false, false, true, false, true,
     [](double x) {
       SinCosResult out;
       out.c = -5.0;
       out.status = qor_zam_kernel_dCos_LA_callout(&x, &out.c);
       return out;
     }},
    {"dSinCos_LA", false, true, true, false, true,
     [](double x) {
       SinCosResult out;
       out.s = out.c = -5.0;
       out.status = qor_zam_kernel_dSinCos_LA_callout(&x, &out.s, &out.c);
       return out;
     }},
    {"sCos_LA", true, false, true, false, true,
     [](double x) {
       SinCosResult out;
       const auto fx = static_cast<float>(x);
       float y = -5.0f;
       out.status = qor_zam_kernel_sCos_LA_callout(&fx, &y);
       out.c = y;
       return out;
     }},
    {"sSinCos_EP", true, true, true, false, true,
     [](double x) {
       SinCosResult out;
       const auto fx = static_cast<float>(x);
       float s = -5.0f, c = -5.0f;
       out.status = qor_zam_kernel_sSinCos_EP_callout(&fx, &s, &c);
       out.s = s;
       out.c = c;
       return out;
     }},
};

// Infinities and NaNs as data: the results' bit patterns and the status.
TEST(TrigScalar, InfinitiesAndNaNs) {
  for (const SinCosRoutine& rt : kSinCosRoutines) {
    // The negated quiet NaN checks that the sign bit survives along with the payload.
    for (double x : {kInf, -kInf, kQuietNaN, kSignallingNaN, -kQuietNaN}) {
      const bool infinite = std::isinf(x);
      const SinCosResult out = rt.call(x);
      const std::string what = std::string(rt.name) + " x=" + std::to_string(x);
      for (int k = 0; k < 2; ++k) {
        // Pass 0 looks at the sine, pass 1 at the cosine; a result the routine does not have is
        // skipped because its field holds only a filler.
        if (!(k == 0 ? rt.has_sin : rt.has_cos)) continue;
        const double v = k == 0 ? out.s : out.c;
        if (rt.is_float) {
          const uint32_t b = bits(static_cast<float>(v));
          // Infinities: the default NaN; NaNs: the argument made quiet.
          const uint32_t want =
              infinite ? 0xFFC00000u : (bits(static_cast<float>(x)) | 0x00400000u);
          EXPECT_EQ(b, want) << what;
        } else if (infinite) {
          EXPECT_EQ(bits(v), 0xFFF8000000000000ull) << what;  // x - x or x * 0
        } else {
          // Only the quiet bit may change: 0x7FF0000000000456 must come back as
          // 0x7FF8000000000456, while a NaN that is already quiet returns unchanged.
          EXPECT_EQ(bits(v), bits(x) | 0x0008000000000000ull) << what;  // x - x or x * x
        }
      }
      if (rt.reports) {
        // An infinity gives exactly one report, a NaN none. This has to be an ASSERT because the
        // first report is read next.
        ASSERT_EQ(out.reports.size(), infinite ? 1u : 0u) << what;
        if (infinite) {
          const FullReport& rep = out.reports[0];
          EXPECT_EQ(rep.status, ZAM_STATUS_ERRDOM) << what;
          EXPECT_EQ(rep.index, 2) << what;
          EXPECT_EQ(rep.name, rt.name) << what;
          EXPECT_EQ(rep.arg1, x) << what << ": the argument array";
          EXPECT_EQ(rep.arg2, x) << what << ": passed twice";
          EXPECT_TRUE(std::isnan(rep.res1) && std::isnan(rep.res2)) << what;
          EXPECT_EQ(out.status, ZAM_STATUS_ERRDOM) << what;
        }
      } else {
        EXPECT_TRUE(out.reports.empty()) << what;
        // The wrapper of zCIS_HA never stores a status, so its 0 would not match the domain error
        // expected for an infinity.
        if (std::string(rt.name) != "zCIS_HA") {
          EXPECT_EQ(out.status, infinite ? ZAM_STATUS_ERRDOM : 0) << what;
        }
      }
    }
  }
}

// Zeros and tiny arguments: the sine is x itself (the sign of a zero kept),
// the cosine 1; a special-value routine writes nothing for finite x.
TEST(TrigScalar, ZerosAndTiny) {
  const double tiny = 0x1p-253, edge = 0x1p-252;
  for (const SinCosRoutine& rt : kSinCosRoutines) {
    for (double x : {0.0, -0.0, tiny, -tiny, edge, -edge, 4.9406564584124654e-324}) {
      // The nonzero values here are far below the smallest float subnormal, 2^-149, and would
      // narrow to zero, so the sine could not equal x. Both zeros still pass, since -0.0 compares
      // equal to 0.0.
      if (rt.is_float && x != 0.0) continue;
      const SinCosResult out = rt.call(x);
      const std::string what = std::string(rt.name) + " x=" + std::to_string(x);
      EXPECT_EQ(out.status, 0) << what;
      EXPECT_TRUE(out.reports.empty()) << what;
      if (rt.special_only) {
        if (rt.has_sin) {
          EXPECT_EQ(out.s, -5.0) << what;
        }
        if (rt.has_cos) {
          EXPECT_EQ(out.c, -5.0) << what;
        }
        continue;
      }
      if (rt.has_sin) {
        // Compared as bits because -0.0 == 0.0 holds by value and would hide a lost sign.
        EXPECT_EQ(bits(out.s), bits(x)) << what;
      }
      if (rt.has_cos) {
        EXPECT_EQ(out.c, 1.0) << what;
      }
    }
  }
}

// Error against MPFR on both sides of every switch: the tiny bound, 2^17
// (from here the reduction modulo pi/2), 2^30 (from here the enhanced-
// performance routines keep both remainder parts), and a wide spread.
TEST(TrigScalar, SinCosAccuracy) {
  std::vector<double> xs;
  for (double p : {0x1p-252, 0x1p17, 0x1p30, 12800.0, 1.5707963267948966, 3.141592653589793}) {
    around(xs, p, 60);
    around(xs, -p, 60);
  }
  // A fixed seed gives the same arguments on each run, so a reported worst case can be reproduced.
  std::mt19937_64 rng(51);
  const std::vector<double> wide = log_uniform<double>(rng, -30, 1023, 3000, true);
  xs.insert(xs.end(), wide.begin(), wide.end());
  const std::vector<double> small = uniform<double>(rng, -0x1p17, 0x1p17, 3000);
  xs.insert(xs.end(), small.begin(), small.end());
  for (const SinCosRoutine& rt : kSinCosRoutines) {
    if (rt.special_only) continue;
    double worst = 0, at = 0;
    for (double x : xs) {
      // The reference must be taken at the float the routine really receives; otherwise the
      // rounding of the argument would be counted as an error of the routine.
      const double xe = rt.is_float ? static_cast<double>(static_cast<float>(x)) : x;
      const SinCosResult out = rt.call(xe);
      double e = 0;
      if (rt.is_float) {
        const auto xf = static_cast<float>(xe);
        if (rt.has_sin)
          e = qor_test::max_error(e, qor_test::ulp_error_unary(static_cast<float>(out.s), xf, mpfr_sin));
        if (rt.has_cos)
          e = qor_test::max_error(e, qor_test::ulp_error_unary(static_cast<float>(out.c), xf, mpfr_cos));
      } else {
        if (rt.has_sin) e = qor_test::max_error(e, qor_test::ulp_error_unary(out.s, xe, mpfr_sin));
        if (rt.has_cos) e = qor_test::max_error(e, qor_test::ulp_error_unary(out.c, xe, mpfr_cos));
      }
      if (e > worst) {
        worst = e;
        at = xe;
      }
    }
    // Printed before the check, so the measured maximum is visible even when the bound holds.
    std::printf("%-11s max %.3f ulp at %.17g\n", rt.name, worst, at);
    // The float routines round a double result once; the double routines
    // keep the errors of their two leading sums, except the one-result
    // enhanced-performance routines, which sum without error terms.
    const std::string name = rt.name;
    // Rounding to float alone can cost 0.5 ulp, which leaves 0.0005 for the double computation.
    // The 2.5 applies to the two named routines only; dSinCos_EP falls through to 1.0 with
    // dSinCos_HA and zCIS_HA.
    const double bound = rt.is_float ? 0.5005 : name == "dSin_EP" || name == "dCos_EP" ? 2.5 : 1.0;
    EXPECT_LE(worst, bound) << rt.name << " at " << at;
  }
}

// ---- Tangent -----------------------------------------------------------------------------------
double dtan(void (*fn)(int32_t, const double*, double*), double x) {
  // The routine gets index 1 of three elements. The tangents of the neighbours 1 and 3 are about
  // 1.557 and -0.143, so writing either of them would disturb its -5.
  double a[3] = {1.0, x, 3.0}, r[3] = {-5.0, -5.0, -5.0};
  fn(1, a, r);
  EXPECT_EQ(r[0], -5.0);
  EXPECT_EQ(r[2], -5.0);
  return r[1];
}
// The float twin of dtan, with the same layout and index; the argument is passed as a float so
// that NaN patterns need no conversion from double.
float stan(void (*fn)(int32_t, const float*, float*), float x) {
  float a[3] = {1.0f, x, 3.0f}, r[3] = {-5.0f, -5.0f, -5.0f};
  fn(1, a, r);
  EXPECT_EQ(r[0], -5.0f);
  EXPECT_EQ(r[2], -5.0f);
  return r[1];
}

// The expected value is matched bit for bit, so it must be written with enough digits to give
// exactly one double.
struct TanAnchor {
  double x, expected;
  const char* why;
};

TEST(TrigScalar, TangentAnchors) {
  const TanAnchor anchors[] = {
      {0.0, 0.0, "the same zero"},
      {-0.0, -0.0, ""},
      {1e-300, 1e-300, "through the 2^55 scaling"},
      {4.9406564584124654e-324, 4.9406564584124654e-324, "the smallest subnormal"},
      {-4.9406564584124654e-324, -4.9406564584124654e-324, ""},
      {1.5707963267948966, 1.633123935319537e16, "the double nearest pi/2"},
      {-1.5707963267948966, -1.633123935319537e16, ""},
      {2.0, -2.185039863261519, "a pole row"},
      {12799.999, 2.2376726386141854, "below the large reduction"},
      {1e22, -1.6287782256068988, "through the large reduction"},
  };
  // Both accuracy variants must return the identical double for each anchor, not merely one within
  // their error bound.
  for (auto fn : {qor_zam_kernel_dTan_HA_callout, qor_zam_kernel_dTan_LA_callout}) {
    for (const TanAnchor& c : anchors) {
      FullRecording rec;
      EXPECT_EQ(bits(dtan(fn, c.x)), bits(c.expected)) << c.x << " " << c.why;
      EXPECT_TRUE(full_reports().empty());
    }
  }
  for (auto fn : {qor_zam_kernel_sTan_HA_callout, qor_zam_kernel_sTan_LA_callout}) {
    FullRecording rec;
    EXPECT_EQ(bits(stan(fn, 0.0f)), 0u);
    EXPECT_EQ(bits(stan(fn, -0.0f)), 0x80000000u);
    EXPECT_EQ(stan(fn, 2.0f), -2.18503976f);
    EXPECT_TRUE(full_reports().empty());
  }
}

TEST(TrigScalar, TangentSpecials) {
  const struct {
    void (*fn)(int32_t, const double*, double*);
    const char* name;
  } doubles[] = {{qor_zam_kernel_dTan_HA_callout, "dTan_HA"},
                 {qor_zam_kernel_dTan_LA_callout, "dTan_LA"}};
  for (const auto& d : doubles) {
    for (double x : {kInf, -kInf, kQuietNaN, kSignallingNaN}) {
      // A new recording for each argument, so the count of one below belongs to this call alone.
      FullRecording rec;
      const double y = dtan(d.fn, x);
      if (std::isinf(x)) {
        EXPECT_EQ(bits(y), 0xFFF8000000000000ull);
        ASSERT_EQ(full_reports().size(), 1u);
        EXPECT_EQ(full_reports()[0].name, d.name);
        // This is the position at which dtan places x; the two have to change together.
        EXPECT_EQ(full_reports()[0].index, 1);
        EXPECT_EQ(full_reports()[0].arg1, x);
        EXPECT_TRUE(std::isnan(full_reports()[0].res1));
      } else {
        EXPECT_EQ(bits(y), bits(x) | 0x0008000000000000ull);
        EXPECT_TRUE(full_reports().empty());
      }
    }
  }
  const struct {
    void (*fn)(int32_t, const float*, float*);
    const char* name;
  } floats[] = {{qor_zam_kernel_sTan_HA_callout, "sTan_HA"},
                {qor_zam_kernel_sTan_LA_callout, "sTan_LA"}};
  for (const auto& f : floats) {
    // Given as bit patterns because converting a signalling NaN from double to float would already
    // make it quiet.
    for (uint32_t x : {0x7F800000u, 0xFF800000u, 0x7FC00123u, 0x7F800123u}) {
      FullRecording rec;
      const float y = stan(f.fn, fbits(x));
      // Masking off the sign lets one comparison match both infinities: 0xFF800000 becomes
      // 0x7F800000.
      if ((x & 0x7FFFFFFFu) == 0x7F800000u) {
        EXPECT_EQ(bits(y), 0xFFC00000u);
        ASSERT_EQ(full_reports().size(), 1u);
        EXPECT_EQ(full_reports()[0].name, f.name);
        EXPECT_EQ(full_reports()[0].index, 1);
      } else {
        // The signalling 0x7F800123 must return as 0x7FC00123; the quiet 0x7FC00123 already has
        // the bit and stays as it is.
        EXPECT_EQ(bits(y), x | 0x00400000u);
        EXPECT_TRUE(full_reports().empty());
      }
    }
  }
}

// Within an ulp on both sides of 12800 (the large reduction), near the
// poles and over the whole range.
TEST(TrigScalar, TangentAccuracy) {
  std::vector<double> xs;
  for (double p : {12800.0, 1.5707963267948966, 4.71238898038469, 0x1p-252, 0x1p30}) {
    around(xs, p, 80);
    around(xs, -p, 80);
  }
  std::mt19937_64 rng(52);
  const std::vector<double> wide = log_uniform<double>(rng, -40, 1023, 4000, true);
  xs.insert(xs.end(), wide.begin(), wide.end());
  const std::vector<double> mid = uniform<double>(rng, -12800.0, 12800.0, 4000);
  xs.insert(xs.end(), mid.begin(), mid.end());
  double worst = 0, at = 0, fworst = 0, fat = 0;
  for (double x : xs) {
    // Only the HA routines are measured here; the LA ones are held to the anchors and the special
    // values.
    const double e =
        qor_test::ulp_error_unary(dtan(qor_zam_kernel_dTan_HA_callout, x), x, mpfr_tan);
    if (e > worst) {
      worst = e;
      at = x;
    }
    // The narrowed value serves both as argument and as the point of the reference, so the float
    // error leaves out the narrowing.
    const auto xf = static_cast<float>(x);
    const double ef =
        qor_test::ulp_error_unary(stan(qor_zam_kernel_sTan_HA_callout, xf), xf, mpfr_tan);
    if (ef > fworst) {
      fworst = ef;
      fat = xf;
    }
  }
  std::printf("dTan routine max %.3f ulp at %.17g; sTan routine max %.3f ulp at %.9g\n", worst, at,
              fworst, fat);
  EXPECT_LE(worst, 1.0);
  EXPECT_LE(fworst, 0.5005);
}

}  // namespace
