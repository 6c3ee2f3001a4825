/*
 * Holds what the user has picked on the models page (engine, Whisper model, correction back end
 * and model) and turns each pick, download or deletion into calls on the settings, the shared
 * downloads and the recognition services. Setters change the page's own copy, write it to the
 * settings and then emit, so a binding that reads back during the signal sees the new value.
 * Getters for cards and rows build fresh lists from that copy, the files on disk and the download
 * state. Deletions end in bumpPresence(), whose signal returns to the constructor's connection and
 * makes presence, cards and rows be read again.
 */
#include "models/modelmanagerpage.h"

#include "correction/correctionmodelstorage.h"
#include "models/modeldownloads.h"
#include "models/modelmanagerrules.h"
#include "recognition/localwhisperservice.h"
#include "recognition/offlinerecognizerservice.h"
#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/sensevoiceservice.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"
#include "settings/themecolors.h"

#include <QFileInfo>
#include <QVariantMap>

namespace parlendo {

namespace {

// Channels run from 0 to 1 and alpha stays at its default of fully opaque. The casts are there
// because fromRgbF takes float in Qt 6.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// An invalid colour gives an empty string, which leaves the choice of a fallback to the view.
// Opaque colours give #rrggbb and translucent ones #aarrggbb, alpha first: red at alpha 128
// becomes "#80ff0000".
QString colorName(const QColor &color)
{
    return color.isValid() ? color.name(color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb) : QString();
}

struct EngineLook {
    const char *symbol;
    QColor color;
};

// The apple case breaks out to the last return, so a value outside the enumeration gets that look
// too. Only the mint and blue entries follow the theme; the rgb() ones are fixed.
EngineLook engineLook(ASRProviderType provider, const ThemeColors &colors)
{
    switch (provider) {
    case ASRProviderType::qwen3ASR:
        return {"brain.head.profile", rgb(0.55, 0.20, 0.90)};
    case ASRProviderType::senseVoice:
        return {"waveform.and.mic", rgb(0.20, 0.60, 1.00)};
    case ASRProviderType::paraformer:
        return {"text.bubble.fill", rgb(0.95, 0.45, 0.10)};
    case ASRProviderType::whisperLocal:
        return {"desktopcomputer", colors.mint()};
    case ASRProviderType::apple:
        break;
    }
    return {"apple.logo", colors.blue()};
}

}  // namespace

// m_modelDownloaded is computed from m_localModelId, which works because the header declares
// m_localModelId first: members are initialised in declaration order, whatever the order of this
// list.
ModelManagerPage::ModelManagerPage(Services services, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_selectedProvider(services.settings.provider()),
      m_localModelId(services.settings.localWhisperModel()),
      m_modelDownloaded(LocalWhisperService::isModelDownloaded(m_localModelId)),
      m_correctionBackend(services.settings.correctionBackend()),
      m_correctionModelId(services.settings.correctionModelId())
{
    ModelDownloads &downloads = m_services.downloads;
    // Joined before anything is read from the page, so its first rows already show downloads that
    // were started elsewhere.
    downloads.adoptRunning();
    connect(&downloads, &ModelDownloads::presenceRevisionChanged, this, [this] {
        // This flag is a cached answer, unlike the other presence getters, which test again at
        // each read. It must be refreshed before the signals go out, or bindings would read the
        // old value.
        m_modelDownloaded = LocalWhisperService::isModelDownloaded(m_localModelId);
        emit presenceChanged();
        emit selectionChanged();
        emit rowsChanged();
    });
    // Only these two groups feed the tables, where a running download changes the action of the
    // rows. The other groups have no rows here; the view can reach them through the downloads
    // property.
    connect(&downloads.whisper(), &ModelDownloadGroup::changed, this, &ModelManagerPage::rowsChanged);
    connect(&downloads.correction(), &ModelDownloadGroup::changed, this, &ModelManagerPage::rowsChanged);
    const ASRSettings &settings = m_services.settings;
    // The recognition language affects only the recommended marks and the two warnings, and those
    // properties all notify through rowsChanged.
    connect(&settings, &ASRSettings::languageChanged, this, &ModelManagerPage::rowsChanged);
    // The cards carry localized names and subtitles but notify through selectionChanged, so a new
    // interface language needs both signals.
    connect(&settings, &ASRSettings::interfaceLanguageChanged, this, [this] {
        emit selectionChanged();
        emit rowsChanged();
    });
    connect(&settings, &ASRSettings::punctuationEnabledChanged, this, &ModelManagerPage::punctuationEnabledChanged);
    // Both signals again: engine and back-end cards use the theme's mint and blue, and the Whisper
    // rows carry a speed colour taken from the theme.
    connect(&m_services.colors, &ThemeColors::colorsChanged, this, [this] {
        emit selectionChanged();
        emit rowsChanged();
    });
}

QObject *ModelManagerPage::downloadsObject() const { return &m_services.downloads; }

AppSupportedLocale ModelManagerPage::locale() const { return resolvedLocale(m_services.settings.interfaceLanguage()); }

QString ModelManagerPage::languageCode() const { return recognitionLanguageCode(m_services.settings.language()); }

// ---- Engines ----

QString ModelManagerPage::selectedEngine() const { return engineId(m_selectedProvider); }

// Only the apple engine depends on the machine; the others can be picked even before their model
// is downloaded.
bool ModelManagerPage::isEngineEnabled(ASRProviderType provider) const
{
    return provider != ASRProviderType::apple || m_services.systemRecognizerAvailable;
}

QVariantList ModelManagerPage::engines() const
{
    const AppSupportedLocale loc = locale();
    QVariantList cards;
    // The order of the cards comes from modelManagerEngineOrder(). The recommended mark below is
    // fixed to SenseVoice and, unlike the marks in the tables, does not depend on the recognition
    // language.
    for (ASRProviderType provider : modelManagerEngineOrder()) {
        const EngineLook look = engineLook(provider, m_services.colors);
        QVariantList tags;
        for (const QualityTag &tag : qualityTags(provider, loc, m_services.systemRecognizerAvailable))
            tags.append(QVariantMap{{QStringLiteral("label"), tag.label}, {QStringLiteral("color"), tag.color}});
        cards.append(QVariantMap{
            {QStringLiteral("id"), engineId(provider)},
            {QStringLiteral("name"), localizedName(provider, loc)},
            {QStringLiteral("subtitle"), localizedSubtitle(provider, loc)},
            {QStringLiteral("symbol"), QString::fromLatin1(look.symbol)},
            {QStringLiteral("color"), look.color},
            {QStringLiteral("selected"), provider == m_selectedProvider},
            {QStringLiteral("recommended"), provider == ASRProviderType::senseVoice},
            {QStringLiteral("enabled"), isEngineEnabled(provider)},
            {QStringLiteral("tags"), tags},
        });
    }
    return cards;
}

// Says whether the engine's model files are there. The apple engine has none to fetch, so it
// counts as ready; whether it exists on this machine is a separate question, which selectEngine()
// asks first through isEngineEnabled().
bool ModelManagerPage::isEngineReady(ASRProviderType provider) const
{
    switch (provider) {
    case ASRProviderType::apple:
        return true;
    case ASRProviderType::whisperLocal:
        return LocalWhisperService::isModelDownloaded(m_services.settings.localWhisperModel());
    case ASRProviderType::senseVoice:
        return m_services.senseVoice.isModelDownloaded();
    case ASRProviderType::paraformer:
        return m_services.paraformer.isModelDownloaded();
    case ASRProviderType::qwen3ASR:
        return m_services.qwen3ASR.isModelDownloaded();
    }
    return false;
}

// An unknown id or a disabled engine changes nothing. A missing model does not block the choice:
// picking Paraformer before its download raises the alert and still stores Paraformer, so the
// engine is already selected when the download ends.
void ModelManagerPage::selectEngine(const QString &engine)
{
    const std::optional<ASRProviderType> provider = engineFromId(engine);
    if (!provider || !isEngineEnabled(*provider))
        return;
    if (!isEngineReady(*provider)) {
        m_showModelNotReadyAlert = true;
        emit alertChanged();
    }
    m_selectedProvider = *provider;
    m_services.settings.setProvider(*provider);
    // Choosing Paraformer switches punctuation on when its model is present, even if the user had
    // switched it off before. Without the model the setting stays as it is.
    if (*provider == ASRProviderType::paraformer && punctuationPresent() && !m_services.settings.punctuationEnabled())
        m_services.settings.setPunctuationEnabled(true);
    emit selectionChanged();
}

// The early return keeps alertChanged for real changes, so a second dismissal emits nothing.
void ModelManagerPage::dismissModelNotReadyAlert()
{
    if (!m_showModelNotReadyAlert)
        return;
    m_showModelNotReadyAlert = false;
    emit alertChanged();
}

// ---- Presence ----

int ModelManagerPage::presenceRevision() const { return m_services.downloads.presenceRevision(); }
bool ModelManagerPage::senseVoicePresent() const { return m_services.senseVoice.isModelDownloaded(); }
bool ModelManagerPage::paraformerPresent() const { return m_services.paraformer.isModelDownloaded(); }
bool ModelManagerPage::qwen3ASRPresent() const { return m_services.qwen3ASR.isModelDownloaded(); }

// Asks the disk on each call through a new QFileInfo, so no cached answer survives a download or
// deletion. A directory named model.onnx does not count.
bool ModelManagerPage::punctuationPresent() const
{
    return QFileInfo(PunctuationService::modelDirectory() + QStringLiteral("/model.onnx")).isFile();
}

bool ModelManagerPage::punctuationEnabled() const { return m_services.settings.punctuationEnabled(); }

// Switching on needs the model file; switching off is let through in every case. The page emits
// nothing itself: its signal is forwarded from the settings' own one.
void ModelManagerPage::setPunctuationEnabled(bool enabled)
{
    if (enabled && !punctuationPresent())
        return;
    m_services.settings.setPunctuationEnabled(enabled);
}

// ---- Whisper table ----

QVariantList ModelManagerPage::whisperRows() const
{
    const AppSupportedLocale loc = locale();
    const QString code = languageCode();
    // One flag for the whole group, so every row's action takes a running download into account,
    // not just the row whose model is being fetched.
    const bool downloading = m_services.downloads.whisper().isDownloading();
    QVariantList rows;
    for (const WhisperModelInfo &model : LocalWhisperService::availableModels()) {
        const bool selected = model.id == m_localModelId;
        const bool present = LocalWhisperService::isModelDownloaded(model.id);
        rows.append(QVariantMap{
            {QStringLiteral("id"), model.id},
            {QStringLiteral("name"), model.name},
            {QStringLiteral("size"), model.size},
            {QStringLiteral("accuracy"), model.accuracy},
            {QStringLiteral("speed"), localizedWhisperSpeed(model.speed, loc)},
            {QStringLiteral("speedColor"), colorName(speedColor(model.speed, m_services.colors))},
            {QStringLiteral("memory"), model.memory},
            {QStringLiteral("description"), localizedWhisperDescription(model.id, model.description, loc)},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("present"), present},
            {QStringLiteral("recommended"), whisperSuitsLanguage(model, code)},
            {QStringLiteral("action"), modelActionId(whisperAction(selected, present, downloading))},
        });
    }
    return rows;
}

bool ModelManagerPage::whisperWarning() const
{
    return whisperLanguageWarning(LocalWhisperService::availableModels(), m_localModelId, languageCode());
}

// The id is taken as given, so callers should pass one from whisperRows(). The cached presence
// flag is renewed before the signals because whisperModelDownloaded is re-read on
// selectionChanged.
void ModelManagerPage::selectWhisperModel(const QString &modelId)
{
    m_localModelId = modelId;
    m_services.settings.setLocalWhisperModel(modelId);
    m_modelDownloaded = LocalWhisperService::isModelDownloaded(modelId);
    emit selectionChanged();
    emit rowsChanged();
}

// Takes no id: it fetches the selected model, so a row has to be selected before its download can
// start.
void ModelManagerPage::downloadWhisperModel() { m_services.downloads.startWhisper(m_localModelId); }

void ModelManagerPage::cancelWhisperDownload() { m_services.downloads.cancelWhisper(); }

// The selection stays on the deleted model. The presence signal makes the constructor's handler
// refresh the cached flag, so nothing needs to be emitted here.
void ModelManagerPage::deleteWhisperModel(const QString &modelId)
{
    LocalWhisperService::deleteModel(modelId);
    m_services.downloads.bumpPresence();
}

// ---- Correction section ----

QString ModelManagerPage::correctionBackend() const { return correctionBackendId(m_correctionBackend); }

QVariantList ModelManagerPage::correctionBackends() const
{
    const AppSupportedLocale loc = locale();
    const ThemeColors &colors = m_services.colors;
    // Names are QString because one of them is localized at run time, while the two product names
    // stay the same in every language.
    const struct {
        CorrectionBackend backend;
        QString name;
        const char *symbol;
        QColor color;
    } cards[] = {
        {CorrectionBackend::disabled, localizedText(QStringLiteral("correction_backend.disabled"), loc), "xmark.circle",
         rgb(0.56, 0.56, 0.58)},
        {CorrectionBackend::llamaCpp, QStringLiteral("llama.cpp"), "desktopcomputer", colors.mint()},
        {CorrectionBackend::appleMlx, QStringLiteral("Apple MLX"), "apple.logo", colors.blue()},
    };
    QVariantList list;
    for (const auto &card : cards) {
        // Only the MLX card depends on the machine. Where the runtime is lacking the card stays in
        // the list, disabled, and its subtitle gives the reason.
        const bool enabled = card.backend != CorrectionBackend::appleMlx || m_services.mlxAvailable;
        list.append(QVariantMap{
            {QStringLiteral("id"), correctionBackendId(card.backend)},
            {QStringLiteral("name"), card.name},
            {QStringLiteral("subtitle"), enabled ? localizedSubtitle(card.backend, loc)
                                                 : localizedText(QStringLiteral("models.mlx_unavailable"), loc)},
            {QStringLiteral("symbol"), QString::fromLatin1(card.symbol)},
            {QStringLiteral("color"), card.color},
            {QStringLiteral("selected"), card.backend == m_correctionBackend},
            {QStringLiteral("enabled"), enabled},
        });
    }
    return list;
}

// Every back end other than llama.cpp is answered from the MLX files, and that includes the
// disabled one.
bool ModelManagerPage::isCorrectionPresent(const QString &modelId) const
{
    return m_correctionBackend == CorrectionBackend::llamaCpp ? isGGUFModelDownloaded(modelId)
                                                              : isMLXModelDownloaded(modelId);
}

QVariantList ModelManagerPage::correctionRows() const
{
    const AppSupportedLocale loc = locale();
    const QString code = languageCode();
    const bool downloading = m_services.downloads.correction().isDownloading();
    // Picks the size column: the GGUF size for llama.cpp, the MLX size for anything else, in step
    // with isCorrectionPresent().
    const bool gguf = m_correctionBackend == CorrectionBackend::llamaCpp;
    QVariantList rows;
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
        const bool selected = model.id == m_correctionModelId;
        const bool present = isCorrectionPresent(model.id);
        // Availability depends on the back end as well as the model, so the same entry can be
        // usable under one back end and not under the other. It also goes into the row's action
        // below.
        const bool unavailable = isCorrectionRowUnavailable(m_correctionBackend, model);
        rows.append(QVariantMap{
            {QStringLiteral("id"), model.id},
            {QStringLiteral("name"), model.name},
            {QStringLiteral("focus"), localizedCorrectionFocus(model.id, model.languageFocus, loc)},
            {QStringLiteral("params"), model.paramSize},
            {QStringLiteral("size"), gguf ? model.ggufSize : model.mlxSize},
            {QStringLiteral("memory"), model.memory},
            {QStringLiteral("description"), localizedCorrectionDescription(model.id, model.description, loc)},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("present"), present},
            {QStringLiteral("unavailable"), unavailable},
            {QStringLiteral("recommended"), correctionSuitsLanguage(model, code)},
            {QStringLiteral("action"), modelActionId(correctionAction(unavailable, selected, present, downloading))},
        });
    }
    return rows;
}

// With correction disabled the model is not in use, so its language fit raises no warning.
bool ModelManagerPage::correctionWarning() const
{
    return m_correctionBackend != CorrectionBackend::disabled
           && correctionLanguageWarning(m_correctionModelId, languageCode());
}

// An unknown id, or MLX without its runtime, leaves the page and the settings untouched. The
// chosen model id is kept; the rows are signalled too because size, presence and availability all
// depend on the back end.
void ModelManagerPage::selectCorrectionBackend(const QString &backend)
{
    const std::optional<CorrectionBackend> chosen = correctionBackendFromId(backend);
    if (!chosen || (*chosen == CorrectionBackend::appleMlx && !m_services.mlxAvailable))
        return;
    m_correctionBackend = *chosen;
    m_services.settings.setCorrectionBackend(*chosen);
    emit selectionChanged();
    emit rowsChanged();
}

void ModelManagerPage::selectCorrectionModel(const QString &modelId)
{
    // Binding the list to one reference keeps begin() and end() on the same container for the
    // search, even if the call returned a temporary.
    const QList<CorrectionModelInfo> &catalogue = CorrectionModelInfo::availableModels();
    const auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const CorrectionModelInfo &model) { return model.id == modelId; });
    // Refuses ids outside the catalogue and models the current back end cannot offer, so the
    // settings receive only a row that was selectable.
    if (entry == catalogue.end() || isCorrectionRowUnavailable(m_correctionBackend, *entry))
        return;
    m_correctionModelId = modelId;
    m_services.settings.setCorrectionModelId(modelId);
    emit selectionChanged();
    emit rowsChanged();
}

void ModelManagerPage::downloadCorrectionModel(const QString &modelId)
{
    // Needed because startCorrection() treats every back end but GGUF as MLX: without this return,
    // a disabled back end would start an MLX download.
    if (m_correctionBackend == CorrectionBackend::disabled)
        return;
    m_services.downloads.startCorrection(CorrectionModelInfo::find(modelId), m_correctionBackend);
}

void ModelManagerPage::cancelCorrectionDownload() { m_services.downloads.cancelCorrection(); }

// The correction group follows one download at a time, so a running one is cancelled whichever
// model it fetches: deleting one model while another downloads stops that download. Cancelling
// comes before the deletion so the files are not removed under a running download.
void ModelManagerPage::deleteCorrectionModel(const QString &modelId)
{
    if (m_services.downloads.correction().isDownloading())
        m_services.downloads.cancelCorrection();
    // The current back end decides which files go. A model held in both formats keeps the other
    // one.
    if (m_correctionBackend == CorrectionBackend::llamaCpp)
        deleteGGUFModel(modelId);
    else
        deleteMLXModel(modelId);
    m_services.downloads.bumpPresence();
}

// ---- Engine sections and punctuation ----

namespace {

// Ties a section name from the view to the pair of ModelDownloads methods that serve it. Both
// pointers take no arguments, which is why Whisper and correction, whose starts need a model, are
// handled by methods of their own.
struct SectionDownload {
    const char *section;
    void (ModelDownloads::*start)();
    void (ModelDownloads::*cancel)();
};
// The names must match the strings compared in deleteModel(); a new section needs an entry here
// and a branch there.
constexpr SectionDownload kSectionDownloads[] = {
    {"senseVoice", &ModelDownloads::startSenseVoice, &ModelDownloads::cancelSenseVoice},
    {"paraformer", &ModelDownloads::startParaformer, &ModelDownloads::cancelParaformer},
    {"qwen3ASR", &ModelDownloads::startQwen3ASR, &ModelDownloads::cancelQwen3ASR},
    {"punctuation", &ModelDownloads::startPunctuation, &ModelDownloads::cancelPunctuation},
};

// The match is exact and case-sensitive, and an unknown name gives nullptr. The result points into
// the static table, so it stays valid and must not be freed.
const SectionDownload *sectionDownload(const QString &section)
{
    for (const SectionDownload &entry : kSectionDownloads) {
        if (section == QLatin1String(entry.section))
            return &entry;
    }
    return nullptr;
}

}  // namespace

void ModelManagerPage::downloadModel(const QString &section)
{
    // An unknown section is ignored. The outer parentheses are required, since a call binds
    // tighter than .*, while entry->start is read before either.
    if (const SectionDownload *entry = sectionDownload(section))
        (m_services.downloads.*entry->start)();
}

void ModelManagerPage::cancelDownload(const QString &section)
{
    if (const SectionDownload *entry = sectionDownload(section))
        (m_services.downloads.*entry->cancel)();
}

// Each branch stops the download, then deletes the files, then unloads the service, so that
// neither a download nor a loaded model goes on with files that are gone.
void ModelManagerPage::deleteModel(const QString &section)
{
    ModelDownloads &downloads = m_services.downloads;
    if (section == QStringLiteral("senseVoice")) {
        if (downloads.senseVoice().isDownloading())
            downloads.cancelSenseVoice();
        SenseVoiceService::deleteModel();
        m_services.senseVoice.unload();
    } else if (section == QStringLiteral("paraformer")) {
        if (downloads.paraformer().isDownloading())
            downloads.cancelParaformer();
        ParaformerService::deleteModel();
        m_services.paraformer.unload();
    } else if (section == QStringLiteral("qwen3ASR")) {
        // The service cancels its download and removes the folder once it has ended.
        downloads.qwen3ASR().retire();
        // The group was retired first, so whatever the cancelled download still reports belongs to
        // a dead generation and shows no failure.
        m_services.qwen3ASR.deleteModel();
        m_services.qwen3ASR.unload();
    } else if (section == QStringLiteral("punctuation")) {
        if (downloads.punctuation().isDownloading())
            downloads.cancelPunctuation();
        PunctuationService::deleteModel();
        m_services.punctuation.unload();
        // Keeps the setting in line with setPunctuationEnabled(), which refuses to switch
        // punctuation on without its model.
        m_services.settings.setPunctuationEnabled(false);
    } else {
        // Nothing was deleted, so this skips the bump below and spares the views a needless new
        // test of the disk.
        return;
    }
    downloads.bumpPresence();
}

}  // namespace parlendo
