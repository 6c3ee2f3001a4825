/*
 * Checks launch at login from the quoting of the Exec path, through the desktop entry on disk, up
 * to the ASRSettings switch. The fixture points XDG_CONFIG_HOME at a temporary folder, so entries
 * are written and read there. The store and login item last for a whole test while settings
 * objects come and go, which is how a restart is played. Printed log lines are collected for the
 * tests to check.
 */
#include "core/log.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/linux/xdgautostartloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parlendo;

namespace {

// The space in the folder name makes the Exec value need quotes.
const QString kExecutable = QStringLiteral("/opt/Parlendo Ai/bin/parlendoai");

class XdgAutostartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        setPrintSink([this](const QString &line) { m_printed.append(line); });
    }
    void TearDown() override
    {
        // The sink captures this, so it must be gone before the fixture is destroyed.
        setPrintSink(nullptr);
        // A variable that was unset comes back empty, which the XDG base directory rules treat the
        // same way.
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    }

    // A new start of the app: a new settings object over the same store and autostart folder.
    bool launchAtLoginAfterStart()
    {
        NoRecordingIndicators indicators;
        NoUsageCountsSync sync;
        return ASRSettings(m_store, m_loginItem, indicators, sync).launchAtLogin();
    }

    // A missing entry reads as empty, so a contains() check on it fails plainly.
    QByteArray entry() const
    {
        QFile file(m_home.filePath(QStringLiteral("autostart/com.dev.ParlendoAi.desktop")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
    QByteArray m_savedConfigHome;
    QStringList m_printed;
    FakeDefaultsStore m_store;
    // Built before SetUp() changes XDG_CONFIG_HOME, so the tests rely on the folder being looked
    // up when the item is used.
    XdgAutostartLoginItem m_loginItem{kExecutable};
};

}  // namespace

TEST(DesktopExecArgument, QuotesAndEscapesAsTheDesktopEntryRulesSay)
{
    struct Case {
        const char *path;
        // Two layers of escaping meet here. Inside quotes a backslash goes before $, `, " and \,
        // then the rules for string values double each backslash. So $ ends up with two
        // backslashes before it, and one backslash in the path becomes four. A percent sign is
        // doubled because it starts a field code, but needs no quotes.
        const char *written;  // as it appears after "Exec=" in the file
    } const cases[] = {
        {"/usr/bin/parlendoai", "/usr/bin/parlendoai"},
        {"/opt/My App/parlendoai", "\"/opt/My App/parlendoai\""},
        {"/opt/a$b", "\"/opt/a\\\\$b\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/a`b", "\"/opt/a\\\\`b\""},
        {"/opt/100%/app", "/opt/100%%/app"},
        {"/opt/it's", "\"/opt/it's\""},
        {"/opt/語音/app", "/opt/語音/app"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.written));
    }
}

TEST_F(XdgAutostartTest, EntryMovesFromNothingToOnToOffAndBack)
{
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::notRegistered);

    ASSERT_TRUE(m_loginItem.registerItem().ok());
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::enabled);
    const QByteArray on = entry();
    EXPECT_TRUE(on.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(on.contains("\nType=Application\n"));
    EXPECT_TRUE(on.contains("\nName=ParlendoAi\n"));
    EXPECT_TRUE(on.contains("\nExec=\"/opt/Parlendo Ai/bin/parlendoai\"\n"));
    EXPECT_FALSE(on.contains("Hidden"));

    ASSERT_TRUE(m_loginItem.unregisterItem().ok());
    // Turning off keeps the file and marks it hidden, so a user's off can be told from never
    // registered.
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::disabled);
    EXPECT_TRUE(entry().contains("\nHidden=true\n"));

    ASSERT_TRUE(m_loginItem.registerItem().ok());
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::enabled);
}

TEST_F(XdgAutostartTest, OffSetByTheDesktopCountsAsOff)
{
    ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("autostart"))));
    QFile file(m_home.filePath(QStringLiteral("autostart/com.dev.ParlendoAi.desktop")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The Hidden=false in the second group belongs to another action and must not turn the entry
    // back on.
    file.write("[Desktop Entry]\nType=Application\nExec=parlendoai\nX-GNOME-Autostart-enabled=false\n"
               "[Desktop Action Other]\nHidden=false\n");
    file.close();

    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::disabled);
    // The store is still new, yet this start must not take itself for a first run and register
    // over the desktop's choice.
    EXPECT_FALSE(launchAtLoginAfterStart());
}

TEST_F(XdgAutostartTest, UsersOffIsKeptAcrossARestart)
{
    EXPECT_TRUE(launchAtLoginAfterStart());  // first run registers
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::enabled);
    {
        NoRecordingIndicators indicators;
        NoUsageCountsSync sync;
        ASRSettings settings(m_store, m_loginItem, indicators, sync);
        settings.setLaunchAtLogin(false);
        EXPECT_FALSE(settings.launchAtLogin());
    }

    EXPECT_FALSE(launchAtLoginAfterStart());
    // A second start shows that the first one left nothing behind that turns the item on again.
    EXPECT_FALSE(launchAtLoginAfterStart());
    EXPECT_TRUE(entry().contains("\nHidden=true\n"));
    EXPECT_TRUE(m_printed.isEmpty());
}

TEST_F(XdgAutostartTest, UnwritableAutostartFolderIsLoggedAndShowsOff)
{
    // This blocks creating the folder even for root, which permission bits would not.
    QFile blocker(m_home.filePath(QStringLiteral("autostart")));  // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings(m_store, m_loginItem, indicators, sync);
    EXPECT_FALSE(settings.launchAtLogin());
    settings.setLaunchAtLogin(true);
    // The switch shows what the login item achieved, not the value just asked for.
    EXPECT_FALSE(settings.launchAtLogin());

    // One line comes from the registration tried on first run, the other from
    // setLaunchAtLogin(true); reading the setting adds none.
    ASSERT_EQ(m_printed.size(), 2);
    for (const QString &line : m_printed) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("[ParlendoAi] 开机启动设置失败: "))) << line.toStdString();
        EXPECT_TRUE(line.contains(m_home.filePath(QStringLiteral("autostart")))) << line.toStdString();
    }
}
