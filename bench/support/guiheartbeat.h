#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace parlendo::bench {

// Beats every kBeat on the thread that owns it; a beat later than a frame (kStall) past its due
// time means that thread was held up, and is reported as a stall with its bounds on
// CLOCK_MONOTONIC (the due time and the late beat). Start it on the GUI thread to watch that one.
class GuiHeartbeat : public QObject {
public:
    static constexpr std::chrono::milliseconds kBeat{2};
    static constexpr std::chrono::milliseconds kStall{16};

    struct Stall {
        qint64 startNs = 0;
        qint64 endNs = 0;
        double milliseconds() const { return double(endNs - startNs) / 1e6; }
    };
    using StallSink = std::function<void(const Stall &)>;

    explicit GuiHeartbeat(StallSink onStall, QObject *parent = nullptr);

    void start();
    void stop();
    bool isBeating() const { return m_timer.isActive(); }

private:
    void beat();

    StallSink m_onStall;
    QTimer m_timer;
    qint64 m_lastNs = 0;
};

}  // namespace parlendo::bench
