// The whole self-update with the real pieces: two trees installed from this build by its install
// script (the older one marked for self-update), the newer one packed and signed by the release
// tool and offered by a loopback update server, the checker downloading and unpacking it beside the
// installed tree, and the install script trading the running app's tree for the new one. The new
// binary comes up in the old place and owns the app's bus name. And the real app's what's-new sheet
// at launch.
#include "applauncher.h"
#include "platform/defaults/defaultsstore.h"
#include "updatecheckertest.h"
#include "updates/updatetree.h"
#include "updates/whatsnewrelease.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <elf.h>
#include <sys/stat.h>

namespace parlendo::test {
namespace {

constexpr int kWaitMs = 60000;  // the app starts and ends slowly on a busy machine
const QString kBusName = QStringLiteral("com.dev.ParlendoAi");

const QStringList kBuiltBinaries = {QStringLiteral(PARLENDO_BUILD_DIR "/bin/parlendoai"),
                                    QStringLiteral(PARLENDO_BUILD_DIR "/bin/parlendoai-desktop-entry")};

// Which file stands at a path and how far it has been written: a relink makes a new file there.
QStringList stampsOf(const QStringList &paths)
{
    QStringList stamps;
    for (const QString &path : paths) {
        struct stat s {};
        if (::stat(path.toLocal8Bit().constData(), &s) != 0)
            return {};
        stamps.append(QStringLiteral("%1:%2:%3:%4.%5")
                          .arg(s.st_dev)
                          .arg(s.st_ino)
                          .arg(s.st_size)
                          .arg(s.st_mtim.tv_sec)
                          .arg(s.st_mtim.tv_nsec));
    }
    return stamps;
}

// The linker writes the ELF header and the section table behind it, at the file's end, after all
// else, so a binary still being linked lacks one of them.
bool isWholeElf(const QString &path)
{
    QFile file(path);
    Elf64_Ehdr header {};
    if (!file.open(QIODevice::ReadOnly)
        || file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header))
        return false;
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_shentsize == sizeof(Elf64_Shdr)
           && quint64(file.size()) >= header.e_shoff + quint64(header.e_shnum) * header.e_shentsize;
}

// The build's own install script into `prefix`, with or without the self-update marker. A build
// running beside the test may be relinking the binaries: the install waits for whole ones and is
// made again if they were replaced while it copied them.
bool installInto(const QString &prefix, bool selfUpdate)
{
    ToolRun run;
    const bool copiedUnchanged = QTest::qWaitFor(
        [&] {
            const QStringList before = stampsOf(kBuiltBinaries);
            if (before.isEmpty() || !std::all_of(kBuiltBinaries.begin(), kBuiltBinaries.end(), isWholeElf))
                return false;
            run = runTool(QStringLiteral(PARLENDO_CMAKE_COMMAND),
                          {"-DCMAKE_INSTALL_PREFIX=" + prefix,
                           QStringLiteral("-DPARLENDO_SELF_UPDATE=") + (selfUpdate ? "ON" : "OFF"), "-P",
                           QStringLiteral(PARLENDO_BUILD_DIR "/cmake_install.cmake")});
            return stampsOf(kBuiltBinaries) == before;
        },
        kWaitMs);
    EXPECT_TRUE(copiedUnchanged) << "the build kept relinking " << kBuiltBinaries.join(' ').toStdString();
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    return copiedUnchanged && run.status == 0;
}

// Gives the tree's marker another version, as a later build would have written.
bool setMarkerVersion(const QString &tree, const QString &version)
{
    const QString marker = tree + "/" + UpdateTree::kMarkerName;
    QJsonObject object = QJsonDocument::fromJson(readFile(marker)).object();
    object.insert("version", version);
    return writeFile(marker, QJsonDocument(object).toJson());
}

qint64 busNameOwner()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(kBusName))
        return 0;
    const QDBusReply<uint> pid = bus->servicePid(kBusName);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

QString executableOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

// Whatever this test started ends with it: the install script (detached) and every process running
// a binary from the test's folder (the apps the test and the script started).
class SelfUpdateEndToEnd : public UpdateCheckerTest {
protected:
    void TearDown() override
    {
        if (scriptPid > 0)
            ::kill(pid_t(scriptPid), SIGKILL);
        const QString ours = QDir(path(".")).canonicalPath() + "/";
        const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            if (pid.toLongLong() > 0 && executableOf(pid.toLongLong()).startsWith(ours))
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return busNameOwner() == 0; }, kWaitMs));
        UpdateCheckerTest::TearDown();
    }

    qint64 scriptPid = 0;
};

TEST_F(SelfUpdateEndToEnd, TheInstallScriptSwapsTheInstalledTreesAndTheNewBinaryComesUp)
{
    const QString installed = path("apps/ParlendoAi");
    const QString staged = path("stage/ParlendoAi");
    ASSERT_TRUE(installInto(installed, true));
    ASSERT_TRUE(installInto(staged, true));
    ASSERT_TRUE(setMarkerVersion(staged, "0.2.0"));
    ASSERT_TRUE(UpdateTree::qualifyInstallPrefix(installed + "/bin/parlendoai"));

    const ToolRun keygen = runTool(PARLENDO_RELEASE_TOOL, {"keygen", path("release.key")});
    ASSERT_EQ(keygen.status, 0) << keygen.output.toStdString();
    const QString archive = path("ParlendoAi-0.2.0.zip");
    const ToolRun pack = runTool(PARLENDO_RELEASE_TOOL, {"pack", path("release.key"), staged, archive});
    ASSERT_EQ(pack.status, 0) << pack.output.toStdString();
    EXPECT_EQ(pack.output.trimmed(), "0.2.0");

    AppUpdateChecker::Options o = options();
    o.publicKey = QByteArray::fromBase64(keygen.output.trimmed());
    o.currentVersion = "0.1.0";
    o.executablePath = installed + "/bin/parlendoai";
    makeChecker(o);
    serveArchive("/releases/ParlendoAi-0.2.0.zip", readFile(archive), readFile(archive + ".sig"));
    runCheck(answer("0.2.0", "/releases/ParlendoAi-0.2.0.zip"));
    ASSERT_TRUE(checker->updateAvailable());
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();

    // The installed app runs and holds the bus name.
    AppLauncher launcher;
    std::unique_ptr<QProcess> old = launcher.startAnother(installed + "/bin/parlendoai");
    ASSERT_TRUE(QTest::qWaitFor([&] { return busNameOwner() == old->processId(); }, kWaitMs));
    // Its window shows at the end of its start-up, which a quit signal must not cut into.
    const ToolRun window = runTool("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                               QString::number(old->processId()), "--name", "^ParlendoAi$"});
    ASSERT_EQ(window.status, 0) << window.output.toStdString();

    // It starts the script and leaves; the script is told to wait for that app.
    checker->installUpdate();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::installing)) << checker->failureMessage().toStdString();
    ASSERT_EQ(started.size(), 1);
    QStringList scriptArguments = started.first().mid(1);
    scriptArguments[1] = QString::number(old->processId());
    const QString logPath = scriptArguments.at(5);
    QProcess script;
    script.setProgram(started.first().first());
    script.setArguments(scriptArguments);
    script.setProcessEnvironment(launcher.environment());
    ASSERT_TRUE(script.startDetached(&scriptPid));
    old->terminate();
    ASSERT_TRUE(old->waitForFinished(kWaitMs)) << old->readAll().toStdString();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 owner = busNameOwner();
            return owner > 0 && owner != old->processId();
        },
        kWaitMs))
        << readFile(logPath).toStdString();
    EXPECT_EQ(executableOf(busNameOwner()), QFileInfo(installed + "/bin/parlendoai").canonicalFilePath());
    EXPECT_EQ(UpdateTree::readMarker(installed)->version, "0.2.0");
    // Its desktop entry names where it lives, not the folder it was packed from.
    const QByteArray entry = readFile(installed + "/" + UpdateTree::kDesktopEntryPath);
    EXPECT_TRUE(entry.contains("\nExec=" + installed.toUtf8() + "/bin/parlendoai\n")) << entry.toStdString();

    // Past the watch the old tree and the unpack folder are gone; only the app's tree is left.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QDir(path("apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                   == QStringList{"ParlendoAi"};
        },
        kWaitMs))
        << readFile(logPath).toStdString();
    EXPECT_TRUE(readFile(logPath).contains("新版本运行正常")) << readFile(logPath).toStdString();
}

TEST(WhatsNewEndToEnd, TheRealAppShowsTheReleaseNotesOnceAndContinueStoresTheRelease)
{
    AppLauncher app;
    app.writeSettings([](DefaultsStore &defaults) {
        defaults.setString("interface_language", "en");
        defaults.removeObject(WhatsNewRelease::kLastShownKey);
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible("push button", "Continue", kWaitMs)) << app.output().toStdString();
    // A screen reader's press acts as a click does.
    ASSERT_TRUE(app.pressAccessible("push button", "Continue"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !app.accessibleTree().join('\n').contains("push button\tContinue\t"); }, kWaitMs));
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_EQ(app.storedSetting(WhatsNewRelease::kLastShownKey).toString(),
              WhatsNewRelease::firstNewerThan("0.0.0")->version);
}

}  // namespace
}  // namespace parlendo::test
