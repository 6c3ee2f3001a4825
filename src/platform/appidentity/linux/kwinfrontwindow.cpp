/*
 * Keeps the last window KWin reported over D-Bus and answers queries from that memory, without
 * asking KWin at query time. start() finds KWin's unique bus name, exports this object, writes the
 * script to a temporary folder and then has KWin load and run it; the export comes first so that
 * the script's calls have an object to reach. Each accepted call to activated() replaces the
 * stored view. Until the first one, both queries go to the fallback.
 */
#include "platform/appidentity/linux/kwinfrontwindow.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QHash>

namespace parlendo {

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
constexpr int kTimeoutMs = 2000;

// Reports the active window now and at each activation; KWin runs it until it is unloaded.
QByteArray scriptFor(const QString &service)
{
    // %1 becomes this process's unique bus name and %2 the object path. With no active client the
    // script sends an empty class, pid 0 and an empty id, so "nothing active" is reported too.
    return QStringLiteral(R"(function report(client) {
    callDBus("%1", "%2", "com.dev.ParlendoAi.KWinFrontWindow", "activated",
             client ? String(client.resourceClass) : "", client ? client.pid : 0,
             client ? String(client.internalId) : "");
}
workspace.clientActivated.connect(report);
report(workspace.activeClient);
)")
        .arg(service, KWinFrontWindow::kObjectPath)
        .toUtf8();
}

QDBusMessage callKWin(QDBusConnection &bus, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kKWin, path, interface, method);
    message.setArguments(arguments);
    // Blocks the calling thread until the reply or the time-out. A failure comes back as a message
    // of another type than ReplyMessage, which is why start() tests the type.
    return bus.call(message, QDBus::Block, kTimeoutMs);
}

}  // namespace

// The pid in the plugin name keeps two running instances from using the same script name in KWin:
// pid 4242 gives "parlendoai-front-window-4242".
KWinFrontWindow::KWinFrontWindow(QDBusConnection bus, FrontWindowSource &fallback)
    : m_bus(std::move(bus)),
      m_fallback(fallback),
      m_pluginName(QStringLiteral("parlendoai-front-window-%1").arg(QCoreApplication::applicationPid()))
{}

KWinFrontWindow::~KWinFrontWindow()
{
    if (m_loaded)
        callKWin(m_bus, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                 QStringLiteral("unloadScript"), {m_pluginName});
    m_bus.unregisterObject(kObjectPath);
}

bool KWinFrontWindow::start()
{
    // Kept as the unique name because D-Bus messages carry their sender's unique name, which
    // activated() compares. Empty means that nobody owns the KWin name.
    m_kwinService = m_bus.interface()->serviceOwner(kKWin).value();
    if (m_kwinService.isEmpty())
        return false;
    if (!m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        printLine(QStringLiteral("[ParlendoAi][KWinFrontWindow] cannot export ") + kObjectPath);
        return false;
    }
    const QString path = m_scriptDir.filePath(QStringLiteral("frontwindow.js"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write(scriptFor(m_bus.baseService())) < 0) {
        printLine(QStringLiteral("[ParlendoAi][KWinFrontWindow] cannot write the script: ") + script.errorString());
        return false;
    }
    // Closing flushes the buffered text, so that KWin finds the whole script when it opens the
    // path.
    script.close();
    const QDBusMessage loaded = callKWin(m_bus, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                         QStringLiteral("loadScript"), {path, m_pluginName});
    // The reply carries the script's number, which also forms the object path for run: 3 gives
    // "/3". A negative number means that nothing was loaded.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()
        || loaded.arguments().constFirst().toInt() < 0) {
        printLine(QStringLiteral("[ParlendoAi][KWinFrontWindow] KWin did not load the script: ")
                  + loaded.errorMessage());
        return false;
    }
    // Set before the run, so the destructor unloads the script even when running it fails.
    m_loaded = true;
    // The script runs once its object is told to (loadScript only reads it).
    const QString scriptPath = QLatin1Char('/') + QString::number(loaded.arguments().constFirst().toInt());
    const QDBusMessage ran =
        callKWin(m_bus, scriptPath, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
    if (ran.type() != QDBusMessage::ReplyMessage) {
        printLine(QStringLiteral("[ParlendoAi][KWinFrontWindow] KWin did not run the script: ") + ran.errorMessage());
        return false;
    }
    return true;
}

void KWinFrontWindow::activated(const QString &resourceClass, int processId, const QString &internalId)
{
    // Only KWin may say which window is in front.
    if (message().service() != m_kwinService)
        return;
    // The interface wants a number, so the id text is hashed; the same text gives the same number
    // throughout this process. An empty id gives 0, which window() reports as no window.
    m_view = KWinView{processId, resourceClass, internalId.isEmpty() ? 0 : quint64(qHash(internalId))};
}

std::optional<qint64> KWinFrontWindow::processId()
{
    if (!m_view)
        return m_fallback.processId();
    // Once a view exists the fallback is no longer asked: pid 0 is KWin's answer that no window is
    // active.
    return m_view->processId > 0 ? std::optional<qint64>(m_view->processId) : std::nullopt;
}

std::optional<quint64> KWinFrontWindow::window()
{
    if (!m_view)
        return m_fallback.window();
    return m_view->window ? std::optional<quint64>(m_view->window) : std::nullopt;
}

}  // namespace parlendo
