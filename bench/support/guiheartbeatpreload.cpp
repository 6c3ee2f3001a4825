// Watches a Qt program the benchmarks run, without the program knowing, when loaded with
// LD_PRELOAD=<this module>; each watch is on only while its variable names a file:
// - PARLENDO_GUI_STALLS_FILE: a GuiHeartbeat on the thread that makes the application object, from
//   its event loop's start; one line per stall, "<pid> <start ns> <end ns>" on CLOCK_MONOTONIC;
// - PARLENDO_OUTPUT_STAMPS: what the program writes to its standard output and error goes on to
//   its standard output (the two merged, as the app launcher reads them), and each line also into
//   the file as "<ns> <line>", stamped as it was written. What a program writes just before it
//   ends may not get through.
// Test support only: nothing that ships links it.
#include "guiheartbeat.h"
#include "monotonicclock.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

void forwardAndStamp(int in, int out, int stamps)
{
    std::string pending;
    char chunk[4096];
    for (ssize_t read; (read = ::read(in, chunk, sizeof chunk)) > 0;) {
        const std::string at = std::to_string(parlendo::test::monotonicNs()) + ' ';
        writeAll(out, chunk, size_t(read));
        pending.append(chunk, size_t(read));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = at + pending.substr(0, end + 1);
            writeAll(stamps, line.data(), line.size());
        }
    }
}

// Before main: the program's first lines are stamped too.
__attribute__((constructor)) void stampOutput()
{
    const char *path = std::getenv("PARLENDO_OUTPUT_STAMPS");
    if (!path || !*path)
        return;
    const int stamps = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int pipe[2];
    if (stamps < 0 || pipe2(pipe, O_CLOEXEC) != 0) {
        std::perror(path);
        return;
    }
    const int out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(pipe[1], STDOUT_FILENO);
    dup2(pipe[1], STDERR_FILENO);
    ::close(pipe[1]);
    std::thread([in = pipe[0], out, stamps] { forwardAndStamp(in, out, stamps); }).detach();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startHeartbeat)
