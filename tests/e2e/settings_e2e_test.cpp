// The real parlendoai started on a damaged settings file: the file is kept aside, and the main
// window tells so once, in the interface language, naming the copy; the next start tells nothing.
#include "applauncher.h"
#include "openbox.h"
#include "settings/interfacelanguage.h"
#include "settings/startupnotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace parlendo {
namespace {

using test::AppLauncher;

constexpr int kWaitMs = 20000;
const QString kTitle = QStringLiteral("ParlendoAi");
const QByteArray kDamaged = R"({"format": "parlendo-defaults", "version": 1, "values": {"k": )";

// The copies of damaged settings beside the settings file, by full path.
QStringList copiesOfSettings(const AppLauncher &app)
{
    const QFileInfo settings(app.defaultsPath());
    QStringList copies;
    for (const QFileInfo &copy : QDir(settings.absolutePath()).entryInfoList({settings.fileName() + ".corrupt-*"}))
        copies << copy.absoluteFilePath();
    return copies;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool hasLineContaining(const QStringList &tree, const QString &text)
{
    for (const QString &line : tree) {
        if (line.contains(text))
            return true;
    }
    return false;
}

TEST(SettingsStartup, DamagedSettingsAreToldOnceOverTheMainWindowNamingTheCopy)
{
    for (const bool withWindowManager : {false, true}) {
        SCOPED_TRACE(withWindowManager ? "under openbox" : "without a window manager");
        AppLauncher app;
        // The interface follows the system's language, the settings being gone.
        app.setEnvironmentValue(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        {
            QFile settings(app.defaultsPath());
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            settings.write(kDamaged);
        }
        std::optional<test::Openbox> windowManager;
        if (withWindowManager) {
            windowManager.emplace(app);
            ASSERT_TRUE(windowManager->waitUntilManaging(kWaitMs));
        }

        ASSERT_TRUE(app.start());
        QStringList copies;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(copies = copiesOfSettings(app)).isEmpty(); }, kWaitMs));
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(contentOf(copies.first()), kDamaged);
        const QString notice = defaultsMovedAsideText(copies.first(), AppSupportedLocale::de);
        ASSERT_TRUE(app.waitShowing(QStringLiteral("label"), notice, kWaitMs))
            << app.accessibleTree().join('\n').toStdString();
        const QRect box = app.accessibleExtents(QStringLiteral("alert"), kTitle);
        const QRect window = app.accessibleExtents(QStringLiteral("frame"), kTitle);
        EXPECT_TRUE(window.contains(box.center())) << "the notice at " << box.x() << "," << box.y() << " "
                                                   << box.width() << "x" << box.height() << ", the window at "
                                                   << window.x() << "," << window.y() << " " << window.width()
                                                   << "x" << window.height();
        EXPECT_EQ(app.terminate(SIGTERM), 0);

        ASSERT_TRUE(app.start());
        // The notice opens before the event loop runs, and AT-SPI is answered from that loop: once
        // the window shows there, a notice of this start would show too.
        ASSERT_TRUE(app.waitShowing(QStringLiteral("frame"), kTitle, kWaitMs));
        const QStringList tree = app.accessibleTree();
        EXPECT_FALSE(hasLineContaining(tree, QStringLiteral("alert\t"))) << tree.join('\n').toStdString();
        EXPECT_FALSE(hasLineContaining(tree, copies.first())) << tree.join('\n').toStdString();
        EXPECT_EQ(copiesOfSettings(app), copies);
        EXPECT_EQ(app.terminate(SIGTERM), 0);
    }
}

}  // namespace
}  // namespace parlendo
