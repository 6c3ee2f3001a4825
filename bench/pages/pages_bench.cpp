// GUI-thread time per frame of the voice-input page while it records (level meter, activity line,
// status ring, levels arriving 4 times a second), as a share of a 16.7 ms frame (target: <= 0.15).
// The thread's CPU time over 5 s of frames, divided by the frames drawn.
//
// Needs an X display, e.g. Xvfb :9 -screen 0 1280x900x24 & DISPLAY=:9 ./bench_pages [--basic]
// The threaded render loop renders on its own thread: the figure is the GUI thread's animations,
// bindings, polish and scene-graph sync. With --basic the GUI thread also renders the whole window
// (on Xvfb with Mesa's software rasteriser: a figure of the machine more than of the page).
#include "app/qmlservices.h"
#include "core/fake/fakescheduler.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/localizer.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"
#include "voiceinput/fake/fakevoiceinputsession.h"
#include "voiceinput/pageservices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace parlendo;

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kMeasureMs = 5000;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    const bool basic = argc > 1 && qstrcmp(argv[1], "--basic") == 0;
    qputenv("QSG_RENDER_LOOP", basic ? "basic" : "threaded");
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench: needs an X display (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }

    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    Localizer localizer;
    ThemeColors colors{settings};
    FakeScheduler scheduler;
    FakeClipboard clipboard;
    FakeVoiceInputSession session;
    PageServices pages{PageServices::Services{session, clipboard, scheduler, settings, localizer, colors, {}}};

    QQmlEngine engine;
    provideToQml(engine, {&settings, &localizer, &colors});
    providePagesToQml(engine, pages);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import ParlendoAi.VoiceInput
        Item {
            QtObject {
                id: session
                property string stateText: "Recording"
                property string interimText: "hello"
                property string finalText: "The quarterly report goes to Anna before Friday."
                property string errorText: ""
            }
            VoiceInputPage { anchors.fill: parent; mainModel: session }
        }
    )",
                      QUrl());
    if (!component.isReady()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    QQuickWindow window;
    window.resize(900, 860);
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    window.show();

    int level = 0;
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, [&] { emit pages.audioLevel(float(0.08 * (1 + std::sin(++level)))); });
    levels.start(250);
    runFor(1000);  // the first frames build the scene graph

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(kMeasureMs);
    const double cpu = threadCpuSeconds() - cpuBefore;
    if (frames == 0) {
        std::fprintf(stderr, "bench: no frame was drawn\n");
        return 1;
    }
    const double share = cpu / frames / kFrameSeconds;
    std::printf("voice_input_recording (%s loop)  frames %d in %.1f s  gui cpu %.1f ms/frame  share %.3f  %s\n",
                basic ? "basic" : "threaded", frames, wall.elapsed() / 1000.0, cpu / frames * 1000, share,
                share <= 0.15 ? "ok" : "OVER TARGET");
    return 0;
}
