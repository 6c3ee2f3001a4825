/*
 * Tells which process owns the window in front, trying the cheapest source first: Qt's own focus
 * window, then the last window known active, then a search through the applications. The sources
 * share m_latest: activation events and a successful search set it, while a matching deactivation
 * or a failed check clears it.
 */
#include "platform/accessibility/linux/atspifrontwindow.h"

#include "platform/accessibility/linux/atspifocussearch.h"
#include "platform/accessibility/linux/atspistates.h"

#include <QGuiApplication>

namespace parlendo {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// Roles of top-level windows; other elements (list items, tabs) also take the active state.
bool isWindowRole(uint role)
{
    switch (role) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
        return true;
    default:
        return false;
    }
}

}  // namespace

AtspiFrontWindow::AtspiFrontWindow(std::function<std::shared_ptr<const AtspiBus>()> trackedBus)
    : m_trackedBus(std::move(trackedBus))
{}

void AtspiFrontWindow::noteActivation(const QString &service, const QString &path, bool active)
{
    const Window window{service, path};
    // A deactivation clears only its own window. If A is active, B is announced and A's
    // deactivation arrives last, B stays.
    if (active)
        m_latest = window;
    else if (m_latest == window)
        m_latest.reset();
}

std::optional<qint64> AtspiFrontWindow::processId()
{
    const qint64 ownProcessId = QCoreApplication::applicationPid();
    // Qt knows when one of our windows has the focus; our own bridge may announce nothing.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::focusWindow())
        return ownProcessId;
    // Held until the method returns, so the bus outlives the calls even if its owner lets go of it
    // meanwhile.
    const std::shared_ptr<const AtspiBus> bus = m_trackedBus();
    if (!bus)
        return std::nullopt;
    if (const std::optional<qint64> announced = announcedProcessId(*bus))
        return announced;
    const std::optional<AtspiFocusSearch::Found> found = AtspiFocusSearch(*bus).activeWindow(ownProcessId);
    if (!found)
        return std::nullopt;
    // Remembered so that the next call needs to check just this window instead of searching again.
    m_latest = Window{found->service, found->path};
    return bus->processIdOf(found->service);
}

std::optional<qint64> AtspiFrontWindow::announcedProcessId(const AtspiBus &bus)
{
    if (!m_latest)
        return std::nullopt;
    // Copied first: an event handled during the calls below may replace it.
    const Window latest = *m_latest;
    const std::optional<qint64> processId = bus.processIdOf(latest.service);
    // Has to come before isActiveWindow(), which would call our own bridge and wait on the thread
    // that must answer.
    if (processId == QCoreApplication::applicationPid())
        return processId;
    if (processId && isActiveWindow(bus, latest))
        return processId;
    // A window announced during the calls is newer and must not be wiped here; this call still
    // answers nothing, and processId() goes on to search.
    if (m_latest == latest)
        m_latest.reset();
    return std::nullopt;
}

bool AtspiFrontWindow::isActiveWindow(const AtspiBus &bus, const Window &window) const
{
    // One batch means one wait for both questions. The answers are read by position, so the order
    // of the two calls matters.
    const QList<QDBusMessage> answers = bus.callAll(
        {QDBusMessage::createMethodCall(window.service, window.path, kAccessible, QStringLiteral("GetState")),
         QDBusMessage::createMethodCall(window.service, window.path, kAccessible, QStringLiteral("GetRole"))});
    const std::optional<AtspiStates> states = AtspiStates::fromReply(answers.at(0));
    const QDBusMessage &role = answers.at(1);
    return states && states->has(ATSPI_STATE_ACTIVE) && role.type() == QDBusMessage::ReplyMessage
           && !role.arguments().isEmpty() && isWindowRole(role.arguments().constFirst().toUInt());
}

}  // namespace parlendo
