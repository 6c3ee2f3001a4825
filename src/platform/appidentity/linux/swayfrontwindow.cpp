/*
 * Asks sway for its whole window tree on each query and walks it down to the focused node.
 * processId() and window() both go through focusedView(), each with a request of its own, so two
 * calls in a row may see different windows. Three outcomes are kept apart: an error hands the
 * question to the fallback, an empty value is sway's answer that no window has the focus, and a
 * view supplies the pid or node id.
 */
#include "platform/appidentity/linux/swayfrontwindow.h"

#include "platform/swayipc/swayipc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parlendo {

namespace {

Error badTree(const QString &detail) { return Error::make(QStringLiteral("sway.bad-tree"), detail); }

// The focused node at or below `node`, depth first through tiled and floating children.
std::optional<QJsonObject> focusedNodeIn(const QJsonObject &node)
{
    // Tested before the children, so the walk ends at the first focused node. Below one node, the
    // tiled branches are searched to the bottom before the floating ones.
    if (node.value(QLatin1String("focused")).toBool())
        return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<QJsonObject> found = focusedNodeIn(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

SwayView viewOf(const QJsonObject &node)
{
    SwayView view;
    view.nodeId = quint64(node.value(QLatin1String("id")).toInteger());
    // A missing or non-numeric pid reads as 0, which leaves processId empty instead of naming
    // process 0.
    if (const qint64 pid = node.value(QLatin1String("pid")).toInteger(); pid > 0)
        view.processId = pid;
    view.appId = node.value(QLatin1String("app_id")).toString();
    if (view.appId.isEmpty())  // an XWayland window has no app_id
        view.appId = node.value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString();
    return view;
}

}  // namespace

Result<std::optional<SwayView>> focusedViewInTree(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument tree = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return badTree(error.errorString());
    // Valid JSON that is no tree, such as {"success": false}, counts as an error too, and so leads
    // to the fallback instead of to "no window".
    if (!tree.isObject() || !tree.object().contains(QLatin1String("nodes")))
        return badTree(QStringLiteral("no root node"));
    const std::optional<QJsonObject> focused = focusedNodeIn(tree.object());
    // Only windows carry a process; a focused workspace, output or parent container sends the
    // keys to no window.
    if (!focused || !focused->contains(QLatin1String("pid")))
        return std::optional<SwayView>();
    return std::optional<SwayView>(viewOf(*focused));
}

SwayFrontWindow::SwayFrontWindow(QString socketPath, FrontWindowSource &fallback)
    : m_socketPath(std::move(socketPath)),
      m_fallback(fallback)
{}

std::optional<qint64> SwayFrontWindow::processId()
{
    const Result<std::optional<SwayView>> view = focusedView();
    if (!view)
        return m_fallback.processId();
    // Two layers: view says whether sway answered, *view whether a window has the focus.
    return *view ? (*view)->processId : std::nullopt;
}

std::optional<quint64> SwayFrontWindow::window()
{
    const Result<std::optional<SwayView>> view = focusedView();
    if (!view)
        return m_fallback.window();
    return *view ? std::optional<quint64>((*view)->nodeId) : std::nullopt;
}

Result<std::optional<SwayView>> SwayFrontWindow::focusedView() const
{
    const Result<QByteArray> tree = ask(SwayIpc::GetTree, {});
    if (!tree)
        return tree.error();
    return focusedViewInTree(*tree);
}

Result<QByteArray> SwayFrontWindow::ask(quint32 type, const QByteArray &payload) const
{
    return askSway(m_socketPath, type, payload, kTimeoutMs);
}

}  // namespace parlendo
