// installUpdate: the re-checks before anything is started, the script and its arguments, the exit.
#include "updatecheckertest.h"
#include "updates/selfinstall.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace parlendo::test {
namespace {

// Installs an update that a real download has made ready, while the start of the script and the
// exit are only recorded. A test brings the checker to the downloaded phase, may then spoil
// something the install relies on, and calls installUpdate. That call checks the installation
// again, writes the script into the cache, starts it and leaves the exit to the scheduler. A
// refusal file in the cache carries a failed swap over to the next start, where a new checker
// picks it up.
class InstallTest : public UpdateCheckerTest {
protected:
    void downloaded()
    {
        AppUpdateChecker::Options o = options();
        // The flag is read at each call, so the check before the download can pass and the same
        // check can fail at the install.
        o.exchangePaths = [this](const QString &a, const QString &b) {
            return exchangeWorks ? ExchangeMode::exchangePaths(a, b)
                                 : Result<void>(Error::make("exchange", "Invalid argument"));
        };
        makeChecker(o);
        offer("1.2.0", appTreeEntries("ParlendoAi", "1.2.0"));
        downloadToEnd();
        ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    }

    bool exchangeWorks = true;
};

TEST_F(InstallTest, StartsTheScriptWithItsPathsAsArgumentsAndExitsHalfASecondLater)
{
    downloaded();
    const QString source = checker->phase().appPath;
    const QString unpack = checker->unpackFolder();
    checker->installUpdate();
    EXPECT_EQ(checker->phase(), AppUpdatePhase::installing());
    const QString script = path("cache/updates/parlendo-update.sh");
    ASSERT_EQ(started.size(), 1);
    // The arguments are told apart by position alone, so their order has to match the script. As
    // separate arguments the paths need no quoting, even with spaces in them.
    EXPECT_EQ(started[0], (QStringList{"/bin/bash", script, QString::number(QCoreApplication::applicationPid()), unpack,
                                       source, QDir(prefix).canonicalPath(), path("cache/updates/parlendo-update.log"),
                                       path("cache/updates/parlendo-update-refused")}));
    // The file equals the fixed text to the byte, so no path has been written into the script
    // itself.
    EXPECT_EQ(readFile(script), SelfInstall::scriptText().toUtf8());
    const QFileDevice::Permissions permissions = QFileInfo(script).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(permissions & 0x0077, 0);  // nothing for group and others
    // The exit is due at 500 ms: nothing at 499, one exit a millisecond later.
    scheduler.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(exits, 0);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(exits, 1);
    checker->installUpdate();  // a second call during the install changes nothing
    EXPECT_EQ(started.size(), 1);
}

TEST_F(InstallTest, AFailedRecheckLeavesTheAppRunning)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
        QString messageStart;
    };
    const Case cases[] = {
        {"no one-step swap beside the tree", [this] { exchangeWorks = false; }, "This installation"},
        {"marker gone", [this] { QFile::remove(prefix + "/.parlendoai-self-update"); }, "This installation"},
        {"a foreign file appeared", [this] { writeFile(prefix + "/lib/foreign.so", "x"); }, "This installation"},
        {"unpack folder gone", [this] { QDir(checker->unpackFolder()).removeRecursively(); }, "新版本已不在解压目录中"},
        {"script cannot start", [this] { startSucceeds = false; }, "无法启动安装脚本"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeInstalledTree(prefix, "1.0.0");
        QFile::remove(prefix + "/lib/foreign.so");
        startSucceeds = true;
        exchangeWorks = true;
        // Each row needs a download of its own, because the row before ended in the failed phase,
        // from which no install starts.
        downloaded();
        settings->setInterfaceLanguage(AppInterfaceLanguage::english);
        c.spoil();
        const qsizetype startsBefore = started.size();
        checker->installUpdate();
        EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
        EXPECT_TRUE(checker->failureMessage().startsWith(c.messageStart)) << checker->failureMessage().toStdString();
        // Ten times the delay before the exit, so an exit scheduled in spite of the failure would
        // show up here.
        scheduler.advance(std::chrono::seconds(5));
        EXPECT_EQ(exits, 0);
        // In the last row the start itself was tried and failed, so the number of starts proves
        // nothing there.
        if (startSucceeds) {
            EXPECT_EQ(started.size(), startsBefore);
        }
    }
}

// The file is read and deleted when the checker is built, so the message appears at one start and
// not at the next. A check still sets the address in this failed phase, which keeps the way
// through the browser open.
TEST_F(InstallTest, AnInstallTheScriptCouldNotSwapOffersTheBrowserDownloadAtTheNextStart)
{
    settings->setInterfaceLanguage(AppInterfaceLanguage::english);
    QDir().mkpath(path("cache/updates"));
    ASSERT_TRUE(writeFile(path("cache/updates/parlendo-update-refused"), {}));
    makeChecker();
    EXPECT_EQ(checker->phase(), AppUpdatePhase::failed("This installation cannot update itself. Please download "
                                                       "the new version in the browser."));
    EXPECT_FALSE(QFileInfo::exists(path("cache/updates/parlendo-update-refused")));
    runCheck(answer("1.2.0", "/d/Parlendo.zip"));
    checker->openDownloadPage();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].path(), "/d/Parlendo.zip");

    makeChecker();  // the start after that
    EXPECT_EQ(checker->phase(), AppUpdatePhase::idle());
}

// Tries the install from idle and from failed; neither may start the script, and the second call
// leaves the failed phase as it is.
TEST_F(InstallTest, NothingHappensOutsideTheDownloadedPhase)
{
    makeChecker();
    checker->installUpdate();
    checker->downloadUpdate();  // no address: failed
    checker->installUpdate();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
}

// An exit in this process would end the test run, so a separate program does it and is watched
// from outside. A normal end with code 0 rules out a crash, and the file then shows that the
// setting was written.
TEST(UpdateExit, ExitSkipsTheTerminationSequence_ASettingChangedJustBeforeIsOnDisk)
{
    QTemporaryDir home;
    const QString file = home.filePath("defaults.json");
    QProcess probe;
    probe.start(QStringLiteral(PARLENDO_EXIT_PROBE), {file});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_TRUE(readFile(file).contains("written before the exit"));
}

}  // namespace
}  // namespace parlendo::test
