// The lane-indexed table reads now live in the vector-math core.
#pragma once

#include "vm/core/lanes/tables.h"
