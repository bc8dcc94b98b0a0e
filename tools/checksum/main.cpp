// qor_checksum: runs every kernel of the library over a fixed input set and
// prints one digest line per entry, so that two builds (before and after a
// change) can be compared with diff. Deterministic: no clock, no address and
// no hardware random number enters an output, and every array the library
// sees has the same alignment in every run. The threaded entries that split
// their work by the table's thread count give the same results on a pool
// of N threads as on the one-thread table answering N.
//
//   qor_checksum [--threads N | --sequential N] [--offset BYTES] [--only PREFIX]
//     --threads N     pass a pool of N threads instead of the one-thread table
//     --sequential N  the one-thread table answering N threads: the work split
//                     as for N threads, run on the calling thread (the
//                     results a pool of N must give)
//     --offset BYTES  every array starts BYTES past a 64-byte boundary (0)
//     --only PREFIX   only the entries whose name starts with PREFIX
// tools/checksum/compare.sh compares two builds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/checksum/digest.h"
#include "tests/support/threading_tables.h"

namespace qor_checksum {
namespace {
const ThreadingServiceTable* g_threading = nullptr;
std::string g_only;
size_t g_offset = 0;
}  // namespace

const ThreadingServiceTable* threading() { return g_threading; }

size_t buffer_offset() { return g_offset; }

// The block's start is kept in the 8 bytes before the array.
void* allocate_buffer(size_t bytes, size_t alignment) {
  const size_t offset = g_offset / alignment * alignment;
  auto* raw = static_cast<unsigned char*>(std::malloc(bytes + 128));
  if (raw == nullptr) throw std::bad_alloc();
  const auto base = (reinterpret_cast<uintptr_t>(raw) + 16 + 63) / 64 * 64;
  auto* p = reinterpret_cast<unsigned char*>(base) + offset;
  std::memcpy(p - 8, &raw, sizeof raw);
  return p;
}

void free_buffer(void* p) {
  if (p == nullptr) return;
  void* raw;
  std::memcpy(&raw, static_cast<unsigned char*>(p) - 8, sizeof raw);
  std::free(raw);
}

bool selected(const std::string& name) { return g_only.empty() || name.compare(0, g_only.size(), g_only) == 0; }

void print_line(const std::string& name, const Digest& results, const std::string& statuses) {
  std::printf("%-56s %016llx %s\n", name.c_str(), static_cast<unsigned long long>(results.value()),
              statuses.c_str());
}

}  // namespace qor_checksum

int main(int argc, char** argv) {
  int threads = 1, sequential = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--sequential") == 0 && i + 1 < argc) {
      sequential = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--offset") == 0 && i + 1 < argc) {
      qor_checksum::g_offset = static_cast<size_t>(std::atoi(argv[++i])) % 64;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      qor_checksum::g_only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--threads N | --sequential N] [--offset BYTES] [--only PREFIX]\n", argv[0]);
      return 2;
    }
  }
  // The pool is made for --sequential too: the heap then goes through the
  // same history in both runs (a few kernels sum in an order that follows
  // the addresses of the work blocks they take).
  if (threads > 1 || sequential > 1) qor_test::pool_threading_table(threads > 1 ? threads : sequential);
  const void* table = threads > 1       ? static_cast<const void*>(qor_test::pool_threading_table(threads))
                      : sequential > 0 ? static_cast<const void*>(qor_test::inline_threading_table(sequential))
                                       : static_cast<const void*>(qor_test::inline_threading_table());
  qor_checksum::g_threading = static_cast<const ThreadingServiceTable*>(table);
  // The sections that never use the threading table first: a few kernels
  // (the strided single-precision direct correlation) sum in an order that
  // follows the address of a work block they take from the heap, so their
  // results follow the heap's history, which a pool changes.
  qor_checksum::run_vm();
  qor_checksum::run_rng();
  qor_checksum::run_conv();
  qor_checksum::run_sigproc();
  qor_checksum::run_ss();
  qor_checksum::run_datafit();
  return 0;
}
