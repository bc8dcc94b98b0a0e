// Float cube root, high accuracy, for calls of 32 elements and more.
//
// One asm loop over steps of eight elements (two vectors side by side, the
// four double halves of the polynomial each in its own register), every
// coefficient loaded once for the four halves. Each step's front is worked
// out during the previous step's polynomial: its elements are tested in the
// general registers, where their top nine bits also fetch the factor F[r]
// (as a double) and the signed scale S from tables, stored to a scratch
// block; only the mantissas are formed in the vector registers. A step holding a zero, subnormal,
// infinite or NaN element leaves the loop and is computed by the general
// path, then the loop goes on. The last n mod 8 elements take the
// short kernel. The general path gives the fast value for every normal
// element, so how the elements are grouped does not change any result.
// Each element's operations are those of cbrt_fast_ha, in the same order.
#include <cstddef>
#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/pow/float_cbrt.h"
#include "vm/kernels/pow/scbrt_ha_long.h"

namespace qor_vm::powk {
namespace {

struct alignas(16) LongConstants {
  uint32_t mantissa[4];   // 0
  uint32_t one[4];        // 16
  double c[8][2];         // 32 + 16*i: coefficient i in both lanes
  double factor[512];     // 160 + 8*i: F[E mod 3], i = sign*256 + E
  uint32_t scale[512];    // 4256 + 4*i: S with the sign
};

constexpr LongConstants make_constants() {
  LongConstants k{};
  for (int l = 0; l < 4; ++l) {
    k.mantissa[l] = 0x007FFFFFu;
    k.one[l] = 0x3F800000u;
  }
  for (int i = 0; i < 8; ++i) k.c[i][0] = k.c[i][1] = kFloatCbrt.ha[i];
  // The factor and the scale cube_split and factor_double give an element
  // of sign s and biased exponent E, at index s*256 + E (its top nine bits).
  for (int i = 0; i < 512; ++i) {
    const uint32_t e = static_cast<uint32_t>(i) & 0xFFu;
    k.factor[i] = kCubeRootFactors.d[e % 3];
    // split_exponent on E*64: q = floor(128*E/3), the field of S from q + 0x2A60.
    const uint32_t q = ((e << 6) * 0xAAABu) >> 16;
    k.scale[i] = (((q + 0x2A60u) << 16) & 0x7F800000u) | (static_cast<uint32_t>(i) >> 8 << 31);
  }
  return k;
}
constexpr LongConstants kLong = make_constants();
// The asm reads the fields at these offsets.
static_assert(offsetof(LongConstants, c) == 32 && offsetof(LongConstants, factor) == 160);
static_assert(offsetof(LongConstants, scale) == 4256);

// One Horner round on the four halves (coefficient at offset OFF).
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

// The front of the step at OFF(a) into the scratch block S (the widened
// mantissas at 0..63, the factors at 64..127, the signed scales at 128..159):
// each element read in the general registers, tested (eax counts the
// normal elements: 2|x| - 2^24 below 0xFE000000 as 32 bits), and its top
// nine bits fetching its factor and signed scale, stored to S ...
#define QOR_CBRT_FRONT_TEST(OFF, S)           \
  "movups " #OFF "(%[a]), %%xmm0\n\t"         \
  "movups 16+" #OFF "(%[a]), %%xmm1\n\t"      \
  "xor %%eax, %%eax\n\t"                      \
  "mov 0+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 64(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 128(%[" #S "])\n\t"               \
  "mov 4+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 72(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 132(%[" #S "])\n\t"               \
  "mov 8+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 80(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 136(%[" #S "])\n\t"               \
  "mov 12+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 88(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 140(%[" #S "])\n\t"               \
  "mov 16+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 96(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 144(%[" #S "])\n\t"               \
  "mov 20+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 104(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 148(%[" #S "])\n\t"               \
  "mov 24+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 112(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 152(%[" #S "])\n\t"               \
  "mov 28+" #OFF "(%[a]), %%ecx\n\t"             \
  "lea -0x1000000(%%rcx,%%rcx), %%edx\n\t"     \
  "cmp $0xFE000000, %%edx\n\t"                 \
  "adc $0, %%eax\n\t"                          \
  "shr $23, %%ecx\n\t"                         \
  "mov 160(%[k],%%rcx,8), %%rdx\n\t"            \
  "mov %%rdx, 120(%[" #S "])\n\t"               \
  "mov 4256(%[k],%%rcx,4), %%edx\n\t"           \
  "mov %%edx, 156(%[" #S "])\n\t"               \

// ... the mantissas of vector X (xmm0 or xmm1) to S+MOFF ...
#define QOR_CBRT_FRONT_M(X, S, MOFF)          \
  "movaps %%" #X ", %%xmm13\n\t"              \
  "andps (%[k]), %%xmm13\n\t"                 \
  "orps 16(%[k]), %%xmm13\n\t"                \
  "cvtps2pd %%xmm13, %%xmm12\n\t"             \
  "movhlps %%xmm13, %%xmm13\n\t"              \
  "cvtps2pd %%xmm13, %%xmm13\n\t"             \
  "movaps %%xmm12, " #MOFF "(%[" #S "])\n\t"  \
  "movaps %%xmm13, 16+" #MOFF "(%[" #S "])\n\t"
#define QOR_CBRT_FRONT(OFF, S)                \
  QOR_CBRT_FRONT_TEST(OFF, S)                 \
  QOR_CBRT_FRONT_M(xmm0, S, 0)                \
  QOR_CBRT_FRONT_M(xmm1, S, 32)

// The back of the step whose front is in S: the polynomial's first round
// ...
#define QOR_CBRT_BACK_START(S)                \
  "movapd (%[" #S "]), %%xmm4\n\t"            \
  "movapd 16(%[" #S "]), %%xmm5\n\t"          \
  "movapd 32(%[" #S "]), %%xmm6\n\t"          \
  "movapd 48(%[" #S "]), %%xmm7\n\t"          \
  "movapd 144(%[k]), %%xmm2\n\t"              \
  "movapd %%xmm2, %%xmm8\n\t"                 \
  "movapd %%xmm2, %%xmm9\n\t"                 \
  "movapd %%xmm2, %%xmm10\n\t"                \
  "movapd %%xmm2, %%xmm11\n\t"                \
  "mulpd %%xmm4, %%xmm8\n\t"                  \
  "mulpd %%xmm5, %%xmm9\n\t"                  \
  "mulpd %%xmm6, %%xmm10\n\t"                 \
  "mulpd %%xmm7, %%xmm11\n\t"                 \
  "movapd 128(%[k]), %%xmm2\n\t"              \
  "addpd %%xmm2, %%xmm8\n\t"                  \
  "addpd %%xmm2, %%xmm9\n\t"                  \
  "addpd %%xmm2, %%xmm10\n\t"                 \
  "addpd %%xmm2, %%xmm11\n\t"
// ... and, after the last round, float(P*F)*S with the sign, stored.
#define QOR_CBRT_BACK_END(S)                  \
  "mulpd 64(%[" #S "]), %%xmm8\n\t"           \
  "mulpd 80(%[" #S "]), %%xmm9\n\t"           \
  "mulpd 96(%[" #S "]), %%xmm10\n\t"          \
  "mulpd 112(%[" #S "]), %%xmm11\n\t"         \
  "cvtpd2ps %%xmm8, %%xmm8\n\t"               \
  "cvtpd2ps %%xmm9, %%xmm9\n\t"               \
  "cvtpd2ps %%xmm10, %%xmm10\n\t"             \
  "cvtpd2ps %%xmm11, %%xmm11\n\t"             \
  "movlhps %%xmm9, %%xmm8\n\t"                \
  "movlhps %%xmm11, %%xmm10\n\t"              \
  "mulps 128(%[" #S "]), %%xmm8\n\t"          \
  "mulps 144(%[" #S "]), %%xmm10\n\t"         \
  "movups %%xmm8, (%[r])\n\t"                 \
  "movups %%xmm10, 16(%[r])\n\t"
#define QOR_CBRT_BACK(S)                      \
  QOR_CBRT_BACK_START(S)                      \
  QOR_CBRT_ROUND(112)                         \
  QOR_CBRT_ROUND(96)                         \
  QOR_CBRT_ROUND(80)                         \
  QOR_CBRT_ROUND(64)                         \
  QOR_CBRT_ROUND(48)                         \
  QOR_CBRT_ROUND(32)                         \
  QOR_CBRT_BACK_END(S)

// Clean steps from a while steps > 0: returns with steps the number left
// (a and r at the flagged step when it is not 0). Each step's front is
// worked out during the previous step's polynomial, into the other of two
// scratch blocks.
inline void clean_steps(const float*& a, float*& r, int64_t& steps) {
  alignas(16) float scratch[2][40];
  float* s0 = scratch[0];
  float* s1 = scratch[1];
  asm volatile(
      QOR_CBRT_FRONT(0, s0)
      "cmp $8, %%eax\n\t"
      "jne 9f\n\t"
      "1:\n\t"
      "cmp $1, %[steps]\n\t"
      "je 5f\n\t"
      QOR_CBRT_BACK_START(s0)
      QOR_CBRT_FRONT_TEST(32, s1)
      QOR_CBRT_ROUND(112)
      QOR_CBRT_FRONT_M(xmm0, s1, 0)
      QOR_CBRT_ROUND(96)
      QOR_CBRT_FRONT_M(xmm1, s1, 32)
      QOR_CBRT_ROUND(80)
      QOR_CBRT_ROUND(64)
      QOR_CBRT_ROUND(48)
      QOR_CBRT_ROUND(32)
      QOR_CBRT_BACK_END(s0)
      "add $32, %[a]\n\t"
      "add $32, %[r]\n\t"
      "dec %[steps]\n\t"
      "xchg %[s0], %[s1]\n\t"
      "cmp $8, %%eax\n\t"
      "je 1b\n\t"
      "jmp 9f\n\t"
      "5:\n\t"
      QOR_CBRT_BACK(s0)
      "add $32, %[a]\n\t"
      "add $32, %[r]\n\t"
      "dec %[steps]\n\t"
      "9:\n\t"
      : [a] "+r"(a), [r] "+r"(r), [steps] "+r"(steps), [s0] "+r"(s0), [s1] "+r"(s1)
      : [k] "r"(&kLong)
      : "rax", "rcx", "rdx", "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}
#undef QOR_CBRT_BACK
#undef QOR_CBRT_BACK_END
#undef QOR_CBRT_BACK_START
#undef QOR_CBRT_FRONT
#undef QOR_CBRT_FRONT_M
#undef QOR_CBRT_FRONT_TEST
#undef QOR_CBRT_ROUND

}  // namespace

namespace {

void long_walk(int32_t n, const float* a, float* r) {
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

}  // namespace

void cbrt_ha_long(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { long_walk(n, a, r); });
}

}  // namespace qor_vm::powk
