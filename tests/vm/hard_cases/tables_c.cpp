// The c tables, in a unit of their own (they are large).
#include "tests/vm/hard_cases/cases_c.h"
#include "tests/vm/hard_cases/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_c() { return kTables_c; }

}  // namespace vmhard
