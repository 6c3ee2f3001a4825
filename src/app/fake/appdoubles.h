/*
 * Test doubles for the shell's neighbours that do no real work: they count or list the calls they
 * get in public fields a test can read. The update checker and the release source also hold a flag
 * that the test sets to steer the code under test.
 */
#pragma once

#include "app/dictationsession.h"
#include "app/neighbours.h"
#include "settings/recordingindicators.h"

#include <QStringList>

namespace parlendo {

// Keeps what the shell hands the session, so a test can call the installed callbacks.
class RecordingDictationSession final : public DictationSession {
public:
    // The count tells a second install from a single one, which the stored callbacks alone could
    // not show.
    void setCallbacks(Callbacks value) override
    {
        callbacks = std::move(value);
        ++callbackInstalls;
    }
    // Repeated values are kept too, in call order: true, true, false gives three elements.
    void setSuppressScreenFloatingIndicator(bool suppress) override { suppressFlags.append(suppress); }
    void setMainWindowKeyQuery(std::function<bool()> query) override { isMainWindowKey = std::move(query); }
    void requestPermissions() override { calls << QStringLiteral("requestPermissions"); }
    void registerSystemObservers() override { calls << QStringLiteral("registerSystemObservers"); }
    void toggleDictation() override { calls << QStringLiteral("toggleDictation"); }

    Callbacks callbacks;
    int callbackInstalls = 0;
    QList<bool> suppressFlags;
    std::function<bool()> isMainWindowKey;
    // One list for three methods, so a test can check their order as well as their number.
    QStringList calls;
};

class RecordingIndicatorsHide final : public RecordingIndicators {
public:
    void hideAll() override { ++hideAllCount; }
    int hideAllCount = 0;
};

class RecordingUsageCounter final : public UsageCounter {
public:
    void incrementToday() override { ++increments; }
    int increments = 0;
};

class RecordingTranslatorPanel final : public TranslatorPanel {
public:
    void install() override { ++installs; }
    void show() override { ++shows; }
    void updateHotkey() override { ++hotkeyUpdates; }
    int installs = 0;
    int shows = 0;
    int hotkeyUpdates = 0;
};

class FakeUpdateChecker final : public UpdateChecker {
    Q_OBJECT
public:
    using UpdateChecker::UpdateChecker;
    bool isForceUpdate() const override { return m_force; }
    void setForceUpdate(bool force)
    {
        // An equal value emits nothing. On a change the field is set before the signal, so a slot
        // that asks isForceUpdate() reads the new value.
        if (force == m_force)
            return;
        m_force = force;
        emit isForceUpdateChanged();
    }

private:
    bool m_force = false;
};

class FakeWhatsNewReleases final : public WhatsNewReleases {
public:
    bool hasReleaseToShow() const override { return releaseToShow; }
    void markShown() override
    {
        ++markedShown;
        // Takes the release away, so a later hasReleaseToShow() answers false until the test sets
        // the flag again.
        releaseToShow = false;
    }
    bool releaseToShow = false;
    int markedShown = 0;
};

}  // namespace parlendo
