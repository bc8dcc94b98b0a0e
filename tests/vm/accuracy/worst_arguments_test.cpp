// The arguments where random sampling found the largest error of a slot
// beyond the bound it had declared from its hard cases alone: each lies
// within the slot's declared bound (raised to these maxima), alone and in a
// call of sixteen copies, and its error stays near the measured one, so that
// the case keeps its point. Errors against MPFR through the references of
// the random-argument run. (The double Div and LinearFrac kernels, whose
// low-accuracy results depend on the other divisors of their block, met
// their largest errors only among those neighbours: they are not here.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/support/declared_bounds.h"
#include "tests/vm/accuracy/random_arguments.h"

namespace {

struct Case {
  const char* family;
  int slot;  // 0 LA, 1 HA, 2 EP
  double x, y;
  double at_least;  // the measured error, rounded down
  int param = 0;    // LinearFrac's parameter row
};

const Case kCases[] = {
    {"dAcos", 0, 0x1.236f677ee35c4p-1, 0, 3.25, 0},
    {"dAcos", 0, 0x1.23e8d5543893p-1, 0, 3.23, 0},
    {"dAcos", 0, 0x1.24f32992d1fd6p-1, 0, 3.16, 0},
    {"dAcos", 1, 0x1.33114aa2ba79ap-1, 0, 0.854, 0},
    {"dAcos", 1, 0x1.382943f398e5dp-1, 0, 0.853, 0},
    {"dAcosh", 2, 0x1.758c3a7868e3cp+0, 0, 3.76, 0},
    {"dAcosh", 1, 0x1.0007df73a19e4p+0, 0, 0.755, 0},
    {"dAcosh", 0, 0x1.758c3a7868e3cp+0, 0, 3.76, 0},
    {"dAcosh", 1, 0x1.0007f8597dd5p+0, 0, 0.758, 0},
    {"dAcosh", 1, 0x1.0007f6771c534p+0, 0, 0.757, 0},
    {"dAsin", 0, 0x1.02ad887adba5p-1, 0, 2.3, 0},
    {"dAsin", 0, 0x1.02572466b1de7p-1, 0, 2.3, 0},
    {"dAsin", 1, 0x1.00080bb75ecbbp-1, 0, 0.89, 0},
    {"dAsin", 1, 0x1.000c329a32fbep-1, 0, 0.88, 0},
    {"dAtan", 0, 0x1.011e17ec3fb11p+0, 0, 4.09, 0},
    {"dAtan", 0, 0x1.004485628b59bp+0, 0, 4.93, 0},
    {"dAtan", 0, -0x1.00658ca390bd4p+0, 0, 4.82, 0},
    {"dAtan", 0, -0x1.003bd11e73656p+0, 0, 4.69, 0},
    {"dAtan2", 1, -0x1.4f2469edf8ea2p-224, 0x1.80aca4c7bb8b1p+814, 1.75, 0},
    {"dAtanh", 0, -0x1.3219c7402815fp-1, 0, 4.23, 0},
    {"dAtanh", 2, -0x1.3219c7402815fp-1, 0, 4.23, 0},
    {"dCdfNorm", 2, -0x1.18ee6f1ca7eebp+5, 0, 2.92e+07, 0},
    {"dCdfNorm", 0, -0x1.32613fcb5161fp+4, 0, 3.11, 0},
    {"dCdfNorm", 1, -0x1.2bdc2b6a42f4fp+5, 0, 0.781, 0},
    {"dCdfNormInv", 1, 0x1.5e2b05c5ab71dp-1, 0, 0.503, 0},
    {"dCdfNormInv", 0, 0x1.60d85006598c9p-3, 0, 2.34, 0},
    {"dCdfNormInv", 0, 0x1.df61514923298p-6, 0, 2.69, 0},  // p near 0.0292: q in the last quarter from 2^-5
    {"dCdfNormInv", 0, 0x1.e14f87064bef8p-6, 0, 2.54, 0},
    {"dCos", 0, 0x1.bdeaf3a3d4c48p+22, 0, 3.76, 0},
    {"dCos", 0, -0x1.b354d22fcb5dcp-6, 0, 3.63, 0},
    {"dCosh", 0, 0x1.1fb5dc41e9ap+3, 0, 1.51, 0},
    {"dCosh", 0, -0x1.7f9207bfca44ap+2, 0, 1.5, 0},
    {"dCosh", 0, 0x1.b5e54f7ef8124p+1, 0, 1.5, 0},
    {"dCosh", 2, 0x1.7f920404500a4p+2, 0, 1.5, 0},
    {"dErf", 2, 0x1.c5babe38794p-9, 0, 3.14e+05, 0},
    {"dErf", 1, 0x1.c1e5f5e87e7p-7, 0, 0.767, 0},
    {"dErf", 0, -0x1.003b5586f3cb2p-8, 0, 2.47, 0},
    {"dErfInv", 1, 0x1.f83a8ace01c7p-2, 0, 0.502, 0},
    {"dErfInv", 0, 0x1.6fc9712593d5ap-1, 0, 2.09, 0},
    {"dErfc", 2, 0x1.a8ceb7ce446d3p+4, 0, 0.825, 0},
    {"dErfc", 1, 0x1.a8ceb7ce446d3p+4, 0, 0.825, 0},
    {"dErfc", 0, 0x1.a8ceb7ce446d3p+4, 0, 0.825, 0},
    {"dErfcInv", 1, 0x1.4025e58bd97aap+0, 0, 0.502, 0},
    {"dErfcInv", 0, 0x1.1f341ad11935bp-2, 0, 2.64, 0},
    {"dErfcInv", 0, 0x1.200d531474fd7p-2, 0, 2.68, 0},
    {"dErfcInv", 0, 0x1.1ffc300db7ebfp-2, 0, 2.68, 0},
    {"dExp", 2, 0x1.45c6c67a72f68p+8, 0, 5.94e+07, 0},
    {"dExp", 1, -0x1.6236925cef543p+9, 0, 0.755, 0},
    {"dExp", 0, 0x1.a277f5b9e4388p+6, 0, 2.57, 0},
    {"dExpm1", 2, 0x1.62f667d9214p-9, 0, 5.18e+06, 0},
    {"dExpm1", 1, -0x1.d4b134ebdacedp-11, 0, 0.602, 0},
    {"dExpm1", 0, -0x1.d4b134ebdacedp-11, 0, 0.602, 0},
    {"dHypot", 2, 0x1.4aae2a1baf187p-20, -0x1.d2e966280642p-19, 3.65e+05, 0},
    {"dHypot", 0, -0x1.8f1bb6824f3dbp+0, -0x1.3d62c4074864cp+0, 1.97, 0},
    {"dInvCbrt", 2, 0x0.0000000041da1p-1022, 0, 2.66, 0},
    {"dInvCbrt", 1, 0x1.0000021e09d32p+0, 0, 0.546, 0},
    {"dInvCbrt", 0, 0x0.0000000041da1p-1022, 0, 2.66, 0},
    {"dLGamma", 2, -0x1.1000000000002p+4, 0, 0.512, 0},
    {"dLGamma", 1, -0x1.1000000000002p+4, 0, 0.512, 0},
    {"dLGamma", 0, -0x1.1000000000002p+4, 0, 0.512, 0},
    {"dLn", 1, 0x1.000f5ece90612p+0, 0, 0.575, 0},
    {"dLn", 0, 0x1.00e06c6d58df3p+0, 0, 1.56, 0},
    {"dLog10", 1, 0x1.001253def7a13p+0, 0, 0.58, 0},
    {"dLog10", 0, 0x1.0024a97018759p+0, 0, 2.02, 0},
    {"dLog1p", 2, -0x1.ff7f560802e16p-11, 0, 2.09e+06, 0},
    {"dLog1p", 1, -0x1.fc389c442b4d6p-11, 0, 0.739, 0},
    {"dLog1p", 0, 0x1.da8ea62362131p-9, 0, 1.57, 0},
    {"dPow", 2, 0x1.ff716c6d22253p-1, -0x1.2acf054f2e4c5p+19, 1.74e+09, 0},
    {"dPow", 1, 0x1.00167602a4435p+0, 0x1.b9f299eff9114p+20, 0.727, 0},
    {"dPow", 0, 0x1.0017d5ac6d37bp+0, -0x1.cf428bb1f35aep+20, 1.23, 0},
    {"dPow2o3", 0, 0x1.d825c6ef7c8adp-1, 0, 1.53, 0},
    {"dPow3o2", 1, 0x1.3f669663d11ap-680, 0, 0.93, 0},
    {"dPowx", 2, 0x1.ff9a44c603da1p-1, 0x1.90aed6ec592fcp+19, 5.44e+08, 0},
    {"dPowx", 1, 0x1.b435d6fbc196ap-717, 0x1.8p+0, 0.786, 0},
    {"dPowx", 1, 0x1.3f669663d11ap-680, 0x1.8p+0, 0.93, 0},
    {"dSin", 0, 0x1.8927b8a217e24p+23, 0, 3.78, 0},
    {"dSin", 0, 0x1.991442aa7b16ep+0, 0, 3.47, 0},
    {"dSinCos", 1, -0x1.920662e51c7eap+6, 0, 0.538, 0},
    {"dSinCos", 0, 0x1.98d96edfda28ep+0, 0, 3.48, 0},
    {"dSinCos", 0, 0x1.645917a586af9p+20, 0, 3.76, 0},
    {"dSinCos", 0, 0x1.8c01fa1d6be14p+0, 0, 3.66, 0},
    {"dSinCos", 0, 0x1.7c4a7630d139p-6, 0, 3.63, 0},
    {"dSqrt", 0, 0x1.fe015691298d4p+1, 0, 2.16, 0},
    {"dTGamma", 2, -0x1.0235a9d894c04p-1, 0, 0.51, 0},
    {"dTGamma", 1, -0x1.0235a9d894c04p-1, 0, 0.51, 0},
    {"dTGamma", 0, -0x1.0235a9d894c04p-1, 0, 0.51, 0},
    {"dTan", 2, -0x1.35014d928c387p+13, 0, 2.04e+05, 0},
    {"dTan", 1, -0x1.03f780aef7283p+8, 0, 0.992, 0},
    {"dTan", 0, 0x1.5fdbbe9bce0fcp+2, 0, 3.86, 0},
    {"sAtan2", 1, 0x1.f041eap-56, 0x1.ec629p+71, 0.999, 0},
    {"sDiv", 2, 0x1.1e073cp+99, 0x1.1e0bb8p-29, 1.02e+03, 0},
    {"sDiv", 0, -0x1.ebaab8p+90, -0x1.fa9196p+16, 3.53, 0},
    // Found by a sweep of every divisor mantissa for the reciprocal's
    // largest error, then of every dividend mantissa against those divisors.
    {"sDiv", 0, 0x1.dc1c1p+0, 0x1.dc1f48p+0, 3.95, 0},
    {"sDiv", 2, 0x1.31ef7cp+0, 0x1.31effep+0, 5.29e+03, 0},
    {"sLinearFrac", 0, 0x1.dc1c1p+0, 0x1.dc1f48p+0, 3.95, 0},
    {"sLinearFrac", 1, 0x1.dc1c1p+0, 0x1.dc1f48p+0, 3.95, 0},
    {"sLinearFrac", 2, 0x1.dc1c1p+0, 0x1.dc1f48p+0, 3.95, 0},
    {"sHypot", 2, 0x1.02ad2cp-64, 0x1.ef5268p-21, 4.15e+03, 0},
    {"sHypot", 0, -0x1.174d36p-12, 0x1.7600cep-12, 1.38, 0},
    {"sHypot", 0, 0x1.6f0602p+0, 0x1.00ea9ap+0, 1.406, 0},
    {"sLinearFrac", 2, -0x1.d61fccp+0, 0x1.dc4d68p+2, 3.19, 0},
    {"sLinearFrac", 1, -0x1.d61fccp+0, 0x1.dc4d68p+2, 3.19, 0},
    {"sLinearFrac", 0, -0x1.d61fccp+0, 0x1.dc4d68p+2, 3.19, 0},
    {"sPow", 2, 0x1.55b9b6p+0, 0x1.134d3ap+8, 3.52e+03, 0},
    {"sPow", 1, 0x1.8282p-131, 0x1.ebed92p-1, 0.997, 0},
    {"sPowx", 0, 0x1.69ebf8p-52, -0x1.37d164p+1, 6.31, 0},
    // Found beside arguments of large error that an MPFR sweep met, by
    // searching their neighbours.
    {"dPow", 0, 0x1.00208326b3477p+0, 0x1.197ae2cc43a14p+20, 1.49, 0},
    {"dPow", 1, 0x1.0020e8e0f2605p+0, 0x1.3978a38736b73p+20, 1.14, 0},
    {"dPow", 2, 0x1.ff7009993c897p-1, 0x1.36bf8d9501de6p+19, 2.15e+09, 0},
    {"dPowx", 0, 0x1.009b73f799df7p+82, -1.0, 3.35, 0},
    {"dPowx", 1, 0x1.0020e8e0f2605p+0, 0x1.3978a38736b73p+20, 1.14, 0},
    {"dPowx", 2, 0x1.ff7009993c897p-1, 0x1.36bf8d9501de6p+19, 2.15e+09, 0},
    {"sPow", 0, 0x1.ff934p-1, 0x1.274e0cp+16, 6.49, 0},
    {"sPow", 1, -0x1.025b1cp+0, -0x1.231p+13, 1.2, 0},
    {"sPow", 2, 0x1.55603ap+0, 0x1.2c55fp+8, 4.31e+03, 0},
    {"dInv", 0, 0x1.009b73f799df7p+82, 0, 3.35, 0},
    {"dInv", 2, 0x1.009b73f799df7p+82, 0, 3.35, 0},
    {"dInvCbrt", 0, 0x1.019c4b7223cb2p-918, 0, 2.78, 0},
    {"dInvCbrt", 2, 0x1.019c4b7223cb2p-918, 0, 2.78, 0},
    {"dExp", 0, -0x1.599077b05fd35p+9, 0, 2.65, 0},
    {"dExpm1", 0, 0x1.fd97b29578b1dp-11, 0, 0.61, 0},
    {"dExpm1", 1, 0x1.fd97b29578b1dp-11, 0, 0.61, 0},
    {"dLn", 1, 0x1.ffe06c80b9881p-1, 0, 0.578, 0},
    {"dLog10", 0, 0x1.0020ebe295118p+0, 0, 2.08, 0},
    {"dPow2o3", 1, -0x1.5019ed3814f6ap+937, 0, 0.528, 0},
    // Found by climbing on the error (steps of random size in ulps of each
    // argument) from the largest errors of random arguments and of dense
    // samples of the intervals where a slot's formula is weakest.
    {"dSinh", 0, -0x1.ce69ec4bb2c9p-9, 0, 2.14, 0},
    {"dSinh", 1, 0x1.54acf53060ca6p-1, 0, 0.771, 0},
    {"dSinh", 2, -0x1.ce69ec4bb2c9p-9, 0, 2.14, 0},
    {"dCosh", 0, -0x1.1fc9391e4faa3p+3, 0, 1.53, 0},
    {"dCosh", 2, -0x1.1fc9391e4faa3p+3, 0, 1.53, 0},
    {"dExp", 1, -0x1.623a74afd2c4bp+9, 0, 0.759, 0},
    {"dLn", 0, 0x1.001fff8f2fd7fp+0, 0, 1.58, 0},
    {"dLn", 1, 0x1.003fffd793d3bp+0, 0, 0.583, 0},
    {"dLog1p", 0, 0x1.00004212876p-11, 0, 2.58, 0},
    {"dLog1p", 1, -0x1.ffb349e24ce88p-11, 0, 0.745, 0},
    {"dLog10", 0, 0x1.0020234795df7p+0, 0, 2.09, 0},
    {"dLog10", 1, 0x1.ffdb2c0466449p-1, 0, 0.585, 0},
    {"dPow", 0, 0x1.0020170d3487dp+0, 0x1.56910d67dc788p+20, 1.68, 0},
    {"dPow", 1, 0x1.0020083f08b64p+0, -0x1.514e4868af2f6p+20, 1.25, 0},
    {"dPow", 2, 0x1.ff700c9ce29cbp-1, -0x1.3a7839a93fdb9p+19, 2.17e+09, 0},
    {"dPowx", 1, 0x1.0020083f08b64p+0, -0x1.514e4868af2f6p+20, 1.25, 0},
    {"dPowx", 2, 0x1.ff700c9ce29cbp-1, -0x1.3a7839a93fdb9p+19, 2.17e+09, 0},
    {"sPow", 0, 0x1.fbda0cp-1, -0x1.b73086p+12, 9.06, 0},
    {"sPow", 1, 0x1.bcb964p-127, -0x1.01900ep+0, 1.67, 0},
    {"sPow", 2, 0x1.5559eep+0, -0x1.2bead6p+8, 4450, 0},
    {"sPowx", 1, 0x1.ff70b8p-1, 0x1.241d5ep+16, 1.05, 0},
    {"dAcosh", 0, 0x1.75126950a302cp+0, 0, 3.94, 0},
    {"dAcosh", 1, 0x1.0008000238054p+0, 0, 0.762, 0},
    {"dAtanh", 0, -0x1.31efffb76e803p-1, 0, 5.23, 0},
    {"dAtanh", 1, -0x1.f45b61ba0aee6p-8, 0, 0.689, 0},
    {"dInvCbrt", 0, 0x1.022b79eb14fbfp+0, 0, 2.794, 0},
    {"dInvCbrt", 1, 0x1.000005d0ebd01p+0, 0, 0.5474, 0},
    {"dPow2o3", 0, 0x1.d80bf9f5fd34dp+2, 0, 1.547, 0},
    {"dPow2o3", 1, 0x1.0000c023429afp+1, 0, 0.5319, 0},
    // Found by enumerating the doubles nearest multiples of pi/2 and pi/128
    // (the large-argument route's reduction and the table intervals' edges).
    {"dSinCos", 1, 0x1.65a1dd290660fp+16, 0, 0.601, 0},
    {"dSinCos", 1, 0x1.4f2035204f28ap+16, 0, 0.552, 0},
    // Found by hill-climbing on the error from the earlier maxima and the
    // multiples of pi/4.
    {"dTan", 1, -0x1.30bc07585af66p+6, 0, 1.009, 0},
    {"dErfc", 0, 0x1.a8cf8e47d3395p+4, 0, 0.831, 0},
    {"dErfc", 1, 0x1.a8cf8e47d3395p+4, 0, 0.831, 0},
    {"dErfc", 2, 0x1.a8cf8e47d3395p+4, 0, 0.831, 0},
    {"dErfInv", 0, 0x1.70130a0c05feep-1, 0, 2.15, 0},
};

TEST(WorstRandomArguments, WithinTheDeclaredBoundAloneAndInABlock) {
  for (const Case& c : kCases) {
    vmtest::Magnitudes m;
    m.add(c.x);
    if (c.y != 0) m.add(c.y);
    const qor_vm::accuracy::Family* family = vmtest::declared_family(c.family);
    ASSERT_NE(family, nullptr) << c.family;
    const double bound = vmtest::ulps_of(vmtest::bound_on(*family, c.slot, m));
    for (const int32_t n : {1, 16}) {
      const double error = vmaccuracy::ulp_error_at(c.family, c.slot, c.x, c.y, n, c.param);
      if (std::getenv("QOR_ACCURACY_SHOW") != nullptr)
        std::printf("WORST %s %d %a %a n %d error %.9g\n", c.family, c.slot, c.x, c.y, n, error);
      EXPECT_LE(error, bound) << c.family << " slot " << c.slot << " n " << n << " at " << c.x << ", " << c.y;
      EXPECT_GE(error, c.at_least) << c.family << " slot " << c.slot << " n " << n << " at " << c.x << ", " << c.y;
    }
  }
}

}  // namespace
