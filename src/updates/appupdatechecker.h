#pragma once

#include "core/lifetimeguard.h"
#include "core/result.h"
#include "core/scheduler.h"
#include "updates/updatearchive.h"
#include "updates/updatephase.h"
#include "updates/updatepreparation.h"
#include "updates/updatetree.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

namespace parlendo {

class ASRSettings;

// The one object through which the app learns of a newer release, downloads it, verifies it and
// replaces itself. The app makes one instance at start-up; views bind to its properties and call
// its operations. GUI thread only; downloads use Qt's asynchronous network API, the verification
// and unpacking run on a worker thread, and every result carries the generation of the download
// it belongs to, so results of a cancelled or replaced download are dropped.
//
// Self-update needs a built-in public key, an install prefix made for it (see
// UpdateTree::qualifyInstallPrefix) and a filesystem there that swaps two folders in one step;
// without one of them, downloadUpdate fails at once without a request and the browser download
// remains. An install the script could not swap in ends there too, once the app starts again.
class AppUpdateChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(bool isForceUpdate READ isForceUpdate NOTIFY isForceUpdateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY releaseNotesChanged)
    Q_PROPERTY(QUrl downloadURL READ downloadURL NOTIFY downloadURLChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool showUpdateSheet READ showUpdateSheet WRITE setShowUpdateSheet NOTIFY showUpdateSheetChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)

public:
    using UpdatePhase = AppUpdatePhase;

    struct Options {
        QString baseUrl;       // the update server's origin; empty: never asks, never logs
        QByteArray publicKey;  // 32-byte Ed25519 key; empty: no self-update
        QString currentVersion = QStringLiteral("0.0.0");
        QString executablePath = QStringLiteral("/proc/self/exe");
        QString updatesDir;  // archive, signature, script and log (made 0700)
        qint64 maxArchiveBytes = qint64(1) * 1024 * 1024 * 1024;
        // How long a download may go without data before it fails as timed out.
        std::chrono::milliseconds stallTimeout{60'000};
        // Archives come over https only; a test's update server on the loopback interface may
        // speak plain http. The app's own options never set this.
        bool allowLoopbackHttp = false;
        UnpackLimits unpackLimits;
        // Opens an http(s) address in the browser (QDesktopServices when empty).
        std::function<bool(const QUrl &)> openUrl;
        // Starts a program that outlives the app (QProcess::startDetached when empty).
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Ends the process once the install script runs: see makeUpdateExit(). Required for
        // installUpdate; without it the install fails and the app runs on.
        std::function<void()> exitProcess;
        // Swaps two paths in one step (ExchangeMode::exchangePaths when empty). Self-update needs
        // it to work beside the installed tree; the install script swaps the trees the same way.
        std::function<Result<void>(const QString &a, const QString &b)> exchangePaths;
    };

    // The build settings (PARLENDO_UPDATE_BASE_URL, PARLENDO_UPDATE_PUBLIC_KEY), the project's
    // version and $XDG_CACHE_HOME/com.dev.ParlendoAi/updates; the caller adds exitProcess.
    static Options buildOptions();

    static constexpr std::chrono::seconds kDownloadDeadline{300};
    static constexpr std::chrono::milliseconds kExitDelay{500};
    // A check answer larger than this is refused as it arrives, never read whole.
    static constexpr qint64 kMaxCheckAnswerBytes = 1024 * 1024;
    // What a download's reply holds of the body at most before it is written: however far the
    // network outruns the disk, the archive is never kept in memory.
    static constexpr qint64 kReadBufferSize = 1 << 20;
    // Longer release notes are cut to this many characters: the views convert and lay them out.
    static constexpr qsizetype kMaxReleaseNotesChars = 20'000;

    AppUpdateChecker(QNetworkAccessManager &network, Scheduler &scheduler, ASRSettings &settings, Options options,
                     QObject *parent = nullptr);
    ~AppUpdateChecker() override;

    bool updateAvailable() const { return m_updateAvailable; }
    bool isForceUpdate() const { return m_isForceUpdate; }
    QString latestVersion() const { return m_latestVersion; }
    QString releaseNotes() const { return m_releaseNotes; }
    // The notes as the views' rich text shows them.
    QString releaseNotesHtml() const { return m_releaseNotesHtml; }
    QUrl downloadURL() const { return m_downloadURL; }
    bool isChecking() const { return m_isChecking; }
    bool showUpdateSheet() const { return m_showUpdateSheet; }
    void setShowUpdateSheet(bool value);
    const AppUpdatePhase &phase() const { return m_phase; }
    QString phaseName() const { return parlendo::phaseName(m_phase.kind); }
    double progress() const { return m_phase.is(AppUpdatePhase::Kind::downloading) ? m_phase.progress : 0; }
    QString failureMessage() const { return m_phase.message; }
    QString currentVersion() const { return m_options.currentVersion; }
    // The folder the verified update was unpacked into (downloaded phase), else empty.
    QString unpackFolder() const { return m_unpackFolder; }

    // The check request's address as sent (no percent-encoding of its pieces).
    QString checkAddress() const;
    // "dev" with developer mode, else "beta" when beta updates are on, else "stable".
    QString updateChannel() const;
    // The interface language's locale value ("zh-Hans", "en", ...).
    QString updateLocale() const;
    // "linux-" followed by the CPU architecture the app was built for.
    static QString platform();

    // Opens an http(s) address in the browser (a release note's link); any other address is ignored.
    Q_INVOKABLE void openWebAddress(const QUrl &url);

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openDownloadPage();
    Q_INVOKABLE void downloadUpdate();
    Q_INVOKABLE void cancelUpdateDownload();
    Q_INVOKABLE void installUpdate();

signals:
    void updateAvailableChanged();
    void isForceUpdateChanged();
    void latestVersionChanged();
    void releaseNotesChanged();
    void downloadURLChanged();
    void isCheckingChanged();
    void showUpdateSheetChanged();
    void phaseChanged();
    // A verification and unpacking job ended, also one whose download was cancelled meanwhile.
    void preparationEnded();

private:
    enum class Stage { signature, archive };

    struct Download {
        QString version;
        QString archivePath;
        QString signaturePath;
        QByteArray signatureBody;
        QByteArray signature;
        UpdateTree::InstallPrefix prefix;
        qint64 received = 0;
        qint64 total = -1;
    };

    void setPhase(AppUpdatePhase phase);
    void setIsChecking(bool value);
    void onCheckData(QNetworkReply *reply);
    void onCheckFinished(QNetworkReply *reply);
    void stopCheck(QNetworkReply *reply);
    void endCheck();
    void applyCheckResponse(const struct CheckUpdateResponse &response);
    QUrl resolveDownloadURL(const QString &text) const;

    Result<UpdateTree::InstallPrefix> selfUpdateTarget() const;
    // The install script leaves this file where it could not swap the trees.
    QString refusedInstallPath() const;
    void takeRefusedInstall();
    QString localized(const char *key) const;
    bool prepareUpdatesDir();
    void removeEarlierDownloads(const QString &unpackParent);
    void startTransfer(Stage stage, const QUrl &url);
    void onTransferData(Stage stage);
    void onTransferFinished(Stage stage, quint64 generation);
    Result<void> completeSignature(QNetworkReply *reply);
    Result<void> completeArchive(QNetworkReply *reply);
    void reportProgress();
    void failDownload(const Error &error);
    void stopTransfer();
    void startPreparation();
    void onPrepared(quint64 generation, const Result<PreparedUpdate> &result);
    void bumpGeneration();
    void reapWorkers();

    Result<QStringList> installArguments();
    Result<void> writeInstallScript(const QString &path);

    QNetworkAccessManager &m_network;
    Scheduler &m_scheduler;
    ASRSettings &m_settings;
    const Options m_options;

    bool m_updateAvailable = false;
    bool m_isForceUpdate = false;
    QString m_latestVersion;
    QString m_releaseNotes;
    QString m_releaseNotesHtml;
    QUrl m_downloadURL;
    bool m_isChecking = false;
    bool m_showUpdateSheet = false;
    AppUpdatePhase m_phase;

    QPointer<QNetworkReply> m_checkReply;
    QByteArray m_checkBody;
    QPointer<QNetworkReply> m_transfer;
    QFile m_part;
    Download m_download;
    Scheduler::TaskId m_deadline = 0;
    QString m_unpackFolder;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_liveGeneration = std::make_shared<std::atomic<quint64>>(0);
    std::vector<std::unique_ptr<QThread>> m_workers;
    LifetimeGuard m_guard;
};

// The exit the updater needs once its script runs: the caller's steps (flush the defaults, close
// the history store), then _exit(0). Not the quit path, which a busy worker can hold up, nor
// exit(), whose static destructors race worker threads still running.
std::function<void()> makeUpdateExit(std::function<void()> beforeExit);

}  // namespace parlendo
