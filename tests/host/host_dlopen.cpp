// A host that loads the library with dlopen from the absolute path given as
// its argument and resolves its entries by name.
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
  if (argc != 2) return 2;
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
  const int code = host::run(e);
  dlclose(library);
  return code;
}
