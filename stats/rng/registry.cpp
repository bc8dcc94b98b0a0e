// Generator registry: the built-in records, the legacy table, id resolution,
// validity, registration of a caller's generator and the property queries.
#include <atomic>
#include <mutex>

#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

// A function of another integer-output signature stored in the record's
// integer slot (the record's word size tells callers the real unit).
template <typename Function>
constexpr JoxIOutputFunction as_integer_output(Function function) {
  return reinterpret_cast<JoxIOutputFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

#define QOR_RNG_RECORD(G, state, seeds, zero, word, bits)                                     \
  {state,         seeds,       zero,        word, bits, 0, &__joxBRng##G##InitStream,         \
   &__joxsBRng##G, &__joxdBRng##G, as_integer_output(&__joxiBRng##G)}

#define QOR_RNG_MCG31M1_RECORD QOR_RNG_RECORD(MCG31M1, 24, 1, 0, 4, 31)
#define QOR_RNG_R250_RECORD QOR_RNG_RECORD(R250, 1024, 252, 1, 4, 32)
#define QOR_RNG_MRG32K3A_RECORD QOR_RNG_RECORD(MRG32K3A, 40, 6, 1, 4, 32)
#define QOR_RNG_MCG59_RECORD QOR_RNG_RECORD(MCG59, 32, 1, 0, 8, 59)
#define QOR_RNG_WH_RECORD QOR_RNG_RECORD(WH, 48, 4, 1, 16, 24)
#define QOR_RNG_SOBOL_RECORD QOR_RNG_RECORD(Sobol, 11648, 2604, 0, 4, 32)
#define QOR_RNG_NIEDERR_RECORD QOR_RNG_RECORD(Niederr, 43280, 10498, 0, 4, 32)

extern "C" {

JoxBrngProperties __RegBrngsNew[512] = {
    QOR_RNG_MCG31M1_RECORD,
    QOR_RNG_R250_RECORD,
    QOR_RNG_MRG32K3A_RECORD,
    QOR_RNG_MCG59_RECORD,
    QOR_RNG_WH_RECORD,
    QOR_RNG_SOBOL_RECORD,
    QOR_RNG_NIEDERR_RECORD,
    QOR_RNG_RECORD(MT19937, 2520, 625, 1, 4, 32),
    QOR_RNG_RECORD(MT2203, 312, 70, 1, 4, 32),
    QOR_RNG_RECORD(iAbstract, 48, 0, 1, 4, 32),
    QOR_RNG_RECORD(dAbstract, 64, 0, 1, 4, 32),
    QOR_RNG_RECORD(sAbstract, 56, 0, 1, 4, 32),
    QOR_RNG_RECORD(SFMT19937, 2536, 625, 1, 16, 128),
    QOR_RNG_RECORD(TRNG, 24, 1, 1, 4, 32),
};

#define QOR_RNG_WH1 QOR_RNG_WH_RECORD
#define QOR_RNG_WH10                                                                       \
  QOR_RNG_WH1, QOR_RNG_WH1, QOR_RNG_WH1, QOR_RNG_WH1, QOR_RNG_WH1, QOR_RNG_WH1, QOR_RNG_WH1, \
      QOR_RNG_WH1, QOR_RNG_WH1, QOR_RNG_WH1
#define QOR_RNG_WH100                                                                \
  QOR_RNG_WH10, QOR_RNG_WH10, QOR_RNG_WH10, QOR_RNG_WH10, QOR_RNG_WH10, QOR_RNG_WH10, \
      QOR_RNG_WH10, QOR_RNG_WH10, QOR_RNG_WH10, QOR_RNG_WH10

// Legacy table: ids 0 to 3, the 273 WH members (ids 4 to 276), Sobol and
// Niederreiter.
const JoxBrngProperties __RegBrngs[279] = {
    QOR_RNG_MCG31M1_RECORD, QOR_RNG_R250_RECORD, QOR_RNG_MRG32K3A_RECORD, QOR_RNG_MCG59_RECORD,
    QOR_RNG_WH100,          QOR_RNG_WH100,       QOR_RNG_WH10,            QOR_RNG_WH10,
    QOR_RNG_WH10,           QOR_RNG_WH10,        QOR_RNG_WH10,            QOR_RNG_WH10,
    QOR_RNG_WH10,           QOR_RNG_WH1,         QOR_RNG_WH1,             QOR_RNG_WH1,
    QOR_RNG_SOBOL_RECORD,   QOR_RNG_NIEDERR_RECORD,
};

}  // extern "C"

namespace {

// Registrations are serialised by the lock; each one fills its record and
// sub-generator count first and only then publishes the larger count (with
// release order), so that a reader that sees an index below the count (read
// with acquire order) also sees the record and the count of sub-generators.
std::mutex registration_lock;
std::atomic<int32_t> registered_count{kBuiltInRecords};

int32_t sub_generator_count[kRegistryCapacity] = {1, 1, 1, 1, kWHMembers, 1, 1, 1, 6024,
                                                  1, 1, 1, 1, 1};

}  // namespace

namespace qor_rng {

bool is_legacy_table(const JoxBrngProperties* table) { return table == __RegBrngs; }

ResolvedId resolve_id(int32_t id) {
  ResolvedId resolved{};
  resolved.table = __joxGetBrngBaseOffset(id, &resolved.index, &resolved.sub);
  return resolved;
}

const JoxBrngProperties* record_of(const JoxStream* stream) {
  return resolve_id(stream->id).record();
}

int32_t wh_member_of(const JoxStream* stream) {
  int32_t member = resolve_id(stream->id).sub;
  // A live WH stream always names a member; anything else falls back to member 0
  // rather than reading outside the parameter tables.
  return member >= 0 && member < kWHMembers ? member : 0;
}

int32_t canonical_record_index(const ResolvedId& resolved) {
  if (!is_legacy_table(resolved.table)) return resolved.index;
  if (resolved.index >= 0 && resolved.index <= 3) return resolved.index;
  if (resolved.index == 4) return kRecordWH;
  if (resolved.index == 277) return kRecordSobol;
  if (resolved.index == 278) return kRecordNiederr;
  return -1;
}

}  // namespace qor_rng

extern "C" {

QOR_API const JoxBrngProperties* __joxGetBrngBaseOffset(int32_t id, int32_t* index, int32_t* sub) {
  if (id >= 0x100000) {
    *index = (id >> 20) - 1;
    *sub = id & 0xfffff;
    return __RegBrngsNew;
  }
  if (id >= 4 && id <= 276) {
    *index = 4;
    *sub = id - 4;
    return __RegBrngs;
  }
  *index = id;
  *sub = 0;
  return __RegBrngs;
}

QOR_API int32_t __joxIsBrngValid(const JoxBrngProperties* table, int32_t index, int32_t sub) {
  if (table == __RegBrngs)
    return index >= 0 && index < kLegacyRecords ? JOX_RNG_STATUS_OK : JOX_RNG_STATUS_BAD_GENERATOR;
  if (index < 0 || index >= registered_count.load(std::memory_order_acquire))
    return JOX_RNG_STATUS_BAD_GENERATOR;
  if (sub < 0 || sub >= sub_generator_count[index]) return JOX_RNG_STATUS_BAD_GENERATOR;
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxRegisterBrng(const JoxBrngProperties* record) {
  if (record == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  if (record->stateSize < kHeaderSize) return JOX_RNG_STATUS_BAD_STATE_SIZE;
  if (record->wordSize != 4 && record->wordSize != 8 && record->wordSize != 16)
    return JOX_RNG_STATUS_BAD_WORD_SIZE;
  if (record->seedCount < 1) return JOX_RNG_STATUS_BAD_SEED_COUNT;
  if (record->bits < 1) return JOX_RNG_STATUS_BAD_BIT_COUNT;
  if (record->dOutput == nullptr || record->sOutput == nullptr || record->iOutput == nullptr ||
      record->initStream == nullptr)
    return JOX_RNG_STATUS_NULL_POINTER;
  const std::lock_guard<std::mutex> lock(registration_lock);
  const int32_t index = registered_count.load(std::memory_order_relaxed);
  // The table has no room left: nothing is registered.
  if (index >= kRegistryCapacity) return JOX_RNG_STATUS_NO_MEMORY;
  sub_generator_count[index] = 1;
  std::memcpy(&__RegBrngsNew[index], record, sizeof(JoxBrngProperties));
  registered_count.store(index + 1, std::memory_order_release);
  return (index + 1) << 20;
}

QOR_API int32_t __joxGetBrngProperties(int32_t id, JoxBrngProperties* record) {
  if (record == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  ResolvedId resolved = resolve_id(id);
  if (__joxIsBrngValid(resolved.table, resolved.index, resolved.sub) != JOX_RNG_STATUS_OK)
    return JOX_RNG_STATUS_BAD_GENERATOR;
  std::memcpy(record, resolved.record(), sizeof(JoxBrngProperties));
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxGetNumRegBrngs(void) { return registered_count.load(std::memory_order_acquire); }

}  // extern "C"

static_assert(sizeof(JoxBrngProperties) == 56);
static_assert(sizeof(JoxStream) == 16);
static_assert(sizeof(JoxChunk) == 40);
