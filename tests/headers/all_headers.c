/* Every public header in one C99 translation unit, in an order that puts
 * the shared records (complex types, threading table) in each header that
 * needs them. */
#include "qor_complex.h"
#include "qor_conv.h"
#include "qor_df.h"
#include "qor_export.h"
#include "qor_rng.h"
#include "qor_ss.h"
#include "qor_threading.h"
#include "qor_vm.h"
#include "qor_vm_functions.h"

int qor_all_headers_probe(void);
int qor_all_headers_probe(void) {
  return ZAM_STATUS_OK + JOX_RNG_STATUS_OK + JOX_SS_OK + QOR_DF_STATUS_OK + JOX_CC_STATUS_OK;
}
