/*
 * Gives a test case its own temporary folder, runs a program there as a child process and returns
 * its exact output and exit code. Constructing a Sandbox makes the folder and places the probe in
 * it, and add puts further files beside it. A run sends the child's two output streams to files,
 * waits for the child and reads them back. The load lines are then picked out of the captured
 * standard error, and the destructor removes the folder.
 */
#include "child_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace service_test {

namespace fs = std::filesystem;

namespace {
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An existing destination makes link fail and copy_file throw, so each name can be placed once per
// folder.
void place(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  // A hard link keeps the file's own path (the probe finds its folder
  // through /proc/self/exe); copy when linking is not possible.
  if (link(from.c_str(), to.c_str()) != 0) fs::copy_file(from, to);
}
}  // namespace

Sandbox::Sandbox() {
  std::string root = out_directory() + "service_tmp";
  fs::create_directories(root);
  std::string pattern = root + "/caseXXXXXX";
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory_ = std::string(buffer.data()) + "/";
  place(out_directory() + "service_probe", directory_ + "service_probe");
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

void Sandbox::add(const std::string& source, const std::string& destination) {
  place(out_directory() + source, directory_ + destination);
}

ChildResult Sandbox::run(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::string& working_directory) const {
  fs::create_directories(directory_ + ".capture");
  return run_program(directory_ + "service_probe", arguments, environment,
                     working_directory.empty() ? directory_ : working_directory,
                     directory_ + ".capture/");
}

std::vector<std::string> Sandbox::loads(const ChildResult& result) const {
  std::vector<std::string> lines;
  std::istringstream in(result.err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("load ", 0) != 0) continue;
    std::string path = line.substr(5);
    // The folder name differs on each run; with "$DIR/" in its place, a test can compare against
    // fixed text.
    if (path.rfind(directory_, 0) == 0) path = "$DIR/" + path.substr(directory_.size());
    lines.push_back(path);
  }
  return lines;
}

std::vector<std::string> Sandbox::sibling_loads(const ChildResult& result) const {
  std::vector<std::string> lines;
  const std::string message_library = "/libqor_msg.so";
  // The size test comes first because the subtraction would wrap for a shorter path. The slash in
  // the suffix makes the whole file name count: "/a/xlibqor_msg.so" stays in the list.
  for (const std::string& path : loads(result))
    if (path.size() < message_library.size() ||
        path.compare(path.size() - message_library.size(), message_library.size(),
                     message_library) != 0)
      lines.push_back(path);
  return lines;
}

ChildResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::string& working_directory, const std::string& scratch) {
  const std::string out_path = scratch + "stdout", err_path = scratch + "stderr";
  std::vector<std::string> variables;
  const char* removed[] = {"QOR_DEBUG_CPU_TYPE", "LC_ALL", "LC_MESSAGES", "LANG",
                           "LD_LIBRARY_PATH", "LD_PRELOAD"};
  for (char** e = environ; *e != nullptr; ++e) {
    bool keep = true;
    for (const char* name : removed) {
      size_t n = std::strlen(name);
      // The '=' test limits the match to the whole name: LANG=de is dropped, while LANGUAGE=de is
      // kept.
      if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') keep = false;
    }
    if (keep) variables.emplace_back(*e);
  }
  bool locale_given = false;
  for (const auto& [name, value] : environment) {
    variables.push_back(name + "=" + value);
    if (name == "LC_ALL") locale_given = true;
  }
  if (!locale_given) variables.emplace_back("LC_ALL=C");

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers reach into the strings of variables, which must not grow from here on.
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The capture files are opened before chdir, so a relative scratch path still means the
    // parent's folder.
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (chdir(working_directory.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(125);
  }
  ChildResult result;
  int status = 0;
  // A child killed by signal 9 gives 137; if fork or the wait fails, the code stays -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace service_test
