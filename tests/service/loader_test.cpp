// The sibling-library loader: processor class, the QOR_DEBUG_CPU_TYPE
// override, the search directories and every fatal path, run in a child
// process in a folder that holds only the sibling files a case names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/platform.h"
#include "service/loader.h"

namespace {

using service_test::ChildResult;
using service_test::Sandbox;

// CPUID leaf 1 ECX bits: 0 SSE3, 9 SSSE3, 20 SSE4.2, 27 OSXSAVE, 28 AVX.
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse42 = 1u << 20;
constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr uint32_t kClass1 = kSse3, kClass2 = kClass1 | kSsse3, kClass3 = kClass2 | kSse42;
constexpr uint32_t kClass4 = kClass3 | kOsxsave | kAvx;

// ---- In-process: detection through the CPUID hooks --------------------------

const char* hook_vendor = "GenuineIntel";
uint32_t hook_ecx = 0;
uint64_t hook_xcr0 = 0;
void hook_cpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    std::memcpy(&regs[1], hook_vendor, 4);
    std::memcpy(&regs[3], hook_vendor + 4, 4);
    std::memcpy(&regs[2], hook_vendor + 8, 4);
  } else if (leaf == 1) {
    regs[2] = hook_ecx;
  }
}
uint64_t hook_xgetbv(uint32_t) { return hook_xcr0; }

TEST(LoaderClass, DetectionFromCpuidAndXgetbv) {
  struct Case {
    const char* vendor;
    uint32_t ecx;
    uint64_t xcr0;
    int32_t expected;
    const char* why;
  } cases[] = {
      {"GenuineIntel", kClass4, 0x6, 4, "AVX with the YMM state saved"},
      {"GenuineIntel", kClass4, 0x7, 4, "other XCR0 bits do not matter"},
      {"GenuineIntel", kClass4, 0x2, 3, "YMM state not saved: SSE4.2"},
      {"GenuineIntel", kClass4, 0x4, 3, "XMM state not saved: SSE4.2"},
      {"GenuineIntel", kClass3 | kAvx, 0x6, 3, "AVX without OSXSAVE"},
      {"GenuineIntel", kClass2 | kOsxsave | kAvx, 0x0, 2, "falls back to SSSE3"},
      {"GenuineIntel", kClass1 | kOsxsave | kAvx, 0x0, 1, "falls back to SSE3"},
      {"GenuineIntel", kOsxsave | kAvx, 0x0, 0, "falls back to generic"},
      {"GenuineIntel", kSse42, 0x0, 3, "SSE4.2 alone"},
      {"GenuineIntel", kSsse3, 0x0, 2, "SSSE3 alone"},
      {"GenuineIntel", 0, 0x0, 0, "nothing"},
      {"AuthenticAMD", kClass3, 0x0, 3, "the other maker is accepted"},
      {"AuthenticAMD", kClass4, 0x6, 4, "the other maker is accepted"},
      {"CyrixInstead", kClass4, 0x6, 0, "any other vendor is generic"},
      {"GenuineIntem", kClass3, 0x0, 0, "one letter off"},
  };
  platform_set_cpu_hooks(&hook_cpuid, &hook_xgetbv);
  for (const Case& c : cases) {
    hook_vendor = c.vendor;
    hook_ecx = c.ecx;
    hook_xcr0 = c.xcr0;
    EXPECT_EQ(qor_serv_cpu_vendor_check() != 0, std::strncmp(c.vendor, "CyrixInstead", 12) != 0 &&
                                                    std::strncmp(c.vendor, "GenuineIntem", 12) != 0)
        << c.vendor;
    EXPECT_EQ(qor_serv_detect_cpu_type(), c.expected) << c.why;
  }
  platform_set_cpu_hooks(nullptr, nullptr);
}

TEST(LoaderClass, CpuidStoresRegistersInOrder) {
  platform_set_cpu_hooks(&hook_cpuid, &hook_xgetbv);
  hook_vendor = "AuthenticAMD";
  uint32_t a = 9, b = 9, c = 9, d = 9;
  qor_serv_cpuid(0, 0, &a, &b, &c, &d);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(std::memcmp(&b, "Auth", 4), 0);
  EXPECT_EQ(std::memcmp(&d, "enti", 4), 0);
  EXPECT_EQ(std::memcmp(&c, "cAMD", 4), 0);
  platform_set_cpu_hooks(nullptr, nullptr);
}

TEST(LoaderClass, OverrideValues) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"AVX2", 4}, {"AVX", 4}, {"AVX512", 4}, {"PEL", 3}, {"PELxyz", 3}, {"1", 1},
      {"2", 2},    {"3", 3},   {"4", 4},      {"0", 0},   {"00", -1},    {"5", -1},
      {"-1", -1},  {"abc", -1}, {"", -1},     {"2abc", 2}, {" 3", 3},    {"+4", 4},
      {"avx", -1}, {"99999999999999999999", -1}, {"0x3", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(qor_serv_cpu_type_override(c.value), c.expected) << c.value;
}

TEST(LoaderLock, ExcludesOtherThreads) {
  long counter = 0;  // touched only under the lock
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        qor_serv_lock_acquire();
        if (inside.fetch_add(1) != 0) overlap = true;
        ++counter;
        inside.fetch_sub(1);
        qor_serv_lock_release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(counter, 80000);
}

// ---- Child processes: which file is loaded, and the fatal paths -------------

struct Fake {
  const char* name;    // short name used in the tables
  const char* source;  // below out/
  const char* file;
};
const Fake kFakes[] = {
    {"cobo", "service_fakes/v0/libqor_cobo.so", "libqor_cobo.so"},
    {"fesk", "service_fakes/v1/libqor_fesk.so", "libqor_fesk.so"},
    {"vuq", "service_fakes/v2/libqor_vuq.so", "libqor_vuq.so"},
    {"navo", "service_fakes/v3/libqor_navo.so", "libqor_navo.so"},
    {"tilp", "service_fakes/v4/libqor_tilp.so", "libqor_tilp.so"},
    {"noversion", "service_fakes/noversion/libqor_cobo.so", "libqor_cobo.so"},
    {"liar", "service_fakes/liar/libqor_navo.so", "libqor_navo.so"},
    {"sequential", "service_fakes/thread/libqor_sequential.so", "libqor_sequential.so"},
    {"wex", "service_fakes/wex/libqor_wex_thread.so", "libqor_wex_thread.so"},
    {"core", "service_fakes/core/libqor_core.so", "libqor_core.so"},
};

void add_fakes(Sandbox& sandbox, const std::vector<std::string>& names,
               const std::string& folder = "") {
  for (const std::string& name : names)
    for (const Fake& f : kFakes)
      if (name == f.name) sandbox.add(f.source, folder + f.file);
}

const std::vector<std::string> kAllCpu = {"cobo", "fesk", "vuq", "navo", "tilp"};
std::vector<std::string> all_but(std::initializer_list<const char*> missing) {
  std::vector<std::string> names;
  for (const std::string& n : kAllCpu) {
    bool keep = true;
    for (const char* m : missing) keep = keep && n != m;
    if (keep) names.push_back(n);
  }
  return names;
}

std::vector<std::string> cpu_arguments(const char* vendor, uint32_t ecx, uint64_t xcr0) {
  return {"cpu", vendor, std::to_string(ecx), std::to_string(xcr0)};
}

struct LoadCase {
  const char* override_value;  // null: unset
  const char* vendor;
  uint32_t ecx;
  uint64_t xcr0;
  std::vector<std::string> present;
  std::string out;
  int exit_code;
  std::vector<std::string> loads;
  const char* identity;  // of the library in use after loading; null when the process ends
  const char* why;
};

std::string fatal1(const char* file) {
  return std::string("\nQOR FATAL ERROR: Cannot load ") + file + ".\n";
}

TEST(LoaderChild, ProcessorSpecificLibrary) {
  const std::string x30(30, 'x'), x31(31, 'x');
  const std::string value31 = "1" + x30, value32 = "1" + x31;
  const char* I = "GenuineIntel";
  const std::vector<LoadCase> cases = {
      {"AVX2", I, 0, 0, kAllCpu, "", 0, {"$DIR/libqor_tilp.so"}, "tilp 4", "AVX2 gives 4"},
      {"PEL", I, 0, 0, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3", "PEL gives 3"},
      {"2", I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_vuq.so"}, "vuq 2", "2 gives 2"},
      {"1", I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_fesk.so"}, "fesk 1", "1 gives 1"},
      {"0", I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_cobo.so"}, "cobo 0", "0 gives 0"},
      {"00", I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3", "00: no override"},
      {"5", I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3", "5: no override"},
      {"-1", I, kClass2, 0, kAllCpu, "", 0, {"$DIR/libqor_vuq.so"}, "vuq 2", "-1: no override"},
      {"abc", I, kClass1, 0, kAllCpu, "", 0, {"$DIR/libqor_fesk.so"}, "fesk 1", "abc: no override"},
      {"", I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3", "empty: no override"},
      {value31.c_str(), I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_fesk.so"}, "fesk 1",
       "31 characters fit the buffer"},
      {value32.c_str(), I, kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3",
       "32 characters do not fit: no override"},
      {nullptr, I, kClass4, 6, kAllCpu, "", 0, {"$DIR/libqor_tilp.so"}, "tilp 4", "detected 4"},
      {nullptr, I, kClass4, 2, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3",
       "no YMM state: 3"},
      {nullptr, "AuthenticAMD", kClass3, 0, kAllCpu, "", 0, {"$DIR/libqor_navo.so"}, "navo 3",
       "the other maker"},
      {nullptr, "CyrixInstead", kClass4, 6, kAllCpu, "", 0, {"$DIR/libqor_cobo.so"}, "cobo 0",
       "unexpected vendor: generic"},
      {"3", I, kClass3, 0, all_but({"navo"}), fatal1("libqor_navo.so"), 1,
       {"$DIR/libqor_navo.so"}, nullptr, "forced class missing: no fallback, not retried"},
      {nullptr, I, kClass3, 0, all_but({"navo"}), "", 0,
       {"$DIR/libqor_navo.so", "$DIR/libqor_cobo.so"}, "cobo 0", "falls back to generic"},
      {nullptr, I, kClass3, 0, all_but({"navo", "cobo"}),
       "\nQOR FATAL ERROR: Cannot load libqor_navo.so or libqor_cobo.so.\n", 1,
       {"$DIR/libqor_navo.so", "$DIR/libqor_cobo.so"}, nullptr, "neither file"},
      {nullptr, I, 0, 0, {}, fatal1("libqor_cobo.so"), 1, {"$DIR/libqor_cobo.so"}, nullptr,
       "generic processor, no file"},
      {"0", I, kClass3, 0, all_but({"cobo"}), fatal1("libqor_cobo.so"), 1,
       {"$DIR/libqor_cobo.so"}, nullptr, "forced generic, no file"},
      {"4", I, 0, 0, all_but({"tilp"}), fatal1("libqor_tilp.so"), 1, {"$DIR/libqor_tilp.so"},
       nullptr, "forced 4 missing"},
      {"0", I, 0, 0, {"noversion"}, "QOR FATAL ERROR on loading the function dll_cpu_version.\n",
       1, {"$DIR/libqor_cobo.so"}, nullptr, "no dll_cpu_version"},
      {"PEL", I, 0, 0, {"liar"},
       "\nQOR WARNING: library libqor_navo.so (QOR type 4) not convenient for this processor "
       "(QOR type 3).\n",
       0, {"$DIR/libqor_navo.so"}, "navo reporting 4", "a higher class warns and stays in use"},
  };
  for (const LoadCase& c : cases) {
    Sandbox sandbox;
    add_fakes(sandbox, c.present);
    std::vector<std::string> arguments = cpu_arguments(c.vendor, c.ecx, c.xcr0);
    for (const char* a : {"load-cpu", "load-cpu", "cpu-symbol", "fake_identity"})
      arguments.push_back(a);
    std::vector<std::pair<std::string, std::string>> environment;
    if (c.override_value) environment.emplace_back("QOR_DEBUG_CPU_TYPE", c.override_value);
    ChildResult r = sandbox.run(arguments, environment);
    EXPECT_EQ(r.out, c.out) << c.why;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.why << "\n" << r.err;
    EXPECT_EQ(sandbox.sibling_loads(r), c.loads) << c.why;
    if (c.identity) {
      EXPECT_NE(r.err.find(std::string("identity ") + c.identity + "\n"), std::string::npos)
          << c.why << "\n" << r.err;
    }
  }
}

TEST(LoaderChild, ModuleFileNameFailure) {
  Sandbox sandbox;
  add_fakes(sandbox, kAllCpu);
  ChildResult r = sandbox.run({"fail-module-names", "load-cpu"});
  EXPECT_EQ(r.out, "QOR FATAL ERROR: Cannot load in QOR Loader.\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(sandbox.sibling_loads(r).empty());
}

TEST(LoaderChild, CoreDirectoryThenExecutableDirectory) {
  const std::vector<std::string> cpu = cpu_arguments("GenuineIntel", kClass3, 0);
  {
    // The core library was loaded from sub/: its folder is tried first,
    // then the executable's.
    Sandbox sandbox;
    add_fakes(sandbox, {"core"}, "sub/");
    add_fakes(sandbox, {"navo"});
    std::vector<std::string> arguments = {"preload", "sub/libqor_core.so"};
    arguments.insert(arguments.end(), cpu.begin(), cpu.end());
    for (const char* a : {"load-cpu", "cpu-symbol", "fake_identity", "load-core"})
      arguments.push_back(a);
    ChildResult r = sandbox.run(arguments);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(sandbox.sibling_loads(r), (std::vector<std::string>{"$DIR/sub/libqor_core.so",
                                                          "$DIR/sub/libqor_navo.so",
                                                          "$DIR/libqor_navo.so"}))
        << "the loaded core library is found, not loaded again";
    EXPECT_NE(r.err.find("identity navo 3"), std::string::npos);
  }
  {
    Sandbox sandbox;
    add_fakes(sandbox, {"core", "navo"}, "sub/");
    std::vector<std::string> arguments = {"preload", "sub/libqor_core.so"};
    arguments.insert(arguments.end(), cpu.begin(), cpu.end());
    arguments.push_back("load-cpu");
    ChildResult r = sandbox.run(arguments);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(sandbox.sibling_loads(r),
              (std::vector<std::string>{"$DIR/sub/libqor_core.so", "$DIR/sub/libqor_navo.so"}));
  }
  {
    // Neither folder has the file: both are named in the load log, the
    // message names the files.
    Sandbox sandbox;
    add_fakes(sandbox, {"core"}, "sub/");
    std::vector<std::string> arguments = {"preload", "sub/libqor_core.so"};
    arguments.insert(arguments.end(), cpu.begin(), cpu.end());
    arguments.push_back("load-cpu");
    ChildResult r = sandbox.run(arguments);
    EXPECT_EQ(r.out, "\nQOR FATAL ERROR: Cannot load libqor_navo.so or libqor_cobo.so.\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(sandbox.sibling_loads(r),
              (std::vector<std::string>{"$DIR/sub/libqor_core.so", "$DIR/sub/libqor_navo.so",
                                        "$DIR/libqor_navo.so", "$DIR/sub/libqor_cobo.so",
                                        "$DIR/libqor_cobo.so"}));
  }
}

struct ChildCase {
  std::vector<std::string> present;
  std::vector<std::string> arguments;
  std::string out;
  int exit_code;
  std::vector<std::string> loads;
  const char* report;  // a line the probe must have written to standard error
  const char* why;
};

void run_child_cases(const std::vector<ChildCase>& cases) {
  for (const ChildCase& c : cases) {
    Sandbox sandbox;
    add_fakes(sandbox, c.present);
    ChildResult r = sandbox.run(c.arguments, {{"QOR_DEBUG_CPU_TYPE", "PEL"}});
    EXPECT_EQ(r.out, c.out) << c.why;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.why << "\n" << r.err;
    EXPECT_EQ(sandbox.sibling_loads(r), c.loads) << c.why;
    if (c.report) {
      EXPECT_NE(r.err.find(c.report), std::string::npos) << c.why << "\n" << r.err;
    }
  }
}

TEST(LoaderChild, CoreAndThreadingLayer) {
  const std::string missing = "QOR FATAL ERROR on loading the function no_such_entry.\n";
  run_child_cases({
      {{}, {"load-core"}, "QOR FATAL ERROR: Cannot load libqor_core.so.\n", 1, {"libqor_core.so"},
       nullptr, "before the processor-specific library: bare name, once"},
      {{"core"}, {"load-core", "core-symbol", "fake_identity"}, "", 0, {"libqor_core.so"},
       "identity core", "bare name found beside the program"},
      {{"navo"}, {"load-cpu", "load-core"}, "QOR FATAL ERROR: Cannot load libqor_core.so.\n", 1,
       {"$DIR/libqor_navo.so", "$DIR/libqor_core.so"}, nullptr,
       "after it: the directories, one try when they are the same"},
      {{"core"}, {"load-core", "core-symbol", "no_such_entry"}, missing, 1, {"libqor_core.so"},
       nullptr, "core entry missing"},
      {{"navo"}, {"load-cpu", "cpu-symbol", "no_such_entry"}, missing, 1, {"$DIR/libqor_navo.so"},
       nullptr, "processor-specific entry missing"},
      {{}, {"thread-symbol", "fake_identity"}, "QOR FATAL ERROR: Cannot load <qor-thread-layer>.\n",
       1, {"libqor_sequential.so"}, nullptr, "no threading layer"},
      {{"sequential"}, {"thread-symbol", "fake_identity", "thread-symbol", "fake_record"}, "", 0,
       {"libqor_sequential.so"}, "identity sequential", "loaded once by bare name"},
      {{"sequential", "wex"},
       {"preload", "libqor_wex_thread.so", "thread-symbol", "fake_identity"}, "", 0,
       {"$DIR/libqor_wex_thread.so"}, "identity wex", "a loaded layer is used as it is"},
      {{"sequential"}, {"thread-symbol", "no_such_entry"}, missing, 1, {"libqor_sequential.so"},
       nullptr, "threading-layer entry missing"},
  });
}

// The siblings' own stand-ins behave the same way as the fakes above.
TEST(LoaderChild, StandInsPresentAndAbsent) {
  const std::string out = service_test::out_directory();
  const char* files[] = {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so",
                         "libqor_tilp.so"};
  for (const char* f : files)
    if (access((out + f).c_str(), R_OK) != 0) GTEST_SKIP() << "stand-ins not built";
  struct Case {
    const char* override_value;
    const char* left_out;
    std::string out;
    int exit_code;
  } cases[] = {
      {"PEL", nullptr, "", 0}, {"AVX2", nullptr, "", 0}, {"0", nullptr, "", 0},
      {"3", "libqor_navo.so", fatal1("libqor_navo.so"), 1},
      {"0", "libqor_cobo.so", fatal1("libqor_cobo.so"), 1},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    for (const char* f : files)
      if (c.left_out == nullptr || std::strcmp(f, c.left_out) != 0) sandbox.add(f, f);
    ChildResult r = sandbox.run({"load-cpu"}, {{"QOR_DEBUG_CPU_TYPE", c.override_value}});
    EXPECT_EQ(r.out, c.out) << c.override_value;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.override_value << "\n" << r.err;
  }
}

}  // namespace
