/*
 * Stands between the QML page and the longer-lived lab, handing the page's calls on and turning
 * the lab's answers into properties. Construction copies the structured-output settings, has the
 * lab read its lists, fills the panel of a running download and attaches last; destruction
 * detaches. In between, imports, downloads and row actions go to the lab, which calls back through
 * presentAlert and downloadEnded. Busy state and the correction backend are read live, so their
 * signals are merely passed on, while the copied settings need each setter to change copy and
 * setting together.
 */
#include "models/labpagemodel.h"

#include "models/labrules.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"

namespace parlendo {

namespace {

// Matches exactly, case included; other text gives none, and activate, deactivate and remove then
// do nothing.
std::optional<LabModelType> cardNamed(const QString &card)
{
    if (card == QLatin1String("whisper"))
        return LabModelType::whisper;
    if (card == QLatin1String("correction"))
        return LabModelType::correction;
    return std::nullopt;
}

}  // namespace

LabPageModel::LabPageModel(Laboratory &lab, ReloadActiveModels reload, QObject *parent)
    : QObject(parent),
      m_lab(lab),
      m_reload(std::move(reload)),
      m_structuredOutputEnabled(lab.settings().structuredOutputEnabled()),
      m_structuredOutputUseCustom(lab.settings().structuredOutputUseCustom()),
      m_structuredOutputPrompt(lab.settings().structuredOutputPrompt())
{
    ASRSettings &settings = m_lab.settings();
    const auto reloadModels = [this] {
        if (m_reload)
            m_reload();
    };
    connect(&settings, &ASRSettings::localWhisperModelChanged, this, reloadModels);
    connect(&settings, &ASRSettings::correctionModelIdChanged, this, reloadModels);
    connect(&settings, &ASRSettings::correctionBackendChanged, this, &LabPageModel::correctionDisabledChanged);
    connect(&m_lab, &Laboratory::busyChanged, this, &LabPageModel::busyChanged);
    m_lab.reloadLists();
    showRunningDownload(m_lab.whisperDownload(), m_whisperUrl, m_whisperName, m_showWhisperPanel);
    showRunningDownload(m_lab.correctionDownload(), m_correctionUrl, m_correctionName, m_showCorrectionPanel);
    // Last, so that the lab can call back only into a page whose panels are already filled.
    m_lab.attach(this);
}

LabPageModel::~LabPageModel() { m_lab.detach(this); }

// Writes into the panel fields through the references and emits no panelsChanged: it runs only
// inside the constructor, before a view can have connected to this page. An idle download leaves
// its panel closed and empty.
void LabPageModel::showRunningDownload(const LabDownload &download, QString &url, QString &name, bool &shown)
{
    if (!download.isActive())
        return;
    url = download.url();
    name = download.name();
    shown = true;
}

void LabPageModel::setStructuredOutputEnabled(bool enabled)
{
    // Compares with the page's copy, not with the setting, so a copy out of step would swallow a
    // write.
    if (m_structuredOutputEnabled == enabled)
        return;
    m_structuredOutputEnabled = enabled;
    m_lab.settings().setStructuredOutputEnabled(enabled);
    emit structuredOutputChanged();
}

void LabPageModel::setStructuredOutputUseCustom(bool useCustom)
{
    if (m_structuredOutputUseCustom == useCustom)
        return;
    m_structuredOutputUseCustom = useCustom;
    m_lab.settings().setStructuredOutputUseCustom(useCustom);
    emit structuredOutputChanged();
}

void LabPageModel::setStructuredOutputPrompt(const QString &prompt)
{
    if (m_structuredOutputPrompt == prompt)
        return;
    // Kept exactly as typed; promptInEffect() trims only what it returns, so a space at the end
    // survives while the user is still typing.
    m_structuredOutputPrompt = prompt;
    m_lab.settings().setStructuredOutputPrompt(prompt);
    emit structuredOutputChanged();
}

QString LabPageModel::promptInEffect() const
{
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // takes no arguments.
    return parlendo::promptInEffect(m_structuredOutputUseCustom, m_structuredOutputPrompt);
}

bool LabPageModel::correctionDisabled() const
{
    return m_lab.settings().correctionBackend() == CorrectionBackend::disabled;
}

void LabPageModel::startWhisperDownload() { startDownload(LabModelType::whisper, m_whisperUrl, m_whisperName); }

void LabPageModel::startCorrectionDownload()
{
    startDownload(LabModelType::correction, m_correctionUrl, m_correctionName);
}

void LabPageModel::startDownload(LabModelType card, const QString &typedUrl, const QString &typedName)
{
    const std::optional<QUrl> url = acceptedDownloadUrl(typedUrl);
    // A refused address ends in an alert and never reaches the lab, so the panel stays open with
    // the typed text for correction.
    if (!url) {
        const AppSupportedLocale locale = resolvedLocale(m_lab.settings().interfaceLanguage());
        presentAlert(localizedText(QStringLiteral("lab.url_invalid"), locale),
                     localizedText(QStringLiteral("lab.url_invalid_msg"), locale));
        return;
    }
    m_lab.startDownload(card, *url, withoutBlanks(typedName));
}

void LabPageModel::importWhisperFile(const QUrl &file)
{
    m_lab.importModel(Laboratory::ImportKind::whisper, file.toLocalFile());
}

void LabPageModel::importGGUFFile(const QUrl &file)
{
    m_lab.importModel(Laboratory::ImportKind::gguf, file.toLocalFile());
}

void LabPageModel::importMLXFolder(const QUrl &folder)
{
    m_lab.importModel(Laboratory::ImportKind::mlx, folder.toLocalFile());
}

void LabPageModel::activate(const QString &card, const QString &id)
{
    if (const auto type = cardNamed(card))
        m_lab.activate(*type, id);
}

void LabPageModel::deactivate(const QString &card)
{
    if (const auto type = cardNamed(card))
        m_lab.deactivate(*type);
}

void LabPageModel::remove(const QString &card, const QString &id)
{
    if (const auto type = cardNamed(card))
        m_lab.remove(*type, id);
}

// The lab turns both flags off in the settings, and the copies here have to follow. With a copy
// left at true, switching the flag on again would look like no change and never be written. The
// custom prompt is not touched.
void LabPageModel::reset()
{
    m_lab.reset();
    m_structuredOutputEnabled = false;
    m_structuredOutputUseCustom = false;
    emit structuredOutputChanged();
}

void LabPageModel::dismissAlert()
{
    if (!m_showAlert)
        return;
    m_showAlert = false;
    emit alertChanged();
}

// There is one alert and no queue: a second call replaces the text of an alert still shown.
void LabPageModel::presentAlert(const QString &title, const QString &message)
{
    m_alertTitle = title;
    m_alertMessage = message;
    m_showAlert = true;
    emit alertChanged();
}

void LabPageModel::downloadEnded(LabModelType card)
{
    if (card == LabModelType::whisper) {
        m_whisperUrl.clear();
        m_whisperName.clear();
        m_showWhisperPanel = false;
    } else {
        m_correctionUrl.clear();
        m_correctionName.clear();
        m_showCorrectionPanel = false;
    }
    // The fields were assigned directly, which emits nothing; this one signal reports the address,
    // the name and the visibility together.
    emit panelsChanged();
}

}  // namespace parlendo
