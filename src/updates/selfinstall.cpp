/*
 * Supplies an executable copy of the install script and the argument list to start it with. The
 * text comes from the program's embedded resources; if that cannot be opened the text is empty,
 * and writeScript fails before it touches the path.
 */
#include "updates/selfinstall.h"

#include <QFile>
#include <QSaveFile>

namespace parlendo::SelfInstall {

QString scriptText()
{
    QFile file(QStringLiteral(":/parlendo/updates/selfupdate.sh"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList scriptArguments(const QString &scriptPath, qint64 pid, const QString &unpackFolder, const QString &source,
                            const QString &prefix, const QString &logPath, const QString &refusedPath)
{
    return {scriptPath, QString::number(pid), unpackFolder, source, prefix, logPath, refusedPath};
}

Result<void> writeScript(const QString &path)
{
    const QByteArray text = scriptText().toUtf8();
    if (text.isEmpty())
        return Error::make(QStringLiteral("script"), QStringLiteral("the install script is missing from the build"));
    QSaveFile file(path);
    // Permissions go on the temporary file, so commit() renames a complete, executable script into
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || !file.commit())
        return Error::make(QStringLiteral("script"), file.errorString());
    return {};
}

}  // namespace parlendo::SelfInstall
