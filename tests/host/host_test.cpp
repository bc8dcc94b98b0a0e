// Host programs outside the library's folder: the library finds its siblings
// beside its own file, wherever the program and its current folder are, and
// the program's folder is only the second place it looks.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/service/child_process.h"

namespace {

namespace fs = std::filesystem;
using service_test::ChildResult;

const std::string kHosts = QOR_HOSTS_DIR;
const std::string kOut = QOR_OUT_DIR;
const std::string kLibrary = "libqor_kernels_sse42.so";

// A fresh folder below the system's temporary folder, away from the build.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "qor_host_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::string(buffer.data()) + "/";
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }
  std::string add(const std::string& from, const std::string& name) const {
    fs::copy_file(from, path_ + name);
    return path_ + name;
  }

 private:
  std::string path_;
};

struct Run {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

ChildResult run(const Run& r, const Folder& working, const std::string& current = "") {
  fs::create_directories(working.path() + ".capture");
  return service_test::run_program(r.program, r.arguments, r.environment,
                                   current.empty() ? working.path() : current,
                                   working.path() + ".capture/");
}

// The "mapped" lines whose file name is `file`.
std::vector<std::string> mapped(const ChildResult& r, const std::string& file) {
  std::vector<std::string> paths;
  size_t at = 0;
  while ((at = r.err.find("mapped ", at)) != std::string::npos) {
    const size_t end = r.err.find('\n', at);
    const std::string path = r.err.substr(at + 7, end - at - 7);
    if (path.size() >= file.size() + 1 && path.compare(path.size() - file.size() - 1,
                                                       std::string::npos, "/" + file) == 0)
      paths.push_back(path);
    at = end;
  }
  return paths;
}

void expect_success(const ChildResult& r, const std::string& sibling, const std::string& folder,
                    const char* why) {
  EXPECT_EQ(r.out, "") << why;
  EXPECT_EQ(r.exit_code, 0) << why << "\n" << r.err;
  EXPECT_NE(r.err.find("streams ok\nmapped "), std::string::npos) << why << "\n" << r.err;
  EXPECT_NE(r.err.find("fourier ok\n"), std::string::npos) << why << "\n" << r.err;
  EXPECT_EQ(mapped(r, sibling), std::vector<std::string>{folder + sibling}) << why << "\n"
                                                                            << r.err;
}

TEST(Host, LinkedHostInItsOwnFolder) {
  Folder working;
  ChildResult r = run({kHosts + "host_linked", {}, {{"QOR_DEBUG_CPU_TYPE", "PEL"}}}, working);
  expect_success(r, "libqor_navo.so", kOut, "linked host, another current folder");
  r = run({kHosts + "host_linked", {}, {{"QOR_DEBUG_CPU_TYPE", "PEL"}}}, working, kOut);
  expect_success(r, "libqor_navo.so", kOut, "linked host started in the library's folder");
}

TEST(Host, DlopenByAbsolutePathFromAnotherFolder) {
  Folder working;
  ChildResult r = run(
      {kHosts + "host_dlopen", {kOut + kLibrary}, {{"QOR_DEBUG_CPU_TYPE", "PEL"}}}, working);
  expect_success(r, "libqor_navo.so", kOut, "dlopen host, another current folder");
}

TEST(Host, DetectedClassWithoutOverride) {
  Folder working;
  ChildResult r = run({kHosts + "host_linked", {}, {}}, working);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("fourier ok\n"), std::string::npos) << r.err;
}

// A sibling beside the program only, built for another class (it reports 4
// under the name of the class-3 file), loses to the one beside the library:
// no warning, and the library's neighbour is the one mapped.
TEST(Host, SiblingBesideTheProgramIsNotPreferred) {
  for (const char* host : {"host_linked", "host_dlopen"}) {
    Folder program, working;
    const std::string copy = program.add(kHosts + host, host);
    program.add(kOut + "service_fakes/liar/libqor_navo.so", "libqor_navo.so");
    ChildResult r = run({copy, {kOut + kLibrary}, {{"QOR_DEBUG_CPU_TYPE", "PEL"}}}, working);
    expect_success(r, "libqor_navo.so", kOut, host);
  }
}

// The program's folder is the second place: with the library copied alone
// into a folder, the stand-in beside the program is loaded; with no stand-in
// anywhere, the loader's message and exit code are unchanged.
TEST(Host, ProgramFolderIsTheSecondPlace) {
  Folder library, program, working;
  const std::string copy = library.add(kOut + kLibrary, kLibrary);
  const std::string host = program.add(kHosts + "host_dlopen", "host_dlopen");
  ChildResult missing = run({host, {copy}, {{"QOR_DEBUG_CPU_TYPE", "0"}}}, working);
  EXPECT_EQ(missing.out, "\nQOR FATAL ERROR: Cannot load libqor_cobo.so.\n");
  EXPECT_EQ(missing.exit_code, 1) << missing.err;

  program.add(kOut + "libqor_cobo.so", "libqor_cobo.so");
  ChildResult found = run({host, {copy}, {{"QOR_DEBUG_CPU_TYPE", "0"}}}, working);
  expect_success(found, "libqor_cobo.so", program.path(), "beside the program");
}

// A library loaded by a relative path finds its siblings beside its own file
// even after the host has changed its current folder: a folder laid out like
// the library's, holding a stand-in of the sibling that reports another
// class, is never where the sibling comes from.
TEST(Host, RelativeLoadThenChangedFolder) {
  const fs::path out = fs::path(kOut).parent_path();
  const std::string folder = out.filename().string();
  struct Case {
    std::string library;  // relative to the build folder
    const char* why;
  };
  const Case cases[] = {
      {folder + "/" + kLibrary, "folder/name"},
      {"./" + folder + "/" + kLibrary, "./folder/name"},
      {folder + "/../" + folder + "/" + kLibrary, "folder/../folder/name"},
      {folder + "//" + kLibrary, "folder//name"},
  };
  for (const Case& c : cases) {
    Folder decoy, working;
    fs::create_directories(decoy.path() + folder);
    decoy.add(kOut + "service_fakes/liar/libqor_navo.so", folder + "/libqor_navo.so");
    ChildResult r = run({kHosts + "host_dlopen", {c.library, decoy.path()},
                         {{"QOR_DEBUG_CPU_TYPE", "PEL"}}},
                        working, out.parent_path().string());
    expect_success(r, "libqor_navo.so", kOut, c.why);
  }
}

// The same from folders whose names the process's map table writes in
// another form or that are no text: a line break (written there as "\012"),
// a name that holds "\012" itself, bytes that are not UTF-8, spaces and
// percent signs. The stand-in would print a warning; the sibling beside the
// library gives the streams their memory and prints nothing.
TEST(Host, RelativeLoadFromOddlyNamedFolders) {
  const char* names[] = {"line\nbreak", "back\\012slash", "not\xff\xfeutf8", "space %s %n"};
  for (const char* name : names) {
    Folder top, decoy, working;
    fs::create_directories(top.path() + name);
    fs::create_directories(decoy.path() + name);
    for (const char* file : {kLibrary.c_str(), "libqor_navo.so", "libqor_core.so",
                             "libqor_sequential.so"})
      top.add(kOut + file, std::string(name) + "/" + file);
    decoy.add(kOut + "service_fakes/liar/libqor_navo.so", std::string(name) + "/libqor_navo.so");
    ChildResult r = run({kHosts + "host_dlopen", {std::string(name) + "/" + kLibrary, decoy.path()},
                         {{"QOR_DEBUG_CPU_TYPE", "PEL"}}},
                        working, top.path());
    EXPECT_EQ(r.out, "") << name;
    EXPECT_NE(r.err.find("streams ok\n"), std::string::npos) << name << "\n" << r.err;
  }
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where a copy of a 64-bit object cut short is worth testing: inside its
// program header table, just past the start of each loadable segment after
// the first page, and one byte before the end of the last one.
std::vector<size_t> cut_points(const std::string& image) {
  Elf64_Ehdr header{};
  std::memcpy(&header, image.data(), sizeof header);
  std::vector<size_t> cuts{header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr) - 1};
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    if (segment.p_offset > 0) cuts.push_back(segment.p_offset + 1);
    cuts.push_back(segment.p_offset + segment.p_filesz - 1);
  }
  return cuts;
}

// A sibling or message library that cannot be mapped whole, a copy cut short
// or a pipe under its name, is a library that does not load: the loader's
// message and exit code, the built-in message text, never a fault or a wait.
TEST(Host, CutShortOrUnmappableLibrariesDoNotLoad) {
  const std::string sibling = file_bytes(kOut + "libqor_cobo.so");
  const std::string messages = file_bytes(kOut + "1031/libqor_msg.so");
  ASSERT_GT(sibling.size(), sizeof(Elf64_Ehdr));
  ASSERT_GT(messages.size(), sizeof(Elf64_Ehdr));
  struct Case {
    std::string file;   // below the library's folder
    std::string image;  // its contents; empty for a pipe
  };
  std::vector<Case> cases;
  for (size_t cut : cut_points(sibling)) cases.push_back({"libqor_cobo.so", sibling.substr(0, cut)});
  for (size_t cut : cut_points(messages))
    cases.push_back({"1031/libqor_msg.so", messages.substr(0, cut)});
  cases.push_back({"libqor_cobo.so", ""});
  cases.push_back({"1031/libqor_msg.so", ""});
  for (const Case& c : cases) {
    const std::string why = c.file + (c.image.empty() ? " as a pipe" : " cut at " +
                                                                        std::to_string(c.image.size()));
    Folder library, working;
    const std::string copy = library.add(kOut + kLibrary, kLibrary);
    fs::create_directories(library.path() + "1031");
    const std::string path = library.path() + c.file;
    if (c.image.empty()) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << why;
    } else {
      std::ofstream(path, std::ios::binary) << c.image;
    }
    ChildResult r = run({"/usr/bin/timeout", {"60", kHosts + "host_dlopen", copy},
                         {{"QOR_DEBUG_CPU_TYPE", "0"}, {"LANG", "de_DE"}, {"LC_ALL", ""}}},
                        working);
    EXPECT_EQ(r.out, "\nQOR FATAL ERROR: Cannot load libqor_cobo.so.\n") << why;
    EXPECT_EQ(r.exit_code, 1) << why << "\n" << r.err;
  }
}

// Unloading while threads that used the library live is deferred: they keep
// their blocks and settings through a reload. Once they have ended the
// library unloads, and the next copy gives fresh blocks.
TEST(Host, UnloadWhileThreadsRunIsDeferredUntilTheyEnd) {
  Folder working;
  ChildResult r = run({kHosts + "host_reload", {kOut + kLibrary}, {}}, working);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("unloaded while threads live no\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unloaded after they ended yes\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("failures 0\n"), std::string::npos) << r.err;
}

// A worker that ends while the main thread unloads the library, 2000 times:
// no crash, no hang (the runner's time limit), every round completed.
TEST(Host, ThreadEndingWhileTheLibraryUnloads) {
  Folder working;
  ChildResult r = run({kHosts + "host_exit_race", {kOut + kLibrary, "2000"}, {}}, working);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("rounds 2000\n"), std::string::npos) << r.err;
}

// Detached workers that end while the process exits, in 4000 child
// processes: every child exits normally (no heap fault at exit).
TEST(Host, ThreadsEndingWhileTheProcessExits) {
  Folder working;
  ChildResult r =
      run({kHosts + "host_process_exit_race", {kOut + kLibrary, "4000"}, {}}, working);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("rounds 4000 failed 0\n"), std::string::npos) << r.err;
}

}  // namespace
