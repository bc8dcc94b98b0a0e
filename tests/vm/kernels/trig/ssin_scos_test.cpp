// Float sine and cosine kernels: anchors per slot, special elements and
// their reports (under the kernels' and the scalar routines' names),
// lengths and in-place calls, denormal modes and the one-element in-place
// calls of the distributions (slot 0).
#include <cfloat>
#include <functional>

#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

Kernel<float> sin_slot(int s) { return qor_zam_kernel_sSin_ttab[s]; }
Kernel<float> cos_slot(int s) { return qor_zam_kernel_sCos_ttab[s]; }

TEST(SSinCosFamilies, CostTables) {
  const float sin_costs[3] = {4.61f, 7.99f, 3.87f};
  const float cos_costs[3] = {5.36f, 8.42f, 4.36f};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(qor_zam_kernel_sSin_ctab[s], sin_costs[s]);
    EXPECT_EQ(qor_zam_kernel_sCos_ctab[s], cos_costs[s]);
  }
}

struct Anchor {
  bool cosine;
  int slot;  // -1: every slot
  uint32_t x;
  uint32_t expected;
  const char* why;
};

TEST(SSinCosFamilies, Anchors) {
  const uint32_t max = 0x7F7FFFFFu;
  const Anchor anchors[] = {
      {false, -1, max, bits(-0.521876514f), "FLT_MAX through the large-argument paths"},
      {true, -1, max, bits(0.853021026f), ""},
      {false, -1, 0x00000000u, 0x00000000u, "sin(+0)"},
      {false, -1, 0x80000000u, 0x80000000u, "sin(-0) on the ordinary paths"},
      {true, 0, 0x00000000u, 0x3F800000u, ""},
      {true, 0, 0x80000000u, 0x3F800000u, ""},
      {true, 1, 0x00000000u, 0x3F800000u, ""},
      {true, 1, 0x80000000u, 0x3F800000u, ""},
      {true, 2, 0x00000000u, 0x3F800473u, "the degree-5 polynomial at pi/2"},
      {true, 2, 0x80000000u, 0x3F800473u, ""},
      {true, 2, 0x40490FDBu, 0xBF800474u, "cos(pi_f)"},
      {false, 2, 0x3FC90FDBu, 0x3F800473u, "sin(pi_f/2)"},
      {true, 2, 0xC5CEC18Du, 0x3F80046Cu, "-6616.19384765625"},
  };
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      const float y = run_one(c.cosine ? cos_slot(s) : sin_slot(s), fbits(c.x));
      EXPECT_EQ(bits(y), c.expected) << (c.cosine ? "cos " : "sin ") << slot_name(s) << " "
                                     << fbits(c.x) << " (" << c.why << ")";
      EXPECT_TRUE(reports().empty());
    }
  }
}

TEST(SSinCosFamilies, SpecialElements) {
  const char* sin_names[3] = {"vsSin", "sSin_HA", "vsSin"};
  const char* cos_names[3] = {"vsCos", "sCos_HA", "vsCos"};
  for (int s = 0; s < 3; ++s) {
    for (bool cosine : {false, true}) {
      const Kernel<float> k = cosine ? cos_slot(s) : sin_slot(s);
      const char* name = cosine ? cos_names[s] : sin_names[s];
      const std::string what = std::string(cosine ? "sCos " : "sSin ") + slot_name(s);
      check_infinity_reports(k, name, 71, {0, 3, 31, 32, 69, 70}, what.c_str());
      check_infinity_reports(k, name, 1, {0}, what.c_str());
      check_replacement_and_ignore(k, 71, 40, what.c_str());
      check_status_kept(k, what.c_str());
      // The NaN of an infinity is the default pattern; NaNs come back quiet.
      for (int n : {2, 33}) {
        Recording rec;
        std::vector<float> args(n, 0.5f);
        args[0] = INFINITY;
        args[n - 1] = fbits(0x7F800123u);
        const std::vector<float> out = run(k, args);
        EXPECT_EQ(bits(out[0]), 0xFFC00000u) << what;
        EXPECT_EQ(bits(out[n - 1]), 0x7FC00123u) << what;
        EXPECT_EQ(reports().size(), 1u) << what;
      }
    }
  }
}

TEST(SSinCosFamilies, Lengths) {
  std::mt19937_64 rng(31);
  std::vector<float> pool = uniform<float>(rng, -10000.0, 10000.0, 65);
  pool[9] = -0.0f;
  pool[20] = 1e-40f;
  pool[33] = 10000.0f;
  check_lengths(sin_slot(1), std::vector<float>(pool.begin(), pool.begin() + 33), {}, "sSin HA");
  check_lengths(cos_slot(1), std::vector<float>(pool.begin(), pool.begin() + 33), {}, "sCos HA");
  pool[4] = NAN;
  for (int s : {0, 2}) {
    check_lengths(sin_slot(s), pool, {}, "sSin");
    check_lengths(cos_slot(s), pool, {}, "sCos");
  }
}

// Calls shorter than a block (16 elements in high accuracy, where a block is
// taken only while more than 16 remain; 32 otherwise): each element gives
// what its one-element call gives, also beside a large argument, an infinity
// or a NaN in the same group of four, and only the infinity is reported.
TEST(SSinCosFamilies, ShortCalls) {
  struct Case {
    int slot;
    int longest;
  };
  const Case cases[] = {{1, 16}, {0, 31}, {2, 31}};
  for (const Case& c : cases) {
    std::mt19937_64 rng(33 + c.slot);
    std::vector<float> pool = uniform<float>(rng, -10000.0, 10000.0, c.longest);
    pool[1] = 3e5f;
    pool[6] = INFINITY;
    pool[9] = -0.0f;
    pool[11] = NAN;
    pool[14] = 1e-40f;
    if (c.longest > 16) {
      pool[17] = -2e6f;
      pool[23] = 10000.5f;
    }
    for (uint32_t denormals : {0u, static_cast<uint32_t>(ZAM_DENORMALS_FLUSH)}) {
      const std::string what = std::string(" ") + slot_name(c.slot);
      check_lengths(sin_slot(c.slot), pool, {6}, ("sSin" + what).c_str(), denormals);
      check_lengths(cos_slot(c.slot), pool, {6}, ("sCos" + what).c_str(), denormals);
    }
  }
}

TEST(SSinCosFamilies, Subnormals) {
  for (int s = 0; s < 3; ++s) {
    const float cos_zero = run_one(cos_slot(s), 0.0f);
    for (float x : {1e-40f, -1e-40f}) {
      for (int n : {1, 32, 33}) {
        const std::vector<float> args(n, x);
        {
          Recording rec(ZAM_DENORMALS_FLUSH);
          EXPECT_EQ(bits(run(sin_slot(s), args)[0]), bits(std::copysign(0.0f, x))) << slot_name(s);
          EXPECT_EQ(bits(run(cos_slot(s), args)[0]), bits(cos_zero)) << slot_name(s);
        }
        Recording rec(ZAM_DENORMALS_KEEP);
        EXPECT_EQ(bits(run(sin_slot(s), args)[0]), bits(x)) << slot_name(s);
        EXPECT_EQ(bits(run(cos_slot(s), args)[0]), bits(cos_zero)) << slot_name(s);
      }
    }
  }
}

// The high-accuracy ordinary path written out one element at a time in
// scalar arithmetic: k = rint of the float product (ties to even), the
// remainder against pi in two double parts, the odd polynomial of degree 9
// in double, one rounding to float and the sign of (-1)^k. Every element of
// every placement (blocks of 16, the vectors after them, single elements)
// must give these bits exactly.
float ha_model(float x, bool cosine) {
  const float v = (cosine ? x + 1.5707964f : x) * 0.31830987f;
  const auto kk = static_cast<int32_t>(std::nearbyint(v));
  const double y = static_cast<double>(kk) - (cosine ? 0.5 : 0.0);
  const double r = (static_cast<double>(x) + y * -3.1415926535846666) - y * 5.126688303189038e-12;
  const double q = r * r;
  const double p = ((((2.608e-06 * q + -0.000198107) * q + 0.008333075) * q + -0.166666589) * q + 1.000000002) * r;
  const float f = static_cast<float>(p);
  return (kk & 1) != 0 ? -f : f;
}

TEST(SSinCosFamilies, HighAccuracyOrdinaryPathBits) {
  std::mt19937_64 rng(35);
  std::vector<float> pool = uniform<float>(rng, -10000.0, 10000.0, 1500);
  const std::vector<float> small = uniform<float>(rng, -4.0, 4.0, 500);
  pool.insert(pool.end(), small.begin(), small.end());
  for (float x : {0.0f, -0.0f, 10000.0f, -10000.0f, 1e-40f, -1e-40f, 1e-30f, FLT_MIN, 1.5707964f,
                  3.14159274f, -4.71238899f, 9999.99902f})
    pool.push_back(x);
  // Arguments whose float product with 1/pi (after the shift for the
  // cosine) is exactly halfway between two integers: k is rounded to even.
  int ties = 0;
  for (bool cosine : {false, true}) {
    for (int m = -3183; m <= 3183; m += 7) {
      const float target = static_cast<float>(m) + 0.5f;
      float x = target / 0.31830987f - (cosine ? 1.5707964f : 0.0f);
      for (int step = 0; step < 8; ++step) x = std::nextafter(x, -INFINITY);
      for (int step = 0; step < 16; ++step, x = std::nextafter(x, INFINITY)) {
        if ((cosine ? x + 1.5707964f : x) * 0.31830987f == target && std::fabs(x) <= 10000.0f) {
          pool.push_back(x);
          ++ties;
        }
      }
    }
  }
  EXPECT_GT(ties, 20);
  Recording rec;
  for (bool cosine : {false, true}) {
    const Kernel<float> k = cosine ? cos_slot(1) : sin_slot(1);
    for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{17}, size_t{27}, size_t{36}, size_t{44}, pool.size()}) {
      const std::vector<float> args(pool.end() - static_cast<std::ptrdiff_t>(n), pool.end());
      const std::vector<float> out = run(k, args);
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(bits(out[i]), bits(ha_model(args[i], cosine)))
            << (cosine ? "cos(" : "sin(") << args[i] << ") n=" << n << " i=" << i;
    }
  }
  EXPECT_TRUE(reports().empty());
}

// The float fast paths of slots 0 and 2 as written out by hand, one float
// operation at a time: N = rint(u/pi) by the shifter 1.5 2^23 (u = |x| for
// the sine, x + pi/2 for the cosine, which then takes N - 1/2), the remainder
// against pi in four parts (low accuracy) or three (enhanced performance),
// the odd polynomial on it with the sign of (-1)^N, and the sine's sign of x.
float fast_model(float x, bool cosine, bool enhanced) {
  const float inv_pi = fbits(0x3EA2F983u), shifter = 12582912.0f;
  const float p1 = fbits(0x40490000u), p2 = fbits(0x3A7DA000u);
  const float ax = std::fabs(x);
  const float t = cosine ? (x + fbits(0x3FC90FDBu)) * inv_pi + shifter : ax * inv_pi + shifter;
  const float w = cosine ? (t - shifter) - 0.5f : t - shifter;
  const float u = cosine ? x : ax;
  float rho;
  if (enhanced) {
    rho = ((u - w * p1) - w * p2) - w * fbits(0x34222169u);
  } else {
    rho = (((u - w * p1) - w * p2) - w * fbits(0x34222000u)) - w * fbits(0x2CB4611Au);
  }
  const float rho2 = rho * rho;
  const bool odd = (bits(t) & 1u) != 0;
  const float rhos = odd ? -rho : rho;
  float result;
  if (enhanced) {
    result = ((fbits(0x3BFAE3C1u) * rho2 + fbits(0xBE2A1DC5u)) * rho2) * rhos + rhos;
  } else {
    const float p = (((fbits(0x362EDEF8u) * rho2 + fbits(0xB94FB7FFu)) * rho2 + fbits(0x3C08876Au)) * rho2 +
                     fbits(0xBE2AAAA6u)) * rho2;
    result = p * rhos + rhos;
  }
  return cosine || !std::signbit(x) ? result : -result;
}

// Every length puts elements in whole blocks of 32 (computed a few vectors
// at a time), in vectors after the blocks and singly at the end.
TEST(SSinCosFamilies, FastPathBits) {
  std::mt19937_64 rng(36);
  std::vector<float> pool = uniform<float>(rng, -10000.0, 10000.0, 1500);
  const std::vector<float> small = uniform<float>(rng, -4.0, 4.0, 500);
  pool.insert(pool.end(), small.begin(), small.end());
  for (float x : {0.0f, -0.0f, 10000.0f, -10000.0f, 1e-30f, -1e-30f, FLT_MIN, 1.5707964f, 3.14159274f,
                  -4.71238899f, 9999.99902f})
    pool.push_back(x);
  Recording rec;
  for (int slot : {0, 2}) {
    for (bool cosine : {false, true}) {
      const Kernel<float> k = cosine ? cos_slot(slot) : sin_slot(slot);
      for (size_t n : {size_t{1}, size_t{5}, size_t{31}, size_t{32}, size_t{45}, size_t{64}, size_t{99},
                       pool.size()}) {
        const std::vector<float> args(pool.end() - static_cast<std::ptrdiff_t>(n), pool.end());
        const std::vector<float> out = run(k, args);
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(bits(out[i]), bits(fast_model(args[i], cosine, slot == 2)))
              << (cosine ? "cos(" : "sin(") << args[i] << ") slot " << slot << " n=" << n << " i=" << i;
      }
    }
  }
  EXPECT_TRUE(reports().empty());
}

TEST(SSinCosFamilies, DirectInPlace) {
  std::mt19937_64 rng(32);
  std::vector<float> args = uniform<float>(rng, -20.0, 20.0, 200);
  for (float x : {0.0f, -0.0f, 1e-30f, 10000.0f, 10001.0f, 1e20f, -FLT_MAX}) args.push_back(x);
  for (int s = 0; s < 3; ++s) {
    check_direct_in_place(sin_slot(s), args, slot_name(s), 71, 3e4);
    check_direct_in_place(cos_slot(s), args, slot_name(s), 71, 3e4);
  }
}

TEST(SSinCosFamilies, Entries) {
  const float x = 0.0f;
  float y;
  _zamsCos(1, &x, &y);
  EXPECT_EQ(y, 1.0f);
  _zamsCos_HA(1, &x, &y);
  EXPECT_EQ(y, 1.0f);
  _zamsCos_21(1, &x, &y);
  EXPECT_EQ(y, 1.0f);
  _zamsCos_11(1, &x, &y);
  EXPECT_EQ(bits(y), 0x3F800473u);
  const float h = fbits(0x3FC90FDBu);
  _zamsSin_11(1, &h, &y);
  EXPECT_EQ(bits(y), 0x3F800473u);
  _zamsSin(1, &h, &y);
  EXPECT_EQ(y, 1.0f);
  _zamsSin_HA(1, &h, &y);
  EXPECT_EQ(y, 1.0f);
  _zamsSin_21(1, &h, &y);
  EXPECT_NEAR(y, 1.0f, 1e-7f);
}

}  // namespace

namespace {

using namespace trigtest;

// Every kernel reads the mode word also for an empty call: a thread whose
// word is still 0 gets its default, and nothing is written or reported.
TEST(TrigFamilies, EmptyCallsReadTheMode) {
  double d = 1.0, d2 = 2.0;
  float f = 1.0f, f2 = 2.0f;
  const std::vector<std::function<void(int32_t)>> calls = {
      [&](int32_t n) { qor_zam_kernel_dSin_ttab[0](n, &d, &d); },
      [&](int32_t n) { qor_zam_kernel_dCos_ttab[1](n, &d, &d); },
      [&](int32_t n) { qor_zam_kernel_dSinCos_ttab[2](n, &d, &d, &d2); },
      [&](int32_t n) { qor_zam_kernel_dTan_ttab[1](n, &d, &d); },
      [&](int32_t n) { qor_zam_kernel_sSin_ttab[1](n, &f, &f); },
      [&](int32_t n) { qor_zam_kernel_sCos_ttab[0](n, &f, &f); },
      [&](int32_t n) { qor_zam_kernel_sSinCos_ttab[1](n, &f, &f, &f2); },
      [&](int32_t n) { qor_zam_kernel_sTan_ttab[2](n, &f, &f); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    for (int32_t n : {0, -5}) {
      Recording rec;
      qor_zam_kernel_GetThreadState()->mode = 0;
      calls[k](n);
      EXPECT_NE(qor_zam_kernel_GetThreadState()->mode, 0u) << k;
      EXPECT_EQ(d, 1.0);
      EXPECT_EQ(d2, 2.0);
      EXPECT_EQ(f, 1.0f);
      EXPECT_EQ(f2, 2.0f);
      EXPECT_EQ(rec.status(), 0);
    }
  }
}

}  // namespace
