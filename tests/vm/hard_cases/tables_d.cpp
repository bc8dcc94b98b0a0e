// The d tables, in a unit of their own (they are large).
#include "tests/vm/hard_cases/cases_d.h"
#include "tests/vm/hard_cases/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_d() { return kTables_d; }

}  // namespace vmhard
