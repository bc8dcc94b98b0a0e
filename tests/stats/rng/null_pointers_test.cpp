// Distribution entries given a null stream, or a null result array with
// results asked for: a status comes back (-5 for the stream, as the stream
// operations give; -3 for the array) and nothing else happens. The stream
// stays at the point of its sequence where it was (it continues as a copy
// taken before the call does), gets no data block, and the thread's mode word
// and error callback are as they were. Every case runs in a child process, so
// that an entry that dereferences the pointer fails its own case.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "qor_vm.h"
#include "rngdist_support.h"

namespace {

using rngdist::bounded;
using rngdist::Stream;

struct Entry {
  const char* name;
  std::function<int32_t(JoxStream*, int32_t, void*)> call;
  int32_t generator = JOX_BRNG_MT19937;
};

const double kMean[2] = {0, 0}, kFactor[4] = {1, 0, 0.5, 2};
const float kMeanF[2] = {0, 0}, kFactorF[4] = {1, 0, 0.5f, 2};
const double kMeans[8] = {0.01, 0.5, 3, 40, 0.01, 0.5, 3, 40};

#define DOUBLE_ENTRY(label, expr) \
  {label, [](JoxStream* s, int32_t n, void* out) { double* r = static_cast<double*>(out); return expr; }}
#define FLOAT_ENTRY(label, expr) \
  {label, [](JoxStream* s, int32_t n, void* out) { float* r = static_cast<float*>(out); return expr; }}
#define INT_ENTRY(label, expr) \
  {label, [](JoxStream* s, int32_t n, void* out) { int32_t* r = static_cast<int32_t*>(out); return expr; }}

// One row per entry, and per method or parameter region where an entry takes
// different roads (set-up blocks, tables, rejection).
std::vector<Entry> entries() {
  std::vector<Entry> rows = {
      DOUBLE_ENTRY("dUniform", _joxdRngUniform(0, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dUniform clamped", _joxdRngUniform(JOX_RNG_METHOD_CLAMPED, s, n, r, 0, 1)),
      FLOAT_ENTRY("sUniform", _joxsRngUniform(0, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dGaussian 0", _joxdRngGaussian(0, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dGaussian 1", _joxdRngGaussian(1, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dGaussian 2", _joxdRngGaussian(2, s, n, r, 0, 1)),
      FLOAT_ENTRY("sGaussian 1", _joxsRngGaussian(1, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dGaussianMV full", _joxdRngGaussianMV(0, s, n, r, 2, 0, kMean, kFactor)),
      DOUBLE_ENTRY("dGaussianMV d = 1", _joxdRngGaussianMV(1, s, n, r, 1, 2, kMean, kFactor)),
      FLOAT_ENTRY("sGaussianMV packed", _joxsRngGaussianMV(0, s, n, r, 2, 1, kMeanF, kFactorF)),
      DOUBLE_ENTRY("dExponential", _joxdRngExponential(0, s, n, r, 0, 1)),
      FLOAT_ENTRY("sExponential", _joxsRngExponential(0, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dLaplace", _joxdRngLaplace(0, s, n, r, 0, 1)),
      FLOAT_ENTRY("sGumbel", _joxsRngGumbel(0, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dCauchy", _joxdRngCauchy(0, s, n, r, 0, 1)),
      FLOAT_ENTRY("sRayleigh", _joxsRngRayleigh(0, s, n, r, 0, 1)),
      DOUBLE_ENTRY("dWeibull", _joxdRngWeibull(0, s, n, r, 2, 0, 1)),
      DOUBLE_ENTRY("dLognormal", _joxdRngLognormal(0, s, n, r, 0, 1, 0, 1)),
      FLOAT_ENTRY("sLognormal", _joxsRngLognormal(0, s, n, r, 0, 1, 0, 1)),
      DOUBLE_ENTRY("dGamma 3", _joxdRngGamma(0, s, n, r, 3, 0, 1)),
      DOUBLE_ENTRY("dGamma 1", _joxdRngGamma(0, s, n, r, 1, 0, 1)),
      FLOAT_ENTRY("sGamma 0.7", _joxsRngGamma(0, s, n, r, 0.7f, 0, 1)),
      DOUBLE_ENTRY("dGamma 0.3", _joxdRngGamma(0, s, n, r, 0.3, 0, 1)),
      DOUBLE_ENTRY("dBeta 0.5 0.5", _joxdRngBeta(0, s, n, r, 0.5, 0.5, 0, 1)),
      DOUBLE_ENTRY("dBeta 0.5 3", _joxdRngBeta(0, s, n, r, 0.5, 3, 0, 1)),
      FLOAT_ENTRY("sBeta 3 0.5", _joxsRngBeta(0, s, n, r, 3, 0.5f, 0, 1)),
      DOUBLE_ENTRY("dBeta 3 4", _joxdRngBeta(0, s, n, r, 3, 4, 0, 1)),
      FLOAT_ENTRY("sBeta 1 2", _joxsRngBeta(0, s, n, r, 1, 2, 0, 1)),
      INT_ENTRY("iUniform", _joxiRngUniform(0, s, n, r, -3, 9)),
      INT_ENTRY("iUniformBits", _joxiRngUniformBits(0, s, n, reinterpret_cast<uint32_t*>(r))),
      INT_ENTRY("iBernoulli", _joxiRngBernoulli(0, s, n, r, 0.25)),
      INT_ENTRY("iGeometric", _joxiRngGeometric(0, s, n, r, 0.25)),
      INT_ENTRY("iBinomial table", _joxiRngBinomial(0, s, n, r, 10, 0.3)),
      INT_ENTRY("iBinomial rejection", _joxiRngBinomial(0, s, n, r, 1000, 0.6)),
      INT_ENTRY("iHypergeometric table", _joxiRngHypergeometric(0, s, n, r, 100, 10, 20)),
      INT_ENTRY("iHypergeometric rejection", _joxiRngHypergeometric(0, s, n, r, 10000, 5000, 5000)),
      INT_ENTRY("iHypergeometric one value", _joxiRngHypergeometric(0, s, n, r, 10, 10, 4)),
      INT_ENTRY("iNegbinomial table", _joxiRngNegbinomial(0, s, n, r, 2, 0.5)),
      INT_ENTRY("iNegbinomial rejection", _joxiRngNegbinomial(0, s, n, r, 2000, 0.5)),
      INT_ENTRY("iPoisson table", _joxiRngPoisson(0, s, n, r, 3)),
      INT_ENTRY("iPoisson rejection", _joxiRngPoisson(0, s, n, r, 300)),
      INT_ENTRY("iPoisson normal", _joxiRngPoisson(JOX_RNG_METHOD_POISSON_NORMAL, s, n, r, 3)),
      INT_ENTRY("iPoissonV", _joxiRngPoissonV(0, s, n, r, kMeans)),
  };
  // The 32- and 64-bit entries on the generator whose leftover blocks they keep.
  Entry bits32 = INT_ENTRY("iUniformBits32", _joxiRngUniformBits32(0, s, n, reinterpret_cast<uint32_t*>(r)));
  Entry bits64 = INT_ENTRY("iUniformBits64", _joxiRngUniformBits64(0, s, n, reinterpret_cast<uint64_t*>(r)));
  bits32.generator = bits64.generator = JOX_BRNG_SFMT19937;
  rows.push_back(bits32);
  rows.push_back(bits64);
  // A generator the 32-bit entry does not serve: the array is looked at first.
  Entry bits32_mcg = bits32;
  bits32_mcg.name = "iUniformBits32 on MCG31M1";
  bits32_mcg.generator = JOX_BRNG_MCG31M1;
  rows.push_back(bits32_mcg);
  return rows;
}

int callers_callback(ZamErrorContext*) { return 0; }

TEST(DistNullPointers, NullStreamIsRefusedWhateverTheCount) {
  for (const Entry& e : entries()) {
    for (int32_t n : {0, 1, 8, -1}) {
      EXPECT_TRUE(bounded(
          [&] {
            alignas(64) uint64_t room[16] = {};
            return e.call(nullptr, n, room) == JOX_RNG_STATUS_NULL_POINTER;
          },
          20))
          << e.name << ", n = " << n;
    }
    // Neither pointer given.
    EXPECT_TRUE(bounded([&] { return e.call(nullptr, 4, nullptr) == JOX_RNG_STATUS_NULL_POINTER; }, 20)) << e.name;
  }
}

TEST(DistNullPointers, NullResultArrayLeavesStreamModeAndCallbackAlone) {
  for (const Entry& e : entries()) {
    for (int32_t n : {1, 8, 5000}) {
      EXPECT_TRUE(bounded(
          [&] {
            Stream stream(e.generator, {20261231});
            JoxStream* before = rngdist::copy_of(stream);
            qor_zam_kernel_SetMode(0x1A02);
            const ZamErrorCallBack previous = qor_zam_kernel_SetErrorCallBack(callers_callback);
            const uint32_t mode = qor_zam_kernel_GetMode();
            const int32_t status = e.call(stream, n, nullptr);
            const bool kept = qor_zam_kernel_GetMode() == mode &&
                              qor_zam_kernel_GetErrorCallBack() == callers_callback;
            qor_zam_kernel_SetErrorCallBack(previous);
            const bool same_point = bool(rngdist::at_same_point(stream, before));
            const bool no_blocks = __joxGetNumChunks(stream) == 0;
            __joxDeleteStream(&before);
            if (status != JOX_RNG_STATUS_BAD_ARGUMENTS) std::fprintf(stderr, "status %d\n", status);
            return status == JOX_RNG_STATUS_BAD_ARGUMENTS && kept && same_point && no_blocks;
          },
          20))
          << e.name << ", n = " << n;
    }
  }
}

// A count below 1 asks for nothing: a null array is then no fault, and the
// call returns what it returns with an array (0 for these generators).
TEST(DistNullPointers, NullResultArrayWithNoResultsAskedFor) {
  for (const Entry& e : entries()) {
    if (std::string(e.name) == "iUniformBits32 on MCG31M1") continue;
    for (int32_t n : {0, -7}) {
      EXPECT_TRUE(bounded(
          [&] {
            Stream stream(e.generator, {5});
            return e.call(stream, n, nullptr) == JOX_RNG_STATUS_OK;
          },
          20))
          << e.name << ", n = " << n;
    }
  }
}

// The vectors of the multivariate entry have d elements: with d below 1 no
// result is asked for, whatever n.
TEST(DistNullPointers, MultivariateWithoutComponents) {
  Stream stream(JOX_BRNG_MCG59, {3});
  EXPECT_EQ(_joxdRngGaussianMV(0, stream, 4, nullptr, 0, 2, kMean, kFactor), JOX_RNG_STATUS_OK);
  EXPECT_EQ(_joxsRngGaussianMV(0, stream, 4, nullptr, -2, 2, kMeanF, kFactorF), JOX_RNG_STATUS_OK);
  EXPECT_EQ(_joxdRngGaussianMV(0, stream, 4, nullptr, 2, 2, kMean, kFactor), JOX_RNG_STATUS_BAD_ARGUMENTS);
}

// Parameter arrays: the means of the varying-mean Poisson entry, the mean
// vector and the factor of the multivariate entry (where the storage word
// reads them). A null one with results asked for is refused like a null
// result array: -3, the stream at the point where it was, no block, the
// thread's mode word and callback as they were.
struct ParameterCase {
  const char* name;
  std::function<int32_t(JoxStream*, int32_t, void*)> call;
};

std::vector<ParameterCase> parameter_cases() {
  return {
      {"iPoissonV, null means",
       [](JoxStream* s, int32_t n, void* r) { return _joxiRngPoissonV(0, s, n, static_cast<int32_t*>(r), nullptr); }},
      {"iPoissonV method 1, null means",
       [](JoxStream* s, int32_t n, void* r) { return _joxiRngPoissonV(1, s, n, static_cast<int32_t*>(r), nullptr); }},
      {"dGaussianMV d = 1, null mean",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(0, s, n, static_cast<double*>(r), 1, 0, nullptr, kFactor);
       }},
      {"dGaussianMV d = 1 unknown storage, null factor",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(2, s, n, static_cast<double*>(r), 1, 7, kMean, nullptr);
       }},
      {"dGaussianMV full, null mean",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(0, s, n, static_cast<double*>(r), 2, 0, nullptr, kFactor);
       }},
      {"dGaussianMV full, null factor",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(0, s, n, static_cast<double*>(r), 2, 0, kMean, nullptr);
       }},
      {"dGaussianMV full d = 12, null factor",
       [](JoxStream* s, int32_t n, void* r) {
         static const double mean[12] = {};
         return _joxdRngGaussianMV(0, s, n, static_cast<double*>(r), 12, 0, mean, nullptr);
       }},
      {"dGaussianMV packed, null factor",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(1, s, n, static_cast<double*>(r), 2, 1, kMean, nullptr);
       }},
      {"dGaussianMV diagonal, null mean",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(0, s, n, static_cast<double*>(r), 2, 2, nullptr, kFactor);
       }},
      {"dGaussianMV diagonal, both null",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxdRngGaussianMV(0, s, n, static_cast<double*>(r), 2, 2, nullptr, nullptr);
       }},
      {"sGaussianMV d = 1, null factor",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxsRngGaussianMV(0, s, n, static_cast<float*>(r), 1, 2, kMeanF, nullptr);
       }},
      {"sGaussianMV full, null mean",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxsRngGaussianMV(1, s, n, static_cast<float*>(r), 2, 0, nullptr, kFactorF);
       }},
      {"sGaussianMV packed, null factor",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxsRngGaussianMV(0, s, n, static_cast<float*>(r), 2, 1, kMeanF, nullptr);
       }},
      {"sGaussianMV diagonal, null mean",
       [](JoxStream* s, int32_t n, void* r) {
         return _joxsRngGaussianMV(2, s, n, static_cast<float*>(r), 2, 2, nullptr, kFactorF);
       }},
  };
}

TEST(DistNullPointers, NullParameterArrayLeavesStreamModeAndCallbackAlone) {
  for (const ParameterCase& c : parameter_cases()) {
    for (int32_t n : {1, 8, 5000}) {
      EXPECT_TRUE(bounded(
          [&] {
            Stream stream(JOX_BRNG_MT19937, {20261231});
            JoxStream* before = rngdist::copy_of(stream);
            std::vector<double> room(static_cast<size_t>(n) * 12, 0.0);
            qor_zam_kernel_SetMode(0x1A02);
            const ZamErrorCallBack previous = qor_zam_kernel_SetErrorCallBack(callers_callback);
            const uint32_t mode = qor_zam_kernel_GetMode();
            const int32_t status = c.call(stream, n, room.data());
            const bool kept = qor_zam_kernel_GetMode() == mode &&
                              qor_zam_kernel_GetErrorCallBack() == callers_callback;
            qor_zam_kernel_SetErrorCallBack(previous);
            const bool same_point = bool(rngdist::at_same_point(stream, before));
            const bool no_blocks = __joxGetNumChunks(stream) == 0;
            bool untouched = true;
            for (double v : room) untouched = untouched && v == 0.0;
            __joxDeleteStream(&before);
            if (status != JOX_RNG_STATUS_BAD_ARGUMENTS) std::fprintf(stderr, "status %d\n", status);
            return status == JOX_RNG_STATUS_BAD_ARGUMENTS && kept && same_point && no_blocks && untouched;
          },
          20))
          << c.name << ", n = " << n;
    }
    // A null stream is still reported as such, and with no results asked for
    // a null parameter array is no fault.
    EXPECT_TRUE(bounded([&] { return c.call(nullptr, 4, nullptr) == JOX_RNG_STATUS_NULL_POINTER; }, 20)) << c.name;
    for (int32_t n : {0, -3}) {
      EXPECT_TRUE(bounded(
          [&] {
            Stream stream(JOX_BRNG_MT19937, {5});
            double room[4] = {};
            return c.call(stream, n, room) == JOX_RNG_STATUS_OK;
          },
          20))
          << c.name << ", n = " << n;
    }
  }
}

// An unknown storage word with more than one dimension leaves the standard
// normals (those the Gaussian entry draws from the same point) and reads
// neither the mean nor the factor, so null ones are no fault there; with no
// components or no vectors asked for, nothing is read at all.
TEST(DistNullPointers, ParameterArraysAnUnknownStorageDoesNotRead) {
  EXPECT_TRUE(bounded(
      [&] {
        Stream stream(JOX_BRNG_MCG59, {3});
        JoxStream* twin = rngdist::copy_of(stream);
        double cells[6] = {}, normals[6] = {};
        const int32_t status = _joxdRngGaussianMV(2, stream, 3, cells, 2, 3, nullptr, nullptr);
        const int32_t drawn = _joxdRngGaussian(2, twin, 6, normals, 0, 1);
        __joxDeleteStream(&twin);
        return status == JOX_RNG_STATUS_OK && drawn == JOX_RNG_STATUS_OK &&
               std::memcmp(cells, normals, sizeof cells) == 0;
      },
      20));
  Stream stream(JOX_BRNG_MCG59, {3});
  EXPECT_EQ(_joxdRngGaussianMV(0, stream, 4, nullptr, 0, 0, nullptr, nullptr), JOX_RNG_STATUS_OK);
  EXPECT_EQ(_joxsRngGaussianMV(0, stream, 0, nullptr, 3, 1, nullptr, nullptr), JOX_RNG_STATUS_OK);
}

}  // namespace
