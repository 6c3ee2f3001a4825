// Another Wayland client that owns the clipboard with several formats at once (wl-copy offers one
// per process): datacontrol_owner <MIME type> <file>... offers each file's bytes as its type and
// serves them until it is ended.
#include "platform/clipboard/wayland/datacontrolclipboard.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() % 2 != 0) {
        std::fprintf(stderr, "usage: datacontrol_owner <MIME type> <file>...\n");
        return 2;
    }
    parlendo::ClipboardSnapshot content;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        QFile file(arguments[i + 1]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "datacontrol_owner: cannot read %s\n", qPrintable(arguments[i + 1]));
            return 1;
        }
        content.formats.append({arguments[i], file.readAll()});
    }
    parlendo::DataControlClipboard clipboard;
    if (const auto opened = clipboard.open(); !opened) {
        std::fprintf(stderr, "datacontrol_owner: %s\n", qPrintable(opened.error().logText()));
        return 1;
    }
    clipboard.restore(content);
    return app.exec();
}
