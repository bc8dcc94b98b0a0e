// The z tables, in a unit of their own (they are large).
#include "tests/vmhard/cases_z.h"
#include "tests/vmhard/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_z() { return kTables_z; }

}  // namespace vmhard
