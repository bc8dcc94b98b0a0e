// Marks a name that the shared library exports. Everything else is compiled
// with hidden visibility; the version script generated from the components'
// export lists decides the final set.
#pragma once

#if defined(__GNUC__)
#define QOR_EXPORT __attribute__((visibility("default")))
#else
#define QOR_EXPORT
#endif

#ifdef __cplusplus
#define QOR_EXTERN_C extern "C"
#else
#define QOR_EXTERN_C
#endif

#define QOR_API QOR_EXTERN_C QOR_EXPORT
