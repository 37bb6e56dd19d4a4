/* libsoxr's variable-rate engine as the page compiles it. soxr calls its
   engines through one table of function pointers, cast; vr_process returns
   an int that soxr calls as returning nothing, which native code lets pass
   and WebAssembly traps (a call's type must match the callee's). The engine
   itself is included as it is; only its table is made here, with vr_process
   behind a wrapper of the type soxr calls. */
#define _soxr_vr32_cb soxr_vr32_table_as_shipped
#include "vr32.c"
#undef _soxr_vr32_cb

static void vr_process_as_called(void * p, size_t olen) { vr_process((rate_t *)p, (int)olen); }

fn_t _soxr_vr32_cb[] = {
  (fn_t)vr_input,
  (fn_t)vr_process_as_called,
  (fn_t)vr_output,
  (fn_t)vr_flush,
  (fn_t)vr_close,
  (fn_t)vr_delay,
  (fn_t)vr_sizes,
  (fn_t)vr_create,
  (fn_t)vr_set_io_ratio,
  (fn_t)vr_id,
};
