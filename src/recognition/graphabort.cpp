#include "recognition/graphabort.h"

namespace parlendo {

namespace {

// ggml asks the callback on the thread that started the computation (its worker 0), which is the
// thread holding the scope.
thread_local const std::function<bool()> *t_shouldAbort = nullptr;

}  // namespace

bool graphAbortRequested(void *) { return t_shouldAbort && *t_shouldAbort && (*t_shouldAbort)(); }

GraphAbortScope::GraphAbortScope(const std::function<bool()> &shouldAbort) : m_previous(t_shouldAbort)
{
    t_shouldAbort = &shouldAbort;
}

GraphAbortScope::~GraphAbortScope() { t_shouldAbort = m_previous; }

}  // namespace parlendo
