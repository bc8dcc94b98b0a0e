// The c tables, in a unit of their own (they are large).
#include "tests/vmhard/cases_c.h"
#include "tests/vmhard/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_c() { return kTables_c; }

}  // namespace vmhard
