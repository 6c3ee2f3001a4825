// parlendoai-desktop-entry <entry file> <executable>: writes the user's desktop entry for the app,
// its Exec= value quoted as the desktop-entry rules want it.
#include "platform/loginitem/linux/xdgautostartloginitem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s <entry file> <executable>\n", argv[0]);
        return 2;
    }
    const QString entryPath = args.at(1);
    const QString executable = QFileInfo(args.at(2)).absoluteFilePath();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=ParlendoAi\n"
                                         "Comment=Push-to-talk dictation\n"
                                         "Exec=%1\n"
                                         "Icon=com.dev.ParlendoAi\n"
                                         "StartupWMClass=parlendoai\n"
                                         "StartupNotify=true\n"
                                         "Terminal=false\n"
                                         "Categories=Utility;Accessibility;\n"
                                         // KWin offers its fake-input protocol (keys into native
                                         // Wayland windows) only to programs whose entry asks.
                                         "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
                              .arg(parlendo::desktopExecArgument(executable));
    QDir().mkpath(QFileInfo(entryPath).absolutePath());
    QSaveFile file(entryPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(entryPath));
        return 1;
    }
    return 0;
}
