// A host that unloads the library while threads that used it keep running,
// loads it again and lets those threads use it once more, then unloads it
// after they have ended and loads it a third time. While a thread that used
// the library lives, unloading it is deferred: the threads keep their blocks
// and settings. Once they have ended the library unloads, and the next copy
// starts from fresh blocks.
#include <dlfcn.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using SetMode = uint32_t (*)(uint32_t);
using GetMode = uint32_t (*)();
using Unary = void (*)(int32_t, const double*, double*);

constexpr uint32_t kFreshMode = 0x1A02u;  // the default of a fresh block

struct Entries {
  SetMode set_mode = nullptr;
  GetMode get_mode = nullptr;
  Unary exp = nullptr;
};

bool open_library(const char* path, void** handle, Entries* e) {
  *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (*handle == nullptr) return false;
  e->set_mode = reinterpret_cast<SetMode>(dlsym(*handle, "_zamSetMode"));
  e->get_mode = reinterpret_cast<GetMode>(dlsym(*handle, "_zamGetMode"));
  e->exp = reinterpret_cast<Unary>(dlsym(*handle, "_zamdExp_HA"));
  return e->set_mode && e->get_mode && e->exp;
}

bool mapped(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  char line[4096];
  bool found = false;
  while (maps != nullptr && std::fgets(line, sizeof line, maps) != nullptr)
    found = found || std::strstr(line, name) != nullptr;
  if (maps != nullptr) std::fclose(maps);
  return found;
}

std::mutex lock;
std::condition_variable changed;
int ready = 0;  // threads that finished their first round
bool reloaded = false;
Entries entries;

// One exp call checked, then the mode found is returned and `mode` set.
uint32_t round_trip(uint32_t mode, int* failures) {
  const double x = 1.0;
  double y = 0;
  entries.exp(1, &x, &y);
  if (std::fabs(y - 2.718281828459045) > 1e-15) ++*failures;
  const uint32_t found = entries.get_mode();
  entries.set_mode(mode);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = nullptr;
  if (!open_library(argv[1], &library, &entries)) return 3;
  constexpr int kThreads = 3;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      const uint32_t own = 0x141001u + static_cast<uint32_t>(t);
      if (round_trip(own, &failures[t]) != kFreshMode) ++failures[t];
      {
        std::unique_lock<std::mutex> hold(lock);
        ++ready;
        changed.notify_all();
        changed.wait(hold, [] { return reloaded; });
      }
      // The same copy: this thread's block and its setting are still there.
      if (round_trip(0x281003u, &failures[t]) != own) ++failures[t];
    });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [] { return ready == kThreads; });
  }
  dlclose(library);
  std::fprintf(stderr, "unloaded while threads live %s\n", mapped(argv[1]) ? "no" : "yes");
  if (!open_library(argv[1], &library, &entries)) return 4;
  {
    std::lock_guard<std::mutex> hold(lock);
    reloaded = true;
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  int main_failures = 0;
  entries.set_mode(0x141002u);
  dlclose(library);
  std::fprintf(stderr, "unloaded after they ended %s\n", mapped(argv[1]) ? "no" : "yes");
  if (!open_library(argv[1], &library, &entries)) return 5;
  // A fresh copy: fresh blocks for the loading thread and for a new thread.
  if (round_trip(0x141003u, &main_failures) != kFreshMode) ++main_failures;
  std::thread later([&main_failures] {
    int f = 0;
    if (round_trip(0x141004u, &f) != kFreshMode) ++f;
    main_failures += f;
  });
  later.join();
  dlclose(library);
  int total = main_failures;
  for (int f : failures) total += f;
  std::fprintf(stderr, "failures %d\n", total);
  return total == 0 ? 0 : 6;
}
