#pragma once

#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "loopbackhttpserver.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"
#include "updates/appupdatechecker.h"
#include "updatetestkit.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo::test {

// Posts without delay run on the event loop; delayed tasks (the download deadline, the exit after
// an install starts) wait on a virtual clock the test advances.
class HeldDelaysScheduler final : public Scheduler {
public:
    TaskId postAfter(std::chrono::milliseconds delay, Task task) override
    {
        if (delay.count() == 0)
            return m_now.postAfter(delay, std::move(task)) | kNowBit;
        return m_later.postAfter(delay, std::move(task));
    }
    void cancel(TaskId id) override
    {
        if (id & kNowBit)
            m_now.cancel(id & ~kNowBit);
        else
            m_later.cancel(id);
    }
    Clock::time_point now() const override { return m_later.now(); }
    QDateTime wallNow() const override { return m_later.wallNow(); }
    void advance(std::chrono::milliseconds by) { m_later.advance(by); }

private:
    static constexpr TaskId kNowBit = TaskId(1) << 62;
    QtScheduler m_now;
    FakeScheduler m_later;
};

// A checker against a loopback update server, with an installed tree made for self-update in a
// temporary folder (its parent holds nothing else), a fresh signing key, and its output captured.
class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(server.isListening());
        qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
        setPrintSink([this](const QString &line) { lines.append(line); });
        keys = TestKeys::generate();
        installParent = path("install");
        prefix = installParent + "/parlendo";
        writeInstalledTree(prefix, "1.0.0");
        settings = std::make_unique<ASRSettings>(store, loginItem, indicators, usageSync);
    }
    void TearDown() override
    {
        checker.reset();
        setPrintSink(nullptr);
        setPreferredLanguagesProvider({});
    }

    QString path(const QString &name) const { return m_home.filePath(name); }

    AppUpdateChecker::Options options()
    {
        AppUpdateChecker::Options o;
        o.baseUrl = server.baseUrl().toString();
        o.publicKey = keys.publicKey;
        o.currentVersion = "1.0.0";
        o.executablePath = prefix + "/bin/parlendoai";
        o.updatesDir = path("cache/updates");
        o.allowLoopbackHttp = true;  // the loopback server speaks plain http
        o.openUrl = [this](const QUrl &url) {
            openedUrls.append(url);
            return true;
        };
        o.startDetached = [this](const QString &program, const QStringList &arguments) {
            started.append(QStringList{program} + arguments);
            return startSucceeds;
        };
        o.exitProcess = [this] { ++exits; };
        return o;
    }

    void makeChecker(AppUpdateChecker::Options o)
    {
        checker = std::make_unique<AppUpdateChecker>(network, scheduler, *settings, std::move(o));
    }
    void makeChecker() { makeChecker(options()); }

    // Serves a check answer and runs a check until its end.
    void runCheck(const QByteArray &body, int status = 200)
    {
        server.serveStatus("/api/app/check-update", status, body, {}, "application/json");
        QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
        checker->checkForUpdates();
        ASSERT_TRUE(checker->isChecking());
        ASSERT_TRUE(checking.wait(10000));
        ASSERT_FALSE(checker->isChecking());
    }

    static QByteArray answer(const QString &version, const QString &downloadUrl, const QString &notes = "notes",
                             bool force = false)
    {
        return QStringLiteral(R"({"update_available": true, "is_force_update": %1, "latest": {"version": "%2",
            "download_url": "%3", "release_notes": "%4"}})")
            .arg(force ? "true" : "false", version, downloadUrl, notes)
            .toUtf8();
    }

    // Serves a signed archive of the entries and offers it as version `version`.
    void offer(const QString &version, const QList<ZipEntry> &entries, const QString &route = "/d/Parlendo.zip")
    {
        const QString zip = path("served.zip");
        ASSERT_TRUE(writeZip(zip, entries));
        serveArchive(route, readFile(zip), signPrehashed(zip, keys.secretKey).toBase64());
        runCheck(answer(version, route + "?token=1"));
    }
    void serveArchive(const QString &route, const QByteArray &archive, const QByteArray &signatureText)
    {
        server.serveBytes(route, archive, "application/zip");
        server.serveBytes(route + ".sig", signatureText, "text/plain");
    }

    // Starts the download and waits until it has ended, ready or failed.
    void downloadToEnd()
    {
        QSignalSpy phases(checker.get(), &AppUpdateChecker::phaseChanged);
        checker->downloadUpdate();
        while (checker->phase().is(AppUpdatePhase::Kind::downloading))
            ASSERT_TRUE(phases.wait(20000)) << "the download did not end";
    }

    // What lies beside the installed tree: nothing but the tree, unless an update is unpacked.
    QStringList besideInstall() const
    {
        return QDir(installParent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_home;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    HeldDelaysScheduler scheduler;
    FakeDefaultsStore store;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync usageSync;
    std::unique_ptr<ASRSettings> settings;
    std::unique_ptr<AppUpdateChecker> checker;
    TestKeys keys;
    QString installParent;
    QString prefix;
    QStringList lines;
    QList<QUrl> openedUrls;
    QList<QStringList> started;
    bool startSucceeds = true;
    int exits = 0;
};

}  // namespace parlendo::test
