// The built-in message catalogue: numbered English texts shared with the
// other libraries of the family. Only the rows this library prints carry
// their texts; the others are empty.
#include <array>

#include "service/messages.h"

namespace {

struct PrintedMessage {
  int32_t number;
  uint32_t kind;
  const char* text;
};

constexpr PrintedMessage kPrinted[] = {
    {0, 4, "\n"},
    {1, 4, "QOR FATAL ERROR: Cannot load %s."},
    {2, 4, "QOR FATAL ERROR: Cannot load %s or %s."},
    {3, 2, "QOR FATAL ERROR on loading the function %s."},
    {5, 4, "QOR WARNING: library %s (QOR type %d) not convenient for this processor (QOR type %d)."},
    {735, 4, "Error (ZAM_STATUS_BADSIZE) in %s: array size %d is not positive."},
    {736, 4, "Error (ZAM_STATUS_BADMEM) in %s: NULL pointer is passed."},
    {737, 4, "Error (ZAM_STATUS_ERRDOM) in %s: argument is out of domain."},
    {738, 4, "Error (ZAM_STATUS_SING) in %s: argument caused singularity."},
    {739, 4, "Error (ZAM_STATUS_OVERFLOW) in %s: argument caused overflow."},
    {740, 4, "Error (ZAM_STATUS_UNDERFLOW) in %s: argument caused underflow."},
    {741, 4, "Unknown error in %s."},
    {742, 4, "a(%d)=%g"},
    {743, 4, "r(%d)=%g"},
    {744, 4, "a(%d)=%g"},
    {745, 4, "y(%d)=%g"},
    {746, 4, "z(%d)=%g"},
    {747, 4, "a(%d)=%g"},
    {748, 4, "b(%d)=%g"},
    {749, 4, "y(%d)=%g"},
    {750, 4, "a(%d)=%g"},
    {751, 4, "b(%d)=%g"},
    {752, 4, "y(%d)=%g"},
    {753, 4, "z(%d)=%g"},
    {760, 2, "QOR FATAL ERROR: memory allocation error."},
};

// Message 4 is the third row of kind 2; the 26 rows of kind 1 are the
// family's informational block 6 to 31. Every other row is kind 4.
constexpr uint32_t kind_of(int32_t number) {
  if (number == 4) return 2;
  if (number >= 6 && number <= 31) return 1;
  return 4;
}

constexpr std::array<QorMessageRow, kQorMessageCount + 1> make_catalogue() {
  std::array<QorMessageRow, kQorMessageCount + 1> rows{};
  for (int32_t n = 0; n < kQorMessageCount; ++n)
    rows[n] = QorMessageRow{"", static_cast<uint32_t>(n + 1), kind_of(n)};
  for (const PrintedMessage& m : kPrinted) {
    rows[m.number].text = m.text;
    rows[m.number].kind = m.kind;
  }
  rows[kQorMessageCount] = QorMessageRow{"", 0, 0};
  return rows;
}

}  // namespace

constinit const std::array<QorMessageRow, kQorMessageCount + 1> qor_serv_message_catalogue =
    make_catalogue();
