// Prints one digest line per vector-math kernel: the bits of its results
// and the statuses and indices it reported, over fixed arrays of special
// values and of values spread over the whole range, under the five
// environments of vm_environments.h. Each line holds two digests: of the exact bits, and
// of the bits with every NaN result replaced by one quiet NaN (so that it
// still tells NaN from number, but not the sign or payload of a NaN). Two
// builds compute the same kernels when their lines agree: the fuzzing build
// (clang) is compared with the release build this way. `vm_digest dExp 2` prints the results
// of one kernel instead, element by element, to find where two builds part.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qor_vm.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/vm_entries.h"
#include "tests/fuzz/vm_environments.h"
#include "tools/checksum/xorshift.h"

namespace {

namespace vm = qor_fuzz::vm;

qor_fuzz::Digest* current = nullptr;
qor_fuzz::Digest* current_canonical = nullptr;

int record(ZamErrorContext* context) {
  for (qor_fuzz::Digest* d : {current, current_canonical}) {
    d->add_value(context->status);
    d->add_value(context->index);
  }
  return 0;
}

// Folds an array of reals of `real` bytes each, every NaN as one quiet NaN.
void add_canonical(qor_fuzz::Digest& digest, const uint8_t* data, size_t bytes, size_t real) {
  for (size_t at = 0; at + real <= bytes; at += real) {
    if (real == 4) {
      uint32_t bits;
      std::memcpy(&bits, data + at, 4);
      if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x7fffffu) != 0) bits = 0x7fc00000u;
      digest.add_value(bits);
    } else {
      uint64_t bits;
      std::memcpy(&bits, data + at, 8);
      if ((bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull && (bits & 0xfffffffffffffull) != 0)
        bits = 0x7ff8000000000000ull;
      digest.add_value(bits);
    }
  }
}

using qor_checksum::Xorshift;

// Every special value of the tables, then values of random sign and
// exponent.
template <typename R>
std::vector<R> argument_values(size_t count, uint64_t seed) {
  std::vector<R> values;
  if constexpr (sizeof(R) == 8) {
    values.assign(qor_fuzz::kSpecialDoubles, qor_fuzz::kSpecialDoubles + qor_fuzz::kSpecialDoubleCount);
  } else {
    values.assign(qor_fuzz::kSpecialFloats, qor_fuzz::kSpecialFloats + qor_fuzz::kSpecialFloatCount);
  }
  Xorshift g{seed};
  while (values.size() < count) {
    const uint64_t bits = g.next();
    const int span = sizeof(R) == 8 ? 2100 : 300;
    const int exponent = (bits >> 52) % 4 == 0 ? static_cast<int>((bits >> 40) % span) - span / 2
                                                : static_cast<int>((bits >> 40) % 24) - 12;
    const R mantissa = static_cast<R>(1.0 + static_cast<double>(bits & 0xfffffffffull) * 0x1p-36);
    const R x = std::ldexp(mantissa, exponent);
    values.push_back((bits >> 63) != 0 ? -x : x);
  }
  values.resize(count);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  const char* only_pair = argc > 2 ? argv[1] : nullptr;
  const int only_slot = argc > 2 ? std::atoi(argv[2]) : -1;
  constexpr size_t kCount = 3001;
  const std::vector<double> doubles_a = argument_values<double>(2 * kCount, 1), doubles_b = argument_values<double>(2 * kCount, 2);
  const std::vector<float> floats_a = argument_values<float>(2 * kCount, 3), floats_b = argument_values<float>(2 * kCount, 4);
  std::vector<uint8_t> r(kCount * 16), r2(kCount * 16);
  std::vector<int32_t> list(kCount);
  for (size_t i = 0; i < kCount; ++i) list[i] = static_cast<int32_t>((i * 7) % kCount) * ((i % 5) != 0 ? 1 : 0);
  for (int p = 0; p < vm::kPairCount; ++p) {
    const vm::Pair& pair = vm::kPairs[p];
    const bool single = vm::real_bytes(pair.type) == 4;
    const void* a = single ? static_cast<const void*>(floats_a.data()) : static_cast<const void*>(doubles_a.data());
    const void* b = single ? static_cast<const void*>(floats_b.data()) : static_cast<const void*>(doubles_b.data());
    if (only_pair != nullptr && std::strcmp(only_pair, pair.name) != 0) continue;
    for (int slot = 0; slot < 3; ++slot) {
      if (only_pair != nullptr && slot != only_slot) continue;
      for (const vm::DigestEnvironment& env : vm::kDigestEnvironments) {
        qor_fuzz::Digest digest, canonical;
        current = &digest;
        current_canonical = &canonical;
        const uint32_t mode = vm::enter_digest_mode(env, &record);
        if (mode != env.mode) {
          std::fprintf(stderr, "vm_digest: environment %s runs with mode %#x instead of %#x\n", env.name, mode,
                       env.mode);
          return 1;
        }
        // Whole arrays, then short ones for the tails.
        for (int64_t n : {static_cast<int64_t>(kCount), int64_t{1}, int64_t{3}, int64_t{7}, int64_t{13}}) {
          for (int scalar = 0; scalar < (vm::layout_of(pair.shape).scalars ? 4 : 1); ++scalar) {
            vm::Call call;
            call.n = n;
            call.a = a;
            call.b = b;
            call.r = r.data();
            call.r2 = r2.data();
            const double exponents[] = {0.5, -3.0, 1e10, 2.0 / 3.0};
            call.exponent = {exponents[scalar], scalar == 1 ? 0.25 : 0.0};
            call.coefficients[0] = exponents[scalar];
            call.coefficients[1] = 1.5;
            call.coefficients[2] = -exponents[3 - scalar];
            call.coefficients[3] = 0.125;
            call.increment = 1 + scalar;
            call.list = list.data();
            if (vm::layout_of(pair.shape).pack) call.n = n / (1 + scalar) / 2;
            std::memset(r.data(), 0x5a, r.size());
            std::memset(r2.data(), 0xa5, r2.size());
            qor_fuzz::set_x87_control(env.cw);
            qor_fuzz::set_mxcsr(env.csr);
            vm::invoke(pair, slot, call);
            qor_fuzz::set_mxcsr(0x1F80);
            qor_fuzz::set_x87_control(0x037F);
            digest.add(r.data(), r.size());
            digest.add(r2.data(), r2.size());
            add_canonical(canonical, r.data(), r.size(), vm::real_bytes(pair.type));
            add_canonical(canonical, r2.data(), r2.size(), vm::real_bytes(pair.type));
            if (only_pair != nullptr && n == static_cast<int64_t>(kCount) && scalar == 0) {
              const size_t elem = vm::element_bytes(pair.type);
              for (size_t i = 0; i < kCount; ++i) {
                std::printf("%s %5zu ", env.name, i);
                for (size_t k = 0; k < elem; ++k) std::printf("%02x", r[i * elem + elem - 1 - k]);
                std::printf("\n");
              }
            }
          }
        }
        _zamClearErrorCallBack();
        if (only_pair == nullptr)
          std::printf("%-14s slot %d %-12s %016llx %016llx\n", pair.name, slot, env.name,
                      static_cast<unsigned long long>(canonical.value()),
                      static_cast<unsigned long long>(digest.value()));
      }
    }
  }
  return 0;
}
