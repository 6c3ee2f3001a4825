#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace parlendo {

// One running app per session: the first owns the bus name com.dev.ParlendoAi and answers the
// standard org.freedesktop.Application interface at /com/dev/ParlendoAi; a later launch asks it to
// come forward and ends. Why: a second instance would install the hotkeys again and insert every
// text twice. Its action "toggle" starts or ends a dictation as the hotkey's press or release
// would. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr char kServiceName[] = "com.dev.ParlendoAi";
    static constexpr char kObjectPath[] = "/com/dev/ParlendoAi";
    static constexpr char kStartupIdKey[] = "desktop-startup-id";
    static constexpr char kToggleAction[] = "toggle";

    enum class Claim {
        primary,    // this process owns the name now
        secondary,  // another process owns it and was asked to activate
        unchecked,  // no session bus: run without the check
    };

    using QObject::QObject;

    // Claims the name; when another process holds it, calls its Activate with `startupId` in the
    // platform data. Logs what happened.
    Claim claim(const QByteArray &startupId);

    // Calls ActivateAction(`action`) on the instance holding the name on `bus`; never claims the
    // name and never starts an instance. Fails with code "not-running" when no process holds it.
    static Result<void> requestAction(const QDBusConnection &bus, const QString &action);

signals:
    // Activate or Open from another process; the startup id may be empty.
    void activationRequested(const QByteArray &startupId);
    // The action "toggle" from another process; emitted after its call was answered.
    void toggleRequested();
};

// `parlendoai --toggle`: asks the running instance to toggle its dictation and ends, 0 when it was
// asked, 1 (after one line on standard error) when none runs or it could not be reached. Makes no
// window and needs no display. Empty when the arguments hold no --toggle.
namespace ToggleMode {
std::optional<int> run(int argc, char **argv);
}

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
