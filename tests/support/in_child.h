// Running a test body in a forked child under an alarm, so that a crash, a
// trap or a hang of the library fails the one case instead of ending or
// stalling the whole test program.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace qor_test {

// The call a child is at, in a page shared with the parent, so that a child
// that dies names its call: write it with child_at (or snprintf into
// child_where(), 256 bytes) before each call.
inline char* child_where() {
  static char* text = [] {
    void* page = mmap(nullptr, 256, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return static_cast<char*>(page == MAP_FAILED ? nullptr : page);
  }();
  return text;
}

template <typename... Args>
void child_at(const char* format, Args... args) {
  if (char* text = child_where()) std::snprintf(text, 256, format, args...);
}

// Runs `body` (returning the child's exit code) in a child that the alarm
// ends after `seconds`; "" when it exited 0, else how it ended and, when it
// named one, the call it was at.
template <typename Body>
std::string in_child(Body body, unsigned seconds) {
  std::fflush(nullptr);
  char* text = child_where();
  if (text != nullptr) text[0] = '\0';
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  const std::string call = text != nullptr && text[0] != '\0' ? std::string(" at ") + text : std::string();
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status)) + call;
  return "exit " + std::to_string(WEXITSTATUS(status)) + call;
}

}  // namespace qor_test
