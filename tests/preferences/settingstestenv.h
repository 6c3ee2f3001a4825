#pragma once

// The settings page's model over doubles: the real settings object on an in-memory store, the
// real device list over an in-memory sound system, a virtual clock, and an accessibility layer
// whose trust answers come after a delay the test chooses.
#include "core/fake/fakescheduler.h"
#include "platform/accessibility/accessibility.h"
#include "platform/audio/fake/fakeaudiosystem.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "platform/privacy/fake/fakeprivacysettings.h"
#include "preferences/settingsview.h"
#include "session/capture/audioinputmanager.h"
#include "session/capture/storedaudiocapturesettings.h"
#include "session/context/permissiongrants.h"
#include "settings/asrsettings.h"
#include "settings/desktoproadsmodel.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QPointer>
#include <QStringList>

namespace parlendo::test {

// Grants whose microphone answer the test sets; reads are counted.
class CountingGrants final : public PermissionGrants {
public:
    MicrophoneStatus microphoneStatus() const override
    {
        ++reads;
        return microphone;
    }
    void requestMicrophoneAccess(std::function<void(bool)>) override {}
    void requestSpeechAuthorization(std::function<void(int)>) override {}

    MicrophoneStatus microphone = MicrophoneStatus::authorized;
    mutable int reads = 0;
};

// Answers trust requests `answerDelay` later on the virtual clock, with the trust of that moment;
// the synchronous read is never expected here.
class DelayedAccessibility final : public Accessibility {
public:
    explicit DelayedAccessibility(Scheduler &scheduler) : m_scheduler(scheduler) {}

    AccessibilityTrust trust() const override
    {
        ++synchronousReads;
        return current;
    }
    void requestTrust(QObject *context, std::function<void(AccessibilityTrust)> answer) const override
    {
        ++requests;
        m_scheduler.postAfter(answerDelay, [this, context = QPointer<QObject>(context), answer = std::move(answer)] {
            if (context)
                answer(current);
        });
    }
    AccessibleElementPtr focusedElement() const override { return nullptr; }
    std::optional<qint64> activeProcessId() const override { return std::nullopt; }
    std::optional<quint64> activeWindow() const override { return std::nullopt; }
    Result<void> requestEnable() override { return {}; }

    void setTrusted(bool trusted) { current = {trusted, trusted, trusted}; }

    AccessibilityTrust current;
    std::chrono::milliseconds answerDelay{0};
    mutable int requests = 0;
    mutable int synchronousReads = 0;

private:
    Scheduler &m_scheduler;
};

class SettingsEnv {
public:
    SettingsView::Services services()
    {
        return SettingsView::Services{
            settings,
            defaults,
            devices,
            grants,
            accessibility,
            desktopRoads,
            privacy,
            scheduler,
            [this] { ++reloads; },
            [this] { events << QStringLiteral("hotkey ") + settings.translatorHotkeyRawValue(); },
            [this](const QString &line) { events << QStringLiteral("log ") + line; },
            [this] { events << QStringLiteral("request"); },
            [this] { return systemRecognizer; },
            QStringLiteral("2.3.0"),
            QStringLiteral("57"),
        };
    }

    FakeScheduler scheduler;
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    FakeAudioSystem audio;
    StoredAudioCaptureSettings captureSettings{settings};
    AudioInputManager devices{audio, captureSettings};
    CountingGrants grants;
    DelayedAccessibility accessibility{scheduler};
    FakeDesktopSessionProbe desktopSession;  // undetected until the test detects it
    FakeClipboard clipboard;
    DesktopRoadsModel desktopRoads{desktopSession, clipboard};
    FakePrivacySettings privacy;
    bool systemRecognizer = false;
    int reloads = 0;
    QStringList events;
};

}  // namespace parlendo::test
