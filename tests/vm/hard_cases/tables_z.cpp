// The z tables, in a unit of their own (they are large).
#include "tests/vm/hard_cases/cases_z.h"
#include "tests/vm/hard_cases/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_z() { return kTables_z; }

}  // namespace vmhard
