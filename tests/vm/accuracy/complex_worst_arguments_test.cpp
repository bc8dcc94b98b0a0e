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
    {"cAbs", 0, false, {0x1.80f06cp+0, -0x1.36ececp+0, 0, 0}, 1.32},
    {"cAbs", 1, false, {-0x1.3d3c7ap-1, 0x1.3d3c7ap-1, 0, 0}, 0.58},
    {"cAbs", 2, false, {-0x1.c8686ep-1, -0x1.e1ff3ap+1, 0, 0}, 4.03e+03},
    {"cAbs", 2, false, {0x1.d288fep+1, 0x1.4cccccp+0, 0, 0}, 4.15e+03},  // the reciprocal-root estimate's worst mantissa
    {"cAcos", 0, false, {0x1.c199e4p+53, 0x1.c199e4p-97, 0, 0}, 0.5},
    {"cAcos", 0, true, {0x1p+0, 0x1.82ae26p-62, 0, 0}, 0.707},
    {"cAcosh", 0, false, {0x1.be59fp+79, 0x1.be59fp-71, 0, 0}, 0.5},
    {"cAcosh", 0, true, {0x1p+0, -0x1.181af4p-104, 0, 0}, 0.706},
    {"cAdd", 0, true, {-0x1.f35d3cp+1, 0x1.86f004p-1, 0x1.84a556p+0, -0x1.b47c64p+1}, 0.707},
    {"cArg", 0, false, {0x1.23089p+125, 0x1.230abep+125, 0, 0}, 0.0448},
    {"cArg", 1, false, {0x1.31ae44p+30, -0x1.1f31bap-96, 0, 0}, 0.112},  // subnormal: was 0.887, rounded twice
    {"cArg", 2, false, {0x1.681eccp+121, 0x1.681eccp+36, 0, 0}, 3.77e+03},
    {"cAsin", 0, true, {0x1.45634ep-1, -0x1.ff79b8p-2, 0, 0}, 0.702},
    {"cAsinh", 0, true, {-0x1.88c62ap-2, -0x1.b5339cp-1, 0, 0}, 0.701},
    {"cAtan", 0, true, {-0x1.05367cp-4, -0x1.33d7c6p+0, 0, 0}, 0.7},
    {"cAtanh", 0, true, {0x1.7f8798p-3, 0x1.34490ep-3, 0, 0}, 0.702},
    {"cCIS", 0, true, {0x1.1fb4c2p+13, 0, 0, 0}, 1.72},
    {"cCIS", 1, true, {-0x1.b70eccp+15, 0, 0, 0}, 0.75},
    {"cCIS", 2, true, {-0x1.2c447ep+13, 0, 0, 0}, 2.3e+03},
    {"cCos", 0, true, {-0x1.dbbe0cp+1, 0x1.657ef8p+6, 0, 0}, 0.702},
    {"cCosh", 0, true, {0x1.6a8dap-1, 0x1.195c84p+15, 0, 0}, 0.704},
    {"cDiv", 0, true, {-0x1.b46ce4p-84, -0x1.b46ce4p-84, -0x1.3b7166p-50, 0x1.a8b8d6p-113}, 0.703},
    {"cDiv", 2, true, {-0x1.66d72p+23, -0x1.bd3516p-11, -0x1.be50f2p+7, -0x1.67af5cp+41}, 4.91e+03},
    {"cExp", 0, false, {-0x1.52b454p+4, -0x1.dc2e2ep+4, 0, 0}, 2.84},
    {"cExp", 0, true, {-0x1.2501bcp-22, 0x1.2d97c8p+1, 0, 0}, 2.22},
    {"cExp", 1, false, {-0x1.3f7f56p+5, -0x1.916ff8p+2, 0, 0}, 0.5},
    {"cExp", 1, true, {-0x1.bfd284p+2, -0x1.141f8cp+61, 0, 0}, 0.705},
    {"cLn", 0, false, {0x1.c6b82p-1, -0x1.d6a2a6p-2, 0, 0}, 3.13},
    {"cLn", 0, true, {0x1.c6b82p-1, -0x1.d6a2a6p-2, 0, 0}, 3.13},
    {"cLn", 0, false, {0x1.ebff16p+1, 0x1.f00d74p+1, 0, 0}, 3.21},
    {"cLn", 1, false, {0x1.ea1b8ap+97, 0x1.08b906p-29, 0, 0}, 0.458},  // subnormal imaginary part: was 0.989, rounded twice
    {"cLn", 1, false, {-0x1.5a64fap-63, 0x1p+0, 0, 0}, 0.366},  // subnormal real part: was 0.902, rounded twice
    {"cLn", 1, true, {0x1.971bc4p+0, 0x1.18147cp+0, 0, 0}, 0.89},
    {"cLog10", 0, true, {-0x1.f49f8cp-3, 0x1.fb2174p+1, 0, 0}, 0.693},
    {"cLog10", 0, true, {0x1.39906p-2, -0x1.c65edep+1, 0, 0}, 0.696},
    {"cMul", 2, true, {-0x1.4adee6p+1, -0x1.3c9452p+1, 0x1.ac8534p+0, 0x1.4babc2p+0}, 1.29},
    {"cMulByConj", 2, true, {-0x1.fed77ep+0, 0x1.e13a4ap+0, 0x1.73c3bep-26, 0x1.154d36p-25}, 1.33},
    {"cSin", 0, true, {0x1.d8b156p+1, 0x1.62e428p+6, 0, 0}, 0.706},
    {"cSinh", 0, true, {-0x1.650352p+6, 0x1.60c90cp+2, 0, 0}, 0.703},
    {"cSqrt", 0, false, {-0x1.9b4b06p+1, 0x1.78dac4p+1, 0, 0}, 3.18},
    {"cSqrt", 0, true, {-0x1.fa90a6p-1, -0x1.31685ep-70, 0, 0}, 2.92},
    {"cSqrt", 1, false, {-0x1.b9375cp+1, 0x1.eb0224p-1, 0, 0}, 0.515},
    {"cSqrt", 1, false, {-0x1.017eeap-119, 0x1.e7df7ep-102, 0, 0}, 0.517},  // the imaginary part, a tiny real part beside
    {"cSqrt", 1, true, {0x1.dbf466p-118, 0x1.baee12p+47, 0, 0}, 0.719},
    {"cSub", 0, true, {0x1.251b6cp+1, -0x1.a71a54p+1, -0x1.2a3656p+1, 0x1.2f8f1ap+1}, 0.707},
    {"cTan", 0, true, {0x1.38604cp+1, -0x1.ebd0c2p-2, 0, 0}, 0.698},
    {"cTanh", 0, true, {0x1.697062p-2, -0x1.7a3244p+16, 0, 0}, 0.703},
    {"zAbs", 0, false, {-0x1.7167accc3ae91p-1, -0x1.32f93605276cfp-1, 0, 0}, 1.86},
    {"zAbs", 1, false, {-0x1.41fb08101a06cp+1022, 0x1.57ff899100e99p+1021, 0, 0}, 0.848},
    {"zAbs", 2, false, {-0x1.9605524ce0942p-114, 0x1.c6bc1efc7cacp-6, 0, 0}, 3.41e+05},
    {"zAcos", 0, true, {0x1p+0, 0x1.f1d7438e7188dp-194, 0, 0}, 0.705},
    {"zAcosh", 0, true, {0x1p+0, -0x1.2a662f02b309dp-134, 0, 0}, 0.704},
    {"zArg", 0, false, {0x1.c6e2bc41356abp-692, 0x1.c6e2db95f7565p-692, 0, 0}, 3.78},
    {"zArg", 1, false, {0x1.b635f0e989786p+395, 0x1.8ad7d6f422fa3p-645, 0, 0}, 1.34},
    {"zArg", 2, false, {0x1.03101a7dfd19p+180, -0x1.03101a7dfd19p+130, 0, 0}, 2.18e+07},
    {"zAsin", 0, true, {-0x1.109a96901784cp-2, 0x1.32576f036af46p-2, 0, 0}, 0.701},
    {"zAsinh", 0, true, {-0x1.655f49ef534acp-1, 0x1.6d51734965f5p+0, 0, 0}, 0.702},
    {"zAtan", 0, false, {0x1.042c25405ea4dp-837, 0x1.0089bd9943548p+7, 0, 0}, 0.512},
    {"zAtan", 0, true, {0x1.d46b18ca2bc5cp-3, -0x1.2dbf06c65c27p+0, 0, 0}, 0.697},
    {"zAtan", 0, false, {0x1.1ee58469ee584p+0, -0x1.1a7b9611a7b9p-6, 0, 0}, 0.513},  // just below the real axis beyond 1
    {"zAtanh", 0, false, {-0x1.6b677530ffd8p-7, -0x1.9b4150890b4b3p-2, 0, 0}, 0.517},
    {"zAtanh", 0, true, {0x1.27439c46fa8c6p+0, 0x1.70c4e163e0f1p-4, 0, 0}, 0.703},
    {"zCIS", 0, false, {0x1.544649a3beaf2p+13, 0, 0, 0}, 3.45},
    {"zCIS", 0, true, {0x1.2e60abe3e52a3p+13, 0, 0, 0}, 3.32},
    {"zCIS", 0, true, {-0x1.1b7964056389ap-6, 0, 0, 0}, 3.335},  // a small negative angle
    {"zCIS", 1, false, {0x1.0934fbc8175fp+16, 0, 0, 0}, 0.533},
    {"zCIS", 1, true, {0x1.3d54ac59ad8bp+13, 0, 0, 0}, 0.717},
    {"zCIS", 1, false, {0x1.65a1dd290660fp+16, 0, 0, 0}, 0.601},
    {"zCIS", 1, false, {0x1.4f2035204f28ap+16, 0, 0, 0}, 0.552},
    // The largest errors of a random sample of 10^6 arguments a family, beyond
    // the bounds declared before it.
    {"zExp", 0, true, {-0x1.15b6cea3f784ep-44, 0x1.921fb9a7f6a58p-1, 0, 0}, 1.667},
    {"zExp", 2, true, {-0x1.15b6cea3f784ep-44, 0x1.921fb9a7f6a58p-1, 0, 0}, 1.667},
    {"zExp", 1, false, {-0x1.d3c6d6fe45774p-35, 0x0.0000000087e87p-1022, 0, 0}, 0.359},  // subnormal: was 0.99997
    {"zAbs", 1, false, {-0x0.bddde0e85e16bp-1022, 0x0.0438eaa65655bp-1022, 0, 0}, 0.902},
    {"zAbs", 2, false, {0x1.ef52509fe76e7p-6, 0, 0, 0}, 3.61e+05},
    {"zDiv", 0, true, {-0x1.bdceee915d25ap+306, -0x1.bdceee915d25ap+306, -0x0.0000012d2274cp-1022, -0x1.a48345f31562dp-320}, 0.7068},
    {"zDiv", 1, true, {-0x1.bdceee915d25ap+306, -0x1.bdceee915d25ap+306, -0x0.0000012d2274cp-1022, -0x1.a48345f31562dp-320}, 0.7068},
    {"zDiv", 2, true, {0x1.04992edd1f762p+5, 0x1.4a274ba108128p-5, 0x1.069c7d200e8bcp-6, -0x1.1888d0e0cc713p-14}, 3.97},
    {"zPow", 0, true, {-0x1.2a8a6e9a4be4dp-1, 0x1.9ff420e6adb8ap-1, 0x1.e815bf34ea307p+9, 0x1.3d7e03ba721bdp-7}, 2.25},
    {"zPow", 1, true, {-0x1.2a8a6e9a4be4dp-1, 0x1.9ff420e6adb8ap-1, 0x1.e815bf34ea307p+9, 0x1.3d7e03ba721bdp-7}, 2.25},
    {"zPow", 2, true, {-0x1.2a8a6e9a4be4dp-1, 0x1.9ff420e6adb8ap-1, 0x1.e815bf34ea307p+9, 0x1.3d7e03ba721bdp-7}, 2.25},
    {"cArg", 1, false, {0x1.35344ap+116, 0x1.3fb994p-11, 0, 0}, 0.00101},  // subnormal: was 0.99898
    {"zCos", 0, true, {0x1.527556beab61p-1, -0x1.61d163ca472fcp+9, 0, 0}, 0.705},
    {"zCosh", 0, true, {0x1.62e42f837b745p+9, -0x1.494bb50bfce18p+1, 0, 0}, 0.705},
    {"zDiv", 0, false, {-0x1p+0, -0x1.4a47428909512p-780, -0x1.fffffffffffcbp-1, 0x1.edc53dc218e8ap-42}, 0.5},
    {"zDiv", 0, true, {-0x0.00000b67ac958p-1022, 0x0.000000f77fcf6p-1022, 0x1.29d42a25436c2p+1, -0x1.3b18d5f761cdcp-1}, 0.705},
    {"zDiv", 2, true, {0x1.03c66750c4023p+1, 0x1.08c5e20569c6cp-21, 0x1.0b14f6271d609p+2, 0x1.10386df8de7e7p-20}, 3.39},
    {"zExp", 0, false, {0x1.655603df8ff7ep-15, 0x1.1043e9618e9b9p+8, 0, 0}, 1.93},
    {"zExp", 0, true, {0x1.490450c8da42cp-1, 0x1.9b3fca86f3bap+15, 0, 0}, 1.54},
    {"zExp", 1, false, {-0x1.0000000003ba6p+0, 0x0.000000028b0efp-1022, 0, 0}, 0.3},  // subnormal: was 0.981
    {"zExp", 1, true, {-0x1.42e1b5c5de59p+4, -0x1.57db2dc5c81bcp+2, 0, 0}, 0.707},
    {"zLn", 0, false, {-0x1.251fef19f6ac9p-262, -0x1.01fc6fb792eabp+0, 0, 0}, 3.17},
    {"zLn", 0, true, {0x1.681e690f17f53p-1, 0x1.6bf2cc094c157p-1, 0, 0}, 3.15},
    {"zLn", 1, false, {-0x1.ef124fc41e8p+0, -0x1.8b3de0868558ep+1, 0, 0}, 0.742},
    {"zLn", 1, true, {-0x1.e58b9b06966p-5, 0x1.8dfc7a84150cp-4, 0, 0}, 0.78},
    {"zLog10", 0, false, {-0x1.0d4a00248a286p+0, -0x1.cdea20059d1d9p-11, 0, 0}, 0.502},
    {"zLog10", 0, true, {0x1.b7b70f4915e4p-4, 0x1.ebca99ef6005ep+1, 0, 0}, 0.705},
    {"zMul", 2, true, {0x1.651bd379b2edp-14, 0x1.5603517b2e652p-13, 0x1.28c43493527e9p-13, -0x1.35dd75d179101p-14}, 1.3},
    {"zMulByConj", 2, true, {0x1.4319272154e28p+0, -0x1.12757ab1bbc3cp+0, -0x1.0e20c598e1ddbp+25, -0x1.ad3986d231ad2p+4}, 1.34},
    {"zSin", 0, false, {-0x1.3b75bf6767bc4p+3, -0x1.25e64770e0d39p+9, 0, 0}, 0.5},
    {"zSin", 0, true, {0x1.06dcca4f9c1efp+297, 0x1.02f13e0845bb4p+2, 0, 0}, 0.705},
    {"zSinh", 0, false, {0x1.b9298ae23c7b8p-2, -0x1.32390cbe44c12p+15, 0, 0}, 0.501},
    {"zSinh", 0, true, {-0x1.49f5073cc935p-1, 0x1.423d481c1946fp+919, 0, 0}, 0.704},
    {"zSub", 0, true, {0x1.30ac5985198f9p+13, 0x1.74fd937de3f95p+13, -0x1.30c1ba8492a18p+13, -0x1.74fd937de3feep+13}, 0.707},
    {"zTan", 0, true, {-0x1.eb1623a850b55p+1, -0x1.775ebf36950dp-2, 0, 0}, 0.684},
    {"zTanh", 0, true, {-0x1.09e035e42aca2p-1, 0x1.7e091b7608de8p+14, 0, 0}, 0.691},
    {"zTan", 0, true, {0x1.ec915c4c838c8p+1, -0x1.5f512d1aa39ap-2, 0, 0}, 0.702},
    {"zTanh", 0, true, {0x1.03c65e2a7966p-2, -0x1.6e47929bd2ba8p+13, 0, 0}, 0.692},
    {"cPow", 1, true, {0x1.e45758p-1, -0x1.4c027cp-2, 0x1.5de0ap+1, -0x0p+0}, 0.706},
    {"cPowx", 1, true, {-0x1.84984ap-1, -0x1.4d5facp-1, -0x1.ba275cp-1, 0x0p+0}, 0.705},
    {"zPow", 1, true, {0x1.e294e49437e94p-25, -0x1.a158a44437409p-25, -0x1.13e8c39d2b7a1p+5, 0x1.c5a227e4d245dp+4}, 0.924},
    {"zPow", 1, true, {-0x1.ffdf71688ade8p-1, 0x1.6d27425046cacp-6, 0x1.5529ead36d925p+9, 0x1.8d2c9ebbc0144p-5}, 2.04},
    {"zPowx", 1, true, {-0x1.5f1a21bb8bafbp-20, 0x1.085732ec19e39p-30, -0x1.f671461909b72p+3, 0x1.6bb4cec9766dfp+5}, 0.85},
    {"zPowx", 1, true, {0x1.4cbd4cc13a0e4p-26, 0x1.4a909a72d0038p-29, 0x1.721427ef7ca49p+1, 0x1.2f1c3d254792bp+8}, 3.47},
    {"cArg", 1, false, {0x1.b5171cp+0, -0x1.4cc77p+1, 0, 0}, 0.823},
    {"zExp", 1, false, {0x1.ffffffff1e7aap-1, -0x1.643f8b3548bc7p-1022, 0, 0}, 0.746},
    {"cLn", 1, false, {-0x1.00001p+0, -0x1.311e7cp-21, 0, 0}, 0.841},
    // Parts correctly rounded or nearly so whose pair comes near 1/sqrt(2).
    {"cAsin", 0, true, {0x1.4f7bc8p-11, 0x1.4f7bc8p-11, 0, 0}, 0.706},
    {"cAtan", 0, true, {-0x1.24082p-5, -0x1.240436p-5, 0, 0}, 0.702},
    {"cAtanh", 0, true, {-0x1.259c12p-12, 0x1.24a1e4p-12, 0, 0}, 0.703},
    {"zAtan", 0, true, {-0x1.3596972bffe1p-20, -0x1.35968df29fa83p-20, 0, 0}, 0.702},
    {"zLog10", 0, false, {0x1.1025b4748ec6cp-608, 0x1.eb0e0472e5e55p-1, 0, 0}, 0.503},
    {"zLn", 0, false, {0x1.ffdfa9bef71p-1, 0x1.fffff21ea7326p-1, 0, 0}, 4.87},
    {"zLn", 0, true, {0x1.ffdfa9bef71p-1, 0x1.fffff21ea7326p-1, 0, 0}, 4.8},
    {"zLn", 1, false, {-0x1.f7df7df7df7ep-1, -0x1.8e38e38e38e39p+0, 0, 0}, 0.744},
    {"zLn", 1, false, {-0x1.3b895658a1e2ap-12, 0x1.f7c1a8a90fb5ap-12, 0, 0}, 0.745},
    // The quotient in double narrowed to float: a part just past half an ulp.
    {"cDiv", 0, false, {0x1p+127, 0x1p+100, 0x1.588ceap-49, -0x1p-20}, 0.50000000006},
    {"cDiv", 1, false, {0x1p+127, 0x1p+100, 0x1.588ceap-49, -0x1p-20}, 0.50000000006},
    {"cDiv", 0, false, {0x1.00001p+0, 0x1p+0, 0x1p+0, -0x1.00000ap+0}, 0.50000000000026},
    // A tiny base with a large exponent: the error grows with |b log a|.
    {"zPow", 0, true, {0x1.1c94092915adp-22, -0x1.1c9544929003p-22, -0x1.61ed5afeafa47p+4, -0x1.2de32dba38554p+9}, 4.0},
    {"zPow", 1, true, {0x1.1c94092915adp-22, -0x1.1c9544929003p-22, -0x1.61ed5afeafa47p+4, -0x1.2de32dba38554p+9}, 4.0},
    {"zPow", 2, true, {0x1.1c94092915adp-22, -0x1.1c9544929003p-22, -0x1.61ed5afeafa47p+4, -0x1.2de32dba38554p+9}, 4.0},
    // Found at the thresholds of the kernels and by sampling near them. The low-accuracy
    // argument's polynomial near t = 0.97 with the quotient rounded the wrong way; the
    // double argument, computed as the double Atan2 kernel computes it, on a result just
    // above 2^-1022.
    {"cArg", 0, false, {0x1.bbe64ep+0, 0x1.aec546p+0, 0, 0}, 3.84},
    {"cArg", 0, false, {0x1.f7830ap+0, 0x1.fb87ep-1, 0, 0}, 3.11},
    {"zArg", 1, false, {0x1.f4p+9, -0x1.ffffffffffffdp-1013, 0, 0}, 1.36},
    // Both parts correctly rounded (half an ulp each, of the same binade as |exact|): the
    // pair is 1/sqrt(2).
    {"cAcosh", 1, true, {0x1p+0, 0x1.00005ep-126, 0, 0}, 0.707},
    {"cDiv", 0, true, {0x1.cp-147, 0, -1, 1}, 0.7071},
    {"cDiv", 1, true, {0x1.cp-147, 0, -1, 1}, 0.7071},
    {"cPow", 1, true, {0x1.ffff98p-44, 0x1.fffffcp+0, -0.5, 0}, 0.7071},
    {"cPowx", 1, true, {0x1.7183bap-43, 0x1.000002p+1, 0.5, 0}, 0.7071},
    {"zAcos", 1, true, {0x1p+0, -0x1.0000000000003p-1022, 0, 0}, 0.7071},
    {"zAcosh", 1, true, {0x1p+0, -0x1.0000000000003p-1022, 0, 0}, 0.7071},
    {"zDiv", 0, true, {0x0.0000000000007p-1022, 0, -1, 1}, 0.7071},
    {"zDiv", 1, true, {0x0.0000000000007p-1022, 0, -1, 1}, 0.7071},
    // Found by sampling near the cases above.
    {"zExp", 0, false, {-0x1.d1acea2ac0a8p+3, 0x1.b331833a139e5p+2, 0, 0}, 1.94},
    {"zExp", 0, true, {0x1.349a93009b73p+4, -0x1.5fe003a472e16p+2, 0, 0}, 1.74},
    {"zExp", 2, true, {0x1.349a93009b73p+4, -0x1.5fe003a472e16p+2, 0, 0}, 1.74},
    {"zAtan", 1, false, {0x1.213922e109b94p-8, 0x1.fc431799d89fp-8, 0, 0}, 0.525},
    {"zAtan", 1, false, {-0x1.2492490b0cca3p-3, 0x1.0000000000002p-7, 0, 0}, 0.519},
    {"zAtan", 1, true, {0x1.042269c41bd4ep-6, 0x1.6c7f9e20ab6b2p-6, 0, 0}, 0.706},
    // A large real part with a tiny imaginary one: parts just past the sine's 0.501.
    {"zSin", 0, false, {0x1.4200557d2de8p+398, -0x1.a882df5031facp-578, 0, 0}, 0.5012},
    {"zSin", 0, false, {0x1.ad8edb0529d0ap+976, -0x1.6a5dc60222511p-319, 0, 0}, 0.5011},
    // Left half-plane, both parts of the logarithm in [2, 4): their errors add up in the pair.
    {"zLn", 1, true, {-0x1.664c200af15e9p+3, -0x1.2bc5ebe5917a6p+4, 0, 0}, 0.89},
    {"zLn", 1, true, {-0x1.6778dab739e3dp+3, 0x1.24cf6dc7caa8cp+4, 0, 0}, 0.887},
    // |x^2 + y^2 - 1| just above 0.03, outside the base-10 logarithm's band about |z| = 1.
    {"zLog10", 0, false, {0x1.ba1aae4ed836ap-6, -0x1.03cf4033d255ap+0, 0, 0}, 0.523},
    {"zLog10", 0, false, {-0x1.0000000000707p+0, 0x1.6c11c974c38ep-3, 0, 0}, 0.506},
    {"zLog10", 0, true, {0x1.05461f9dba8cap+0, -0x1.ceaa8c3ecaf8ap-6, 0, 0}, 0.706},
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
