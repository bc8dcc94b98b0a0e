// A host whose detached worker threads, each holding a vector-math block, end
// while the process exits, round after round in child processes: the
// library's unload at exit must not free the heap under a thread that is
// still releasing its own block.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using SetMode = uint32_t (*)(uint32_t);

constexpr int kWorkers = 32;
pthread_barrier_t started;
SetMode set_mode = nullptr;

void* worker(void*) {
  set_mode(0x1A01u);  // gets its block
  pthread_barrier_wait(&started);
  return nullptr;  // its thread-exit handling runs while the process exits
}

// One child's life: load the library, start the workers, and exit as soon as
// they have their blocks.
[[noreturn]] void child(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) _exit(3);
  set_mode = reinterpret_cast<SetMode>(dlsym(handle, "_zamSetMode"));
  if (set_mode == nullptr) _exit(3);
  pthread_barrier_init(&started, nullptr, kWorkers + 1);
  pthread_attr_t detached;
  pthread_attr_init(&detached);
  pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
  for (int i = 0; i < kWorkers; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &detached, worker, nullptr) != 0) _exit(4);
  }
  pthread_barrier_wait(&started);
  std::exit(0);  // runs the library's destructor while the workers end
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int rounds = std::atoi(argv[2]);
  int failed = 0;
  for (int i = 0; i < rounds; ++i) {
    const pid_t pid = fork();
    if (pid < 0) return 5;
    if (pid == 0) child(argv[1]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "round %d: child status 0x%x\n", i, status);
      ++failed;
    }
  }
  std::fprintf(stderr, "rounds %d failed %d\n", rounds, failed);
  return failed == 0 ? 0 : 1;
}
