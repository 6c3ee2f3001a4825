/*
 * Checks the parsing of desktop files and the index that looks them up by id or by window class.
 * The tests write entries into temporary folders, build an index over those folders and query it,
 * at times changing the files between two lookups on the same index. Folder order matters, since
 * an entry in an earlier folder replaces or hides one of the same id in a later one. The last two
 * tests cover how a long-lived index notices new files.
 */
#include "platform/appidentity/desktopentryindex.h"
#include "writefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

using namespace parlendo;

namespace {

// Builds a file with traps around the wanted keys: a leading comment, a translated name, and an
// action group with its own Name and StartupWMClass. A parser that ignores group borders or takes
// the last Name seen would return "Not the name" or "Nope". `extra` lands inside the main group.
QByteArray entry(const QByteArray &name, const QByteArray &extra = {})
{
    return "# comment\n[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Lokal\n" + extra
           + "\n[Desktop Action new]\nName=Not the name\nStartupWMClass=Nope\n";
}

}  // namespace

TEST(DesktopEntry, Parse)
{
    struct Case {
        const char *name;
        QByteArray content;
        std::optional<DesktopEntry> expected;
    };
    const Case cases[] = {
        {"plain", entry("Text Editor", "StartupWMClass=gedit"),
         DesktopEntry{QStringLiteral("id"), QStringLiteral("Text Editor"), QStringLiteral("gedit")}},
        {"escapes and spaces around =", "[Desktop Entry]\nName = A\\sB\\\\C\n",
         DesktopEntry{QStringLiteral("id"), QStringLiteral("A B\\C"), QString()}},
        {"hidden", entry("X", "Hidden=true"), std::nullopt},
        {"a link, not an application", "[Desktop Entry]\nType=Link\nName=X\n", std::nullopt},
        {"no main group", "[Other]\nName=X\n", std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDesktopEntry(QStringLiteral("id"), c.content), c.expected);
    }
}

TEST(DesktopEntryIndex, FindsByIdAndWindowClass)
{
    QTemporaryDir home;
    QTemporaryDir system;
    writeFile(home.filePath(QStringLiteral("org.gnome.Terminal.desktop")), entry("My Terminal"));
    writeFile(system.filePath(QStringLiteral("org.gnome.Terminal.desktop")), entry("Terminal"));
    writeFile(system.filePath(QStringLiteral("code.desktop")), entry("Visual Studio Code", "StartupWMClass=Code"));
    // A file in a subfolder gets an id with the folder joined by a dash: kde4/konsole.desktop
    // becomes kde4-konsole.
    writeFile(system.filePath(QStringLiteral("kde4/konsole.desktop")), entry("Konsole"));
    writeFile(system.filePath(QStringLiteral("gone.desktop")), entry("Gone"));
    // The hidden copy in the earlier folder must mask the visible one in the later folder, not
    // merely be skipped, or the lookup of "gone" would find the system's entry.
    writeFile(home.filePath(QStringLiteral("gone.desktop")), entry("Gone", "Hidden=true"));
    writeFile(system.filePath(QStringLiteral("notes.txt")), entry("Not a desktop file"));
    const DesktopEntryIndex index({home.path(), system.path()});

    EXPECT_EQ(index.findById(QStringLiteral("org.gnome.Terminal"))->name, QStringLiteral("My Terminal"));
    // Ids match in any case, but the entry returned keeps the spelling of its file name.
    EXPECT_EQ(index.findById(QStringLiteral("ORG.GNOME.TERMINAL"))->id, QStringLiteral("org.gnome.Terminal"));
    EXPECT_EQ(index.findById(QStringLiteral("kde4-konsole"))->name, QStringLiteral("Konsole"));
    EXPECT_FALSE(index.findById(QStringLiteral("gone")));
    EXPECT_FALSE(index.findById(QStringLiteral("notes")));
    // An empty id must find nothing. The results above are dereferenced unchecked, as those
    // entries have to exist.
    EXPECT_FALSE(index.findById(QString()));

    struct Case {
        const char *instance;
        const char *windowClass;
        const char *expectedId;
    };
    const Case cases[] = {
        {"code", "Code", "code"},                                               // StartupWMClass
        {"Code", "", "code"},                                                   // instance against StartupWMClass
        {"gnome-terminal-server", "org.gnome.Terminal", "org.gnome.Terminal"},  // id equals class
        {"org.gnome.terminal", "Whatever", "org.gnome.Terminal"},               // id equals instance, any case
        {"unknown", "Unknown", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instance);
        const auto found =
            index.findForWindowClass(QString::fromLatin1(c.instance), QString::fromLatin1(c.windowClass));
        if (c.expectedId)
            EXPECT_EQ(found->id, QString::fromLatin1(c.expectedId));
        else
            EXPECT_FALSE(found);
    }
}

// A file system whose clock ticks coarsely leaves the folder's stamp where it was when a file
// arrives within the same tick as the folder's previous change: set it back to show that.
TEST(DesktopEntryIndex, SeesAnApplicationInstalledWithoutTheFolderStampMoving)
{
    // Returns a value, so it checks with EXPECT: gtest's ASSERT macros return nothing and compile
    // only in void functions, such as setStamp below.
    const auto stampOf = [](const QString &path) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_mtim;
    };
    const auto setStamp = [](const QString &path, timespec stamp) {
        // utimensat takes the access time first and the modification time second; both get the
        // same stamp.
        const timespec both[2] = {stamp, stamp};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, 0), 0);
    };

    // Changed just before the first read: read again until it has settled.
    QTemporaryDir fresh;
    const DesktopEntryIndex freshIndex({fresh.path()});
    // This lookup makes the index read the empty folder, so the file written next is news to it.
    EXPECT_FALSE(freshIndex.findById(QStringLiteral("kitty")));
    // Taken before the write and put back after it, so the folder's stamp cannot give the new file
    // away.
    const timespec before = stampOf(fresh.path());
    writeFile(fresh.filePath(QStringLiteral("kitty.desktop")), entry("kitty"));
    setStamp(fresh.path(), before);
    ASSERT_TRUE(freshIndex.findById(QStringLiteral("kitty")));

    // Settled long before the read: its stamp is trusted and the folder is not read again.
    QTemporaryDir settled;
    setStamp(settled.path(), timespec{std::time(nullptr) - 3600, 0});
    const DesktopEntryIndex settledIndex({settled.path()});
    EXPECT_FALSE(settledIndex.findById(QStringLiteral("kitty")));
    writeFile(settled.filePath(QStringLiteral("kitty.desktop")), entry("kitty"));
    setStamp(settled.path(), timespec{std::time(nullptr) - 3600, 0});
    // Finding nothing here proves that the index relied on the stamp; another read of the folder
    // would have found the file.
    EXPECT_FALSE(settledIndex.findById(QStringLiteral("kitty")));
}

TEST(DesktopEntryIndex, SeesAnApplicationInstalledLater)
{
    QTemporaryDir dir;
    const DesktopEntryIndex index({dir.path()});
    EXPECT_FALSE(index.findById(QStringLiteral("kitty")));
    writeFile(dir.filePath(QStringLiteral("kitty.desktop")), entry("kitty"));
    // The same const index must answer anew: a lookup checks the folders again and does not rest
    // on what it first read.
    EXPECT_EQ(index.findById(QStringLiteral("kitty"))->name, QStringLiteral("kitty"));
}
