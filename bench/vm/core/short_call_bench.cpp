// The cost of short calls, through the shared library as a host calls it
// (dlopen beside this program, entries resolved by name), timed in
// alternating batches of 512 calls on distinct elements (the harness's
// Interleaved: counters <variant>_ns per call):
//   shortcall/interleaved/floor/1   the floors of every mode-reading call:
//     empty_call        a call of an empty function that is not inlined;
//     stmxcsr           the same call reading MXCSR (the frame must see the
//                       caller's control bits);
//     stmxcsr_ldmxcsr   reading MXCSR and writing it back (a frame that sets
//                       its own modes and restores the caller's);
//     stmxcsr_unread    the read stored and never loaded (what the
//                       instruction costs by itself, apart from the wait of
//                       whatever uses the word);
//     stmxcsr_copied    the word loaded, stored to a second slot and
//                       loaded again before it is returned (a frame whose
//                       compiled code keeps the word in a slot of its own
//                       between the read and the test);
//     inline_add, scalar_call, ours_dAdd
//                       an inline add, a scalar add called through a pointer,
//                       and _zamdAdd of one element (the frame around the
//                       cheapest kernel);
//   shortcall/interleaved/<pair>/<n>  for every real pair whose row has the C
//     library's scalar function or SSE4 vector function: ours_HA (the
//     entry _zam<pair>_HA), libm (the scalar function per element) and mvec
//     (the vector function over the n elements) at n = 1, 16 and 1000.
// With QOR_BENCH_BASELINE naming another build of the library (for example
// the tree before a change), its entries are timed in the same alternation:
// baseline_HA_ns and baseline_dAdd_ns.
//   shortcall/slots/<pair>/<n>  for a few pairs (those whose frame and
//     prologue a short call is made of): the three exported entries
//     ours_LA, ours_HA, ours_EP (and baseline_LA/HA/EP with
//     QOR_BENCH_BASELINE) at n = 0, 1 and 16, beside the floors empty_call,
//     stmxcsr and stmxcsr_ldmxcsr timed per call in the same alternation
//     (ns per element of a call of n; for n = 0, ns per call: the frame of a
//     call with nothing to compute).
//   make bench-table prints the table (bench/ratios.py shortcall).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/vector_peers.h"

namespace {

// The library beside this program, loaded as a host loads it.
void* library() {
  static void* handle = [] {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string file = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("./x");
    file = file.substr(0, file.rfind('/') + 1) + "libqor_kernels_sse42.so";
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return handle;
}

// Another build of the library to compare with; null when unset.
void* baseline_library() {
  static void* handle = [] {
    const char* path = std::getenv("QOR_BENCH_BASELINE");
    return path != nullptr && path[0] != '\0' ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  }();
  return handle;
}

const void* symbol(void* handle, const std::string& name) {
  return handle != nullptr ? dlsym(handle, name.c_str()) : nullptr;
}

constexpr int kCalls = 512;

__attribute__((noinline)) uint32_t empty_call() {
  uint32_t value = 0x1F80u;
  __asm__ __volatile__("" : "+m"(value));
  return value;
}
__attribute__((noinline)) uint32_t read_control_register() {
  uint32_t value;
  __asm__ __volatile__("stmxcsr %0" : "=m"(value));
  return value;
}
__attribute__((noinline)) void read_control_register_unread() {
  uint32_t value;
  __asm__ __volatile__("stmxcsr %0" : "=m"(value));
}
__attribute__((noinline)) uint32_t read_control_register_copied() {
  uint32_t value, copy;
  __asm__ __volatile__("stmxcsr %1\n\tmovl %1, %%eax\n\tmovl %%eax, %0" : "=m"(copy), "=m"(value) : : "eax");
  return copy;
}
__attribute__((noinline)) uint32_t read_and_restore_control_register() {
  uint32_t value;
  __asm__ __volatile__("stmxcsr %0\n\tldmxcsr %0" : "=m"(value) : : "memory");
  return value;
}
__attribute__((noinline)) double scalar_add(double x, double y) { return x + y; }

void floor_case(benchmark::State& state) {
  using Add = void (*)(int32_t, const double*, const double*, double*);
  const auto add = reinterpret_cast<Add>(symbol(library(), "_zamdAdd"));
  if (add == nullptr) return state.SkipWithError("library not loaded");
  const auto before = reinterpret_cast<Add>(symbol(baseline_library(), "_zamdAdd"));
  const auto a = bench::uniform<double>(kCalls, 1, 2, 1), b = bench::uniform<double>(kCalls, 1, 2, 2);
  std::vector<double> r(kCalls);
  std::vector<uint32_t> w(kCalls);
  double (*volatile pointer)(double, double) = &scalar_add;
  double (*const through)(double, double) = pointer;
  bench::Interleaved v;
  v.add("empty_call", [&] {
    for (int k = 0; k < kCalls; ++k) w[k] = empty_call();
  });
  v.add("stmxcsr", [&] {
    for (int k = 0; k < kCalls; ++k) w[k] = read_control_register();
  });
  v.add("stmxcsr_ldmxcsr", [&] {
    for (int k = 0; k < kCalls; ++k) w[k] = read_and_restore_control_register();
  });
  v.add("stmxcsr_unread", [&] {
    for (int k = 0; k < kCalls; ++k) {
      read_control_register_unread();
      w[k] = 0x1F80u;
    }
  });
  v.add("stmxcsr_copied", [&] {
    for (int k = 0; k < kCalls; ++k) w[k] = read_control_register_copied();
  });
  v.add("inline_add", [&] {
    for (int k = 0; k < kCalls; ++k) {
      r[k] = a[k] + b[k];
      benchmark::ClobberMemory();
    }
  });
  v.add("scalar_call", [&] {
    for (int k = 0; k < kCalls; ++k) r[k] = through(a[k], b[k]);
  });
  v.add("ours_dAdd", [&] {
    for (int k = 0; k < kCalls; ++k) add(1, &a[k], &b[k], &r[k]);
  });
  if (before != nullptr)
    v.add("baseline_dAdd", [&] {
      for (int k = 0; k < kCalls; ++k) before(1, &a[k], &b[k], &r[k]);
    });
  v.run(state, kCalls);
}

// Calls per batch: 512 calls of one element, 64 of 16, 4 of 1000.
int calls_for(int64_t n) { return n <= 1 ? kCalls : n <= 16 ? 64 : 4; }

void family_case(benchmark::State& state, const bench::vm::Pair& pair) {
  const auto n = static_cast<int32_t>(state.range(0));
  const bench::vm::Row* row = bench::vm::find_row(pair.name);
  const std::string entry_name = std::string("_zam") + pair.name + "_HA";
  const bench::vm::Callable ours = bench::vm::entry(pair, symbol(library(), entry_name));
  if (row == nullptr || !ours) return state.SkipWithError("library not loaded");
  const bench::vm::Callable before = bench::vm::entry(pair, symbol(baseline_library(), entry_name));
  const int calls = calls_for(n);
  const bench::vm::Inputs inputs(pair, *row, n, calls);
  const bench::vm::Arrays& x = inputs.arrays();
  bench::Interleaved v;
  v.add("ours_HA", [&] { ours(calls, n, x); });
  if (row->libm != nullptr) v.add("libm", [&] { row->libm(nullptr, calls, n, x); });
  if (row->mvec != nullptr) v.add("mvec", [&] { row->mvec(nullptr, calls, n, x); });
  if (before) v.add("baseline_HA", [&] { before(calls, n, x); });
  v.run(state, static_cast<int64_t>(n) * calls);
}

// The entry of a pair for slot 0 (LA), 1 (HA) or 2 (EP): _zam<pair>_HA, or
// the suffix of the other slots (_21/_11 for float and complex float pairs,
// _50/_26 for double ones).
std::string slot_entry(const bench::vm::Pair& pair, int slot) {
  const bool single = pair.type == 's' || pair.type == 'c';
  const char* suffix = slot == 1 ? "_HA" : slot == 0 ? (single ? "_21" : "_50") : (single ? "_11" : "_26");
  return std::string("_zam") + pair.name + suffix;
}

void slots_case(benchmark::State& state, const bench::vm::Pair& pair) {
  const auto n = static_cast<int32_t>(state.range(0));
  const bench::vm::Row* row = bench::vm::find_row(pair.name);
  if (row == nullptr) return state.SkipWithError("no row");
  const int calls = calls_for(n);
  const bench::vm::Inputs inputs(pair, *row, n, calls);
  const bench::vm::Arrays& x = inputs.arrays();
  std::vector<uint32_t> w(static_cast<size_t>(calls));
  bench::Interleaved v;
  v.add("empty_call", [&] {
    for (int k = 0; k < calls; ++k) w[k] = empty_call();
  });
  v.add("stmxcsr", [&] {
    for (int k = 0; k < calls; ++k) w[k] = read_control_register();
  });
  v.add("stmxcsr_ldmxcsr", [&] {
    for (int k = 0; k < calls; ++k) w[k] = read_and_restore_control_register();
  });
  static const char* const kSlotNames[] = {"LA", "HA", "EP"};
  for (int slot = 0; slot < 3; ++slot) {
    const std::string name = slot_entry(pair, slot);
    const bench::vm::Callable ours = bench::vm::entry(pair, symbol(library(), name));
    if (!ours) return state.SkipWithError("library not loaded");
    v.add(std::string("ours_") + kSlotNames[slot], [ours, calls, n, &x] { ours(calls, n, x); });
    const bench::vm::Callable before = bench::vm::entry(pair, symbol(baseline_library(), name));
    if (before) v.add(std::string("baseline_") + kSlotNames[slot], [before, calls, n, &x] { before(calls, n, x); });
  }
  v.run(state, static_cast<int64_t>(n > 0 ? n : 1) * calls);
}

// The pairs of shortcall/slots: the exponential and logarithm group, a few
// pairs of other groups (sCos and dSin set up their frame also for an empty
// call), and the sums, whose kernels are little more than the frame.
constexpr const char* kSlotPairs[] = {"sExp",  "sLn",  "dExp", "dLn",  "sLog10", "sLog1p", "sExpm1",
                                      "dExpm1", "sSin", "sCos", "dSin", "dTanh",  "sCbrt",  "sAdd",
                                      "dAdd"};

const bool registered = [] {
  bench::add("shortcall/interleaved/floor", floor_case, {1})->Iterations(1);
  // Rows are looked up once every file has registered its own.
  bench::defer([] {
    for (const bench::vm::Pair& pair : bench::vm::pairs()) {
      if (pair.type != 's' && pair.type != 'd') continue;
      const bench::vm::Row* row = bench::vm::find_row(pair.name);
      if (row == nullptr || (row->libm == nullptr && row->mvec == nullptr)) continue;
      const bench::vm::Pair p = pair;
      bench::add(bench::name("shortcall", "interleaved", {pair.name}),
                 [p](benchmark::State& state) { family_case(state, p); }, {1, 16, 1000})
          ->Iterations(1);
    }
    for (const char* name : kSlotPairs) {
      const bench::vm::Pair* pair = bench::vm::find_pair(name);
      if (pair == nullptr) continue;
      const bench::vm::Pair p = *pair;
      bench::add(bench::name("shortcall", "slots", {p.name}),
                 [p](benchmark::State& state) { slots_case(state, p); }, {0, 1, 16})
          ->Iterations(1);
    }
  });
  return true;
}();

}  // namespace
