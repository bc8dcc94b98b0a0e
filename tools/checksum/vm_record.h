// How the vector-math sections of the checksum record one entry: the
// calls under an environment (the caller's MXCSR and x87 control word set
// before each call, the flags it raised digested after it), and the error
// callback's reports, digested into the same status digest, with their
// count and the thread's error status at the end of the entry.
#pragma once

#include <cstdint>
#include <string>

#include "qor_vm.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"

namespace qor_checksum {

// The fields of each report that enter the digest, after its status and
// index: the section over every shape takes both provisional results and
// their imaginary parts, the dense sweeps of one-argument families the
// argument and the result.
enum class ReportFields { kResults, kArgumentAndResult };

// The statuses column of an entry's line: the report digest in hex (the
// section over every shape) or in decimal (the dense sweeps).
enum class DigestText { kHex, kDecimal };

// While alive: the thread's mode is the environment's, its error status
// cleared, and every report goes to status(); finish() gives the statuses
// column and removes the callback.
class EntryRecorder {
 public:
  EntryRecorder(const Environment& env, ReportFields fields);
  ~EntryRecorder();
  EntryRecorder(const EntryRecorder&) = delete;
  EntryRecorder& operator=(const EntryRecorder&) = delete;

  // Runs call() with the environment's MXCSR and x87 control word, then
  // digests the MXCSR flags it raised and restores the default words.
  template <typename Call>
  void call(Call&& call) {
    set_x87_control(env_.x87);
    set_mxcsr(env_.mxcsr);
    call();
    const uint32_t flags = get_mxcsr() & 0x3Fu;
    set_mxcsr(0x1F80);
    set_x87_control(0x037F);
    status_.add_value(flags);
  }

  Digest& status() { return status_; }
  int64_t reports() const { return reports_; }

  // "reports=<count> digest=<report digest> status=<thread status>".
  std::string finish(DigestText text);

 private:
  static int record(ZamErrorContext* c);

  const Environment& env_;
  ReportFields fields_;
  Digest status_;
  int64_t reports_ = 0;
  bool finished_ = false;
};

}  // namespace qor_checksum
