#pragma once

#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <ctime>

namespace parlendo::bench {

// CPU time of the calling thread, in seconds: what the GUI thread spent, whatever else runs.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Waits for the window's next frame (asking for one, so that it comes even when nothing moved).
inline void nextFrame(QQuickWindow &window)
{
    QEventLoop loop;
    const auto done = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(done);
}

}  // namespace parlendo::bench
