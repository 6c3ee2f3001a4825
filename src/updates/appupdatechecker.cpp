/*
 * Asks the update server for a newer release, downloads and installs it, and publishes each step
 * through properties and a phase. An accepted check answer fills the version, notes and address;
 * downloadUpdate then fetches the signature and after it the archive, and a worker thread runs
 * prepareUpdate on both. The unpacked tree puts the phase at downloaded, the only phase from which
 * installUpdate starts the swap script and schedules the exit. A generation counter ties these
 * steps together: starting, failing or cancelling a download raises it, and callbacks or worker
 * results holding an older number are dropped. Apart from the worker's job, the code runs on the
 * GUI thread.
 */
#include "updates/appupdatechecker.h"

#include "core/log.h"
#include "core/paths.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"
#include "updates/checkupdateresponse.h"
#include "updates/inlinemarkdown.h"
#include "updates/selfinstall.h"
#include "updates/updateerror.h"
#include "updates/updatesignature.h"
#include "updates/whatsnewrelease.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace parlendo {

namespace {

namespace fs = std::filesystem;

constexpr int kCheckTimeoutMs = 10'000;
// An archive below this size is treated as an error text sent with status 200; see
// completeArchive.
constexpr qint64 kSmallestArchiveBytes = 1024;
constexpr char kLogTag[] = "[ParlendoAi][Update] ";

void logUpdate(const QString &text) { printLine(QString::fromLatin1(kLogTag) + text); }

bool isWebAddress(const QUrl &url)
{
    // The host test refuses web addresses that name no server, and the scheme test keeps file and
    // custom schemes from reaching the desktop's URL handler.
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
           && !url.host().isEmpty();
}

void removeQuietly(const QString &path)
{
    // The path may be empty: m_part has no file name until the first archive transfer, and
    // m_download has no archive path until the first download.
    if (!path.isEmpty())
        QFile::remove(path);
}

// Links are removed as links: remove_all never follows one.
void removeTree(const QString &path)
{
    // The error_code overload keeps a failed removal from throwing. Cleaning up is best effort,
    // and the caller carries on either way.
    std::error_code ignored;
    if (!path.isEmpty())
        fs::remove_all(path.toStdString(), ignored);
}

// The signature guards the content; https guards which release is asked for and what the user
// waits on. Plain http only to this machine, and only where the options allow it.
bool isSecureDownloadAddress(const QUrl &url, bool allowLoopbackHttp)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    // QHostAddress parses literal IP addresses and looks up no names, so "localhost" gives a null
    // address and is refused even with allowLoopbackHttp set.
    const QHostAddress host(url.host());
    return allowLoopbackHttp && url.scheme() == QLatin1String("http") && !host.isNull() && host.isLoopback();
}

// Cut at a character boundary, never inside a surrogate pair.
QString cappedReleaseNotes(const QString &notes)
{
    if (notes.size() <= AppUpdateChecker::kMaxReleaseNotesChars)
        return notes;
    // With the limit at 20000, end starts there and the last kept character is at index 19999. If
    // that is the first half of a surrogate pair, end drops to 19999. The ellipsis comes on top,
    // so the result has at most 20001 characters.
    qsizetype end = AppUpdateChecker::kMaxReleaseNotesChars;
    if (notes.at(end - 1).isHighSurrogate())
        --end;
    return notes.left(end) + QChar(0x2026);
}

// A transfer Qt ended for its time-out reads "Operation canceled", as if the user had cancelled.
QString transferErrorText(const QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("请求超时");
    return reply->errorString();
}

// The time-out is Qt's transfer time-out, which runs out when no data moves, not when the whole
// transfer takes long. The limit on the total time is the deadline task set in downloadUpdate.
QNetworkRequest transferRequest(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Without this header Qt asks for compressed answers and unpacks them itself. The bytes
    // counted in onTransferData could then differ from the announced Content-Length, which
    // completeArchive compares.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

}  // namespace

// Leaves exitProcess empty. Until the caller sets it, installArguments refuses to install.
AppUpdateChecker::Options AppUpdateChecker::buildOptions()
{
    Options options;
    options.baseUrl = QStringLiteral(PARLENDO_UPDATE_BASE_URL);
    options.publicKey = QByteArray::fromBase64(QByteArrayLiteral(PARLENDO_UPDATE_PUBLIC_KEY));
    options.currentVersion = QStringLiteral(PARLENDO_APP_VERSION);
    options.updatesDir = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("updates"));
    return options;
}

AppUpdateChecker::AppUpdateChecker(QNetworkAccessManager &network, Scheduler &scheduler, ASRSettings &settings,
                                   Options options, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_scheduler(scheduler),
      m_settings(settings),
      m_options(std::move(options))
{
    // Runs last, when all members are set up. Nothing can be connected to phaseChanged yet, so
    // views learn of a refused install by reading the phase when they bind.
    takeRefusedInstall();
}

// Removing the marker file is also the test for it: remove succeeds only if the file was there, so
// a refused install is reported at one start and not again at the next. The empty check matters
// because QDir takes an empty path as the current directory.
void AppUpdateChecker::takeRefusedInstall()
{
    if (m_options.updatesDir.isEmpty() || !QFile::remove(refusedInstallPath()))
        return;
    logUpdate(QStringLiteral("安装失败: 无法一步交换，未安装新版本"));
    setPhase(AppUpdatePhase::failed(localized(textKey("update.self_update_unavailable"))));
}

QString AppUpdateChecker::refusedInstallPath() const
{
    return QDir(m_options.updatesDir).filePath(QString::fromLatin1(SelfInstall::kRefusedName));
}

// The order matters. Raising the generation first makes the running job's cancelled() return true,
// so the wait at the end is shorter. The workers must have ended before the members go, because
// their closure uses this object to queue its result and a QThread must not be destroyed while it
// runs.
AppUpdateChecker::~AppUpdateChecker()
{
    bumpGeneration();
    stopTransfer();
    // The check's reply is only disconnected, not aborted; its handlers capture this object and
    // must not run once it is gone.
    if (m_checkReply)
        m_checkReply->disconnect(this);
    for (const std::unique_ptr<QThread> &worker : m_workers)
        worker->wait();
}

// --- properties ---------------------------------------------------------------------------------

void AppUpdateChecker::setShowUpdateSheet(bool value)
{
    if (m_showUpdateSheet == value)
        return;
    m_showUpdateSheet = value;
    emit showUpdateSheetChanged();
}

// Emits only on a real change, so repeated equal progress values cause no signal. The member is
// set before the signal, so observers read the new phase.
void AppUpdateChecker::setPhase(AppUpdatePhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

void AppUpdateChecker::setIsChecking(bool value)
{
    if (m_isChecking == value)
        return;
    m_isChecking = value;
    emit isCheckingChanged();
}

// --- the check ----------------------------------------------------------------------------------

QString AppUpdateChecker::platform() { return QStringLiteral("linux-") + QSysInfo::buildCpuArchitecture(); }

QString AppUpdateChecker::updateChannel() const
{
    if (m_settings.developerMode())
        return QStringLiteral("dev");
    return m_settings.receiveBetaUpdates() ? QStringLiteral("beta") : QStringLiteral("stable");
}

QString AppUpdateChecker::updateLocale() const { return rawValue(resolvedLocale(m_settings.interfaceLanguage())); }

QString AppUpdateChecker::checkAddress() const
{
    // The pieces are joined as they stand. checkForUpdates parses the result in strict mode, so a
    // piece with characters not allowed in a URL ends the check instead of being silently
    // repaired.
    return m_options.baseUrl + QStringLiteral("/api/app/check-update?current_version=") + m_options.currentVersion
           + QStringLiteral("&platform=") + platform() + QStringLiteral("&channel=") + updateChannel()
           + QStringLiteral("&locale=") + updateLocale();
}

void AppUpdateChecker::checkForUpdates()
{
    // One check at a time: m_checkReply and m_checkBody hold the state of a single request. The
    // flag stays up until the task posted by endCheck runs, so a call made before then is ignored
    // too.
    if (m_isChecking || m_options.baseUrl.isEmpty())
        return;
    setIsChecking(true);
    const QUrl url(checkAddress(), QUrl::StrictMode);
    if (!url.isValid()) {
        endCheck();
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kCheckTimeoutMs);
    m_checkBody.clear();
    m_checkReply = m_network.get(request);
    // The handlers capture the reply they belong to instead of reading m_checkReply, which a later
    // check overwrites.
    QNetworkReply *reply = m_checkReply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onCheckData(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onCheckFinished(reply); });
}

void AppUpdateChecker::onCheckData(QNetworkReply *reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : 0;
    // Read before the status is looked at, so the bytes of a redirect's body are taken out of the
    // reply and dropped.
    const QByteArray chunk = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 404 or a 204 stops the check here without a log line. A 302 only returns, which leaves the
    // reply running so that Qt can go on to the redirect's target.
    if (status != 200) {
        // What another status carries is never read; a redirect's body is Qt's to skip.
        if (status < 300 || status >= 400)
            stopCheck(reply);
        return;
    }
    m_checkBody += chunk;
    // Both sizes count: an announced length of 5 MB is refused at the first chunk, while an answer
    // without a length is refused once the collected bytes pass 1048576. Exactly that many bytes
    // are still accepted.
    if (m_checkBody.size() <= kMaxCheckAnswerBytes && announced <= kMaxCheckAnswerBytes)
        return;
    // A hostile or broken server must not make the app hold an answer of any size.
    stopCheck(reply);
    printLine(QStringLiteral("[ParlendoAi] 检查更新失败: 应答超过 %1 字节").arg(kMaxCheckAnswerBytes));
}

void AppUpdateChecker::stopCheck(QNetworkReply *reply)
{
    // Disconnect before abort, because abort emits finished at once. onCheckFinished would
    // otherwise run inside this call and end the check a second time.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_checkBody.clear();
    endCheck();
}

void AppUpdateChecker::onCheckFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Bytes that no readyRead announced are still in the reply, so they are added here. That is
    // also why the size is tested once more below.
    const QByteArray body = m_checkBody + reply->readAll();
    m_checkBody.clear();
    // QtNetwork reports 4xx and 5xx as errors too: the status decides first, and any answer other
    // than 200 is silent. Only a transfer that got no answer at all is logged.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        printLine(QStringLiteral("[ParlendoAi] 检查更新失败: ") + transferErrorText(reply));
    } else if (status.toInt() == 200) {
        // Status 200 only says the answer began well. A connection that broke off during the body
        // shows up as an error here, and the partial body is not decoded.
        if (reply->error() != QNetworkReply::NoError) {
            printLine(QStringLiteral("[ParlendoAi] 检查更新失败: ") + transferErrorText(reply));
        } else if (body.size() > kMaxCheckAnswerBytes) {
            printLine(QStringLiteral("[ParlendoAi] 检查更新失败: 应答超过 %1 字节").arg(kMaxCheckAnswerBytes));
        } else if (Result<CheckUpdateResponse> response = decodeCheckUpdateResponse(body); !response) {
            printLine(QStringLiteral("[ParlendoAi] 检查更新失败: ") + response.error().detail);
        } else {
            applyCheckResponse(*response);
        }
    }
    endCheck();
}

// Observers see the applied values before the flag falls.
void AppUpdateChecker::endCheck()
{
    // Posted through m_guard, so the task does nothing harmful if this object is destroyed before
    // the scheduler runs it.
    m_scheduler.post(m_guard.guarded([this] { setIsChecking(false); }));
}

void AppUpdateChecker::applyCheckResponse(const CheckUpdateResponse &response)
{
    // Sets a field and emits its signal only if the value differs, so a repeated check with the
    // same answer does not disturb the views.
    auto assign = [this](auto &field, const auto &value, void (AppUpdateChecker::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    };
    // A compromised server must not roll users back to a release with known faults: a "latest"
    // that is not newer than this build offers nothing, whatever the flags say.
    if (response.latest && !WhatsNewRelease::isNewerVersion(response.latest->version, m_options.currentVersion)) {
        // The log line is written only if the server really offered something. With 2.1.0
        // installed, a latest of 2.1.0 and both flags false is the ordinary up-to-date answer and
        // stays silent.
        if (response.updateAvailable || response.isForceUpdate)
            logUpdate(QStringLiteral("拒绝版本 %1: 不比当前版本 %2 新")
                          .arg(response.latest->version, m_options.currentVersion));
        assign(m_updateAvailable, false, &AppUpdateChecker::updateAvailableChanged);
        assign(m_isForceUpdate, false, &AppUpdateChecker::isForceUpdateChanged);
        // Version, notes and address keep the values of the last accepted answer; only the two
        // flags are lowered.
        return;
    }
    assign(m_updateAvailable, response.updateAvailable, &AppUpdateChecker::updateAvailableChanged);
    assign(m_isForceUpdate, response.isForceUpdate, &AppUpdateChecker::isForceUpdateChanged);
    if (!response.latest)
        return;
    assign(m_latestVersion, response.latest->version, &AppUpdateChecker::latestVersionChanged);
    // Capped before it is compared and stored, so m_releaseNotes holds the cut text and an
    // unchanged long text still compares equal at the next check.
    const QString notes = cappedReleaseNotes(response.latest->releaseNotes);
    // The rich text has no signal of its own. It must be renewed before releaseNotesChanged goes
    // out, or a view reading it in that handler would show the previous release's notes.
    if (notes != m_releaseNotes)
        m_releaseNotesHtml = inlineMarkdownToHtml(notes);  // once per release, for every view
    assign(m_releaseNotes, notes, &AppUpdateChecker::releaseNotesChanged);
    assign(m_downloadURL, resolveDownloadURL(response.latest->downloadURL), &AppUpdateChecker::downloadURLChanged);
}

// Returns an empty URL for an address that cannot be used, which downloadUpdate then reports as
// invalid. Text that starts with "http" is taken as complete. Anything else is joined to baseUrl
// with one slash added where it lacks one, so "files/a.zip" and "/files/a.zip" give the same
// address.
QUrl AppUpdateChecker::resolveDownloadURL(const QString &text) const
{
    QString address = text;
    if (!text.startsWith(QLatin1String("http")))
        address = m_options.baseUrl + (text.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + text;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    if (!isSecureDownloadAddress(url, m_options.allowLoopbackHttp)) {
        logUpdate(QStringLiteral("拒绝非 https 下载地址: ") + url.toString());
        return {};
    }
    return url;
}

void AppUpdateChecker::openDownloadPage() { openWebAddress(m_downloadURL); }

void AppUpdateChecker::openWebAddress(const QUrl &url)
{
    if (!isWebAddress(url))
        return;
    if (m_options.openUrl)
        m_options.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

// --- the download -------------------------------------------------------------------------------

QString AppUpdateChecker::localized(const char *key) const
{
    return localizedText(QString::fromLatin1(key), resolvedLocale(m_settings.interfaceLanguage()));
}

// Tells whether this copy can replace itself, and where. The tests run in order: key length,
// install prefix, then a trial swap in the prefix's parent folder, where the new tree will be
// unpacked. It is called before the download and again before the install, since the folders can
// change in between.
Result<UpdateTree::InstallPrefix> AppUpdateChecker::selfUpdateTarget() const
{
    if (m_options.publicKey.size() != UpdateSignature::kPublicKeyBytes)
        return Error::make(QStringLiteral("selfUpdateUnavailable"), QStringLiteral("no public key is built in"));
    Result<UpdateTree::InstallPrefix> prefix = UpdateTree::qualifyInstallPrefix(m_options.executablePath);
    if (!prefix)
        return prefix;
    const ExchangeMode::Exchange exchange =
        m_options.exchangePaths ? m_options.exchangePaths : ExchangeMode::Exchange(ExchangeMode::exchangePaths);
    if (Result<void> probed = ExchangeMode::probe(prefix->parent, exchange); !probed)
        return Error::make(QStringLiteral("selfUpdateUnavailable"),
                           QStringLiteral("no one-step swap beside the installed tree: ") + probed.error().detail);
    return prefix;
}

// m_generation serves the GUI thread. The atomic copy is what a worker polls, and it is shared so
// that a job's closure holds it independently of this object.
void AppUpdateChecker::bumpGeneration() { m_liveGeneration->store(++m_generation); }

void AppUpdateChecker::downloadUpdate()
{
    if (!m_downloadURL.isValid()) {
        setPhase(AppUpdatePhase::failed(QStringLiteral("下载地址无效")));
        return;
    }
    // The phase stays at downloading while the worker verifies and unpacks, so this also turns
    // away a second call made during the preparation.
    if (m_phase.is(AppUpdatePhase::Kind::downloading))
        return;
    Result<UpdateTree::InstallPrefix> prefix = selfUpdateTarget();
    if (!prefix) {
        logUpdate(QStringLiteral("无法自动更新: ") + prefix.error().detail);
        setPhase(AppUpdatePhase::failed(localized(textKey("update.self_update_unavailable"))));
        return;
    }
    // From here on, results of an earlier download are stale. stopTransfer then clears its reply,
    // deadline and partial file before the same members are used again.
    bumpGeneration();
    stopTransfer();
    setPhase(AppUpdatePhase::downloading(0));
    if (!prepareUpdatesDir()) {
        failDownload(UpdateError::download(QStringLiteral("保存文件失败: ") + m_options.updatesDir));
        return;
    }
    removeEarlierDownloads(prefix->parent);
    // The version comes from the server's answer, so it passes through fileNameSafeVersion before
    // it becomes part of a path.
    const QString stem = QStringLiteral("Parlendo-update-") + UpdateTree::fileNameSafeVersion(m_latestVersion);
    m_download = Download{};
    // A copy, because a check that finishes during the download may change m_latestVersion, while
    // the archive must be judged against the version it was started for.
    m_download.version = m_latestVersion;
    m_download.prefix = *prefix;
    m_download.archivePath = QDir(m_options.updatesDir).filePath(stem + QStringLiteral(".zip"));
    m_download.signaturePath = m_download.archivePath + QStringLiteral(".sig");
    logUpdate(QStringLiteral("开始下载: ") + m_downloadURL.toString());
    logUpdate(QStringLiteral("保存到: ") + m_download.archivePath);

    const quint64 generation = m_generation;
    // One deadline covers both the signature and the archive. It catches what the stall time-out
    // cannot: a server sending a few bytes every second never stalls, yet is cut off after 300
    // seconds. Testing m_transfer keeps it from ending a preparation that has already begun.
    m_deadline = m_scheduler.postAfter(kDownloadDeadline, m_guard.guarded([this, generation] {
        if (generation == m_generation && m_transfer)
            failDownload(Error::make(QString::fromLatin1(UpdateError::kDownload), QStringLiteral("下载超时"),
                                     localized(textKey("update.download_timed_out"))));
    }));
    QUrl signatureUrl = m_downloadURL;
    // Only the path gets the suffix, so a query stays behind it: "/a.zip?k=1" becomes
    // "/a.zip.sig?k=1". Taking the path encoded and setting it in strict mode keeps existing
    // percent escapes from being encoded twice.
    signatureUrl.setPath(m_downloadURL.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::StrictMode);
    // The signature goes first because it is small: if it is absent or malformed, the download
    // fails before the large archive is requested.
    startTransfer(Stage::signature, signatureUrl);
}

bool AppUpdateChecker::prepareUpdatesDir()
{
    // The cache folder may be shared with nobody: the archive waits there between download and
    // verification.
    if (m_options.updatesDir.isEmpty() || !QDir().mkpath(m_options.updatesDir))
        return false;
    // mkpath also succeeds for a folder that already exists, so the mode is set on each call and
    // not just at creation. If the mode cannot be set, the caller gives up.
    return ::chmod(m_options.updatesDir.toLocal8Bit().constData(), 0700) == 0;
}

void AppUpdateChecker::removeEarlierDownloads(const QString &unpackParent)
{
    QDir updates(m_options.updatesDir);
    // The pattern covers finished archives as well as ".part" files of a run that ended early.
    // QDir::System adds entries such as dangling links, which a plain file listing leaves out.
    for (const QString &name : updates.entryList({QStringLiteral("Parlendo-update-*")}, QDir::Files | QDir::System))
        updates.remove(name);
    QDir parent(unpackParent);
    // Links that carry the prefix are skipped, so only real folders are candidates for removal.
    const QStringList earlier = parent.entryList({QString::fromLatin1(UpdateTree::kUnpackPrefix) + QLatin1Char('*')},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &name : earlier) {
        // The install under way holds the tree it would roll back to.
        if (!InstallRecovery::isUnderWay(parent.filePath(name)))
            removeTree(parent.filePath(name));
    }
    // An update that was unpacked earlier but never installed is cleared away with the rest, so
    // its path must not be kept.
    m_unpackFolder.clear();
}

void AppUpdateChecker::startTransfer(Stage stage, const QUrl &url)
{
    // The target file is opened before the request goes out, so a folder that cannot be written to
    // costs no transfer. The name keeps ".part" until completeArchive has checked the length.
    if (stage == Stage::archive) {
        m_part.setFileName(m_download.archivePath + QStringLiteral(".part"));
        if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failDownload(UpdateError::download(QStringLiteral("保存文件失败: ") + m_part.errorString()));
            return;
        }
    }
    m_transfer = m_network.get(transferRequest(url, int(m_options.stallTimeout.count())));
    QNetworkReply *reply = m_transfer;
    // With a bounded buffer Qt stops reading from the network until the data is taken, so memory
    // use stays bounded when the disk is slow.
    reply->setReadBufferSize(kReadBufferSize);
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::readyRead, this, [this, stage] { onTransferData(stage); });
    connect(reply, &QNetworkReply::finished, this,
            [this, stage, generation] { onTransferFinished(stage, generation); });
}

// Each failDownload here aborts and releases the reply and clears m_transfer, so the method must
// return right after it.
void AppUpdateChecker::onTransferData(Stage stage)
{
    QNetworkReply *reply = m_transfer;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Drained whatever the status is: in a bounded buffer, unread bytes of an error page would
    // hold up the transfer, and its end is what reports the status.
    const QByteArray chunk = reply->readAll();
    if (status != 200)
        return;  // an error page is never kept; the end of the transfer reports the status
    if (stage == Stage::signature) {
        m_download.signatureBody += chunk;
        if (m_download.signatureBody.size() > UpdateSignature::kMaxSignatureFileBytes)
            failDownload(
                UpdateError::signatureInvalid(QStringLiteral("签名验证失败: the signature file is too large")));
        return;
    }
    // The length is taken with the first body bytes. It stays -1 if the server announces none, and
    // completeArchive then skips the length comparison.
    if (m_download.received == 0) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        m_download.total = length.isValid() ? length.toLongLong() : -1;
    }
    m_download.received += chunk.size();
    // Tested before writing, so the bytes that pass the limit never reach the disk. An announced
    // length above the limit ends the download at the first chunk, before anything is stored.
    if (m_download.received > m_options.maxArchiveBytes || m_download.total > m_options.maxArchiveBytes) {
        failDownload(UpdateError::download(QStringLiteral("更新文件过大")));
        return;
    }
    if (m_part.write(chunk) != chunk.size()) {
        failDownload(UpdateError::download(QStringLiteral("保存文件失败: ") + m_part.errorString()));
        return;
    }
    reportProgress();
}

void AppUpdateChecker::reportProgress()
{
    const qint64 written = m_download.received;
    const qint64 expected = m_download.total;
    // The lower bound of 1 keeps a length of 0 or -1 from being used as a divisor. For 5000 of
    // 20000 bytes the progress is 0.25, and min caps it at 1 if more arrives than was announced.
    const double divisor = expected > 1 ? double(expected) : 1.0;
    const double progress = std::min(1.0, double(written) / divisor);
    setPhase(AppUpdatePhase::downloading(progress));
    const int percent = int(progress * 100);
    if (percent % 10 == 0)
        logUpdate(QStringLiteral("下载进度: %1% (%2/%3)").arg(percent).arg(written).arg(expected));
}

void AppUpdateChecker::onTransferFinished(Stage stage, quint64 generation)
{
    QNetworkReply *reply = m_transfer;
    // A finished signal that belongs to a replaced or stopped download must not touch the state of
    // the current one.
    if (generation != m_generation || !reply)
        return;
    // Cleared before the result is judged, so that a failDownload below does not abort a reply
    // that has already ended. The local pointer stays usable because deleteLater waits for the
    // event loop.
    m_transfer = nullptr;
    reply->deleteLater();
    Result<void> done = stage == Stage::signature ? completeSignature(reply) : completeArchive(reply);
    if (!done) {
        failDownload(done.error());
        return;
    }
    if (stage == Stage::signature) {
        startTransfer(Stage::archive, m_downloadURL);
        return;
    }
    // The deadline measures network time only; unpacking a large archive may take as long as it
    // needs.
    m_scheduler.cancel(m_deadline);
    logUpdate(QStringLiteral("下载完成: ") + m_download.archivePath);
    startPreparation();
}

namespace {

// The status first: QtNetwork reports 4xx and 5xx as errors too. `timedOut` is the user's text for
// a transfer that stalled.
Result<void> checkAnswer(QNetworkReply *reply, const QString &timedOut)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return UpdateError::download(QStringLiteral("服务器返回 HTTP ") + QString::number(status.toInt()));
    // stopTransfer disconnects a reply before aborting it, so a cancelled reply that arrives here
    // was ended by Qt's time-out, not by the user.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return Error::make(QString::fromLatin1(UpdateError::kDownload), transferErrorText(reply), timedOut);
    if (reply->error() != QNetworkReply::NoError)
        return UpdateError::download(reply->errorString());
    // A transfer can end without an error and still carry no HTTP status. Such an answer is not
    // accepted as a download.
    if (!status.isValid())
        return UpdateError::download(QStringLiteral("服务器应答无效"));
    return {};
}

}  // namespace

Result<void> AppUpdateChecker::completeSignature(QNetworkReply *reply)
{
    if (Result<void> answer = checkAnswer(reply, localized(textKey("update.download_timed_out"))); !answer)
        return answer;
    // This only decodes the file's format. The signature is kept for startPreparation, which hands
    // it to prepareUpdate together with the public key.
    Result<QByteArray> signature = UpdateSignature::decodeSignatureFile(m_download.signatureBody);
    if (!signature)
        return signature.error();
    m_download.signature = *signature;
    return {};
}

Result<void> AppUpdateChecker::completeArchive(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        logUpdate(QStringLiteral("HTTP %1, Content-Type: %2, Size: %3")
                      .arg(status.toInt())
                      .arg(reply->hasRawHeader("Content-Type") ? QString::fromUtf8(reply->rawHeader("Content-Type"))
                                                               : QStringLiteral("nil"),
                           reply->hasRawHeader("Content-Length") ? QString::fromUtf8(reply->rawHeader("Content-Length"))
                                                                 : QStringLiteral("nil")));
    }
    if (Result<void> answer = checkAnswer(reply, localized(textKey("update.download_timed_out"))); !answer)
        return answer;
    // QFile buffers its writes, so a full disk may show only now. close reports no failure, hence
    // the explicit flush before it.
    if (!m_part.flush())
        return UpdateError::download(QStringLiteral("保存文件失败: ") + m_part.errorString());
    m_part.close();
    const qint64 size = m_download.received;
    logUpdate(QStringLiteral("文件大小: %1 bytes").arg(size));
    // For example, 5000 bytes received of 8000 announced is reported as incomplete. A total of -1
    // means no length was announced, so there is nothing to compare.
    if (m_download.total >= 0 && size != m_download.total)
        return UpdateError::download(QStringLiteral("下载不完整 (%1/%2 bytes)").arg(size).arg(m_download.total));
    if (size < kSmallestArchiveBytes) {
        QFile small(m_part.fileName());
        const QString text = small.open(QIODevice::ReadOnly) ? QString::fromUtf8(small.readAll()) : QString();
        // The first 200 characters of the small file go into the error, since a server's
        // plain-text message is the likeliest content at this size.
        return UpdateError::download(QStringLiteral("下载内容异常 (%1 bytes): %2").arg(size).arg(text.left(200)));
    }
    std::error_code error;
    // Within one folder the rename is a single step, so the archive's final name never stands for
    // a half-written file.
    fs::rename(m_part.fileName().toStdString(), m_download.archivePath.toStdString(), error);
    if (error)
        return UpdateError::download(QStringLiteral("保存文件失败: ") + QString::fromStdString(error.message()));
    return {};
}

// May be called when nothing is running; each part tests its own state. m_transfer is cleared and
// the reply disconnected before abort, because abort emits finished at once and would otherwise
// lead back into onTransferFinished during the clean-up.
void AppUpdateChecker::stopTransfer()
{
    if (m_transfer) {
        QNetworkReply *reply = m_transfer;
        m_transfer = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_deadline) {
        m_scheduler.cancel(m_deadline);
        m_deadline = 0;
    }
    if (m_part.isOpen())
        m_part.close();
    removeQuietly(m_part.fileName());
}

// The single way out for a failure up to the end of the transfer. It raises the generation first,
// then removes both the partial file and an archive already renamed to its final name, and only
// then publishes the failure.
void AppUpdateChecker::failDownload(const Error &error)
{
    bumpGeneration();
    stopTransfer();
    removeQuietly(m_download.archivePath);
    setPhase(AppUpdatePhase::failed(error.message));
    logUpdate(QStringLiteral("下载失败: ") + error.logText());
}

// Copies all the worker needs into the job, so the thread reads no members of this object; the one
// exception in the other direction is the queued call that brings the result back.
void AppUpdateChecker::startPreparation()
{
    reapWorkers();
    UpdatePreparation job;
    job.archivePath = m_download.archivePath;
    job.signature = m_download.signature;
    job.publicKey = m_options.publicKey;
    job.unpackParent = m_download.prefix.parent;
    job.expectedVersion = m_download.version;
    job.limits = m_options.unpackLimits;
    job.installPath = m_download.prefix.path;
    job.log = logUpdate;
    const quint64 generation = m_generation;
    // Polled from the worker's side. It holds the shared counter and the number of this download,
    // so any later bumpGeneration turns it true.
    job.cancelled = [live = m_liveGeneration, generation] { return live->load() != generation; };
    QThread *worker = QThread::create([this, job = std::move(job), generation] {
        Result<PreparedUpdate> result = prepareUpdate(job);
        // The queued call moves the result to the GUI thread, where onPrepared can compare
        // generations and change the phase without locks.
        QMetaObject::invokeMethod(
            this, [this, generation, result] { onPrepared(generation, result); }, Qt::QueuedConnection);
    });
    m_workers.emplace_back(worker);
    worker->start();
}

void AppUpdateChecker::reapWorkers()
{
    // Finished threads are released only when the next job starts or this object is destroyed.
    // Running ones, such as a cancelled job that has not yet stopped, must stay in the list.
    std::erase_if(m_workers, [](const std::unique_ptr<QThread> &worker) { return worker->isFinished(); });
}

void AppUpdateChecker::onPrepared(quint64 generation, const Result<PreparedUpdate> &result)
{
    // Its destructor emits the signal on every return path, after the phase and the files have
    // been settled.
    struct EndSignal {
        AppUpdateChecker *checker;
        ~EndSignal() { emit checker->preparationEnded(); }
    } endSignal{this};
    if (generation != m_generation) {
        // A cancel came after the work ended: what it left must not come back as ready.
        if (result)
            removeTree(result->unpackFolder);
        // The archive is deliberately left alone on this path: m_download may already describe a
        // newer download, whose file would be deleted.
        return;
    }
    removeQuietly(m_download.archivePath);
    if (!result) {
        bumpGeneration();
        setPhase(AppUpdatePhase::failed(result.error().message));
        logUpdate(QStringLiteral("解压失败: ") + result.error().logText());
        return;
    }
    // Set before the phase, so that a handler of phaseChanged already finds the folder that goes
    // with downloaded.
    m_unpackFolder = result->unpackFolder;
    setPhase(AppUpdatePhase::downloaded(result->appPath));
}

void AppUpdateChecker::cancelUpdateDownload()
{
    bumpGeneration();
    stopTransfer();
    removeQuietly(m_download.archivePath);
    // The phase is read before it is reset below. Only an update waiting to be installed has its
    // tree removed; in the installing phase the script already works with that tree.
    if (m_phase.is(AppUpdatePhase::Kind::downloaded)) {
        removeTree(m_unpackFolder);
        m_unpackFolder.clear();
    }
    setPhase(AppUpdatePhase::idle());
}

// --- the install --------------------------------------------------------------------------------

namespace {

bool isRealDirectory(const QString &path)
{
    // lstat does not follow links, so a link put in place of the unpacked folder does not pass as
    // a directory.
    struct stat info;
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

dev_t deviceOf(const QString &path)
{
    struct stat info;
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

}  // namespace

// Repeats the conditions for an install, since any amount of time may have passed since the
// download, and writes the script only when they hold. Each failure comes back as an error that
// installUpdate shows, and the app keeps running.
Result<QStringList> AppUpdateChecker::installArguments()
{
    Result<UpdateTree::InstallPrefix> prefix = selfUpdateTarget();
    if (!prefix)
        return Error::make(QString::fromLatin1(UpdateError::kInstall), prefix.error().detail,
                           localized(textKey("update.self_update_unavailable")));
    const QString source = m_phase.appPath;
    const QString unpack = m_unpackFolder;
    // The added slash makes this a test for a real parent: with "/opt/new" as the folder,
    // "/opt/new/app" passes while "/opt/newer/app" does not.
    if (unpack.isEmpty() || !isRealDirectory(unpack) || !source.startsWith(unpack + QLatin1Char('/'))
        || !UpdateTree::isAppTree(source))
        return UpdateError::install(QStringLiteral("新版本已不在解压目录中"));
    // The two trees can trade places in one step only within one filesystem, so the new tree must
    // lie directly in the installed tree's parent and on the same device.
    if (QFileInfo(unpack).dir().canonicalPath() != prefix->parent || deviceOf(unpack) != deviceOf(prefix->path))
        return UpdateError::install(QStringLiteral("新版本与安装目录不在同一文件系统"));
    // Tested before the script is written and started, because after that point this process has
    // to end.
    if (!m_options.exitProcess)
        return UpdateError::install(QStringLiteral("无法退出当前进程"));
    const QString script = QDir(m_options.updatesDir).filePath(QString::fromLatin1(SelfInstall::kScriptName));
    if (!prepareUpdatesDir())
        return UpdateError::install(QStringLiteral("无法写入安装脚本: ") + m_options.updatesDir);
    if (Result<void> written = SelfInstall::writeScript(script); !written)
        return UpdateError::install(QStringLiteral("无法写入安装脚本: ") + written.error().detail);
    return SelfInstall::scriptArguments(script, QCoreApplication::applicationPid(), unpack, source, prefix->path,
                                        QDir(m_options.updatesDir).filePath(QString::fromLatin1(SelfInstall::kLogName)),
                                        refusedInstallPath());
}

void AppUpdateChecker::installUpdate()
{
    if (!m_phase.is(AppUpdatePhase::Kind::downloaded))
        return;
    Result<QStringList> arguments = installArguments();
    if (arguments) {
        logUpdate(QStringLiteral("新版本: ") + m_phase.appPath);
        // Index 4 relies on the order in which SelfInstall::scriptArguments builds its list; a
        // change there must be matched here.
        logUpdate(QStringLiteral("替换目标: ") + arguments->at(4));
        const QString bash = QStringLiteral("/bin/bash");
        const bool started = m_options.startDetached ? m_options.startDetached(bash, *arguments)
                                                     : QProcess::startDetached(bash, *arguments);
        // A failed start replaces the arguments with an error, so both kinds of failure go through
        // the one branch below.
        if (!started)
            arguments = UpdateError::install(QStringLiteral("无法启动安装脚本"));
    }
    if (!arguments) {
        setPhase(AppUpdatePhase::failed(arguments.error().message));
        logUpdate(QStringLiteral("安装失败: ") + arguments.error().logText());
        return;
    }
    setPhase(AppUpdatePhase::installing());
    // The delay gives the event loop half a second to show the installing phase. Unlike the other
    // scheduled tasks this one is not bound to m_guard, since the script is already running and
    // the process must end even if this object goes first.
    m_scheduler.postAfter(kExitDelay, m_options.exitProcess);
}

std::function<void()> makeUpdateExit(std::function<void()> beforeExit)
{
    return [beforeExit = std::move(beforeExit)] {
        if (beforeExit)
            beforeExit();
        // _exit skips the flushing that exit would do, so buffered log lines would be lost without
        // these calls. They come after beforeExit so that its own output is written too.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    };
}

}  // namespace parlendo
