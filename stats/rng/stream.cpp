// Stream life cycle: creation, allocation, copies, deletion, leapfrog and
// skip-ahead through the generator's record.
#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

bool is_abstract_id(int32_t id) {
  return id == JOX_BRNG_IABSTRACT || id == JOX_BRNG_DABSTRACT || id == JOX_BRNG_SABSTRACT;
}

// Allocates a block of the record's state size and fills its header.
int32_t allocate_with_header(JoxStream** stream, const JoxBrngProperties* record, int32_t id) {
  void* block = qor_serv_qor_malloc(static_cast<uint64_t>(record->stateSize), kStreamAlignment);
  *stream = static_cast<JoxStream*>(block);
  if (block == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  JoxStream* header = *stream;
  header->id = id;
  header->chunks = nullptr;
  header->marker = 1;
  return JOX_RNG_STATUS_OK;
}

// Two streams can exchange state only when their records describe the same
// generator: the same state size and the same functions.
bool same_generator(const JoxBrngProperties* a, const JoxBrngProperties* b) {
  return a->stateSize == b->stateSize && a->initStream == b->initStream &&
         a->sOutput == b->sOutput && a->dOutput == b->dOutput && a->iOutput == b->iOutput;
}

}  // namespace

extern "C" {

QOR_API int32_t __joxNewStreamEx(JoxStream** stream, int32_t id, int32_t n,
                                 const uint32_t* params) {
  // Nowhere to put the stream, or seed words announced but not given.
  if (stream == nullptr || (n > 0 && params == nullptr)) return JOX_RNG_STATUS_NULL_POINTER;
  if (is_abstract_id(id)) return JOX_RNG_STATUS_BAD_GENERATOR;
  ResolvedId resolved = resolve_id(id);
  if (__joxIsBrngValid(resolved.table, resolved.index, resolved.sub) != JOX_RNG_STATUS_OK)
    return JOX_RNG_STATUS_BAD_GENERATOR;
  const JoxBrngProperties* record = resolved.record();
  // Records that carry only properties have no generator to seed yet.
  if (record->initStream == nullptr) return JOX_RNG_STATUS_BAD_GENERATOR;
  int32_t status = allocate_with_header(stream, record, id);
  if (status != JOX_RNG_STATUS_OK) return status;
  // Words the initialisation leaves alone (reserved fields, unused table
  // room) read as zeros, so that a saved image holds the stream and nothing
  // of what the memory held before.
  std::memset(reinterpret_cast<unsigned char*>(*stream) + kHeaderSize, 0,
              static_cast<size_t>(record->stateSize - kHeaderSize));
  return record->initStream(kMethodSeed, *stream, n, params);
}

QOR_API int32_t __joxAllocateStream(JoxStream** stream, const JoxBrngProperties* table, int32_t id,
                                    int32_t index, int32_t sub) {
  if (__joxIsBrngValid(table, index, sub) != JOX_RNG_STATUS_OK) return JOX_RNG_STATUS_BAD_GENERATOR;
  const JoxBrngProperties* record = table + index;
  if (record->initStream == nullptr) return JOX_RNG_STATUS_BAD_GENERATOR;
  int32_t status = allocate_with_header(stream, record, id);
  // The state is the caller's to fill; until then it reads as zeros rather
  // than as whatever the memory held (an abstract stream then has no buffer).
  if (status == JOX_RNG_STATUS_OK)
    std::memset(reinterpret_cast<unsigned char*>(*stream) + kHeaderSize, 0,
                static_cast<size_t>(record->stateSize - kHeaderSize));
  return status;
}

QOR_API int32_t __joxCopyStream(JoxStream** copy, const JoxStream* src) {
  if (copy == nullptr || src == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  ResolvedId resolved = resolve_id(src->id);
  if (__joxIsBrngValid(resolved.table, resolved.index, resolved.sub) != JOX_RNG_STATUS_OK)
    return JOX_RNG_STATUS_BAD_GENERATOR;
  const JoxBrngProperties* record = resolved.record();
  int32_t status = allocate_with_header(copy, record, src->id);
  if (status != JOX_RNG_STATUS_OK) return status;
  std::memcpy(*copy, src, static_cast<size_t>(record->stateSize));
  (*copy)->chunks = nullptr;
  return __joxCopyChunks(*copy, src);
}

QOR_API int32_t __joxCopyStreamState(JoxStream* dst, const JoxStream* src) {
  if (dst == nullptr || src == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  if (dst == src) return JOX_RNG_STATUS_OK;
  const JoxBrngProperties* record = record_of(src);
  if (!same_generator(record, record_of(dst))) return JOX_RNG_STATUS_BAD_GENERATOR;
  std::memcpy(reinterpret_cast<unsigned char*>(dst) + kHeaderSize,
              reinterpret_cast<const unsigned char*>(src) + kHeaderSize,
              static_cast<size_t>(record->stateSize - kHeaderSize));
  __joxDeleteChunks(dst);
  return __joxCopyChunks(dst, src);
}

QOR_API int32_t __joxDeleteStream(JoxStream** stream) {
  if (stream == nullptr || *stream == nullptr) return JOX_RNG_STATUS_OK;
  __joxDeleteChunks(*stream);
  qor_serv_qor_free(*stream);
  *stream = nullptr;
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxLeapfrogStream(JoxStream* stream, int32_t k, int32_t nstreams) {
  if (stream == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  if (nstreams < 0) return JOX_RNG_STATUS_NEGATIVE_STREAM_COUNT;
  uint32_t index = static_cast<uint32_t>(k);
  return record_of(stream)->initStream(kMethodLeapfrog, stream, nstreams, &index);
}

QOR_API int32_t __joxSkipAheadStream(JoxStream* stream, uint64_t nskip) {
  if (stream == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  uint32_t words[2] = {static_cast<uint32_t>(nskip), static_cast<uint32_t>(nskip >> 32)};
  return record_of(stream)->initStream(kMethodSkipAhead, stream, 2, words);
}

QOR_API int32_t __joxGetStreamStateBrng(const JoxStream* stream) {
  if (stream == nullptr) return JOX_RNG_STATUS_BAD_GENERATOR;
  return stream->id;
}

}  // extern "C"
