/*
 * Finds the focused element or the active window by asking applications over the accessibility
 * bus. Both searches start from the children of the registry's root. The focus search picks the
 * application run by the wanted process and walks its tree breadth-first, one call at a time,
 * while the window search sends its questions to the applications in batches. A failed reply reads
 * as no children or no states, so a silent application costs time but does not end a search.
 */
#include "platform/accessibility/linux/atspifocussearch.h"

#include "platform/accessibility/linux/atspistates.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QList>

#include <deque>

namespace parlendo {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

using Reference = AtspiFocusSearch::Found;

// An error reply can carry arguments too (its message text), so the type has to be checked as well
// as the list.
bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

QDBusMessage childrenCall(const Reference &element)
{
    return QDBusMessage::createMethodCall(element.service, element.path, kAccessible, QStringLiteral("GetChildren"));
}

QList<Reference> childrenIn(const QDBusMessage &reply)
{
    if (!answered(reply))
        return {};
    QList<Reference> children;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Reference child;
        QDBusObjectPath path;
        list.beginStructure();
        // The service comes from the reply along with the path; it is not assumed to be the
        // parent's.
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        children.append(child);
    }
    list.endArray();
    return children;
}

QList<Reference> childrenOf(const AtspiBus &bus, const Reference &element)
{
    return childrenIn(bus.call(element.service, element.path, kAccessible, QStringLiteral("GetChildren")));
}

}  // namespace

std::optional<AtspiFocusSearch::Found> AtspiFocusSearch::focusedElementOf(qint64 processId) const
{
    const std::optional<QString> service = applicationOf(processId);
    if (!service)
        return std::nullopt;
    return focusedIn(*service);
}

std::optional<AtspiFocusSearch::Found> AtspiFocusSearch::activeWindow(qint64 skippedProcessId) const
{
    QList<QDBusMessage> windowCalls;
    for (const Reference &application : childrenOf(m_bus, {kRegistry, kRootPath})) {
        // Dropped before the batch is built, so GetChildren is not sent to the skipped process.
        if (m_bus.processIdOf(application.service) != skippedProcessId)
            windowCalls.append(childrenCall(application));
    }
    // Each step asks every application at once: one wait per step, however many there are.
    QList<QDBusMessage> stateCalls;
    for (const QDBusMessage &reply : m_bus.callAll(windowCalls)) {
        for (const Reference &window : childrenIn(reply))
            stateCalls.append(
                QDBusMessage::createMethodCall(window.service, window.path, kAccessible, QStringLiteral("GetState")));
    }
    const QList<QDBusMessage> states = m_bus.callAll(stateCalls);
    // Reply i must belong to call i: a GetState reply holds only states, so the window's address
    // is read back from the call. With several active windows the first in registry order wins.
    for (qsizetype i = 0; i < states.size(); ++i) {
        const std::optional<AtspiStates> windowStates = AtspiStates::fromReply(states.at(i));
        if (windowStates && windowStates->has(ATSPI_STATE_ACTIVE))
            return Found{stateCalls.at(i).service(), stateCalls.at(i).path()};
    }
    return std::nullopt;
}

std::optional<QString> AtspiFocusSearch::applicationOf(qint64 processId) const
{
    // The registry's root lists every application that joined the accessibility bus.
    for (const Reference &application : childrenOf(m_bus, {kRegistry, kRootPath})) {
        if (m_bus.processIdOf(application.service) == processId)
            return application.service;
    }
    return std::nullopt;
}

std::optional<AtspiFocusSearch::Found> AtspiFocusSearch::focusedIn(const QString &service) const
{
    // Started before the windows are listed, so that call counts too. It is checked only between
    // elements: a call already under way runs to its own end, and one that times out can use up
    // the whole budget.
    const QDeadlineTimer deadline(kBudgetMs);
    struct Pending {
        Reference element;
        int depth;
    };
    // Taken from the front and filled at the back, so elements near the window come before deeper
    // ones.
    std::deque<Pending> pending;
    for (const Reference &window : childrenOf(m_bus, {service, kRootPath}))
        pending.push_back({window, 1});
    std::optional<Found> firstFocused;
    int visited = 0;
    // Running into a limit ends the walk but keeps its result: a focused element without text that
    // was already met is still returned.
    while (!pending.empty() && visited < kMaxElements && !deadline.hasExpired()) {
        const Pending next = pending.front();
        pending.pop_front();
        ++visited;
        const std::optional<AtspiStates> states = AtspiStates::fromReply(
            m_bus.call(next.element.service, next.element.path, kAccessible, QStringLiteral("GetState")));
        if (!states)
            continue;
        if (states->has(ATSPI_STATE_FOCUSED)) {
            if (holdsText(next.element))
                return next.element;
            if (!firstFocused)
                firstFocused = next.element;
        }
        // Elements of other windows, hidden ones and managed lists cannot hold our focus.
        const bool window = next.depth == 1;
        // This cuts only the descent, as the element's own focus was tested above. With kMaxDepth
        // at 16, an element at depth 16 is still tested, but its children are not queued. A window
        // is judged by its active state alone, elements below it by whether they show.
        if ((window && !states->has(ATSPI_STATE_ACTIVE)) || (!window && !states->has(ATSPI_STATE_SHOWING))
            || states->has(ATSPI_STATE_MANAGES_DESCENDANTS) || next.depth >= kMaxDepth)
            continue;
        for (const Reference &child : childrenOf(m_bus, next.element))
            pending.push_back({child, next.depth + 1});
    }
    return firstFocused;
}

bool AtspiFocusSearch::holdsText(const Found &element) const
{
    // A failed call counts as no text, which leaves the element as a fallback and lets the walk go
    // on.
    const QDBusMessage reply = m_bus.call(element.service, element.path, kAccessible, QStringLiteral("GetInterfaces"));
    return answered(reply) && reply.arguments().constFirst().toStringList().contains(kText);
}

}  // namespace parlendo
