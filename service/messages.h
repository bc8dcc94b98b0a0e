// The numbered message catalogue and its printer. Every text the library
// shows goes through qor_serv_print_message.
#pragma once

#include <array>
#include <cstdint>

extern "C" {

// One row of the built-in catalogue.
struct QorMessageRow {
  const char* text;  // a printf format
  uint32_t number;   // message number plus 1; 0 in the closing row
  uint32_t kind;     // 1, 2 or 4; 0 in the closing row
};

inline constexpr int32_t kQorMessageCount = 1206;  // messages 0 to 1205
inline constexpr uint32_t kQorMessageCopyBufferSize = 1024;
inline constexpr uint32_t kQorMessageFormatBufferSize = 512;

// Prints message `number` to standard output with a line break. nargs > 0:
// the text is a printf format for the nargs arguments that follow; nargs = 0:
// the text is printed unchanged. The channel does not change where the text
// goes. A text that does not fit the format buffer ends the process with
// exit code 8. Returns 0 (-1 for a number outside the catalogue, which prints
// nothing).
int qor_serv_print_message(int32_t channel, int32_t number, int32_t nargs, ...);

// Whether two printf formats read the same arguments: the same sequence of
// conversions (length modifier and conversion character, '*' widths and
// precisions included). A format with a conversion that cannot be read, a
// positional argument or %n never matches.
int qor_serv_same_conversions(const char* a, const char* b);

}  // extern "C"

// Messages 0 to 1205 in order, then the closing row.
extern const std::array<QorMessageRow, kQorMessageCount + 1> qor_serv_message_catalogue;
