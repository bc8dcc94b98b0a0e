// Stream images: a 20-byte header, the generator state and the data blocks,
// written to and read from a file or a caller's buffer.
//
// An image may come from anywhere, so the loaders believe none of its sizes:
// the header must agree with the generator's record, the state must be one the
// generator can run on, and each data block must be one that a stream of the
// generator can carry, with the size such a block has, before anything is
// allocated for it. The distributions' set-ups it carries are not believed
// either: their next draws rebuild them.
#include <cstdio>

#include "stats/rng/dist_cache_blocks.h"
#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

constexpr int32_t kImageHeaderSize = 20;
constexpr uint8_t kImageVersion = 1;
constexpr int32_t kBlockHeaderSize = 24;  // id, key, size
constexpr int64_t kImageFieldLimit = 65535;

struct JoxStreamCursor {
  uint8_t* base;
  int32_t position;
};

using WriteFunction = int32_t (*)(const void* from, int32_t item_size, int32_t count, void* sink);
using ReadFunction = int32_t (*)(void* to, int32_t item_size, int32_t count, void* source);

void put_u16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get_u16(const uint8_t* at) { return at[0] | (static_cast<uint32_t>(at[1]) << 8); }
uint32_t get_u32(const uint8_t* at) {
  return at[0] | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}
void put_u64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t get_u64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// The image size in 64-bit arithmetic, or -1 when the 16-bit fields of the
// header cannot describe the stream or the size does not fit an i32.
int64_t image_size(const JoxStream* stream, const JoxBrngProperties* record) {
  int64_t state_bytes = static_cast<int64_t>(record->stateSize) - kHeaderSize;
  if (state_bytes > kImageFieldLimit) return -1;
  int64_t size = kImageHeaderSize + state_bytes;
  int64_t blocks = 0;
  for (const JoxChunk* node = stream->chunks; node != nullptr; node = node->next) {
    size += kBlockHeaderSize + static_cast<int64_t>(node->size);
    if (++blocks > kImageFieldLimit || size > INT32_MAX) return -1;
  }
  return size;
}

int32_t write_image(const JoxStream* stream, WriteFunction write, void* sink) {
  const JoxBrngProperties* record = record_of(stream);
  uint8_t header[kImageHeaderSize] = {};
  header[0] = kImageVersion;
  header[4] = 'R';
  header[5] = 'N';
  header[6] = 'G';
  put_u16(header + 8, kImageHeaderSize);
  put_u16(header + 10, static_cast<uint32_t>(record->stateSize - kHeaderSize));
  put_u16(header + 12, static_cast<uint32_t>(__joxGetNumChunks(stream)));
  put_u32(header + 16, static_cast<uint32_t>(stream->id));
  int32_t status = write(header, 1, kImageHeaderSize, sink);
  if (status != JOX_RNG_STATUS_OK) return status;
  status = write(reinterpret_cast<const uint8_t*>(stream) + kHeaderSize, 1,
                 record->stateSize - kHeaderSize, sink);
  if (status != JOX_RNG_STATUS_OK) return status;
  for (const JoxChunk* node = stream->chunks; node != nullptr; node = node->next) {
    uint8_t block[kBlockHeaderSize];
    put_u32(block, node->id);
    put_u64(block + 4, node->key[0]);
    put_u64(block + 12, node->key[1]);
    put_u32(block + 20, node->size);
    status = write(block, 1, kBlockHeaderSize, sink);
    if (status != JOX_RNG_STATUS_OK) return status;
    if (node->size != 0) {
      status = write(node->data, 1, static_cast<int32_t>(node->size), sink);
      if (status != JOX_RNG_STATUS_OK) return status;
    }
  }
  return JOX_RNG_STATUS_OK;
}

// A copy of the path with a terminating zero (pathLen >= 0), or the path itself.
int32_t path_copy(const char* path, int32_t path_length, char** copy) {
  *copy = nullptr;
  if (path_length < 0) return JOX_RNG_STATUS_OK;
  *copy = static_cast<char*>(
      qor_serv_qor_malloc(static_cast<uint64_t>(path_length) + 1, kStreamAlignment));
  if (*copy == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  std::memcpy(*copy, path, static_cast<size_t>(path_length));
  (*copy)[path_length] = 0;
  return JOX_RNG_STATUS_OK;
}

struct LoadCodes {
  int32_t bad_header;
  int32_t bad_version;
};

bool is_abstract_record(int32_t canonical) {
  return canonical == kRecordIAbstract || canonical == kRecordDAbstract ||
         canonical == kRecordSAbstract;
}

// The length of an image file, or -1 when the file cannot tell it (a pipe, a
// terminal): measured once before the first read, so that a block whose
// declared size exceeds what the file still holds is found short before its
// memory is asked for.
int64_t file_length(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  std::rewind(file);
  return end;
}

// Whether `size` more bytes can still come from the source: always for a
// caller's buffer, which holds a whole image by contract, and for a file of
// unknown length; for other files, only when they lie between the read
// position and the end.
struct SourceBound {
  FILE* file;      // null: a caller's buffer
  int64_t length;  // the file's length, -1 when unknown
  bool holds(uint32_t size) const {
    if (file == nullptr || length < 0) return true;
    const long here = std::ftell(file);
    return here < 0 || static_cast<int64_t>(size) <= length - here;
  }
};

// Reads one image from the source and makes a stream of it.
int32_t read_image(JoxStream** out, ReadFunction read, void* source, SourceBound bound,
                   LoadCodes codes) {
  uint8_t header[kImageHeaderSize];
  int32_t status = read(header, 1, kImageHeaderSize, source);
  if (status != JOX_RNG_STATUS_OK) return status;
  if (header[4] != 'R' || header[5] != 'N' || header[6] != 'G') return codes.bad_header;
  uint32_t version = header[0];
  if (version > kImageVersion) return codes.bad_version;
  int32_t id = static_cast<int32_t>(get_u32(header + 16));
  ResolvedId resolved = resolve_id(id);
  if (__joxIsBrngValid(resolved.table, resolved.index, resolved.sub) != JOX_RNG_STATUS_OK)
    return codes.bad_header;
  const JoxBrngProperties* record = resolved.record();
  // Abstract streams hold a caller's buffer and callback address: an image of
  // one cannot be trusted. Records without functions have no generator yet.
  int32_t canonical = canonical_record_index(resolved);
  if (is_abstract_record(canonical) || record->initStream == nullptr) return codes.bad_header;
  if (static_cast<int64_t>(get_u16(header + 10)) != static_cast<int64_t>(record->stateSize) - 16)
    return codes.bad_header;
  if (get_u16(header + 8) < kImageHeaderSize) return codes.bad_header;
  uint32_t block_count = get_u16(header + 12);
  // Each kind of block occurs at most once per stream: more blocks than the
  // generator's streams can carry kinds is a forged count, refused before a
  // byte past the state is read (the memory loader has no length to go by).
  if (block_count > block_kinds_carried(resolved)) return codes.bad_header;

  JoxStream* stream = nullptr;
  status = __joxAllocateStream(&stream, resolved.table, id, resolved.index, resolved.sub);
  if (status != JOX_RNG_STATUS_OK) {
    *out = nullptr;
    return status;
  }
  status = read(reinterpret_cast<uint8_t*>(stream) + kHeaderSize, 1,
                record->stateSize - kHeaderSize, source);
  if (stream->id == JOX_BRNG_TRNG && __joxCPUisRDRAND() == 0) status = JOX_RNG_STATUS_NO_HARDWARE;
  if (status == JOX_RNG_STATUS_OK && !loaded_state_is_valid(resolved, stream))
    status = codes.bad_header;

  uint32_t seen_ids = 0;  // each kind of block occurs at most once per stream
  for (uint32_t b = 0; status == JOX_RNG_STATUS_OK && b < block_count; ++b) {
    uint8_t field[16];
    status = read(field, 1, 4, source);
    if (status != JOX_RNG_STATUS_OK) break;
    uint32_t block_id = get_u32(field);
    uint64_t key[2] = {0, 0};
    if (version == 1) {
      status = read(field, 1, 16, source);
      if (status != JOX_RNG_STATUS_OK) break;
      key[0] = get_u64(field);
      key[1] = get_u64(field + 8);
    }
    status = read(field, 1, 4, source);
    if (status != JOX_RNG_STATUS_OK) break;
    uint32_t size = get_u32(field);
    if (!block_is_possible(resolved, stream, block_id, key, size) || (seen_ids & (1u << block_id)) != 0) {
      status = codes.bad_header;
      break;
    }
    seen_ids |= 1u << block_id;
    // A file too short for the block would end in a short read: end there
    // without the block's memory, which a forged size could make absurd.
    if (!bound.holds(size)) {
      status = JOX_RNG_STATUS_FILE_READ;
      break;
    }
    void* data = qor_serv_qor_malloc(size, kStreamAlignment);
    if (data == nullptr) {
      status = JOX_RNG_STATUS_NO_MEMORY;
      break;
    }
    status = read(data, 1, static_cast<int32_t>(size), source);
    if (status == JOX_RNG_STATUS_OK && !block_content_is_valid(block_id, data, size))
      status = codes.bad_header;
    if (status != JOX_RNG_STATUS_OK) {
      qor_serv_qor_free(data);
      break;
    }
    // A distribution's set-up is rebuilt by its next draw, never taken on trust.
    dist::forget_setup(block_id, data, size);
    status = add_chunk(stream, block_id, key, data, size, true);
    if (status != JOX_RNG_STATUS_OK) {
      qor_serv_qor_free(data);
      if (status == JOX_RNG_STATUS_BAD_IMAGE_HEADER) status = codes.bad_header;
      break;
    }
    // A key already in the shared table: the block took the table's data.
    if (stream->chunks->data != data) qor_serv_qor_free(data);
  }
  if (status == JOX_RNG_STATUS_OK && !loaded_blocks_are_valid(resolved, stream))
    status = codes.bad_header;
  if (status != JOX_RNG_STATUS_OK) {
    __joxDeleteStream(&stream);
    *out = nullptr;
    return status;
  }
  *out = stream;
  return JOX_RNG_STATUS_OK;
}

}  // namespace

// Byte sinks and sources of the image functions.
extern "C" int32_t __joxWriteStreamF(const void* from, int32_t item_size, int32_t count,
                                     void* sink) {
  size_t written = std::fwrite(from, static_cast<size_t>(item_size), static_cast<size_t>(count),
                               static_cast<FILE*>(sink));
  return written == static_cast<size_t>(count) ? JOX_RNG_STATUS_OK : JOX_RNG_STATUS_FILE_WRITE;
}

extern "C" int32_t __joxWriteStreamM(const void* from, int32_t item_size, int32_t count,
                                     void* sink) {
  auto* cursor = static_cast<JoxStreamCursor*>(sink);
  int64_t bytes = static_cast<int64_t>(item_size) * count;
  if (bytes > 0) std::memcpy(cursor->base + cursor->position, from, static_cast<size_t>(bytes));
  cursor->position += static_cast<int32_t>(bytes);
  return JOX_RNG_STATUS_OK;
}

extern "C" int32_t __joxReadStreamF(void* to, int32_t item_size, int32_t count, void* source) {
  size_t got = std::fread(to, static_cast<size_t>(item_size), static_cast<size_t>(count),
                          static_cast<FILE*>(source));
  return got == static_cast<size_t>(count) ? JOX_RNG_STATUS_OK : JOX_RNG_STATUS_FILE_READ;
}

extern "C" int32_t __joxReadStreamM(void* to, int32_t item_size, int32_t count, void* source) {
  auto* cursor = static_cast<JoxStreamCursor*>(source);
  int64_t bytes = static_cast<int64_t>(item_size) * count;
  if (bytes > 0) std::memcpy(to, cursor->base + cursor->position, static_cast<size_t>(bytes));
  cursor->position += static_cast<int32_t>(bytes);
  return JOX_RNG_STATUS_OK;
}

extern "C" {

QOR_API int32_t __joxGetStreamSize(const JoxStream* stream) {
  if (stream == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  int64_t size = image_size(stream, record_of(stream));
  return size < 0 ? JOX_RNG_STATUS_BAD_IMAGE_HEADER : static_cast<int32_t>(size);
}

QOR_API int32_t __joxSaveStreamM(const JoxStream* stream, uint8_t* buffer) {
  if (stream == nullptr || buffer == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  if (image_size(stream, record_of(stream)) < 0) return JOX_RNG_STATUS_BAD_MEMORY_IMAGE;
  JoxStreamCursor cursor{buffer, 0};
  return write_image(stream, &__joxWriteStreamM, &cursor);
}

QOR_API int32_t __joxSaveStreamF(const JoxStream* stream, const char* path, int32_t pathLen) {
  if (stream == nullptr || path == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  char* copy = nullptr;
  int32_t status = path_copy(path, pathLen, &copy);
  if (status != JOX_RNG_STATUS_OK) return status;
  if (image_size(stream, record_of(stream)) < 0) {
    status = JOX_RNG_STATUS_FILE_WRITE;
  } else if (FILE* file = std::fopen(copy != nullptr ? copy : path, "wb")) {
    status = write_image(stream, &__joxWriteStreamF, file);
    if (std::fclose(file) != 0) status = JOX_RNG_STATUS_FILE_CLOSE;
  } else {
    status = JOX_RNG_STATUS_FILE_OPEN;
  }
  if (copy != nullptr) qor_serv_qor_free(copy);
  return status;
}

QOR_API int32_t __joxLoadStreamM(JoxStream** stream, const uint8_t* buffer) {
  if (stream == nullptr || buffer == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  JoxStreamCursor cursor{const_cast<uint8_t*>(buffer), 0};
  return read_image(stream, &__joxReadStreamM, &cursor, {nullptr, -1},
                    {JOX_RNG_STATUS_BAD_MEMORY_IMAGE, JOX_RNG_STATUS_BAD_MEMORY_IMAGE});
}

QOR_API int32_t __joxLoadStreamF(JoxStream** stream, const char* path, int32_t pathLen) {
  if (stream == nullptr || path == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  char* copy = nullptr;
  int32_t status = path_copy(path, pathLen, &copy);
  if (status != JOX_RNG_STATUS_OK) return status;
  if (FILE* file = std::fopen(copy != nullptr ? copy : path, "rb")) {
    status = read_image(stream, &__joxReadStreamF, file, {file, file_length(file)},
                        {JOX_RNG_STATUS_BAD_IMAGE_HEADER, JOX_RNG_STATUS_BAD_IMAGE_VERSION});
    if (std::fclose(file) != 0) {
      if (status == JOX_RNG_STATUS_OK) __joxDeleteStream(stream);
      status = JOX_RNG_STATUS_FILE_CLOSE;
    }
  } else {
    status = JOX_RNG_STATUS_FILE_OPEN;
  }
  if (copy != nullptr) qor_serv_qor_free(copy);
  return status;
}

}  // extern "C"

// ---- What a loaded stream may hold ------------------------------------------------------

namespace qor_rng {

bool loaded_state_is_valid(const ResolvedId& resolved, const JoxStream* stream) {
  switch (canonical_record_index(resolved)) {
    case kRecordMCG31M1: return mcg31m1_state_is_valid(stream);
    case kRecordR250: return r250_state_is_valid(stream);
    case kRecordMRG32K3A: return mrg32k3a_state_is_valid(stream);
    case kRecordMCG59: return mcg59_state_is_valid(stream);
    case kRecordWH: return wh_state_is_valid(stream, resolved.sub);
    case kRecordTRNG: return trng_state_is_valid(stream);
    case kRecordMT19937: return mt19937_state_is_valid(stream);
    case kRecordMT2203: return mt2203_state_is_valid(stream);
    case kRecordSFMT19937: return sfmt19937_state_is_valid(stream);
    // The rest of a quasi-random state is checked once its blocks are known.
    case kRecordSobol:
    case kRecordNiederr: return quasi_random_dimension(stream) >= 1;
    default: break;
  }
  // A caller's own generator: its state is its own business.
  return canonical_record_index(resolved) >= kBuiltInRecords;
}

// The dimension of a loaded Sobol or Niederreiter state (both hold it at the
// same place).
int32_t quasi_random_dimension(const JoxStream* stream) {
  int32_t dimension;
  std::memcpy(&dimension, reinterpret_cast<const uint8_t*>(stream) + kHeaderSize + 4, sizeof dimension);
  return dimension;
}

// The tables of the quasi-random generators: block 9 (direction numbers, any
// key) and block 13 (point, private) of a Sobol stream, block 10 (table and
// point, private) of a Niederreiter stream beyond the state's 318 dimensions,
// each of the size its dimension gives.
bool quasi_random_block_is_possible(const ResolvedId& resolved, const JoxStream* stream, uint32_t id,
                                    const uint64_t* key, uint32_t size) {
  const int32_t canonical = canonical_record_index(resolved);
  const int64_t dimension = quasi_random_dimension(stream);
  const bool private_key = key[0] == 0 && key[1] == 0;
  int64_t expected = -1;
  if (id == JOX_CHUNK_SOBOL_DIRECTIONS && canonical == kRecordSobol)
    expected = sobol_directions_block_size(static_cast<int32_t>(dimension));
  if (id == JOX_CHUNK_SOBOL_POINT && canonical == kRecordSobol && private_key) expected = 4 * dimension;
  if (id == JOX_CHUNK_NIEDERR_TABLE && canonical == kRecordNiederr && private_key && dimension >= 319)
    expected = 132 * dimension;
  return expected >= 0 && expected <= INT32_MAX && static_cast<int64_t>(size) == expected;
}

// The leftover blocks of the uniform-bits distributions: a count beyond the
// words the block holds (3 of 32 bits, 1 of 64 bits) would make the next call
// copy past them. The pending values of the Gaussian and gamma blocks: only
// those a draw can leave.
bool block_content_is_valid(uint32_t id, const void* data, uint32_t size) {
  if (!dist::pending_values_are_possible(id, data, size)) return false;
  if ((id != JOX_CHUNK_BITS32_LEFTOVER && id != JOX_CHUNK_BITS64_LEFTOVER) || size != 16) return true;
  uint32_t count;
  std::memcpy(&count, static_cast<const uint8_t*>(data) + (id == JOX_CHUNK_BITS32_LEFTOVER ? 12 : 8), sizeof count);
  return count <= (id == JOX_CHUNK_BITS32_LEFTOVER ? 3u : 1u);
}

bool loaded_blocks_are_valid(const ResolvedId& resolved, const JoxStream* stream) {
  switch (canonical_record_index(resolved)) {
    case kRecordSobol: {
      const bool directions = __joxSearchChunk(stream, JOX_CHUNK_SOBOL_DIRECTIONS) != nullptr;
      const bool point = __joxSearchChunk(stream, JOX_CHUNK_SOBOL_POINT) != nullptr;
      return directions == point && sobol_state_is_valid(stream, directions);
    }
    case kRecordNiederr:
      return niederr_state_is_valid(stream, __joxSearchChunk(stream, JOX_CHUNK_NIEDERR_TABLE) != nullptr);
    default: return true;
  }
}

// The kinds of block block_is_possible accepts for some size: the eight
// distribution caches on every stream, the leftover words of the
// uniform-bits distributions on generators of 128-bit output units, the
// direction-number and point tables of Sobol streams and the table of
// Niederreiter streams.
bool block_kind_carried(const ResolvedId& resolved, uint32_t id) {
  switch (id) {
    case JOX_CHUNK_SGAUSSIAN_SPARE:
    case JOX_CHUNK_DGAUSSIAN_SPARE:
    case JOX_CHUNK_POISSON_SETUP:
    case JOX_CHUNK_NEGBINOMIAL_SETUP:
    case JOX_CHUNK_BINOMIAL_SETUP:
    case JOX_CHUNK_HYPERGEOMETRIC_SETUP:
    case JOX_CHUNK_DGAMMA_SPARE:
    case JOX_CHUNK_SGAMMA_SPARE: return true;
    case JOX_CHUNK_BITS32_LEFTOVER:
    case JOX_CHUNK_BITS64_LEFTOVER: return resolved.record()->wordSize == 16;
    case JOX_CHUNK_SOBOL_DIRECTIONS:
    case JOX_CHUNK_SOBOL_POINT: return canonical_record_index(resolved) == kRecordSobol;
    case JOX_CHUNK_NIEDERR_TABLE: return canonical_record_index(resolved) == kRecordNiederr;
    default: return false;
  }
}

uint32_t block_kinds_carried(const ResolvedId& resolved) {
  uint32_t kinds = 0;
  for (uint32_t id = 1; id < 32; ++id) kinds += block_kind_carried(resolved, id);
  return kinds;
}

bool block_is_possible(const ResolvedId& resolved, const JoxStream* stream, uint32_t id, const uint64_t* key,
                       uint32_t size) {
  switch (id) {
    case JOX_CHUNK_SGAUSSIAN_SPARE: return size == 8;
    case JOX_CHUNK_DGAUSSIAN_SPARE: return size == 16;
    case JOX_CHUNK_POISSON_SETUP: return size == 696;
    case JOX_CHUNK_NEGBINOMIAL_SETUP: return size == 1328;
    case JOX_CHUNK_BINOMIAL_SETUP: return size == 544;
    case JOX_CHUNK_HYPERGEOMETRIC_SETUP:
      // The rejection set-up, or a table of range r + 1 entries; the largest
      // range whose mode stays below 40 for l < 2^31 is 293084.
      return size == 600 || (size >= 48 + 8 && size <= 48 + 8 * 293084u && (size - 48) % 8 == 0);
    case JOX_CHUNK_DGAMMA_SPARE: return size == 16;
    case JOX_CHUNK_SGAMMA_SPARE: return size == 8;
    case JOX_CHUNK_BITS32_LEFTOVER:
    case JOX_CHUNK_BITS64_LEFTOVER:
      // Leftover words exist only for generators of 128-bit output units.
      return size == 16 && resolved.record()->wordSize == 16;
    case JOX_CHUNK_SOBOL_DIRECTIONS:
    case JOX_CHUNK_SOBOL_POINT:
    case JOX_CHUNK_NIEDERR_TABLE: return quasi_random_block_is_possible(resolved, stream, id, key, size);
    default: break;
  }
  // Ids the library never attaches.
  return false;
}

}  // namespace qor_rng
