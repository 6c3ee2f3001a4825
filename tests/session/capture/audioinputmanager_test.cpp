/*
 * Runs AudioInputManager against an in-memory sound system and checks which devices it lists, how
 * it resolves a device UID, and how it nudges an input's volume and restores it. The fixture's
 * fake supplies the device list, default id and volumes, and records the device choices and volume
 * writes made through it. Tests edit the fake, call the manager and compare those records. Log
 * lines come in through a print sink and are compared whole, so their wording is part of what is
 * tested.
 */
#include "core/log.h"
#include "platform/audio/fake/fakeaudiosystem.h"
#include "qstringprinting.h"
#include "session/capture/audiocapturesettings.h"
#include "session/capture/audioinputmanager.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The overrides read the fields at call time, so a test can switch the device by assigning uid,
// without new settings.
struct TestCaptureSettings final : AudioCaptureSettings {
    QString inputDeviceUID() const override { return uid; }
    ASRProviderType provider() const override { return ASRProviderType::senseVoice; }
    bool vadEnabled() const override { return vad; }
    QString uid = QStringLiteral("default");
    bool vad = true;
};

// These ids refer to entries of the fixture's device list; the "device=3" in an expected log line
// further down is kBuiltIn.
constexpr quint32 kBuiltIn = 3;
constexpr quint32 kHeadset = 7;

class AudioInputManagerTest : public ::testing::Test {
protected:
    AudioInputManagerTest()
    {
        // The lambda holds this, so the destructor has to take the sink out again, or a later line
        // would be appended to a dead list.
        setPrintSink([this](const QString &line) { printed << line; });
        // Two of the four entries are inputs: the first has 2 channels but is flagged as a
        // monitor, and HDMI has 0 input channels. The inputs have different rates, 44100 and
        // 16000, so a rate shows which device it was read from.
        audio.devices = {
            {1, QStringLiteral("speakers.monitor"), QStringLiteral("Monitor of Speakers"), 2, 48000, true},
            {kBuiltIn, QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"), 2, 44100, false},
            {5, QStringLiteral("hdmi-out"), QStringLiteral("HDMI"), 0, 48000, false},
            {kHeadset, QStringLiteral("usb-headset"), QStringLiteral("USB Headset"), 1, 16000, false},
        };
        audio.defaultId = kBuiltIn;
        // Volumes are keyed by device and element; the flag says whether that element can be
        // written.
        audio.volumes[{kBuiltIn, 0}] = {0.5f, true};
        audio.volumes[{kHeadset, 0}] = {0.8f, true};
    }
    ~AudioInputManagerTest() override { setPrintSink(nullptr); }

    FakeAudioSystem audio;
    TestCaptureSettings settings;
    QStringList printed;
};

TEST_F(AudioInputManagerTest, ListsInputDevicesWithoutMonitorsOrOutputs)
{
    AudioInputManager manager(audio, settings);
    const QList<AudioInputDevice> expected = {
        {kBuiltIn, QStringLiteral("builtin"), QStringLiteral("Built-in Microphone")},
        {kHeadset, QStringLiteral("usb-headset"), QStringLiteral("USB Headset")}};
    EXPECT_EQ(manager.availableDevices(), expected);
}

TEST_F(AudioInputManagerTest, ReportsOnlyRealChangesOfTheDeviceList)
{
    AudioInputManager manager(audio, settings);
    QSignalSpy changed(&manager, &AudioInputManager::availableDevicesChanged);
    manager.refreshDevices();
    EXPECT_EQ(changed.count(), 0);

    audio.devices.removeLast();
    audio.changeDevices();  // delivered later, as the server's event is
    // The fake has one input left by now, but the manager answers from its own list until the
    // event is handled, hence 2 here and 1 after processEvents.
    EXPECT_EQ(manager.availableDevices().size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(manager.availableDevices().size(), 1);

    // A failed listing empties the list; the last good one is not kept.
    audio.listError = Error::make(QStringLiteral("audio.no-server"));
    manager.refreshDevices();
    EXPECT_TRUE(manager.availableDevices().isEmpty());
}

TEST_F(AudioInputManagerTest, ResolvesTheSettingForDeviceRateAndKick)
{
    struct Case {
        const char *name;
        QString uid;
        std::vector<quint32> chosen;  // what the capture is set to
        double rate;
        float kickedVolume;  // the device whose volume was nudged, told by its volume
    };
    // An empty chosen list means the capture's device is left alone. For "gone" nothing is set,
    // yet rate and kick fall back to the system default, giving 44100 and 0.5. The match is exact,
    // so "Default" takes the same path as an unknown UID.
    const Case cases[] = {
        {"default is the system default", QStringLiteral("default"), {kBuiltIn}, 44100, 0.5f},
        {"a listed device", QStringLiteral("usb-headset"), {kHeadset}, 16000, 0.8f},
        {"an unplugged device keeps the input, default for the rest", QStringLiteral("gone"), {}, 44100, 0.5f},
        {"another capitalisation is an ordinary UID", QStringLiteral("Default"), {}, 44100, 0.5f},
        {"an empty UID", QString(), {}, 44100, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake outlives the cases, so its records are cleared before each one; the manager is
        // made anew.
        audio.captureDeviceChoices.clear();
        audio.volumeWrites.clear();
        settings.uid = c.uid;
        AudioInputManager manager(audio, settings);
        manager.applyInputDevice(c.uid);
        manager.kickSelectedInputDevice();
        EXPECT_EQ(audio.captureDeviceChoices, c.chosen);
        EXPECT_EQ(manager.selectedInputSampleRate(), c.rate);
        // A kick is two writes, the nudge and the restore. The last one therefore holds the
        // original volume, which names the device: 0.5 for kBuiltIn, 0.8 for kHeadset.
        ASSERT_EQ(audio.volumeWrites.size(), 2u);
        EXPECT_EQ(audio.volumeWrites.back().second, c.kickedVolume);
    }
}

TEST_F(AudioInputManagerTest, WithoutADefaultDeviceThereIsNoRateAndNoKick)
{
    audio.defaultId = kNoAudioDevice;
    audio.captureDeviceStatus = -5;
    AudioInputManager manager(audio, settings);
    manager.applyInputDevice(QStringLiteral("default"));
    manager.kickSelectedInputDevice();
    // The missing default is still handed to the capture as kNoAudioDevice; the failure then shows
    // in the log with its status.
    EXPECT_EQ(audio.captureDeviceChoices, std::vector<quint32>{kNoAudioDevice});
    EXPECT_EQ(manager.selectedInputSampleRate(), std::nullopt);
    EXPECT_TRUE(audio.volumeWrites.empty());
    EXPECT_EQ(printed, QStringList{QStringLiteral("[ParlendoAi] AudioInputManager: 设置输入设备失败 status=-5")});
}

TEST_F(AudioInputManagerTest, WithoutACaptureUnitNothingIsSet)
{
    audio.captureUnit = false;
    AudioInputManager manager(audio, settings);
    manager.applyInputDevice(QStringLiteral("usb-headset"));
    EXPECT_TRUE(audio.captureDeviceChoices.empty());
    EXPECT_EQ(printed, QStringList{QStringLiteral("[ParlendoAi] AudioInputManager: 无法获取 inputNode 的 AudioUnit")});
}

TEST_F(AudioInputManagerTest, AnUnreadableRateGivesNoValue)
{
    // Index 1 is kBuiltIn, the default device. Its rate of 0 comes back as no value, which a
    // caller can tell from a real rate.
    audio.devices[1].nominalRate = 0;
    AudioInputManager manager(audio, settings);
    EXPECT_EQ(manager.selectedInputSampleRate(), std::nullopt);
}

TEST_F(AudioInputManagerTest, NudgesTheVolumeByOneThousandthAndPutsItBack)
{
    struct Case {
        float volume;
        float nudged;
        QString line;
    };
    // The step goes down by 0.001 unless the volume is smaller than that: 0.5 goes to 0.499, but
    // 0.0005 goes up to 0.0015 so as not to fall below zero. Exactly 0.001 still goes down, to
    // 0.0.
    const Case cases[] = {
        {0.0005f, 0.0015f, QStringLiteral("[ParlendoAi] kickInputDevice: element=0 vol=0.0005→0.0015→0.0005")},
        {0.001f, 0.0f, QStringLiteral("[ParlendoAi] kickInputDevice: element=0 vol=0.001→0.0→0.001")},
        {1.0f, 0.999f, QStringLiteral("[ParlendoAi] kickInputDevice: element=0 vol=1.0→0.999→1.0")},
        {0.5f, 0.499f, QStringLiteral("[ParlendoAi] kickInputDevice: element=0 vol=0.5→0.499→0.5")},
    };
    AudioInputManager manager(audio, settings);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        audio.volumes[{kBuiltIn, 0}].value = c.volume;
        audio.volumeWrites.clear();
        printed.clear();
        EXPECT_TRUE(manager.nudgeInputVolume(kBuiltIn, 0));
        ASSERT_EQ(audio.volumeWrites.size(), 2u);
        EXPECT_EQ(audio.volumeWrites[0].second, c.nudged);
        // The restore is compared exactly: the old value must be written back, since adding the
        // step again could leave a rounding error.
        EXPECT_EQ(audio.volumeWrites[1].second, c.volume);
        EXPECT_EQ(printed, QStringList{c.line});
    }
}

TEST_F(AudioInputManagerTest, KickFallsBackToChannelVolumesThenGivesUp)
{
    AudioInputManager manager(audio, settings);
    // Without element 0 the channels are tried. Element 1 exists but cannot be written, so it is
    // passed over and element 2 takes the nudge.
    audio.volumes.erase({kBuiltIn, 0});
    audio.volumes[{kBuiltIn, 1}] = {0.25f, false};
    audio.volumes[{kBuiltIn, 2}] = {0.75f, true};
    manager.kickInputDevice(kBuiltIn);
    EXPECT_EQ(printed, QStringList{QStringLiteral("[ParlendoAi] kickInputDevice: element=2 vol=0.75→0.749→0.75")});

    printed.clear();
    // Only the read-only element 1 is left now, so the kick logs that it skips the device and
    // changes no volume.
    audio.volumes.erase({kBuiltIn, 2});
    manager.kickInputDevice(kBuiltIn);
    EXPECT_EQ(printed,
              QStringList{QStringLiteral("[ParlendoAi] kickInputDevice: device=3 没有可写的 VolumeScalar，跳过")});
    EXPECT_EQ(audio.volumes.at({kBuiltIn, 1}).value, 0.25f);
}

}  // namespace
}  // namespace parlendo
