// GUI-thread cost of one indicator frame, per style: 600 frames at a scripted level pattern, each
// timed from the model's tick through the scene graph's sync and painting to the swapped frame,
// printed as a share of the frame interval. Targets: mean <= 0.10 and p99 <= 0.25 for every style
// but the screen-edge glow, which covers the whole display: mean <= 0.25 there.
//
// Needs an X display, e.g. Xvfb :9 -screen 0 1280x800x24 & DISPLAY=:9 ./bench_indicators
// The basic render loop keeps rendering on the GUI thread, so the time is all the GUI thread's.
#include "core/fake/fakescheduler.h"
#include "indicators/floatingindicator.h"
#include "indicators/notchpillindicator.h"
#include "indicators/screenedgeglowindicator.h"
#include "indicators/spatialbubbleindicator.h"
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

#include <time.h>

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

// The GUI thread's own processor time, without the waits for other threads and the processor.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Shares {
    std::vector<double> wall;  // from the tick to the swapped frame
    std::vector<double> cpu;   // the GUI thread's processor time in that span
};

struct Target {
    double mean = 0.10;
    double p99 = 0.25;
};

struct Summary {
    double mean = 0;
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Summary summarise(std::vector<double> shares)
{
    std::sort(shares.begin(), shares.end());
    double sum = 0;
    for (double share : shares)
        sum += share;
    return {sum / double(shares.size()), shares.at(shares.size() / 2),
            shares.at(std::min(shares.size() - 1, size_t(std::ceil(double(shares.size()) * 0.99)) - 1)), shares.back()};
}

void report(const char *style, double interval, const Shares &shares, Target target = {})
{
    if (shares.wall.empty())
        return;
    const Summary wall = summarise(shares.wall);
    const Summary cpu = summarise(shares.cpu);
    std::printf("%-14s %4.1f ms  %zu frames  wall mean %.3f p50 %.3f p99 %.3f max %.3f  cpu mean %.3f p99 %.3f  %s\n",
                style, interval * 1000, shares.wall.size(), wall.mean, wall.p50, wall.p99, wall.max, cpu.mean, cpu.p99,
                wall.mean <= target.mean && wall.p99 <= target.p99 ? "ok" : "OVER TARGET");
}

QQuickWindow *quickWindow(OverlayWindow *window) { return static_cast<QuickOverlayWindow *>(window)->window(); }

Shares measure(FakeScheduler &scheduler, QQuickWindow *window, double interval,
               const std::function<void(float)> &setLevel)
{
    Shares shares;
    waitForFrame(window);  // the first frame builds the scene graph
    for (int frame = 0; frame < kFrames; ++frame) {
        setLevel(scriptedLevel(frame));
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadSeconds();
        scheduler.advance(std::chrono::milliseconds(std::lround(interval * 1000)));
        if (!waitForFrame(window)) {
            std::fprintf(stderr, "bench: no frame was drawn\n");
            break;
        }
        shares.wall.push_back(double(timer.nsecsElapsed()) / 1e9 / interval);
        shares.cpu.push_back((threadSeconds() - cpuStart) / interval);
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
        report("floating_ring", FloatingRingModel::kFrameInterval,
               measure(scheduler, quickWindow(ring.window()), FloatingRingModel::kFrameInterval,
                       [&](float rms) { ring.setTargetLevel(std::min(rms * 6.0, 1.0)); }));
    }
    {
        WaveRippleIndicator ripple(windows, screens, scheduler);
        ripple.show();
        scheduler.advance(std::chrono::milliseconds(400));
        report("wave_ripple", WaveRippleModel::kFrameInterval,
               measure(scheduler, quickWindow(ripple.window()), WaveRippleModel::kFrameInterval, [&](float rms) {
                   ripple.setTargetLevel(std::min(0.8f, std::max(rms, ripple.targetLevel() * 0.9f)));
               }));
    }
    {
        NotchPillIndicator notch(windows, screens, scheduler);
        notch.show(std::nullopt);
        notch.setPhase(FloatingIndicatorPhase::recording);
        scheduler.advance(std::chrono::milliseconds(1000));  // grown, waves revealed
        report("notch_pill", NotchPillModel::kFrameInterval,
               measure(scheduler, quickWindow(notch.window()), NotchPillModel::kFrameInterval,
                       [&](float rms) { notch.setTargetLevel(std::min(rms * 1.5, 1.0)); }));
    }
    {
        ScreenEdgeGlowIndicator glow(windows, screens, scheduler);
        glow.show(std::nullopt);
        glow.setPhase(FloatingIndicatorPhase::recording);
        scheduler.advance(std::chrono::milliseconds(600));
        // The level is smoothed on a later turn of the event loop, which the frame's wait gives it.
        report("edge_glow", 1.0 / 60.0,
               measure(scheduler, quickWindow(glow.window()), 1.0 / 60.0, [&](float rms) { glow.updateLevel(rms); }),
               Target{0.25, 0.5});
    }
    for (const OverlayIndicatorStyle style : {OverlayIndicatorStyle::spatialBubble, OverlayIndicatorStyle::threeBody}) {
        SpatialBubbleIndicator bubble(windows, screens, scheduler, random);
        bubble.setStyle(style);
        bubble.show(std::nullopt);
        bubble.setPhase(FloatingIndicatorPhase::recording);
        scheduler.advance(std::chrono::milliseconds(400));
        report(style == OverlayIndicatorStyle::threeBody ? "three_body" : "spatial_bubble", BubbleModel::kFrameInterval,
               measure(scheduler, quickWindow(bubble.window()), BubbleModel::kFrameInterval,
                       [&](float rms) { bubble.setRms(rms); }));
    }
    return 0;
}
