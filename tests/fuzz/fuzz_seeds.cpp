// Writes the seed inputs of the fuzzing target it is built with into a
// folder, one file per seed (the committed corpora start from them).
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const auto& [name, bytes] : qor_fuzz::target().seeds()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(file);
    ++written;
  }
  std::printf("%d %s seeds in %s\n", written, qor_fuzz::target().name, argv[1]);
  return 0;
}
