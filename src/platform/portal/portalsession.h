#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace parlendo {

// A session an xdg-desktop-portal interface opened for us (its CreateSession answered with the
// session's path). Emits closed() when the portal ends it, at most once and never after close().
// Dropping the object stops listening but leaves the session open. GUI thread only.
class PortalSession : public QObject {
    Q_OBJECT
public:
    // Listens for the end of the session CreateSession's results name; isOpen() is false when
    // they name none or the bus refused the subscription.
    PortalSession(QDBusConnection bus, const QVariantMap &createResults, QObject *parent = nullptr);
    ~PortalSession() override;

    bool isOpen() const { return m_listening; }
    QString path() const { return m_path; }
    // Ends the session: the portal drops what it holds for it (a sharing indicator, bound shortcuts).
    void close();

signals:
    void closed();

private slots:
    void onClosed();

private:
    void stopListening();

    QDBusConnection m_bus;
    QString m_path;
    bool m_listening = false;
};

}  // namespace parlendo
