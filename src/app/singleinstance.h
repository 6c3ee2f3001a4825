#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace parlendo {

// One running app per session: the first owns the bus name com.dev.ParlendoAi and answers the
// standard org.freedesktop.Application interface at /com/dev/ParlendoAi; a later launch asks it to
// come forward and ends. Why: a second instance would install the hotkeys again and insert every
// text twice. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr char kServiceName[] = "com.dev.ParlendoAi";
    static constexpr char kObjectPath[] = "/com/dev/ParlendoAi";
    static constexpr char kStartupIdKey[] = "desktop-startup-id";

    enum class Claim {
        primary,    // this process owns the name now
        secondary,  // another process owns it and was asked to activate
        unchecked,  // no session bus: run without the check
    };

    using QObject::QObject;

    // Claims the name; when another process holds it, calls its Activate with `startupId` in the
    // platform data. Logs what happened.
    Claim claim(const QByteArray &startupId);

signals:
    // Activate or Open from another process; the startup id may be empty.
    void activationRequested(const QByteArray &startupId);
};

// org.freedesktop.Application on the primary instance.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance *instance);

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

private:
    SingleInstance *m_instance;
};

}  // namespace parlendo
