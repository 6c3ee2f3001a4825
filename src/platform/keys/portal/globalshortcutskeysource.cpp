/*
 * Binds the watched keys as desktop shortcuts through the portal and reports their activations as
 * modifier changes. watchKeys() builds the list of shortcuts; start() connects the portal's
 * signals and registers the app, then a session is opened, the list offered and the granted
 * triggers stored, each step run by the answer to the one before. Activations count only for the
 * current session and for ids in m_triggers, and m_held keeps the keys reported as down so they
 * can be released when a binding or the session goes. Failed requests and lost sessions end in
 * lose(), which clears up and publishes a reason.
 */
#include "platform/keys/portal/globalshortcutskeysource.h"

#include "core/log.h"
#include "platform/keys/modifierkeynames.h"
#include "platform/portal/portalrequest.h"
#include "platform/portal/portalsession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <utility>

namespace parlendo {

namespace {

// A shortcut as the portal passes it: its id and a vardict of properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace

}  // namespace parlendo

// The macro specialises a Qt template, so it stands outside the namespace, and ahead of the first
// use of the type in a QVariant.
Q_DECLARE_METATYPE(parlendo::PortalShortcut)

namespace parlendo {

namespace {

const QString &kService = PortalRequest::kService;
const QString &kPath = PortalRequest::kPath;
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString kShortcutsKey = QStringLiteral("shortcuts");

// Writes the D-Bus structure (sa{sv}); the reading operator below must take the fields in the same
// order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// The triggers the desktop gave the listed shortcuts, by id; an empty one means the user left
// the shortcut without a trigger.
QMap<QString, QString> triggersOf(const QVariant &shortcuts)
{
    QMap<QString, QString> triggers;
    // A shortcut without the property gets an empty string too, so it counts as having no trigger.
    for (const PortalShortcut &shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts))
        triggers.insert(shortcut.id, shortcut.properties.value(QStringLiteral("trigger_description")).toString());
    return triggers;
}

QString sessionOf(const QDBusMessage &message) { return message.arguments().value(0).value<QDBusObjectPath>().path(); }

}  // namespace

GlobalShortcutsKeySource::GlobalShortcutsKeySource(Scheduler &scheduler, QDBusConnection bus, QObject *parent)
    : ModifierKeySource(parent),
      m_scheduler(scheduler),
      m_bus(std::move(bus))
{
    // Both the element and the list need registering before they can travel as D-Bus arguments.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

GlobalShortcutsKeySource::~GlobalShortcutsKeySource() { stop(); }

Result<void> GlobalShortcutsKeySource::start()
{
    if (m_running)
        return {};
    if (!m_bus.isConnected())
        return Error::make(QStringLiteral("keys.no-bus"), m_bus.lastError().message(),
                           QStringLiteral("The desktop's message bus is out of reach, so the hotkey cannot be bound."));
    // Set only after the bus check, so a failed start() can be tried again. Success here means
    // just that the bus is reachable; whether keys are bound comes later through the binding
    // state.
    m_running = true;
    connectPortalSignals(true);
    // The watcher is made once and outlives stop(), so restarting does not stack up handlers.
    if (!m_portalWatcher) {
        m_portalWatcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            // With neither a session nor a request there is nothing to lose, and the last state
            // stands.
            if (m_session || m_request)
                lose(QStringLiteral("connection-lost"));
        });
    }
    registerApp();
    return {};
}

void GlobalShortcutsKeySource::stop()
{
    // Clearing the flag first makes a second stop() do nothing and keeps a registration answer
    // that is still on its way from opening a session.
    if (!std::exchange(m_running, false))
        return;
    endSession();
    connectPortalSignals(false);
}

void GlobalShortcutsKeySource::watchKeys(const QList<quint16> &keyCodes)
{
    QList<quint16> keys;
    for (quint16 code : keyCodes) {
        // Drops repeats and codes without a name, which is why the lookup in the loop below can be
        // dereferenced unchecked.
        if (modifierKeyName(code) && !keys.contains(code))
            keys << code;
    }
    // Compared after filtering, so 61, 61, 99 equals a stored 61 and leaves the session alone. A
    // different order counts as a change.
    if (keys == m_keys)
        return;
    m_keys = keys;
    m_shortcuts.clear();
    for (quint16 code : std::as_const(m_keys)) {
        const ModifierKeyName name = *modifierKeyName(code);
        const QString keysym = QLatin1String(name.keysym);
        const QString label = QLatin1String(name.label);
        // The id doubles as the preferred trigger. Key 61 gives Alt_R with flags 0x80000 and
        // SHIFT+Alt_R with 0xA0000.
        m_shortcuts << Shortcut{keysym, QStringLiteral("Hotkey: ") + label, code, name.flag};
        // The hotkey logic reads Shift held with the key as its translating road, and a desktop
        // matches a trigger's modifiers exactly.
        if (name.flag != ModifierFlag::Shift)
            m_shortcuts << Shortcut{QStringLiteral("SHIFT+") + keysym, QStringLiteral("Hotkey with Shift: ") + label,
                                    code, name.flag | ModifierFlag::Shift};
    }
    if (!m_running)
        return;
    // Shortcuts are offered once per session, so a new list needs a new session. If registration
    // is still pending, its answer opens the session with this list.
    endSession();
    if (m_registered)
        openSession();
}

void GlobalShortcutsKeySource::registerApp()
{
    if (m_registered) {
        openSession();
        return;
    }
    if (m_registering)
        return;
    // Keeps a stop() and start() during the call from registering twice.
    m_registering = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kRegistryInterface, QStringLiteral("Register"));
    call << kAppId << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(PortalRequest::kCallLimit.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        m_registering = false;
        // Set on failure too: binding goes on without the registration, and it is not tried again.
        m_registered = true;
        if (pending->isError())
            printLine(QStringLiteral("portal shortcuts: not registered as %1 (%2), going on")
                          .arg(kAppId, pending->error().message()));
        if (m_running)
            openSession();
    });
}

void GlobalShortcutsKeySource::openSession()
{
    // Having no keys to bind is no failure: the reason stays empty, so isBound() is true with no
    // triggers.
    if (m_keys.isEmpty()) {
        setState({kCarrier, {}, {}});
        return;
    }
    // The counter goes up here and again in request(), so the session's token and the request's
    // token differ although they share a prefix.
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), QStringLiteral("parlendo_keys_%1").arg(++m_tokens)}};
    request(QStringLiteral("CreateSession"), {options}, kAnswerLimit, [this](const QVariantMap &results) {
        m_session = new PortalSession(m_bus, results, this);
        // m_session is already assigned, so lose() also closes and deletes a session that did not
        // open.
        if (!m_session->isOpen()) {
            lose(QStringLiteral("no-portal"), QStringLiteral("CreateSession answered no session"));
            return;
        }
        connect(m_session, &PortalSession::closed, this, [this] { lose(QStringLiteral("session-closed")); });
        bindShortcuts();
    });
}

void GlobalShortcutsKeySource::bindShortcuts()
{
    QList<PortalShortcut> offered;
    for (const Shortcut &shortcut : std::as_const(m_shortcuts))
        offered << PortalShortcut{shortcut.id,
                                  {{QStringLiteral("description"), shortcut.description},
                                   {QStringLiteral("preferred_trigger"), shortcut.id}}};
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(m_session->path())), QVariant::fromValue(offered),
                                 QString(), QVariantMap()};
    // The user may have to answer a dialog first, hence a different limit from the other requests.
    request(QStringLiteral("BindShortcuts"), arguments, kDialogLimit, [this](const QVariantMap &results) {
        // Some desktops answer without the list: ask for it.
        if (results.contains(kShortcutsKey))
            applyShortcuts(triggersOf(results.value(kShortcutsKey)), true);
        else
            listShortcuts();
    });
}

void GlobalShortcutsKeySource::listShortcuts()
{
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session->path())), QVariantMap()},
            kAnswerLimit,
            [this](const QVariantMap &results) { applyShortcuts(triggersOf(results.value(kShortcutsKey)), true); });
}

// With complete set, the answer replaces the stored triggers; otherwise it is merged, so an id it
// leaves out keeps its trigger and one with an empty trigger loses it. The state is then built
// from m_shortcuts in the order offered, ignoring ids we did not offer.
void GlobalShortcutsKeySource::applyShortcuts(const QMap<QString, QString> &triggers, bool complete)
{
    if (complete)
        m_triggers.clear();
    for (auto trigger = triggers.begin(); trigger != triggers.end(); ++trigger) {
        if (trigger.value().isEmpty())
            m_triggers.remove(trigger.key());
        else
            m_triggers.insert(trigger.key(), trigger.value());
    }
    QStringList bound;
    QSet<quint16> boundKeys;
    for (const Shortcut &shortcut : std::as_const(m_shortcuts)) {
        if (m_triggers.contains(shortcut.id)) {
            bound << m_triggers.value(shortcut.id);
            // Either of a key's two shortcuts keeps it bound: with only SHIFT+Alt_R left, key 61
            // stays held.
            boundKeys << shortcut.code;
        }
    }
    // A key that lost its triggers would have its Deactivated signal ignored by boundShortcut(),
    // so it is released here. values() gives a copy, as release() changes m_held during the loop.
    for (quint16 code : m_held.values()) {
        if (!boundKeys.contains(code))
            release(code);
    }
    setState({kCarrier, bound.isEmpty() ? QStringLiteral("none-bound") : QString(), bound});
}

void GlobalShortcutsKeySource::request(const QString &method, const QVariantList &arguments,
                                       std::chrono::milliseconds answerLimit,
                                       const std::function<void(const QVariantMap &)> &onSuccess)
{
    // A new request replaces the pending one. An answer from the old one no longer matches
    // m_request and is dropped below.
    if (m_request) {
        m_request->close();
        std::exchange(m_request, nullptr)->deleteLater();
    }
    auto *call = new PortalRequest(m_bus, m_scheduler, this);
    m_request = call;
    connect(call, &PortalRequest::answered, this,
            [this, call, method, onSuccess](uint code, const QVariantMap &results) {
                if (call != m_request)
                    return;
                // Cleared before the callback, which may itself call request() and would otherwise
                // close the request just answered. Deletion waits because this runs inside that
                // object's own signal.
                std::exchange(m_request, nullptr)->deleteLater();
                if (code == 0)
                    onSuccess(results);
                else
                    lose(QStringLiteral("refused"), QStringLiteral("%1 answered %2").arg(method).arg(code));
            });
    connect(call, &PortalRequest::failed, this, [this, call](const QString &reason, const QString &detail) {
        // m_request is left set, as endSession() within lose() closes and deletes it.
        if (call == m_request)
            lose(reason, detail);
    });
    call->send(kInterface, method, arguments, QStringLiteral("parlendo_keys_%1").arg(++m_tokens), answerLimit);
}

void GlobalShortcutsKeySource::lose(const QString &reason, const QString &detail)
{
    printLine(QStringLiteral("portal shortcuts: ")
              + (detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail));
    // Held keys are released before listeners hear of the lost binding. m_running stays true, so
    // another attempt takes stop() and start(), or a changed list of keys.
    endSession();
    setState({kCarrier, reason, {}});
}

void GlobalShortcutsKeySource::endSession()
{
    if (m_request) {
        m_request->close();
        std::exchange(m_request, nullptr)->deleteLater();
    }
    if (m_session) {
        m_session->close();
        // Deletion is deferred because this can run from the session's own closed signal.
        std::exchange(m_session, nullptr)->deleteLater();
    }
    m_triggers.clear();
    for (quint16 code : m_held.values())
        release(code);
}

void GlobalShortcutsKeySource::release(quint16 code)
{
    // remove() is true only if the key was held, so a key already released causes no second
    // signal.
    if (m_held.remove(code))
        emit modifiersChanged(code, 0);
}

void GlobalShortcutsKeySource::setState(const KeyBindingState &state)
{
    // Listeners hear of real changes only; a desktop repeating the same triggers stays silent.
    if (bindingState() != state)
        reportBinding(state);
}

// Finds the shortcut a signal speaks of, or null if it names another session, an id without a
// trigger or one we did not offer. The pointer leads into m_shortcuts and holds only until
// watchKeys() rebuilds that list.
const GlobalShortcutsKeySource::Shortcut *GlobalShortcutsKeySource::boundShortcut(const QDBusMessage &message) const
{
    if (!m_session || sessionOf(message) != m_session->path())
        return nullptr;
    const QString id = message.arguments().value(1).toString();
    if (!m_triggers.contains(id))
        return nullptr;
    for (const Shortcut &shortcut : m_shortcuts) {
        if (shortcut.id == id)
            return &shortcut;
    }
    return nullptr;
}

void GlobalShortcutsKeySource::onActivated(const QDBusMessage &message)
{
    const Shortcut *shortcut = boundShortcut(message);
    // Held keys are kept by code, so SHIFT+Alt_R activating while Alt_R is down adds nothing: both
    // are key 61, and the flags first reported stand.
    if (!shortcut || m_ownKeysSending || m_held.contains(shortcut->code))
        return;
    m_held.insert(shortcut->code);
    emit modifiersChanged(shortcut->code, shortcut->flags);
}

void GlobalShortcutsKeySource::onDeactivated(const QDBusMessage &message)
{
    const Shortcut *shortcut = boundShortcut(message);
    // Our own sending can lift the key the user holds, so a deactivation during it is not taken as
    // the user letting go.
    if (shortcut && !m_ownKeysSending)
        release(shortcut->code);
}

void GlobalShortcutsKeySource::onShortcutsChanged(const QDBusMessage &message)
{
    // An update for an earlier session must not alter the triggers of the current one.
    if (m_session && sessionOf(message) == m_session->path())
        applyShortcuts(triggersOf(message.arguments().value(1)), false);
}

void GlobalShortcutsKeySource::connectPortalSignals(bool connecting)
{
    // One table serves both directions, because disconnecting has to name the same signal and slot
    // as connecting did.
    const std::pair<QString, const char *> signalSlots[] = {
        {QStringLiteral("Activated"), SLOT(onActivated(QDBusMessage))},
        {QStringLiteral("Deactivated"), SLOT(onDeactivated(QDBusMessage))},
        {QStringLiteral("ShortcutsChanged"), SLOT(onShortcutsChanged(QDBusMessage))},
    };
    for (const auto &[name, slot] : signalSlots) {
        if (connecting)
            m_bus.connect(kService, kPath, kInterface, name, this, slot);
        else
            m_bus.disconnect(kService, kPath, kInterface, name, this, slot);
    }
}

}  // namespace parlendo
