// Pack and unpack copies now live in vm/shared/pack, shared with the
// complex families.
#pragma once

#include "vm/shared/pack/pack_loops.h"
