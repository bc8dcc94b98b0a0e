// A test-only localized message library. Identifiers are message numbers
// with the top bit set; every row is in language 1033.
#include <cstdint>

#include "platform/platform.h"

namespace {
constexpr uint32_t id(uint32_t number) { return number | 0x80000000u; }

// A text longer than the printer's 1,024-byte copy buffer.
struct LongText {
  char text[1501];
  constexpr LongText() : text{} {
    for (int i = 0; i < 1500; ++i) text[i] = 'x';
    text[1500] = '\0';
  }
};
constexpr LongText kLong;
}  // namespace

extern "C" __attribute__((visibility("default"))) const QorMessageTableRow qor_msg_table[] = {
    {id(1), 1033, "Laden von %s fehlgeschlagen.\r\n"},  // CR LF dropped
    {id(2), 1033, "Laden von %d fehlgeschlagen."},      // other conversions: not used
    {id(3), 1033, "Funktion %s fehlt."},                // printed whole
    {id(5), 1033, "%s %s %s"},                          // other conversions: not used
    {id(736), 1033, "Nullzeiger in %s\n"},              // LF alone stays
    {id(741), 1033, "%s%n"},                            // writes memory: not used
    {id(742), 1033, "a[%d] = %g\r\n"},
    {id(743), 1031, "r[%d] = %g"},  // another language only: not found
    {id(760), 1033, kLong.text},  // cut to 1,023 characters
    {0, 0, nullptr},
};
