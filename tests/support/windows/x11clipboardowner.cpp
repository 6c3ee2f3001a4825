// Another X11 client owning the clipboard with several targets at once, each served byte for byte
// (xclip offers one per process): x11_clipboard_owner <target> <file>... offers each file's bytes as
// its target, prints "owned" once it holds the clipboard and serves it until it is ended.
#include "platform/clipboard/linux/x11selection.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() % 2 != 0) {
        std::fprintf(stderr, "usage: x11_clipboard_owner <target> <file>...\n");
        return 2;
    }
    parlendo::ClipboardSnapshot content;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        QFile file(arguments[i + 1]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "x11_clipboard_owner: cannot read %s\n", qPrintable(arguments[i + 1]));
            return 1;
        }
        content.formats.append({arguments[i], file.readAll()});
    }
    parlendo::X11SelectionOwner owner;
    if (!owner.own(content)) {
        std::fprintf(stderr, "x11_clipboard_owner: no X server at DISPLAY, or the clipboard was not taken\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    return app.exec();
}
