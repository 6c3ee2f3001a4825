#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace parlendo {

// Calls into other applications over the accessibility bus, on a connection of our own.
//
// A call waits little more than kCallTimeoutMs for its answer, and the calling (GUI) thread keeps
// running its event loop meanwhile: the application asked may ask us something first (a Qt
// application reading the clipboard we own does, before it answers anything else), and our
// windows, timers and clipboard keep being served while an application is busy or stopped.
// Callers must expect other events to be handled during a call.
class AtspiBus {
public:
    static constexpr int kCallTimeoutMs = 500;  // AtspiAccessibility::kCallTimeoutMs
    // Where the session bus's accessibility launcher answers (org.a11y.Bus, org.a11y.Status).
    static constexpr char kLauncherService[] = "org.a11y.Bus";
    static constexpr char kLauncherPath[] = "/org/a11y/bus";

    // The accessibility bus found through the session bus; nullptr when there is none.
    static std::shared_ptr<const AtspiBus> connect();
    ~AtspiBus();

    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const;
    // Several calls sent at once, answered in the order given; one round trip instead of one each.
    QList<QDBusMessage> callAll(const QList<QDBusMessage> &calls) const;
    bool isConnected() const;
    // The process behind a name on the bus, as the bus daemon tells it. Unique names (":1.42")
    // are never given out twice while the bus runs, so their answers are kept.
    std::optional<qint64> processIdOf(const QString &service) const;
    // Whether a name has an owner on the bus, as the bus daemon tells it; nothing when it does
    // not answer.
    std::optional<bool> hasOwner(const QString &service) const;

    // A call to the session bus's accessibility services (org.a11y.Bus), with the same waiting.
    static QDBusMessage callSessionBus(const QString &interface, const QString &method,
                                       const QVariantList &arguments = {});

private:
    explicit AtspiBus(const QString &name);

    QString m_name;
    mutable QMutex m_processIdsLock;
    mutable QHash<QString, qint64> m_processIds;
};

}  // namespace parlendo
