// Vector math: every function-and-type pair of the function list, every slot
// of its kernel table, under every environment of the input set, one line
// each: "vm <pair> <LA|HA|EP> <environment>".
//
// Each entry digests the results of: one long call (2053 elements of the
// mixed arrays), short calls of 2, 3, 5, 7, 13, 17 and 33 elements at shifted
// offsets, calls of one element on each of the first 128 elements (the
// special values and more), and an in-place long call; Powx with four
// exponents, LinearFrac with three sets of coefficients, pack and unpack with
// increments 1 and 3 and with masks and index lists. Result arrays are
// filled with a fixed pattern before every call, so that elements a kernel
// must leave alone are digested too. The statuses are a digest of every
// report of the error callback (status, index, both provisional results),
// their count, and the thread's error status after the entry.
#include <cstring>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tools/checksum/vm_call.h"
#include "tools/checksum/vm_record.h"

namespace qor_checksum {
namespace {

constexpr size_t kLong = 2053;
constexpr size_t kSingles = 128;

// ---- The arrays ------------------------------------------------------------------------------
struct Arrays {
  Buffer<unsigned char> a, b, r, r2;
  Buffer<int32_t> mask, index;
  Arrays(char type) {
    const size_t reals = 4 * kLong;  // complex elements and pack increments need up to twice kLong each
    if (real_bytes(type) == 4) {
      const std::vector<float> x = mixed<float>(reals, 1), y = mixed<float>(reals, 2);
      a.assign(reinterpret_cast<const unsigned char*>(x.data()), reinterpret_cast<const unsigned char*>(x.data() + reals));
      b.assign(reinterpret_cast<const unsigned char*>(y.data()), reinterpret_cast<const unsigned char*>(y.data() + reals));
    } else {
      const std::vector<double> x = mixed<double>(reals, 1), y = mixed<double>(reals, 2);
      a.assign(reinterpret_cast<const unsigned char*>(x.data()), reinterpret_cast<const unsigned char*>(x.data() + reals));
      b.assign(reinterpret_cast<const unsigned char*>(y.data()), reinterpret_cast<const unsigned char*>(y.data() + reals));
    }
    r.resize(a.size());
    r2.resize(a.size());
    // A mask keeping two elements of three (and a run of zeros), and indices
    // visiting the first kLong elements in a scattered order with repeats.
    mask.resize(2 * kLong);
    index.resize(2 * kLong);
    for (size_t i = 0; i < mask.size(); ++i) {
      mask[i] = (i % 3 != 2 && (i / 97) % 5 != 4) ? static_cast<int32_t>(i % 7 + 1) : 0;
      index[i] = static_cast<int32_t>((i * 7919 + i / 3) % kLong);
    }
  }
};

void reset(Arrays& x) {
  std::memset(x.r.data(), 0x5a, x.r.size());
  std::memset(x.r2.data(), 0xa5, x.r2.size());
}

// Runs one call under the environment and digests what it may write: the
// n results and the 8 elements after them in both result arrays (pack and
// unpack: the whole arrays).
void one_call(const Pair& p, int slot, EntryRecorder& recorder, int64_t n, size_t offset, Arrays& x, const Scalars& s,
              Digest& results) {
  const size_t e = element_bytes(p.type);
  const size_t in_offset = p.shape == Shape::FROM_REAL ? offset * real_bytes(p.type) : offset * e;
  const size_t out_bytes = p.shape == Shape::TO_REAL ? real_bytes(p.type) : e;
  const size_t first = offset * out_bytes, second = offset * e;
  const bool whole = is_pack(p.shape);
  const size_t span = whole ? x.r.size() - first : (static_cast<size_t>(n) + 8) * out_bytes;
  const size_t span2 = whole ? x.r2.size() - second : (static_cast<size_t>(n) + 8) * e;
  std::memset(x.r.data() + first, 0x5a, span);
  std::memset(x.r2.data() + second, 0xa5, span2);
  recorder.call(
      [&] { invoke(p, slot, n, x.a.data() + in_offset, x.b.data() + offset * e, x.r.data() + first, x.r2.data() + second, s); });
  results.add(x.r.data() + first, span);
  if (p.shape == Shape::TWO_RESULTS || whole) results.add(x.r2.data() + second, span2);
}

void run_entry(const Pair& p, int slot, const Environment& env, Arrays& x) {
  static const char* const kSlots[3] = {"LA", "HA", "EP"};
  const std::string name = std::string("vm ") + p.name + " " + kSlots[slot] + " " + env.name;
  if (!selected(name)) return;
  Digest results;
  EntryRecorder recorder(env, ReportFields::kResults);

  std::vector<Scalars> variants(1);
  if (p.shape == Shape::SCALAR_EXPONENT) {
    variants.clear();
    for (const double e : {2.37, 0.5, -3.0, 1e10}) {
      Scalars s;
      s.exponent_re = e;
      s.exponent_im = (p.type == 'c' || p.type == 'z') ? 0.25 : 0.0;
      variants.push_back(s);
    }
  } else if (p.shape == Shape::LINEAR_FRACTION) {
    variants.clear();
    for (const auto& c : {std::vector<double>{2.0, 1.0, 0.5, 3.0}, std::vector<double>{1.0, 0.0, 0.0, 1.0},
                          std::vector<double>{-0.5, 1e300, 0.0, 0.0}}) {
      Scalars s;
      for (int i = 0; i < 4; ++i) s.coefficients[i] = c[static_cast<size_t>(i)];
      variants.push_back(s);
    }
  } else if (p.shape == Shape::PACK_INCREMENT || p.shape == Shape::UNPACK_INCREMENT) {
    variants.assign(2, Scalars{});
    variants[0].increment = 1;
    variants[1].increment = 3;
  } else if (p.shape == Shape::PACK_LIST || p.shape == Shape::UNPACK_LIST) {
    Scalars s;
    s.list = std::strchr(p.name, 'M') != nullptr ? x.mask.data() : x.index.data();
    variants.assign(1, s);
  }
  for (const Scalars& s : variants) {
    // Pack and unpack: n elements of the dense side; the strided side spans
    // up to 3n.
    const int64_t long_n = is_pack(p.shape) ? static_cast<int64_t>(kLong / 2) : static_cast<int64_t>(kLong);
    one_call(p, slot, recorder, long_n, 0, x, s, results);
    size_t offset = 1;
    for (const int64_t n : {2, 3, 5, 7, 13, 17, 33}) {
      one_call(p, slot, recorder, n, offset, x, s, results);
      offset += static_cast<size_t>(n) + 5;
    }
    for (size_t i = 0; i < kSingles; ++i) one_call(p, slot, recorder, 1, i, x, s, results);
  }
  // In place: the result array is the argument array (shapes whose result
  // has the argument's type).
  if (p.shape == Shape::UNARY || p.shape == Shape::BINARY || p.shape == Shape::SCALAR_EXPONENT) {
    reset(x);
    std::memcpy(x.r.data(), x.a.data(), kLong * element_bytes(p.type));
    recorder.call(
        [&] { invoke(p, slot, static_cast<int64_t>(kLong), x.r.data(), x.b.data(), x.r.data(), x.r2.data(), variants[0]); });
    results.add(x.r.data(), (kLong + 8) * element_bytes(p.type));
  }
  const std::string statuses = recorder.finish(DigestText::kHex);
  print_line(name, results, statuses);
}

}  // namespace

void run_vm() {
  Arrays real4('s'), real8('d');
  for (const Pair& p : kPairs) {
    Arrays& x = real_bytes(p.type) == 4 ? real4 : real8;
    for (int slot = 0; slot < 3; ++slot)
      for (int e = 0; e < kEnvironmentCount; ++e) run_entry(p, slot, kEnvironments[e], x);
  }
  _zamSetMode(ZAM_MODE_DEFAULT);
}

}  // namespace qor_checksum
