// Writes the seed images of the stream-image fuzzing target into a folder,
// one file per image.
#include <cstdio>
#include <string>

#include "tests/fuzz/image_fuzz_body.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const auto& [name, image] : image_fuzz::seeds()) {
    const std::string path = std::string(argv[1]) + "/" + name + ".img";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(file);
    ++written;
  }
  std::printf("%d seed images in %s\n", written, argv[1]);
  return 0;
}
