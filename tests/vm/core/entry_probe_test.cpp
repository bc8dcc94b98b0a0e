// Every exported vector-math entry used as an outside caller uses it:
// - mode words whose fields hold values other than the named ones;
// - a special value alone (n = 1) and among ordinary neighbours at the
//   first, a middle and the last position: the same result bits and the
//   same reports;
// - the report protocol of every family: the record names the element's
//   argument and provisional result, a callback returning 0 replaces the
//   results, a non-zero return leaves them;
// - an error callback that raises exception flags of its own: they stay
//   with the caller when the call needed no load of MXCSR;
// - an error callback that calls entries (which report through it) and
//   changes the mode, in every family;
// - several threads at once, each with its own mode, callback (one that
//   changes the mode on every report) and control register, against the
//   same work done alone;
// - strided and indexed entries at the edges of their 32-bit ranges, on a
//   sparse mapping, against a model of their effect;
// - each array ending at (or starting right after) a no-access page, at
//   element-aligned and misaligned starts, and empty calls on null pointers,
//   each pair in a forked child under an alarm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qor_vm.h"
#include "tests/fuzz/vm_entries.h"
#include "tests/support/in_child.h"

namespace {

namespace fz = qor_fuzz::vm;

constexpr uint32_t kCallerCsr = 0x1F80;  // nearest, no flushing, all masked: the frame loads nothing

// An argument every function of the list computes without a report: (0.2,
// 0.8), or (1.2, 2.8) for Acosh.
double ordinary(const fz::Pair& pair, int k) {
  const double t = 0.2 + 0.6 * static_cast<double>((k * 37) % 101) / 101.0;
  if (std::strcmp(pair.name + 1, "Acosh") == 0) return 1.0 + 2.0 * t;
  return t;
}

bool wide(const fz::Pair& pair) { return pair.type == 'd' || pair.type == 'z'; }

// Element k of an array of the pair's real type, through memcpy: the fenced
// arrays below may start at any byte.
void put(const fz::Pair& pair, void* to, int k, double v) {
  if (wide(pair)) {
    std::memcpy(static_cast<char*>(to) + 8 * k, &v, 8);
  } else {
    const float f = static_cast<float>(v);
    std::memcpy(static_cast<char*>(to) + 4 * k, &f, 4);
  }
}

double get(const fz::Pair& pair, const void* from, int k) {
  if (wide(pair)) {
    double v;
    std::memcpy(&v, static_cast<const char*>(from) + 8 * k, 8);
    return v;
  }
  float f;
  std::memcpy(&f, static_cast<const char*>(from) + 4 * k, 4);
  return f;
}

// A value given by its bits in both widths.
struct Bits {
  const char* name;
  uint64_t d;
  uint32_t s;
};
constexpr Bits kSpecials[] = {
    {"+0", 0, 0},
    {"-0", 0x8000000000000000ull, 0x80000000u},
    {"+inf", 0x7FF0000000000000ull, 0x7F800000u},
    {"-inf", 0xFFF0000000000000ull, 0xFF800000u},
    {"quiet NaN", 0x7FF8000000000000ull, 0x7FC00000u},
    {"negative quiet NaN with payload", 0xFFF8000000012345ull, 0xFFC12345u},
    {"signalling NaN with payload", 0x7FF0000000012345ull, 0x7F812345u},
    {"negative signalling NaN", 0xFFF4000000000001ull, 0xFFA00001u},
    {"smallest subnormal", 1, 1},
    {"negative largest subnormal", 0x800FFFFFFFFFFFFFull, 0x807FFFFFu},
    {"largest finite", 0x7FEFFFFFFFFFFFFFull, 0x7F7FFFFFu},
    {"negative largest finite", 0xFFEFFFFFFFFFFFFFull, 0xFF7FFFFFu},
    {"smallest normal", 0x0010000000000000ull, 0x00800000u},
    {"-1", 0xBFF0000000000000ull, 0xBF800000u},
    {"-2", 0xC000000000000000ull, 0xC0000000u},
    {"1e5", 0x40F86A0000000000ull, 0x47C35000u},
    {"-1e5", 0xC0F86A0000000000ull, 0xC7C35000u},
};

void put_bits(const fz::Pair& pair, void* to, int k, const Bits& value) {
  if (wide(pair))
    std::memcpy(static_cast<char*>(to) + 8 * k, &value.d, 8);
  else
    std::memcpy(static_cast<char*>(to) + 4 * k, &value.s, 4);
}

// Real parts per element of a, of b and of r.
struct Parts {
  int a, b, r;
};
Parts parts_of(const fz::Pair& pair) {
  const fz::Layout layout = fz::layout_of(pair.shape);
  const int element = fz::is_complex(pair.type) ? 2 : 1;
  return {layout.a_real ? 1 : element, element, layout.r_real ? 1 : element};
}

struct Report {
  int status;
  int index;
  bool operator==(const Report&) const = default;
};
thread_local std::vector<Report> reports;
int recording_callback(ZamErrorContext* context) {
  reports.push_back({context->status, context->index});
  return 0;
}

// The outcome of one call: result bits (r, then r2), reports, status and
// the register afterwards.
struct Outcome {
  std::vector<uint8_t> r;
  std::vector<Report> reports;
  int32_t status = 0;
  uint32_t csr = 0;
  bool operator==(const Outcome&) const = default;
};

// Runs entry `entry` of the pair on the arrays (the scalars of Powx and
// LinearFrac fixed), with the caller's register `csr`.
Outcome run(const fz::Pair& pair, int entry, int n, const std::vector<double>& a,
            const std::vector<double>& b, uint32_t csr = kCallerCsr, double exponent = 0.7) {
  const fz::Layout layout = fz::layout_of(pair.shape);
  std::vector<double> r(2 * static_cast<size_t>(n) + 4, 0.0), r2(2 * static_cast<size_t>(n) + 4, 0.0);
  fz::Call call{.n = n,
                .a = a.data(),
                .b = b.data(),
                .r = r.data(),
                .r2 = r2.data(),
                .exponent = {exponent, 0.3},
                .coefficients = {1.0, 0.5, 2.0, 1.0}};
  reports.clear();
  qor_zam_kernel_ClearErrStatus();
  _mm_setcsr(csr);
  fz::invoke(pair, 3 + entry, call);
  Outcome out;
  out.csr = _mm_getcsr();
  _mm_setcsr(kCallerCsr);
  out.status = qor_zam_kernel_GetErrStatus();
  out.reports = reports;
  const size_t bytes = static_cast<size_t>(n) * (layout.r_real ? fz::real_bytes(pair.type)
                                                               : fz::element_bytes(pair.type));
  const auto* rb = reinterpret_cast<const uint8_t*>(r.data());
  out.r.assign(rb, rb + bytes);
  if (layout.has_r2) {
    const auto* r2b = reinterpret_cast<const uint8_t*>(r2.data());
    out.r.insert(out.r.end(), r2b, r2b + bytes);
  }
  return out;
}

// Ordinary arguments for n elements of a and b.
void ordinary_arrays(const fz::Pair& pair, int n, std::vector<double>& a, std::vector<double>& b) {
  const Parts p = parts_of(pair);
  a.assign(2 * static_cast<size_t>(n) + 4, 0.0);
  b.assign(2 * static_cast<size_t>(n) + 4, 0.0);
  for (int k = 0; k < n * p.a; ++k) put(pair, a.data(), k, ordinary(pair, k));
  for (int k = 0; k < n * p.b; ++k) put(pair, b.data(), k, ordinary(pair, k + 11));
}

std::string joined(const std::vector<std::string>& lines, size_t most = 40) {
  std::string all;
  for (size_t i = 0; i < lines.size() && i < most; ++i) all += lines[i] + "\n";
  if (lines.size() > most) all += "...\n";
  return all;
}

// ---- Mode words with field values other than the named ones -------------------------------

// Subnormal arguments among ordinary ones: every denormal field but 0x280000
// keeps subnormals (as 0x140000 does), the accuracy field does not choose the
// kernel of an entry, and any bit of 0xF000 enables the callback.
TEST(VmEntryProbe, ModeFieldValuesBeyondTheNamedOnes) {
  constexpr int kN = 21;
  std::vector<std::string> failures;
  int calls = 0;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    if (fz::layout_of(pair.shape).pack) continue;
    const Parts p = parts_of(pair);
    std::vector<double> a, b;
    ordinary_arrays(pair, kN, a, b);
    for (int k = 0; k < kN * p.a; k += 3) put_bits(pair, a.data(), k, kSpecials[8 + (k / 3) % 2]);
    for (int k = 1; k < kN * p.b; k += 4) put_bits(pair, b.data(), k, kSpecials[9]);
    qor_zam_kernel_SetErrorCallBack(recording_callback);
    for (int entry = 0; entry < 4; ++entry) {
      qor_zam_kernel_SetMode(0x141A02);
      const Outcome keep = run(pair, entry, kN, a, b);
      ++calls;
      struct Variant {
        uint32_t mode;
        const char* what;
      };
      const Variant variants[] = {
          {0x041A02, "denormal field 0x040000"}, {0x081A02, "denormal field 0x080000"},
          {0x101A02, "denormal field 0x100000"}, {0x201A02, "denormal field 0x200000"},
          {0x3C1A02, "denormal field 0x3C0000"}, {0x2C1A02, "denormal field 0x2C0000"},
          {0x381A02, "denormal field 0x380000"}, {0x241A02, "denormal field 0x240000"},
          {0x141A0F, "accuracy 15"},             {0x141A04, "accuracy 4"},
          {0x141A01, "accuracy 1"},              {0x141A03, "accuracy 3"},
      };
      for (const Variant& v : variants) {
        qor_zam_kernel_SetMode(0x141A02);
        qor_zam_kernel_SetMode(v.mode);
        const Outcome got = run(pair, entry, kN, a, b);
        ++calls;
        if (!(got == keep))
          failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) + ": " + v.what);
      }
      // The callback alone, by any bit of 0xF000: the same reports, no
      // errno, message or exception in the way.
      for (uint32_t error_field : {0x2000u, 0x8000u, 0xF000u}) {
        qor_zam_kernel_SetMode(0x140002 | error_field);
        const Outcome got = run(pair, entry, kN, a, b);
        ++calls;
        if (got.r != keep.r || got.reports != keep.reports || got.status != keep.status)
          failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) +
                             ": error field " + std::to_string(error_field));
      }
    }
    qor_zam_kernel_ClearErrorCallBack();
  }
  qor_zam_kernel_SetMode(0x141A02);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << joined(failures);
}

// The field values against exact products: a subnormal times 1 is itself
// unless the field is exactly 0x280000.
TEST(VmEntryProbe, OnlyTheFlushFieldFlushes) {
  const double sub = 0x1p-1070;
  const float fsub = 0x1p-140f;
  for (uint32_t field : {0x040000u, 0x080000u, 0x100000u, 0x140000u, 0x200000u, 0x240000u, 0x2C0000u,
                         0x380000u, 0x3C0000u, 0x280000u}) {
    qor_zam_kernel_SetMode(field | 0x1A02);
    const bool flush = field == 0x280000u;
    double a[3] = {sub, 1.0, -sub}, b[3] = {1.0, sub, 1.0}, r[3];
    float fa[3] = {fsub, 1.0f, -fsub}, fb[3] = {1.0f, fsub, 1.0f}, fr[3];
    _zamdMul(3, a, b, r);
    _zamsMul(3, fa, fb, fr);
    for (int k = 0; k < 3; ++k) {
      const double want = flush ? 0.0 : a[k] * b[k];
      const float fwant = flush ? 0.0f : fa[k] * fb[k];
      EXPECT_EQ(r[k], want) << std::hex << field << " element " << k;
      EXPECT_EQ(fr[k], fwant) << std::hex << field << " element " << k;
    }
  }
  qor_zam_kernel_SetMode(0x141A02);
}

// ---- A special value alone and among neighbours ---------------------------------------------

// Kernels whose results for one element depend on the other elements of
// its block: the low-accuracy and enhanced double division and reciprocal
// (one division per group), and LinearFrac in every slot. Their reports
// are compared all the same.
bool results_depend_on_the_block(const fz::Pair& pair, int entry) {
  const char* f = pair.name;
  if (std::strcmp(f + 1, "LinearFrac") == 0) return true;
  return (std::strcmp(f, "dDiv") == 0 || std::strcmp(f, "dInv") == 0) && entry >= 2;
}

TEST(VmEntryProbe, SpecialValueAloneAndAmongNeighbours) {
  constexpr int kN = 37;
  std::vector<std::string> failures;
  int calls = 0;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    const fz::Layout layout = fz::layout_of(pair.shape);
    if (layout.pack) continue;
    const Parts p = parts_of(pair);
    qor_zam_kernel_SetMode(0x141A02);
    qor_zam_kernel_SetErrorCallBack(recording_callback);
    for (int entry = 0; entry < 4; ++entry)
      for (int arg = 0; arg < (layout.has_b ? 2 : 1); ++arg)
        for (int part = 0; part < (arg == 0 ? p.a : p.b); ++part)
          for (const Bits& special : kSpecials) {
            const int width = arg == 0 ? p.a : p.b;
            std::vector<double> a1, b1;
            ordinary_arrays(pair, 1, a1, b1);
            put_bits(pair, arg == 0 ? a1.data() : b1.data(), part, special);
            const Outcome alone = run(pair, entry, 1, a1, b1);
            ++calls;
            const size_t per = alone.r.size() / (layout.has_r2 ? 2 : 1);
            for (int at : {0, kN / 2, kN - 1}) {
              std::vector<double> a, b;
              ordinary_arrays(pair, kN, a, b);
              // The element's other parts as in the call of one element.
              for (int k = 0; k < p.a; ++k) put(pair, a.data(), at * p.a + k, ordinary(pair, k));
              for (int k = 0; k < p.b; ++k) put(pair, b.data(), at * p.b + k, ordinary(pair, k + 11));
              put_bits(pair, arg == 0 ? a.data() : b.data(), at * width + part, special);
              const Outcome among = run(pair, entry, kN, a, b);
              ++calls;
              std::string bad;
              for (int result = 0; result < (layout.has_r2 ? 2 : 1); ++result)
                if (!results_depend_on_the_block(pair, entry) && std::memcmp(among.r.data() + result * per * kN + at * per,
                                alone.r.data() + result * per, per) != 0)
                  bad += " result";
              std::vector<Report> shifted = alone.reports;
              for (Report& report : shifted) report.index += at;
              if (among.reports != shifted) bad += " reports";
              if (among.status != alone.status) bad += " status";
              if (!bad.empty())
                failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) +
                                   " argument " + std::to_string(arg) + " part " + std::to_string(part) +
                                   " " + special.name + " at " + std::to_string(at) + ":" + bad);
            }
          }
    qor_zam_kernel_ClearErrorCallBack();
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << joined(failures);
}

// ---- The report protocol of every family ----------------------------------------------------

// Values that give reports in one family or another.
constexpr double kReporting[] = {0.0,  -1.0,    -INFINITY, 1e5,  -1e5,    -2.0, 1e300,
                                 -0.0, 5e-324,  INFINITY,  -3.0, 1e-40,   200.0, -800.0,
                                 1e30, -1e30,   2.0,       NAN,  0.5};
constexpr int kReportingCount = sizeof kReporting / sizeof kReporting[0];

struct Script {
  int action = 0;  // 0 record, 1 replace and return 0, 2 replace and return 1, 3 replace and return -7
  std::vector<ZamErrorContext> seen;
};
thread_local Script script;
int scripted_callback(ZamErrorContext* context) {
  script.seen.push_back(*context);
  if (script.action == 0) return 0;
  context->res1 = 42.0;
  context->res2 = 43.0;
  context->res1_imag = 44.0;
  context->res2_imag = 45.0;
  return script.action == 1 ? 0 : script.action == 2 ? 1 : -7;
}

bool same_value(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
}

TEST(VmEntryProbe, EveryFamilyFollowsTheReportProtocol) {
  std::vector<std::string> failures;
  int calls = 0, reported = 0;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    const fz::Layout layout = fz::layout_of(pair.shape);
    if (layout.pack) continue;
    const Parts p = parts_of(pair);
    const bool complex_result = fz::is_complex(pair.type) && !layout.r_real;
    for (int entry = 0; entry < 4; ++entry)
      for (int salt = 0; salt < 6; ++salt)
        for (int in_place = 0; in_place < 2; ++in_place) {
          if (in_place && layout.a_real != layout.r_real) continue;
          const int n = 23 + 7 * salt;
          std::vector<double> a(2 * n + 4), b(2 * n + 4);
          for (int k = 0; k < n * p.a; ++k)
            put(pair, a.data(), k,
                (k + salt) % 4 == 1 ? kReporting[(7 * k + salt) % kReportingCount] : ordinary(pair, k));
          for (int k = 0; k < n * p.b; ++k)
            put(pair, b.data(), k,
                (k + salt) % 6 == 2 ? kReporting[(5 * k + salt) % kReportingCount] : ordinary(pair, k + 3));
          std::vector<double> out[4], out2[4];
          std::vector<ZamErrorContext> seen[4];
          for (int action = 0; action < 4; ++action) {
            std::vector<double> args(a), r(2 * n + 4, 0.0), r2(2 * n + 4, 0.0);
            fz::Call call{.n = n,
                          .a = args.data(),
                          .b = b.data(),
                          .r = in_place ? args.data() : r.data(),
                          .r2 = r2.data(),
                          .exponent = {salt % 2 ? 0.7 : -1.5, 0.3}};
            call.coefficients[0] = 1.0;
            call.coefficients[2] = 1.0;
            call.coefficients[3] = 1.0;
            qor_zam_kernel_SetMode(0x141002);
            qor_zam_kernel_SetErrorCallBack(scripted_callback);
            script.action = action;
            script.seen.clear();
            fz::invoke(pair, 3 + entry, call);
            ++calls;
            out[action] = in_place ? args : r;
            out2[action] = r2;
            seen[action] = script.seen;
          }
          qor_zam_kernel_ClearErrorCallBack();
          std::string bad;
          for (int action = 1; action < 4; ++action)
            if (seen[action].size() != seen[0].size()) bad += " count";
          std::vector<bool> is_reported(n, false);
          for (const ZamErrorContext& e : seen[0]) {
            ++reported;
            const int i = e.index;
            if (i < 0 || i >= n) {
              bad += " index " + std::to_string(i);
              continue;
            }
            if (is_reported[i]) bad += " twice " + std::to_string(i);
            is_reported[i] = true;
            const std::string at = std::string(1, ' ').append(std::to_string(i));
            if (!in_place && !same_value(e.arg1, get(pair, a.data(), i * p.a))) bad += " arg1" + at;
            if (!same_value(e.res1, get(pair, out[0].data(), i * p.r))) bad += " res1" + at;
            if (get(pair, out[1].data(), i * p.r) != 42.0) bad += " not replaced" + at;
            if (complex_result && get(pair, out[1].data(), i * p.r + 1) != 44.0) bad += " imaginary not replaced" + at;
            if (layout.has_r2 && get(pair, out2[1].data(), i) != 43.0) bad += " second not replaced" + at;
            for (int action = 2; action < 4; ++action)
              for (int part = 0; part < p.r; ++part)
                if (!same_value(get(pair, out[action].data(), i * p.r + part),
                                get(pair, out[0].data(), i * p.r + part)))
                  bad += " written after a non-zero return" + at;
          }
          for (int k = 0; k < n; ++k) {
            if (is_reported[k]) continue;
            for (int action = 1; action < 4; ++action)
              for (int part = 0; part < p.r; ++part)
                if (!same_value(get(pair, out[action].data(), k * p.r + part),
                                get(pair, out[0].data(), k * p.r + part)))
                  bad += " unreported element changed " + std::to_string(k);
          }
          if (!bad.empty())
            failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) + " salt " +
                               std::to_string(salt) + (in_place ? " in place" : "") + ":" + bad.substr(0, 200));
        }
  }
  qor_zam_kernel_SetMode(0x141A02);
  EXPECT_GT(reported, 1000);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << joined(failures);
}

// ---- Flags the callback raises --------------------------------------------------------------

volatile double v_zero = 0.0, v_one = 1.0, v_big = 1e308, v_three = 3.0;
thread_local uint32_t raise_in_callback = 0;
int raising_callback(ZamErrorContext* context) {
  reports.push_back({context->status, context->index});
  volatile double x = 0.0;
  if (raise_in_callback & 0x01) x = v_zero / v_zero;
  if (raise_in_callback & 0x04) x = v_one / v_zero;
  if (raise_in_callback & 0x08) x = v_big * v_big;
  if (raise_in_callback & 0x20) x = v_one / v_three;
  (void)x;
  return 0;
}

// With the caller's register needing no load, a flag raised during the call
// stays: also one the callback raised. Arrays with several reports each.
TEST(VmEntryProbe, FlagsTheCallbackRaisesStay) {
  constexpr int kN = 37;
  std::vector<std::string> failures;
  int calls = 0;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    if (fz::layout_of(pair.shape).pack) continue;
    const Parts p = parts_of(pair);
    for (int entry = 0; entry < 4; ++entry) {
      for (int salt = 0; salt < 3; ++salt) {
        std::vector<double> a, b;
        ordinary_arrays(pair, kN, a, b);
        for (int k = salt; k < kN * p.a; k += 5) put(pair, a.data(), k, kReporting[(k + salt) % 12]);
        for (int k = salt; k < kN * p.b; k += 6) put(pair, b.data(), k, kReporting[(k + 5) % 12]);
        qor_zam_kernel_SetMode(0x141002);  // callback only: the reporter raises nothing
        qor_zam_kernel_SetErrorCallBack(raising_callback);
        raise_in_callback = 0;
        const Outcome quiet = run(pair, entry, kN, a, b, kCallerCsr, salt == 0 ? -2.0 : 0.7);
        ++calls;
        if (quiet.reports.size() < 2) continue;
        for (uint32_t flag : {0x01u, 0x04u, 0x08u, 0x20u}) {
          raise_in_callback = flag;
          const Outcome raising = run(pair, entry, kN, a, b, kCallerCsr, salt == 0 ? -2.0 : 0.7);
          ++calls;
          const uint32_t want = (quiet.csr & 0x3F) | flag | (flag == 0x08 ? 0x20 : 0);
          if (raising.r != quiet.r || raising.reports != quiet.reports || (raising.csr & 0x3F) != want)
            failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) + " salt " +
                               std::to_string(salt) + " flag " + std::to_string(flag) + ": flags " +
                               std::to_string(raising.csr & 0x3F) + " want " + std::to_string(want));
        }
        raise_in_callback = 0;
        qor_zam_kernel_ClearErrorCallBack();
      }
    }
  }
  qor_zam_kernel_SetMode(0x141A02);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << joined(failures);
}

// ---- Several threads, each with its own mode, callback and register -------------------------

thread_local uint32_t mode_after_report = 0;
int mode_changing_callback(ZamErrorContext* context) {
  reports.push_back({context->status, context->index});
  context->res1 = 7.0;
  context->res2 = 7.0;
  if (mode_after_report != 0) {
    // Toggle between the given mode and flushing; the rest of the call keeps
    // the settings it started with.
    const uint32_t now = qor_zam_kernel_GetMode();
    qor_zam_kernel_SetMode((now & 0x3C0000u) == 0x280000u ? mode_after_report : 0x280000u);
  }
  return 0;
}

std::vector<Outcome> thread_work(int t) {
  constexpr uint32_t kModes[] = {0x1A02, 0x281A02, 0x140A02, 0x281002, 0x141102, 0x283001, 0x140203, 0x3C1A02};
  constexpr uint32_t kCsrs[] = {0x1F80, 0x9FC0, 0x7F80, 0x3F80};
  qor_zam_kernel_SetMode(kModes[t % 8]);
  qor_zam_kernel_SetErrorCallBack(mode_changing_callback);
  if (t % 8 == 4) qor_zam_kernel_ClearErrorCallBack();
  mode_after_report = t % 3 == 0 ? 0x141A02u : 0u;
  std::vector<Outcome> outcomes;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    if (fz::layout_of(pair.shape).pack) continue;
    const Parts p = parts_of(pair);
    const int n = 37 + (q + t) % 5;
    std::vector<double> a, b;
    ordinary_arrays(pair, n, a, b);
    for (int k = (q + t) % 5; k < n * p.a; k += 5) put(pair, a.data(), k, kReporting[(k + t) % kReportingCount]);
    for (int k = 3; k < n * p.a; k += 7) put(pair, a.data(), k, (k % 2 ? 1e-310 : -1e-42));
    for (int k = t % 6; k < n * p.b; k += 6) put(pair, b.data(), k, kReporting[(k + q) % kReportingCount]);
    outcomes.push_back(run(pair, (q + t) % 4, n, a, b, kCsrs[(q + t) % 4]));
    outcomes.back().status = qor_zam_kernel_GetErrStatus() ^ static_cast<int32_t>(qor_zam_kernel_GetMode());
  }
  qor_zam_kernel_ClearErrorCallBack();
  return outcomes;
}

TEST(VmEntryProbe, ThreadsWithTheirOwnModesCallbacksAndRegisters) {
  constexpr int kThreads = 8;
  std::vector<std::vector<Outcome>> alone(kThreads), together(kThreads);
  // Each reference on a fresh thread of its own, from the default state.
  for (int t = 0; t < kThreads; ++t) std::thread([&, t] { alone[t] = thread_work(t); }).join();
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { together[t] = thread_work(t); });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(together[t].size(), alone[t].size());
      for (size_t c = 0; c < alone[t].size(); ++c)
        EXPECT_TRUE(together[t][c] == alone[t][c]) << "thread " << t << " call " << c << " round " << round;
    }
  }
  EXPECT_FALSE(alone[0] == alone[1]);
}

// ---- A callback that calls entries itself, in every family ----------------------------------

thread_local bool nested_inside = false;
thread_local int nested_outer = 0, nested_inner = 0;
int replacing_callback(ZamErrorContext* context) {
  context->res1 = 42.0;
  context->res2 = 42.0;
  return 0;
}
// Replaces like replacing_callback; on an outer report also runs two
// entries that report themselves (through this same callback) and asks for
// flushing, which must not reach the rest of the outer call.
int nesting_callback(ZamErrorContext* context) {
  context->res1 = 42.0;
  context->res2 = 42.0;
  if (nested_inside) {
    ++nested_inner;
    return 0;
  }
  ++nested_outer;
  nested_inside = true;
  double x[2] = {1.0, 1000.0}, y[2];
  _zamdExp(2, x, y);
  float fx[3] = {0.5f, 0.0f, 2.0f}, fy[3];
  _zamsLn_11(3, fx, fy);
  qor_zam_kernel_SetMode(0x280000);
  nested_inside = false;
  return 0;
}

TEST(VmEntryProbe, CallbackThatCallsEntriesInEveryFamily) {
  constexpr int kN = 37;
  std::vector<std::string> failures;
  int calls = 0, outer_reports = 0;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    if (fz::layout_of(pair.shape).pack) continue;
    const Parts p = parts_of(pair);
    std::vector<double> a, b;
    ordinary_arrays(pair, kN, a, b);
    for (int k = 2; k < kN * p.a; k += 5) put(pair, a.data(), k, kReporting[k % kReportingCount]);
    for (int k = 3; k < kN * p.b; k += 7) put(pair, b.data(), k, kReporting[(k + 4) % kReportingCount]);
    for (int entry = 0; entry < 4; ++entry)
      for (uint32_t csr : {0x1F80u, 0x7F80u, 0x9FC0u}) {  // no load; toward zero; flushing (both load)
        qor_zam_kernel_SetMode(0x141A02);
        qor_zam_kernel_SetErrorCallBack(replacing_callback);
        const Outcome plain = run(pair, entry, kN, a, b, csr, -1.5);
        qor_zam_kernel_SetErrorCallBack(nesting_callback);
        nested_outer = nested_inner = 0;
        const Outcome nested = run(pair, entry, kN, a, b, csr, -1.5);
        calls += 2;
        outer_reports += nested_outer;
        const uint32_t mode = qor_zam_kernel_GetMode();
        qor_zam_kernel_ClearErrorCallBack();
        std::string bad;
        if (nested.r != plain.r) bad += " results";
        if ((nested.csr & ~0x3Fu) != csr) bad += " register";
        if (nested_inner != 2 * nested_outer) bad += " inner reports";
        if (nested_outer > 0 && (mode & 0x3C0000u) != 0x280000u) bad += " mode";
        if (!bad.empty())
          failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) + " csr " +
                             std::to_string(csr) + ":" + bad);
      }
  }
  qor_zam_kernel_SetMode(0x141A02);
  EXPECT_GT(outer_reports, 1000);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << joined(failures);
}

// ---- Strided and indexed entries at the edges of their ranges -------------------------------

// Positions of the strided, masked or indexed side that element i names.
struct PackCase {
  int64_t increment;
  int n;
};

TEST(VmEntryProbe, PackAndUnpackAtTheEdgesOfTheir32BitRange) {
  // A sparse mapping of 64 GiB either side of its middle: only the pages a
  // call touches become memory.
  const size_t half = size_t{1} << 36;
  void* mapping = mmap(nullptr, 2 * half + 4096, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) GTEST_SKIP() << "no sparse mapping of 128 GiB here";
  char* middle = static_cast<char*>(mapping) + half;
  void* dense_page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(dense_page, MAP_FAILED);
  char* dense = static_cast<char*>(dense_page);
  const int64_t increments[] = {INT32_MIN,     INT32_MIN + 1, -(1 << 30), -(1 << 29), -(1 << 28) - 1, -3, -1, 0,
                                1,             2,             (1 << 28) + 1, 1 << 29,  1 << 30,       INT32_MAX};
  std::vector<std::string> failures;
  int calls = 0;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    if (!fz::layout_of(pair.shape).pack) continue;
    const int64_t bytes = static_cast<int64_t>(fz::element_bytes(pair.type));
    const char kind = pair.name[std::strlen(pair.name) - 1];
    const bool by_increment = pair.shape == fz::Shape::PACK_INCREMENT || pair.shape == fz::Shape::UNPACK_INCREMENT;
    const bool pack = pair.shape == fz::Shape::PACK_INCREMENT || pair.shape == fz::Shape::PACK_LIST;
    for (int entry = 0; entry < 4; ++entry)
      for (int64_t increment : increments)
        for (int n : {1, 2, 3, 9, 17}) {
          int32_t list[17];
          for (int i = 0; i < n; ++i) {
            if (by_increment)
              list[i] = 0;
            else if (kind == 'M')
              list[i] = i % 3 != 1 ? static_cast<int32_t>(increment != 0 ? increment : 1) : 0;
            else
              list[i] = static_cast<int32_t>(i % 2 ? increment : (i == 0 ? 0 : -increment / 2 - i));
          }
          auto far = [&](int i) -> int64_t {
            if (by_increment) return i * increment;
            if (kind == 'M') return i;
            return list[i];
          };
          bool fits = true;
          for (int i = 0; i < n; ++i) {
            const __int128 offset = static_cast<__int128>(far(i)) * bytes;
            if (offset < -static_cast<__int128>(half) || offset + bytes > static_cast<__int128>(half)) fits = false;
          }
          if (!fits) continue;
          // Element i's pattern: bytes 0x11 * (i + 1) + k.
          auto pattern = [&](int i, uint8_t* to) {
            for (int64_t k = 0; k < bytes; ++k) to[k] = static_cast<uint8_t>(0x11 * (i + 1) + k);
          };
          uint8_t value[16];
          std::memset(dense, 0xEE, 4096);
          for (int i = 0; i < n; ++i) std::memset(middle + far(i) * bytes, 0xEE, bytes);
          for (int i = 0; i < n; ++i) {
            pattern(i, value);
            std::memcpy(pack ? middle + far(i) * bytes : dense + i * bytes, value, bytes);
          }
          fz::Call call;
          call.n = n;
          call.increment = increment;
          call.list = list;
          call.a = pack ? static_cast<const void*>(middle) : dense;
          call.r = pack ? static_cast<void*>(dense) : middle;
          fz::invoke(pair, 3 + entry, call);
          ++calls;
          // The model: for a repeated position the element of the highest i
          // that names it was written last.
          std::string bad;
          int j = 0;
          for (int i = 0; i < n; ++i) {
            if (kind == 'M' && list[i] == 0) continue;
            int source = kind == 'M' ? (pack ? i : j) : i;
            if (kind != 'M')
              for (int k = 0; k < n; ++k)
                if (far(k) == far(i)) source = k;
            pattern(source, value);
            const char* at = pack ? dense + (kind == 'M' ? j : i) * bytes : middle + far(i) * bytes;
            if (std::memcmp(at, value, bytes) != 0) bad.append(1, ' ').append(std::to_string(i));
            ++j;
          }
          if (!bad.empty())
            failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) + " increment " +
                               std::to_string(increment) + " n " + std::to_string(n) + ": elements" + bad);
          for (int i = 0; i < n; ++i) {
            const auto page = reinterpret_cast<uintptr_t>(middle + far(i) * bytes) & ~uintptr_t{4095};
            madvise(reinterpret_cast<void*>(page), 8192, MADV_DONTNEED);
          }
        }
  }
  munmap(mapping, 2 * half + 4096);
  munmap(dense_page, 4096);
  EXPECT_GT(calls, 1000);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << joined(failures);
}

// ---- Arrays at a no-access page -------------------------------------------------------------

// Runs `body` in a child under a 60-second alarm; "" when it exited 0.
template <typename Body>
std::string in_child(Body body) {
  return qor_test::in_child(body, 60);
}

// `bytes` of memory with a no-access page right after them (at_end) or right
// before them (then `shift` bytes into the page).
struct Fenced {
  char* block = nullptr;
  size_t span = 0;
  char* start = nullptr;
};
Fenced fenced(size_t bytes, bool at_end, size_t shift) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t body = ((bytes + shift + page - 1) / page + 1) * page;
  Fenced f;
  f.span = body + 2 * page;
  void* block = mmap(nullptr, f.span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return f;
  f.block = static_cast<char*>(block);
  mprotect(f.block, page, PROT_NONE);
  mprotect(f.block + page + body, page, PROT_NONE);
  f.start = at_end ? f.block + page + body - bytes : f.block + page + shift;
  return f;
}

TEST(VmEntryProbe, ArraysAtANoAccessPageAndEmptyCallsOnNullPointers) {
  std::vector<std::string> failures;
  for (int q = 0; q < fz::kPairCount; ++q) {
    const fz::Pair& pair = fz::kPairs[q];
    const std::string what = in_child([&]() -> int {
      const fz::Layout layout = fz::layout_of(pair.shape);
      for (int entry = 0; entry < 4; ++entry)
        for (int n : {0, -1, -37, INT_MIN}) {
          qor_test::child_at("%s entry %d n=%d on null pointers", pair.name, entry, n);
          fz::Call call;
          call.n = n;
          fz::invoke(pair, 3 + entry, call);
        }
      if (layout.pack) return 0;
      const Parts p = parts_of(pair);
      const size_t element = fz::element_bytes(pair.type), real = fz::real_bytes(pair.type);
      qor_zam_kernel_SetMode(0x140100);
      for (int entry = 0; entry < 4; ++entry)
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 16, 17, 23, 31, 32, 33, 37, 40, 70})
          for (int at_end = 0; at_end < 2; ++at_end)
            for (size_t shift : {size_t{0}, real, size_t{8}, size_t{12}})
              for (int target = 0; target < 4; ++target) {  // the fenced array: a, b, r or r2
                // Starts 16-byte aligned or not, always on a whole element of the
                // real type (an array that is not is no array of its type).
                if ((at_end && shift != 0) || shift % real != 0) continue;
                if ((target == 1 && !layout.has_b) || (target == 3 && !layout.has_r2)) continue;
                const size_t sizes[4] = {n * (layout.a_real ? real : element), n * element,
                                         n * (layout.r_real ? real : element), n * element};
                Fenced f = fenced(sizes[target], at_end != 0, shift);
                if (f.block == nullptr) return 9;
                std::vector<double> a(2 * n + 4), b(2 * n + 4), r(2 * n + 4), r2(2 * n + 4);
                char* arrays[4] = {reinterpret_cast<char*>(a.data()), reinterpret_cast<char*>(b.data()),
                                   reinterpret_cast<char*>(r.data()), reinterpret_cast<char*>(r2.data())};
                arrays[target] = f.start;
                for (int k = 0; k < n * p.a; ++k)
                  put(pair, arrays[0], k, k % 4 == 2 ? kReporting[k % kReportingCount] : ordinary(pair, k));
                for (int k = 0; k < n * p.b; ++k)
                  put(pair, arrays[1], k, k % 5 == 1 ? kReporting[(k + 3) % kReportingCount] : ordinary(pair, k + 7));
                qor_test::child_at("%s entry %d n=%d array %d %s shift %zu", pair.name, entry, n, target,
                                   at_end ? "ending at the page" : "after the page", shift);
                fz::Call call{
                    .n = n, .a = arrays[0], .b = arrays[1], .r = arrays[2], .r2 = arrays[3], .exponent = {0.7, 0.3}};
                call.coefficients[0] = 1.0;
                call.coefficients[2] = 1.0;
                call.coefficients[3] = 1.0;
                fz::invoke(pair, 3 + entry, call);
                munmap(f.block, f.span);
              }
      return 0;
    });
    if (!what.empty()) failures.push_back(std::string(pair.name) + ": " + what);
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " pairs failed:\n" << joined(failures);
}

}  // namespace
