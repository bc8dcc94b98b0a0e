// The body of the stream-image fuzzing target, shared by the libFuzzer
// program, the seed writer and the replay test of the regular suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image_fuzz {

// Registers the caller's generator the seeds use (a generator of our own
// whose functions run on any state). Call once, before the first input.
void setup();

// Loads the input through the memory loader and the file loader, checks what
// they return against each other and against the loaders' contract, and
// uses every stream that loads. Returns what went wrong, empty when nothing.
std::string run_one(const uint8_t* data, size_t size);

// Saved images of every generator and stream kind the library can save,
// with and without each kind of data block, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds();

}  // namespace image_fuzz
