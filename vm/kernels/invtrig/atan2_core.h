// The two-argument arc tangent core now lives in vm/shared/atan2, shared with
// the complex families.
#pragma once

#include "vm/shared/atan2/atan2_core.h"
