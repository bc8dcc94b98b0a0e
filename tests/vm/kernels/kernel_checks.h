// Checks shared by the inverse trigonometric and hyperbolic kernel tests:
// arrays next to inaccessible pages, the frame of a kernel (every length up
// to two steps plus one, at every offset modulo 16, in place, against
// single-element calls, with the reports those calls make), one special
// element in each lane of a step, the control registers the caller keeps,
// and the reporter's ignore mode and callback replacement.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"

namespace kchecks {

using namespace vmtest;

template <typename T>
using Kernel2 = void (*)(int32_t, const T*, const T*, T*);

// ---- Memory next to inaccessible pages --------------------------------------------------------
// One accessible page between two inaccessible ones: an array placed at the
// start of the page faults on any read before it, one placed at its end on
// any access past it.
class GuardedPage {
 public:
  GuardedPage() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<char*>(mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + 2 * page_, page_, PROT_NONE);
  }
  ~GuardedPage() { munmap(base_, 3 * page_); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  // count elements starting `offset` bytes into the page.
  template <typename T>
  T* at_start(int32_t offset) {
    return reinterpret_cast<T*>(base_ + page_ + offset);
  }
  // count elements ending at the page's end.
  template <typename T>
  T* at_end(int32_t count) {
    return reinterpret_cast<T*>(base_ + 2 * page_) - count;
  }

 private:
  size_t page_;
  char* base_;
};

// ---- Reports ------------------------------------------------------------------------------------
struct Expected {
  int32_t index;
  int32_t status;
  bool operator==(const Expected& o) const { return index == o.index && status == o.status; }
};

inline std::vector<Expected> taken_reports() {
  std::vector<Expected> out;
  for (const Report& r : reports()) out.push_back({r.index, r.status});
  return out;
}

// Units in the last place between two values of one type (0 when both are
// NaN or equal).
template <typename T>
double ulps_apart(T x, T y) {
  if (std::isnan(x) && std::isnan(y)) return 0;
  if (x == y) return 0;
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || std::isinf(y)) return INFINITY;
  const T unit = std::max(std::fabs(std::nextafter(x, T(INFINITY)) - x), std::numeric_limits<T>::denorm_min());
  return static_cast<double>(std::fabs(x - y) / unit);
}

// ---- The frame of a kernel --------------------------------------------------------------------------
struct FrameOptions {
  uint32_t denormals = 0;
  // Results may differ from single-element calls by this many ulps where a
  // kernel's arithmetic depends on the position (0: bit for bit).
  double tolerance = 0;
  // Reports of one step may come in another order than by index.
  bool reports_by_index = true;
};

// Runs kernel over the first n elements of args at in/out (which may be the
// same memory) and checks results and reports against the single-element
// references.
template <typename T, typename Call>
void check_run(Call&& call, const std::vector<T>& args, const std::vector<T>& single,
               const std::vector<std::vector<int32_t>>& single_status, int32_t n, T* in, T* out,
               const FrameOptions& options, const char* what) {
  std::copy(args.begin(), args.begin() + n, in);
  std::vector<Expected> expected;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t s : single_status[i]) expected.push_back({i, s});
  std::vector<Expected> got;
  {
    Recording rec(options.denormals);
    call(n, in, out);
    got = taken_reports();
  }
  if (!options.reports_by_index) {
    auto by_index = [](const Expected& x, const Expected& y) {
      return x.index != y.index ? x.index < y.index : x.status < y.status;
    };
    std::sort(got.begin(), got.end(), by_index);
    std::sort(expected.begin(), expected.end(), by_index);
  }
  EXPECT_TRUE(got == expected) << what << " n=" << n << ": " << got.size() << " reports, " << expected.size()
                               << " expected";
  for (int32_t i = 0; i < n; ++i) {
    if (options.tolerance == 0) {
      EXPECT_EQ(bits(out[i]), bits(single[i])) << what << " n=" << n << " i=" << i << " x=" << args[i];
    } else {
      EXPECT_LE(ulps_apart(out[i], single[i]), options.tolerance)
          << what << " n=" << n << " i=" << i << " x=" << args[i];
    }
  }
}

// Every length from 0 to pool.size(), the argument array starting at every
// offset modulo 16 right after an inaccessible page and ending right before
// one, out of place and in place: the results of single-element calls and
// their reports. A count of 0 or -1 touches nothing and reports nothing.
template <typename T>
void check_frame(Kernel<T> kernel, const std::vector<T>& pool, const char* what, const FrameOptions& options = {}) {
  const int32_t count = static_cast<int32_t>(pool.size());
  std::vector<T> single(count);
  std::vector<std::vector<int32_t>> single_status(count);
  for (int32_t i = 0; i < count; ++i) {
    Recording rec(options.denormals);
    single[i] = run_one(kernel, pool[i]);
    for (const Report& r : reports()) single_status[i].push_back(r.status);
  }
  GuardedPage in_page, out_page;
  for (int32_t n = 0; n <= count; ++n) {
    for (int32_t offset = 0; offset < 16; offset += static_cast<int32_t>(sizeof(T))) {
      // Arguments after a guard, results before one; then the other way.
      check_run(kernel, pool, single, single_status, n, in_page.at_start<T>(offset), out_page.at_end<T>(n), options,
                what);
      check_run(kernel, pool, single, single_status, n, in_page.at_end<T>(n), out_page.at_start<T>(offset), options,
                what);
      T* same = in_page.at_start<T>(offset);
      check_run(kernel, pool, single, single_status, n, same, same, options, what);
    }
  }
  // Nothing is read, written or reported for n <= 0 (the arrays are the
  // inaccessible pages themselves).
  Recording rec(options.denormals);
  kernel(0, in_page.at_end<T>(0), out_page.at_end<T>(0));
  kernel(-1, in_page.at_end<T>(0), out_page.at_end<T>(0));
  EXPECT_TRUE(reports().empty()) << what;
  EXPECT_EQ(rec.status(), 0) << what;
}

// The same for a kernel of two arguments (y, x) over pairs of pools; in place
// means r = a or r = b.
template <typename T>
void check_frame2(Kernel2<T> kernel, const std::vector<T>& ys, const std::vector<T>& xs, const char* what,
                  const FrameOptions& options = {}) {
  const int32_t count = static_cast<int32_t>(ys.size());
  std::vector<T> single(count);
  for (int32_t i = 0; i < count; ++i) {
    Recording rec(options.denormals);
    kernel(1, &ys[i], &xs[i], &single[i]);
  }
  const std::vector<std::vector<int32_t>> no_status(count);
  GuardedPage y_page, x_page, out_page;
  for (int32_t n = 0; n <= count; ++n) {
    for (int32_t offset = 0; offset < 16; offset += static_cast<int32_t>(sizeof(T))) {
      T* b = x_page.at_end<T>(n);
      std::copy(xs.begin(), xs.begin() + n, b);
      auto with_b = [&](int32_t m, const T* a, T* r) { kernel(m, a, b, r); };
      check_run(with_b, ys, single, no_status, n, y_page.at_start<T>(offset), out_page.at_end<T>(n), options, what);
      check_run(with_b, ys, single, no_status, n, y_page.at_end<T>(n), out_page.at_start<T>(offset), options, what);
      // r = a, then r = b.
      T* same = y_page.at_start<T>(offset);
      check_run(with_b, ys, single, no_status, n, same, same, options, what);
      T* a = y_page.at_start<T>(offset);
      std::copy(ys.begin(), ys.begin() + n, a);
      T* bx = x_page.at_start<T>(offset);
      auto in_b = [&](int32_t m, const T* xv, T* r) { kernel(m, a, xv, r); };
      check_run(in_b, xs, single, no_status, n, bx, bx, options, what);
    }
  }
  Recording rec(options.denormals);
  kernel(0, y_page.at_end<T>(0), x_page.at_end<T>(0), out_page.at_end<T>(0));
  kernel(-1, y_page.at_end<T>(0), x_page.at_end<T>(0), out_page.at_end<T>(0));
  EXPECT_TRUE(reports().empty()) << what;
}

// A step of ordinary arguments with one special argument in each lane in
// turn: the other lanes keep their values and the special one gets its
// single-element result.
template <typename T>
void check_special_in_each_lane(Kernel<T> kernel, const std::vector<T>& ordinary, const std::vector<T>& specials,
                                const char* what) {
  const std::vector<T> plain = run(kernel, ordinary);
  for (T special : specials) {
    const T alone = run_one(kernel, special);
    for (size_t pos = 0; pos < ordinary.size(); ++pos) {
      std::vector<T> args = ordinary;
      args[pos] = special;
      Recording rec;
      const std::vector<T> out = run(kernel, args);
      for (size_t i = 0; i < args.size(); ++i) {
        const T want = i == pos ? alone : plain[i];
        EXPECT_EQ(bits(out[i]), bits(want)) << what << " special " << special << " at " << pos << ", i=" << i;
      }
    }
  }
}

// ---- NaN payloads --------------------------------------------------------------------------------
using vmtest::quieted;

// The position check with arguments inside every family's domain, on both
// sides of 1/2.
template <typename T, typename Expected>
void check_nan_positions(Kernel<T> kernel, Expected&& expected, const char* what) {
  const std::vector<T> ordinary = {T(0.3), T(-0.7), T(0.55), T(-0.1), T(0.9), T(-0.45), T(0.05), T(-0.95)};
  vmtest::check_nan_positions<T>(kernel, vmtest::nan_patterns<T>(), expected, ordinary, what);
}

// ---- Control registers ------------------------------------------------------------------------------
// The caller's MXCSR (rounding toward zero, a flag raised, flush off, and
// once flush on) and x87 control word (53-bit precision) come back unchanged.
inline void check_registers_kept(const std::function<void()>& call, const char* what) {
  const uint32_t saved_csr = _mm_getcsr();
  const uint16_t saved_x87 = x87_control();
  for (uint32_t csr : {0x7FA0u, 0x9F80u | 0x0040u, 0x1F80u}) {
    set_x87_control(0x027F);
    __asm__ __volatile__("" ::: "memory");
    _mm_setcsr(csr);
    __asm__ __volatile__("" ::: "memory");
    call();
    __asm__ __volatile__("" ::: "memory");
    const uint32_t after = _mm_getcsr();
    __asm__ __volatile__("" ::: "memory");
    _mm_setcsr(saved_csr);
    // Without a load the kernel may leave flags of its own: compare the
    // control bits always, the flags where the register had to be loaded.
    EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu) << what << std::hex << " csr " << csr;
    if ((csr & 0xE040u) != 0) {
      EXPECT_EQ(after, csr) << what << std::hex << " csr " << csr;
    }
    EXPECT_EQ(x87_control(), 0x027F) << what;
  }
  set_x87_control(saved_x87);
}

// The three slots of a table over one pool: the registers kept (reports
// recorded, not printed).
template <typename T>
void check_registers_kept_slots(Kernel<T> (*slot)(int), std::vector<T> args) {
  std::vector<T> out(args.size());
  for (int s = 0; s < 3; ++s)
    check_registers_kept(
        [&] {
          Recording rec;
          slot(s)(static_cast<int32_t>(args.size()), args.data(), out.data());
        },
        slot_name(s));
}

// The frame of the three slots over one pool, without and with the
// flushing mode; `tolerance` applies to the slots it names.
template <typename T>
void check_frame_slots(Kernel<T> (*slot)(int), const std::vector<T>& pool, FrameOptions options = {},
                       int tolerant_slot = -1) {
  for (int s = 0; s < 3; ++s) {
    FrameOptions o = options;
    if (s != tolerant_slot) o.tolerance = 0;
    check_frame(slot(s), pool, slot_name(s), o);
    o.denormals = ZAM_DENORMALS_FLUSH;
    check_frame(slot(s), pool, slot_name(s), o);
  }
}

// ---- The reporter's modes ---------------------------------------------------------------------------
// In the ignore mode the status is stored and the provisional result stays;
// a callback's replacement is what stands in r afterwards.
template <typename T>
void check_reporter_modes(Kernel<T> kernel, T bad, T provisional, int32_t status, const char* what,
                          T ordinary = T(0.25)) {
  std::vector<T> args = {ordinary, bad, ordinary};
  {
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    const ZamThreadState saved = *state;
    state->mode = ZAM_HA | ZAM_ERRMODE_IGNORE;
    state->status = 0;
    std::vector<T> out(3);
    kernel(3, args.data(), out.data());
    EXPECT_EQ(state->status, status) << what;
    EXPECT_EQ(bits(out[1]), bits(provisional)) << what;
    *state = saved;
  }
  Recording rec;
  replace_results() = true;
  replacement() = 42.0;
  std::vector<T> out(3);
  kernel(3, args.data(), out.data());
  ASSERT_EQ(reports().size(), 1u) << what;
  EXPECT_EQ(reports()[0].index, 1) << what;
  EXPECT_EQ(reports()[0].status, status) << what;
  EXPECT_EQ(out[1], T(42)) << what;
  EXPECT_EQ(bits(out[0]), bits(run_one(kernel, args[0]))) << what;
}

// In place, each report carries the element's index and status, decided on
// the argument as it was loaded.
template <typename T>
void check_in_place_reports(Kernel<T> kernel, const std::vector<T>& args, const std::vector<Expected>& want,
                            const char* what) {
  std::vector<T> data = args;
  Recording rec;
  kernel(static_cast<int32_t>(data.size()), data.data(), data.data());
  EXPECT_TRUE(taken_reports() == want) << what << ": " << reports().size() << " reports";
}

// ---- Values fixed bit for bit ----------------------------------------------------------------------
template <typename T>
struct Anchor {
  int slot;  // -1: every slot
  T x;
  T expected;      // bit for bit
  int32_t status;  // 0: no report
  const char* why;
};

// Each anchor through its slots, as a single element and in the middle of
// a longer call, with the report it makes (status, index and name).
template <typename T>
void check_anchors(Kernel<T> (*slot)(int), const std::vector<Anchor<T>>& anchors, const char* name,
                   uint32_t denormals = 0, T filler = T(0.375)) {
  for (const Anchor<T>& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      for (int32_t n : {1, 19}) {
        std::vector<T> args(n, filler);
        const int32_t at = n / 2;
        args[at] = c.x;
        Recording rec(denormals);
        const std::vector<T> out = run(slot(s), args);
        EXPECT_EQ(bits(out[at]), bits(c.expected))
            << name << " " << slot_name(s) << " x=" << c.x << " got " << out[at] << " (" << c.why << ")";
        if (c.status == 0) {
          EXPECT_TRUE(reports().empty()) << name << " " << slot_name(s) << " x=" << c.x;
        } else {
          ASSERT_EQ(reports().size(), 1u) << name << " " << slot_name(s) << " x=" << c.x;
          EXPECT_EQ(reports()[0].status, c.status);
          EXPECT_EQ(reports()[0].index, at);
          EXPECT_EQ(reports()[0].name, name);
          EXPECT_EQ(rec.status(), c.status);
        }
      }
    }
  }
}

// The cost table's floats by their encodings.
inline void check_cost_table(const float* table, uint32_t b0, uint32_t b1, uint32_t b2) {
  EXPECT_EQ(bits(table[0]), b0);
  EXPECT_EQ(bits(table[1]), b1);
  EXPECT_EQ(bits(table[2]), b2);
}
inline void check_cost_table(const float* table, float c0, float c1, float c2) {
  EXPECT_EQ(table[0], c0);
  EXPECT_EQ(table[1], c1);
  EXPECT_EQ(table[2], c2);
}

// A signalling and a quiet NaN through each slot of a double kernel: low
// accuracy returns the element itself, bit for bit, the other slots a NaN;
// no report and no status.
inline void check_double_nans(Kernel<double> (*slot)(int)) {
  for (uint64_t pattern : {0x7FF0000000000123ull, 0xFFF8000000000456ull}) {
    const double x = dbits(pattern);
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(0), x)), pattern);
    EXPECT_TRUE(std::isnan(run_one(slot(1), x)));
    EXPECT_TRUE(std::isnan(run_one(slot(2), x)));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(rec.status(), 0);
  }
}

// f(-x) against f(x) bit for bit in every slot of a float kernel, for the
// encodings below `end` that are multiples of `stride`: the same bits for an
// even function, the negated bits for an odd one.
inline void check_symmetry(Kernel<float> (*slot)(int), uint32_t end, uint32_t stride, bool odd) {
  std::vector<float> args, negated;
  for (uint32_t u = 0; u < end; u += stride) args.push_back(fbits(u));
  for (float x : args) negated.push_back(-x);
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<float> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i)
      EXPECT_EQ(bits(minus[i]), bits(odd ? -plus[i] : plus[i])) << slot_name(s) << " " << args[i];
  }
}

// Slots 0 and 2 filled by one kernel.
template <typename K>
void check_shared_slots(const K* table) {
  EXPECT_EQ(table[0], table[2]);
}

// ---- Float sweeps ----------------------------------------------------------------------------------
// Every float whose encoding is a multiple of stride (1: all 2^32) through
// the three slots against a long double reference (64-bit significands),
// restricted to the arguments `inside` accepts; the worst case of each slot
// is measured again with MPFR, printed and checked against the slot's bound.
template <typename Inside>
void sweep_float_slots(const Kernel<float>* table, long double (*reference)(long double), qor_test::MpfrUnary exact,
                       const double (&bound)[3], const char* family, uint64_t stride, Inside&& inside,
                       int threads = 2) {
  for (int s = 0; s < 3; ++s) {
    const FloatSweepResult worst = sweep_floats(
        table[s],
        [&](float x, float y) {
          return inside(x) ? float_ulp_error(y, reference(static_cast<long double>(x))) : 0.0;
        },
        stride, threads);
    float y;
    {
      Recording rec;
      table[s](1, &worst.at, &y);
    }
    const double checked = worst.max_error > 0 ? qor_test::ulp_error_unary(y, worst.at, exact) : 0.0;
    std::printf("%s %s floats (stride %llu): max ulp %.3f at %.9g (MPFR: %.3f)\n", family, slot_name(s),
                static_cast<unsigned long long>(stride), worst.max_error, worst.at, checked);
    EXPECT_LE(worst.max_error, bound[s]) << family << " " << slot_name(s) << " at " << worst.at;
    EXPECT_LE(checked, bound[s]) << family << " " << slot_name(s) << " at " << worst.at;
  }
}

// The relative error of one slot over every float whose encoding is a
// multiple of stride, restricted to `inside`, against a long double
// reference: printed and checked against a bound.
template <typename Inside>
void sweep_float_relative(Kernel<float> kernel, long double (*reference)(long double), double bound, const char* what,
                          uint64_t stride, Inside&& inside, int threads = 2) {
  const FloatSweepResult worst = sweep_floats(
      kernel,
      [&](float x, float y) {
        if (!inside(x)) return 0.0;
        const long double ref = reference(static_cast<long double>(x));
        if (ref == 0) return y == 0 ? 0.0 : INFINITY;
        return static_cast<double>(fabsl((static_cast<long double>(y) - ref) / ref));
      },
      stride, threads);
  std::printf("%s (stride %llu): max relative error %.3g at %.9g\n", what, static_cast<unsigned long long>(stride),
              worst.max_error, worst.at);
  EXPECT_LE(worst.max_error, bound) << what << " at " << worst.at;
}

// ---- Long double sweeps -----------------------------------------------------------------------------
// The three slots over the arguments (computed in one call each) against
// MPFR, the error measurement spread over threads; prints each slot's
// maximum and checks it against the slot's bound.
template <typename T>
void sweep_slots(Kernel<T> (*slot)(int), const std::vector<T>& args, qor_test::MpfrUnary f, const double (&bound)[3],
                 const char* family, int threads = 4) {
  for (int s = 0; s < 3; ++s) {
    std::vector<T> out(args.size());
    {
      Recording rec;
      slot(s)(static_cast<int32_t>(args.size()), args.data(), out.data());
    }
    std::vector<qor_test::UlpRecord> records(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (size_t i = t; i < args.size(); i += threads)
          records[t].add(qor_test::ulp_error_unary(out[i], args[i], f), static_cast<double>(args[i]));
      });
    for (auto& th : pool) th.join();
    qor_test::UlpRecord all;
    for (const auto& r : records)
      if (r.max_error > all.max_error) all = r;
    std::printf("%s %s: max ulp %.3f at %.17g over %zu arguments\n", family, slot_name(s), all.max_error, all.worst_x,
                args.size());
    EXPECT_LE(all.max_error, bound[s]) << family << " " << slot_name(s) << " " << all.describe();
  }
}

// The same for two-argument kernels over pairs (y, x).
template <typename T>
void sweep_slots2(Kernel2<T> (*slot)(int), const std::vector<T>& ys, const std::vector<T>& xs, qor_test::MpfrBinary f,
                  const double (&bound)[3], const char* family, int threads = 4) {
  for (int s = 0; s < 3; ++s) {
    std::vector<T> out(ys.size());
    slot(s)(static_cast<int32_t>(ys.size()), ys.data(), xs.data(), out.data());
    std::vector<qor_test::UlpRecord> records(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (size_t i = t; i < ys.size(); i += threads)
          records[t].add(qor_test::ulp_error_binary(out[i], ys[i], xs[i], f), ys[i], xs[i]);
      });
    for (auto& th : pool) th.join();
    qor_test::UlpRecord all;
    for (const auto& r : records)
      if (r.max_error > all.max_error) all = r;
    std::printf("%s %s: max ulp %.3f at y=%.17g x=%.17g over %zu pairs\n", family, slot_name(s), all.max_error,
                all.worst_x, all.worst_y, ys.size());
    EXPECT_LE(all.max_error, bound[s]) << family << " " << slot_name(s) << " " << all.describe();
  }
}

}  // namespace kchecks
