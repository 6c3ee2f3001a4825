#pragma once

#include <functional>

namespace parlendo {

// Lets an abort poll reach every graph ggml computes on the CPU for this thread, node by node,
// for as long as the scope lives. whisper.cpp hands its own abort callback only to the graphs it
// computes outside its schedulers; the encoder runs through one, so without this an abort waits
// for the end of a whole encoder pass (seconds on a larger model).
class GraphAbortScope final {
public:
    explicit GraphAbortScope(const std::function<bool()> &shouldAbort);
    ~GraphAbortScope();
    GraphAbortScope(const GraphAbortScope &) = delete;
    GraphAbortScope &operator=(const GraphAbortScope &) = delete;

private:
    const std::function<bool()> *m_previous;
};

// What the poll of this thread's scope answers; false outside one. ggml's abort-callback shape.
bool graphAbortRequested(void *unused);

}  // namespace parlendo
