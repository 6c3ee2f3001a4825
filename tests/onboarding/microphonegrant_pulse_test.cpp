// What the microphone card of the onboarding and the grants behind it say, on the real sound server
// of the pulse fixture: granted with a source to record from, not granted with only the monitor
// of an output, or without a server.
#include "onboardingtestenv.h"
#include "platform/audio/linux/pulseaudiosystem.h"
#include "session/capture/soundinputgrants.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace parlendo::test {
namespace {

// What pactl printed; nothing when it failed.
std::optional<QString> pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// While it lives, the server has no microphone: the fixture's fifo source is unloaded, the null
// sink's monitor stays. The source comes back as it was afterwards.
class OnlyMonitors {
public:
    OnlyMonitors()
    {
        const QString modules =
            pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).value_or(QString());
        for (const QString &line : modules.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() >= 3 && fields[1] == QLatin1String("module-pipe-source")) {
                m_arguments = fields[2].split(QLatin1Char(' '), Qt::SkipEmptyParts);
                m_removed = pactl({QStringLiteral("unload-module"), fields[0]}).has_value();
            }
        }
    }
    ~OnlyMonitors()
    {
        if (m_removed) {
            pactl(QStringList{QStringLiteral("load-module"), QStringLiteral("module-pipe-source")} + m_arguments);
            pactl({QStringLiteral("set-default-source"), QStringLiteral("filemic")});
        }
    }
    bool removedTheMicrophone() const { return m_removed; }

private:
    QStringList m_arguments;
    bool m_removed = false;
};

// A sound server address nothing answers at, for the systems made while it lives.
class NoServer {
public:
    NoServer() : m_saved(qgetenv("PULSE_SERVER")) { qputenv("PULSE_SERVER", "unix:/nonexistent/parlendo/native"); }
    ~NoServer() { qputenv("PULSE_SERVER", m_saved); }

private:
    QByteArray m_saved;
};

using Mic = PermissionGrants::MicrophoneStatus;

TEST(MicrophoneGrantOnPulseAudio, TheGrantsSayWhetherThereIsAMicrophone)
{
    {
        PulseAudioSystem audio;
        EXPECT_EQ(SoundInputGrants(audio).microphoneStatus(), Mic::authorized) << "the fixture's fifo source";
    }
    {
        OnlyMonitors monitors;
        ASSERT_TRUE(monitors.removedTheMicrophone());
        PulseAudioSystem audio;
        SoundInputGrants grants(audio);
        ASSERT_TRUE(audio.sources().ok());
        EXPECT_FALSE(audio.sources().value().isEmpty()) << "the null sink's monitor is still there";
        EXPECT_EQ(grants.microphoneStatus(), Mic::denied);
        bool answered = true;
        grants.requestMicrophoneAccess([&answered](bool granted) { answered = granted; });
        EXPECT_FALSE(answered);
    }
    {
        NoServer none;
        PulseAudioSystem audio;
        EXPECT_EQ(SoundInputGrants(audio).microphoneStatus(), Mic::restricted);
    }
}

TEST(MicrophoneGrantOnPulseAudio, TheOnboardingCardAndItsSkipFollowTheServer)
{
    OnboardingRig rig;
    PulseAudioSystem audio;
    SoundInputGrants grants(audio);
    rig.settings.setOnboardingLastStep(OnboardingModel::permissions);
    const auto showModel = [&] {
        auto model = std::make_unique<OnboardingModel>(OnboardingModel::Services{
            rig.settings, rig.scheduler, grants, rig.accessibility, rig.host, rig.senseVoiceEngine,
            rig.senseVoiceDownloader, rig.correctionDownloader, rig.desktopRoads});
        model->viewAppeared();
        rig.answerTrust(false);
        return model;
    };

    std::unique_ptr<OnboardingModel> model = showModel();
    EXPECT_TRUE(model->micGranted());
    EXPECT_FALSE(model->showsSkipButton());
    {
        OnlyMonitors monitors;
        ASSERT_TRUE(monitors.removedTheMicrophone());
        rig.scheduler.advance(std::chrono::seconds(1));  // the permissions step's poll
        rig.answerTrust(false);
        EXPECT_FALSE(model->micGranted());
        EXPECT_TRUE(model->showsSkipButton());
        model->requestMicrophone();
        QCoreApplication::processEvents();
        EXPECT_FALSE(model->micGranted());
    }
    rig.scheduler.advance(std::chrono::seconds(1));
    rig.answerTrust(false);
    EXPECT_TRUE(model->micGranted()) << "the microphone came back";
    EXPECT_FALSE(model->showsSkipButton());
}

}  // namespace
}  // namespace parlendo::test
