#include "platform/appidentity/linux/swayfrontwindow.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstring>

namespace parlendo {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = sizeof(kMagic) - 1;
constexpr qsizetype kHeaderSize = kMagicSize + 2 * sizeof(quint32);
constexpr quint32 kGetTree = 4;
// A tree of a few hundred windows is well below this; more means we are not talking to sway.
constexpr quint32 kMaxAnswerSize = 64 << 20;

Error noAnswer(const QString &detail) { return Error::make(QStringLiteral("sway.no-answer"), detail); }
Error badTree(const QString &detail) { return Error::make(QStringLiteral("sway.bad-tree"), detail); }

QByteArray message(quint32 type, const QByteArray &payload)
{
    // i3's framing: magic, payload length and type in the machine's own byte order, payload.
    QByteArray bytes(kMagic, kMagicSize);
    const quint32 header[] = {quint32(payload.size()), type};
    bytes.append(reinterpret_cast<const char *>(header), sizeof(header));
    return bytes + payload;
}

// The focused node at or below `node`, depth first through tiled and floating children.
std::optional<QJsonObject> focusedNodeIn(const QJsonObject &node)
{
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
    const Result<QByteArray> tree = ask(kGetTree, {});
    if (!tree)
        return tree.error();
    return focusedViewInTree(*tree);
}

Result<QByteArray> SwayFrontWindow::ask(quint32 type, const QByteArray &payload) const
{
    if (m_socketPath.isEmpty())
        return noAnswer(QStringLiteral("no sway socket"));
    const QDeadlineTimer deadline(kTimeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return noAnswer(socket.errorString());
    socket.write(message(type, payload));
    QByteArray answer;
    qsizetype expected = kHeaderSize;
    while (answer.size() < expected) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            return noAnswer(socket.errorString());
        answer += socket.read(expected - answer.size());
        if (expected == kHeaderSize && answer.size() == kHeaderSize) {
            if (!answer.startsWith(kMagic))
                return noAnswer(QStringLiteral("not an i3-ipc answer"));
            quint32 header[2];
            std::memcpy(header, answer.constData() + kMagicSize, sizeof(header));
            if (header[0] > kMaxAnswerSize || header[1] != type)
                return noAnswer(QStringLiteral("unexpected answer of type %1, %2 bytes").arg(header[1]).arg(header[0]));
            expected += header[0];
        }
    }
    return answer.mid(kHeaderSize);
}

}  // namespace parlendo
