// The lane types and lane arithmetic now live in the vector-math core.
#pragma once

#include "vm/core/lanes/lanes.h"
