#pragma once

#include "core/lifetimeguard.h"
#include "core/scheduler.h"
#include "models/reloadactivemodels.h"
#include "settings/desktoproadnotices.h"
#include "settings/interfacelanguage.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace parlendo {

class Accessibility;
class ASRSettings;
class AudioInputManager;
class DefaultsStore;
class DesktopRoadsModel;
class PermissionGrants;
class PrivacySettings;

// The about card's version text: the version, and the build in brackets unless it is empty or "1";
// an absent version reads "—".
QString appVersionText(const std::optional<QString> &version, const QString &build);

// The settings page's state. Every setting it shows is read from ASRSettings and written through
// its setters (the QML does that directly); this object holds the page's own flags (dictionary
// open, the two sheets), the two permission flags, the desktop roads to mention beside them, the
// option lists, and the actions.
//
// Between appear() and disappear() (the page on screen):
// - a change of the chosen engine, Whisper model, correction back end or correction model, made
//   here or anywhere else, calls `reloadModels` once (the settings signal only real changes);
// - the permissions are read at once and then every 2 s on the scheduler: the microphone from the
//   grants, accessibility trust through the layer's request that answers later (never waited
//   for; at most one reading out). A flag is written, and signalled, only when it changed.
// The references must outlive the object. GUI thread only.
class SettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(QAbstractItemModel *desktopRoads READ desktopRoads CONSTANT)
    Q_PROPERTY(bool showDictionary READ showDictionary WRITE setShowDictionary NOTIFY showDictionaryChanged)
    Q_PROPERTY(bool showLicensesSheet READ showLicensesSheet WRITE setShowLicensesSheet NOTIFY showLicensesSheetChanged)
    Q_PROPERTY(bool showCacheManagement READ showCacheManagement WRITE setShowCacheManagement NOTIFY
                   showCacheManagementChanged)
    Q_PROPERTY(QVariantList inputDevices READ inputDevices NOTIFY inputDevicesChanged)
    Q_PROPERTY(QVariantList translatorHotkeyOptions READ translatorHotkeyOptions CONSTANT)
    Q_PROPERTY(int dictionaryEntryCount READ dictionaryEntryCount NOTIFY dictionaryEntryCountChanged)
    Q_PROPERTY(bool soundSettingsMissing READ soundSettingsMissing NOTIFY soundSettingsMissingChanged)
    Q_PROPERTY(QString syncFolder READ syncFolder NOTIFY syncFolderChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString bundleIdentifier READ bundleIdentifier CONSTANT)
public:
    static constexpr std::chrono::milliseconds kPermissionPollInterval{2000};
    static inline const QString kManualRequestLogLine = QStringLiteral("permissions: manual request called");
    static inline const QString kSyncFolderKey = QStringLiteral("usage_sync_folder");

    struct Services {
        ASRSettings &settings;
        DefaultsStore &defaults;
        AudioInputManager &devices;
        const PermissionGrants &grants;
        const Accessibility &accessibility;
        DesktopRoadsModel &desktopRoads;
        // The microphone's pane (the desktop's sound settings) and the accessibility guide panel.
        PrivacySettings &privacy;
        Scheduler &scheduler;
        ReloadActiveModels reloadModels;
        // Hands the stored translator hotkey to the running translator's monitor.
        std::function<void()> updateTranslatorHotkey;
        // The session's log callback and its permission flow.
        std::function<void(const QString &)> log;
        std::function<void()> requestPermissions;
        // Whether the system recogniser can run; its engine option is disabled while it cannot.
        std::function<bool()> systemRecognizerAvailable;
        // The version and build the about card shows.
        std::optional<QString> version;
        QString build;
    };

    explicit SettingsView(Services services, QObject *parent = nullptr);
    ~SettingsView() override;

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    bool isShown() const { return m_shown; }

    bool micGranted() const { return m_micGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    // The desktop session's roads that do not work, and those that work with something to know
    // about, with the roads model's roles.
    QAbstractItemModel *desktopRoads() { return &m_desktopRoads; }
    // Reads both permissions: the microphone now, trust when its answer comes. Each flag is written
    // only when it changed.
    void pollPermissions();
    bool trustReadingOut() const { return m_trustReadingOut; }

    bool showDictionary() const { return m_showDictionary; }
    void setShowDictionary(bool show);
    bool showLicensesSheet() const { return m_showLicensesSheet; }
    void setShowLicensesSheet(bool show);
    bool showCacheManagement() const { return m_showCacheManagement; }
    void setShowCacheManagement(bool show);

    // Options as {value, text[, enabled]}, texts in the given interface locale (a raw value such
    // as "en"), so that QML bindings follow the locale.
    Q_INVOKABLE QVariantList engineOptions(const QString &locale) const;
    // The first hint line: the engine's subtitle (the engine as its raw value).
    Q_INVOKABLE QString engineSubtitle(const QString &provider, const QString &locale) const;
    Q_INVOKABLE QVariantList translationTargetOptions(const QString &locale) const;
    QVariantList translatorHotkeyOptions() const;
    // The devices after the system-default option: {value: uid, text: name}.
    QVariantList inputDevices() const;

    // Stores the translator hotkey (a raw value), then hands it to the running translator.
    Q_INVOKABLE void setTranslatorHotkey(const QString &rawValue);

    int dictionaryEntryCount() const { return m_dictionaryEntryCount; }
    // "people" or "entries".
    Q_INVOKABLE QString countText(int count, const QString &unit, const QString &locale) const;

    Q_INVOKABLE void requestPermissions();
    Q_INVOKABLE void openMicrophoneSettings();
    Q_INVOKABLE void openAccessibilityPermissionFlow();
    // True after the sound settings could not be opened (none installed, or the start failed).
    bool soundSettingsMissing() const { return m_soundSettingsMissing; }
    // The page's interface locale: the chosen language, or the system's when it follows it.
    AppSupportedLocale locale() const;

    QString syncFolder() const;
    // A folder the dialog chose (a local file URL); anything else is refused.
    Q_INVOKABLE bool setSyncFolder(const QUrl &folder);

    QString versionText() const;
    QString bundleIdentifier() const;

signals:
    void shownChanged();
    void micGrantedChanged();
    void accessibilityGrantedChanged();
    void showDictionaryChanged();
    void showLicensesSheetChanged();
    void showCacheManagementChanged();
    void inputDevicesChanged();
    void dictionaryEntryCountChanged();
    void soundSettingsMissingChanged();
    void syncFolderChanged();

private:
    void connectModelObservers();
    void disconnectModelObservers();
    void readMicrophone();
    void readTrust();
    void setAccessibilityGranted(bool granted);
    void schedulePoll();
    void cancelPoll();
    void updateDictionaryEntryCount();

    Services m_services;
    DesktopRoadNotices m_desktopRoads;
    bool m_shown = false;
    bool m_micGranted = false;
    bool m_accessibilityGranted = false;
    bool m_trustReadingOut = false;
    bool m_showDictionary = false;
    bool m_showLicensesSheet = false;
    bool m_showCacheManagement = false;
    bool m_soundSettingsMissing = false;
    int m_dictionaryEntryCount = 0;
    std::vector<QMetaObject::Connection> m_modelObservers;
    std::optional<Scheduler::TaskId> m_pollTask;
    LifetimeGuard m_guard;
};

}  // namespace parlendo
