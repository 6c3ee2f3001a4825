/*
 * Keeps the login setting in one desktop entry file. Registering and unregistering both rewrite
 * that file whole through writeEntry() and differ only in the switch keys at its end; status()
 * reads it afresh at each call and looks for those keys in the main group. The executable path
 * passes through desktopExecArgument() on its way into the file, so that it survives being read
 * first as a string value and then as a command line.
 */
#include "xdgautostartloginitem.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace parlendo {

namespace {

constexpr char kEntryFileName[] = "com.dev.ParlendoAi.desktop";

bool needsQuoting(const QString &argument)
{
    // '%' is not in this set, since doubling it is enough: 100% is written as 100%% without
    // quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Unquoted, an empty argument would vanish from the command line.
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

QString quoted(const QString &argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString escapedStringValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// True when the entry's main group switches autostart off.
bool switchedOff(const QByteArray &contents)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Each header decides anew, so keys before the first header or under another group,
            // such as an action's, are ignored.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines without '=' and those with nothing before it.
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

}  // namespace

// The string escapes come last because a reader undoes them first. For a$b, quoting gives "a\$b"
// and escaping doubles the backslash, so the file holds "a\\$b".
QString desktopExecArgument(const QString &argument)
{
    QString arg = needsQuoting(argument) ? quoted(argument) : argument;
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapedStringValue(arg);
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executablePath) : m_executablePath(std::move(executablePath)) {}

QString XdgAutostartLoginItem::entryPath()
{
    return AppPaths::autostartDir() + QLatin1Char('/') + QLatin1String(kEntryFileName);
}

LoginItem::Status XdgAutostartLoginItem::status() const
{
    QFile file(entryPath());
    if (!file.exists())
        return Status::notRegistered;
    if (!file.open(QIODevice::ReadOnly))
        return Status::notFound;
    return switchedOff(file.readAll()) ? Status::disabled : Status::enabled;
}

Result<void> XdgAutostartLoginItem::registerItem() { return writeEntry(true); }

Result<void> XdgAutostartLoginItem::unregisterItem() { return writeEntry(false); }

Result<void> XdgAutostartLoginItem::writeEntry(bool enabled)
{
    const QString dir = AppPaths::autostartDir();
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
        return Error::make(QStringLiteral("autostart_folder"), QStringLiteral("cannot create folder %1").arg(dir),
                           QStringLiteral("The autostart folder %1 cannot be created.").arg(dir));
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=ParlendoAi\nExec=")
                   + desktopExecArgument(m_executablePath) + QStringLiteral("\nTerminal=false\n");
    // switchedOff() needs just one of the two "off" keys; both are written because some desktops
    // may heed only one.
    text += enabled ? QStringLiteral("X-GNOME-Autostart-enabled=true\n")
                    : QStringLiteral("X-GNOME-Autostart-enabled=false\nHidden=true\n");

    // QSaveFile replaces the entry only at commit(), so a failed open or write leaves the old
    // file, and with it the old status.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        return Error::make(QStringLiteral("autostart_entry"),
                           file.fileName() + QStringLiteral(": ") + file.errorString(),
                           QStringLiteral("The autostart entry cannot be written: %1").arg(file.errorString()));
    }
    return {};
}

}  // namespace parlendo
