// Opening the privacy panes: the accessibility guide in the page's locale, the desktop's sound
// settings started as a real detached process found on PATH, and nothing for other anchors.
#include "platform/privacy/linux/desktopprivacysettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// A folder for PATH holding the named programs, each a script that notes its arguments in a file
// beside it.
class ProgramsOnPath {
public:
    // Each script is written with its own absolute path inside, so the record lands beside it
    // whatever working folder the started process has. For "pavucontrol" it is pavucontrol.ran in
    // the temporary folder.
    explicit ProgramsOnPath(const QStringList &programs)
    {
        for (const QString &name : programs) {
            QFile script(m_dir.filePath(name));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1.ran\"\n").arg(m_dir.filePath(name)).toUtf8());
            // Closing flushes the text and gives up the write handle; Linux refuses to execute a
            // file that is still open for writing.
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Starts from an empty environment rather than the machine's, so a control centre really
    // installed there cannot be found through this PATH. An empty desktop leaves
    // XDG_CURRENT_DESKTOP unset instead of setting it to an empty string.
    QProcessEnvironment environment(const QString &desktop) const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), m_dir.path());
        if (!desktop.isEmpty())
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        return env;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    // The folder goes with this object, so it has to outlive any process started from it and the
    // reading of its record.
    QTemporaryDir m_dir;
};

TEST(SoundSettings, CommandByDesktopAndWhatIsInstalled)
{
    // XDG_CURRENT_DESKTOP is a colon-separated list, so "ubuntu:GNOME" checks that GNOME counts
    // when it is not the first entry. Under XFCE the control centre is passed over although it is
    // installed.
    const struct {
        const char *name;
        QStringList installed;
        QString desktop;
        std::optional<QString> program;
        QStringList arguments;
    } cases[] = {
        {"GNOME with its control centre",
         {"gnome-control-center", "pavucontrol"},
         "ubuntu:GNOME",
         "gnome-control-center",
         {"sound"}},
        {"GNOME without it", {"pavucontrol"}, "GNOME", "pavucontrol", {}},
        {"another desktop", {"gnome-control-center", "pavucontrol"}, "XFCE", "pavucontrol", {}},
        {"nothing installed", {}, "KDE", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramsOnPath programs(c.installed);
        const std::optional<DesktopCommand> command = soundSettingsCommand(programs.environment(c.desktop));
        // Stops the case on a mismatch, so below a present command also means that c.program holds
        // a value to dereference.
        ASSERT_EQ(command.has_value(), c.program.has_value());
        if (command) {
            EXPECT_EQ(*command, (DesktopCommand{programs.path(*c.program), c.arguments}));
        }
    }
}

TEST(DesktopPrivacySettings, EachAnchorOpensItsPaneAndOthersNothing)
{
    const ProgramsOnPath programs({QStringLiteral("gnome-control-center")});
    QStringList guides;
    DesktopPrivacySettings settings([&](const QString &locale) { guides << locale; },
                                    SoundSettingsLauncher(programs.environment(QStringLiteral("GNOME"))));

    EXPECT_TRUE(settings.openPrivacySettings(QStringLiteral("Privacy_Accessibility"), QStringLiteral("zh-Hans")));
    EXPECT_EQ(guides, QStringList{QStringLiteral("zh-Hans")});

    EXPECT_TRUE(settings.openPrivacySettings(QStringLiteral("Privacy_Microphone"), QStringLiteral("en")));
    QFile ran(programs.path(QStringLiteral("gnome-control-center")) + QStringLiteral(".ran"));
    // The process is detached and leaves nothing to wait on, so its record is polled. The shell
    // creates the file before echo fills it, hence the check on size as well as existence.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.exists() && ran.size() > 0; }, 10000));
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll().trimmed(), QByteArray("sound"));

    // The last anchor begins with a valid name, so matching by prefix would wrongly accept it.
    for (const char *anchor : {"Privacy_Camera", "", "Privacy_Microphone&x=1"})
        EXPECT_FALSE(settings.openPrivacySettings(QString::fromUtf8(anchor), QStringLiteral("en"))) << anchor;
    // Still the one entry from the accessibility anchor: neither the microphone nor the refused
    // anchors called the guide.
    EXPECT_EQ(guides.size(), 1);

    const ProgramsOnPath none({});
    DesktopPrivacySettings bare([](const QString &) {}, SoundSettingsLauncher(none.environment(QString())));
    EXPECT_FALSE(bare.openPrivacySettings(QStringLiteral("Privacy_Microphone"), QStringLiteral("en")));
}

}  // namespace
}  // namespace parlendo
