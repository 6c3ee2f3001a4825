/*
 * Copies a service's .env assignments into this process's environment, where clients and child
 * processes started later find them.
 */
#include "serviceenvironment.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace parlendo::test {

bool loadServiceEnvironment(const QString &dir, const QString &service)
{
    QFile file(QDir(dir).filePath(service + QStringLiteral(".env")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' (-1) or no name (0). Only the first '=' splits, so A=b=c sets A
        // to "b=c".
        if (eq <= 0)
            continue;
        const QByteArray name = line.left(eq).toLocal8Bit();
        const QByteArray value = line.mid(eq + 1).toLocal8Bit();
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    return true;
}

}  // namespace parlendo::test
