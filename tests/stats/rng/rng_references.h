// Independent references for the generator tests: modular powers in GMP and
// the defining recurrences written out plainly.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <vector>

namespace rng_reference {

// a^e * x mod m with e of any size, in GMP.
inline uint64_t power_times(uint64_t a, unsigned __int128 e, uint64_t x, uint64_t m) {
  mpz_t base, exponent, modulus, result;
  mpz_inits(base, exponent, modulus, result, nullptr);
  mpz_set_ui(base, a);
  mpz_set_ui(exponent, static_cast<unsigned long>(e >> 64));
  mpz_mul_2exp(exponent, exponent, 64);
  mpz_add_ui(exponent, exponent, static_cast<unsigned long>(static_cast<uint64_t>(e)));
  mpz_set_ui(modulus, m);
  mpz_powm(result, base, exponent, modulus);
  mpz_mul_ui(result, result, x);
  mpz_mod(result, result, modulus);
  uint64_t value = mpz_get_ui(result);
  mpz_clears(base, exponent, modulus, result, nullptr);
  return value;
}

constexpr uint64_t kM31 = 2147483647u;
constexpr uint64_t kA31 = 1132489760u;
constexpr uint64_t kM59 = uint64_t{1} << 59;
constexpr uint64_t kA59 = 302875106592253u;
constexpr int64_t kM1 = 4294967087;
constexpr int64_t kM2 = 4294944443;

// Plain MRG32K3A: the recurrences with exact signed arithmetic.
struct MrgReference {
  int64_t x1[3], x2[3];
  uint32_t next() {
    __int128 p1 = (static_cast<__int128>(1403580) * x1[1] - static_cast<__int128>(810728) * x1[0]) % kM1;
    if (p1 < 0) p1 += kM1;
    __int128 p2 = (static_cast<__int128>(527612) * x2[2] - static_cast<__int128>(1370589) * x2[0]) % kM2;
    if (p2 < 0) p2 += kM2;
    x1[0] = x1[1], x1[1] = x1[2], x1[2] = static_cast<int64_t>(p1);
    x2[0] = x2[1], x2[1] = x2[2], x2[2] = static_cast<int64_t>(p2);
    int64_t z = static_cast<int64_t>(p1) - static_cast<int64_t>(p2);
    return static_cast<uint32_t>(z < 0 ? z + kM1 : z);
  }
};

// Plain R250 seeded by the library's documented rule, as a growing sequence.
inline std::vector<uint32_t> r250_reference(std::vector<uint32_t> seed, size_t count) {
  std::vector<uint32_t> w(250);
  if (seed.size() >= 250) {
    std::copy(seed.begin(), seed.begin() + 250, w.begin());
  } else {
    uint32_t s = seed.empty() || seed[0] == 0 ? 1 : seed[0];
    for (int k = 0; k < 250; ++k) w[k] = s = s * 69069u;
    for (int k = 0; k < 32; ++k) w[3 + 7 * k] = (w[3 + 7 * k] & (0xffffffffu >> k)) | (0x80000000u >> k);
  }
  for (size_t t = 250; t < 250 + count; ++t) w.push_back(w[t - 250] ^ w[t - 147]);
  return std::vector<uint32_t>(w.begin() + 250, w.end());
}

}  // namespace rng_reference
