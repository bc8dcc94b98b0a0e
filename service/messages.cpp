// The message printer: finds a message's text in the localized message
// library when there is one, else in the built-in catalogue, formats it
// (numbers as the C locale writes them, whatever locale the host has set) and
// writes it to standard output with a line break.
#include "service/messages.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace {

constexpr const char* kMessageLibraryFile = "libqor_msg.so";
constexpr uint32_t kMessageLanguage = 1033;
constexpr uint32_t kMessageIdentifierBit = 0x80000000u;

// The printer's state is process-wide; the lock keeps concurrent calls from
// sharing the buffers.
std::mutex printer_lock;
bool first_call = true;
HMODULE message_library = nullptr;
char copy_buffer[kQorMessageCopyBufferSize];
char format_buffer[kQorMessageFormatBufferSize];

// The directory of the object this code is linked into, ending with '/', or
// false when it cannot be had. The message library is looked for only
// beside this library, never relative to the current directory.
bool own_directory(char* directory, size_t size) {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<const char*>(&own_directory), &self);
  uint32_t length = GetModuleFileNameA(self, directory, static_cast<uint32_t>(size));
  if (length == 0 || length >= size) return false;
  char* slash = std::strrchr(directory, '/');
  if (slash == nullptr) return false;
  slash[1] = '\0';
  return true;
}

void load_message_library() {
  char path[PATH_MAX];
  if (!own_directory(path, sizeof path)) return;
  size_t used = std::strlen(path);
  unsigned long locale = GetThreadLocale();
  int n = std::snprintf(path + used, sizeof path - used, "%lu/%s", locale, kMessageLibraryFile);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path - used) return;  // does not fit: no library
  message_library = LoadLibraryA(path);
}

// The text of the library's message `number`, copied into the copy buffer
// (cut to fit) without a final CR LF; null when the library has no such
// message.
const char* library_text(int32_t number) {
  char* returned = nullptr;
  uint32_t length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE,
                                   message_library,
                                   static_cast<uint32_t>(number) | kMessageIdentifierBit,
                                   kMessageLanguage, reinterpret_cast<char*>(&returned),
                                   kQorMessageFormatBufferSize, nullptr);
  if (length == 0 || returned == nullptr) {
    if (returned != nullptr) LocalFree(returned);
    return nullptr;
  }
  size_t copied = std::strlen(returned);
  if (copied > sizeof copy_buffer - 1) copied = sizeof copy_buffer - 1;
  std::memcpy(copy_buffer, returned, copied);
  copy_buffer[copied] = '\0';
  if (copied >= 2 && copy_buffer[copied - 2] == '\r' && copy_buffer[copied - 1] == '\n')
    copy_buffer[copied - 2] = '\0';
  LocalFree(returned);
  return copy_buffer;
}

// One printf conversion, reduced to what decides the arguments it reads.
struct Conversion {
  char length[3];   // length modifier, zero-terminated
  char character;   // conversion character; 0 at the end of the format
  int star_width;   // '*' width
  int star_precision;
  bool valid;
};

// Reads the next conversion from *cursor (skipping "%%"); character 0 at the
// end of the format.
Conversion next_conversion(const char** cursor) {
  Conversion c{{0, 0, 0}, 0, 0, 0, true};
  const char* p = *cursor;
  for (;;) {
    while (*p != '\0' && *p != '%') ++p;
    if (*p == '\0') {
      *cursor = p;
      return c;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    break;
  }
  ++p;  // past '%'
  while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) ++p;
  if (*p == '*') {
    c.star_width = 1;
    ++p;
  } else {
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == '$') c.valid = false;  // positional arguments are not accepted
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      c.star_precision = 1;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
  }
  int l = 0;
  while (l < 2 && *p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) c.length[l++] = *p++;
  if (*p == '\0' || std::strchr("diouxXeEfFgGaAcspC", *p) == nullptr) {
    c.valid = false;  // %n, an unknown conversion or a cut-off one
    c.character = '?';
    *cursor = *p != '\0' ? p + 1 : p;
    return c;
  }
  c.character = *p;
  *cursor = p + 1;
  return c;
}

[[noreturn]] void overflow(std::unique_lock<std::mutex>& lock, int32_t number, long long length) {
  std::printf("\nQOR INTERNAL ERROR: message buffer overflow.");
  std::fflush(nullptr);
  std::printf("\n       Message N %d   Lenght: %d   Buffer size: %d\n", number,
              static_cast<int>(length), static_cast<int>(kQorMessageFormatBufferSize));
  std::fflush(nullptr);
  // Handlers run by exit may print; they must not find the printer locked.
  lock.unlock();
  std::exit(8);
}

}  // namespace

extern "C" {

int qor_serv_same_conversions(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;;) {
    Conversion x = next_conversion(&a);
    Conversion y = next_conversion(&b);
    if (!x.valid || !y.valid) return 0;
    if (x.character != y.character || std::strcmp(x.length, y.length) != 0 ||
        x.star_width != y.star_width || x.star_precision != y.star_precision)
      return 0;
    if (x.character == 0) return 1;
  }
}

int qor_serv_print_message(int32_t /*channel*/, int32_t number, int32_t nargs, ...) {
  if (number < 0 || number >= kQorMessageCount) return -1;
  std::unique_lock<std::mutex> lock(printer_lock);
  if (number == 0) {
    std::fputs("\n", stdout);
    return 0;
  }
  if (first_call) {
    first_call = false;
    load_message_library();
  }
  const char* text = qor_serv_message_catalogue[number].text;
  if (message_library != nullptr) {
    const char* localized = library_text(number);
    // A localized text must never read arguments that were not passed.
    if (localized != nullptr && qor_serv_same_conversions(localized, text)) text = localized;
  }
  long long length = static_cast<long long>(std::strlen(text));
  if (nargs > 0) {
    va_list arguments;
    va_start(arguments, nargs);
    int formatted = platform_format_message(format_buffer, sizeof format_buffer, text, arguments);
    va_end(arguments);
    if (formatted < 0) {
      format_buffer[0] = '\0';
      formatted = 0;
    }
    length = formatted;
    if (static_cast<size_t>(formatted) >= sizeof format_buffer) overflow(lock, number, length - 1);
    text = format_buffer;
  }
  if (length - 1 > static_cast<long long>(kQorMessageFormatBufferSize))
    overflow(lock, number, length - 1);
  std::fputs(text, stdout);
  std::fputs("\n", stdout);
  std::fflush(nullptr);
  return 0;
}

}  // extern "C"
