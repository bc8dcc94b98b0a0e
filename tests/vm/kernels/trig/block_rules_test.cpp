// Which route each element of a call takes, by its neighbours: one table of
// cases per element type. A case places a few elements (the ones that
// decide the routes), fills the rest with probe values and names the route
// of every element:
//   a  the element's value when it is called alone (its own ordinary path);
//   s  its value inside a block that takes the kernel's special route (the
//      table method or the float large-argument path), found by calling the
//      kernel on a block of the element and a trigger element;
//   c  the value of the kernel's scalar routine for the element, called
//      directly;
//   p  (double tangent, high accuracy) its value when computed in a pair,
//      found by calling the kernel on the pair alone.
// Probe values are chosen where the routes give different bits, so that a
// wrong route shows; every infinity placed is reported once, nothing else.
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "tests/support/nan_positions.h"
#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/shared/sincos/trig.h"

namespace {

using namespace trigtest;

// ---- The outputs under test -------------------------------------------------------------------
template <typename T>
struct Output {
  const char* name;
  void (*call)(int32_t, const T*, T*);
  int block;                // block size of the special route
  T trigger;                // an element that sends its block to the special route
  bool special_differs;     // whether neighbours of a trigger change route at all
  T (*scalar)(T);           // the scalar routine's value, or nullptr
};

template <int Slot, bool Cosine, typename T>
void sincos_of(int32_t n, const T* a, T* r) {
  std::vector<T> other(n > 0 ? n : 1);
  if constexpr (sizeof(T) == 8) {
    if (Cosine) {
      qor_zam_kernel_dSinCos_ttab[Slot](n, a, other.data(), r);
    } else {
      qor_zam_kernel_dSinCos_ttab[Slot](n, a, r, other.data());
    }
  } else {
    if (Cosine) {
      qor_zam_kernel_sSinCos_ttab[Slot](n, a, other.data(), r);
    } else {
      qor_zam_kernel_sSinCos_ttab[Slot](n, a, r, other.data());
    }
  }
}

// A scalar routine's value for one element x: routines that take an element
// index first are called with index 0; of the sine-and-cosine routines, the
// sine or (Cosine) the cosine.
template <auto Routine, typename T>
T scalar_of(T x) {
  T r;
  if constexpr (std::is_invocable_v<decltype(Routine), int32_t, const T*, T*>) Routine(0, &x, &r);
  else Routine(&x, &r);
  return r;
}
template <auto Routine, bool Cosine, typename T>
T sincos_scalar_of(T x) {
  T s, c;
  if constexpr (std::is_invocable_v<decltype(Routine), int32_t, const T*, T*, T*>) Routine(0, &x, &s, &c);
  else Routine(&x, &s, &c);
  return Cosine ? c : s;
}

const Output<double> kDoubleOutputs[] = {
    {"dSin LA", qor_zam_kernel_dSin_ttab[0], 16, 1e300, true, nullptr},
    {"dSin HA", qor_zam_kernel_dSin_ttab[1], 8, 1e300, true, nullptr},
    {"dSin EP", qor_zam_kernel_dSin_ttab[2], 16, 1e300, false, scalar_of<qor_zam_kernel_dSin_EP_callout>},
    {"dCos LA", qor_zam_kernel_dCos_ttab[0], 16, 1e300, true, nullptr},
    {"dCos HA", qor_zam_kernel_dCos_ttab[1], 4, 1e300, true, nullptr},
    {"dCos EP", qor_zam_kernel_dCos_ttab[2], 16, 1e300, false, scalar_of<qor_zam_kernel_dCos_EP_callout>},
    {"dSinCos LA sin", sincos_of<0, false, double>, 8, 1e300, true, nullptr},
    {"dSinCos LA cos", sincos_of<0, true, double>, 8, 1e300, true, nullptr},
    {"dSinCos HA sin", sincos_of<1, false, double>, 4, 1e300, true, sincos_scalar_of<qor_zam_kernel_dSinCos_HA_callout, false>},
    {"dSinCos HA cos", sincos_of<1, true, double>, 4, 1e300, true, sincos_scalar_of<qor_zam_kernel_dSinCos_HA_callout, true>},
    {"dSinCos EP sin", sincos_of<2, false, double>, 8, 1e300, false, sincos_scalar_of<qor_zam_kernel_dSinCos_EP_callout, false>},
    {"dSinCos EP cos", sincos_of<2, true, double>, 8, 1e300, false, sincos_scalar_of<qor_zam_kernel_dSinCos_EP_callout, true>},
    {"dTan LA", qor_zam_kernel_dTan_ttab[0], 2, 1e300, true, scalar_of<qor_zam_kernel_dTan_LA_callout>},
    {"dTan EP", qor_zam_kernel_dTan_ttab[2], 2, 1e300, true, scalar_of<qor_zam_kernel_dTan_LA_callout>},
    {"dTan HA", qor_zam_kernel_dTan_ttab[1], 2, 1e300, true, scalar_of<qor_zam_kernel_dTan_HA_callout>},
};
enum DoubleOutput {
  kDSinLA, kDSinHA, kDSinEP, kDCosLA, kDCosHA, kDCosEP, kDSinCosLAs, kDSinCosLAc,
  kDSinCosHAs, kDSinCosHAc, kDSinCosEPs, kDSinCosEPc, kDTanLA, kDTanEP, kDTanHA,
};

const Output<float> kFloatOutputs[] = {
    {"sSin LA", qor_zam_kernel_sSin_ttab[0], 32, 1e30f, true, nullptr},
    {"sSin EP", qor_zam_kernel_sSin_ttab[2], 32, 1e30f, true, nullptr},
    {"sCos LA", qor_zam_kernel_sCos_ttab[0], 32, 1e30f, true, nullptr},
    {"sCos EP", qor_zam_kernel_sCos_ttab[2], 32, 1e30f, true, nullptr},
    {"sSin HA", qor_zam_kernel_sSin_ttab[1], 16, 1e30f, true, scalar_of<qor_zam_kernel_sSin_HA_callout>},
    {"sCos HA", qor_zam_kernel_sCos_ttab[1], 16, 1e30f, true, scalar_of<qor_zam_kernel_sCos_HA_callout>},
    {"sSinCos HA sin", sincos_of<1, false, float>, 16, 1e30f, true, nullptr},
    {"sSinCos HA cos", sincos_of<1, true, float>, 16, 1e30f, true, nullptr},
    {"sSinCos EP sin", sincos_of<2, false, float>, 16, 1e30f, true, nullptr},
    {"sSinCos LA sin", sincos_of<0, false, float>, 8, 1e30f, true, sincos_scalar_of<qor_zam_kernel_sSinCos_LA_callout, false>},
    {"sSinCos LA cos", sincos_of<0, true, float>, 8, 1e30f, true, sincos_scalar_of<qor_zam_kernel_sSinCos_LA_callout, true>},
    {"sTan HA", qor_zam_kernel_sTan_ttab[1], 4, 1e30f, true, scalar_of<qor_zam_kernel_sTan_HA_callout>},
    {"sTan LA", qor_zam_kernel_sTan_ttab[0], 4, 1e30f, true, scalar_of<qor_zam_kernel_sTan_LA_callout>},
};
enum FloatOutput {
  kSSinLA, kSSinEP, kSCosLA, kSCosEP, kSSinHA, kSCosHA, kSSinCosHAs, kSSinCosHAc, kSSinCosEPs,
  kSSinCosLAs, kSSinCosLAc, kSTanHA, kSTanLA,
};

// ---- Route values ----------------------------------------------------------------------------
template <typename T>
T alone(const Output<T>& o, T x) {
  T y;
  o.call(1, &x, &y);
  return y;
}
template <typename T>
T in_special_block(const Output<T>& o, T x) {
  std::vector<T> args(o.block, x), out(o.block);
  args[1] = o.trigger;
  o.call(o.block, args.data(), out.data());
  return out[0];
}

// Probe values whose routes differ: alone against the special route (where
// a trigger changes its neighbours) and against the scalar routine. The
// magnitudes spread over every binade up to 2^15.9, below every bound.
template <typename T>
std::vector<T> probes(const Output<T>& o, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> e(-3.0, 15.9);
  std::vector<T> out;
  Recording rec;
  for (int tries = 0; tries < 200000 && out.size() < 48; ++tries) {
    const T x = static_cast<T>((rng() & 1 ? -1.0 : 1.0) * std::exp2(e(rng)));
    const T a = alone(o, x);
    if (o.special_differs && o.scalar == nullptr && bits(a) == bits(in_special_block(o, x)))
      continue;
    if (o.scalar != nullptr && bits(a) == bits(o.scalar(x))) continue;
    out.push_back(x);
  }
  return out;
}

// Pairs with an element that gets other bits computed in the pair than
// alone (the high-accuracy tangent shares one division between the two; the
// two quotients differ in the last bits of their 64-bit significands, so
// that about one element in 700 rounds to another double).
std::vector<double> pair_probes(const Output<double>& o) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> d(-3.0, 3.0);
  std::vector<double> out;
  Recording rec;
  for (int tries = 0; tries < 400000 && out.size() < 32; ++tries) {
    double pair[2] = {d(rng), d(rng)}, result[2];
    o.call(2, pair, result);
    if (bits(result[0]) != bits(alone(o, pair[0])) || bits(result[1]) != bits(alone(o, pair[1]))) {
      out.push_back(pair[0]);
      out.push_back(pair[1]);
    }
  }
  return out;
}

template <typename T>
struct Case {
  int output;
  int n;
  std::vector<std::pair<int, T>> placed;
  std::string routes;  // one letter per element
  const char* why;
};

template <typename T>
void run_cases(const Output<T>* outputs, const std::vector<Case<T>>& cases) {
  std::vector<std::vector<T>> pools;
  for (const Case<T>& c : cases) {
    const Output<T>& o = outputs[c.output];
    const std::string what = std::string(o.name) + ": " + c.why;
    ASSERT_EQ(static_cast<int>(c.routes.size()), c.n) << what;
    std::vector<T> pool;
    if constexpr (sizeof(T) == 8) {
      if (c.routes.find('p') != std::string::npos) pool = pair_probes(o);
    }
    if (pool.empty()) pool = probes(o, 100 + c.output);
    ASSERT_FALSE(pool.empty()) << what << ": no probe tells the routes apart";
    std::vector<T> args(c.n);
    for (int i = 0; i < c.n; ++i) args[i] = pool[i % pool.size()];
    std::vector<int32_t> infinities;
    for (const auto& [index, value] : c.placed) {
      args[index] = value;
      if (std::isinf(value)) infinities.push_back(index);
    }
    std::sort(infinities.begin(), infinities.end());
    std::vector<T> out(c.n);
    std::vector<Report> seen;
    {
      Recording rec;
      o.call(c.n, args.data(), out.data());
      seen = reports();
    }
    Recording rec;
    int told_apart = 0;
    for (int i = 0; i < c.n; ++i) {
      const T x = args[i];
      T expected = 0, other = 0;
      switch (c.routes[i]) {
        case 'a':
          expected = alone(o, x);
          other = o.scalar != nullptr ? o.scalar(x) : in_special_block(o, x);
          break;
        case 's':
          expected = in_special_block(o, x);
          other = alone(o, x);
          break;
        case 'c':
          expected = o.scalar(x);
          other = alone(o, x);
          break;
        case 'p': {
          const int first = i & ~1;
          T pair_out[2];
          o.call(2, &args[first], pair_out);
          expected = pair_out[i - first];
          other = alone(o, x);
          break;
        }
        default:
          FAIL() << what << ": unknown route " << c.routes[i];
      }
      if (bits(expected) != bits(other)) ++told_apart;
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(out[i])) << what << " element " << i;
      } else {
        EXPECT_EQ(bits(out[i]), bits(expected))
            << what << " element " << i << " x=" << x << " route " << c.routes[i];
      }
    }
    EXPECT_GT(told_apart, 0) << what << ": the case cannot tell its routes apart";
    ASSERT_EQ(seen.size(), infinities.size()) << what;
    for (size_t k = 0; k < infinities.size(); ++k) {
      EXPECT_EQ(seen[k].index, infinities[k]) << what;
      EXPECT_EQ(seen[k].status, ZAM_STATUS_ERRDOM) << what;
    }
  }
}

std::string repeat(char c, int n) { return std::string(n, c); }

TEST(TrigBlockRules, Double) {
  const double up24 = 16777218.0, up23 = vmtest::next_up(8388608.0);
  const double up_ha = vmtest::next_up(65536.0);
  const double tan_last_vector = std::nextafter(128000.0625, 0.0);
  static const std::string s16 = repeat('s', 16), a16 = repeat('a', 16);
  static const std::string a16s16 = a16 + s16, a8s8 = repeat('a', 8) + repeat('s', 8);
  static const std::string ep_one = "aaaaacaaaaaaaaaa";
  const std::vector<Case<double>> cases = {
      {kDSinLA, 16, {{5, 16777216.0}}, a16, "2^24 keeps its block on the fast path"},
      {kDSinLA, 16, {{5, up24}}, s16, "16777218 sends its block to the table method"},
      {kDSinLA, 16, {{5, -up24}}, s16, "and so does -16777218"},
      {kDSinLA, 32, {{20, up24}}, a16s16, "blocks of 16 counted from index 0"},
      {kDSinLA, 17, {{16, INFINITY}}, (a16 + "s"), "an infinity in the tail goes alone"},
      {kDSinLA, 16, {{2, INFINITY}}, s16, "an infinity in a block"},
      {kDSinEP, 16, {{5, up24}}, ep_one, "EP: the flagged element alone goes to its routine"},
      {kDSinEP, 16, {{5, 16777216.0}}, a16, "EP: 2^24 is not flagged"},
      {kDSinHA, 8, {{3, 65536.0}}, "aaaaaaaa", "HA: 65536 keeps the fast path"},
      {kDSinHA, 8, {{3, up_ha}}, "ssssssss", "HA: the next double sends the block of 8"},
      {kDSinHA, 8, {{3, 65568.0}}, "ssssssss", "HA: 65568 is flagged"},
      {kDSinHA, 16, {{9, 1e6}}, a8s8, "HA: blocks of 8 counted from index 0"},
      {kDSinHA, 9, {{8, up_ha}}, "aaaaaaaas", "HA: a flagged tail element goes alone"},
      {kDSinHA, 25, {{2, -1e6}}, repeat('s', 8) + repeat('a', 17),
       "HA: of two blocks tested together only the flagged one takes the table method"},
      {kDSinHA, 24, {{20, 1e6}}, a16 + repeat('s', 8), "HA: a third block of 8 on its own"},
      {kDCosLA, 16, {{3, 8388607.0}}, s16, "x + pi/2 above 2^23: 8388607 is flagged"},
      {kDCosLA, 16, {{3, -8388607.0}}, a16, "and -8388607 is not"},
      {kDCosEP, 16, {{3, 8388607.0}}, "aaacaaaaaaaaaaaa", "EP: only the flagged element moves"},
      {kDCosEP, 16, {{3, -8388607.0}}, a16, "EP: -8388607 is not flagged"},
      {kDCosHA, 4, {{1, 65536.0}}, "aaaa", "HA: 65536 keeps the fast path"},
      {kDCosHA, 4, {{1, up_ha}}, "ssss", "HA: the next double sends the block of 4"},
      {kDCosHA, 8, {{5, 1e6}}, "aaaassss", "HA: blocks of 4"},
      {kDSinCosHAs, 4, {{2, 90112.0}}, "cccc", "HA: 90112 sends the block of 4 to the routine"},
      {kDSinCosHAc, 4, {{2, 90112.0}}, "cccc", ""},
      {kDSinCosHAs, 4, {{2, 90111.99}}, "aaaa", "HA: 90111.99 does not"},
      {kDSinCosHAc, 5, {{4, 90112.0}}, "aaaac", "HA: the rest goes singly"},
      {kDSinCosHAs, 8, {{6, NAN}}, "aaaacccc", "HA: a NaN sends its block too"},
      {kDSinCosLAs, 8, {{3, 8388608.0}}, "aaaaaaaa", "LA: 2^23 keeps the fast path"},
      {kDSinCosLAs, 8, {{3, up23}}, "ssssssss", "LA: the next double sends its block"},
      {kDSinCosLAc, 8, {{3, up23}}, "ssssssss", ""},
      {kDSinCosLAc, 8, {{3, INFINITY}}, "ssssssss", "LA: an infinity sends its block"},
      {kDSinCosEPs, 8, {{3, up23}}, "aaacaaaa", "EP: only the flagged element moves"},
      {kDSinCosEPc, 8, {{3, 8388608.0}}, "aaaaaaaa", "EP: 2^23 is not flagged"},
      {kDTanLA, 4, {{1, 200000.0}}, "ccaa", "LA: a pair with 200000 goes to the routine"},
      {kDTanLA, 4, {{1, 128000.03}}, "aaaa", "LA: 128000.03 is vector code"},
      {kDTanLA, 5, {{4, INFINITY}}, "aaaac", "LA: the odd element goes alone"},
      {kDTanEP, 4, {{2, 200000.0}}, "aacc", "EP: likewise"},
      {kDTanEP, 4, {{0, 128000.03}}, "aaaa", ""},
      // The bound of the scalar routine: 128000.0625 is the first magnitude
      // whose high word is above that of 128000, the double below it the last
      // of vector code.
      {kDTanLA, 4, {{1, tan_last_vector}}, "aaaa", "LA: the double below 128000.0625 is vector code"},
      {kDTanLA, 4, {{1, -128000.0625}}, "ccaa", "LA: -128000.0625 sends its pair"},
      {kDTanLA, 6, {{4, 128000.0625}, {3, -tan_last_vector}}, "aaaacc", "LA: and 128000.0625 too"},
      {kDTanEP, 4, {{3, -tan_last_vector}}, "aaaa", "EP: the same bound"},
      {kDTanEP, 4, {{2, 128000.0625}, {1, tan_last_vector}}, "aacc", ""},
      {kDTanHA, 4, {{1, 128000.03}}, "ccaa", "HA: a special second element sends the first too, "
                                             "and the rest of the chunk goes singly"},
      {kDTanHA, 4, {{0, 127999.0}}, "pppp", "HA: 127999 is vector code, in pairs"},
      {kDTanHA, 6, {{0, NAN}}, "caaaaa", "HA: a NaN goes to the routine"},
      // The pairs before a special one keep their shared division however
      // far into the chunk it stands; the pairs after it go singly.
      {kDTanHA, 9, {{4, 200000.0}}, "ppppcaaaa", "HA: the third pair is special"},
      {kDTanHA, 20, {{11, INFINITY}}, repeat('p', 10) + "cc" + repeat('a', 8),
       "HA: the second element of the sixth pair is special"},
      {kDTanHA, 65, {{62, NAN}}, repeat('p', 62) + "caa", "HA: the last pair of a chunk is special"},
      {kDTanHA, 70, {{1, INFINITY}, {66, 200000.0}}, "cc" + repeat('a', 62) + "ppcaaa",
       "HA: a special pair in each chunk"},
  };
  run_cases(kDoubleOutputs, cases);
}

// The chunks of 64 of the high-accuracy tangent: pairs inside a chunk, the
// odd element of a chunk alone.
TEST(TrigBlockRules, DoubleTangentChunks) {
  std::vector<Case<double>> cases;
  std::vector<std::string> routes;
  for (int n : {1, 2, 63, 64, 65, 130}) {
    std::string r;
    for (int base = 0; base < n; base += 64) {
      const int count = std::min(64, n - base);
      r += repeat('p', count & ~1) + repeat('a', count & 1);
    }
    routes.push_back(r);
  }
  const int sizes[] = {1, 2, 63, 64, 65, 130};
  for (int k = 0; k < 6; ++k)
    cases.push_back({kDTanHA, sizes[k], {{0, 0.75}}, routes[k], "chunk shapes"});
  // n = 1 has no pair: its one element is alone, whatever its value.
  cases[0].placed.clear();
  const Output<double>& o = kDoubleOutputs[kDTanHA];
  const std::vector<double> pool = pair_probes(o);
  ASSERT_FALSE(pool.empty());
  std::vector<double> args(130);
  for (int i = 0; i < 130; ++i) args[i] = pool[i % pool.size()];
  for (const Case<double>& c : cases) {
    Recording rec;
    std::vector<double> out(c.n);
    o.call(c.n, args.data(), out.data());
    int paired_differs = 0;
    for (int i = 0; i < c.n; ++i) {
      double expected;
      if (c.routes[i] == 'p') {
        double pair[2];
        o.call(2, &args[i & ~1], pair);
        expected = pair[i & 1];
        if (bits(expected) != bits(alone(o, args[i]))) ++paired_differs;
      } else {
        expected = alone(o, args[i]);
      }
      EXPECT_EQ(bits(out[i]), bits(expected)) << "n=" << c.n << " i=" << i;
    }
    if (c.n > 2) {
      EXPECT_GT(paired_differs, 0) << "n=" << c.n << ": pairs and singles agree everywhere";
    }
  }
}

TEST(TrigBlockRules, Float) {
  const float above = fbits(0x461C4001u);
  static const std::string a32 = repeat('a', 32), s32 = repeat('s', 32);
  static const std::string c16a4 = repeat('c', 16) + "aaaa";
  static const std::string c16a1 = repeat('c', 16) + "a";
  const std::vector<Case<float>> cases = {
      {kSSinLA, 32, {{7, 10000.0f}}, a32, "10000.0 stays on the fast path"},
      {kSSinLA, 32, {{7, above}}, s32, "0x461C4001 sends its block of 32"},
      {kSSinEP, 32, {{7, above}}, s32, ""},
      {kSCosLA, 32, {{31, above}}, s32, ""},
      {kSCosEP, 32, {{0, -above}}, s32, ""},
      {kSCosEP, 32, {{7, 10000.0f}}, a32, ""},
      {kSSinLA, 33, {{32, INFINITY}}, (a32 + "s"), "an infinity in the tail goes alone"},
      {kSCosLA, 32, {{4, NAN}}, a32, "a NaN does not flag its block"},
      {kSSinHA, 20, {{3, INFINITY}}, c16a4, "HA n = 20: one block of 16, then singly"},
      {kSCosHA, 20, {{3, INFINITY}}, c16a4, ""},
      {kSSinHA, 17, {{3, INFINITY}}, c16a1, "HA n = 17: one block and one element"},
      {kSSinHA, 16, {{3, INFINITY}}, "aaacaaaaaaaaaaaa", "HA n = 16: every element singly"},
      {kSCosHA, 15, {{3, INFINITY}}, "aaacaaaaaaaaaaa", "HA n = 15: every element singly"},
      {kSSinHA, 20, {{7, 10000.0f}}, repeat('a', 20), "HA: 10000.0 is ordinary"},
      {kSCosHA, 20, {{7, above}}, c16a4, "HA: the next float is not"},
      {kSSinHA, 20, {{7, NAN}}, c16a4, "HA: a NaN sends its block too"},
      {kSSinHA, 27, {{21, INFINITY}}, repeat('a', 21) + "caaaaa",
       "HA n = 27: a flagged vector after the block goes element by element"},
      {kSCosHA, 36, {{34, INFINITY}}, repeat('a', 34) + "ca", "HA n = 36: two blocks, then a flagged vector"},
      {kSCosHA, 44, {{5, INFINITY}, {41, NAN}}, c16a4 + repeat('a', 21) + "caa",
       "HA n = 44: a flagged block, a clean one, then a step of vectors with one flagged"},
      {kSSinHA, 49, {{20, INFINITY}}, repeat('a', 16) + repeat('c', 16) + repeat('a', 17),
       "HA n = 49: two blocks taken together, the second flagged, then a block and an element"},
      {kSCosHA, 66, {{3, NAN}, {40, INFINITY}}, c16a4.substr(0, 16) + repeat('a', 16) + repeat('c', 16) + repeat('a', 18),
       "HA n = 66: the first block of one pair flagged, the first of the next too"},
      {kSSinHA, 48, {{40, -INFINITY}}, repeat('a', 40) + "c" + repeat('a', 7),
       "HA n = 48: two blocks, then 16 elements as vectors (no third block)"},
      {kSCosHA, 1000, {{990, INFINITY}}, repeat('a', 976) + repeat('c', 16) + repeat('a', 8),
       "HA n = 1000: a flagged block after a run of clean ones, then 8 elements as vectors"},
      {kSSinHA, 1000, {{997, INFINITY}}, repeat('a', 997) + "caa",
       "HA n = 1000: the last 8 as vectors, the second one flagged"},
      {kSCosHA, 41, {{33, INFINITY}}, repeat('a', 33) + "c" + repeat('a', 7),
       "HA n = 41: two blocks, then a flagged vector, a clean one and an element"},
      {kSSinHA, 200, {{0, INFINITY}, {150, -INFINITY}},
       repeat('c', 16) + repeat('a', 128) + repeat('c', 16) + repeat('a', 40),
       "HA n = 200: the first block flagged, eight clean ones, a flagged one, clean blocks, 8 as vectors"},
      {kSSinCosHAs, 16, {{5, 20000.0f}}, repeat('s', 16),
       "sincos HA: 20000 sends the block of 16 to the large path"},
      {kSSinCosHAc, 16, {{5, 20000.0f}}, repeat('s', 16), ""},
      {kSSinCosHAs, 16, {{5, NAN}}, repeat('a', 16), "sincos HA: a lone NaN does not"},
      {kSSinCosHAc, 15, {{5, 20000.0f}}, "aaaaasaaaaaaaaa", "sincos HA n = 15: singly"},
      {kSSinCosEPs, 16, {{15, above}}, repeat('s', 16), ""},
      {kSSinCosLAs, 8, {{3, above}}, "cccccccc", "sincos LA: the block of 8 goes to the routine"},
      {kSSinCosLAc, 8, {{3, NAN}}, "cccccccc", "sincos LA: a NaN sends it too"},
      {kSSinCosLAc, 8, {{3, 10000.0f}}, "aaaaaaaa", ""},
      {kSTanHA, 7, {{5, INFINITY}}, "aaaaaca", "tan n = 7: a group of 4, then singly"},
      {kSTanHA, 8, {{1, INFINITY}}, "ccccaaaa", "tan n = 8: the first group goes to the routine"},
      {kSTanLA, 8, {{1, INFINITY}}, "ccccaaaa", ""},
      {kSTanLA, 4, {{2, 20000.0f}}, "cccc", "a large element sends its group"},
      {kSTanHA, 4, {{2, 10000.0f}}, "aaaa", "10000.0 is ordinary"},
      {kSTanHA, 43, {{13, INFINITY}, {22, 20000.0f}, {41, NAN}},
       repeat('a', 12) + "cccc" + repeat('a', 4) + "cccc" + repeat('a', 17) + "ca",
       "tan n = 43: groups of 4 wherever they stand among the groups taken together"},
      {kSTanHA, 40, {{36, INFINITY}}, repeat('a', 36) + "cccc", "tan: the last group"},
  };
  run_cases(kFloatOutputs, cases);
}

// A NaN's result does not depend on where it stands: in every slot of every
// one-result family, a NaN in any position of arrays of 1 to 40 elements
// (every element offset, out of place and in place) gives what the NaN gives
// alone, without a report; alone, it keeps its payload, quieted (some slots
// give it with the sign set). The ordinary elements include ones above the
// fast paths' bounds, so that the NaN's block also takes the large-argument
// routes.
template <typename T>
void check_nan_family(Kernel<T> kernel, const std::vector<T>& ordinary, const std::string& what) {
  constexpr auto magnitude_bits = [](T x) { return bits(x) & (bits(-T(0)) - 1); };
  for (T nan : nan_patterns<T>()) {
    Recording rec;
    const T alone = run_one(kernel, nan);
    EXPECT_EQ(magnitude_bits(alone), magnitude_bits(quieted(nan)))
        << what << " pattern " << std::hex << bits(nan) << " gives " << bits(alone);
  }
  check_nan_positions<T>(kernel, nan_patterns<T>(), [&](T x) { return run_one(kernel, x); }, ordinary,
                         what.c_str());
}

TEST(NanPositions, OneResultFamilies) {
  for (int s = 0; s < 3; ++s) {
    const std::string slot = slot_name(s);
    check_nan_family<float>(qor_zam_kernel_sSin_ttab[s], {0.75f, -3.0f, 20000.0f}, "sSin " + slot);
    check_nan_family<float>(qor_zam_kernel_sCos_ttab[s], {0.75f, -3.0f, 20000.0f}, "sCos " + slot);
    check_nan_family<float>(qor_zam_kernel_sTan_ttab[s], {0.75f, -3.0f, 20000.0f}, "sTan " + slot);
    check_nan_family<double>(qor_zam_kernel_dSin_ttab[s], {0.75, -3.0, 1e6, 3e7}, "dSin " + slot);
    check_nan_family<double>(qor_zam_kernel_dCos_ttab[s], {0.75, -3.0, 1e6, 3e7}, "dCos " + slot);
    check_nan_family<double>(qor_zam_kernel_dTan_ttab[s], {0.75, -3.0, 1e6, 3e7}, "dTan " + slot);
  }
}

}  // namespace
