// What both host programs do with the library, given its entries: create a
// random stream (its memory comes through the allocation forwarders from the
// processor-specific sibling), draw from it, save it to memory and load it
// back, then run a Fourier transform with the sibling the library loaded.
// Reports go to standard error; standard output is left to the library, so
// that a test sees exactly what the library printed. Returns the exit code.
#pragma once

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "service/fourier_descriptor.h"

namespace host {

struct Entries {
  decltype(&__joxNewStreamEx) new_stream;
  decltype(&__joxiBRngMCG31M1) draw;
  decltype(&__joxGetStreamSize) size;
  decltype(&__joxSaveStreamM) save;
  decltype(&__joxLoadStreamM) load;
  decltype(&__joxDeleteStream) remove;
};

inline int fail(const char* what) {
  std::fprintf(stderr, "failed: %s\n", what);
  return 10;
}

// Every mapped file whose name starts with "libqor_", one "mapped <path>"
// line each, and the path of the processor-specific sibling among them.
inline std::string report_mapped_siblings() {
  const char* processor_specific[] = {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so",
                                      "libqor_navo.so", "libqor_tilp.so"};
  std::string found;
  std::vector<std::string> seen;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  char line[4096];
  while (maps != nullptr && std::fgets(line, sizeof line, maps) != nullptr) {
    const char* path = std::strchr(line, '/');
    if (path == nullptr || std::strstr(path, "/libqor_") == nullptr) continue;
    std::string file(path, std::strcspn(path, "\n"));
    bool known = false;
    for (const std::string& s : seen) known = known || s == file;
    if (known) continue;
    seen.push_back(file);
    std::fprintf(stderr, "mapped %s\n", file.c_str());
    const std::string name = file.substr(file.rfind('/') + 1);
    for (const char* p : processor_specific)
      if (name == p) found = file;
  }
  if (maps != nullptr) std::fclose(maps);
  return found;
}

// x_k = a^k x_0 mod (2^31 - 1), the generator's recurrence written out.
inline uint32_t mcg31_after(uint32_t x, int steps) {
  for (int k = 0; k < steps; ++k) x = static_cast<uint32_t>((uint64_t{1132489760} * x) % 2147483647u);
  return x;
}

inline int use_streams(const Entries& e) {
  const uint32_t seed = 7;
  JoxStream* stream = nullptr;
  if (e.new_stream(&stream, JOX_BRNG_MCG31M1, 1, &seed) != 0 || stream == nullptr)
    return fail("stream creation");
  uint32_t first[4];
  if (e.draw(stream, 4, first) != 0) return fail("draw");
  for (int k = 0; k < 4; ++k)
    if (first[k] != mcg31_after(seed, k)) return fail("stream values");
  const int32_t bytes = e.size(stream);
  if (bytes <= 0) return fail("image size");
  std::vector<uint8_t> image(static_cast<size_t>(bytes));
  if (e.save(stream, image.data()) != 0) return fail("save");
  JoxStream* loaded = nullptr;
  if (e.load(&loaded, image.data()) != 0 || loaded == nullptr) return fail("load");
  uint32_t a = 0, b = 1;
  e.draw(stream, 1, &a);
  e.draw(loaded, 1, &b);
  if (a != b || a != mcg31_after(seed, 4)) return fail("loaded stream continues");
  if (e.remove(&stream) != 0 || e.remove(&loaded) != 0) return fail("delete");
  std::fprintf(stderr, "streams ok\n");
  return 0;
}

// An 8-point complex transform of the unit impulse at 1: output k is
// e^(-2 pi i k / 8), through the processor-specific sibling in use.
inline int use_fourier(const std::string& sibling) {
  if (sibling.empty()) return fail("no processor-specific sibling mapped");
  void* handle = dlopen(sibling.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return fail("sibling not loaded");
  auto create =
      reinterpret_cast<FourierCreateFunction>(dlsym(handle, "qor_dft_trox_create_dcmd"));
  if (create == nullptr) return fail("descriptor creator");
  const int64_t length = 8;
  FourierDescriptor* d = nullptr;
  if (create(&d, 1, &length) != 0 || d == nullptr) return fail("descriptor");
  if (d->methods->commit(d) != 0 || d->forward == nullptr) return fail("commit");
  double data[16] = {};
  data[2] = 1.0;
  if (d->forward(d, data, nullptr, nullptr, nullptr) != 0) return fail("transform");
  for (int k = 0; k < 8; ++k) {
    const double angle = -2.0 * M_PI * k / 8.0;
    if (std::fabs(data[2 * k] - std::cos(angle)) > 1e-15 ||
        std::fabs(data[2 * k + 1] - std::sin(angle)) > 1e-15)
      return fail("transform values");
  }
  d->free_function(d);
  dlclose(handle);
  std::fprintf(stderr, "fourier ok\n");
  return 0;
}

inline int run(const Entries& e) {
  if (int code = use_streams(e)) return code;
  const std::string sibling = report_mapped_siblings();
  return use_fourier(sibling);
}

}  // namespace host
