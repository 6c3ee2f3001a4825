/*
 * Checks how a running program gets its identifier and display name. The first test pins the order
 * of sources: a matching desktop entry, then the window's class, then its instance, and the
 * process command last. Entries come from files written to a temporary folder, so the installed
 * applications play no part. The second test checks reading the command that serves as that last
 * source.
 */
#include "platform/appidentity/applicationidentity.h"
#include "writefile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parlendo;

TEST(ApplicationIdentity, IdentifierAndNameByPrecedence)
{
    QTemporaryDir apps;
    // The id is the file name without its suffix. It differs from the class "Gnome-terminal", so
    // the first case can only match through StartupWMClass.
    writeFile(apps.filePath(QStringLiteral("org.gnome.Terminal.desktop")),
              "[Desktop Entry]\nName=Terminal\nStartupWMClass=Gnome-terminal\n");
    // Without a Name the entry still supplies the identifier "nameless", while the name "Nameless"
    // comes from the class: the two values fall back separately.
    writeFile(apps.filePath(QStringLiteral("nameless.desktop")), "[Desktop Entry]\nType=Application\n");
    writeFile(apps.filePath(QStringLiteral("firefox-esr.desktop")), "[Desktop Entry]\nName=Firefox ESR\n");
    const DesktopEntryIndex index({apps.path()});

    struct Case {
        const char *name;
        std::optional<WindowClass> windowClass;
        QString command;
        RunningApplication expected;
    };
    const Case cases[] = {
        {"desktop entry by window class",
         WindowClass{QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")},
         QStringLiteral("gnome-terminal-"),
         {7, QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")}},
        {"entry without a name: WM_CLASS names it",
         WindowClass{QStringLiteral("nameless"), QStringLiteral("Nameless")},
         QStringLiteral("nameless"),
         {7, QStringLiteral("nameless"), QStringLiteral("Nameless")}},
        {"no entry: WM_CLASS",
         WindowClass{QStringLiteral("palaver"), QStringLiteral("Palaver")},
         QStringLiteral("palaver-bin"),
         {7, QStringLiteral("Palaver"), QStringLiteral("Palaver")}},
        {"no class part: instance",
         WindowClass{QStringLiteral("palaver"), QString()},
         QStringLiteral("palaver-bin"),
         {7, QStringLiteral("palaver"), QStringLiteral("palaver")}},
        {"no window: command as entry id",
         std::nullopt,
         QStringLiteral("firefox-esr"),
         {7, QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR")}},
        {"no window, no entry: command only",
         std::nullopt,
         QStringLiteral("daemon"),
         {7, QString(), QStringLiteral("daemon")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(identifyApplication(7, c.windowClass, c.command, index), c.expected);
    }
}

TEST(ApplicationIdentity, ProcessCommand)
{
    QTemporaryDir proc;
    // A comm file ends in a newline, which must not reach the result. The kernel cuts the name to
    // 15 bytes, hence the dangling dash.
    writeFile(proc.filePath(QStringLiteral("42/comm")), "gnome-terminal-\n");
    EXPECT_EQ(processCommand(42, proc.path()), QStringLiteral("gnome-terminal-"));
    EXPECT_EQ(processCommand(43, proc.path()), std::nullopt);
    EXPECT_EQ(processCommand(0, proc.path()), std::nullopt);
    EXPECT_EQ(processCommand(-1), std::nullopt);
    // With no folder passed, the test's own process must be found.
    EXPECT_TRUE(processCommand(QCoreApplication::applicationPid()).has_value());
}
