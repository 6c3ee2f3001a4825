// parlendoai: the push-to-talk dictation app. One instance per session; it lives in the tray and
// ends through the menu's quit row or SIGTERM, SIGINT or SIGHUP, each writing the defaults first.
// `parlendoai --exchange A B` is the updater's swap of two trees and starts nothing else; an
// install cut short is finished before anything else (InstallRecovery);
// `parlendoai --toggle` starts or ends a dictation in the running instance and ends.
#include "app/appservices.h"
#include "app/appshell.h"
#include "app/dictationsession.h"
#include "app/platformchoice.h"
#include "app/quitsignals.h"
#include "app/singleinstance.h"
#include "app/x11activation.h"
#include "core/log.h"
#include "updates/selfinstall.h"

#include <QApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace parlendo;

namespace {

// The engines stop at their next check, and one step of a model (a large model's encoder) can take
// many seconds. Everything is saved before the teardown starts, so a teardown that takes longer
// than this ends the process instead of keeping a quit waiting.
constexpr std::chrono::milliseconds kTeardownLimit{1500};

void endAfterTeardownLimit(int status)
{
    std::thread([status] {
        std::this_thread::sleep_for(kTeardownLimit);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }).detach();
}

QByteArray startupIdForActivation()
{
    const QByteArray given = qgetenv("DESKTOP_STARTUP_ID");
    return given.isEmpty() ? makeStartupId() : given;
}

// argv with Qt's -platform option added when this session needs one; the strings live as long as
// the process, as QApplication requires.
std::vector<char *> argumentsWithPlatform(int argc, char **argv)
{
    std::vector<char *> arguments(argv, argv + argc);
    QStringList given;
    for (char *argument : arguments)
        given << QString::fromLocal8Bit(argument);
    const std::optional<QString> platform = chooseQtPlatform(QProcessEnvironment::systemEnvironment(), given);
    if (platform) {
        printLine(
            QStringLiteral("[ParlendoAi] Wayland session: running as an X11 client through XWayland (-platform %1)")
                .arg(*platform));
        static QByteArray option("-platform");
        static QByteArray name = platform->toLocal8Bit();
        arguments.insert(arguments.begin() + std::min(argc, 1), {option.data(), name.data()});
    }
    arguments.push_back(nullptr);
    return arguments;
}

}  // namespace

int main(int argc, char **argv)
{
    // The install script's swap of two trees runs before any Qt object exists.
    if (const std::optional<int> status = ExchangeMode::run(argc, argv))
        return *status;
    if (const std::optional<int> status = ToggleMode::run(argc, argv))
        return *status;
    if (const std::optional<int> status = InstallRecovery::run(argc, argv))
        return *status;

    std::vector<char *> arguments = argumentsWithPlatform(argc, argv);
    int argumentCount = int(arguments.size()) - 1;
    QApplication app(argumentCount, arguments.data());
    QApplication::setApplicationName(QStringLiteral("ParlendoAi"));
    QApplication::setApplicationVersion(QStringLiteral(PARLENDO_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("dev.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.dev.ParlendoAi"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ParlendoAi/App/appicon.svg")));
    QApplication::setQuitOnLastWindowClosed(false);

    // Watched from the start, so a signal while the services are still being made ends the app
    // rather than killing it half-built.
    AppShell *quitTarget = nullptr;
    bool quitRequested = false;
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&](int number) {
        printLine(QStringLiteral("[ParlendoAi] quitting on signal %1").arg(number));
        quitRequested = true;
        if (quitTarget)
            quitTarget->quit();
    });

    SingleInstance instance;
    if (instance.claim(startupIdForActivation()) == SingleInstance::Claim::secondary)
        return 0;

    const std::unique_ptr<AppServices> services = makeAppServices();
    AppShell shell(*services);
    quitTarget = &shell;
    QObject::connect(&instance, &SingleInstance::activationRequested, &shell,
                     [&shell](const QByteArray &startupId) { shell.openMainWindow(startupId); });
    QObject::connect(&instance, &SingleInstance::toggleRequested, &shell,
                     [&services] { services->session().toggleDictation(); });
    if (!shell.start())
        return 1;
    // A signal read during start-up (a wait on another application runs the events) came before
    // the event loop it would have ended.
    const int status = quitRequested ? 0 : QApplication::exec();
    services->flushDefaults();
    endAfterTeardownLimit(status);
    return status;
}
