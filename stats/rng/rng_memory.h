// The allocation entry points that streams and data blocks are obtained from.
#pragma once

#include "service/forwarders.h"
