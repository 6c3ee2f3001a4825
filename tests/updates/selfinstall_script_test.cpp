// The install script, run for real in temporary folders with a sleeping process as the running app
// and copies of a stand-in binary as the old and new trees; failures come from trees whose binary
// refuses the exchange or exits at once, and kills from a DEBUG trap bash reads from BASH_ENV.
#include "updates/selfinstall.h"
#include "updatetestkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace parlendo::test {
namespace {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Blanks, quotes and "$" in every path the script handles.
        base = m_home.filePath("in st'a\"ll $HOME `x`");
        prefix = base + "/Parlendo Ai";
        unpack = base + "/.parlendoai-update-a b";
        source = unpack + "/new $tree";
        log = base + "/update's log";
        refused = base + "/update's refusal";
        record = m_home.filePath("record");
        fakeBin = m_home.filePath("fakebin");
        script = m_home.filePath("parlendo-update.sh");
        ASSERT_TRUE(QDir().mkpath(fakeBin));
        ASSERT_TRUE(SelfInstall::writeScript(script));
        makeTree(prefix, "old");
    }
    void TearDown() override { killStartedApps(); }
    // Ends the stand-in apps the script started: every process running a binary from this test's
    // folder, found by its executable.
    void killStartedApps()
    {
        const QString ours = QDir(m_home.path()).canonicalPath() + "/";
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            const QString exe = QFileInfo("/proc/" + pid + "/exe").symLinkTarget();
            if (pid.toLongLong() > 0 && exe.startsWith(ours))
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
    }

    void makeTree(const QString &at, const QString &label, const QStringList &conf = {})
    {
        ASSERT_TRUE(QDir().mkpath(at + "/bin"));
        ASSERT_TRUE(QFile::copy(PARLENDO_TEST_APP, at + "/bin/parlendoai"));
        QStringList lines{"label=" + label, "record=" + record};
        writeFile(at + "/test-app.conf", (lines + conf).join('\n').toUtf8() + '\n');
    }
    void fakeMv(const QByteArray &body)
    {
        writeFile(fakeBin + "/mv", "#!/bin/sh\n" + body);
        QFile(fakeBin + "/mv").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    }

    // Runs the script against a running stand-in app that ends once the script has started; returns
    // the script's exit status.
    int runScript(const QString &watchSeconds = "1")
    {
        QProcess app;
        app.start("sleep", {"600"});
        EXPECT_TRUE(app.waitForStarted());
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", fakeBin + ":" + env.value("PATH"));
        bash.setProcessEnvironment(env);
        bash.start("/bin/bash",
                   SelfInstall::scriptArguments(script, app.processId(), unpack, source, prefix, log, refused)
                       << watchSeconds);
        EXPECT_TRUE(bash.waitForStarted());
        app.kill();
        app.waitForFinished();
        EXPECT_TRUE(bash.waitForFinished(60000));
        return bash.exitCode();
    }

    // The apps the script started, in order, once `count` of them have recorded their start (an
    // app the script starts as its last step may record after the script has ended).
    QStringList startedLabels(qsizetype count = 1) const
    {
        const bool arrived = QTest::qWaitFor([&] { return recordedLabels().size() >= count; }, 10000);
        EXPECT_TRUE(arrived) << "waited for " << count << " started apps";
        return recordedLabels();
    }
    QStringList recordedLabels() const
    {
        QStringList labels;
        for (const QString &line : QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts))
            labels << line.section(' ', 0, 0);
        return labels;
    }
    QString labelAtPrefix() const
    {
        return QString::fromUtf8(readFile(prefix + "/test-app.conf")).section('\n', 0, 0).section('=', 1);
    }
    QString logText() const { return QString::fromUtf8(readFile(log)); }

    // Runs the script for an app that has already ended, killed with SIGKILL right before its
    // command number `step` (subshells count on from where they were forked); true when it ran to
    // its end first.
    bool runScriptKilledAt(int step, const QString &watchSeconds)
    {
        const QString trap = m_home.filePath("kill-at-step.sh");
        writeFile(
            trap,
            "set -T\n__step=0\n"
            "trap '__step=$((__step + 1)); [ \"$__step\" -eq \"$PARLENDO_TEST_KILL_AT\" ] && kill -9 $$' DEBUG\n");
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BASH_ENV", trap);
        env.insert("PARLENDO_TEST_KILL_AT", QString::number(step));
        bash.setProcessEnvironment(env);
        bash.start("/bin/bash", SelfInstall::scriptArguments(script, kEndedPid, unpack, source, prefix, log, refused)
                                    << watchSeconds);
        EXPECT_TRUE(bash.waitForFinished(60000));
        return bash.exitStatus() == QProcess::NormalExit;
    }
    // Above the largest process id Linux gives: no process has it.
    static constexpr qint64 kEndedPid = 4194305;

    QTemporaryDir m_home;
    QString base, prefix, unpack, source, log, refused, record, fakeBin, script;
};

TEST_F(ScriptTest, SwapsTheTreesInOneStepStartsTheNewAppAndCleansUp)
{
    makeTree(source, "new");
    EXPECT_EQ(runScript(), 0) << logText().toStdString();
    EXPECT_EQ(labelAtPrefix(), "new");
    EXPECT_EQ(startedLabels(), QStringList{"new"});
    EXPECT_FALSE(QFileInfo::exists(unpack));
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Parlendo Ai", "update's log"}));
    const QString text = logText();
    EXPECT_TRUE(text.contains("source=" + source));
    EXPECT_TRUE(text.contains("destination=" + prefix));
    EXPECT_TRUE(text.contains("交换完成"));
}

TEST_F(ScriptTest, ANewBuildThatExitsAtOnceGivesWayToTheOldOne)
{
    makeTree(source, "new", {"exit=3"});
    EXPECT_EQ(runScript("30"), 1);
    EXPECT_EQ(labelAtPrefix(), "old");
    EXPECT_EQ(startedLabels(2), (QStringList{"new", "old"}));
    EXPECT_TRUE(logText().contains("状态 3"));
    EXPECT_FALSE(QFileInfo::exists(unpack));
}

TEST_F(ScriptTest, WhereTheExchangeIsRefusedNothingMovesAndTheRefusalIsLeftForTheApp)
{
    makeTree(source, "new");
    writeFile(prefix + "/test-app.conf", "label=old\nrecord=" + record.toUtf8() + "\nexchange=fail\n");
    const QString moves = m_home.filePath("moves");
    fakeMv("echo \"$@\" >> '" + moves.toUtf8() + "'\nexec /bin/mv \"$@\"\n");
    EXPECT_EQ(runScript(), 1) << logText().toStdString();
    EXPECT_EQ(labelAtPrefix(), "old");
    EXPECT_EQ(startedLabels(), QStringList{"old"});
    EXPECT_FALSE(QFileInfo::exists(moves)) << readFile(moves).toStdString();
    EXPECT_TRUE(logText().contains("无法一步交换")) << logText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(refused));
    EXPECT_FALSE(QFileInfo::exists(unpack));
}

// An unpack folder still holding the journal of an install nobody has finished.
bool installPending(const QString &base)
{
    const QDir folder(base);
    for (const QString &name : folder.entryList({".parlendoai-update-*"}, QDir::Dirs | QDir::Hidden)) {
        if (QFileInfo::exists(folder.filePath(name + "/" + SelfInstall::kJournalName)))
            return true;
    }
    return false;
}

struct KillCase {
    const char *name;
    QStringList oldConf, newConf;
    QString watchSeconds;
    QString labelAtEnd;
    QStringList runningLabels;  // of the trees whose app keeps running
};

void PrintTo(const KillCase &c, std::ostream *out) { *out << c.name; }

class ScriptKillTest : public ScriptTest, public testing::WithParamInterface<KillCase> {};

// Killed before each of its steps in turn, the script leaves the install path holding a whole tree
// that starts, and whatever starts next from there finishes what the kill cut short: the tree
// left there runs.
TEST_P(ScriptKillTest, KilledBeforeAnyOfItsStepsTheNextStartEndsInATreeThatRuns)
{
    const KillCase &c = GetParam();
    bool ranToItsEnd = false;
    int step = 1;
    for (; !ranToItsEnd && step < 1000; ++step) {
        killStartedApps();
        QDir(base).removeRecursively();
        QFile::remove(record);
        ASSERT_TRUE(SelfInstall::writeScript(script));
        makeTree(prefix, "old", c.oldConf);
        makeTree(source, "new", c.newConf);
        ranToItsEnd = runScriptKilledAt(step, c.watchSeconds);
        SCOPED_TRACE(ranToItsEnd ? "ran to its end" : "killed before step " + std::to_string(step));
        const QString label = labelAtPrefix();
        ASSERT_TRUE(label == "old" || label == "new") << logText().toStdString();
        ASSERT_TRUE(QDir(prefix).exists("test-app.conf"));
        // It starts: the stand-in reads its tree's settings and answers a bare exchange call.
        const ToolRun started = runTool(prefix + "/bin/parlendoai", {ExchangeMode::kFlag});
        ASSERT_EQ(started.status, 1) << started.output.toStdString();
        if (ranToItsEnd) {
            EXPECT_EQ(label, c.labelAtEnd) << logText().toStdString();
        }
        QProcess next;
        next.start(prefix + "/bin/parlendoai", {});
        ASSERT_TRUE(next.waitForStarted());
        const bool settled = QTest::qWaitFor(
            [&] {
                return !installPending(base) && recordedLabels().value(recordedLabels().size() - 1) == labelAtPrefix();
            },
            60000);
        ASSERT_TRUE(settled) << logText().toStdString();
        EXPECT_TRUE(c.runningLabels.contains(labelAtPrefix())) << logText().toStdString();
        killStartedApps();
        next.waitForFinished();
    }
    EXPECT_TRUE(ranToItsEnd);
    EXPECT_GT(step, 20) << "the script ran fewer steps than it has";
}

// A watch of 0 s takes the new app as good at once.
INSTANTIATE_TEST_SUITE_P(
    Installs, ScriptKillTest,
    testing::Values(
        KillCase{"TheTreesSwap", {}, {}, "0", "new", {"old", "new"}},
        KillCase{"ANewBuildThatCrashesAtStartIsSwappedBack", {}, {"exit=3"}, "30", "old", {"old"}},
        KillCase{
            "ANewBuildThatCanNeitherSwapNorRunIsSwappedBack", {}, {"exchange=fail", "exit=3"}, "30", "old", {"old"}},
        KillCase{"TheFilesystemRefusesTheSwap", {"exchange=fail"}, {"exchange=fail"}, "0", "old", {"old"}}),
    [](const testing::TestParamInfo<KillCase> &info) { return std::string(info.param.name); });

TEST_F(ScriptTest, AMissingSourceStartsTheInstalledApp)
{
    QDir().mkpath(unpack);
    EXPECT_EQ(runScript(), 1);
    EXPECT_TRUE(logText().contains("错误: source 不存在!"));
    EXPECT_EQ(startedLabels(), QStringList{"old"});
}

TEST(ExchangeMode, SwapsTwoFoldersOrSaysWhy)
{
    QTemporaryDir home;
    const QString a = home.filePath("a"), b = home.filePath("b");
    QDir().mkpath(a + "/from-a");
    QDir().mkpath(b + "/from-b");
    ASSERT_TRUE(ExchangeMode::exchangePaths(a, b));
    EXPECT_TRUE(QFileInfo::exists(a + "/from-b"));
    EXPECT_TRUE(QFileInfo::exists(b + "/from-a"));
    Result<void> missing = ExchangeMode::exchangePaths(a, home.filePath("missing"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().detail.isEmpty());

    QByteArray flag = ExchangeMode::kFlag, pathA = a.toLocal8Bit(), pathB = b.toLocal8Bit(), name = "parlendoai";
    char *exchange[] = {name.data(), flag.data(), pathA.data(), pathB.data()};
    EXPECT_EQ(ExchangeMode::run(4, exchange), 0);
    EXPECT_TRUE(QFileInfo::exists(a + "/from-a"));
    char *other[] = {name.data()};
    EXPECT_EQ(ExchangeMode::run(1, other), std::nullopt);
    EXPECT_EQ(ExchangeMode::run(3, exchange), 1);
}

}  // namespace
}  // namespace parlendo::test
