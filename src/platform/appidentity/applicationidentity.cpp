/*
 * Turns what is known of a process, its window class and command name, into an identifier and a
 * display name, with a desktop entry preferred where one matches.
 */
#include "platform/appidentity/applicationidentity.h"

#include <QFile>

namespace parlendo {

namespace {

QString windowClassName(const std::optional<WindowClass> &windowClass)
{
    if (!windowClass)
        return {};
    return windowClass->className.isEmpty() ? windowClass->instance : windowClass->className;
}

}  // namespace

RunningApplication identifyApplication(qint64 pid, const std::optional<WindowClass> &windowClass,
                                       const QString &command, const DesktopEntryIndex &entries)
{
    // A window class that matches no entry does not fall back to the command; the command is
    // looked up only when there is no window class.
    const std::optional<DesktopEntry> entry =
        windowClass ? entries.findForWindowClass(windowClass->instance, windowClass->className)
                    : entries.findById(command);
    RunningApplication app;
    app.pid = pid;
    app.identifier = entry ? entry->id : windowClassName(windowClass);
    // An entry without a Name still gives the identifier, while the name moves on to the window
    // class and then to the command.
    if (entry && !entry->name.isEmpty())
        app.name = entry->name;
    else if (!windowClassName(windowClass).isEmpty())
        app.name = windowClassName(windowClass);
    else
        app.name = command;
    return app;
}

std::optional<QString> processCommand(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(procRoot + u'/' + QString::number(pid) + QStringLiteral("/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString command = QString::fromUtf8(file.read(256));
    // Only the one line feed that the kernel adds is removed.
    if (command.endsWith(u'\n'))
        command.chop(1);
    return command;
}

}  // namespace parlendo
