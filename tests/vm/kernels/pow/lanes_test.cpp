// The vector steps of the power and root kernels against their one-element
// path: a call over a long array gives, for every element, the bits and the
// report that a call with that element alone gives (one element never enters
// a step, so it runs the scalar code). Where a kernel's result follows its
// step (the low-accuracy reciprocal's groups of eight, the high-accuracy
// hypotenuse's choice of path and the low-accuracy three-halves power's zeros
// as the processor compares them, by steps of four), the whole call is
// compared with calls of one step each instead. Arguments mix plain values with every kind of special
// value, so that steps are clean, partly special or all special, under both
// denormal settings.
#include <algorithm>
#include <vector>

#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

const double kEdges[] = {0.0,     -0.0,     kInf,        -kInf,       kNan,       -kNan,   kMinSub,
                         -kMinSub, 1e-310,  kMinNormal,  -kMinNormal, kMax,       -kMax,   1.0,
                         -1.0,     0x1p-680, 0x1p682,    0x1p-500,    0x1p511,    0x1p-67, 0x1p66,
                         1e-154,   1e154,    6.75e-311,  0x1.fffffffffffffp-681};

// Mostly plain values of both signs over the whole range, one in eight an
// edge value.
std::vector<double> arguments(std::mt19937_64& gen, size_t count) {
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  std::uniform_int_distribution<uint64_t> fraction(0, (uint64_t{1} << 52) - 1);
  std::vector<double> out(count);
  for (auto& x : out) {
    const uint64_t pick = gen();
    if ((pick & 7) == 0) {
      x = kEdges[(pick >> 3) % (sizeof kEdges / sizeof kEdges[0])];
    } else {
      x = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction(gen)), -52), exponent(gen));
      if ((pick & 0x30) == 0x30) x = -x;
    }
  }
  return out;
}

struct Outcome {
  std::vector<double> r;
  std::vector<Report> reports;
};

template <typename Call>
void expect_same_as_pieces(const char* name, int slot, uint32_t denormals, size_t count, size_t piece, Call call) {
  // Whole array.
  Outcome whole;
  {
    ReportCapture capture(denormals);
    whole.r.assign(count, 7.0);
    call(0, static_cast<int32_t>(count), whole.r.data());
    whole.reports = reports();
  }
  // One piece per call; reported indices then count from the piece's start.
  Outcome single;
  single.r.assign(count, 7.0);
  for (size_t i = 0; i < count; i += piece) {
    ReportCapture capture(denormals);
    call(i, static_cast<int32_t>(std::min(piece, count - i)), &single.r[i]);
    for (const Report& rep : reports()) single.reports.push_back({rep.status, rep.index + static_cast<int32_t>(i)});
  }
  const char* mode = denormals == ZAM_DENORMALS_FLUSH ? "flush" : "keep";
  for (size_t i = 0; i < count; ++i)
    ASSERT_TRUE(same_bits(whole.r[i], single.r[i]))
        << name << " " << slot_name(slot) << " " << mode << " element " << i << ": " << show(whole.r[i]) << " vs "
        << show(single.r[i]);
  ASSERT_EQ(whole.reports.size(), single.reports.size()) << name << " " << slot_name(slot) << " " << mode;
  for (size_t k = 0; k < whole.reports.size(); ++k) {
    EXPECT_EQ(whole.reports[k].status, single.reports[k].status) << name << " " << slot_name(slot) << " " << k;
    EXPECT_EQ(whole.reports[k].index, single.reports[k].index) << name << " " << slot_name(slot) << " " << k;
  }
}

TEST(PowLanes, UnaryStepsMatchSingleElements) {
  const struct {
    const char* name;
    const ZamKernel_dCbrt* table;
    unsigned by_step;  // slots (bit per slot) compared with whole steps
    size_t step;
  } families[] = {{"dInv", qor_zam_kernel_dInv_ttab, 5u, 8},       {"dInvSqrt", qor_zam_kernel_dInvSqrt_ttab, 0u, 4},
                  {"dCbrt", qor_zam_kernel_dCbrt_ttab, 0u, 4},     {"dInvCbrt", qor_zam_kernel_dInvCbrt_ttab, 0u, 2},
                  {"dPow2o3", qor_zam_kernel_dPow2o3_ttab, 0u, 4}, {"dPow3o2", qor_zam_kernel_dPow3o2_ttab, 1u, 4}};
  std::mt19937_64 gen(31);
  for (const auto& f : families) {
    // Plain positive runs as well, so that most steps take the vector path.
    std::vector<double> a = arguments(gen, 3000);
    for (size_t i = 0; i < a.size(); i += 16)
      for (size_t k = i; k < i + 8 && k < a.size(); ++k) a[k] = std::fabs(a[k]) + 0.5;
    for (int slot : {0, 1, 2})
      for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH})
        expect_same_as_pieces(f.name, slot, denormals, a.size(), (f.by_step >> slot) & 1u ? f.step : 1,
                              [&](size_t i, int32_t n, double* r) { f.table[slot](n, a.data() + i, r); });
  }
}

TEST(PowLanes, BinaryStepsMatchSingleElements) {
  std::mt19937_64 gen(32);
  std::vector<double> a = arguments(gen, 3000), b = arguments(gen, 3000);
  // Pow: moderate exponents on positive bases for most lanes.
  std::vector<double> base = a, exponent = b;
  std::uniform_real_distribution<double> moderate(-40.0, 40.0);
  for (size_t i = 0; i < base.size(); ++i)
    if (i % 3 != 0) {
      base[i] = std::fabs(base[i]) > 0x1p-1000 && std::isfinite(base[i]) ? std::fabs(base[i]) : 3.0;
      exponent[i] = moderate(gen);
    }
  // Hypot: pairs of similar magnitude for most lanes.
  std::vector<double> h1 = a, h2 = b;
  for (size_t i = 0; i < h1.size(); ++i)
    if (i % 3 != 0 && std::isfinite(h1[i])) h2[i] = h1[i] * (0.25 + static_cast<double>(gen() % 1000) / 256.0);
  for (int slot : {0, 1, 2})
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      expect_same_as_pieces("dPow", slot, denormals, base.size(), 1, [&](size_t i, int32_t n, double* r) {
        qor_zam_kernel_dPow_ttab[slot](n, base.data() + i, exponent.data() + i, r);
      });
      expect_same_as_pieces("dHypot", slot, denormals, h1.size(), slot == 1 ? 4 : 1,
                            [&](size_t i, int32_t n, double* r) {
                              qor_zam_kernel_dHypot_ttab[slot](n, h1.data() + i, h2.data() + i, r);
                            });
    }
}

}  // namespace
