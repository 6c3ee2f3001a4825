// Linked in only through this library's link options, which also wrap ggml_backend_init_by_type:
// every CPU back end made through it, whisper's schedulers' among them, asks the graph-abort
// scope of the thread computing on it. A caller that sets a callback of its own (llama's context
// does) replaces this one.
#include "recognition/graphabort.h"

#include <ggml-backend.h>
#include <ggml-cpu.h>

extern "C" ggml_backend_t __real_ggml_backend_init_by_type(enum ggml_backend_dev_type type, const char *params);

extern "C" ggml_backend_t __wrap_ggml_backend_init_by_type(enum ggml_backend_dev_type type, const char *params)
{
    ggml_backend_t backend = __real_ggml_backend_init_by_type(type, params);
    if (backend && ggml_backend_is_cpu(backend))
        ggml_backend_cpu_set_abort_callback(backend, &parlendo::graphAbortRequested, nullptr);
    return backend;
}
