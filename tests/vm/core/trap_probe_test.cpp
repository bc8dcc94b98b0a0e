// Every entry seen as an outside caller sees it, each call in a forked child
// under an alarm so that a crash, a trap or a hang is a failure of that call
// and not of the test program:
// - valid, in-domain arguments under a caller who has unmasked the invalid,
//   division-by-zero and overflow exceptions (SSE and x87): no call may trap
//   or report, and both control words come back exactly;
// - an error callback that calls entries itself, changes the mode and
//   replaces results, inside a long call with good neighbours around the
//   special elements.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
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

constexpr uint32_t kUnmaskedCsr = 0x1F80 & ~(0x80u | 0x200u | 0x400u);  // IM, ZM, OM clear
constexpr uint16_t kUnmaskedCw = 0x037F & ~(0x01 | 0x04 | 0x08);

uint16_t x87_control() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
void set_x87_control(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

// An argument inside the domain of every function of the list: (0.2, 0.8),
// or (1.2, 2.8) for the functions defined from 1 up only.
double in_domain(const char* function, int k) {
  const double t = 0.2 + 0.6 * static_cast<double>((k * 37) % 101) / 101.0;
  if (std::strcmp(function, "Acosh") == 0) return 1.0 + t * 2.0;
  return t;
}

void fill(const fz::Pair& pair, bool real, void* to, int n, int salt) {
  const char* function = pair.name + 1;
  const bool wide = pair.type == 'd' || pair.type == 'z';
  const int parts = real || !fz::is_complex(pair.type) ? 1 : 2;
  for (int k = 0; k < n * parts; ++k) {
    const double v = in_domain(function, k + salt);
    if (wide)
      static_cast<double*>(to)[k] = v;
    else
      static_cast<float*>(to)[k] = static_cast<float>(v);
  }
}

// Names the call a child is at (qor_test::child_at).
template <typename... Args>
void at(const char* format, Args... args) {
  qor_test::child_at(format, args...);
}

// Runs `body` in a child under a 10-second alarm; returns "" when the child
// exited 0, else what happened and the call it was at.
template <typename Body>
std::string in_child(Body body) {
  return qor_test::in_child(body, 10);
}

TEST(VmTrapProbe, ValidArgumentsRaiseNoUnmaskedException) {
  std::vector<std::string> failures;
  for (int p = 0; p < fz::kPairCount; ++p) {
    const fz::Pair& pair = fz::kPairs[p];
    const fz::Layout layout = fz::layout_of(pair.shape);
    if (layout.pack) continue;
    const std::string what = in_child([&]() -> int {
      for (int entry = 0; entry < 4; ++entry) {
        for (int n : {1, 3, 17}) {
          at("%s entry %d n=%d", pair.name, entry, n);
          std::vector<double> a(2 * n + 2), b(2 * n + 2), r(2 * n + 2), r2(2 * n + 2);
          fill(pair, layout.a_real, a.data(), n, 0);
          fill(pair, false, b.data(), n, 11);
          fz::Call call{.n = n,
                        .a = a.data(),
                        .b = b.data(),
                        .r = r.data(),
                        .r2 = r2.data(),
                        .exponent = {0.7, 0.3},
                        .coefficients = {1.0, 0.0, 1.0, 1.0}};
          qor_zam_kernel_SetMode(0x1A02);
          qor_zam_kernel_ClearErrStatus();
          set_x87_control(kUnmaskedCw);
          _mm_setcsr(kUnmaskedCsr);
          fz::invoke(pair, 3 + entry, call);
          const uint32_t csr = _mm_getcsr() & ~0x3Fu;
          const uint16_t cw = x87_control();
          _mm_setcsr(0x1F80);
          set_x87_control(0x037F);
          if (csr != kUnmaskedCsr) return 2;
          if (cw != kUnmaskedCw) return 3;
          if (qor_zam_kernel_GetErrStatus() != 0) return 4;
        }
      }
      return 0;
    });
    if (!what.empty()) failures.push_back(what);
  }
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " pairs failed:\n" << all;
}

// ---- An error callback that calls entries and changes the mode ----------------------------

struct Reentry {
  bool inside = false;
  int outer_reports = 0;
  int inner_reports = 0;
  double inner_exp1 = 0.0;
  double inner_exp_big = 0.0;
};
thread_local Reentry reentry;

// Replaces the result by 42; on an outer report also runs an Exp call that
// overflows (a nested report through this same callback) and asks for
// flushing of subnormals, which must not reach the rest of the outer call.
int reentrant_callback(ZamErrorContext* context) {
  context->res1 = 42.0;
  context->res2 = 42.0;
  if (reentry.inside) {
    ++reentry.inner_reports;
    return 0;
  }
  ++reentry.outer_reports;
  reentry.inside = true;
  double x[2] = {1.0, 1000.0};
  double y[2] = {0.0, 0.0};
  _zamdExp(2, x, y);
  reentry.inner_exp1 = y[0];
  reentry.inner_exp_big = y[1];
  qor_zam_kernel_SetMode(0x280000);
  reentry.inside = false;
  return 0;
}

int replacing_callback(ZamErrorContext* context) {
  context->res1 = 42.0;
  context->res2 = 42.0;
  return 0;
}

// One call with poles among good neighbours under the re-entering callback,
// against the same call under a callback that only replaces; 0 when every
// element, report, status and control word is as it should be.
constexpr int kReentryN = 37;
constexpr int kReentrySpecials[] = {0, 5, 16, 17, 36};

int reentrant_case(const fz::Pair* pair, int entry, uint32_t caller_csr) {
  constexpr int kN = kReentryN;
  reentry = Reentry{};
  const bool wide = pair->type == 'd';
  std::vector<double> a(kN), r(kN), plain(kN);
  fill(*pair, false, a.data(), kN, 3);
  for (int s : kReentrySpecials) {
    if (wide)
      a[s] = 0.0;
    else
      reinterpret_cast<float*>(a.data())[s] = 0.0f;
  }
  fz::Call call;
  call.n = kN;
  call.a = a.data();
  call.r = plain.data();
  // Reference: the same call, under the same caller's register, with
  // a callback that only replaces. (Some kernels read no mode and
  // round in the caller's direction.)
  _mm_setcsr(caller_csr);
  qor_zam_kernel_SetMode(0x141A02);
  qor_zam_kernel_SetErrorCallBack(replacing_callback);
  fz::invoke(*pair, 3 + entry, call);
  qor_zam_kernel_ClearErrStatus();
  qor_zam_kernel_SetErrorCallBack(reentrant_callback);
  call.r = r.data();
  _mm_setcsr(caller_csr);
  fz::invoke(*pair, 3 + entry, call);
  const uint32_t csr = _mm_getcsr() & ~0x3Fu;
  _mm_setcsr(0x1F80);
  int bad = 0;
  if (csr != caller_csr) {
    std::fprintf(stderr, "csr %x\n", csr);
    bad = 2;
  }
  const size_t bytes = wide ? sizeof(double) : sizeof(float);
  for (int k = 0; k < kN; ++k) {
    const char* got = reinterpret_cast<const char*>(r.data()) + k * bytes;
    const char* want = reinterpret_cast<const char*>(plain.data()) + k * bytes;
    if (std::memcmp(got, want, bytes) != 0) {
      std::fprintf(stderr, "element %d differs\n", k);
      bad = 3;
    }
  }
  const double got42 = wide ? r[5] : reinterpret_cast<const float*>(r.data())[5];
  if (got42 != 42.0) {
    std::fprintf(stderr, "special not replaced\n");
    bad = 4;
  }
  if (reentry.outer_reports != 5 || reentry.inner_reports != 5) {
    std::fprintf(stderr, "reports %d %d\n", reentry.outer_reports, reentry.inner_reports);
    bad = 5;
  }
  if (reentry.inner_exp1 != 0x1.5bf0a8b145769p+1 /* e, rounded */ ||
      reentry.inner_exp_big != 42.0) {
    std::fprintf(stderr, "inner %a %a\n", reentry.inner_exp1, reentry.inner_exp_big);
    bad = 6;
  }
  if (qor_zam_kernel_GetErrStatus() != ZAM_STATUS_OVERFLOW) bad = 7;
  if ((qor_zam_kernel_GetMode() & 0x3C0000u) != 0x280000u) bad = 8;
  return bad;
}

// The poles' functions the callback tests run (status 2 at 0).
std::vector<const fz::Pair*> pole_pairs() {
  std::vector<const fz::Pair*> pairs;
  for (const char* name :
       {"dLn", "sLn", "dLog10", "sLog10", "dInv", "sInv", "dInvSqrt", "sInvSqrt"})
    for (int p = 0; p < fz::kPairCount; ++p)
      if (std::strcmp(fz::kPairs[p].name, name) == 0) pairs.push_back(&fz::kPairs[p]);
  return pairs;
}

TEST(VmTrapProbe, CallbackThatCallsEntriesAndChangesTheMode) {
  int calls = 0;
  for (const fz::Pair* pair : pole_pairs()) {
    for (int entry = 0; entry < 4; ++entry) {
      for (uint32_t caller_csr : {0x1F80u, 0x7F80u}) {  // nearest; toward zero (the frame loads)
        ++calls;
        const std::string what = in_child([&] { return reentrant_case(pair, entry, caller_csr); });
        EXPECT_EQ(what, "") << pair->name << " entry " << entry << " csr " << std::hex
                            << caller_csr;
      }
    }
  }
  EXPECT_GE(calls, 32);
}

// The same on several threads at once: each thread's callback, mode and
// status are its own.
TEST(VmTrapProbe, ReenteringCallbacksOnSeveralThreadsAtOnce) {
  const std::vector<const fz::Pair*> pairs = pole_pairs();
  const std::string what = in_child([&] {
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round)
          for (size_t q = 0; q < pairs.size(); ++q) {
            const int entry = (t + round + static_cast<int>(q)) % 4;
            const uint32_t csr = (t + round) % 2 == 0 ? 0x1F80u : 0x7F80u;
            if (reentrant_case(pairs[q], entry, csr) != 0) bad.fetch_add(1);
          }
      });
    for (std::thread& thread : threads) thread.join();
    return bad.load() == 0 ? 0 : 1;
  });
  EXPECT_EQ(what, "");
}

// ---- Results that overlap an argument by a few elements ------------------------------------

// Outside the contract for the values, but the call must end, stay inside
// the union of its arrays and keep the caller's control word. Two-result
// functions also get their second result on the first (r2 == r) and on the
// argument (r2 == a).
TEST(VmTrapProbe, ResultsOverlappingAnArgumentStayInside) {
  std::vector<std::string> failures;
  constexpr int kN = 37;
  for (int p = 0; p < fz::kPairCount; ++p) {
    const fz::Pair& pair = fz::kPairs[p];
    const fz::Layout layout = fz::layout_of(pair.shape);
    if (layout.pack) continue;
    const size_t element = fz::element_bytes(pair.type);
    const std::string what = in_child([&]() -> int {
      for (int entry = 0; entry < 4; ++entry) {
        for (int shift : {-3, -1, 1, 2, 5})
          for (int second = 0; second < (layout.has_r2 ? 3 : 1); ++second) {
            at("%s entry %d shift %d second result %d", pair.name, entry, shift, second);
            // One page-fenced block: [guard | 2 * kN + 16 elements | guard].
            const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
            const size_t body = (2 * kN + 16) * element;
            const size_t span = ((body + page - 1) / page) * page;
            char* block = static_cast<char*>(mmap(nullptr, span + 2 * page, PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            if (block == MAP_FAILED) return 9;
            mprotect(block, page, PROT_NONE);
            mprotect(block + page + span, page, PROT_NONE);
            char* start = block + page + span - body;  // ends at the upper guard
            std::vector<double> b(2 * kN + 2), r2(2 * kN + 2);
            fill(pair, false, start, 2 * kN + 16, 0);
            fill(pair, false, b.data(), kN, 7);
            char* a = start + 8 * element;
            fz::Call call;
            call.n = kN;
            call.a = a;
            call.b = b.data();
            call.r =
                a + shift * static_cast<long>(layout.r_real ? fz::real_bytes(pair.type) : element);
            call.r2 = second == 0 ? static_cast<void*>(r2.data()) : second == 1 ? call.r : a;
            call.exponent = {0.7, 0.3};
            call.coefficients[0] = 1.0;
            call.coefficients[2] = 1.0;
            call.coefficients[3] = 1.0;
            qor_zam_kernel_SetMode(0x141A02);
            fz::invoke(pair, 3 + entry, call);
            if ((_mm_getcsr() & ~0x3Fu) != 0x1F80) return 2;
            munmap(block, span + 2 * page);
          }
      }
      return 0;
    });
    if (!what.empty()) failures.push_back(what);
  }
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " pairs failed:\n" << all;
}

// ---- Pack and unpack on overlapping arrays -------------------------------------------------

// The effect, element by element in ascending order, on a byte model of the
// buffer: what any overlap of the dense and the strided, masked or indexed
// side must give.
void pack_model(fz::Shape shape, char kind, int n, size_t bytes, std::vector<char>& buffer,
                size_t a_at, size_t y_at, int increment, const std::vector<int32_t>& list) {
  auto move = [&](size_t to, size_t from) {
    std::memmove(&buffer[y_at + to * bytes], &buffer[a_at + from * bytes], bytes);
  };
  auto move_out = [&](size_t to, size_t from) {  // unpack: a dense, y strided
    std::memmove(&buffer[y_at + to * bytes], &buffer[a_at + from * bytes], bytes);
  };
  size_t j = 0;
  for (int i = 0; i < n; ++i) {
    const size_t u = static_cast<size_t>(i);
    switch (shape) {
      case fz::Shape::PACK_INCREMENT:
        move(u, u * static_cast<size_t>(increment));
        break;
      case fz::Shape::PACK_LIST:
        if (kind == 'M') {
          if (list[u] != 0) move(j++, u);
        } else {
          move(u, static_cast<size_t>(list[u]));
        }
        break;
      case fz::Shape::UNPACK_INCREMENT:
        move_out(u * static_cast<size_t>(increment), u);
        break;
      case fz::Shape::UNPACK_LIST:
        if (kind == 'M') {
          if (list[u] != 0) move_out(u, j++);
        } else {
          move_out(static_cast<size_t>(list[u]), u);
        }
        break;
      default:
        break;
    }
  }
}

TEST(VmTrapProbe, PackAndUnpackOnOverlappingArraysCopyInAscendingOrder) {
  constexpr int kN = 37;
  std::vector<std::string> failures;
  int calls = 0;
  for (int p = 0; p < fz::kPairCount; ++p) {
    const fz::Pair& pair = fz::kPairs[p];
    if (!fz::layout_of(pair.shape).pack) continue;
    const size_t bytes = fz::element_bytes(pair.type);
    const char kind = pair.name[std::strlen(pair.name) - 1];  // I, M or V
    for (int entry = 0; entry < 4; ++entry) {
      for (int increment : {1, 2, 3}) {
        for (int shift : {-9, -3, -1, 1, 2, 5, 9}) {
          ++calls;
          // Masks select every other position but runs of three; indices
          // walk the first 2 kN elements with repeats.
          std::vector<int32_t> list(kN);
          for (int i = 0; i < kN; ++i)
            list[static_cast<size_t>(i)] =
                kind == 'M' ? (i % 5 < 3 ? 1 : 0) : (i * 7 * increment) % (2 * kN);
          const size_t size = static_cast<size_t>(8 * kN + 64) * bytes;
          std::vector<char> buffer(size);
          for (size_t q = 0; q < size; ++q) buffer[q] = static_cast<char>((q * 131 + 7) & 0xFF);
          const size_t a_at = static_cast<size_t>(2 * kN + 16) * bytes;
          const size_t y_at = a_at + static_cast<size_t>(shift) * bytes;
          std::vector<char> model(buffer);
          pack_model(pair.shape, kind, kN, bytes, model, a_at, y_at, increment, list);
          fz::Call call;
          call.n = kN;
          call.a = buffer.data() + a_at;
          call.r = buffer.data() + y_at;
          call.increment = increment;
          call.list = list.data();
          fz::invoke(pair, 3 + entry, call);
          if (buffer != model)
            failures.push_back(std::string(pair.name) + " entry " + std::to_string(entry) +
                               " increment " + std::to_string(increment) + " shift " +
                               std::to_string(shift));
        }
      }
    }
  }
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " calls:\n" << all;
}

}  // namespace
