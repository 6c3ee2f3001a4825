/*
 * Manages the user's own Whisper and correction models: importing, downloading, switching on and
 * off, and deleting them. A download ends in the same path as a picked file: importNamed checks
 * the format and makes the entry, copyInBackground copies on a pool thread, and finishImport saves
 * and places the result back on this object's thread. The stored entries, the two lists and the
 * settings must agree, so entry changes go through save(), while the lists follow the settings
 * through signals. Alerts go to the attached page, or to the log when there is none.
 */
#include "models/laboratory.h"

#include "core/log.h"
#include "core/paths.h"
#include "models/labcopy.h"
#include "models/labrules.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parlendo {

namespace {

// Joined with an entry's id to form the id kept in the settings: entry "x" is active as "lab-x".
// LabModelList builds the same string on its own, so the two must change together.
constexpr char kLabPrefix[] = "lab-";

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][Lab] ") + line); }

// Shared by both downloads and the sweep, so leftovers are looked for where they were written.
QString downloadFolder() { return AppPaths::cacheDir() + QStringLiteral("/lab-downloads"); }

LabModelType cardOf(Laboratory::ImportKind kind)
{
    return kind == Laboratory::ImportKind::whisper ? LabModelType::whisper : LabModelType::correction;
}

// Decides by the content or layout test for the kind the caller chose; a value outside the enum is
// refused.
bool hasFormat(Laboratory::ImportKind kind, const QString &path)
{
    switch (kind) {
    case Laboratory::ImportKind::whisper:
        return isGGMLModelFile(path);
    case Laboratory::ImportKind::gguf:
        return isGGUFModelFile(path);
    case Laboratory::ImportKind::mlx:
        return isMLXModelFolder(path);
    }
    return false;
}

std::optional<LabCorrectionFormat> formatOf(Laboratory::ImportKind kind)
{
    switch (kind) {
    case Laboratory::ImportKind::whisper:
        return std::nullopt;
    case Laboratory::ImportKind::gguf:
        return LabCorrectionFormat::gguf;
    case Laboratory::ImportKind::mlx:
        return LabCorrectionFormat::mlx;
    }
    return std::nullopt;
}

bool isMlx(const LabModelEntry &entry) { return entry.correctionFormat == LabCorrectionFormat::mlx; }

// Where an entry's model lives: the MLX folder, else the one file of its type.
Result<QString> storedPath(const LabModelEntry &entry)
{
    // A correction entry with no recorded format is taken as GGUF, since isMlx is false for an
    // empty format.
    if (entry.type == LabModelType::whisper)
        return entry.whisperFilePath();
    return isMlx(entry) ? entry.mlxDirectoryPath() : entry.ggufFilePath();
}

// Prefers the sentence meant for the user; the log text stands in when there is none, so an alert
// is not left blank.
QString describe(const Error &error) { return error.message.isEmpty() ? error.logText() : error.message; }

// What a copy or a download leaves when the app ends before it has finished. Only these names:
// a finished model whose entry was lost stays.
void sweepUnfinished()
{
    const QString data = AppPaths::dataDir();
    // The staged names end in ".part", as stagedModelPath makes them: "ggml-lab-x.bin.part" is
    // removed, "ggml-lab-x.bin" is kept. Every "lab_dl_" file goes, complete or not, because a
    // download is only the source for a copy.
    const QList<QPair<QString, QStringList>> places{
        {data + QStringLiteral("/models"), {QStringLiteral("ggml-lab-*.bin.part")}},
        {data + QStringLiteral("/correction-models"),
         {QStringLiteral("lab-*.gguf.part"), QStringLiteral("mlx-lab-*.part")}},
        {downloadFolder(), {QStringLiteral("lab_dl_*")}}};
    for (const auto &[folder, patterns] : places) {
        const QStringList names =
            QDir(folder).entryList(patterns, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (removeModelPath(folder + QLatin1Char('/') + name))
                log(QStringLiteral("removed the unfinished %1").arg(name));
        }
    }
}

// The name of the file a download address asks for, without its last extension; empty when the
// address names no file.
QString requestedName(const QUrl &url) { return QFileInfo(url.fileName()).completeBaseName(); }

}  // namespace

// Everything one copy needs, held by value, so the pool thread does not have to read the lists or
// settings.
struct Laboratory::Import {
    LabModelEntry entry;
    QString source;
    QString destination;
};

Laboratory::Laboratory(DefaultsStore &defaults, ASRSettings &settings, bool mlxAvailable, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_settings(settings),
      m_mlxAvailable(mlxAvailable),
      m_whisperModels(mlxAvailable),
      m_correctionModels(mlxAvailable),
      m_whisperDownload(m_network, downloadFolder()),
      m_correctionDownload(m_network, downloadFolder())
{
    // One thread makes copies run one after another, in the order they were asked for.
    m_copies.setMaxThreadCount(1);
    const auto showActive = [this] {
        m_whisperModels.setActiveModelId(m_settings.localWhisperModel());
        m_correctionModels.setActiveModelId(m_settings.correctionModelId());
    };
    connect(&m_settings, &ASRSettings::localWhisperModelChanged, this, showActive);
    connect(&m_settings, &ASRSettings::correctionModelIdChanged, this, showActive);
    // The signals report changes only, so the current values have to be pushed once by hand; the
    // same holds for showLocale below.
    showActive();
    const auto showLocale = [this] {
        const AppSupportedLocale locale = resolvedLocale(m_settings.interfaceLanguage());
        m_whisperModels.setLocale(locale);
        m_correctionModels.setLocale(locale);
        m_whisperDownload.setLocale(locale);
        m_correctionDownload.setLocale(locale);
    };
    connect(&m_settings, &ASRSettings::interfaceLanguageChanged, this, showLocale);
    showLocale();
    // isBusy depends on the downloads too, so their changes must announce it as well.
    for (LabDownload *download : {&m_whisperDownload, &m_correctionDownload})
        connect(download, &LabDownload::isActiveChanged, this, &Laboratory::busyChanged);
    // Must run before any download or copy can start, as its patterns would match files still
    // being written.
    sweepUnfinished();
    reloadLists();
}

// A running copy uses this object to report back, so destruction blocks until the pool is idle. A
// finishImport still queued is dropped with the object; its staged copy is left for the next
// start's sweep.
Laboratory::~Laboratory() { m_copies.waitForDone(); }

bool Laboratory::isBusy(LabModelType card) const
{
    return card == LabModelType::whisper ? m_whisperDownload.isActive() || m_importingWhisper
                                         : m_correctionDownload.isActive() || m_importingCorrection;
}

void Laboratory::detach(LabPage *page)
{
    // An old page may leave after a newer one has attached; the newer one then stays.
    if (m_page == page)
        m_page = nullptr;
}

void Laboratory::reloadLists()
{
    m_whisperModels.setEntries(loadLabWhisperModels(m_defaults));
    m_correctionModels.setEntries(loadLabCorrectionModels(m_defaults));
}

void Laboratory::importModel(ImportKind kind, const QString &path, ImportDone done)
{
    // cleanPath drops a trailing slash, without which "models/abc/" would give an empty folder
    // name. Folders keep their full name, since "abc-1.5-4bit" has no extension to cut; a file
    // "abc.q4.gguf" becomes "abc.q4".
    const QFileInfo picked(QDir::cleanPath(path));
    const QString name = kind == ImportKind::mlx ? picked.fileName() : picked.completeBaseName();
    importNamed(kind, picked.filePath(), name, name, std::move(done));
}

void Laboratory::importNamed(ImportKind kind, const QString &path, const QString &name, const QString &idSource,
                             ImportDone done)
{
    // Calling an empty std::function throws, so a missing callback becomes one that does nothing.
    if (!done)
        done = [](std::optional<QString>) {};
    // Checked before anything is copied. Each early exit calls done with no id, which callers
    // count on to clean up.
    if (!hasFormat(kind, path)) {
        const QString message = kind == ImportKind::whisper ? text(textKey("lab.whisper_format_error_msg"))
                                : kind == ImportKind::gguf  ? text(textKey("lab.correction_format_error_msg"))
                                                           : QStringLiteral("MLX 模型文件夹需要包含 config.json");
        presentAlert(textKey("lab.format_error"), message);
        done(std::nullopt);
        return;
    }
    const LabModelType card = cardOf(kind);
    // The ids already on this card are passed along so that the new one can be chosen with them in
    // view.
    LabModelEntry entry{makeLabModelId(idSource, list(card).ids()), name, card, QDateTime::currentDateTime(),
                        formatOf(kind)};
    const Result<QString> destination = storedPath(entry);
    if (!destination) {
        presentAlert(textKey("lab.import_failed"), describe(destination.error()));
        done(std::nullopt);
        return;
    }
    copyInBackground({std::move(entry), path, destination.value()}, done);
}

void Laboratory::copyInBackground(const Import &import, const ImportDone &done)
{
    const LabModelType card = import.entry.type;
    // Set before the work is queued, so the card is busy even while its copy waits behind another.
    setImporting(card, true);
    // Only the file copy runs on the pool thread. The result is queued back to this object's
    // thread, because finishImport touches the lists, the settings store and the page. The
    // captures are copies, as the caller's arguments are gone by then.
    m_copies.start([this, import, done] {
        Result<void> copied = copyModelAside(import.source, import.destination);
        QMetaObject::invokeMethod(
            this, [this, import, copied, done] { finishImport(import, copied, done); }, Qt::QueuedConnection);
    });
}

void Laboratory::finishImport(const Import &import, const Result<void> &copied, const ImportDone &done)
{
    const LabModelType card = import.entry.type;
    // The entry is saved before the copy takes its final name: whatever ends the app meanwhile
    // leaves either a staged copy, which the next start sweeps, or the model with its entry.
    Result<void> placed = copied;
    if (placed) {
        // Kept unchanged for the rollback: if the move fails, saving this list again takes the new
        // entry out of both the store and the card.
        const QList<LabModelEntry> before = list(card).entries();
        save(card, QList<LabModelEntry>(before) << import.entry);
        placed = moveModelIntoPlace(import.destination);
        if (placed)
            list(card).retestFiles();  // the row was tested while the copy had its temporary name
        else
            save(card, before);
    }
    // Covers a failed copy and a failed move alike; both have already deleted their staged copy.
    if (!placed) {
        log(QStringLiteral("import of %1 failed: %2").arg(import.source, placed.error().logText()));
        presentAlert(textKey("lab.import_failed"), describe(placed.error()));
        done(std::nullopt);
    } else {
        presentAlert(textKey("lab.import_success"),
                     fillPlaceholder(text(textKey("lab.import_success_msg")), import.entry.name));
        done(import.entry.id);
    }
    // After a download, done has already cleared the flag and this call changes nothing; for a
    // picked file, this is where the card becomes free. Imports refused in importNamed never get
    // here, so importEnded follows only copies that were started.
    setImporting(card, false);
    emit importEnded();
}

void Laboratory::startDownload(LabModelType card, const QUrl &url, const QString &name)
{
    LabDownload &download = card == LabModelType::whisper ? m_whisperDownload : m_correctionDownload;
    // A busy card ignores the request without an alert, whether it is downloading or still
    // copying.
    if (isBusy(card))
        return;
    download.start(url, name, [this, card, name, url](Result<QString> file) { finishDownload(card, file, name, url); });
}

// The model is named after the file the address asks for, or the name the user typed for it.
void Laboratory::finishDownload(LabModelType card, const Result<QString> &file, const QString &typedName,
                                const QUrl &url)
{
    // A cancelled download arrives here too, with its cancellation as the error.
    if (!file) {
        log(QStringLiteral("download failed: %1").arg(file.error().logText()));
        presentAlert(textKey("lab.download_failed"), describe(file.error()));
        return;
    }
    const QString path = file.value();
    // A download is a single file and an MLX model is a folder, so the correction card takes only
    // GGUF this way.
    const ImportKind kind = card == LabModelType::whisper ? ImportKind::whisper : ImportKind::gguf;
    // The busy flag bridges the gap between the transfer's end and the copy's start.
    setImporting(card, true);
    // The typed name wins for display, the requested file for the id. For an address ending in
    // "small.en.bin" and the typed name "Mine", the model is called "Mine" and its id is made from
    // "small.en". An address that names no file leaves the typed name for both.
    const QString requested = requestedName(url);
    const QString name = typedName.isEmpty() ? requested : typedName;
    const QString idSource = requested.isEmpty() ? typedName : requested;
    // Runs on every way out of importNamed, success included: the model has been copied by then,
    // so the downloaded file is no longer needed. Clearing the flag here matters when the format
    // is refused, since finishImport does not run then. The page is told last, when the card is
    // already free.
    const auto ended = [this, card, path](std::optional<QString>) {
        QFile::remove(path);
        setImporting(card, false);
        if (m_page)
            m_page->downloadEnded(card);
    };
    importNamed(kind, path, name, idSource, ended);
}

void Laboratory::activate(LabModelType card, const QString &id)
{
    const std::optional<LabModelEntry> entry = list(card).entry(id);
    // An id no longer on the card is ignored and the settings stay as they are.
    if (!entry)
        return;
    const QString activationId = QLatin1String(kLabPrefix) + id;
    if (card == LabModelType::whisper) {
        m_settings.setLocalWhisperModel(activationId);
        m_settings.setProvider(ASRProviderType::whisperLocal);
        return;
    }
    // The same test as the list's CanRunRole, repeated here so that an MLX model cannot be put in
    // force where MLX is unavailable.
    if (isMlx(*entry) && !m_mlxAvailable) {
        log(QStringLiteral("%1 is an MLX model; MLX cannot run here, so it stays off").arg(activationId));
        return;
    }
    m_settings.setCorrectionModelId(activationId);
    // The backend has to follow the model's format, as each runs only its own kind.
    m_settings.setCorrectionBackend(isMlx(*entry) ? CorrectionBackend::appleMlx : CorrectionBackend::llamaCpp);
}

void Laboratory::deactivate(LabModelType card)
{
    // No Apple recogniser exists here: turning a custom Whisper model off falls back to the
    // settings' default engine, so dictation keeps working.
    if (card == LabModelType::whisper) {
        m_settings.setLocalWhisperModel({});
        m_settings.setProvider(ASRProviderType::senseVoice);
    } else {
        m_settings.setCorrectionModelId({});
        m_settings.setCorrectionBackend(CorrectionBackend::disabled);
    }
}

void Laboratory::remove(LabModelType card, const QString &id)
{
    // The path comes from the entry, so the files are removed while the entry still exists. A
    // failed removal is only logged, and the entry goes regardless.
    if (const std::optional<LabModelEntry> entry = list(card).entry(id)) {
        const Result<QString> path = storedPath(*entry);
        if (path && !removeModelPath(path.value()))
            log(QStringLiteral("could not remove %1").arg(path.value()));
    }
    // A copy to edit, because entries() gives read-only access to the list's own data.
    QList<LabModelEntry> entries = list(card).entries();
    entries.removeIf([&id](const LabModelEntry &entry) { return entry.id == id; });
    save(card, entries);
    // The setting is cleared only if it names this very model; another one in force stays.
    const QString activationId = QLatin1String(kLabPrefix) + id;
    if (card == LabModelType::whisper && m_settings.localWhisperModel() == activationId)
        m_settings.setLocalWhisperModel({});
    if (card == LabModelType::correction && m_settings.correctionModelId() == activationId)
        m_settings.setCorrectionModelId({});
}

void Laboratory::reset()
{
    // The prefix tells the lab's models from others, so a selection made elsewhere survives the
    // reset. Stored entries and model files are kept; the lists are merely read again.
    if (m_settings.localWhisperModel().startsWith(QLatin1String(kLabPrefix)))
        deactivate(LabModelType::whisper);
    if (m_settings.correctionModelId().startsWith(QLatin1String(kLabPrefix)))
        deactivate(LabModelType::correction);
    m_settings.setStructuredOutputEnabled(false);
    m_settings.setStructuredOutputUseCustom(false);
    reloadLists();
}

void Laboratory::presentAlert(const QString &titleKey, const QString &message)
{
    // The title comes as a key and is translated here, while the message must already be finished
    // text.
    const QString title = text(titleKey);
    if (m_page)
        m_page->presentAlert(title, message);
    else
        log(QStringLiteral("%1: %2").arg(title, message));
}

QString Laboratory::text(const QString &key) const
{
    // The language is looked up on every call, so a change applies from the next text on.
    return localizedText(key, resolvedLocale(m_settings.interfaceLanguage()));
}

LabModelList &Laboratory::list(LabModelType card)
{
    return card == LabModelType::whisper ? m_whisperModels : m_correctionModels;
}

void Laboratory::save(LabModelType card, const QList<LabModelEntry> &entries)
{
    if (card == LabModelType::whisper)
        saveLabWhisperModels(m_defaults, entries);
    else
        saveLabCorrectionModels(m_defaults, entries);
    // Store and list are written together, so the card shows what the next start will load.
    // setEntries also tests the files again, which is why finishImport has to retest after its
    // move.
    list(card).setEntries(entries);
}

void Laboratory::setImporting(LabModelType card, bool importing)
{
    bool &flag = card == LabModelType::whisper ? m_importingWhisper : m_importingCorrection;
    // A download's import sets the flag twice, in finishDownload and in copyInBackground; this
    // check keeps the repeat from emitting busyChanged again.
    if (flag == importing)
        return;
    flag = importing;
    emit busyChanged();
}

}  // namespace parlendo
