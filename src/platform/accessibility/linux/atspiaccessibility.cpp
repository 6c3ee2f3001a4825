#include "platform/accessibility/linux/atspiaccessibility.h"

#include "platform/accessibility/linux/atspibus.h"
#include "platform/accessibility/linux/atspielement.h"
#include "platform/accessibility/linux/atspifocussearch.h"
#include "platform/appidentity/linux/swayfrontwindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atspi/atspi.h>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace parlendo {

// Whether the X server has XInput 2.2 and XTEST; GUI thread only. libXi and libXext keep
// process-wide tables of displays that they set up and change without a lock, and the key
// listener and the key injector use them on the GUI thread.
bool queryInputExtensions();

namespace {

const char kFocusEvent[] = "object:state-changed:focused";
const char kActiveEvent[] = "object:state-changed:active";
const char kWindowActivateEvent[] = "window:activate";
const char kWindowDeactivateEvent[] = "window:deactivate";
const char *const kFocusEvents[] = {kFocusEvent};
const char *const kActivationEvents[] = {kActiveEvent, kWindowActivateEvent, kWindowDeactivateEvent};
const QString kBusService = QString::fromLatin1(AtspiBus::kLauncherService);
const QString kBusPath = QString::fromLatin1(AtspiBus::kLauncherPath);
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kIsEnabled = QStringLiteral("IsEnabled");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kGlibPumpIntervalMs = 20;

// Our own window has the focus: its process is all we tell, so nothing calls our own bridge.
class OwnWindowElement final : public AccessibleElement {
public:
    std::optional<qint64> processId() const override { return QCoreApplication::applicationPid(); }
    // Not a bus name (those start with ':' or name a service with dots): never taken for another
    // application's.
    QString applicationId() const override
    {
        return QStringLiteral("own-process-%1").arg(QCoreApplication::applicationPid());
    }
    std::optional<QRect> frame() const override { return std::nullopt; }
    Result<std::optional<QString>> readText() const override { return std::optional<QString>(); }
    Secrecy secrecy() const override { return Secrecy::plain; }
    QString role() const override { return {}; }
    Result<void> setTextValue(const QString &) override { return notEditable(); }
    Result<void> insertText(int, const QString &) override { return notEditable(); }
    Result<void> deleteText(int, int) override { return notEditable(); }
    Result<int> caretOffset() const override { return noText(); }
    Result<void> setCaretOffset(int) override { return noText(); }

private:
    static Error notEditable()
    {
        return Error::make(QStringLiteral("accessibility.not-editable"), QStringLiteral("own window"));
    }
    static Error noText() { return Error::make(QStringLiteral("accessibility.no-text"), QStringLiteral("own window")); }
};

QDBusMessage callBus(const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    return AtspiBus::callSessionBus(interface, method, arguments);
}

// The accessibility bus is a bus of its own, found through the session bus.
bool accessibilityBusAnswers() { return AtspiBus::connect() != nullptr; }

// Nothing when the launcher did not answer.
std::optional<bool> readAccessibilityEnabled()
{
    const QDBusMessage reply = callBus(kPropertiesInterface, QStringLiteral("Get"), {kStatusInterface, kIsEnabled});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

}  // namespace

void AtspiAccessibility::ListenerRelease::operator()(AtspiEventListener *listener) const
{
    for (const char *event : events)
        atspi_event_listener_deregister(listener, event, nullptr);
    g_object_unref(listener);
}

void AtspiAccessibility::AccessibleRelease::operator()(AtspiAccessible *accessible) const
{
    g_object_unref(accessible);
}

AtspiAccessibility::AtspiAccessibility(QObject *parent)
    : Accessibility(parent),
      m_atspiFrontWindow([this] { return ensureTracking() ? m_bus : nullptr; })
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribed before the first read, so no change falls between the two.
    m_followingStatus = bus.connect(kBusService, kBusPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                                    this, SLOT(onStatusChanged(QString, QVariantMap, QStringList)));
    if (m_followingStatus) {
        auto *launcher = new QDBusServiceWatcher(kBusService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(launcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_enabled.reset(); });
    }
    ensureTracking();
}

AtspiAccessibility::~AtspiAccessibility() = default;

AccessibilityTrust AtspiAccessibility::probeBus()
{
    AccessibilityTrust trust;
    trust.busAnswers = accessibilityBusAnswers();
    trust.enabled = trust.busAnswers && readAccessibilityEnabled().value_or(false);
    return trust;
}

bool AtspiAccessibility::inputExtensionsPresent() const
{
    m_inputExtensions = m_inputExtensions || queryInputExtensions();
    return m_inputExtensions;
}

AccessibilityTrust AtspiAccessibility::trust() const
{
    AccessibilityTrust trust;
    if (m_bus && m_bus->isConnected()) {
        // The connection we keep answers for the bus; no new one needed.
        trust.busAnswers = true;
        trust.enabled = accessibilityOn();
    } else {
        trust = probeBus();
    }
    trust.inputExtensions = inputExtensionsPresent();
    if (trust.busAnswers)
        ensureTracking();
    return trust;
}

bool AtspiAccessibility::accessibilityOn() const
{
    if (m_enabled && m_followingStatus)
        return *m_enabled;
    m_enabled = readAccessibilityEnabled();
    return m_enabled.value_or(false);
}

void AtspiAccessibility::onStatusChanged(const QString &interface, const QVariantMap &changed,
                                         const QStringList &invalidated)
{
    if (interface != kStatusInterface)
        return;
    if (const auto enabled = changed.constFind(kIsEnabled); enabled != changed.constEnd())
        m_enabled = enabled->toBool();
    else if (invalidated.contains(kIsEnabled))
        m_enabled.reset();
}

void AtspiAccessibility::requestTrust(QObject *context, std::function<void(AccessibilityTrust)> answer) const
{
    QThreadPool::globalInstance()->start([self = QPointer<const AtspiAccessibility>(this),
                                          context = QPointer<QObject>(context), answer = std::move(answer)] {
        const AccessibilityTrust bus = probeBus();
        // qApp outlives every caller; the pointers are only read back on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, context, answer, bus] {
                if (!self || !context)
                    return;
                AccessibilityTrust trust = bus;
                trust.inputExtensions = self->inputExtensionsPresent();
                if (trust.busAnswers)
                    self->ensureTracking();
                answer(trust);
            },
            Qt::QueuedConnection);
    });
}

AccessibleElementPtr AtspiAccessibility::focusedElement() const
{
    const bool tracking = ensureTracking();
    const std::optional<qint64> activePid = m_frontWindow->processId();
    if (!activePid)
        return nullptr;
    if (*activePid == QCoreApplication::applicationPid())
        return std::make_shared<OwnWindowElement>();
    if (!tracking)
        return nullptr;
    if (std::optional<AccessibleElementPtr> announced = announcedFocusIn(*activePid))
        return *announced;
    return askedFocusIn(*activePid);
}

std::optional<AccessibleElementPtr> AtspiAccessibility::announcedFocusIn(qint64 activePid) const
{
    if (!m_lastFocused || !m_lastFocused->parent.app)
        return std::nullopt;
    // Copied first: a focus event handled during the calls below may replace the last focused.
    const QString service = QString::fromUtf8(m_lastFocused->parent.app->bus_name);
    const QString path = QString::fromUtf8(m_lastFocused->parent.path);
    if (m_bus->processIdOf(service) != activePid)
        return std::nullopt;
    auto element = std::make_shared<AtspiElement>(m_bus, service, path, activePid);
    // Asked anew: the application may have lost the focus without telling anyone.
    return element->isFocused() ? element : AccessibleElementPtr();
}

AccessibleElementPtr AtspiAccessibility::askedFocusIn(qint64 activePid) const
{
    // No focus event came from the active application: one that has just started sends none
    // for its first field, so it is asked itself.
    const std::optional<AtspiFocusSearch::Found> found = AtspiFocusSearch(*m_bus).focusedElementOf(activePid);
    if (!found)
        return nullptr;
    return std::make_shared<AtspiElement>(m_bus, found->service, found->path, activePid);
}

Result<void> AtspiAccessibility::requestEnable()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return Error::make(QStringLiteral("accessibility.no-bus"), QStringLiteral("no D-Bus session bus"));
    const QDBusMessage reply =
        callBus(kPropertiesInterface, QStringLiteral("Set"),
                {kStatusInterface, QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Error::make(QStringLiteral("accessibility.enable-failed"),
                           reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    m_enabled.reset();
    ensureTracking();
    return {};
}

void AtspiAccessibility::followWaylandSession(const QString &swaySocket)
{
    m_followActivation = true;
    ensureTracking();
    m_frontWindow = &m_atspiFrontWindow;
    if (swaySocket.isEmpty())
        return;
    m_swayFrontWindow = std::make_unique<SwayFrontWindow>(swaySocket, m_atspiFrontWindow);
    m_frontWindow = m_swayFrontWindow.get();
}

bool AtspiAccessibility::ensureTracking() const
{
    if (!startTracking())
        return false;
    // Only where the front window is read from AT-SPI: every application then tells us each
    // activation, and a registry that does not answer would hold this start once more per event.
    if (m_followActivation && !m_activationListener)
        m_activationListener = listenerFor(kActivationEvents);
    return true;
}

std::unique_ptr<AtspiEventListener, AtspiAccessibility::ListenerRelease>
AtspiAccessibility::listenerFor(std::span<const char *const> events) const
{
    // The C API wants a mutable pointer; onEvent only uses it as const.
    void *self = const_cast<void *>(static_cast<const void *>(this));
    std::unique_ptr<AtspiEventListener, ListenerRelease> listener(
        atspi_event_listener_new(&AtspiAccessibility::onEvent, self, nullptr), ListenerRelease{{}});
    for (const char *event : events) {
        GError *error = nullptr;
        if (!atspi_event_listener_register(listener.get(), event, &error)) {
            g_clear_error(&error);
            return nullptr;  // deregisters the events registered so far
        }
        listener.get_deleter().events = events.first(listener.get_deleter().events.size() + 1);
    }
    return listener;
}

bool AtspiAccessibility::startTracking() const
{
    if (m_listener)
        return true;
    // libatspi keeps the first bus it finds for the life of the process; without the
    // accessibility bus it would settle on the session bus and warn.
    std::shared_ptr<const AtspiBus> bus = AtspiBus::connect();
    if (!bus || atspi_init() > 1)
        return false;
    atspi_set_timeout(kCallTimeoutMs, -1);  // no longer allowance for applications starting up
    // The registration below waits for the registry's answer as long as libatspi's previous call
    // was allowed to, and before any call that is libdbus's default of 25 s: a call that takes
    // the time-out just set comes first, so a registry slow to answer holds the GUI thread no
    // longer than any other call (only the wait ends; the registration still reaches it).
    if (AtspiAccessible *desktop = atspi_get_desktop(0))
        g_object_unref(desktop);
    std::unique_ptr<AtspiEventListener, ListenerRelease> listener = listenerFor(kFocusEvents);
    if (!listener)
        return false;
    m_listener = std::move(listener);
    m_bus = std::move(bus);
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        m_glibPump = std::make_unique<QTimer>();
        QObject::connect(m_glibPump.get(), &QTimer::timeout, [] {
            while (g_main_context_iteration(nullptr, FALSE)) {}
        });
        m_glibPump->start(kGlibPumpIntervalMs);
    }
    return true;
}

void AtspiAccessibility::onEvent(AtspiEvent *event, void *self)
{
    const auto *accessibility = static_cast<const AtspiAccessibility *>(self);
    const QByteArray type(event->type);
    if (type == kFocusEvent)
        accessibility->noteFocusChange(event->source, event->detail1 != 0);
    else
        accessibility->noteActivation(event->source,
                                      type == kWindowActivateEvent || (type == kActiveEvent && event->detail1 != 0));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiAccessibility::noteActivation(AtspiAccessible *source, bool active) const
{
    // As for focus: only the event's own data, never a call back into the source.
    if (source && source->parent.app)
        m_atspiFrontWindow.noteActivation(QString::fromUtf8(source->parent.app->bus_name),
                                          QString::fromUtf8(source->parent.path), active);
}

void AtspiAccessibility::noteFocusChange(AtspiAccessible *source, bool focused) const
{
    // Only the event's own data is used here: a call back into the source could be a call into
    // our own bridge, on the thread that serves it.
    if (!source)
        return;
    if (focused)
        m_lastFocused.reset(ATSPI_ACCESSIBLE(g_object_ref(source)));
    else if (m_lastFocused.get() == source)
        m_lastFocused.reset();
}

bool queryInputExtensions()
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    const bool xinput2 = XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error)
                         && XIQueryVersion(display.get(), &major, &minor) == Success
                         && (major > 2 || (major == 2 && minor >= 2));
    int xtestMajor = 0;
    int xtestMinor = 0;
    const bool xtest = XTestQueryExtension(display.get(), &event, &error, &xtestMajor, &xtestMinor);
    return xinput2 && xtest;
}

}  // namespace parlendo
