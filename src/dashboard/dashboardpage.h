#pragma once

#include "core/lifetimeguard.h"
#include "core/scheduler.h"
#include "dashboard/contributiongrid.h"
#include "dashboard/herowaveitem.h"
#include "dashboard/recenthistorymodel.h"
#include "settings/desktoproadnotices.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace parlendo {

class Accessibility;
class DesktopRoadsModel;
class HistoryListModel;
class PermissionGrants;
class PrivacySettings;
class UpdateOffer;
class UsageMetricsStore;

// How the hero card looks in a session state.
struct HeroLook {
    QString icon;
    QString firstColor;  // ThemeColors property names
    QString secondColor;
    qreal secondOpacity = 1;
    bool waveShown = false;
    bool glowShown = false;
    bool ringPulses = false;
    qreal cardScale = 1;
    bool operator==(const HeroLook &) const = default;
};

// By exact comparison with the session states' raw values; any other text looks like "Idle".
HeroLook heroLook(const QString &stateText);

// The update button's label by phase: the download's percentage, the restart text, or the version.
enum class UpdateLabel { progress, restart, version };
UpdateLabel updateLabel(int phase);

// The dashboard page's state: the session state the hero card shows, the counts, the heat map, the
// newest entries, the two permissions, the desktop roads that do not work in this session and the
// update button. The app keeps one for the life of the
// process; each appearance of the page (appear) starts its state afresh, as a new page would, and
// disappear ends what the page runs. Between the two it feeds the session's audio levels to the hero
// wave and reads the permissions every 2 s. The references must outlive it. GUI thread only.
class DashboardPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateText READ stateText WRITE setStateText NOTIFY stateTextChanged)
    Q_PROPERTY(QString errorText READ errorText WRITE setErrorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString heroIcon READ heroIcon NOTIFY stateTextChanged)
    Q_PROPERTY(QString heroFirstColor READ heroFirstColor NOTIFY stateTextChanged)
    Q_PROPERTY(QString heroSecondColor READ heroSecondColor NOTIFY stateTextChanged)
    Q_PROPERTY(qreal heroSecondOpacity READ heroSecondOpacity NOTIFY stateTextChanged)
    Q_PROPERTY(bool waveShown READ waveShown NOTIFY stateTextChanged)
    Q_PROPERTY(bool glowShown READ glowShown NOTIFY stateTextChanged)
    Q_PROPERTY(bool ringPulses READ ringPulses NOTIFY stateTextChanged)
    Q_PROPERTY(qreal cardScale READ cardScale NOTIFY stateTextChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(bool waveActive READ waveActive NOTIFY waveActiveChanged)
    Q_PROPERTY(parlendo::HeroWaveBridge *waveBridge READ waveBridge NOTIFY waveBridgeChanged)
    Q_PROPERTY(qint64 todayCount READ todayCount NOTIFY cachedCountsChanged)
    Q_PROPERTY(qint64 characterCount READ characterCount NOTIFY cachedCountsChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY recordCountChanged)
    Q_PROPERTY(parlendo::RecentHistoryModel *recent READ recent CONSTANT)
    Q_PROPERTY(parlendo::ContributionGridModel *grid READ grid CONSTANT)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(QAbstractItemModel *unavailableRoads READ unavailableRoads CONSTANT)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateChanged)
    Q_PROPERTY(QString updateLabelKind READ updateLabelKind NOTIFY updateChanged)
    Q_PROPERTY(qreal updateProgress READ updateProgress NOTIFY updateChanged)
    Q_PROPERTY(QString updatePercentText READ updatePercentText NOTIFY updateChanged)
    Q_PROPERTY(bool updateDownloaded READ updateDownloaded NOTIFY updateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY updateChanged)
    Q_PROPERTY(bool showUpdateSheet READ showUpdateSheet WRITE setShowUpdateSheet NOTIFY showUpdateSheetChanged)
public:
    static constexpr std::chrono::milliseconds kPermissionPollInterval{2000};
    using AudioLevelCallback = std::function<void(float)>;

    struct Services {
        // Replaces the session's audio-level callback; whoever sets it last receives the levels.
        std::function<void(AudioLevelCallback)> setAudioLevelCallback;
        HistoryListModel &history;
        const UsageMetricsStore &usage;
        const PermissionGrants &grants;
        const Accessibility &accessibility;  // trust read with requestTrust(), never waited on
        DesktopRoadsModel &desktopRoads;
        PrivacySettings &privacy;
        UpdateOffer &updates;
        Scheduler &scheduler;
    };

    explicit DashboardPage(Services services, QObject *parent = nullptr);
    ~DashboardPage() override;

    // The page comes on screen: the level callback to a new wave bridge, today's and the
    // character counts from the history, the permissions, one update check; then the heat map's
    // counts and the 2 s permission poll.
    void appear();
    // The page leaves: the level callback does nothing, the poll and the wave stop.
    void disappear();

    QString stateText() const { return m_stateText; }
    void setStateText(const QString &text);
    QString errorText() const { return m_errorText; }
    void setErrorText(const QString &text);

    QString heroIcon() const { return m_look.icon; }
    QString heroFirstColor() const { return m_look.firstColor; }
    QString heroSecondColor() const { return m_look.secondColor; }
    qreal heroSecondOpacity() const { return m_look.secondOpacity; }
    bool waveShown() const { return m_look.waveShown; }
    bool glowShown() const { return m_look.glowShown; }
    bool ringPulses() const { return m_look.ringPulses; }
    qreal cardScale() const { return m_look.cardScale; }

    bool isShown() const { return m_shown; }
    bool waveActive() const { return m_shown && m_look.waveShown; }
    HeroWaveBridge *waveBridge() const { return m_bridge; }

    qint64 todayCount() const { return m_todayCount; }
    qint64 characterCount() const { return m_characterCount; }
    int recordCount() const;
    RecentHistoryModel *recent() { return &m_recent; }
    ContributionGridModel *grid() { return &m_grid; }

    bool micGranted() const { return m_micGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    // The roads of the desktop session that do not work, with the roads model's roles.
    QAbstractItemModel *unavailableRoads() { return &m_unavailableRoads; }

    bool updateAvailable() const;
    QString updateLabelKind() const;
    qreal updateProgress() const;
    QString updatePercentText() const;
    bool updateDownloaded() const;
    QString latestVersion() const;
    bool showUpdateSheet() const;
    void setShowUpdateSheet(bool show);

    // Texts in the interface locale, a raw value such as "en"; settings passed as raw values too,
    // so that QML bindings follow their changes.
    Q_INVOKABLE QString stateLabel(const QString &locale) const;
    Q_INVOKABLE QString engineSymbol(const QString &provider) const;
    Q_INVOKABLE QString engineName(const QString &provider, const QString &locale) const;
    Q_INVOKABLE QString languageName(const QString &languageId) const;
    Q_INVOKABLE QString emptyHint(const QString &hotkey, const QString &locale) const;
    // unit: "times", "records" or "characters".
    Q_INVOKABLE QString countText(qint64 count, const QString &unit, const QString &locale) const;
    Q_INVOKABLE QString updateVersionText(const QString &locale) const;

    Q_INVOKABLE void openPrivacySettings(const QString &anchor, const QString &locale);
    Q_INVOKABLE void openUpdateSheet() { setShowUpdateSheet(true); }

    // One tick of the poll: each permission read, written only when it changed.
    void pollPermissions();

signals:
    void stateTextChanged();
    void errorTextChanged();
    void shownChanged();
    void waveActiveChanged();
    void waveBridgeChanged();
    void cachedCountsChanged();
    void recordCountChanged();
    void micGrantedChanged();
    void accessibilityGrantedChanged();
    void updateChanged();
    void showUpdateSheetChanged();

private:
    void setShown(bool shown);
    void cacheCounts();
    void readMicrophone();
    void readTrust();
    void setAccessibilityGranted(bool granted);
    void schedulePoll();
    void cancelPoll();

    Services m_services;
    QString m_stateText = QStringLiteral("Idle");
    QString m_errorText;
    HeroLook m_look;
    bool m_shown = false;
    QPointer<HeroWaveBridge> m_bridge;
    qint64 m_todayCount = 0;
    qint64 m_characterCount = 0;
    RecentHistoryModel m_recent;
    ContributionGridModel m_grid;
    DesktopRoadNotices m_unavailableRoads;
    bool m_micGranted = false;
    bool m_accessibilityGranted = false;
    bool m_lastTrustAnswer = false;  // of any read, also one answered after its appearance ended
    // Each appearance has its own number; answers for an earlier one are dropped.
    quint64 m_appearance = 0;
    std::optional<Scheduler::TaskId> m_pollTask;
    LifetimeGuard m_guard;
};

}  // namespace parlendo
