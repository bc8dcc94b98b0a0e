// A host whose worker thread uses the library and ends while the main thread
// drops the last reference to it, round after round: the worker's thread-exit
// handling must never run in, or free the blocks of, an unloaded copy.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using SetMode = uint32_t (*)(uint32_t);

std::atomic<bool> used{false};

void* worker(void* handle) {
  reinterpret_cast<SetMode>(dlsym(handle, "_zamSetMode"))(0x1A01u);  // gets its block
  used.store(true, std::memory_order_release);
  return nullptr;  // ends at once: its thread-exit handling runs now
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int rounds = std::atoi(argv[2]);
  for (int i = 0; i < rounds; ++i) {
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return 3;
    used.store(false, std::memory_order_relaxed);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, worker, handle) != 0) return 4;
    while (!used.load(std::memory_order_acquire)) {
    }
    dlclose(handle);  // the last reference, while the worker is ending
    pthread_join(thread, nullptr);
  }
  std::fprintf(stderr, "rounds %d\n", rounds);
  return 0;
}
