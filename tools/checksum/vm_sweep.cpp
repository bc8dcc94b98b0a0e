// Vector math, dense sets for a few one-argument families whose kernel
// bodies are tuned for speed, one line per family, slot and environment:
// "vm-sweep <pair> <LA|HA|EP> <environment>".
//
// Float families: 2^24 encodings spread over all 2^32 (encoding k times an
// odd constant, so that neighbouring elements differ in sign, binade and
// class and every block mixes special and ordinary lanes), then every
// encoding in a window of 2 * 4096 around each threshold of the families'
// paths. Double families: a few hundred thousand values per family drawn
// from the regions where their paths change (reduction bounds, multiples of
// pi/2, the neighbourhood of 1, poles and zeros of ln|Gamma|, the tables'
// edges), with infinities, NaNs and out-of-domain values at random places.
// The arrays are walked in calls of changing lengths (1, 2, 3, 63 .. 130,
// 4096, ...), so that every block, pair, chunk and tail shape is met at
// changing alignments. Each line digests the results, every report of the
// error callback, and the flags raised by each call.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tools/checksum/vm_record.h"
#include "tools/checksum/xorshift.h"

namespace qor_checksum {
namespace {

template <typename T>
auto to_bits(T value) {
  using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ---- Environments -----------------------------------------------------------------------------
// The caller's mode, MXCSR and x87 control word; x87-down rounds the x87 unit
// toward minus infinity (the log-gamma routine keeps the caller's rounding).
const Environment kSweepEnvironments[] = {
    {"plain", 0x141002, 0x1F80, 0x037F},
    {"flush", 0x281002, 0x1F80, 0x037F},
    {"x87-53", 0x141002, 0x1F80, 0x027F},
    {"x87-down", 0x141002, 0x1F80, 0x077F},
};

// ---- Inputs ----------------------------------------------------------------------------------
std::vector<float> float_set() {
  std::vector<float> v;
  constexpr uint32_t kSpread = 0x9E3779B1u;  // odd: k -> k kSpread is one-to-one
  for (uint32_t k = 0; k < (1u << 24); ++k) v.push_back(from_bits<float>(k * kSpread));
  const float thresholds[] = {
      0.0f, 1.0f / 32, 1.0f / 8, 0.5f, 1.0f, 2.0f, 8.0f, 10.0f, 5.41998291015625f, -14.170185089111328f,
      10.054195404052734f, -3.8325066566467285f, 9.194549560546875f, 87.33653259277344f, 88.701171875f,
      89.4159927368164f, 0x1p-26f, 0x1p-100f, __builtin_inff(),
  };
  for (const float t : thresholds)
    for (const float s : {1.0f, -1.0f}) {
      const uint32_t b = to_bits(s * t);
      for (uint32_t d = 0; d < 8192; ++d) v.push_back(from_bits<float>(b - 4096u + d));
    }
  return v;
}

// One value of the family's regions per element; now and then an infinity,
// a NaN or a value outside the domain.
using Region = double (*)(Xorshift&, uint64_t);

double tan_value(Xorshift& g, uint64_t kind) {
  const double half_pi = 1.5707963267948966;
  switch (kind % 8) {
    case 0: return g.sign() * g.unit() * 0.7853981633974483;
    case 1: return g.sign() * g.unit() * 128001.0;
    case 2: return g.sign() * std::ldexp(1.0 + g.unit(), static_cast<int>(g.next() % 48) - 30);
    case 3: {  // next to a multiple of pi/2
      const double m = static_cast<double>(g.next() % 81500) * half_pi;
      return g.sign() * (m + std::ldexp(g.sign() * g.unit(), -static_cast<int>(g.next() % 50)));
    }
    case 4: return g.sign() * (128000.0 + std::ldexp(g.sign() * g.unit(), -static_cast<int>(g.next() % 40)));
    case 5: return g.sign() * std::ldexp(1.0 + g.unit(), static_cast<int>(g.next() % 2046) - 1022);
    case 6: return g.sign() * g.unit() * 12.0;
    default: return g.sign() * g.unit() * 3.2;
  }
}

double atanh_value(Xorshift& g, uint64_t kind) {
  switch (kind % 8) {
    case 0: return g.sign() * g.unit();
    case 1: return g.sign() * (1.0 - std::ldexp(g.unit(), -static_cast<int>(g.next() % 54)));
    case 2: return g.sign() * std::ldexp(1.0 + g.unit(), static_cast<int>(g.next() % 12) - 14);
    case 3: return g.sign() * from_bits<double>(0x3F70000000000000ull + (g.next() % 4096) - 2048);
    case 4: return g.sign() * std::ldexp(1.0 + g.unit(), -static_cast<int>(g.next() % 1075));
    case 5: return g.sign() * (0.5 + 0.5 * g.unit());
    case 6: return g.sign() * std::ldexp(g.unit(), -static_cast<int>(g.next() % 8));
    default: return g.sign() * g.unit() * 0.0625;
  }
}

double acosh_value(Xorshift& g, uint64_t kind) {
  switch (kind % 8) {
    case 0: return 1.0 + std::ldexp(g.unit(), -static_cast<int>(g.next() % 62));
    case 1: return 1.0 + g.unit();
    case 2: return std::ldexp(1.0 + g.unit(), static_cast<int>(g.next() % 1024));
    case 3: return from_bits<double>(0x3FF0020000000000ull + (g.next() % 65536) - 32768);
    case 4: return 1.0 + g.unit() * 1000.0;
    case 5: return from_bits<double>(0x7FEFFFFFFFFFFFFFull - g.next() % 1000000);
    case 6: return 1.0 + std::ldexp(g.unit(), -static_cast<int>(g.next() % 12));
    default: return g.sign() * g.unit() * 1.25;
  }
}

double lgamma_value(Xorshift& g, uint64_t kind) {
  switch (kind % 12) {
    case 0: return g.unit() * 0.875;
    case 1: return 0.875 + g.unit() * 511.125;
    case 2: return std::ldexp(1.0 + g.unit(), static_cast<int>(g.next() % 2046) - 1022);
    case 3: return -2.0 * g.unit();
    case 4: return -2.0 - 13.0 * g.unit();
    case 5: return -15.0 - 2.0 * g.unit();
    case 6: return -17.0 - 600.0 * g.unit();
    case 7: {  // next to a negative integer
      const double m = -static_cast<double>(g.next() % 700 + 1);
      return m + std::ldexp(g.sign() * g.unit(), -static_cast<int>(g.next() % 52));
    }
    case 8: return -std::ldexp(1.0 + g.unit(), static_cast<int>(g.next() % 2046) - 1022);
    case 9: return from_bits<double>(0x7F5754D9278B51A7ull + (g.next() % 2048) - 1024);
    case 10: {  // next to the region bounds
      const double bounds[] = {0.875, 1.0, 1.25, 1.75, 2.0, 2.25, 4.0, 8.0, 256.0, 512.0, 1024.0};
      const double b = bounds[g.next() % 11];
      return b + std::ldexp(g.sign() * g.unit(), -static_cast<int>(g.next() % 53) - 1);
    }
    default: return 2.0 + 40.0 * g.unit();
  }
}

std::vector<double> double_set(Region region, size_t count, uint64_t seed) {
  Xorshift g{seed * 0x9e3779b97f4a7c15ull + 7};
  const double odd[] = {__builtin_inf(), -__builtin_inf(), __builtin_nan(""), -__builtin_nan(""),
                        from_bits<double>(0x7FF0000000000001ull), 1.0, -1.0, 0.0, -0.0, 2.0, -3.0,
                        from_bits<double>(uint64_t{1}), 1e300, -1e300};
  std::vector<double> v;
  v.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t pick = g.next();
    v.push_back(pick % 97 == 0 ? odd[(pick >> 8) % (sizeof odd / sizeof odd[0])] : region(g, pick >> 16));
  }
  return v;
}

// ---- Calls ------------------------------------------------------------------------------------
constexpr int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 127, 128, 129, 130, 255,
                                 257, 1000, 4096, 8191, 16384};

template <typename T, typename Kernel>
void sweep(const char* pair, const Kernel (&table)[3], const std::vector<T>& input, const Environment* envs,
           int env_count) {
  static const char* const kSlots[3] = {"LA", "HA", "EP"};
  const Buffer<T> a = buffer_of(input);
  Buffer<T> r(input.size());
  for (int slot = 0; slot < 3; ++slot)
    for (int e = 0; e < env_count; ++e) {
      const Environment& env = envs[e];
      const std::string name = cat("vm-sweep ", pair, " ", kSlots[slot], " ", env.name);
      if (!selected(name)) continue;
      const Kernel kernel = table[slot];
      Digest results;
      EntryRecorder recorder(env, ReportFields::kArgumentAndResult);
      std::memset(r.data(), 0x5a, r.size() * sizeof(T));
      size_t i = 0, step = 0;
      while (i < a.size()) {
        size_t n = static_cast<size_t>(kLengths[step++ % (sizeof kLengths / sizeof kLengths[0])]);
        if (n > a.size() - i) n = a.size() - i;
        recorder.call([&] { kernel(static_cast<int32_t>(n), a.data() + i, r.data() + i); });
        i += n;
      }
      results.add_vector(r);
      print_line(name, results, recorder.finish(DigestText::kDecimal));
    }
}

}  // namespace

void run_vm_sweep() {
  {
    const std::vector<float> x = float_set();
    sweep("sCdfNorm", qor_zam_kernel_sCdfNorm_ttab, x, kSweepEnvironments, 2);
    sweep("sErfc", qor_zam_kernel_sErfc_ttab, x, kSweepEnvironments, 2);
    sweep("sTanh", qor_zam_kernel_sTanh_ttab, x, kSweepEnvironments, 2);
    sweep("sCosh", qor_zam_kernel_sCosh_ttab, x, kSweepEnvironments, 2);
    sweep("sSinh", qor_zam_kernel_sSinh_ttab, x, kSweepEnvironments, 2);
  }
  constexpr int all = sizeof kSweepEnvironments / sizeof kSweepEnvironments[0];
  sweep("dTan", qor_zam_kernel_dTan_ttab, double_set(tan_value, 1000000, 1), kSweepEnvironments, all);
  sweep("dAtanh", qor_zam_kernel_dAtanh_ttab, double_set(atanh_value, 1000000, 2), kSweepEnvironments, all);
  sweep("dAcosh", qor_zam_kernel_dAcosh_ttab, double_set(acosh_value, 1000000, 3), kSweepEnvironments, all);
  sweep("dLGamma", qor_zam_kernel_dLGamma_ttab, double_set(lgamma_value, 300000, 4), kSweepEnvironments,
        all);
  _zamSetMode(ZAM_MODE_DEFAULT);
}

}  // namespace qor_checksum
