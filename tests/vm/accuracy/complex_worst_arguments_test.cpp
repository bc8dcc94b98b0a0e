// The arguments where random sampling found the largest error of a complex
// slot beyond the bound it had declared from its hard cases alone: each lies
// within the slot's declared row (raised to these maxima), alone and in a call
// of sixteen copies, and its error (of a part in ulps of that part, or of the
// pair in ulps of |exact|, whichever the raise was for) stays near the
// measured one, so that the case keeps its point. Errors against GNU MPC
// through the references of the random-argument run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/vm/accuracy/complex_arguments.h"

namespace {

struct Case {
  const char* family;
  int slot;   // 0 LA, 1 HA, 2 EP
  bool pair;  // the raise was of the pair bound (else of the parts')
  double w[4];  // a (re, im), then b (re, im): the second argument or Powx's exponent; CIS takes w[0]
  double at_least;  // the measured error, rounded down
};

const Case kCases[] = {
    {"zAbs", 0, false, {-0x1.7f2f28f972098p+23, 0x1.0f8953a264951p+15, 0, 0}, 1.78},
    {"zAbs", 1, false, {0x1.0593bbccf17f5p+1022, 0x1.f6be626f8084ep+1021, 0, 0}, 0.842},
    {"zAbs", 2, false, {0x0p+0, -0x1.ef5165220de8ep-2, 0, 0}, 3.31e+05},
    {"zAcos", 0, true, {0x1p+0, 0x1.f1d7438e7188dp-194, 0, 0}, 0.705},
    {"zAcosh", 0, true, {0x1p+0, -0x1.2a662f02b309dp-134, 0, 0}, 0.704},
    {"zArg", 0, false, {0x1.d1b4583b69ae4p-750, 0x1.ec1a7efe100fep-750, 0, 0}, 3.56},
    {"zArg", 1, false, {0x1.b635f0e989786p+395, 0x1.8ad7d6f422fa3p-645, 0, 0}, 1.34},
    {"zArg", 2, false, {0x1.0000002f39967p+0, 0x1.fffc433628ebbp-416, 0, 0}, 2.17e+07},
    {"zAsin", 0, true, {0x1.f22e33d75f274p+0, 0x1.a255165a65d98p-1, 0, 0}, 0.695},
    {"zAsinh", 0, true, {-0x1.655f49ef534acp-1, 0x1.6d51734965f5p+0, 0, 0}, 0.702},
    {"zAtan", 0, true, {0x1.d46b18ca2bc5cp-3, -0x1.2dbf06c65c27p+0, 0, 0}, 0.697},
    {"zAtanh", 0, false, {-0x1.6b677530ffd8p-7, -0x1.9b4150890b4b3p-2, 0, 0}, 0.517},
    {"zAtanh", 0, true, {0x1.3702de02d4fb4p+0, 0x1.21bb5bc8c23p-9, 0, 0}, 0.687},
    {"zCIS", 0, false, {-0x1.90748b228a90ap+2, 0, 0, 0}, 3.22},
    {"zCIS", 0, true, {-0x1.90748b228a90ap+2, 0, 0, 0}, 3.22},
    {"zCIS", 1, false, {0x1.0934fbc8175fp+16, 0, 0, 0}, 0.533},
    {"zCIS", 1, true, {0x1.63c7afd8e1377p+729, 0, 0, 0}, 0.704},
    {"zCos", 0, true, {-0x1.55f0b2040334p-1, 0x1.62e41287913b2p+9, 0, 0}, 0.704},
    {"zCosh", 0, true, {0x1.62e42f837b745p+9, -0x1.494bb50bfce18p+1, 0, 0}, 0.705},
    {"zExp", 0, false, {-0x1.2c9f64b92c3b6p+0, -0x1.921fb544429edp+0, 0, 0}, 1.8},
    {"zExp", 0, true, {-0x1.0c0e50d8e1d4p-54, -0x1.ed3ae448e92cap+6, 0, 0}, 1.49},
    {"zExp", 1, false, {-0x1.ffffffffa41cp-1, -0x0.00000001a73eep-1022, 0, 0}, 0.949},
    {"zExp", 1, true, {-0x1.633ce703afb1ep+9, 0x1.13c3afd53263p+1, 0, 0}, 0.702},
    {"zLn", 0, false, {-0x1.251fef19f6ac9p-262, -0x1.01fc6fb792eabp+0, 0, 0}, 3.17},
    {"zLn", 0, true, {0x1.fc0a7deaa6f74p-1, 0x1.fc6278e3e58b2p-4, 0, 0}, 2.99},
    {"zLn", 1, false, {-0x1.69c1b2a97675ep+0, -0x1.2c440b9ff66d6p+1, 0, 0}, 0.736},
    {"zLn", 1, true, {-0x1.69c1b2a97675ep+0, -0x1.2c440b9ff66d6p+1, 0, 0}, 0.768},
    {"zLog10", 0, false, {-0x1.f392d9eef5b91p-1, -0x1.a408d37fb5ac9p-257, 0, 0}, 0.501},
    {"zLog10", 0, true, {0x1.b7b70f4915e4p-4, 0x1.ebca99ef6005ep+1, 0, 0}, 0.705},
    {"zSin", 0, false, {0x1.f195705bb6066p+1, 0x1.633cfced1a1d3p+9, 0, 0}, 0.5},
    {"zSin", 0, true, {-0x1.05d997e933d9ap+2, 0x1.5d52b8076fcf6p+9, 0, 0}, 0.704},
    {"zSinh", 0, false, {0x1.7a924df2a9p+0, -0x1.73c43b639420cp+0, 0, 0}, 0.5},
    {"zSinh", 0, true, {0x1.633ce703afd3ap+9, -0x1.ef605fd641bdp+1, 0, 0}, 0.702},
    {"zSqrt", 0, false, {0x1.6b2587a57772p+791, -0x1.99446efb82218p-623, 0, 0}, 0.626},
    {"zSub", 0, true, {-0x1.3292aaaefc7d9p-28, 0x1.96b71dba313aep-28, 0x1.3292aaaefc7d4p-28, -0x1.96b71dbae7027p-28}, 0.707},
    {"zTan", 0, true, {-0x1.eb1623a850b55p+1, -0x1.775ebf36950dp-2, 0, 0}, 0.684},
    {"zTanh", 0, true, {-0x1.09e035e42aca2p-1, 0x1.7e091b7608de8p+14, 0, 0}, 0.691},
    {"cAcos", 0, true, {0x1p+0, 0x1.82ae26p-62, 0, 0}, 0.707},
    {"cAcosh", 0, true, {0x1p+0, -0x1.181af4p-104, 0, 0}, 0.706},
    {"cAdd", 0, true, {0x1.0472b6p+0, -0x1.56f2ap+1, -0x1.a661a8p+1, 0x1.4d539cp-1}, 0.707},
    {"cArg", 0, false, {0x1.23089p+125, 0x1.230abep+125, 0, 0}, 0.0448},
    {"cArg", 1, false, {0x1.10665p+8, 0x1.1b3eb2p-119, 0, 0}, 0.87},
    {"cArg", 2, false, {0x1.bd2806p+40, 0x1.bd2806p-54, 0, 0}, 3.77e+03},
    {"cAsin", 0, true, {-0x1.5ce68ap-1, -0x1.ed80f6p-2, 0, 0}, 0.699},
    {"cAsinh", 0, true, {-0x1.042d12p+0, -0x1.1067d2p+1, 0, 0}, 0.699},
    {"cAtan", 0, true, {-0x1.b3af1cp-2, 0x1.723294p-1, 0, 0}, 0.695},
    {"cAtanh", 0, true, {0x1.83f892p-1, 0x1.19f9e6p-2, 0, 0}, 0.698},
    {"cCIS", 0, true, {-0x1.e0bdf2p+8, 0, 0, 0}, 1.42},
    {"cCIS", 1, true, {0x1.0011f8p+13, 0, 0, 0}, 0.75},
    {"cCIS", 2, true, {-0x1.2c447ep+13, 0, 0, 0}, 2.3e+03},
    {"cCos", 0, true, {-0x1.07d812p+4, -0x1.adc7d4p+1, 0, 0}, 0.7},
    {"cCosh", 0, true, {-0x1.8e8442p+4, -0x1.5862a2p+2, 0, 0}, 0.7},
    {"cExp", 0, false, {-0x1.52b454p+4, -0x1.dc2e2ep+4, 0, 0}, 2.84},
    {"cExp", 0, true, {-0x1.b9ae26p-16, 0x1.2d97c8p+1, 0, 0}, 2.12},
    {"cExp", 1, false, {-0x1.907932p+0, -0x0p+0, 0, 0}, 0.5},
    {"cExp", 1, true, {0x1.5e015ap+4, 0x1.60629ep+2, 0, 0}, 0.704},
    {"cLn", 0, false, {0x1.c6b82p-1, -0x1.d6a2a6p-2, 0, 0}, 3.13},
    {"cLn", 0, true, {0x1.c6b82p-1, -0x1.d6a2a6p-2, 0, 0}, 3.13},
    {"cLn", 1, false, {0x1.3706eap+64, -0x1.9b132p-63, 0, 0}, 0.93},
    {"cLn", 1, true, {0x1.0003ecp+0, -0x1.db3a76p-102, 0, 0}, 0.824},
    {"cLog10", 0, true, {-0x1.d07a42p-11, 0x1.bc1094p-3, 0, 0}, 0.688},
    {"cSin", 0, true, {-0x1.f8294cp+1, 0x1.65a9e6p+6, 0, 0}, 0.7},
    {"cSinh", 0, true, {0x1.65a826p+6, -0x1.6c7aa2p-1, 0, 0}, 0.702},
    {"cSqrt", 0, false, {-0x1.437a7ap-75, -0x1.c85cc4p-4, 0, 0}, 3.13},
    {"cSqrt", 0, true, {-0x1.fa90a6p-1, -0x1.31685ep-70, 0, 0}, 2.92},
    {"cSqrt", 1, false, {-0x1.b9375cp+1, 0x1.eb0224p-1, 0, 0}, 0.515},
    {"cSqrt", 1, true, {0x1.dbf466p-118, 0x1.baee12p+47, 0, 0}, 0.719},
    {"cSub", 0, true, {-0x1.56240ap+10, 0x1.306f1cp+10, 0x1.562cdp+10, -0x1.307536p+10}, 0.707},
    {"cTan", 0, true, {0x1.38604cp+1, -0x1.ebd0c2p-2, 0, 0}, 0.698},
    {"cTanh", 0, true, {0x1.697062p-2, -0x1.7a3244p+16, 0, 0}, 0.703},
    {"zDiv", 0, true, {-0x0.00000b67ac958p-1022, 0x0.000000f77fcf6p-1022, 0x1.29d42a25436c2p+1, -0x1.3b18d5f761cdcp-1}, 0.705},
    {"zDiv", 2, true, {-0x1.95c9ca4826bcbp-10, 0x1.e20ff6acfbb77p+11, -0x1.d5ac2c2f14f9ep-12, 0x1.16fa27a811db2p+10}, 3.28},
    {"zMul", 2, true, {-0x1.80dc2fe2a45c1p+25, 0x1.5079ed58cf94ap+24, -0x1.dbfa21966b5bcp+33, 0x1.a02361929ccd6p+32}, 1.24},
    {"zMulByConj", 2, true, {0x1.4319272154e28p+0, -0x1.12757ab1bbc3cp+0, -0x1.0e20c598e1ddbp+25, -0x1.ad3986d231ad2p+4}, 1.34},
    {"cAbs", 0, false, {0x1.6cb56ap-2, -0x1.25242ep-2, 0, 0}, 1.32},
    {"cAbs", 1, false, {0x1.1c93fep+0, -0x1.c874fep-1, 0, 0}, 0.557},
    {"cAbs", 2, false, {-0x1.22878p-22, 0x1.f5d544p-13, 0, 0}, 4.01e+03},
    {"cDiv", 0, true, {-0x1.7774f8p-62, -0x1.0484d4p-23, -0x1.e99654p+0, -0x1.89f63p+0}, 0.692},
    {"cDiv", 2, true, {-0x1.3db3ap+24, 0x1.5277p+29, 0x1.678808p+19, -0x1.5179d4p+14}, 4.72e+03},
    {"cMul", 2, true, {0x1.f68706p-19, -0x1.db116ep-18, -0x1.9bae18p-22, -0x1.b379bcp-23}, 1.24},
    {"cMulByConj", 2, true, {-0x1.fed77ep+0, 0x1.e13a4ap+0, 0x1.73c3bep-26, 0x1.154d36p-25}, 1.33},
    {"cPow", 1, true, {-0x1.03e75ap-47, 0x1.00064ep+0, -0x1.8p+0, 0x0p+0}, 0.702},
    {"cPowx", 1, true, {-0x1.e295e6p-53, -0x1.000002p+0, -0x1p-1, 0x0p+0}, 0.701},
    {"zPow", 1, true, {0x1.e294e49437e94p-25, -0x1.a158a44437409p-25, -0x1.13e8c39d2b7a1p+5, 0x1.c5a227e4d245dp+4}, 0.924},
    {"zPow", 1, true, {-0x1.8bb19b91f833ap-1, -0x1.44ea86b465c5ap-1, 0x1.d3a1f5ca6a89ap+9, -0x1.201e31bb78987p-3}, 1.73},
    {"zPowx", 1, true, {-0x1.5f1a21bb8bafbp-20, 0x1.085732ec19e39p-30, -0x1.f671461909b72p+3, 0x1.6bb4cec9766dfp+5}, 0.85},
    {"zPowx", 1, true, {0x1.7b01739076885p-20, 0x1.deed98dd71d6fp-25, -0x1.cce83559a96fdp+3, -0x1.dbc0d101dce42p+6}, 1.66},
};

TEST(ComplexWorstArguments, WithinTheDeclaredRowAloneAndInABlock) {
  for (const Case& c : kCases) {
    for (const int32_t n : {1, 16}) {
      const vmaccuracy::ComplexErrorAt e = vmaccuracy::complex_error_at(c.family, c.slot, c.w, n);
      const double error = c.pair ? e.pair : e.part;
      if (std::getenv("QOR_ACCURACY_SHOW") != nullptr)
        std::printf("WORST %s %d %s n %d part %.9g pair %.9g within %d\n", c.family, c.slot, c.pair ? "pair" : "part",
                    n, e.part, e.pair, e.within);
      EXPECT_TRUE(e.within) << c.family << " slot " << c.slot << " n " << n << " at " << c.w[0] << ", " << c.w[1]
                            << ", " << c.w[2] << ", " << c.w[3] << ": part " << e.part << ", pair " << e.pair;
      EXPECT_GE(error, c.at_least) << c.family << " slot " << c.slot << " n " << n << " at " << c.w[0] << ", "
                                   << c.w[1] << ", " << c.w[2] << ", " << c.w[3];
    }
  }
}

}  // namespace
