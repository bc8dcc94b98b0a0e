// Data blocks attached to streams, and the process-wide table of read-only
// data that streams and their copies share by key.
#include <atomic>

#include "platform/platform.h"
#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

// Only __joxCreateGlobRODataTableEntry can fill the last slot: blocks added or copied through a
// stream stop at 127 entries, that call at 128.
constexpr int32_t kSharedCapacity = 128;
// Blocks become shared only while at least one slot would stay free.
constexpr int32_t kSharedAddLimit = 127;
constexpr int32_t kNodeSize = 40;

// Entries stay packed in slots 0 to count - 1, in no particular order. Each entry owns its data
// and counts the references to it. entries and count are read and written under lock.
struct SharedTable {
  JoxGlobRODataEntry entries[kSharedCapacity];
  int32_t count;
  std::atomic<uint32_t> lock;
};

SharedTable shared_table{};

// A null key and an all-zero key both mean a private block. One non-zero word is enough for a
// shared one: {0, 5} is a real key.
bool key_is_zero(const uint64_t* key) { return key == nullptr || (key[0] == 0 && key[1] == 0); }

// Slot of the key, or -1; the caller holds the lock.
int32_t find_locked(const uint64_t* key) {
  for (int32_t slot = 0; slot < shared_table.count; ++slot) {
    const JoxGlobRODataEntry& entry = shared_table.entries[slot];
    if (entry.key[0] == key[0] && entry.key[1] == key[1]) return slot;
  }
  return -1;
}

// The caller holds the lock and has checked that a slot is free. The new entry takes over data and
// starts with one reference, the caller's own.
void insert_locked(const uint64_t* key, void* data, uint32_t size) {
  JoxGlobRODataEntry& entry = shared_table.entries[shared_table.count];
  entry.key[0] = key[0];
  entry.key[1] = key[1];
  entry.refs = 1;
  entry.size = size;
  entry.data = data;
  ++shared_table.count;
}

// Drops one reference; at zero frees the data and fills the slot with the last
// entry. The caller holds the lock.
void unregister_locked(int32_t slot) {
  JoxGlobRODataEntry& entry = shared_table.entries[slot];
  if (--entry.refs != 0) return;
  if (entry.data != nullptr) qor_serv_qor_free(entry.data);
  --shared_table.count;
  // With count 3 and slot 0, count drops to 2 and entry 2 moves into slot 0. When the last entry
  // itself goes, there is nothing to move. Entries change slots here, so a slot number is good
  // only while the lock is held.
  if (slot != shared_table.count) entry = shared_table.entries[shared_table.count];
  shared_table.entries[shared_table.count] = JoxGlobRODataEntry{};
}

// Holds the table lock for one scope, so early returns release it too. No function here nests it.
struct TableLock {
  TableLock() { __joxLockGlobRODataTable(); }
  ~TableLock() { __joxUnlockGlobRODataTable(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

// The node comes back uninitialised, or null when memory runs out; the caller must set every
// field, next included.
JoxChunk* new_node() {
  return static_cast<JoxChunk*>(qor_serv_qor_malloc(kNodeSize, kStreamAlignment));
}

}  // namespace

// The lock operations are internal: the table operations take the lock themselves.
extern "C" void __joxLockGlobRODataTable() {
  platform_spin_acquire(shared_table.lock, std::memory_order_seq_cst, std::memory_order_seq_cst);
}

extern "C" void __joxUnlockGlobRODataTable() {
  // Release order makes the table changes visible to the next thread that takes the lock.
  shared_table.lock.store(0, std::memory_order_release);
}

namespace qor_rng {

// Frees a node that the caller has already taken off, or is discarding with, its list. Data found
// in the table loses one reference and may live on for other streams; data without a key or
// without an entry belongs to the node and is freed here.
void release_chunk(JoxChunk* node) {
  bool shared = false;
  if (!key_is_zero(node->key)) {
    TableLock lock;
    int32_t slot = find_locked(node->key);
    if (slot >= 0) {
      unregister_locked(slot);
      shared = true;
    }
  }
  if (!shared && node->data != nullptr) qor_serv_qor_free(node->data);
  qor_serv_qor_free(node);
}

// Puts a new block at the head of the stream's list. If the key is already in the table, the node
// uses the entry's data, and the data passed in is neither stored nor freed. On failure the list
// is unchanged.
int32_t add_chunk(JoxStream* stream, uint32_t id, const uint64_t* key, void* data, uint32_t size,
                  bool check_shared_size) {
  JoxChunk* node = new_node();
  if (node == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  node->id = id;
  node->size = size;
  node->data = data;
  node->key[0] = key == nullptr ? 0 : key[0];
  node->key[1] = key == nullptr ? 0 : key[1];
  if (!key_is_zero(node->key)) {
    TableLock lock;
    int32_t slot = find_locked(node->key);
    if (slot >= 0) {
      JoxGlobRODataEntry& entry = shared_table.entries[slot];
      if (check_shared_size && entry.size != size) {
        qor_serv_qor_free(node);
        return JOX_RNG_STATUS_BAD_IMAGE_HEADER;
      }
      ++entry.refs;
      node->data = entry.data;
    } else if (shared_table.count < kSharedAddLimit) {
      insert_locked(node->key, data, size);
    } else {
      // With no slot to spare, the block becomes private. Clearing the key records that, so
      // release_chunk frees the data directly.
      node->key[0] = 0;
      node->key[1] = 0;
    }
  }
  node->next = stream->chunks;
  stream->chunks = node;
  return JOX_RNG_STATUS_OK;
}

// Skips shared blocks of the same id, since other streams may be reading their data.
JoxChunk* find_private_chunk(const JoxStream* stream, uint32_t id) {
  for (JoxChunk* node = stream->chunks; node != nullptr; node = node->next)
    if (node->id == id && key_is_zero(node->key)) return node;
  return nullptr;
}

// Meant for a node from find_private_chunk: the old data is freed directly, without regard to the
// table. Passing the current pointer again changes only the size.
void replace_private_data(JoxChunk* node, void* data, uint32_t size) {
  void* old = node->data;
  node->data = data;
  node->size = size;
  if (old != nullptr && old != data) qor_serv_qor_free(old);
}

int32_t shared_table_count() {
  TableLock lock;
  return shared_table.count;
}

}  // namespace qor_rng

extern "C" {

QOR_API int32_t __joxAddChunk(JoxStream* stream, uint32_t id, const uint64_t* key, void* data,
                              uint32_t size) {
  if (stream == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  return add_chunk(stream, id, key, data, size, false);
}

// Returns the first match, shared or private. Blocks are added at the head, so of two blocks added
// with one id the later one is found.
QOR_API void* __joxSearchChunk(const JoxStream* stream, uint32_t id) {
  if (stream == nullptr) return nullptr;
  for (const JoxChunk* node = stream->chunks; node != nullptr; node = node->next) {
    if (node->id == id) return node->data;
  }
  return nullptr;
}

QOR_API int32_t __joxGetNumChunks(const JoxStream* stream) {
  if (stream == nullptr) return 0;
  int32_t count = 0;
  for (const JoxChunk* node = stream->chunks; node != nullptr; node = node->next) ++count;
  return count;
}

QOR_API void __joxDeleteChunks(JoxStream* stream) {
  if (stream == nullptr) return;
  JoxChunk* node = stream->chunks;
  while (node != nullptr) {
    // next must be read first, because release_chunk frees the node.
    JoxChunk* next = node->next;
    release_chunk(node);
    node = next;
  }
  stream->chunks = nullptr;
}

// Blocks with a table entry are shared by reference, the others duplicated. Each goes to the head
// of dst, so A, B arrives as B, A, in front of whatever dst already holds.
QOR_API int32_t __joxCopyChunks(JoxStream* dst, const JoxStream* src) {
  if (dst == nullptr || src == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  for (const JoxChunk* source = src->chunks; source != nullptr; source = source->next) {
    uint64_t key[2] = {source->key[0], source->key[1]};
    void* data = nullptr;
    bool shared = false;  // holds a reference on the entry of key
    bool copied = false;  // data is a private copy of ours
    if (!key_is_zero(key)) {
      TableLock lock;
      int32_t slot = find_locked(key);
      if (slot >= 0) {
        ++shared_table.entries[slot].refs;
        data = shared_table.entries[slot].data;
        shared = true;
      }
    }
    if (!shared) {
      data = qor_serv_qor_malloc(source->size, kStreamAlignment);
      if (data != nullptr) {
        copied = true;
        if (source->size != 0) std::memcpy(data, source->data, source->size);
        if (!key_is_zero(key)) {
          TableLock lock;
          // The lock was free during the allocation and copy, so another thread may have added the
          // key or taken the slot meanwhile. The key is looked up again, and if it can't be
          // inserted the copy stays private under a zero key.
          if (shared_table.count < kSharedAddLimit && find_locked(key) < 0) {
            insert_locked(key, data, source->size);
            shared = true;
            copied = false;
          } else {
            key[0] = 0;
            key[1] = 0;
          }
        }
      }
    }
    JoxChunk* node = (shared || copied) ? new_node() : nullptr;
    if (node == nullptr) {
      // Give back what this block took, then everything dst holds.
      if (shared) {
        TableLock lock;
        int32_t slot = find_locked(key);
        if (slot >= 0) unregister_locked(slot);
      } else if (copied) {
        qor_serv_qor_free(data);
      }
      // The lock scope above has to end first, as releasing the blocks takes the lock again.
      __joxDeleteChunks(dst);
      return JOX_RNG_STATUS_NO_MEMORY;
    }
    node->id = source->id;
    node->size = source->size;
    node->data = data;
    node->key[0] = key[0];
    node->key[1] = key[1];
    node->next = dst->chunks;
    dst->chunks = node;
  }
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxFindGlobRODataTableEntry(JoxGlobRODataEntry** entry, const uint64_t* key) {
  if (key_is_zero(key)) return JOX_RNG_STATUS_KEY_NOT_FOUND;
  TableLock lock;
  int32_t slot = find_locked(key);
  if (slot < 0) return JOX_RNG_STATUS_KEY_NOT_FOUND;
  *entry = &shared_table.entries[slot];
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxCreateGlobRODataTableEntry(JoxGlobRODataEntry** entry, const uint64_t* key,
                                                void* data) {
  if (key == nullptr) return JOX_RNG_STATUS_KEY_NOT_FOUND;
  TableLock lock;
  if (shared_table.count >= kSharedCapacity) return JOX_RNG_STATUS_SHARED_TABLE_FULL;
  // The size is recorded as 0, so add_chunk with its size check on accepts only size 0 for this
  // key.
  insert_locked(key, data, 0);
  *entry = &shared_table.entries[shared_table.count - 1];
  return JOX_RNG_STATUS_OK;
}

QOR_API void __joxRegisterGlobRODataReference(JoxChunk* chunk, const uint64_t* key) {
  // No key names no entry, as for the look-up.
  if (key == nullptr) return;
  TableLock lock;
  int32_t slot = find_locked(key);
  if (slot < 0) return;
  ++shared_table.entries[slot].refs;
  chunk->data = shared_table.entries[slot].data;
}

QOR_API void __joxUnregisterGlobRODataReference(const uint64_t* key) {
  if (key == nullptr) return;
  TableLock lock;
  int32_t slot = find_locked(key);
  if (slot >= 0) unregister_locked(slot);
}

// Pairs a time-stamp reading with value and reads again until the key is not in the table. Nothing
// is reserved: the key is merely absent at the moment of the look-up.
QOR_API int32_t __joxGenerateNewGlobalRODataTableEntryId(uint64_t* key, uint64_t value) {
  key[0] = platform_rdtsc();
  key[1] = value;
  for (;;) {
    if (key[0] == 0 && key[1] == 0) return JOX_RNG_STATUS_OK;
    {
      TableLock lock;
      if (find_locked(key) < 0) return JOX_RNG_STATUS_OK;
    }
    key[0] = platform_rdtsc();
  }
}

}  // extern "C"
