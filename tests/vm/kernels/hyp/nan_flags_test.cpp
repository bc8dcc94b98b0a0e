// Invalid flag of the hyperbolic kernels for NaN arguments, with the caller's
// control register at its default (the kernels load nothing, so what they
// raise stays with the caller): a quiet NaN among ordinary arguments raises
// nothing, a signalling one raises invalid, in every slot, at the start, the
// middle and the end of short and long arrays (except where a kernel takes
// it on the x87 unit); the NaN comes back as a NaN
// and its neighbours stay within the slot's bound against MPFR. The lanes
// beside a NaN also hold the arguments at the kernels' range switches, whose
// lanes are selected from the encodings.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"

namespace {

template <typename T>
struct Family {
  const char* name;
  vmtest::Kernel<T> const* table;
  qor_test::MpfrUnary f;
  double background;     // ordinary arguments background + 0.01 (i % 11)
  std::vector<T> edges;  // arguments at and beside the range switches
  // Slots whose signalling NaN leaves the SSE flags alone (the x87
  // kernels), bit 0 LA, 1 HA, 2 EP.
  unsigned untouched = 0;
};

inline double from_word(uint64_t w) { return qor_test::double_from_bits(w); }
inline float from_word(uint32_t w) { return qor_test::float_from_bits(w); }
inline bool is_quiet(uint64_t w) { return (w & 0x0008000000000000ull) != 0; }
inline bool is_quiet(uint32_t w) { return (w & 0x00400000u) != 0; }

using vmtest::flags_of;

template <typename T>
std::vector<T> neighbours_of(T x) {
  return {std::nextafter(x, T{0}), x, std::nextafter(x, static_cast<T>(INFINITY))};
}

template <typename T, typename W>
void check_family(const Family<T>& fam, const std::vector<W>& nans) {
  const double(&bound)[3] = vmtest::declared_slot_ulps(fam.name);
  ASSERT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);
  for (int slot = 0; slot < 3; ++slot) {
    const vmtest::Kernel<T> kernel = fam.table[slot];
    for (int32_t n : {1, 4, 8, 16, 37}) {
      std::vector<T> background(n);
      for (int32_t i = 0; i < n; ++i) background[i] = static_cast<T>(fam.background + 0.01 * (i % 11));
      // The switch arguments fill the lanes after the first in longer arrays.
      for (size_t e = 0; e < fam.edges.size() && 1 + e < static_cast<size_t>(n); ++e) background[1 + e] = fam.edges[e];
      std::vector<T> r;
      ASSERT_EQ(flags_of(kernel, background, r) & 1u, 0u) << fam.name << " slot " << slot << " n " << n;
      for (int32_t pos : {0, n / 2, n - 1})
        for (W nan : nans) {
          std::vector<T> a = background;
          a[pos] = from_word(nan);
          const bool signalling = !is_quiet(nan) && ((fam.untouched >> slot) & 1u) == 0;
          const unsigned flags = flags_of(kernel, a, r);
          const std::string where = std::string(fam.name) + " slot " + vmtest::slot_name(slot) + " n " +
                                    std::to_string(n) + " at " + std::to_string(pos) + " nan " +
                                    std::to_string(static_cast<unsigned long long>(nan));
          EXPECT_EQ((flags & 1u) != 0, signalling) << where;
          EXPECT_TRUE(std::isnan(r[pos])) << where;
          for (int32_t i = 0; i < n; ++i) {
            if (i == pos) continue;
            EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], fam.f), bound[slot]) << where << " i " << i;
          }
        }
    }
  }
}

template <typename T>
std::vector<T> joined(std::initializer_list<T> points) {
  std::vector<T> out;
  for (T p : points)
    for (T v : neighbours_of(p)) out.push_back(v);
  return out;
}

const std::vector<uint64_t> kDoubleNans = {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000123456789ull,
                                           0x7FF0000000000001ull, 0xFFF4000000000000ull};
const std::vector<uint32_t> kFloatNans = {0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0x7F800001u, 0xFFA00000u};

TEST(HypNanFlags, Double) {
  const Family<double> families[] = {
      {"dCosh", qor_zam_kernel_dCosh_ttab, mpfr_cosh, 0.375, joined<double>({1.0, 20.0})},
      {"dSinh", qor_zam_kernel_dSinh_ttab, mpfr_sinh, 0.375, joined<double>({1.0, 20.0})},
      {"dTanh", qor_zam_kernel_dTanh_ttab, mpfr_tanh, 0.375, joined<double>({0.125, 20.0})},
      {"dAtanh", qor_zam_kernel_dAtanh_ttab, mpfr_atanh, 0.375, joined<double>({0.5, 0.00390625}), 2u},
      {"dAcosh", qor_zam_kernel_dAcosh_ttab, mpfr_acosh, 1.25, joined<double>({1.13001, 1.00048828125}), 2u},
      {"dAsinh", qor_zam_kernel_dAsinh_ttab, mpfr_asinh, 0.375,
       joined<double>({0.001953125, 1073741824.0, 4.656612873077393e-10, 1.0})},
  };
  for (const auto& fam : families) check_family(fam, kDoubleNans);
}

TEST(HypNanFlags, Float) {
  const Family<float> families[] = {
      {"sCosh", qor_zam_kernel_sCosh_ttab, mpfr_cosh, 0.375, joined<float>({1.0f, 10.0f})},
      {"sSinh", qor_zam_kernel_sSinh_ttab, mpfr_sinh, 0.375, joined<float>({1.0f, 10.0f})},
      {"sTanh", qor_zam_kernel_sTanh_ttab, mpfr_tanh, 0.375, joined<float>({10.0f, 0.125f})},
      {"sAtanh", qor_zam_kernel_sAtanh_ttab, mpfr_atanh, 0.375, joined<float>({0.5f})},
      {"sAcosh", qor_zam_kernel_sAcosh_ttab, mpfr_acosh, 1.25, joined<float>({4.0f, 1.5f})},
      {"sAsinh", qor_zam_kernel_sAsinh_ttab, mpfr_asinh, 0.375, joined<float>({1.2f, 1.0f, 4.0f})},
  };
  for (const auto& fam : families) check_family(fam, kFloatNans);
}

}  // namespace
