// The dashboard's drawing cost, as ratios from one run:
//   wave_frame: one hero-wave frame (model step, four outlines, painting) against a bare QPainter
//     filling the same four outlines, computed beforehand, with the same gradients (target <= 1.5);
//   recording_busy: the GUI thread's CPU time over wall time while the dashboard records for 10 s,
//     wave, ring and glow running and levels arriving as the capture hands them (target <= 0.15).
//
// Needs an X display, e.g. Xvfb :9 -screen 0 1280x800x24 & DISPLAY=:9 ./bench_pages
// Qt chooses the render loop as it does for the app (threaded here: scene-graph rendering and the
// painted wave happen on the render thread); QSG_RENDER_LOOP=basic puts all of it on the GUI thread.
#include "benchtiming.h"
#include "dashboard/herowaveitem.h"
#include "dashboardpagewindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace parlendo;

namespace {

constexpr int kFrames = 600;
const QSizeF kWaveSize(660, 150);

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void waveFrameRatio()
{
    QImage target(kWaveSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    const double full = bench::bestSeconds([&] {
        HeroWaveModel model;
        for (int frame = 0; frame < kFrames; ++frame) {
            model.feed(float(0.06 * (1 + std::sin(frame / 7.0))));
            model.advanceFrame();
            target.fill(Qt::transparent);
            QPainter painter(&target);
            HeroWaveItem::paintBands(painter, model, kWaveSize);
        }
    });

    HeroWaveModel model;
    model.feed(0.1f);
    model.advanceFrame();
    std::array<QPainterPath, HeroWaveModel::kWaveCount> paths;
    for (int wave = 0; wave < HeroWaveModel::kWaveCount; ++wave)
        paths[wave] = model.outline(wave, kWaveSize);
    const double sway = model.gradientSway();
    const double bare = bench::bestSeconds([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            target.fill(Qt::transparent);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.translate(0, kWaveSize.height());
            painter.scale(1, -1);
            for (int wave = 0; wave < HeroWaveModel::kWaveCount; ++wave) {
                const HeroWaveStyle &style = HeroWaveModel::styles()[wave];
                QLinearGradient gradient(QPointF((0.5 + sway) * kWaveSize.width(), 0),
                                         QPointF((0.5 - sway) * kWaveSize.width(), kWaveSize.height()));
                gradient.setColorAt(0, style.bottomColor);
                gradient.setColorAt(1, style.topColor);
                painter.setOpacity(style.alpha);
                painter.fillPath(paths[wave], gradient);
            }
        }
    });
    const double ratio = full / bare;
    std::printf("wave_frame      %.3f ms per frame, bare fill %.3f ms  ratio %.2f  %s\n", full / kFrames * 1000,
                bare / kFrames * 1000, ratio, ratio <= 1.5 ? "ok" : "OVER TARGET");
}

void recordingBusyRatio()
{
    test::DashboardPageWindow page(AppSupportedLocale::en, QSize(860, 900));
    page.page.appear();
    if (!page.load().isEmpty()) {
        std::fprintf(stderr, "bench: the page did not load\n");
        return;
    }
    page.window().show();
    page.page.setStateText(QStringLiteral("Recording"));

    // Levels as the capture hands them: one per 4096-frame buffer at 48 kHz.
    int buffer = 0;
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, [&] {
        ++buffer;
        page.sendLevel(float(0.05 * (1 + std::sin(buffer / 3.0))));
    });
    levels.start(85);
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    QElapsedTimer wall;
    const double cpuStart = threadCpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    const double busy = (threadCpuSeconds() - cpuStart) / (wall.nsecsElapsed() / 1e9);
    std::printf("recording_busy  GUI thread busy %.3f of wall time over 10 s (render loop: %s)  %s\n", busy,
                qEnvironmentVariableIsSet("QSG_RENDER_LOOP") ? qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP"))
                                                             : "Qt's choice",
                busy <= 0.15 ? "ok" : "OVER TARGET");
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench: needs an X display (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    waveFrameRatio();
    recordingBusyRatio();
    return 0;
}
