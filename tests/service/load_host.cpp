// A host that loads the library with dlopen and reports to standard error how
// many threads the process has before and after, and which sibling objects
// are mapped after the load. Standard output is left to the library.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
int thread_count() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

int siblings_mapped() {
  int count = 0;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  char line[4096];
  const char* names[] = {"libqor_cobo", "libqor_fesk", "libqor_vuq", "libqor_navo",
                         "libqor_tilp", "libqor_core", "libqor_sequential", "libqor_msg"};
  while (maps && std::fgets(line, sizeof line, maps))
    for (const char* name : names)
      if (std::strstr(line, name)) ++count;
  if (maps) std::fclose(maps);
  return count;
}
}  // namespace

int main() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return 2;
  path[n] = '\0';
  std::string library = path;
  library = library.substr(0, library.rfind('/') + 1) + "libqor_kernels_sse42.so";
  int before = thread_count();
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", dlerror());
    return 3;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "threads %d %d\nsiblings %d\n", before, thread_count(), siblings_mapped());
  dlclose(handle);
  return 0;
}
