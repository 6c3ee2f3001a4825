/*
 * Chooses a sound settings program from an environment and starts it. soundSettingsCommand() only
 * decides; start() runs the result with the same environment it was looked up in.
 */
#include "platform/privacy/linux/soundsettingslauncher.h"

#include "core/log.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace parlendo {

namespace {

QString findOnPath(const QString &name, const QProcessEnvironment &environment)
{
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // findExecutable() given an empty list would search this process's own PATH, so an environment
    // without one has to answer here.
    return path.isEmpty() ? QString() : QStandardPaths::findExecutable(name, path);
}

bool onGnome(const QProcessEnvironment &environment)
{
    // The variable is a colon-separated list: "ubuntu:GNOME" splits into "ubuntu" and "GNOME", and
    // the second matches.
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

}  // namespace

std::optional<DesktopCommand> soundSettingsCommand(const QProcessEnvironment &environment)
{
    if (onGnome(environment)) {
        const QString controlCenter = findOnPath(QStringLiteral("gnome-control-center"), environment);
        if (!controlCenter.isEmpty())
            return DesktopCommand{controlCenter, {QStringLiteral("sound")}};
    }
    // Also reached on GNOME when its control centre is not installed.
    const QString volumeControl = findOnPath(QStringLiteral("pavucontrol"), environment);
    if (!volumeControl.isEmpty())
        return DesktopCommand{volumeControl, {}};
    return std::nullopt;
}

bool SoundSettingsLauncher::start() const
{
    const std::optional<DesktopCommand> command = soundSettingsCommand(m_environment);
    if (!command) {
        printLine(QStringLiteral("[ParlendoAi] no sound settings found (gnome-control-center, pavucontrol)"));
        return false;
    }
    QProcess process;
    process.setProgram(command->program);
    process.setArguments(command->arguments);
    process.setProcessEnvironment(m_environment);
    // The detached program does not belong to `process`, which may go out of scope while it runs.
    const bool started = process.startDetached();
    if (!started)
        printLine(QStringLiteral("[ParlendoAi] could not start ") + command->program);
    return started;
}

}  // namespace parlendo
