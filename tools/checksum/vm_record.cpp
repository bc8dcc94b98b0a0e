/*
 * Sets a vector-math environment and condenses the error reports made under it into one status
 * text. The constructor installs a static callback that reaches its recorder through g_active, so
 * a second live recorder would take over the reports of the first. Each report feeds the running
 * digest and count, which finish prints with the thread's error status.
 */
#include "tools/checksum/vm_record.h"

#include <cstdio>

namespace qor_checksum {
namespace {
// The recorder of the entry that runs (the sections run one entry at a
// time, on the main thread).
EntryRecorder* g_active = nullptr;
}  // namespace

EntryRecorder::EntryRecorder(const Environment& env, ReportFields fields) : env_(env), fields_(fields) {
  g_active = this;
  _zamSetMode(env.mode);
  _zamSetErrorCallBack(&record);
  _zamClearErrStatus();
}

EntryRecorder::~EntryRecorder() {
  // Covers a recorder dropped before finish, which does this clean-up itself.
  if (!finished_) {
    _zamClearErrorCallBack();
    _zamClearErrStatus();
  }
  if (g_active == this) g_active = nullptr;
}

int EntryRecorder::record(ZamErrorContext* c) {
  EntryRecorder& r = *g_active;
  r.status_.add_value(c->status);
  r.status_.add_value(c->index);
  if (r.fields_ == ReportFields::kResults) {
    r.status_.add_value(c->res1);
    r.status_.add_value(c->res2);
    r.status_.add_value(c->res1_imag);
    r.status_.add_value(c->res2_imag);
  } else {
    r.status_.add_value(c->arg1);
    r.status_.add_value(c->res1);
  }
  ++r.reports_;
  return 0;
}

std::string EntryRecorder::finish(DigestText text) {
  // Read before the clearing below, which would wipe the status the text has to show.
  const int32_t thread_status = _zamGetErrStatus();
  _zamClearErrorCallBack();
  _zamClearErrStatus();
  finished_ = true;
  char digest[24];
  if (text == DigestText::kHex) {
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(status_.value()));
  } else {
    std::snprintf(digest, sizeof digest, "%llu", static_cast<unsigned long long>(status_.value()));
  }
  return cat("reports=", reports_, " digest=", digest, " status=", thread_status);
}

}  // namespace qor_checksum
