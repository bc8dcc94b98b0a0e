// The thread's mode word, its default from the environment, and the
// kernel-table index queries.
#include <cstring>

#include "platform/platform.h"
#include "vm/core/state.h"

namespace {

struct ModeKeyword {
  const char* text;  // after the prefix "ZAM_"
  // Must equal the number of characters in text: the comparison and the position of the separator
  // after the keyword both rest on it.
  uint32_t length;
  uint32_t value;
};

// In this order; the first row that matches wins. "DOUBLE_CONSISTEN" has 16
// characters, so "DOUBLE_CONSISTENT" is a longer word and is rejected.
constexpr ModeKeyword kKeywords[] = {
    {"LA", 2, ZAM_LA},
    {"HA", 2, ZAM_HA},
    {"EP", 2, ZAM_EP},
    {"DEFAULT_PRECISION", 17, ZAM_DEFAULT_PRECISION},
    {"FLOAT_CONSISTENT", 16, ZAM_FLOAT_CONSISTENT},
    {"DOUBLE_CONSISTEN", 16, ZAM_DOUBLE_CONSISTEN},
    {"RESTORE", 7, ZAM_RESTORE},
    {"ERRMODE_IGNORE", 14, ZAM_ERRMODE_IGNORE},
    {"ERRMODE_ERRNO", 13, ZAM_ERRMODE_ERRNO},
    {"ERRMODE_STDERR", 14, ZAM_ERRMODE_STDERR},
    {"ERRMODE_EXCEPT", 14, ZAM_ERRMODE_EXCEPT},
    {"ERRMODE_CALLBACK", 16, ZAM_ERRMODE_CALLBACK},
    {"ERRMODE_DEFAULT", 15, ZAM_ERRMODE_DEFAULT},
};

constexpr uint32_t kBufferSize = 256;
constexpr char kPrefix[] = "ZAM_";
constexpr uint32_t kPrefixLength = 4;

}  // namespace

// Parses a comma-separated list such as "ZAM_LA,ZAM_ERRMODE_ERRNO". Case and spaces count, and one
// bad item rejects the whole value. The 64-bit result keeps -1 distinct from every 32-bit mode
// word.
extern "C" int64_t qor_zam_kernel_GetEnvMode() {
  char buffer[kBufferSize];
  const uint32_t length = GetEnvironmentVariableA(qor_vm::kModeVariable, buffer, kBufferSize);
  // A value that does not fit the buffer is treated as invalid.
  if (length == 0 || length >= kBufferSize) return -1;
  buffer[length] = '\0';

  uint32_t position = 0;
  uint32_t bits = 0;
  for (;;) {
    if (std::strncmp(buffer + position, kPrefix, kPrefixLength) != 0) return -1;
    const uint32_t start = position + kPrefixLength;
    const ModeKeyword* match = nullptr;
    for (const ModeKeyword& keyword : kKeywords) {
      // Keeps start + length, the index of the character read after the match, inside the buffer.
      if (start + keyword.length >= kBufferSize) continue;
      if (std::strncmp(buffer + start, keyword.text, keyword.length) == 0) {
        match = &keyword;
        break;
      }
    }
    if (match == nullptr) return -1;
    const char next = buffer[start + match->length];
    // "ZAM_LAX" fails here although LA matched. After a trailing comma the loop runs once more,
    // finds no prefix at the terminator and returns -1.
    if (next != ',' && next != '\0') return -1;
    bits |= match->value;
    if (next == '\0') return bits;
    position = start + match->length + 1;
  }
}

QOR_API uint32_t qor_zam_kernel_GetMode() {
  return qor_vm::current_mode(qor_zam_kernel_GetThreadState());
}

// A field of the argument that is zero means "keep the current one", so SetMode(0) changes no
// field and just returns the mode word in force.
QOR_API uint32_t qor_zam_kernel_SetMode(uint32_t mode) {
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  // current_mode completes an unset word first. Merging into a raw 0 would leave a non-zero word
  // without the environment's other fields, and the environment would not be consulted again.
  const uint32_t old = qor_vm::current_mode(state);
  uint32_t merged = old;
  if ((mode & ZAM_ACCURACY_MASK) != 0)
    merged = (merged & ~ZAM_ACCURACY_MASK) | (mode & ZAM_ACCURACY_MASK);
  if ((mode & ZAM_ERRMODE_MASK) != 0)
    merged = (merged & ~ZAM_ERRMODE_MASK) | (mode & ZAM_ERRMODE_MASK);
  if ((mode & ZAM_DENORMALS_MASK) != 0)
    merged = (merged & ~ZAM_DENORMALS_MASK) | (mode & ZAM_DENORMALS_MASK);
  state->mode = merged;
  return old;
}

QOR_API uint32_t _zamGetMode() __attribute__((alias("qor_zam_kernel_GetMode")));
QOR_API uint32_t _zamSetMode(uint32_t) __attribute__((alias("qor_zam_kernel_SetMode")));

// Accuracy values count from 1 and table rows from 0: field 1 gives index 0, and a mode without
// accuracy bits gives -1.
QOR_API int qor_zam_kernel_GetTTableIndex() {
  return static_cast<int>(qor_zam_kernel_GetMode() & ZAM_ACCURACY_MASK) - 1;
}

QOR_API int qor_zam_kernel_GetTTableIndexM(const void* /*unused*/, uint32_t mode) {
  return static_cast<int>(mode & ZAM_ACCURACY_MASK) - 1;
}
