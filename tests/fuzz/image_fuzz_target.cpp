// The stream-image body as a target of the shared fuzzing frame: each input
// runs under the watchdog, twice, and the second run must leave the heap as
// it found it (a loaded stream and everything it brought are released).
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/image_fuzz_body.h"

namespace {

std::string run_one(const uint8_t* data, size_t size, qor_fuzz::Digest*) {
  qor_fuzz::WatchdogScope watch(qor_fuzz::format("loading and using a stream image of %zu bytes", size));
  return image_fuzz::run_one(data, size);
}

}  // namespace

const qor_fuzz::Target& qor_fuzz::target() {
  static const Target t = {"image", &image_fuzz::setup, &run_one, &image_fuzz::seeds};
  return t;
}
