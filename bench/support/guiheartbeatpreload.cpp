// Watches the GUI thread of a Qt program the benchmarks run, without the program knowing: loaded
// with LD_PRELOAD=<this module> and PARLENDO_GUI_STALLS_FILE=<file>, it starts a GuiHeartbeat on
// the thread that makes the application object, once its event loop runs, and appends one line per
// stall to the file: "<pid> <start ns> <end ns>" on CLOCK_MONOTONIC. Without the file it does
// nothing. Test support only: nothing that ships links it.
#include "guiheartbeat.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

void appendStall(int fd, const parlendo::bench::GuiHeartbeat::Stall &stall)
{
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%lld %lld %lld\n", static_cast<long long>(getpid()),
                                     static_cast<long long>(stall.startNs), static_cast<long long>(stall.endNs));
    // One write of a short line to a file opened for appending: lines of several processes never mix.
    if (length > 0 && ::write(fd, line, size_t(length)) < 0)
        std::perror("gui heartbeat");
}

void startHeartbeat()
{
    const QByteArray file = qgetenv("PARLENDO_GUI_STALLS_FILE");
    if (file.isEmpty())
        return;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(file.constData());
        return;
    }
    // Called from inside the application object's constructor: beat once its events run.
    QCoreApplication *app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app,
        [app, fd] {
            auto *heartbeat =
                new parlendo::bench::GuiHeartbeat([fd](const auto &stall) { appendStall(fd, stall); }, app);
            heartbeat->start();
        },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startHeartbeat)
