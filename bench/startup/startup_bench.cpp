// The app's start-up, two figures (needs an X display, e.g. Xvfb :9 -screen 0 1280x900x24 &
// DISPLAY=:9 ./bench_startup; run it under dbus-run-session for the desktop's usual buses):
// - the time from launch to the main window's first frame, against the same for an empty Qt Quick
//   window, as a ratio of the best of 7 launches each (target: <= 2); beside it, the same empty
//   window on Qt Quick's software renderer, which the app draws with where the display offers no
//   direct rendering;
// - the GUI thread's stalls over 16 ms while the warm-up loads real-size models (a Whisper "base"
//   and a 0.5B llama, random weights, generated once into the temporary home; target: 0).
// Each launch is a process of its own, with this executable as the child. The desktop has
// accessibility switched on, as the app needs it to read and write fields (without it the app
// opens its permission alert at start).
#include "app/appservices.h"
#include "app/appshell.h"
#include "applauncher.h"
#include "benchtiming.h"
#include "core/log.h"
#include "guiheartbeat.h"
#include "platform/defaults/defaultsstore.h"
#include "settings/sharedmodels.h"
#include "tinymodels.h"

#include <QApplication>
#include <QDBusInterface>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace parlendo;

namespace {

const char kFirstFrame[] = "first-frame";

// Says so on standard output at the window's first frame (from the render thread).
void reportFirstFrame(QQuickWindow &window, bool quitAfter)
{
    auto reported = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [reported, quitAfter] {
            if (reported->exchange(true))
                return;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            if (quitAfter)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

int runEmptyWindow(int argc, char **argv, bool software)
{
    QGuiApplication app(argc, argv);
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow window;
    window.resize(960, 640);
    reportFirstFrame(window, true);
    window.show();
    return QGuiApplication::exec();
}

// The GUI thread's stalls (held up for more than a frame), until both models reported their load.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        // Lines come from any thread; the flags are the GUI thread's.
        setPrintSink([this](const QString &line) {
            std::fprintf(stdout, "%s\n", qPrintable(line));
            QMetaObject::invokeMethod(
                qApp, [this, line] { note(line); }, Qt::QueuedConnection);
        });
    }

    // From the window's first frame on (the start-up's own work is the other figure's).
    void begin()
    {
        m_clock.start();
        m_heartbeat.start();
        if (m_whisperLoaded && m_llamaLoaded)
            finish();
    }

private:
    void note(const QString &line)
    {
        if (line.contains(QStringLiteral("[Whisper]")) && line.contains(QStringLiteral("模型预热")))
            m_whisperLoaded = true;
        if (line.contains(QStringLiteral("[LlamaCpp] 模型加载")) || line.contains(QStringLiteral("❌ [LlamaCpp]")))
            m_llamaLoaded = true;
        if (m_whisperLoaded && m_llamaLoaded && m_heartbeat.isBeating())
            finish();
    }
    void stalled(const bench::GuiHeartbeat::Stall &stall)
    {
        ++m_stalls;
        m_longest = std::max(m_longest, stall.milliseconds());
    }
    void finish()
    {
        m_heartbeat.stop();
        setPrintSink(nullptr);
        std::fprintf(stdout, "stalls %d longest %.1f ms over %.1f s\n", m_stalls, m_longest,
                     double(m_clock.elapsed()) / 1000);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    bench::GuiHeartbeat m_heartbeat{[this](const bench::GuiHeartbeat::Stall &stall) { stalled(stall); }};
    QElapsedTimer m_clock;
    double m_longest = 0;
    int m_stalls = 0;
    bool m_whisperLoaded = false;
    bool m_llamaLoaded = false;
};

int runApp(int argc, char **argv, bool watchStalls)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ParlendoAi"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<StallWatch> watch;
    if (watchStalls)
        watch = std::make_unique<StallWatch>();
    const std::unique_ptr<AppServices> services = makeAppServices();
    AppShell shell(*services);
    if (!shell.start() || !shell.window())
        return 1;
    reportFirstFrame(*shell.window(), !watchStalls);
    if (watch) {
        QObject::connect(shell.window(), &QQuickWindow::frameSwapped, watch.get(), &StallWatch::begin,
                         static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return QApplication::exec();
}

// Seconds from the launch of the child to its first-frame line.
double secondsToFirstFrame(const test::AppLauncher &home, const char *mode)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> child = home.startAnother(QCoreApplication::applicationFilePath(), {mode});
    while (child->state() != QProcess::NotRunning || child->bytesAvailable() > 0) {
        child->waitForReadyRead(50);
        while (child->canReadLine()) {
            if (child->readLine().startsWith(kFirstFrame)) {
                const double seconds = double(clock.nsecsElapsed()) / 1e9;
                child->waitForFinished(20000);
                return seconds;
            }
        }
    }
    std::fprintf(stderr, "bench: the %s child ended without a frame\n", mode);
    return 1e9;
}

bool switchAccessibilityOn()
{
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"));
    const QDBusMessage reply = bus.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"),
                                        QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true)));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "bench: cannot switch accessibility on: %s\n", qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

bool installRealSizeModels(test::AppLauncher &home)
{
    test::TinyWhisperOptions whisper;
    whisper.size = QStringLiteral("base");
    whisper.multilingual = true;
    whisper.fileName = QStringLiteral("ggml-base.bin");
    test::TinyLlamaOptions llama;
    llama.size = QStringLiteral("0.5b");
    llama.q8_0 = true;
    llama.fileName = QStringLiteral("bench-0.5b.gguf");
    const QString data = home.home() + QStringLiteral("/data/com.dev.ParlendoAi");
    const Result<QString> whisperFile = test::generateTinyWhisper(data + QStringLiteral("/models"), whisper);
    const Result<QString> llamaFile = test::generateTinyLlama(data + QStringLiteral("/correction-models"), llama);
    if (!whisperFile || !llamaFile) {
        std::fprintf(stderr, "bench: %s\n",
                     qPrintable((whisperFile ? llamaFile.error() : whisperFile.error()).logText()));
        return false;
    }
    home.writeSettings([](DefaultsStore &defaults) {
        defaults.setString(QStringLiteral("asr_provider"), rawValue(ASRProviderType::whisperLocal));
        defaults.setString(QStringLiteral("local_whisper_model"), QStringLiteral("base"));
        defaults.setString(QStringLiteral("correction_backend"), rawValue(CorrectionBackend::llamaCpp));
        defaults.setString(QStringLiteral("correction_model_id"), QStringLiteral("bench-0.5b"));
    });
    return true;
}

int runBench(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench: needs an X display (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    if (!switchAccessibilityOn())
        return 1;
    test::AppLauncher home;
    home.writeSettings([](DefaultsStore &defaults) {
        defaults.setString(QStringLiteral("interface_language"), QStringLiteral("en"));
    });

    // Interleaved, so all see the same machine.
    double emptyBest = 1e9;
    double emptySoftwareBest = 1e9;
    double appBest = 1e9;
    for (int run = 0; run < bench::kRuns; ++run) {
        emptyBest = std::min(emptyBest, secondsToFirstFrame(home, "--child-empty"));
        emptySoftwareBest = std::min(emptySoftwareBest, secondsToFirstFrame(home, "--child-empty-software"));
        appBest = std::min(appBest, secondsToFirstFrame(home, "--child-app"));
    }
    std::printf("first frame: app %.0f ms, empty Qt Quick window %.0f ms, ratio %.2f (target <= 2)\n", appBest * 1000,
                emptyBest * 1000, appBest / emptyBest);
    std::printf("  for comparison, an empty window on Qt Quick's software renderer: %.0f ms (app / it: %.2f)\n",
                emptySoftwareBest * 1000, appBest / emptySoftwareBest);

    if (!installRealSizeModels(home))
        return 1;
    std::unique_ptr<QProcess> child = home.startAnother(QCoreApplication::applicationFilePath(), {"--child-stalls"});
    child->waitForFinished(600000);
    const QList<QByteArray> lines = child->readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.contains("[LlamaCpp] 模型加载") || line.contains("❌ [LlamaCpp]") || line.contains("模型预热"))
            std::printf("  %s\n", line.constData());
        if (line.startsWith("stalls"))
            std::printf("warm-up of real-size models: GUI-thread %s (target: 0 stalls)\n", line.constData());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--child-empty" || mode == "--child-empty-software")
        return runEmptyWindow(argc, argv, mode == "--child-empty-software");
    if (mode == "--child-app" || mode == "--child-stalls")
        return runApp(argc, argv, mode == "--child-stalls");
    return runBench(argc, argv);
}
