// A host that loads the library with dlopen from the path given as its first
// argument and resolves its entries by name. A second argument is a folder
// that the host makes its current one after the load, before its first call.
#include <unistd.h>

#include "host_work.h"

namespace {
template <typename Function>
bool resolve(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  if (*function == nullptr) std::fprintf(stderr, "missing entry %s\n", name);
  return *function != nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", dlerror());
    return 3;
  }
  host::Entries e{};
  if (!resolve(library, "__joxNewStreamEx", &e.new_stream) ||
      !resolve(library, "__joxiBRngMCG31M1", &e.draw) ||
      !resolve(library, "__joxGetStreamSize", &e.size) ||
      !resolve(library, "__joxSaveStreamM", &e.save) ||
      !resolve(library, "__joxLoadStreamM", &e.load) ||
      !resolve(library, "__joxDeleteStream", &e.remove))
    return 4;
  if (argc == 3 && chdir(argv[2]) != 0) return 5;
  const int code = host::run(e);
  dlclose(library);
  return code;
}
