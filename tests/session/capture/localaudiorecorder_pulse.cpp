/*
 * Records from a running PulseAudio server, controlled through pactl, and checks that a recorder
 * set to the default device follows a change of the server's default at its next start. One
 * recorder is started and stopped twice with a new default source put in between, and the format
 * it got is read from its log. The machine must have pactl, a source named filemic as its default,
 * and PARLENDO_TEST_MIC_RATE set to the rate expected of it.
 */
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "platform/audio/linux/pulseaudiosystem.h"
#include "session/capture/audiocapturesettings.h"
#include "session/capture/audioinputmanager.h"
#include "session/capture/localaudiorecorder.h"
#include "session/fake/fakesessionports.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

struct DefaultDeviceSettings final : AudioCaptureSettings {
    QString inputDeviceUID() const override { return AudioInputManager::kDefaultUID; }
    ASRProviderType provider() const override { return ASRProviderType::senseVoice; }
    bool vadEnabled() const override { return false; }
};

bool pactl(const QStringList &arguments) { return QProcess::execute(QStringLiteral("pactl"), arguments) == 0; }

// A second source made the server's default while it lives; the file microphone is the default
// again afterwards, whatever the test did.
class OtherDefaultSource {
public:
    OtherDefaultSource()
    {
        QProcess load;
        load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                             QStringLiteral("source_name=parlendo_other"), QStringLiteral("rate=44100"),
                                             QStringLiteral("channels=2")});
        load.waitForFinished(10000);
        // pactl prints the index of the module it loaded; the destructor needs it to unload that
        // module.
        m_module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
        // If the load works but the change of default fails, m_loaded stays false while m_module
        // is set, so the module is still unloaded.
        m_loaded =
            load.exitCode() == 0 && pactl({QStringLiteral("set-default-source"), QStringLiteral("parlendo_other")});
    }
    ~OtherDefaultSource()
    {
        // The default moves back before the module goes, so the server is not left to choose a new
        // one itself.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("filemic")});
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
    }
    bool isLoaded() const { return m_loaded; }

private:
    QString m_module;
    bool m_loaded = false;
};

TEST(LocalAudioRecorderOnPulseAudio, ADefaultSourceChangedOnTheServerIsRecordedFromAtTheNextStart)
{
    QStringList printed;
    setPrintSink([&printed](const QString &line) { printed << line; });
    PulseAudioSystem audio;
    DefaultDeviceSettings settings;
    FakePermissionGrants grants;
    FakeScheduler clock;
    AudioInputManager devices(audio, settings);
    LocalAudioRecorder recorder(audio, devices, settings, grants, clock);
    // Taken as text and put into both %1 marks below, so a value of 16000 would expect
    // "sr=16000.0" twice.
    const QString micRate = QString::fromLocal8Bit(qgetenv("PARLENDO_TEST_MIC_RATE"));
    ASSERT_FALSE(micRate.isEmpty());

    ASSERT_TRUE(recorder.start().ok());
    recorder.stop();
    EXPECT_EQ(
        printed.filter(QStringLiteral("aligned nodeFormat")),
        QStringList{
            QStringLiteral("[ParlendoAi][AudioDiag] aligned nodeFormat sr=%1.0 ch=1 | tap sr=%1.0").arg(micRate)});

    const OtherDefaultSource other;
    ASSERT_TRUE(other.isLoaded());
    printed.clear();
    ASSERT_TRUE(recorder.start().ok());
    EXPECT_EQ(recorder.currentSampleRate(), 44100.0);
    recorder.stop();
    EXPECT_EQ(
        printed.filter(QStringLiteral("aligned nodeFormat")),
        QStringList{QStringLiteral("[ParlendoAi][AudioDiag] aligned nodeFormat sr=44100.0 ch=2 | tap sr=44100.0")});
    // The list was cleared after the first recording, so this counts the kicks of the second start
    // alone.
    EXPECT_EQ(printed.filter(QStringLiteral("kickInputDevice")).size(), 1);
    setPrintSink(nullptr);
}

}  // namespace
}  // namespace parlendo
