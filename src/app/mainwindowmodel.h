#pragma once

#include "core/log.h"
#include "core/scheduler.h"
#include "settings/historyentry.h"
#include "settings/sharedmodels.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace parlendo {

class AppNotifier;
class DefaultsStore;
class DictationSession;
class HistoryStore;
class RecordingIndicators;
class RecordingStatus;
class UpdateChecker;
class UsageCounter;
class WhatsNewReleases;

// What a page does when it comes on screen and when it leaves (the voice-input and dashboard pages
// install and clear the session's audio-level callback there).
struct PageHooks {
    std::function<void()> appeared;
    std::function<void()> disappeared;
};

// The main view's state and its wiring to the session: the page shown, the session's last texts,
// the debug log, the history entries of final texts and the launch sheets. The app owns one for
// the life of the process; each new window starts it afresh (resetForNewWindow) and each
// appearance of the main view runs appear(). GUI thread only; the services must outlive it.
class MainWindowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedItem READ selectedItemId WRITE selectItemById NOTIFY selectedItemChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY stateTextChanged)
    Q_PROPERTY(QString interimText READ interimText NOTIFY interimTextChanged)
    Q_PROPERTY(QString finalText READ finalText NOTIFY finalTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(parlendo::SessionLog *debugLog READ debugLog CONSTANT)
    Q_PROPERTY(bool showForceUpdateAlert READ showForceUpdateAlert NOTIFY showForceUpdateAlertChanged)
    Q_PROPERTY(bool showWhatsNew READ showWhatsNew WRITE setShowWhatsNew NOTIFY showWhatsNewChanged)
public:
    static constexpr std::chrono::milliseconds kLaunchSheetDelay{1000};
    static constexpr qsizetype kLogPreviewCharacters = 50;

    struct Services {
        DictationSession &session;
        HistoryStore &history;
        DefaultsStore &defaults;
        RecordingIndicators &indicators;
        UsageCounter &usage;
        UpdateChecker &updates;
        WhatsNewReleases &whatsNew;
        AppNotifier &notifier;
        Scheduler &scheduler;
        RecordingStatus &status;
    };

    explicit MainWindowModel(Services services, QObject *parent = nullptr);

    SidebarItem selectedItem() const { return m_selectedItem; }
    QString selectedItemId() const;
    QString stateText() const { return m_stateText; }
    QString interimText() const { return m_interimText; }
    QString finalText() const { return m_finalText; }
    QString errorText() const { return m_errorText; }
    SessionLog *debugLog() { return &m_debugLog; }
    bool showForceUpdateAlert() const { return m_showForceUpdateAlert; }
    bool showWhatsNew() const { return m_showWhatsNew; }
    // Entries whose write failed; each is written again before the next new one.
    const QList<HistoryEntry> &unsavedEntries() const { return m_unsavedEntries; }

    // The page switch: the old page's disappearance runs before the new page's appearance; then
    // the voice-input flag follows the new page (and choosing the voice-input page hides every
    // indicator). Selecting the page already shown changes nothing. While the main view is off
    // screen (disappear) a switch runs neither; the next appear() shows the selected page.
    void selectItem(SidebarItem item);
    void selectItemById(const QString &id);
    void setPageHooks(SidebarItem item, PageHooks hooks);
    // Every route that closes the what's-new sheet clears its flag here.
    void setShowWhatsNew(bool show);

    // A new window's state: dashboard, "Idle", empty texts and log, no overlay or sheet. Entries
    // still waiting for their write are kept.
    void resetForNewWindow();
    // One appearance of the main view: the old history's import, the voice-input flag, the session
    // callbacks, the selected page's appearance unless it shows already, and the what's-new check a
    // second later.
    void appear();
    // The main view leaves the screen (its window is hidden): the shown page disappears.
    void disappear();

    // The session's callbacks.
    void handleStateChange(const QString &text);
    void handleInterimText(const QString &text);
    void handleFinalText(const QString &text);
    void handleError(const QString &text);
    void appendDebugLog(const QString &line);

signals:
    void selectedItemChanged();
    void stateTextChanged();
    void interimTextChanged();
    void finalTextChanged();
    void errorTextChanged();
    void showForceUpdateAlertChanged();
    void showWhatsNewChanged();

private:
    void installSessionCallbacks();
    void updateVoiceInputPageFlag(SidebarItem item);
    void checkLaunchSheets();
    void onForceUpdateChanged();
    void runHook(SidebarItem item, std::function<void()> PageHooks::*hook);
    // Writes the waiting entries in order; stops at the first that fails.
    void writeUnsavedEntries();
    template <typename T>
    void assign(T &field, const T &value, void (MainWindowModel::*changed)());

    Services m_services;
    SidebarItem m_selectedItem = SidebarItem::dashboard;
    // Whether the selected page is on screen; before the first appearance a switch still runs the
    // pages' hooks.
    enum class PageShowing { notYet, shown, hidden };
    PageShowing m_pageShowing = PageShowing::notYet;
    QString m_stateText = QStringLiteral("Idle");
    QString m_interimText;
    QString m_finalText;
    QString m_errorText;
    SessionLog m_debugLog;
    bool m_showForceUpdateAlert = false;
    bool m_showWhatsNew = false;
    QList<HistoryEntry> m_unsavedEntries;
    std::map<SidebarItem, PageHooks> m_pageHooks;
    std::optional<Scheduler::TaskId> m_launchSheetCheck;
};

}  // namespace parlendo
