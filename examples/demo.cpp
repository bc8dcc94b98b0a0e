// Loads libqor_kernels_sse42.so from this program's folder with dlopen and
// runs every demonstration section against it.
#include "demo.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Sections register from static initialisers in other source files, whose relative order is
// unspecified. A function-local static is built on first use, so the list exists however early the
// first registration comes.
std::vector<DemoSection>& sections() {
  static std::vector<DemoSection> all;
  return all;
}

std::string program_directory() {
  char path[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
  // readlink adds no terminator; the buffer's extra byte leaves room for one even when all
  // PATH_MAX bytes are filled.
  if (n <= 0) return ".";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash) *slash = '\0';
  return path;
}
}  // namespace

int demo_register(const DemoSection& section) {
  sections().push_back(section);
  return 0;
}

int main() {
  std::string path = program_directory() + "/libqor_kernels_sse42.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  std::printf("loaded %s\n", path.c_str());
  // Registration order says nothing about running order, so the sort makes it deterministic: 100
  // runs before 110.
  std::sort(sections().begin(), sections().end(),
            [](const DemoSection& a, const DemoSection& b) { return a.order < b.order; });
  for (const DemoSection& section : sections()) {
    std::printf("\n== %s ==\n", section.title);
    // Flushed first so the heading is out even if the section crashes.
    std::fflush(stdout);
    section.run(library);
    std::fflush(stdout);
  }
  if (sections().empty()) std::printf("no sections built yet\n");
  dlclose(library);
  return 0;
}
