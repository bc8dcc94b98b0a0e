// The generated hard-case tables of each type letter.
#pragma once

#include <span>

#include "tests/vm/hard_cases/hard_case.h"

namespace vmhard {

std::span<const HardCaseTable> tables_s();
std::span<const HardCaseTable> tables_d();
std::span<const HardCaseTable> tables_c();
std::span<const HardCaseTable> tables_z();

// The tables of one type letter ('s', 'd', 'c', 'z').
inline std::span<const HardCaseTable> tables_of(char letter) {
  switch (letter) {
    case 's': return tables_s();
    case 'd': return tables_d();
    case 'c': return tables_c();
    default: return tables_z();
  }
}

}  // namespace vmhard
