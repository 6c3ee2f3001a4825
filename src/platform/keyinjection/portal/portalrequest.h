#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace parlendo {

// The Response signal of one xdg-desktop-portal Request object. The portal answers a call through
// a Request object whose path the caller knows beforehand (from its unique bus name and the
// call's handle_token), and may answer before the call's own reply arrives: subscribe first, then
// call. Emits answered() at most once. GUI thread only.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QDBusConnection bus, QString service, QObject *parent = nullptr);
    ~PortalRequest() override;

    // The Request path a call from this connection gets for the token.
    static QString pathFor(const QDBusConnection &bus, const QString &token);

    // Listens on the request path; false when the bus refused the subscription.
    bool listen(const QString &path);
    QString path() const { return m_path; }
    // Asks the portal to drop the request (its dialog closes); no answer follows.
    void close();

signals:
    // code 0: success, 1: the user cancelled, 2: ended otherwise.
    void answered(uint code, const QVariantMap &results);

private slots:
    void onResponse(uint code, const QVariantMap &results);

private:
    void stopListening();

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    bool m_listening = false;
    bool m_answered = false;
};

}  // namespace parlendo
