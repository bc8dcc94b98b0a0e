// The arc tangent table of the two-argument arc tangent now lives in
// vm/shared/atan2.
#pragma once

#include "vm/shared/atan2/atan2_table.h"
