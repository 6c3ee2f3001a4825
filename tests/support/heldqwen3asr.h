#pragma once

#include "heldsensevoice.h"
#include "recognition/qwen3asrservice.h"

#include <QList>

#include <mutex>

namespace parlendo::test {

// Qwen3-ASR cut into pieces of one second whose second pieces wait at `gate` before they are
// decoded: a recognition held between its pieces for exactly as long as the test wants, with the
// real library on either side. `started()` lists the index of every piece begun, in order.
class HeldPiecesQwen3ASR final : public Qwen3ASRService {
public:
    explicit HeldPiecesQwen3ASR(LoadGate &gate) : Qwen3ASRService(Options{{}, 1.0}), m_gate(gate) {}
    // A test that gave up early must not leave the worker held while the service joins it.
    ~HeldPiecesQwen3ASR() override { m_gate.releaseAll(); }

    QList<size_t> started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

protected:
    void pieceStarting(size_t index) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_started.append(index);
        }
        if (index == 1)
            m_gate.pass();
    }

private:
    LoadGate &m_gate;
    mutable std::mutex m_mutex;
    QList<size_t> m_started;
};

}  // namespace parlendo::test
