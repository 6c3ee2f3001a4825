/*
 * Keeps a filtered list of the sound system's sources and turns the stored device UID into the
 * numeric id the sound system's calls take. A recording start applies the device, nudges its
 * volume, then reads its rate. The nudge and the rate each look the setting up again, so no chosen
 * device is remembered between calls; only the list is held, and a refresh replaces it when
 * something differs.
 */
#include "session/capture/audioinputmanager.h"

#include "core/log.h"
#include "session/capture/audiocapturesettings.h"

#include <QUuid>

#include <charconv>

namespace parlendo {

namespace {

constexpr float kNudge = 0.001f;

}  // namespace

// Fixed notation never yields an exponent, so a whole value such as 1 comes out as "1" and gets
// ".0" appended. The test for 'n' leaves "nan" and "inf" as they are.
QString floatText(float value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    QString result = QString::fromLatin1(text, written.ptr - text);
    if (!result.contains(QLatin1Char('.')) && !result.contains(QLatin1Char('e')) && !result.contains(QLatin1Char('n')))
        result += QStringLiteral(".0");
    return result;
}

AudioInputManager::AudioInputManager(AudioSystem &audio, const AudioCaptureSettings &settings, QObject *parent)
    : QObject(parent),
      m_audio(audio),
      m_settings(settings)
{
    refreshDevices();
    // Queued, so the list is rebuilt from the event loop and not inside the sound system's own
    // signal emission.
    connect(&m_audio, &AudioSystem::devicesChanged, this, &AudioInputManager::refreshDevices, Qt::QueuedConnection);
}

void AudioInputManager::refreshDevices()
{
    const Result<QList<AudioSourceInfo>> sources = m_audio.sources();
    // Stays empty when the query fails, so an unreachable sound system clears a filled list and is
    // announced like any other change.
    QList<AudioInputDevice> devices;
    if (sources) {
        for (const AudioSourceInfo &source : *sources) {
            if (source.isMonitor || source.channelCount <= 0)
                continue;
            const QString name = source.name.isEmpty() ? QStringLiteral("Unknown") : source.name;
            const QString uid =
                source.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : source.uid;
            devices.append(AudioInputDevice{source.id, uid, name});
        }
    }
    // The comparison covers id, UID, name and order; a device that returns under a new id
    // therefore counts as a change.
    if (devices == m_availableDevices)
        return;
    m_availableDevices = devices;
    emit availableDevicesChanged();
}

quint32 AudioInputManager::resolveSelectedDevice()
{
    const QString uid = m_settings.inputDeviceUID();
    if (uid != kDefaultUID) {
        for (const AudioInputDevice &device : m_availableDevices) {
            if (device.uid == uid)
                return device.id;
        }
    }
    // Reached for the default setting and also for a UID that is no longer listed, where
    // applyInputDevice() would leave the input alone.
    return m_audio.defaultSource();
}

void AudioInputManager::applyInputDevice(const QString &uid)
{
    if (uid == kDefaultUID) {
        setInputDevice(m_audio.defaultSource());
        return;
    }
    for (const AudioInputDevice &device : m_availableDevices) {
        if (device.uid == uid) {
            setInputDevice(device.id);
            return;
        }
    }
    // An unplugged device: the capture keeps its current input, silently.
}

void AudioInputManager::setInputDevice(quint32 id)
{
    if (!m_audio.hasCaptureUnit()) {
        printLine(QStringLiteral("[ParlendoAi] AudioInputManager: 无法获取 inputNode 的 AudioUnit"));
        return;
    }
    const int status = m_audio.setCaptureDevice(id);
    if (status != 0)
        printLine(QStringLiteral("[ParlendoAi] AudioInputManager: 设置输入设备失败 status=%1").arg(status));
}

std::optional<double> AudioInputManager::selectedInputSampleRate()
{
    const quint32 id = resolveSelectedDevice();
    if (id == kNoAudioDevice)
        return std::nullopt;
    const std::optional<AudioSourceInfo> source = m_audio.source(id);
    // Written as a negated comparison so that a NaN rate is rejected along with zero and negative
    // ones.
    if (!source || !(source->nominalRate > 0))
        return std::nullopt;
    return source->nominalRate;
}

void AudioInputManager::kickSelectedInputDevice()
{
    const quint32 id = resolveSelectedDevice();
    if (id != kNoAudioDevice)
        kickInputDevice(id);
}

int AudioInputManager::inputChannelCount(quint32 id)
{
    const std::optional<AudioSourceInfo> source = m_audio.source(id);
    // Clamped at zero, so an unknown device or a negative count makes the element loop in
    // kickInputDevice() run no rounds.
    return source ? std::max(0, source->channelCount) : 0;
}

bool AudioInputManager::nudgeInputVolume(quint32 id, int element)
{
    const std::optional<float> volume = m_audio.inputVolume(id, element);
    if (!volume)
        return false;
    const float v = *volume;
    // Steps down where there is room and up near zero, so the value never goes negative: 0.5 goes
    // to 0.499 and back, 0 goes to 0.001 and back.
    const float nudged = v >= kNudge ? v - kNudge : v + kNudge;
    if (!m_audio.setInputVolume(id, element, nudged))
        return false;
    (void)m_audio.setInputVolume(id, element, v);
    printLine(QStringLiteral("[ParlendoAi] kickInputDevice: element=%1 vol=").arg(element) + floatText(v)
              + QStringLiteral("→") + floatText(nudged) + QStringLiteral("→") + floatText(v));
    return true;
}

// Tries element 0 first, then the channels one by one, and stops at the first that accepts a
// write. With two channels the order is 0, 1, 2.
void AudioInputManager::kickInputDevice(quint32 id)
{
    if (nudgeInputVolume(id, 0))
        return;
    const int channels = inputChannelCount(id);
    for (int element = 1; element <= channels; ++element) {
        if (nudgeInputVolume(id, element))
            return;
    }
    printLine(QStringLiteral("[ParlendoAi] kickInputDevice: device=%1 没有可写的 VolumeScalar，跳过").arg(id));
}

}  // namespace parlendo
