/*
 * Carries a signal out of its handler over a socket pair: the handler writes the number as one
 * byte to end 1, and a notifier on end 0 wakes the event loop, where readSignal emits it.
 */
#include "app/quitsignals.h"

#include "core/log.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace parlendo {

namespace {

// At file scope because a signal handler gets no context pointer.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls here: the number goes through the pipe to the GUI thread.
void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        printLine(QStringLiteral("[ParlendoAi] cannot watch quit signals: socketpair failed"));
        // Leaves before any handler is installed, so the signals keep their earlier effect.
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // The handlers go before the descriptors close, so that none writes to a closed one.
    for (int number : kSignals)
        std::signal(number, SIG_DFL);
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void QuitSignals::readSignal()
{
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) == 1)
        emit quitRequested(byte);
}

}  // namespace parlendo
