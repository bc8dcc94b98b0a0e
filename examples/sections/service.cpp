// Library services: loading the library starts no thread and loads no
// sibling library; the siblings are found on the first forwarded call.
#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "demo.h"

namespace {

// Linux keeps one directory per thread in /proc/self/task, so counting the names that don't start
// with a dot counts threads. The result is 0 if the directory can't be opened.
int thread_count() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

void run(void*) {
  const char* siblings[] = {"libqor_cobo.so", "libqor_fesk.so",       "libqor_vuq.so",
                            "libqor_navo.so", "libqor_tilp.so",       "libqor_core.so",
                            "libqor_sequential.so", "libqor_msg.so"};
  // One flag per name, in the order of siblings. A library usually has several lines in the maps
  // file, and a flag counts it once where a counter would not. If the file can't be opened, all
  // flags stay false.
  bool mapped[8] = {};
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, maps))
      for (int i = 0; i < 8; ++i)
        if (std::strstr(line, siblings[i])) mapped[i] = true;
    std::fclose(maps);
  }
  int count = 0;
  for (bool m : mapped) count += m;
  // Both figures describe the process at this moment, so a forwarded call made before this section
  // could change them.
  std::printf("  threads in this process after the load: %d\n", thread_count());
  std::printf("  sibling libraries mapped after the load: %d", count);
  for (int i = 0; i < 8; ++i)
    if (mapped[i]) std::printf(" %s", siblings[i]);
  std::printf("\n  (allocation, BLAS, LAPACK and Fourier calls of the library find their\n"
              "   sibling library on first use; the message catalogue prints only on failure)\n");
}

int registered = demo_register({"Library services: lazy loading", 10, &run});

}  // namespace
