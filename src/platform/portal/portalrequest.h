#pragma once

#include "core/scheduler.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>

namespace parlendo {

// One call to an xdg-desktop-portal interface and the Response signal of its Request object. The
// portal answers a call through a Request object whose path the caller knows beforehand (from its
// unique bus name and the call's handle_token), and may answer before the call's own reply
// arrives: send() subscribes first, then calls. Emits answered() or failed() at most once, never
// after close(). GUI thread only; the scheduler must outlive the request.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static constexpr std::chrono::milliseconds kCallLimit{5000};

    PortalRequest(QDBusConnection bus, Scheduler &scheduler, QObject *parent = nullptr);
    ~PortalRequest() override;

    // The Request path a call from this connection gets for the token.
    static QString pathFor(const QDBusConnection &bus, const QString &token);

    // Calls `method` of `interface` on the portal object. The last argument is the call's options
    // vardict; the token goes in as its handle_token. An answer not in within answerLimit closes
    // the request and fails it with "timeout"; a call the bus or portal refused fails with
    // "no-portal".
    void send(const QString &interface, const QString &method, QVariantList arguments, const QString &token,
              std::chrono::milliseconds answerLimit);
    // Asks the portal to drop the request (its dialog closes); no answer follows.
    void close();

signals:
    // code 0: success, 1: the user cancelled, 2: ended otherwise.
    void answered(uint code, const QVariantMap &results);
    void failed(const QString &reason, const QString &detail);

private slots:
    void onResponse(uint code, const QVariantMap &results);

private:
    bool listen(const QString &path);
    void stopListening();
    void finish();
    void fail(const QString &reason, const QString &detail);

    QDBusConnection m_bus;
    Scheduler &m_scheduler;
    QString m_path;
    QString m_method;
    Scheduler::TaskId m_deadline = 0;
    bool m_listening = false;
    bool m_finished = false;
};

}  // namespace parlendo
