// The scalar trigonometric routine declarations moved to the shared sine
// and cosine core; this path stays for the groups that include it.
#pragma once

#include "vm/shared/sincos/trig.h"
