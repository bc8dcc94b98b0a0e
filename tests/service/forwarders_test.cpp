// The forwarders: what reaches the sibling (widened 32-bit integers, the low
// 32 bits of 64-bit result codes), which library the first call loads, and
// that loading the library itself loads, prints and starts nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using service_test::ChildResult;
using service_test::Sandbox;

// Each fake is added under the file name that the load checks below expect. A test that needs only
// one of them still gets the three, so a load of the wrong one shows up by name.
void add_recording_siblings(Sandbox& sandbox) {
  sandbox.add("service_fakes/v3/libqor_navo.so", "libqor_navo.so");
  sandbox.add("service_fakes/thread/libqor_sequential.so", "libqor_sequential.so");
  sandbox.add("service_fakes/core/libqor_core.so", "libqor_core.so");
}

// Splits the child's error output into lines and drops the load trace, so that tests can compare
// the rest exactly. For example, "load x", "info 0" gives just "info 0". Empty lines are kept.
std::vector<std::string> report_lines(const ChildResult& r) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.err.size()) {
    size_t end = r.err.find('\n', start);
    // A last line without a newline is still taken; start then passes the end of the text and the
    // loop stops.
    if (end == std::string::npos) end = r.err.size();
    std::string line = r.err.substr(start, end - start);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test; a
    // line with "load " further in is kept.
    if (line.rfind("load ", 0) != 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Negative inputs are what tell the two ways of widening apart: zero extension would turn -1 into
// 4294967295, while the sibling must see -1.
TEST(Forwarders, WideningSignExtends) {
  struct Case {
    std::vector<std::string> values;  // m n lda ldb as the caller's i32
    std::string as_i64;               // what the sibling must see
  } cases[] = {
      {{"-1", "2", "-1", "7"}, "-1 2 -1 7"},
      {{"2147483647", "-2147483648", "0", "1"}, "2147483647 -2147483648 0 1"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    add_recording_siblings(sandbox);
    std::vector<std::string> arguments = {"widen"};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    ChildResult r = sandbox.run(arguments, {{"QOR_DEBUG_CPU_TYPE", "PEL"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string m = c.values[0], n = c.values[1], ldb = c.values[3];
    const std::string m_n_ldb = m + " " + n + " " + ldb;
    // Comparing the whole list also fixes the order of the calls and rules out extra lines. The
    // closing "caller" line must still show the four integers as they were given.
    EXPECT_EQ(report_lines(r), (std::vector<std::string>{
                                   "qor_blas_dtrmm " + c.as_i64,
                                   "qor_blas_strmm " + c.as_i64,
                                   "qor_blas_dptrmm " + m_n_ldb,
                                   "qor_blas_xdtrmm " + c.as_i64,
                                   "caller " + c.values[0] + " " + c.values[1] + " " +
                                       c.values[2] + " " + c.values[3],
                               }));
  }
}

// The code is cut, not clamped: 0x7fffffff80000000 is positive in 64 bits but must reach the
// caller as INT32_MIN, and 2^32 + 5 as 5.
TEST(Forwarders, ResultCodeLow32Bits) {
  struct Case {
    const char* code;  // the sibling's 64-bit result code
    int32_t low;       // its low 32 bits, as the caller's i32
  } cases[] = {
      {"0", 0},
      {"-1", -1},
      {"0x100000005", 5},                // 2^32 + 5
      {"-4294967298", -2},               // -2^32 - 2: low word 0xFFFFFFFE
      {"0x7fffffff80000000", INT32_MIN},  // low word 0x80000000
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    add_recording_siblings(sandbox);
    ChildResult r = sandbox.run({"result-code", c.code});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string info = "info " + std::to_string(c.low);
    // n = -1, nrhs = 2, ldb = 3 widened; the trans length 1 passed as is.
    EXPECT_EQ(report_lines(r), (std::vector<std::string>{
                                   "qor_lapack_ddttrsb -1 2 3 1", info,
                                   "qor_lapack_sdttrsb -1 2 3 1", info,
                                   "qor_lapack_ps_ddttrfb -1", info,
                                   "qor_lapack_ps_ddtsvb -1 2 3", info,
                               }))
        << c.code;
  }
}

TEST(Forwarders, FirstCallLoadsTheRightLibrary) {
  struct Case {
    const char* command;
    // libqor_navo.so is expected with its directory, the other two as bare file names.
    std::vector<std::string> loads;
    const char* mapped_after;
    const char* report;
  } cases[] = {
      {"allocate", {"$DIR/libqor_navo.so"}, "mapped: libqor_navo.so", "qor_serv_allocate 100 128"},
      {"dtrtri", {"libqor_core.so"}, "mapped: libqor_core.so", "qor_lapack_dtrtri 1"},
      {"dgemm", {"libqor_sequential.so"}, "mapped: libqor_sequential.so", "qor_blas_dgemm 2 3 4"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    add_recording_siblings(sandbox);
    // The first "maps" shows the state before a forwarded call and the second the state after it.
    // Repeating the command gives a second load the chance to appear in the trace.
    ChildResult r = sandbox.run({"maps", c.command, "maps", c.command},
                                {{"QOR_DEBUG_CPU_TYPE", "PEL"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sandbox.sibling_loads(r), c.loads) << c.command << ": loaded once";
    std::vector<std::string> lines = report_lines(r);
    // This must be an assertion that ends the test, because lines[0] is read next.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "mapped:") << "nothing before the first forwarded call";
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    // The added newline requires the library to be the last name on the line, so another one
    // mapped after it fails the check.
    EXPECT_NE(r.err.find(std::string(c.mapped_after) + "\n"), std::string::npos) << r.err;
  }
}

TEST(Forwarders, AllocationIsAligned) {
  Sandbox sandbox;
  add_recording_siblings(sandbox);
  ChildResult r = sandbox.run({"allocate"}, {{"QOR_DEBUG_CPU_TYPE", "PEL"}});
  EXPECT_NE(r.err.find("block aligned 1"), std::string::npos) << r.err;
}

TEST(LibraryLoad, StartsLoadsAndPrintsNothing) {
  const std::string out = service_test::out_directory();
  std::string scratch = out + "service_tmp/";
  std::filesystem::create_directories(scratch);
  // The process number keeps test processes that run at the same time from sharing output files.
  scratch += "load_host_" + std::to_string(getpid()) + "_";
  ChildResult r = service_test::run_program(out + "service_load_host", {}, {}, out, scratch);
  // The files go before the first assertion, so a failing check does not leave them behind; the
  // text is already in r.
  std::remove((scratch + "stdout").c_str());
  std::remove((scratch + "stderr").c_str());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "") << "loading prints nothing";
  EXPECT_EQ(r.err, "threads 1 1\nsiblings 0\n") << "no thread started, no sibling loaded";
}

}  // namespace
