// Float power: the scalar routine's special cases with their statuses, run
// as data through the routine and through every kernel (in a block and in
// the tail) wherever the element leaves the vector path; its edge values and
// denormals-are-zero cases; what the fast paths give at x = 1 and b = 0; the
// arguments a report carries; and accuracy against MPFR on random pairs and
// near overflow, underflow and x = 1.
#include <cfloat>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

extern "C" int32_t qor_zam_kernel_sPow_HA_callout(const float* x, const float* y, float* r);

namespace {

using namespace vmtest;

constexpr float kInf = INFINITY;
constexpr uint32_t kDefaultNan = 0xFFC00000u;

struct Case {
  float x, y;
  uint32_t want;
  int32_t status;
};

const float kNanX = fbits(0x7FC01234u), kNanY = fbits(0xFFC05678u);

const Case kCases[] = {
    {1.0f, NAN, 0x3F800000u, 0},         {1.0f, -kInf, 0x3F800000u, 0},     {NAN, 0.0f, 0x3F800000u, 0},
    {NAN, -0.0f, 0x3F800000u, 0},        {kInf, 0.0f, 0x3F800000u, 0},      {-1.0f, kInf, 0x3F800000u, 0},
    {-1.0f, -kInf, 0x3F800000u, 0},      {-1.0f, kNanY, bits(kNanY), 0},    {-1.0f, 2.5f, kDefaultNan, 1},
    {-1.0f, 3.0f, bits(-1.0f), 0},       {-1.0f, 0x1p30f, 0x3F800000u, 0},  {-0.0f, -3.0f, 0xFF800000u, 1},
    {-0.0f, -2.0f, 0x7F800000u, 1},      {0.0f, -0.5f, 0x7F800000u, 1},     {0.0f, -kInf, 0x7F800000u, 1},
    {-0.0f, -kInf, 0x7F800000u, 1},      {-0.0f, 3.0f, 0x80000000u, 0},     {-0.0f, 0.5f, 0u, 0},
    {0.0f, kInf, 0u, 0},                 {-kInf, 3.0f, 0xFF800000u, 0},     {-kInf, -3.0f, 0x80000000u, 0},
    {-kInf, 2.5f, 0x7F800000u, 0},       {-kInf, -kInf, 0u, 0},             {kInf, -1.0f, 0u, 0},
    {0.5f, kInf, 0u, 0},                 {0.5f, -kInf, 0x7F800000u, 0},     {-0.5f, kInf, 0u, 0},
    {-2.0f, kInf, 0x7F800000u, 0},       {-2.0f, -kInf, 0u, 0},             {-2.0f, 3.0f, bits(-8.0f), 0},
    {-2.0f, 2.0f, bits(4.0f), 0},        {-2.0f, -3.0f, bits(-0.125f), 0},  {-2.0f, 0x1p24f, 0x7F800000u, 0},
    {-3.0f, 0x1.fffffep23f, 0xFF800000u, 0},                                 {-8.0f, fbits(0x3EAAAAABu), kDefaultNan, 1},
    {-1e-40f, 0.5f, kDefaultNan, 1},     {kNanX, kNanY, bits(kNanX), 0},    {2.0f, kNanY, bits(kNanY), 0},
    {kNanX, 2.0f, bits(kNanX), 0},       {FLT_MAX, 0.5f, bits(static_cast<float>(std::sqrt(static_cast<double>(FLT_MAX)))), 0},
    {2.0f, -149.0f, 1u, 0},              {2.0f, -4096.0f, 0u, 0},           {2.0f, 4096.0f, 0x7F800000u, 0},
    {2.0f, -127.5f, bits(static_cast<float>(0x1p-127 / 1.4142135623730951)), 0},
    {fbits(0x3F800001u), 0x1p-40f, 0x3F800000u, 0},                          {1e-40f, 0.5f, bits(static_cast<float>(std::sqrt(static_cast<double>(1e-40f)))), 0},
    {0x1p-149f, -0.5f, bits(static_cast<float>(0x1p74 * 1.4142135623730951)), 0},
};

// Elements every kernel hands to the routine: the base is not a positive
// normal float below the largest one, or the exponent is not finite.
bool routine_lane(const Case& c) {
  return !(c.x >= FLT_MIN && c.x < FLT_MAX) || !std::isfinite(c.y) || std::isnan(c.x);
}

TEST(SPow, RoutineSpecialCases) {
  for (const Case& c : kCases) {
    float r = 99.0f;
    const int32_t status = qor_zam_kernel_sPow_HA_callout(&c.x, &c.y, &r);
    EXPECT_EQ(bits(r), c.want) << c.x << " ^ " << c.y << " gave " << r;
    EXPECT_EQ(status, c.status) << c.x << " ^ " << c.y;
    if (!routine_lane(c)) continue;
    for (int s = 0; s < 3; ++s) {
      for (int32_t n : {1, 16, 20}) {
        // The element last: in the tail, or in a block of sixteen.
        std::vector<float> a(n, 1.5f), b(n, 0.75f), out(n);
        a[n - 1 - (n == 20 ? 6 : 0)] = c.x;
        b[n - 1 - (n == 20 ? 6 : 0)] = c.y;
        const int32_t at = n - 1 - (n == 20 ? 6 : 0);
        Recording rec;
        qor_zam_kernel_sPow_ttab[s](n, a.data(), b.data(), out.data());
        EXPECT_EQ(bits(out[at]), c.want) << slot_name(s) << " n " << n << ": " << c.x << " ^ " << c.y;
        ASSERT_EQ(reports().size(), c.status ? 1u : 0u);
        if (c.status) {
          EXPECT_EQ(reports()[0].index, at);
          EXPECT_EQ(reports()[0].status, c.status);
          EXPECT_EQ(reports()[0].name, "vsPow");
        }
      }
    }
  }
}

// The routine runs under the register the kernel set: with denormals-are-zero
// a subnormal argument is a zero of its sign.
// pow(x, +-0) and pow(+1, y) are +1 for every NaN operand, a signalling one
// included: this family's table of special cases fixes that value, while a
// signalling operand still raises invalid. In every slot, with a scalar
// exponent too, alone and among other pairs.
TEST(SPow, SignallingNanWithAUnitResult) {
  const float signalling = fbits(0x7F800123u), negative = fbits(0xFF800456u);
  const struct {
    float x, y;
  } cases[] = {{signalling, 0.0f}, {signalling, -0.0f}, {negative, 0.0f}, {1.0f, signalling}, {1.0f, negative}};
  for (const auto& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (int32_t n : {1, 8, 19}) {
        Recording rec;
        const float first = pow_test::expect_unit_result_of_nan(qor_zam_kernel_sPow_ttab[s],
                                                                qor_zam_kernel_sPowx_ttab[s], s, n, c.x, c.y);
        if (n / 2 != 0) {
          EXPECT_NEAR(first, 2.25f, 1e-3f);
        }
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

TEST(SPow, DenormalsAreZero) {
  const struct {
    float x, y;
    uint32_t flush, keep;
    int32_t flush_status, keep_status;
  } cases[] = {
      {-2.0f, 0x1p-149f, 0x3F800000u, kDefaultNan, 0, 1},  // the exponent counts as zero, or not an integer
      {1e-40f, -2.0f, 0x7F800000u, 0x7F800000u, 1, 0},
      {-1e-40f, 3.0f, 0x80000000u, bits(-0.0f), 0, 0},
  };
  for (const auto& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (bool flush : {true, false}) {
        Recording rec(flush ? ZAM_DENORMALS_FLUSH : ZAM_DENORMALS_KEEP);
        float r;
        qor_zam_kernel_sPow_ttab[s](1, &c.x, &c.y, &r);
        EXPECT_EQ(bits(r), flush ? c.flush : c.keep) << slot_name(s) << " " << c.x << " ^ " << c.y;
        EXPECT_EQ(reports().size(), (flush ? c.flush_status : c.keep_status) ? 1u : 0u);
      }
    }
  }
}

// x = 1 with any finite b and b = 0 with a positive normal x below the
// largest float give exactly 1 on every fast path.
TEST(SPow, OneOnEveryFastPath) {
  std::mt19937_64 gen(4);
  std::vector<float> ones(37, 1.0f), b = uniform<float>(gen, -80.0, 80.0, 37);
  std::vector<float> x = log_uniform<float>(gen, -125, 125, 37, false), zeros(37, 0.0f);
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    std::vector<float> r(37);
    qor_zam_kernel_sPow_ttab[s](37, ones.data(), b.data(), r.data());
    for (float v : r) EXPECT_EQ(v, 1.0f) << slot_name(s);
    qor_zam_kernel_sPow_ttab[s](37, x.data(), zeros.data(), r.data());
    for (float v : r) EXPECT_EQ(v, 1.0f) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// 2^127 in every kernel (the enhanced and low-accuracy kernels through the
// routine), 2^128 is +inf with status 0.
TEST(SPow, NearTheTopOfTheRange) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const float two = 2.0f;
    float y = 127.0f, r;
    qor_zam_kernel_sPow_ttab[s](1, &two, &y, &r);
    EXPECT_EQ(r, 0x1p127f) << slot_name(s);
    y = 128.0f;
    qor_zam_kernel_sPow_ttab[s](1, &two, &y, &r);
    EXPECT_EQ(r, kInf) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// A report carries both arguments; in place, the aliased one is the
// routine's provisional result.
double g_arg1, g_arg2;
int record_arguments(ZamErrorContext* context) {
  g_arg1 = context->arg1;
  g_arg2 = context->arg2;
  return 0;
}

TEST(SPow, ReportArguments) {
  for (int s = 0; s < 3; ++s) {
    std::vector<float> a = {2.0f, -8.0f, 3.0f}, b = {1.5f, fbits(0x3EAAAAABu), 2.0f}, r(3);
    Recording rec;
    qor_zam_kernel_GetThreadState()->callback = record_arguments;
    qor_zam_kernel_sPow_ttab[s](3, a.data(), b.data(), r.data());
    EXPECT_EQ(g_arg1, -8.0);
    EXPECT_EQ(g_arg2, static_cast<double>(fbits(0x3EAAAAABu)));
    qor_zam_kernel_sPow_ttab[s](3, a.data(), b.data(), a.data());
    EXPECT_TRUE(std::isnan(g_arg1)) << slot_name(s);
    EXPECT_EQ(g_arg2, static_cast<double>(fbits(0x3EAAAAABu)));
    a = {2.0f, -8.0f, 3.0f};
    qor_zam_kernel_sPow_ttab[s](3, a.data(), b.data(), b.data());
    EXPECT_EQ(g_arg1, -8.0);
    EXPECT_TRUE(std::isnan(g_arg2)) << slot_name(s);
  }
}

// ---- Accuracy ---------------------------------------------------------------------------------
// The bounds the family declares beside its kernels (the maxima over the
// long run's pairs and the hard cases).
const double (&kBound)[3] = vmtest::declared_slot_ulps("sPow");

void check_accuracy_pairs(size_t count) {
  std::mt19937_64 gen(17);
  std::vector<float> x, y;
  auto add = [&](float a, float b) {
    x.push_back(a);
    y.push_back(b);
  };
  std::uniform_real_distribution<double> exponent(-30.0, 30.0), unit(0.0, 1.0);
  const std::vector<float> bases = log_uniform<float>(gen, -126, 127, static_cast<int>(count), false);
  for (float a : bases) add(a, static_cast<float>(exponent(gen)));
  // Products near the overflow and underflow limits and bases near 1.
  for (size_t k = 0; k < count / 4; ++k) {
    const float a = static_cast<float>(std::exp2(1.0 + 20.0 * unit(gen)));
    const double target = unit(gen) < 0.5 ? 127.0 + 2.0 * unit(gen) : -150.0 + 26.0 * unit(gen);
    add(a, static_cast<float>(target / std::log2(static_cast<double>(a))));
    add(static_cast<float>(1.0 + (unit(gen) - 0.5) * 0x1p-10), static_cast<float>(exponent(gen) * 1e4));
  }
  for (int s = 0; s < 3; ++s) {
    std::vector<float> r(x.size());
    {
      Recording rec;
      qor_zam_kernel_sPow_ttab[s](static_cast<int32_t>(x.size()), x.data(), y.data(), r.data());
    }
    qor_test::UlpRecord record;
    for (size_t i = 0; i < x.size(); ++i) record.add(qor_test::ulp_error_binary(r[i], x[i], y[i], mpfr_pow), x[i], y[i]);
    std::printf("sPow %s max ulp %.3f at %.9g ^ %.9g\n", slot_name(s), record.max_error, record.worst_x,
                record.worst_y);
    EXPECT_LE(record.max_error, kBound[s]) << record.describe();
  }
}

POW_TEST(SPow, Accuracy) { check_accuracy_pairs(3000); }
POW_LONG_TEST(SPow, AccuracyLong) { check_accuracy_pairs(1000000); }

}  // namespace
