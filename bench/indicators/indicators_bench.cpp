// GUI-thread cost of one indicator frame, per style: 600 frames at a scripted level pattern, each
// timed from the model's tick through the scene graph's sync and painting to the swapped frame,
// printed as a share of the frame interval (target: mean <= 0.10, p99 <= 0.25).
//
// Needs an X display, e.g. Xvfb :9 -screen 0 1280x800x24 & DISPLAY=:9 ./bench_indicators
// The basic render loop keeps rendering on the GUI thread, so the time is all the GUI thread's.
#include "core/fake/fakescheduler.h"
#include "indicators/floatingindicator.h"
#include "indicators/waverippleindicator.h"
#include "platform/overlay/linux/quickoverlaywindows.h"
#include "platform/screens/linux/qtscreens.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace parlendo;

namespace {

constexpr int kFrames = 600;

// Speech-like: bursts of a wavering level, then pauses.
float scriptedLevel(int frame)
{
    const bool speaking = frame % 90 < 60;
    return speaking ? float(0.08 * (1 + std::sin(frame / 7.0))) : 0.002f;
}

bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

void report(const char *style, double interval, std::vector<double> shares)
{
    std::sort(shares.begin(), shares.end());
    double sum = 0;
    for (double share : shares)
        sum += share;
    const double p99 = shares.at(std::min(shares.size() - 1, size_t(std::ceil(shares.size() * 0.99)) - 1));
    std::printf("%-13s interval %5.1f ms  frames %zu  mean %.3f  p50 %.3f  p99 %.3f  max %.3f  %s\n", style,
                interval * 1000, shares.size(), sum / shares.size(), shares.at(shares.size() / 2), p99, shares.back(),
                sum / shares.size() <= 0.10 && p99 <= 0.25 ? "ok" : "OVER TARGET");
}

// Runs the frames of one indicator: `setLevel` feeds the level, the scheduler's advance ticks the
// model, and the window's next swapped frame ends the measurement.
std::vector<double> measure(FakeScheduler &scheduler, QQuickWindow *window, double interval,
                            const std::function<void(float)> &setLevel)
{
    std::vector<double> shares;
    waitForFrame(window);  // the first frame builds the scene graph
    for (int frame = 0; frame < kFrames; ++frame) {
        setLevel(scriptedLevel(frame));
        QElapsedTimer timer;
        timer.start();
        scheduler.advance(std::chrono::milliseconds(std::lround(interval * 1000)));
        if (!waitForFrame(window)) {
            std::fprintf(stderr, "bench: no frame was drawn\n");
            break;
        }
        shares.push_back(timer.nsecsElapsed() / 1e9 / interval);
    }
    return shares;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);  // time the work, not the wait for a display refresh
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench: needs an X display (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }

    FakeScheduler scheduler;
    QtScreens screens;
    QuickOverlayWindows windows;
    QRandomGenerator random(1);

    {
        FloatingIndicator ring(windows, screens, scheduler, random);
        ring.show(std::nullopt);
        ring.setPhase(FloatingIndicatorPhase::recording);
        scheduler.advance(std::chrono::milliseconds(400));  // past the fade-in
        auto *window = static_cast<QuickOverlayWindow *>(ring.window())->window();
        report("floating_ring", FloatingRingModel::kFrameInterval,
               measure(scheduler, window, FloatingRingModel::kFrameInterval,
                       [&](float rms) { ring.setTargetLevel(std::min(rms * 6.0, 1.0)); }));
    }
    {
        WaveRippleIndicator ripple(windows, screens, scheduler);
        ripple.show();
        scheduler.advance(std::chrono::milliseconds(400));
        auto *window = static_cast<QuickOverlayWindow *>(ripple.window())->window();
        report("wave_ripple", WaveRippleModel::kFrameInterval,
               measure(scheduler, window, WaveRippleModel::kFrameInterval, [&](float rms) {
                   ripple.setTargetLevel(std::min(0.8f, std::max(rms, ripple.targetLevel() * 0.9f)));
               }));
    }
    return 0;
}
