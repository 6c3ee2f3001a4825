#include "gtktextwindow.h"
#include "platform/keyinjection/kwin/fakeinputkeyinjector.h"
#include "platform/wayland/waylandconnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// KWin with its permission checks on, as in a Plasma session: it matches a client to a desktop
// entry by the entry's Exec program against the client's /proc/<pid>/exe.
class InstalledEntry {
public:
    explicit InstalledEntry(const QString &executable)
        : m_path(qEnvironmentVariable("PARLENDO_TEST_KWIN_APPLICATIONS")
                 + QStringLiteral("/com.dev.ParlendoAi.desktop"))
    {
        m_written = test::runToEnd(QStringLiteral(PARLENDO_DESKTOP_ENTRY_TOOL), {m_path, executable});
    }
    ~InstalledEntry() { QFile::remove(m_path); }
    bool written() const { return m_written; }

private:
    QString m_path;
    bool m_written = false;
};

// One case: KWin's service cache may keep an entry a little after the file went.
TEST(FakeInputKeyInjectorWithPermissionChecks, IsOfferedOnlyToTheProgramTheInstalledEntryNames)
{
    ASSERT_FALSE(qEnvironmentVariable("PARLENDO_TEST_KWIN_APPLICATIONS").isEmpty());
    FakeInputKeyInjector refused;
    const Result<void> refusal = refused.open();
    ASSERT_FALSE(refusal.ok());
    EXPECT_EQ(refusal.error().code, QStringLiteral("keyinjection.no-fake-input"));
    EXPECT_FALSE(refusal.error().message.isEmpty());
    EXPECT_FALSE(refused.canType(QStringLiteral("a")));

    const InstalledEntry entry(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(entry.written());
    // KWin reads the entries through its service cache, which notices a new file within moments.
    Result<void> opened = Error::make(QStringLiteral("not tried"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            FakeInputKeyInjector keys;
            opened = keys.open();
            return opened.ok();
        },
        10000))
        << opened.error().logText().toStdString();
}

TEST(FakeInputKeyInjectorWithPermissionChecks, DataControlNeedsNoEntry)
{
    auto connection = WaylandConnection::open();
    ASSERT_TRUE(connection.ok()) << connection.error().logText().toStdString();
    EXPECT_TRUE((*connection)->global("zwlr_data_control_manager_v1"));
}

}  // namespace
}  // namespace parlendo
