// vm_frame_digest: one line per vector-math kernel, environment and
// dimension of the kernel frame, so that a change of the loop shapes, the
// control-register entries or the special-element settling that alters
// anything a caller can see shows as a changed line naming the kernel and
// the way it differs.
//
// A line is "<pair> <LA|HA|EP> <environment> <dimension>" followed by three
// digests (the result arrays after the calls; every report; the registers
// and statuses after every call) and the count of reports. Per report the
// callback records the status, the index, the name, the bits of both
// arguments and both results (imaginary parts too) and the bytes of the
// whole result arrays at that moment, which is what the kernel has stored
// so far; in the "-replaced" dimensions it also replaces the results, which
// the kernel must keep. After every call: the caller's MXCSR as the call
// left it (the exception flags stay when the kernel did not load it), the
// x87 exception flags and control word, errno and the thread's status.
//
// Dimensions:
//   empty         n = 0 and n = -1: nothing written, nothing reported, the
//                 thread's status as it was; and on a thread that has not
//                 used the library yet, whether the call made the thread's
//                 block and read its mode (the settings are made for n <= 0
//                 by some kernels and not by others)
//   lengths       n = 1 .. 129, 255, 256, 257, 3001 over the mixed arrays of
//                 the input set; every exponent, coefficient set and increment
//   lengths-replaced   the same, with a callback that replaces the results
//   offsets       argument and result arrays 0, 4, 8 or 12 bytes past a
//                 16-byte boundary, each with each, n = 1 .. 35, 64, 67, 129
//   aliasing      the result array is an argument array (r == a, r == b) or
//                 both results are one array (r1 == r2), and one result is
//                 the argument array
//   positions     one special value (NaN, infinities, zeros, huge and large
//                 arguments, domain errors, a subnormal) at every position
//                 0 .. 63 of an ordinary background of 72 elements, in
//                 either argument (or part)
//   positions-replaced   the same with the replacing callback
//   pairs         two special values of different kinds in one unit
//   base          positions with the interface base 10 elements before a
//
// Every environment of the input set (tools/checksum/input_set.h) and two
// more with the caller's x87 rounding directed (down, toward zero) at 64-bit
// precision. The dimensions whose content does not depend on the
// environment (the replacing callback, pairs, base) run in "plain" only.
//
//   vm_frame_digest [--only PREFIX]
// prints the lines of the pairs whose name starts with PREFIX ("d", "zExp").
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "qor_vm.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tools/checksum/vm_call.h"
#include "vm/core/state.h"

namespace {

using qor_checksum::Digest;
using qor_checksum::Environment;
using qor_checksum::Pair;
using qor_checksum::Scalars;
using qor_vm::Shape;

constexpr size_t kLongest = 3001;
// Elements of every buffer: the strided side of pack and unpack spans 3n,
// and 64 bytes more for the offsets.
constexpr size_t kCapacity = 3 * kLongest + 64;
constexpr size_t kGuard = 16;  // elements after n that are digested too
constexpr int32_t kPositions = 64;
constexpr int32_t kBackgroundLength = 72;

// ---- What the callback sees ------------------------------------------------------------------
struct Recording {
  Digest* reports = nullptr;
  int64_t count = 0;
  bool replace = false;
  const unsigned char* r1 = nullptr;
  size_t r1_bytes = 0;
  const unsigned char* r2 = nullptr;
  size_t r2_bytes = 0;
};
Recording g_recording;

int record(ZamErrorContext* c) {
  Digest& d = *g_recording.reports;
  d.add_value(c->status);
  d.add_value(c->index);
  d.add_value(c->name_length);
  d.add(c->name, static_cast<size_t>(c->name_length > 0 && c->name_length <= 64 ? c->name_length : 0));
  for (const double v : {c->arg1, c->arg2, c->res1, c->res2, c->arg1_imag, c->arg2_imag, c->res1_imag,
                         c->res2_imag})
    d.add_value(v);
  // What the kernel has stored so far.
  if (g_recording.r1 != nullptr) d.add(g_recording.r1, g_recording.r1_bytes);
  if (g_recording.r2 != nullptr) d.add(g_recording.r2, g_recording.r2_bytes);
  ++g_recording.count;
  if (g_recording.replace) {
    c->res1 = -1000.0 - c->index;
    c->res2 = 3000.0 + c->index;
    c->res1_imag = 0.5 * c->index;
    c->res2_imag = -0.25 * c->index;
  }
  return 0;
}

// ---- Buffers -----------------------------------------------------------------------------------
// A 64-byte aligned block; arrays are placed at a byte offset into it. The
// allocation is rounded up to whole 64-byte lines, as aligned_alloc asks.
class Block {
 public:
  explicit Block(size_t bytes)
      : bytes_(bytes), data_(static_cast<unsigned char*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64))) {}
  ~Block() { std::free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  unsigned char* at(size_t offset) { return data_ + offset; }
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_;
  unsigned char* data_;
};

// ---- One kernel ----------------------------------------------------------------------------------
struct Kernel {
  const Pair* pair;
  int slot;
  size_t real;      // bytes of the real type
  size_t element;   // bytes of an element
  size_t in;        // bytes of an element of a
  size_t out;       // bytes of an element of r
  bool complex;
  bool pack;
  bool two_results;
  bool binary;      // a second argument array b
};

Kernel kernel_of(const Pair& p, int slot) {
  Kernel k;
  k.pair = &p;
  k.slot = slot;
  k.real = qor_checksum::real_bytes(p.type);
  k.element = qor_checksum::element_bytes(p.type);
  k.complex = p.type == 'c' || p.type == 'z';
  k.in = p.shape == Shape::FROM_REAL ? k.real : k.element;
  k.out = p.shape == Shape::TO_REAL ? k.real : k.element;
  k.pack = qor_checksum::is_pack(p.shape);
  k.two_results = p.shape == Shape::TWO_RESULTS;
  k.binary = p.shape == Shape::BINARY || p.shape == Shape::LINEAR_FRACTION;
  return k;
}

// The elements of r a call may write (and the guard after them).
size_t result_span(const Kernel& k, int64_t n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  return (k.pack ? 3 * count : count) + kGuard;
}

// The digests of one line.
struct Line {
  Digest results, reports, registers;
  int64_t count = 0;
};

// The arrays of one call, inside the blocks.
struct Arrays {
  const unsigned char* a;
  const unsigned char* b;
  unsigned char* r;
  unsigned char* r2;
};

// Runs one call under the environment. The caller has filled the arrays;
// the results are digested over the span of r (and of r2 for two results).
void run_call(const Kernel& k, const Environment& env, int64_t n, const Arrays& x, const Scalars& s, Line& line,
              bool replace) {
  const size_t span = result_span(k, n);
  g_recording.reports = &line.reports;
  g_recording.count = 0;
  g_recording.replace = replace;
  g_recording.r1 = x.r;
  g_recording.r1_bytes = span * k.out;
  g_recording.r2 = k.two_results || k.pack ? x.r2 : nullptr;
  g_recording.r2_bytes = span * k.element;
  _zamSetMode(env.mode);
  _zamSetErrorCallBack(&record);
  _zamSetErrStatus(n > 0 ? 0 : 4);
  errno = 0;
  qor_checksum::set_x87_control(env.x87);
  qor_checksum::clear_x87_flags();
  qor_checksum::set_mxcsr(env.mxcsr);
  qor_checksum::invoke(*k.pair, k.slot, n, x.a, x.b, x.r, x.r2, s);
  const uint32_t mxcsr = qor_checksum::get_mxcsr();
  const uint16_t x87_status = qor_checksum::get_x87_status();
  const uint16_t x87_control = qor_checksum::get_x87_control();
  const int error = errno;
  qor_checksum::set_mxcsr(0x1F80);
  qor_checksum::set_x87_control(0x037F);
  qor_checksum::clear_x87_flags();
  const int32_t status = _zamGetErrStatus();
  _zamClearErrorCallBack();
  line.registers.add_value(mxcsr);
  line.registers.add_value(static_cast<uint16_t>(x87_status & 0x3F));
  line.registers.add_value(x87_control);
  line.registers.add_value(error);
  line.registers.add_value(status);
  line.count += g_recording.count;
  line.results.add(x.r, span * k.out);
  if (k.two_results || k.pack) line.results.add(x.r2, span * k.element);
  g_recording = Recording{};
}

// ---- Values -------------------------------------------------------------------------------------
// Reals of the type into bytes.
void put_real(unsigned char* p, size_t real, double value) {
  if (real == 4) {
    const float f = static_cast<float>(value);
    std::memcpy(p, &f, 4);
  } else {
    std::memcpy(p, &value, 8);
  }
}

double from_bits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}

// An ordinary argument for the function: inside every domain, away from
// every threshold (the inverse hyperbolic cosine wants at least 1).
double background(const Pair& p, int32_t k, int part) {
  const double golden = part == 0 ? 0.6180339887498949 : 0.4142135623730951;
  double frac = static_cast<double>(k) * golden;
  frac -= static_cast<double>(static_cast<int64_t>(frac));
  if (std::strcmp(p.name + 1, "Acosh") == 0 && p.type != 'c' && p.type != 'z') return 1.5 + 2.0 * frac;
  return 0.3 + 0.4 * frac;
}

// The special values put into the background, per real type.
struct Special {
  const char* what;
  double value;  // for doubles
  float single;  // for floats
};
const Special kSpecials[] = {
    {"nan", from_bits(0x7ff8000000000000ull), __builtin_nanf("")},
    {"+inf", __builtin_inf(), __builtin_inff()},
    {"-inf", -__builtin_inf(), -__builtin_inff()},
    {"+0", 0.0, 0.0f},
    {"-0", -0.0, -0.0f},
    {"huge", 1e300, 1e30f},
    {"large", 1e6, 2e4f},
    {"-1.5", -1.5, -1.5f},
    {"2.5", 2.5, 2.5f},
    {"subnormal", from_bits(1), 1e-45f},
    {"-1", -1.0, -1.0f},
};
constexpr int kSpecialCount = static_cast<int>(sizeof(kSpecials) / sizeof(kSpecials[0]));

void put_special(unsigned char* p, size_t real, int which) {
  if (real == 4) {
    std::memcpy(p, &kSpecials[which].single, 4);
  } else {
    std::memcpy(p, &kSpecials[which].value, 8);
  }
}

// ---- Scalars of the calls --------------------------------------------------------------------------
// The first is the one every dimension uses; lengths and offsets take all.
std::vector<Scalars> scalar_variants(const Pair& p, std::vector<int32_t>& list, int64_t n) {
  std::vector<Scalars> variants(1);
  if (p.shape == Shape::SCALAR_EXPONENT) {
    variants.clear();
    const bool complex = p.type == 'c' || p.type == 'z';
    // The general path first, then the exponents that go elsewhere.
    for (const double e : {2.37, 0.5, -3.0, 1e10, 1.0, 2.0, 3.0, 4.0, -1.0, -2.0, -3.0, -4.0, -0.5, 1.0 / 3.0,
                           -1.0 / 3.0, 2.0 / 3.0, 1.5}) {
      Scalars s;
      s.exponent_re = e;
      variants.push_back(s);
    }
    if (complex) {
      variants[0].exponent_im = 0.25;
      variants[1].exponent_im = -0.5;
    }
  } else if (p.shape == Shape::LINEAR_FRACTION) {
    variants.clear();
    const double sets[3][4] = {{2.0, 1.0, 0.5, 3.0}, {1.0, 0.0, 0.0, 1.0}, {-0.5, 1e300, 0.0, 0.0}};
    for (const auto& c : sets) {
      Scalars s;
      for (int i = 0; i < 4; ++i) s.coefficients[i] = c[i];
      variants.push_back(s);
    }
  } else if (p.shape == Shape::PACK_INCREMENT || p.shape == Shape::UNPACK_INCREMENT) {
    variants.assign(2, Scalars{});
    variants[1].increment = 3;
  } else if (p.shape == Shape::PACK_LIST || p.shape == Shape::UNPACK_LIST) {
    // A mask keeping two elements of three, or indices below n visiting
    // the elements in a scattered order with repeats.
    const bool mask = std::strchr(p.name, 'M') != nullptr;
    const int64_t count = n > 0 ? n : 1;
    list.assign(static_cast<size_t>(count), 0);
    for (int64_t i = 0; i < count; ++i)
      list[static_cast<size_t>(i)] =
          mask ? (i % 3 != 2 ? static_cast<int32_t>(i % 7 + 1) : 0) : static_cast<int32_t>((i * 7919 + i / 3) % count);
    variants[0].list = list.data();
  }
  return variants;
}

// ---- The runner ----------------------------------------------------------------------------------------
class Runner {
 public:
  Runner()
      : a_(kCapacity * 16 + 64), b_(kCapacity * 16 + 64), r_(kCapacity * 16 + 64), r2_(kCapacity * 16 + 64) {
    for (int t = 0; t < 2; ++t) {
      const size_t reals = 2 * kCapacity;
      if (t == 0) {
        mixed_a_[0] = bytes_of(qor_checksum::mixed<float>(reals, 1));
        mixed_b_[0] = bytes_of(qor_checksum::mixed<float>(reals, 2));
      } else {
        mixed_a_[1] = bytes_of(qor_checksum::mixed<double>(reals, 1));
        mixed_b_[1] = bytes_of(qor_checksum::mixed<double>(reals, 2));
      }
    }
  }

  void run(const Kernel& k, const Environment& env, bool plain) {
    empty(k, env);
    lengths(k, env, "lengths", false);
    if (plain) lengths(k, env, "lengths-replaced", true);
    offsets(k, env);
    aliasing(k, env);
    positions(k, env, "positions", false, false);
    if (plain) {
      positions(k, env, "positions-replaced", true, false);
      pairs(k, env);
      positions(k, env, "base", false, true);
    }
  }

 private:
  template <typename T>
  static std::vector<unsigned char> bytes_of(const std::vector<T>& v) {
    std::vector<unsigned char> out(v.size() * sizeof(T));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
  }

  const std::vector<unsigned char>& mixed_a(const Kernel& k) const { return mixed_a_[k.real == 8 ? 1 : 0]; }
  const std::vector<unsigned char>& mixed_b(const Kernel& k) const { return mixed_b_[k.real == 8 ? 1 : 0]; }

  // Fills the result arrays with their patterns.
  void fill_results(const Kernel& k, unsigned char* r, unsigned char* r2, int64_t n) {
    const size_t span = result_span(k, n);
    std::memset(r, 0x5a, span * k.out);
    std::memset(r2, 0xa5, span * k.element);
  }

  static void print(const Kernel& k, const Environment& env, const char* dimension, const Line& line) {
    static const char* const kSlots[3] = {"LA", "HA", "EP"};
    std::printf("%-12s %s %-12s %-18s %016llx %016llx %016llx %lld\n", k.pair->name, kSlots[k.slot], env.name,
                dimension, static_cast<unsigned long long>(line.results.value()),
                static_cast<unsigned long long>(line.reports.value()),
                static_cast<unsigned long long>(line.registers.value()), static_cast<long long>(line.count));
  }

  // n <= 0: the result arrays keep their pattern.
  void empty(const Kernel& k, const Environment& env) {
    Line line;
    for (const int64_t n : {int64_t{0}, int64_t{-1}}) {
      std::vector<int32_t> list;
      const std::vector<Scalars> variants = scalar_variants(*k.pair, list, n);
      std::memcpy(a_.at(0), mixed_a(k).data(), 64 * k.in);
      std::memcpy(b_.at(0), mixed_b(k).data(), 64 * k.element);
      fill_results(k, r_.at(0), r2_.at(0), 48);
      run_call(k, env, n, {a_.at(0), b_.at(0), r_.at(0), r2_.at(0)}, variants[0], line, false);
      line.results.add(r_.at(0), result_span(k, 48) * k.out);
      line.results.add(r2_.at(0), result_span(k, 48) * k.element);
      // On a fresh thread: the thread's block after the call, and its mode.
      uint32_t made = 0, mode = 0;
      std::thread fresh([&] {
        qor_checksum::set_x87_control(env.x87);
        qor_checksum::set_mxcsr(env.mxcsr);
        qor_checksum::invoke(*k.pair, k.slot, n, a_.at(0), b_.at(0), r_.at(0), r2_.at(0), variants[0]);
        qor_checksum::set_mxcsr(0x1F80);
        qor_checksum::set_x87_control(0x037F);
        const auto* state = static_cast<const ZamThreadState*>(TlsGetValue(qor_vm::state_slot()));
        made = state != nullptr ? 1 : 0;
        mode = state != nullptr ? state->mode : 0;
      });
      fresh.join();
      line.registers.add_value(made);
      line.registers.add_value(mode);
      line.results.add(r_.at(0), result_span(k, 48) * k.out);
    }
    print(k, env, "empty", line);
  }

  // One call over the mixed arrays at the given byte offsets.
  void mixed_call(const Kernel& k, const Environment& env, int64_t n, size_t offset_a, size_t offset_r,
                  const Scalars& s, Line& line, bool replace) {
    const size_t count = static_cast<size_t>(n);
    const size_t inputs = k.pack ? 3 * count + kGuard : count + kGuard;
    std::memcpy(a_.at(offset_a), mixed_a(k).data(), inputs * k.in);
    std::memcpy(b_.at(offset_a), mixed_b(k).data(), inputs * k.element);
    fill_results(k, r_.at(offset_r), r2_.at(offset_r), n);
    run_call(k, env, n, {a_.at(offset_a), b_.at(offset_a), r_.at(offset_r), r2_.at(offset_r)}, s, line, replace);
  }

  void lengths(const Kernel& k, const Environment& env, const char* dimension, bool replace) {
    Line line;
    std::vector<int64_t> counts;
    for (int64_t n = 1; n <= 129; ++n) counts.push_back(n);
    for (const int64_t n : {255, 256, 257, static_cast<int>(kLongest)}) counts.push_back(n);
    for (const int64_t n : counts) {
      std::vector<int32_t> list;
      for (const Scalars& s : scalar_variants(*k.pair, list, n)) mixed_call(k, env, n, 0, 0, s, line, replace);
    }
    print(k, env, dimension, line);
  }

  void offsets(const Kernel& k, const Environment& env) {
    Line line;
    std::vector<int64_t> counts;
    for (int64_t n = 1; n <= 35; ++n) counts.push_back(n);
    for (const int64_t n : {64, 67, 129}) counts.push_back(n);
    for (size_t offset_a = 0; offset_a < 16; offset_a += 4) {
      for (size_t offset_r = 0; offset_r < 16; offset_r += 4) {
        for (const int64_t n : counts) {
          std::vector<int32_t> list;
          for (const Scalars& s : scalar_variants(*k.pair, list, n))
            mixed_call(k, env, n, offset_a, offset_r, s, line, false);
        }
      }
    }
    print(k, env, "offsets", line);
  }

  // The arrays of each aliasing the shape allows: r is a, r is b, r1 is r2,
  // r1 or r2 is a.
  void aliasing(const Kernel& k, const Environment& env) {
    enum Alias { kResultIsA, kResultIsB, kResultsOne, kFirstIsA, kSecondIsA };
    std::vector<Alias> kinds;
    const Shape shape = k.pair->shape;
    const bool same_layout = k.in == k.out;
    if (k.pack) return;
    if (shape == Shape::TWO_RESULTS) {
      kinds = {kResultsOne, kFirstIsA, kSecondIsA};
    } else if (same_layout && shape != Shape::FROM_REAL) {
      kinds = {kResultIsA};
      if (k.binary) kinds.push_back(kResultIsB);
    }
    if (kinds.empty()) return;
    Line line;
    std::vector<int64_t> counts;
    for (int64_t n = 1; n <= 70; ++n) counts.push_back(n);
    for (const int64_t n : {129, 257}) counts.push_back(n);
    for (const Alias kind : kinds) {
      for (const size_t offset : {size_t{0}, size_t{8}}) {
        for (const int64_t n : counts) {
          std::vector<int32_t> list;
          const Scalars s = scalar_variants(*k.pair, list, n)[0];
          const size_t count = static_cast<size_t>(n);
          unsigned char* a = a_.at(offset);
          unsigned char* b = b_.at(offset);
          std::memcpy(a, mixed_a(k).data(), (count + kGuard) * k.in);
          std::memcpy(b, mixed_b(k).data(), (count + kGuard) * k.element);
          fill_results(k, r_.at(offset), r2_.at(offset), n);
          Arrays x{a, b, r_.at(offset), r2_.at(offset)};
          switch (kind) {
            case kResultIsA: x.r = a; break;
            case kResultIsB: x.r = b; break;
            case kResultsOne: x.r2 = x.r; break;
            case kFirstIsA: x.r = a; break;
            case kSecondIsA: x.r2 = a; break;
          }
          run_call(k, env, n, x, s, line, false);
          // The argument arrays hold results now: digest them too.
          line.results.add(a, (count + kGuard) * k.in);
          line.results.add(b, (count + kGuard) * k.element);
        }
      }
    }
    print(k, env, "aliasing", line);
  }

  // The ordinary background of n elements in a and b.
  void put_background(const Kernel& k, unsigned char* a, unsigned char* b, int32_t n) {
    const bool from_real = k.pair->shape == Shape::FROM_REAL;
    for (int32_t i = 0; i < n + static_cast<int32_t>(kGuard); ++i) {
      const size_t at = static_cast<size_t>(i);
      if (k.complex && !from_real) {
        put_real(a + at * k.in, k.real, background(*k.pair, i, 0));
        put_real(a + at * k.in + k.real, k.real, background(*k.pair, i, 1));
      } else {
        put_real(a + at * k.in, k.real, background(*k.pair, i, 0));
      }
      put_real(b + at * k.element, k.real, background(*k.pair, i + 31, 0));
      if (k.complex) put_real(b + at * k.element + k.real, k.real, background(*k.pair, i + 31, 1));
    }
  }

  // Where a special value goes: the argument array (0: a, 1: b) and the
  // part (0: real, 1: imaginary).
  struct Place {
    int array;
    int part;
  };
  std::vector<Place> places(const Kernel& k) const {
    std::vector<Place> out = {{0, 0}};
    const bool complex_a = k.complex && k.pair->shape != Shape::FROM_REAL;
    if (complex_a) out.push_back({0, 1});
    if (k.binary) out.push_back({1, 0});
    if (k.binary && k.complex) out.push_back({1, 1});
    return out;
  }

  unsigned char* element_of(const Kernel& k, const Place& place, unsigned char* a, unsigned char* b, int32_t i) {
    const size_t at = static_cast<size_t>(i);
    return place.array == 0 ? a + at * k.in + static_cast<size_t>(place.part) * k.real
                            : b + at * k.element + static_cast<size_t>(place.part) * k.real;
  }

  // One special value at every position; with `base`, positions 0 .. 15
  // under an interface base 10 elements before a.
  void positions(const Kernel& k, const Environment& env, const char* dimension, bool replace, bool base) {
    if (k.pack) return;
    Line line;
    std::vector<int32_t> list;
    const Scalars s = scalar_variants(*k.pair, list, kBackgroundLength)[0];
    unsigned char* a = a_.at(16 * 16);
    unsigned char* b = b_.at(16 * 16);
    const int32_t last = base ? 16 : kPositions;
    for (const Place& place : places(k)) {
      for (int which = 0; which < kSpecialCount; ++which) {
        for (int32_t position = 0; position < last; ++position) {
          put_background(k, a, b, kBackgroundLength);
          put_special(element_of(k, place, a, b, position), k.real, which);
          fill_results(k, r_.at(0), r2_.at(0), kBackgroundLength);
          if (base) _zamSetInterfInputVectorPointer(a - 10 * k.in);
          run_call(k, env, kBackgroundLength, {a, b, r_.at(0), r2_.at(0)}, s, line, replace);
          if (base) _zamSetInterfInputVectorPointer(nullptr);
        }
      }
    }
    print(k, env, dimension, line);
  }

  // Two special values of different kinds, `distance` elements apart, in
  // the first argument (report order inside a unit).
  void pairs(const Kernel& k, const Environment& env) {
    if (k.pack) return;
    static const int kKinds[][2] = {{0, 7}, {7, 0}, {3, 7}, {7, 3}, {5, 3}, {8, 2}, {1, 7}, {6, 7}, {10, 9}};
    Line line;
    std::vector<int32_t> list;
    const int32_t n = 40;
    const Scalars s = scalar_variants(*k.pair, list, n)[0];
    unsigned char* a = a_.at(0);
    unsigned char* b = b_.at(0);
    for (const auto& kinds : kKinds) {
      for (int32_t position = 0; position < 16; ++position) {
        for (const int32_t distance : {1, 2, 3}) {
          put_background(k, a, b, n);
          put_special(element_of(k, {0, 0}, a, b, position), k.real, kinds[0]);
          put_special(element_of(k, {0, 0}, a, b, position + distance), k.real, kinds[1]);
          fill_results(k, r_.at(0), r2_.at(0), n);
          run_call(k, env, n, {a, b, r_.at(0), r2_.at(0)}, s, line, false);
        }
      }
    }
    print(k, env, "pairs", line);
  }

  Block a_, b_, r_, r2_;
  std::vector<unsigned char> mixed_a_[2], mixed_b_[2];
};

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--only PREFIX]\n", argv[0]);
      return 2;
    }
  }
  std::vector<Environment> environments(qor_checksum::kEnvironments,
                                        qor_checksum::kEnvironments + qor_checksum::kEnvironmentCount);
  environments.push_back({"x87-64-down", 0x141002, 0x1F80, 0x077F});
  environments.push_back({"x87-64-zero", 0x141002, 0x1F80, 0x0F7F});
  Runner runner;
  for (const Pair& p : qor_checksum::kPairs) {
    if (std::strncmp(p.name, only.c_str(), only.size()) != 0) continue;
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel k = kernel_of(p, slot);
      for (const Environment& env : environments) runner.run(k, env, std::strcmp(env.name, "plain") == 0);
    }
  }
  _zamSetMode(ZAM_MODE_DEFAULT);
  std::fflush(stdout);
  return 0;
}
