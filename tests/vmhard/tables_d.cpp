// The d tables, in a unit of their own (they are large).
#include "tests/vmhard/cases_d.h"
#include "tests/vmhard/tables.h"

namespace vmhard {

std::span<const HardCaseTable> tables_d() { return kTables_d; }

}  // namespace vmhard
