/*
 * Backs the settings page: it turns stored settings, devices and permissions into values QML can
 * bind to, and passes the page's actions on to the injected services. The constructor takes first
 * readings and connects the observers that last as long as the object; appear() adds the model
 * observers and the permission poll, and disappear() takes both down. The poll is a one-shot task
 * that posts its successor. Flags are compared before they are written, so an unchanged reading
 * raises no signal.
 */
#include "preferences/settingsview.h"

#include "core/paths.h"
#include "platform/accessibility/accessibility.h"
#include "platform/defaults/defaultsstore.h"
#include "platform/privacy/privacysettings.h"
#include "session/capture/audioinputmanager.h"
#include "session/context/permissiongrants.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"

#include <QDir>
#include <QFileInfo>

namespace parlendo {

namespace {

// The stored target words, English first; the translator writes the same words.
const QStringList &translationTargets()
{
    static const QStringList targets{
        QStringLiteral("英文"),     QStringLiteral("中文"),    QStringLiteral("日本語"),  QStringLiteral("한국어"),
        QStringLiteral("Français"), QStringLiteral("Deutsch"), QStringLiteral("Español"),
    };
    return targets;
}

// The option texts are the same in every language.
QString translatorHotkeyLabel(TranslatorHotkeyType hotkey)
{
    switch (hotkey) {
    case TranslatorHotkeyType::doubleCmd:
        return QStringLiteral("Double ⌘");
    case TranslatorHotkeyType::doubleOption:
        return QStringLiteral("Double ⌥");
    case TranslatorHotkeyType::doubleShift:
        return QStringLiteral("Double ⇧");
    case TranslatorHotkeyType::doubleControl:
        return QStringLiteral("Double ⌃");
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // hotkey; a value outside the four gets an empty label.
    return {};
}

QVariantMap option(const QString &value, const QString &text) { return {{"value", value}, {"text", text}}; }

AppSupportedLocale localeOf(const QString &rawLocale)
{
    // A string that names no supported locale falls back to English, so the option lists still get
    // texts.
    return appSupportedLocaleFromRawValue(rawLocale).value_or(AppSupportedLocale::en);
}

}  // namespace

QString appVersionText(const std::optional<QString> &version, const QString &build)
{
    const QString shortVersion = version.value_or(QStringLiteral("—"));
    // Version "1.4" with build "27" reads "1.4 (27)", with build "1" just "1.4"; an absent version
    // with build "27" reads "— (27)".
    if (build.isEmpty() || build == QLatin1String("1"))
        return shortVersion;
    return shortVersion + QStringLiteral(" (") + build + QLatin1Char(')');
}

// `services` has been moved from by the time m_desktopRoads is built, so that initialiser reads
// m_services, which must stay declared before it.
SettingsView::SettingsView(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_desktopRoads(m_services.desktopRoads, {.withNotes = true, .only = std::nullopt})
{
    readMicrophone();
    updateDictionaryEntryCount();
    connect(&m_services.settings, &ASRSettings::customDictionaryChanged, this,
            &SettingsView::updateDictionaryEntryCount);
    connect(&m_services.devices, &AudioInputManager::availableDevicesChanged, this, &SettingsView::inputDevicesChanged);
    // The store has one signal for its keys, hence the filter. setSyncFolder() emits nothing
    // itself and relies on this connection to refresh the page.
    connect(&m_services.defaults, &DefaultsStore::valueChanged, this, [this](const QString &key) {
        if (key == kSyncFolderKey)
            emit syncFolderChanged();
    });
}

// An object destroyed while still shown cancels its poll and drops its model observers here.
SettingsView::~SettingsView() { disappear(); }

void SettingsView::appear()
{
    // A second appear() in a row would otherwise connect the model observers again, and one change
    // would then reload the models twice.
    if (m_shown)
        return;
    m_shown = true;
    connectModelObservers();
    readMicrophone();
    readTrust();
    schedulePoll();
    emit shownChanged();
}

void SettingsView::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    disconnectModelObservers();
    cancelPoll();
    emit shownChanged();
}

void SettingsView::connectModelObservers()
{
    const auto reload = [this] {
        if (m_services.reloadModels)
            m_services.reloadModels();
    };
    ASRSettings &settings = m_services.settings;
    // The four signals must share one signature, or the list's element type could not be deduced.
    for (auto changed : {&ASRSettings::providerChanged, &ASRSettings::localWhisperModelChanged,
                         &ASRSettings::correctionBackendChanged, &ASRSettings::correctionModelIdChanged})
        m_modelObservers.push_back(connect(&settings, changed, this, reload));
}

void SettingsView::disconnectModelObservers()
{
    // Disconnected one by one: dropping all connections from the settings to this object would
    // also lose the dictionary observer made in the constructor.
    for (const QMetaObject::Connection &connection : m_modelObservers)
        disconnect(connection);
    m_modelObservers.clear();
}

void SettingsView::pollPermissions()
{
    readMicrophone();
    readTrust();
}

void SettingsView::readMicrophone()
{
    // Any status other than authorized, such as one where the user has not been asked yet, counts
    // as not granted.
    const bool granted = m_services.grants.microphoneStatus() == PermissionGrants::MicrophoneStatus::authorized;
    if (granted == m_micGranted)
        return;
    m_micGranted = granted;
    emit micGrantedChanged();
}

void SettingsView::readTrust()
{
    if (m_trustReadingOut)
        return;
    // Cleared only when the answer comes, so polls that fall due in between skip the request
    // instead of piling up. disappear() does not cancel a request, so an answer may still update
    // the flag after the page has gone.
    m_trustReadingOut = true;
    m_services.accessibility.requestTrust(this, [this](AccessibilityTrust trust) {
        m_trustReadingOut = false;
        setAccessibilityGranted(trust.isTrusted());
    });
}

void SettingsView::setAccessibilityGranted(bool granted)
{
    if (granted == m_accessibilityGranted)
        return;
    m_accessibilityGranted = granted;
    emit accessibilityGrantedChanged();
}

void SettingsView::schedulePoll()
{
    // Cancelling first keeps at most one poll pending.
    cancelPoll();
    m_pollTask = m_services.scheduler.postAfter(kPermissionPollInterval, m_guard.guarded([this] {
        // This task has already fired, so its id is dropped before schedulePoll() runs;
        // cancelPoll() would otherwise cancel a finished task.
        m_pollTask.reset();
        pollPermissions();
        schedulePoll();
    }));
}

void SettingsView::cancelPoll()
{
    if (m_pollTask)
        m_services.scheduler.cancel(*m_pollTask);
    m_pollTask.reset();
}

void SettingsView::setShowDictionary(bool show)
{
    if (show == m_showDictionary)
        return;
    m_showDictionary = show;
    emit showDictionaryChanged();
}

void SettingsView::setShowLicensesSheet(bool show)
{
    if (show == m_showLicensesSheet)
        return;
    m_showLicensesSheet = show;
    emit showLicensesSheetChanged();
}

void SettingsView::setShowCacheManagement(bool show)
{
    if (show == m_showCacheManagement)
        return;
    m_showCacheManagement = show;
    emit showCacheManagementChanged();
}

QVariantList SettingsView::engineOptions(const QString &locale) const
{
    // A callback that was not supplied counts as unavailable, which disables the option just as a
    // negative answer does.
    const bool systemRecognizer = m_services.systemRecognizerAvailable && m_services.systemRecognizerAvailable();
    QVariantList options;
    for (ASRProviderType provider : kAllASRProviderTypes) {
        QVariantMap entry = option(rawValue(provider), localizedName(provider, localeOf(locale)));
        // Every dictation would fail with an engine that cannot run; a stored choice of it still
        // shows.
        if (provider == ASRProviderType::apple && !systemRecognizer)
            entry.insert(QStringLiteral("enabled"), false);
        options.append(entry);
    }
    return options;
}

QString SettingsView::engineSubtitle(const QString &provider, const QString &locale) const
{
    const std::optional<ASRProviderType> engine = asrProviderTypeFromRawValue(provider);
    return engine ? localizedSubtitle(*engine, localeOf(locale)) : QString();
}

QVariantList SettingsView::translationTargetOptions(const QString &locale) const
{
    QVariantList options;
    for (const QString &target : translationTargets())
        options.append(option(target, localizedTargetLanguage(target, localeOf(locale))));
    return options;
}

QVariantList SettingsView::translatorHotkeyOptions() const
{
    QVariantList options;
    for (TranslatorHotkeyType hotkey : kAllTranslatorHotkeyTypes)
        options.append(option(rawValue(hotkey), translatorHotkeyLabel(hotkey)));
    return options;
}

QVariantList SettingsView::inputDevices() const
{
    QVariantList devices;
    for (const AudioInputDevice &device : m_services.devices.availableDevices())
        devices.append(option(device.uid, device.name));
    return devices;
}

void SettingsView::setTranslatorHotkey(const QString &rawValue)
{
    // The callback takes no argument, so the new value must be stored before it runs.
    m_services.settings.setTranslatorHotkeyRawValue(rawValue);
    if (m_services.updateTranslatorHotkey)
        m_services.updateTranslatorHotkey();
}

void SettingsView::updateDictionaryEntryCount()
{
    const int count = int(m_services.settings.customDictionaryWords().size());
    // Only the number is compared: swapping one word for another leaves the count alone and raises
    // no signal.
    if (count == m_dictionaryEntryCount)
        return;
    m_dictionaryEntryCount = count;
    emit dictionaryEntryCountChanged();
}

QString SettingsView::countText(int count, const QString &unit, const QString &locale) const
{
    // Any unit other than "people" is counted as entries.
    const CountUnit countUnit = unit == QLatin1String("people") ? CountUnit::people : CountUnit::entries;
    return localizedCount(count, countUnit, localeOf(locale));
}

void SettingsView::requestPermissions()
{
    if (m_services.log)
        m_services.log(kManualRequestLogLine);
    if (m_services.requestPermissions)
        m_services.requestPermissions();
}

void SettingsView::openMicrophoneSettings()
{
    const bool opened = m_services.privacy.openPrivacySettings(PrivacySettings::kMicrophoneAnchor, rawValue(locale()));
    // The flag is the opposite of `opened`, so equality with its negation means nothing changed. A
    // successful opening after a failed one clears the flag and signals it.
    if (opened == !m_soundSettingsMissing)
        return;
    m_soundSettingsMissing = !opened;
    emit soundSettingsMissingChanged();
}

void SettingsView::openAccessibilityPermissionFlow()
{
    m_services.privacy.openPrivacySettings(PrivacySettings::kAccessibilityAnchor, rawValue(locale()));
}

AppSupportedLocale SettingsView::locale() const { return resolvedLocale(m_services.settings.interfaceLanguage()); }

QString SettingsView::syncFolder() const { return m_services.defaults.string(kSyncFolderKey).value_or(QString()); }

bool SettingsView::setSyncFolder(const QUrl &folder)
{
    // cleanPath() turns "/data/a/../sync/" into "/data/sync". A URL that is not a local file
    // becomes an empty path and is refused below, while a link to a folder passes, since isDir()
    // follows links.
    const QString path = folder.isLocalFile() ? QDir::cleanPath(folder.toLocalFile()) : QString();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    m_services.defaults.setString(kSyncFolderKey, path);
    return true;
}

QString SettingsView::versionText() const { return appVersionText(m_services.version, m_services.build); }

QString SettingsView::bundleIdentifier() const { return QString::fromLatin1(AppPaths::kAppFolder); }

}  // namespace parlendo
