// The generated hard-case tables of each type letter.
#pragma once

#include <span>

#include "tests/vm/hard_cases/hard_case.h"

namespace vmhard {

std::span<const HardCaseTable> tables_s();
std::span<const HardCaseTable> tables_d();
std::span<const HardCaseTable> tables_c();
std::span<const HardCaseTable> tables_z();

}  // namespace vmhard
