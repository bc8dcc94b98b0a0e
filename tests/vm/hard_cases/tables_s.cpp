// The s tables, in a unit of their own (they are large).
#include "tests/vm/hard_cases/cases_s.h"
#include "tests/vm/hard_cases/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_s() { return kTables_s; }

}  // namespace vmhard
