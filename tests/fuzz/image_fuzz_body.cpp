// The stream-image fuzzing body. An input is handed to both loaders:
// - the memory loader gets an exactly sized heap block. Its contract is a
//   buffer that holds the whole image, so an input shorter than the image its
//   header describes (the state, and as many blocks as the header counts if
//   the generator's streams can carry that many kinds) is completed with zero
//   bytes up to that length; any read past the block is a finding.
// - the file loader gets exactly the input as a file: it knows the length,
//   so a short image is its own refusal (-1103).
// When the input holds the whole image both loaders must agree, and a stream
// that loads must draw, copy, save and load again to the same stream.
#include "tests/fuzz/image_fuzz_body.h"

#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "qor_rng.h"
#include "stats/rng/rng_internal.h"
#include "tests/fuzz/own_generator.h"

namespace image_fuzz {

namespace {

// ---- A caller's generator ------------------------------------------------------------
using own_generator::OwnState;
using own_generator::own_d;
using own_generator::own_i;
using own_generator::own_s;
int32_t own_init(int32_t, JoxStream* stream, int32_t n, const uint32_t* params) {
  own_generator::own_seed(stream, n, params);
  return 0;
}
int32_t own_id = 0;

// ---- Reading the input as the loaders see it ------------------------------------------
struct View {
  const uint8_t* data;
  size_t size;
  uint32_t byte(size_t at) const { return at < size ? data[at] : 0u; }
  uint32_t u16(size_t at) const { return byte(at) | byte(at + 1) << 8; }
  uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// The length of the whole image the input's header describes, counting only
// what a loader may read: the header, the state when the generator is known
// and the size field agrees, and the blocks when the count is one the
// generator's streams can carry, each as far as the block rules let the
// loader read it (absent bytes read as zero).
size_t whole_image_length(const View& in) {
  size_t length = 20;
  const qor_rng::ResolvedId resolved = qor_rng::resolve_id(static_cast<int32_t>(in.u32(16)));
  if (__joxIsBrngValid(resolved.table, resolved.index, resolved.sub) != 0) return length;
  const JoxBrngProperties* record = resolved.record();
  if (in.u16(10) != static_cast<uint32_t>(record->stateSize - 16)) return length;
  // The stream as the loader holds it when it reads the blocks: the header,
  // then the state bytes of the image (the block rules read its dimension).
  std::vector<uint64_t> stream_words((static_cast<size_t>(record->stateSize) + 7) / 8, 0);
  auto* stream_bytes = reinterpret_cast<uint8_t*>(stream_words.data());
  for (size_t i = 0; i < static_cast<size_t>(record->stateSize - 16); ++i)
    stream_bytes[16 + i] = static_cast<uint8_t>(in.byte(length + i));
  const auto* stream = reinterpret_cast<const JoxStream*>(stream_bytes);
  length += static_cast<size_t>(record->stateSize - 16);
  const uint32_t count = in.u16(12);
  if (count > qor_rng::block_kinds_carried(resolved)) return length;
  const bool keyed = in.byte(0) != 0;
  const size_t block_header = keyed ? 24 : 8;
  for (uint32_t b = 0; b < count; ++b) {
    const uint32_t id = in.u32(length);
    uint64_t key[2] = {0, 0};
    if (keyed)
      for (int half = 0; half < 2; ++half)
        key[half] = in.u32(length + 4 + 8 * half) |
                    static_cast<uint64_t>(in.u32(length + 8 + 8 * half)) << 32;
    const uint32_t size = in.u32(length + block_header - 4);
    length += block_header;
    if (!qor_rng::block_is_possible(resolved, stream, id, key, size)) return length;
    length += size;
  }
  return length;
}

// A file holding exactly the input, reached by a path.
class InputFile {
 public:
  InputFile() : fd_(memfd_create("qor_image", 0)) {
    std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool write(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    return size == 0 || pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size);
  }
  const char* path() const { return path_; }

 private:
  int fd_;
  char path_[64] = {};
};

JoxStream* const kUntouched = reinterpret_cast<JoxStream*>(0x1);

std::vector<uint8_t> image_of(const JoxStream* stream, std::string* problem) {
  const int32_t size = __joxGetStreamSize(stream);
  if (size < 20) {
    *problem = "a loaded stream has no image size";
    return {};
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  if (__joxSaveStreamM(stream, image.data()) != 0) *problem = "a loaded stream does not save";
  return image;
}

template <typename T>
std::vector<T> draw(JoxStream* stream, int32_t n, int which) {
  const JoxBrngProperties& record =
      *qor_rng::resolve_id(stream->id).record();
  std::vector<T> out(static_cast<size_t>(n) * 4 + 4, T(0));
  if (which == 0) record.dOutput(stream, n, reinterpret_cast<double*>(out.data()), 0.0, 1.0);
  if (which == 1) record.sOutput(stream, n, reinterpret_cast<float*>(out.data()), -1.0f, 1.0f);
  if (which == 2) {
    // The record's integer slot holds the generator's own integer output: of
    // 64-bit units for a word size of 8, called through its own type.
    if (record.wordSize == 8) {
      using Output64 = int32_t (*)(JoxStream*, int32_t, uint64_t*);
      reinterpret_cast<Output64>(record.iOutput)(stream, n, reinterpret_cast<uint64_t*>(out.data()));
    } else {
      record.iOutput(stream, n, reinterpret_cast<uint32_t*>(out.data()));
    }
  }
  return out;
}

// Uses a stream that loaded: draws, copies, saves and loads it again; the
// copy and the reloaded stream continue alike.
std::string exercise(JoxStream* stream) {
  std::string problem;
  const bool hardware = stream->id == JOX_BRNG_TRNG;
  const std::vector<uint8_t> image = image_of(stream, &problem);
  if (!problem.empty()) return problem;
  JoxStream* again = nullptr;
  if (__joxLoadStreamM(&again, image.data()) != 0 || again == nullptr)
    return "the image of a loaded stream does not load";
  const std::vector<uint8_t> image_again = image_of(again, &problem);
  if (image_again.size() != image.size()) problem = "a reloaded stream saves to another size";
  JoxStream* copy = nullptr;
  if (problem.empty() && __joxCopyStream(&copy, stream) != 0) problem = "a loaded stream does not copy";
  for (int which = 0; which < 3 && problem.empty(); ++which) {
    const auto a = draw<double>(stream, 37, which);
    const auto b = draw<double>(again, 37, which);
    const auto c = draw<double>(copy, 37, which);
    if (!hardware && (std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0 ||
                      std::memcmp(a.data(), c.data(), a.size() * sizeof(double)) != 0))
      problem = "a reloaded or copied stream draws other numbers";
  }
  if (copy != nullptr) __joxDeleteStream(&copy);
  __joxDeleteStream(&again);
  return problem;
}

bool header_refusal(int32_t status) { return status == -1110 || status == -1111; }

}  // namespace

void setup() {
  if (own_id != 0) return;
  const JoxBrngProperties own = {static_cast<int32_t>(sizeof(OwnState)), 1, 0, 4, 32, 0,
                                 &own_init, &own_s, &own_d, &own_i};
  own_id = __joxRegisterBrng(&own);
}

std::string run_one(const uint8_t* data, size_t size) {
  static InputFile file;
  const View in{data, size};
  const size_t whole = whole_image_length(in);
  const size_t length = size > whole ? size : whole;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  std::memset(buffer.get() + size, 0, length - size);

  JoxStream* from_memory = kUntouched;
  const int32_t memory = __joxLoadStreamM(&from_memory, buffer.get());
  JoxStream* from_file = kUntouched;
  const int32_t file_status =
      file.write(data, size) ? __joxLoadStreamF(&from_file, file.path(), -1) : 0;

  std::string problem;
  if (memory != 0 && memory != -4 && memory != -1130 && memory != -1200)
    problem = "memory loader status " + std::to_string(memory);
  if (memory != 0 && from_memory != nullptr && from_memory != kUntouched)
    problem = "a failed memory load left a stream";
  if (memory == 0 && (from_memory == nullptr || from_memory == kUntouched))
    problem = "a memory load succeeded without a stream";
  if (file_status != 0 && from_file != nullptr && from_file != kUntouched)
    problem = "a failed file load left a stream";
  if (file_status == 0 && (from_file == nullptr || from_file == kUntouched))
    problem = "a file load succeeded without a stream";
  if (problem.empty() && size >= whole) {
    // The whole image is there: both loaders see the same bytes.
    const bool agree = (memory == 0 && file_status == 0) ||
                       (memory == -1200 && header_refusal(file_status)) ||
                       (memory == file_status);
    if (!agree)
      problem = "the loaders disagree: memory " + std::to_string(memory) + ", file " +
                std::to_string(file_status);
  }
  if (problem.empty() && memory == 0 && file_status == 0) {
    const std::vector<uint8_t> a = image_of(from_memory, &problem);
    const std::vector<uint8_t> b = image_of(from_file, &problem);
    if (problem.empty() && a != b) problem = "the loaders made different streams";
  }
  if (problem.empty() && memory == 0) problem = exercise(from_memory);
  if (memory == 0) __joxDeleteStream(&from_memory);
  if (file_status == 0) __joxDeleteStream(&from_file);
  return problem;
}

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

void* block_data(uint32_t size, uint8_t fill) {
  void* data = qor_serv_qor_malloc(size, 64);
  std::memset(data, fill, size);
  return data;
}

// A leftover block of the uniform-bits distributions (16 bytes) whose count,
// at byte 12 (block 11) or 8 (block 12), is one the loader accepts.
void* leftover_data(uint32_t id, uint8_t fill, uint32_t count) {
  void* data = block_data(16, fill);
  std::memcpy(static_cast<uint8_t*>(data) + (id == JOX_CHUNK_BITS32_LEFTOVER ? 12 : 8), &count, 4);
  return data;
}

void add_image(Seeds* out, const std::string& name, JoxStream* stream) {
  std::string ignored;
  out->emplace_back(name, image_of(stream, &ignored));
}

// The same image without key fields, as version 0.
std::vector<uint8_t> version_zero(const std::vector<uint8_t>& image, int32_t state_bytes) {
  std::vector<uint8_t> old(image.begin(), image.begin() + 20 + state_bytes);
  old[0] = 0;
  size_t at = 20 + static_cast<size_t>(state_bytes);
  const uint32_t count = image[12] | image[13] << 8;
  for (uint32_t b = 0; b < count && at + 24 <= image.size(); ++b) {
    uint32_t size;
    std::memcpy(&size, &image[at + 20], 4);
    old.insert(old.end(), image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 4);
    old.insert(old.end(), image.begin() + static_cast<long>(at) + 20,
               image.begin() + static_cast<long>(at + 24 + size));
    at += 24 + size;
  }
  return old;
}

struct BlockKind {
  uint32_t id;
  uint32_t size;
};
constexpr BlockKind kDistributionBlocks[] = {{1, 8}, {2, 16}, {3, 696}, {4, 1328}, {5, 544},
                                             {6, 600}, {7, 16}, {8, 8}};

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  setup();
  Seeds out;
  struct Generator {
    const char* name;  // null: named by its record
    int32_t id;
    std::vector<uint32_t> seed;
  };
  std::vector<Generator> generators = {
      {"mcg31m1", JOX_BRNG_MCG31M1, {5}},   {"r250", JOX_BRNG_R250, {7}},
      {"mrg32k3a", JOX_BRNG_MRG32K3A, {1, 2, 3, 4, 5, 6}},
      {"mcg59", JOX_BRNG_MCG59, {3, 4}},    {"wh_0", JOX_BRNG_WH, {9}},
      {"wh_272", JOX_BRNG_WH + 272, {9}},   {"legacy_0", 0, {8}},
      {"legacy_3", 3, {1}},                 {"legacy_wh_4", 4, {1}},
      {"legacy_wh_276", 276, {1}},          {"own", own_id, {11}},
  };
  if (__joxCPUisRDRAND()) generators.push_back({"trng", JOX_BRNG_TRNG, {0, 4}});
  // Every other generator of the registry that has functions, by record.
  for (int32_t index = 0; index < qor_rng::kBuiltInRecords; ++index) {
    const JoxBrngProperties& record = __RegBrngsNew[index];
    const int32_t id = (index + 1) << 20;
    bool listed = false;
    for (const Generator& g : generators) listed = listed || g.id == id;
    if (!listed && record.initStream != nullptr && index != qor_rng::kRecordIAbstract &&
        index != qor_rng::kRecordDAbstract && index != qor_rng::kRecordSAbstract &&
        index != qor_rng::kRecordTRNG)
      generators.push_back({nullptr, id, {1}});
  }
  for (const Generator& g : generators) {
    JoxStream* stream = nullptr;
    if (__joxNewStreamEx(&stream, g.id, static_cast<int32_t>(g.seed.size()), g.seed.data()) != 0)
      continue;
    const std::string base =
        g.name != nullptr ? std::string(g.name) : "record_" + std::to_string((g.id >> 20) - 1);
    add_image(&out, base, stream);
    const JoxBrngProperties& record = *qor_rng::resolve_id(g.id).record();
    const int32_t state_bytes = record.stateSize - 16;
    // One block of each distribution kind, then all of them together.
    for (const BlockKind& kind : kDistributionBlocks) {
      JoxStream* one = nullptr;
      __joxCopyStream(&one, stream);
      __joxAddChunk(one, kind.id, nullptr, block_data(kind.size, static_cast<uint8_t>(kind.id)),
                    kind.size);
      add_image(&out, base + "_block" + std::to_string(kind.id), one);
      __joxDeleteStream(&one);
    }
    JoxStream* all = nullptr;
    __joxCopyStream(&all, stream);
    for (const BlockKind& kind : kDistributionBlocks)
      __joxAddChunk(all, kind.id, nullptr, block_data(kind.size, 0x5a), kind.size);
    if (record.wordSize == 16) {
      __joxAddChunk(all, JOX_CHUNK_BITS32_LEFTOVER, nullptr, leftover_data(JOX_CHUNK_BITS32_LEFTOVER, 3, 2), 16);
      __joxAddChunk(all, JOX_CHUNK_BITS64_LEFTOVER, nullptr, leftover_data(JOX_CHUNK_BITS64_LEFTOVER, 4, 1), 16);
    }
    add_image(&out, base + "_all_blocks", all);
    std::string ignored;
    out.emplace_back(base + "_all_blocks_v0", version_zero(image_of(all, &ignored), state_bytes));
    __joxDeleteStream(&all);
    __joxDeleteStream(&stream);
  }
  // Quasi-random streams with their tables in data blocks: Sobol with the
  // caller's direction numbers (blocks 9 and 13), and Niederreiter beyond
  // the dimensions its state holds (block 10).
  {
    std::vector<uint32_t> sobol = {3, 1, 4};
    std::vector<uint32_t> niederreiter = {320, 1, 4};
    for (uint32_t k = 0; k < 32 * 3; ++k) sobol.push_back(0x80000000u >> (k % 32) | (k * 2654435761u & 0x7fffu) << 1);
    for (uint32_t k = 0; k < 32 * 320; ++k) niederreiter.push_back(0x80000000u >> (k % 32) ^ k * 2246822519u);
    const std::pair<const char*, std::pair<int32_t, const std::vector<uint32_t>*>> quasi[] = {
        {"sobol_blocks", {JOX_BRNG_SOBOL, &sobol}}, {"niederr_blocks", {JOX_BRNG_NIEDERR, &niederreiter}}};
    for (const auto& [name, spec] : quasi) {
      JoxStream* stream = nullptr;
      if (__joxNewStreamEx(&stream, spec.first, static_cast<int32_t>(spec.second->size()),
                           spec.second->data()) == 0) {
        add_image(&out, name, stream);
        JoxStream* copy = nullptr;
        __joxCopyStream(&copy, stream);
        add_image(&out, std::string(name) + "_copy", copy);
        __joxDeleteStream(&copy);
      }
      __joxDeleteStream(&stream);
    }
  }
  // A block shared through the read-only table, and a table of the
  // hypergeometric kind's smaller size.
  {
    JoxStream* stream = nullptr;
    const uint32_t seed = 9;
    __joxNewStreamEx(&stream, JOX_BRNG_WH + 5, 1, &seed);
    uint64_t key[2];
    __joxGenerateNewGlobalRODataTableEntryId(key, 77);
    __joxAddChunk(stream, JOX_CHUNK_BITS32_LEFTOVER, key, leftover_data(JOX_CHUNK_BITS32_LEFTOVER, 0x3c, 3), 16);
    __joxAddChunk(stream, JOX_CHUNK_HYPERGEOMETRIC_SETUP, nullptr, block_data(8 * 7 + 48, 6),
                  8 * 7 + 48);
    add_image(&out, "wh_shared_key", stream);
    __joxDeleteStream(&stream);
  }
  // Abstract streams save like any other (their images are refused on load).
  {
    static uint32_t words[16] = {1, 2, 3, 4};
    static double reals[16] = {0.5};
    static float floats[16] = {0.25f};
    auto refill = [](JoxStream*, int32_t*, void*, int32_t*, int32_t*, int32_t*) -> int32_t {
      return 0;
    };
    JoxStream* stream = nullptr;
    if (__joxiNewAbstractStream(&stream, 16, words, refill) == 0) {
      add_image(&out, "abstract_i", stream);
      __joxDeleteStream(&stream);
    }
    if (__joxdNewAbstractStream(&stream, 16, reals, 0.0, 1.0, refill) == 0) {
      add_image(&out, "abstract_d", stream);
      __joxDeleteStream(&stream);
    }
    if (__joxsNewAbstractStream(&stream, 16, floats, 0.0f, 1.0f, refill) == 0) {
      add_image(&out, "abstract_s", stream);
      __joxDeleteStream(&stream);
    }
  }
  return out;
}

}  // namespace image_fuzz
