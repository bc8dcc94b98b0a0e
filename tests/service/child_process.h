// Running the service probe in a temporary folder that holds only the files
// a test case puts there, and reading back its exact output and exit code.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace service_test {

struct ChildResult {
  std::string out;  // standard output, exactly
  std::string err;  // standard error: the probe's reports and its load log
  int exit_code = -1;
};

// The folder of the running program, ending with '/' ("./" where it cannot
// be read): the build's out/ folder for a test, the sandbox for the probe.
inline std::string out_directory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  path[n] = '\0';
  const std::string s = path;
  return s.substr(0, s.rfind('/') + 1);
}

class Sandbox {
 public:
  Sandbox();  // a new empty folder below out/service_tmp/, with the probe in it
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Places out/<source> at <destination> inside the folder (subfolders made).
  void add(const std::string& source, const std::string& destination);
  const std::string& directory() const { return directory_; }  // ends with '/'

  // Runs the probe with these arguments and environment additions (LC_ALL is
  // C unless given; QOR_DEBUG_CPU_TYPE is unset unless given).
  ChildResult run(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment = {},
                  const std::string& working_directory = "") const;

  // The "load <path>" lines of a run, with this folder written as "$DIR/".
  std::vector<std::string> loads(const ChildResult& result) const;
  // The same without the message library's load.
  std::vector<std::string> sibling_loads(const ChildResult& result) const;

 private:
  std::string directory_;
};

// Runs any program (absolute path) with the given arguments; same capture.
ChildResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::string& working_directory, const std::string& scratch);

}  // namespace service_test
