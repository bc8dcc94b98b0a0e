// The allocation entry points that streams and data blocks are obtained from.
#pragma once

#include <cstdint>

#if __has_include("service/forwarders.h")
#include "service/forwarders.h"
#else
extern "C" void* qor_serv_qor_malloc(uint64_t size, int32_t alignment);
extern "C" void qor_serv_qor_free(void* block);
#endif
