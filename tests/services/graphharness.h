/*
 * Builds a complete ServiceGraph for a test, with fakes in place of the desktop, and gathers what
 * it reports. The fixture's constructor points the XDG folders into a temporary directory and
 * captures printed lines before a graph exists. build() then creates the graph and ties the
 * session controller's callbacks to the signals of ends and to sessionLog. A test calls build()
 * first, because graph, wav and modelMissing are null until then, and may call it again to imitate
 * a restart over the same defaults file. Results arrive through the event loop, which dictate()
 * and waitForPrinted() run while they wait.
 */
#pragma once

#include "core/log.h"
#include "core/scheduler.h"
#include "correction/fake/fakemlxruntime.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/appidentity/fake/fakerunningapplications.h"
#include "platform/audio/fake/fakewavaudiosystem.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "platform/keyinjection/fake/fakekeyinjector.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "platform/overlay/fake/fakeoverlaywindows.h"
#include "platform/screens/fake/fakescreens.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "platform/speech/fake/fakespeechplatform.h"
#include "platform/syncstore/linux/folderkeyvaluestore.h"
#include "services/servicegraph.h"
#include "session/fake/fakesessionports.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/asrsettings.h"

#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Stays in the global namespace beside QString, because GoogleTest finds PrintTo by
// argument-dependent lookup. In parlendo::test it would not be found, and a failed comparison
// would not show readable text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace parlendo::test {

// Answers every model-missing alert with "later", counting them.
struct CountingModelMissingAlert final : ModelMissingAlert {
    void open(const ModelMissingAlertTexts &, std::function<void(bool)> answered) override
    {
        ++shown;
        // Runs before open() returns, so no test has to wait for a dialog.
        answered(false);
    }
    int shown = 0;
};

struct CountingSpeechModelAlert final : SpeechModelAlert {
    void open(const SpeechModelAlertTexts &, std::function<void()> dismissed) override
    {
        ++shown;
        // Dismissed within open() as well, so the count is complete as soon as the caller
        // continues.
        dismissed();
    }
    int shown = 0;
};

// espeak-ng's "hello world" at its own rate (22 050 Hz), written once per test process.
inline QString spokenWav()
{
    // Declared before path and static, so the folder and its WAV last until the process ends and
    // later tests reuse them.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("hello.wav"));
        // The exit code is not looked at here; a WAV that cannot be opened shows up as the failed
        // expectation in build().
        QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), file, QStringLiteral("hello world")});
        return file;
    }();
    return path;
}

// Emits each final text of the session so a test can wait for it.
class SessionEnds : public QObject {
    Q_OBJECT
signals:
    void finalText(const QString &text);
    void error(const QString &text);
    void idle();
    void printed(const QString &line);
};

// A service graph over doubles, except for what a user meets: the real defaults file, engines,
// correction service and pipeline. Each test gets its own data, config and cache folders.
class GraphTest : public ::testing::Test {
protected:
    GraphTest()
    {
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            // Saved before it is overwritten. The variable's name doubles as the folder name, so
            // XDG_DATA_HOME points to XDG_DATA_HOME inside m_home and the three folders stay
            // apart.
            m_previousEnvironment.append({name, qgetenv(name)});
            qputenv(name, m_home.filePath(QString::fromLatin1(name)).toLocal8Bit());
        }
        // Engines print on their workers: the lines join `printed` on the GUI thread, in order.
        QObject::connect(&ends, &SessionEnds::printed, &ends, [this](const QString &line) { printed << line; });
        setPrintSink([this](const QString &line) {
            // The line is captured by value because the lambda runs after the sink has returned.
            // With ends as the context, calls still queued are dropped when it is destroyed.
            QMetaObject::invokeMethod(
                &ends, [this, line] { emit ends.printed(line); }, Qt::QueuedConnection);
        });
    }
    ~GraphTest() override
    {
        // As the first member, graph would otherwise be destroyed last, after the ends, printed
        // and sessionLog its callbacks write to. The sink goes next, since it captures this.
        graph.reset();
        setPrintSink(nullptr);
        for (const auto &[name, value] : m_previousEnvironment)
            qputenv(name, value);
    }

    QString defaultsPath() const { return m_home.filePath(QStringLiteral("defaults.json")); }

    // Builds the graph over a fresh set of doubles and the defaults file.
    void build(std::unique_ptr<ModelMissingAlert> modelMissingAlert = std::make_unique<CountingModelMissingAlert>(),
               std::unique_ptr<SpeechModelAlert> speechModelAlert = std::make_unique<CountingSpeechModelAlert>())
    {
        // The previous graph goes before a new store opens the same path, so stores of two graphs
        // never share the file.
        graph.reset();
        PlatformBackends b;
        b.scheduler = std::make_unique<QtScheduler>();
        b.defaults = std::make_unique<JsonFileDefaultsStore>(defaultsPath());
        b.loginItem = std::make_unique<FakeLoginItem>(LoginItem::Status::enabled);
        b.keys = std::make_unique<FakeModifierKeySource>();
        auto accessibility = std::make_unique<FakeAccessibility>();
        accessibility->setTrusted(true);
        b.accessibility = std::move(accessibility);
        b.keyInjector = std::make_unique<FakeKeyInjector>();
        b.clipboard = std::make_unique<FakeClipboard>();
        Result<std::unique_ptr<FakeWavAudioSystem>> opened = FakeWavAudioSystem::open(spokenWav());
        EXPECT_TRUE(opened.ok()) << "espeak-ng WAV";
        // Taken before the move, while opened still holds the object. The graph owns the audio
        // system, so this pointer is valid until the next build().
        wav = opened ? opened.value().get() : nullptr;
        b.audio = opened ? std::move(opened).value() : std::make_unique<FakeWavAudioSystem>(WavAudio{});
        b.sleep = std::make_unique<FakeSleepNotifier>();
        b.speech = std::make_unique<FakeSpeechPlatform>();
        b.grants = std::make_unique<FakePermissionGrants>();
        b.applications = std::make_unique<FakeRunningApplications>();
        b.screens = std::make_unique<FakeScreens>();
        b.overlays = std::make_unique<FakeOverlayWindows>();
        b.mlx = std::make_unique<FakeMLXRuntime>();
        b.machine = std::make_unique<UnameMachineInfo>();
        // Null when a test passes another kind of alert; such a test must not read modelMissing.
        modelMissing = dynamic_cast<CountingModelMissingAlert *>(modelMissingAlert.get());
        b.modelMissingAlert = std::move(modelMissingAlert);
        b.accessibilityGuide = std::make_unique<FakeAccessibilityGuide>();
        b.speechModelAlert = std::move(speechModelAlert);
        // Needs defaults and scheduler to be set already. Moving b later moves the pointers, not
        // the objects, so these references stay valid.
        b.syncStore = std::make_unique<FolderKeyValueStore>(*b.defaults, *b.scheduler);
        b.desktopSession = std::make_unique<FakeDesktopSessionProbe>();
        graph = std::make_unique<ServiceGraph>(std::move(b));

        VoiceInputSessionController &c = graph->controller();
        c.onFinal = [this](const QString &text) { emit ends.finalText(text); };
        c.onError = [this](const QString &text) {
            if (!text.isEmpty())
                emit ends.error(text);
        };
        c.onStateChanged = [this](const QString &state) {
            if (state == QLatin1String("Idle"))
                emit ends.idle();
        };
        c.onLog = [this](const QString &line) { sessionLog << line; };
    }

    // Records the whole WAV file with the provider and releases the hotkey.
    void dictate(ASRProviderType provider)
    {
        // The final text or error comes after this returns, or while it waits, so callers create
        // their spies before calling.
        graph->settings().setProvider(provider);
        // Created before recording starts so the delivery cannot be missed; stopping before it
        // arrives would cut the speech short.
        QSignalSpy delivered(wav, &FakeWavAudioSystem::fileDelivered);
        graph->controller().registerSystemObservers();
        graph->controller().manualStart();
        EXPECT_TRUE(delivered.wait(10'000));
        graph->controller().manualStop();
    }

    // Waits until a printed line equals `line`.
    bool waitForPrinted(const QString &line, int timeoutMs = 30'000)
    {
        // The constructor's connection is older than this spy, so printed already holds a line
        // when wait() returns. A line printed earlier counts too, and timeoutMs limits the gap
        // between lines, not the whole wait.
        QSignalSpy spy(&ends, &SessionEnds::printed);
        while (!printed.contains(line) && spy.wait(timeoutMs)) {}
        return printed.contains(line);
    }

    std::unique_ptr<ServiceGraph> graph;
    FakeWavAudioSystem *wav = nullptr;
    CountingModelMissingAlert *modelMissing = nullptr;
    SessionEnds ends;
    // Not cleared by build(), so counts cover all graphs of one test.
    QStringList printed;
    QStringList sessionLog;

private:
    QTemporaryDir m_home;
    QList<QPair<const char *, QByteArray>> m_previousEnvironment;
};

}  // namespace parlendo::test
