// Float cube root, high accuracy, for calls of 32 elements and more.
//
// One asm loop over steps of eight elements (two vectors side by side, the
// four double halves of the polynomial each in its own register), every
// coefficient loaded once for the four halves. A step is tested first on
// the larger moved encoding of its two vectors; a step holding a zero,
// subnormal, infinite or NaN element leaves the loop and is computed by the
// general path, then the loop goes on. The last n mod 8 elements take the
// short kernel. The general path gives the fast value for every normal
// element, so how the elements are grouped does not change any result.
// Each element's operations are those of cbrt_fast_ha, in the same order.
#include <cstdint>

#include "vm/kernels/pow/float_cbrt.h"
#include "vm/kernels/pow/scbrt_ha_long.h"

namespace qor_vm::powk {
namespace {

// A byte of the shuffle table selector_table(w0, w1, w2) builds: the words
// at bytes 0..3, 10..13 and 5..8.
constexpr uint8_t table_byte(uint32_t w0, uint32_t w1, uint32_t w2, int b) {
  auto byte = [](uint32_t w, int k) { return static_cast<uint8_t>((w >> (8 * k)) & 0xFFu); };
  if (b <= 3) return byte(w0, b);
  if (b >= 5 && b <= 8) return byte(w2, b - 5);
  if (b >= 10 && b <= 13) return byte(w1, b - 10);
  return 0;
}
constexpr uint32_t factor_word(int r, int shift) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(kCubeRootFactors.d[r]) >> shift);
}

struct alignas(16) LongConstants {
  uint32_t mantissa[4];   // 0
  uint32_t one[4];        // 16
  uint32_t exponent[4];   // 32
  uint32_t third[4];      // 48: the multiply-high by 0xAAAB
  uint32_t select[4];     // 64
  uint32_t scale_bias[4]; // 80
  uint32_t sign[4];       // 96
  uint32_t moved_bias[4]; // 112
  uint32_t moved_top[4];  // 128
  uint8_t spread[16];     // 144
  uint8_t byte_add[16];   // 160
  uint8_t factor_low[16]; // 176
  uint8_t factor_high[16];// 192
  double c[8][2];         // 208 + 16*i: coefficient i in both lanes
};

constexpr LongConstants make_constants() {
  LongConstants k{};
  for (int l = 0; l < 4; ++l) {
    k.mantissa[l] = 0x007FFFFFu;
    k.one[l] = 0x3F800000u;
    k.exponent[l] = 0x7F800000u;
    k.third[l] = 0x0000AAABu;
    k.select[l] = 0x7Fu;
    k.scale_bias[l] = 0x2A60u;
    k.sign[l] = 0x80000000u;
    k.moved_bias[l] = 0x7F000000u;
    k.moved_top[l] = 0x7DFFFFFFu;
  }
  for (int b = 0; b < 16; ++b) {
    k.spread[b] = static_cast<uint8_t>(4 * (b / 4));
    k.byte_add[b] = static_cast<uint8_t>(b % 4);
    k.factor_low[b] = table_byte(factor_word(0, 0), factor_word(1, 0), factor_word(2, 0), b);
    k.factor_high[b] = table_byte(factor_word(0, 32), factor_word(1, 32), factor_word(2, 32), b);
  }
  for (int i = 0; i < 8; ++i) k.c[i][0] = k.c[i][1] = kFloatCbrt.ha[i];
  return k;
}
constexpr LongConstants kLong = make_constants();

#define QOR_CBRT_ROUND(OFF)            \
  "mulpd %%xmm4, %%xmm8\n\t"           \
  "mulpd %%xmm5, %%xmm9\n\t"           \
  "mulpd %%xmm6, %%xmm10\n\t"          \
  "mulpd %%xmm7, %%xmm11\n\t"          \
  "movapd " #OFF "(%[k]), %%xmm2\n\t"  \
  "addpd %%xmm2, %%xmm8\n\t"           \
  "addpd %%xmm2, %%xmm9\n\t"           \
  "addpd %%xmm2, %%xmm10\n\t"          \
  "addpd %%xmm2, %%xmm11\n\t"

// Clean steps from a while steps > 0: returns with steps the number left
// (a and r at the flagged step when it is not 0).
inline void clean_steps(const float*& a, float*& r, int64_t& steps) {
  asm volatile(
      "1:\n\t"
      "movups (%[a]), %%xmm0\n\t"
      "movups 16(%[a]), %%xmm1\n\t"
      "movdqa %%xmm0, %%xmm2\n\t"
      "movdqa %%xmm1, %%xmm3\n\t"
      "pslld $1, %%xmm2\n\t"
      "pslld $1, %%xmm3\n\t"
      "paddd 112(%[k]), %%xmm2\n\t"
      "paddd 112(%[k]), %%xmm3\n\t"
      "pmaxsd %%xmm3, %%xmm2\n\t"
      "pcmpgtd 128(%[k]), %%xmm2\n\t"
      "movmskps %%xmm2, %%eax\n\t"
      "test %%eax, %%eax\n\t"
      "jnz 9f\n\t"
      // Mantissas, widened.
      "movaps %%xmm0, %%xmm5\n\t"
      "movaps %%xmm1, %%xmm7\n\t"
      "andps (%[k]), %%xmm5\n\t"
      "andps (%[k]), %%xmm7\n\t"
      "orps 16(%[k]), %%xmm5\n\t"
      "orps 16(%[k]), %%xmm7\n\t"
      "cvtps2pd %%xmm5, %%xmm4\n\t"
      "cvtps2pd %%xmm7, %%xmm6\n\t"
      "movhlps %%xmm5, %%xmm5\n\t"
      "movhlps %%xmm7, %%xmm7\n\t"
      "cvtps2pd %%xmm5, %%xmm5\n\t"
      "cvtps2pd %%xmm7, %%xmm7\n\t"
      // c7*m + c6.
      "movapd 320(%[k]), %%xmm2\n\t"
      "movapd %%xmm2, %%xmm8\n\t"
      "movapd %%xmm2, %%xmm9\n\t"
      "movapd %%xmm2, %%xmm10\n\t"
      "movapd %%xmm2, %%xmm11\n\t"
      "mulpd %%xmm4, %%xmm8\n\t"
      "mulpd %%xmm5, %%xmm9\n\t"
      "mulpd %%xmm6, %%xmm10\n\t"
      "mulpd %%xmm7, %%xmm11\n\t"
      "movapd 304(%[k]), %%xmm2\n\t"
      "addpd %%xmm2, %%xmm8\n\t"
      "addpd %%xmm2, %%xmm9\n\t"
      "addpd %%xmm2, %%xmm10\n\t"
      "addpd %%xmm2, %%xmm11\n\t"
      // Exponent split: the scale with the sign, the selectors.
      "movaps %%xmm0, %%xmm12\n\t"
      "movaps %%xmm1, %%xmm13\n\t"
      "andps 32(%[k]), %%xmm12\n\t"
      "andps 32(%[k]), %%xmm13\n\t"
      "psrld $17, %%xmm12\n\t"
      "psrld $17, %%xmm13\n\t"
      "pmulhuw 48(%[k]), %%xmm12\n\t"
      "pmulhuw 48(%[k]), %%xmm13\n\t"
      QOR_CBRT_ROUND(288)
      "movdqa %%xmm12, %%xmm14\n\t"
      "movdqa %%xmm13, %%xmm15\n\t"
      "pand 64(%[k]), %%xmm14\n\t"
      "pand 64(%[k]), %%xmm15\n\t"
      "paddd 80(%[k]), %%xmm12\n\t"
      "paddd 80(%[k]), %%xmm13\n\t"
      "pslld $16, %%xmm12\n\t"
      "pslld $16, %%xmm13\n\t"
      "pand 32(%[k]), %%xmm12\n\t"
      "pand 32(%[k]), %%xmm13\n\t"
      "andps 96(%[k]), %%xmm0\n\t"
      "andps 96(%[k]), %%xmm1\n\t"
      "orps %%xmm0, %%xmm12\n\t"
      "orps %%xmm1, %%xmm13\n\t"
      QOR_CBRT_ROUND(272)
      // The factors as doubles: low halves in xmm14/xmm15, high in xmm0/xmm1.
      "pshufb 144(%[k]), %%xmm14\n\t"
      "pshufb 144(%[k]), %%xmm15\n\t"
      "paddb 160(%[k]), %%xmm14\n\t"
      "paddb 160(%[k]), %%xmm15\n\t"
      "movdqa 176(%[k]), %%xmm0\n\t"
      "movdqa 192(%[k]), %%xmm3\n\t"
      "pshufb %%xmm14, %%xmm0\n\t"
      "pshufb %%xmm14, %%xmm3\n\t"
      "movdqa %%xmm0, %%xmm14\n\t"
      "punpckldq %%xmm3, %%xmm14\n\t"
      "punpckhdq %%xmm3, %%xmm0\n\t"
      "movdqa 176(%[k]), %%xmm1\n\t"
      "movdqa 192(%[k]), %%xmm3\n\t"
      "pshufb %%xmm15, %%xmm1\n\t"
      "pshufb %%xmm15, %%xmm3\n\t"
      "movdqa %%xmm1, %%xmm15\n\t"
      "punpckldq %%xmm3, %%xmm15\n\t"
      "punpckhdq %%xmm3, %%xmm1\n\t"
      QOR_CBRT_ROUND(256)
      QOR_CBRT_ROUND(240)
      QOR_CBRT_ROUND(224)
      QOR_CBRT_ROUND(208)
      // float(P*F)*S with the sign.
      "mulpd %%xmm14, %%xmm8\n\t"
      "mulpd %%xmm0, %%xmm9\n\t"
      "mulpd %%xmm15, %%xmm10\n\t"
      "mulpd %%xmm1, %%xmm11\n\t"
      "cvtpd2ps %%xmm8, %%xmm8\n\t"
      "cvtpd2ps %%xmm9, %%xmm9\n\t"
      "cvtpd2ps %%xmm10, %%xmm10\n\t"
      "cvtpd2ps %%xmm11, %%xmm11\n\t"
      "movlhps %%xmm9, %%xmm8\n\t"
      "movlhps %%xmm11, %%xmm10\n\t"
      "mulps %%xmm12, %%xmm8\n\t"
      "mulps %%xmm13, %%xmm10\n\t"
      "movups %%xmm8, (%[r])\n\t"
      "movups %%xmm10, 16(%[r])\n\t"
      "add $32, %[a]\n\t"
      "add $32, %[r]\n\t"
      "dec %[steps]\n\t"
      "jnz 1b\n\t"
      "9:\n\t"
      : [a] "+r"(a), [r] "+r"(r), [steps] "+r"(steps)
      : [k] "r"(&kLong)
      : "rax", "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}
#undef QOR_CBRT_ROUND

}  // namespace

void cbrt_ha_long(int32_t n, const float* a, float* r) {
  int64_t steps = n / 8;
  while (steps > 0) {
    clean_steps(a, r, steps);
    if (steps == 0) break;
    const F4 x0 = load4(a), x1 = load4(a + 4);
    const F4 out0 = cbrt_general(x0), out1 = cbrt_general(x1);
    store4(r, out0);
    store4(r + 4, out1);
    a += 8;
    r += 8;
    --steps;
  }
  const int32_t rest = n % 8;
  if (rest > 0) cube_root_kernel<cbrt_fast_ha, cbrt_general, true, true>(rest, a, r);
}

}  // namespace qor_vm::powk
