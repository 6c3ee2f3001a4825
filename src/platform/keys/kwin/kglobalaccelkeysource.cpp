#include "platform/keys/kwin/kglobalaccelkeysource.h"

#include "platform/keys/modifierkeynames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace parlendo {

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kComponentFriendly = QStringLiteral("ParlendoAi");

// setShortcut's flags: SetPresent (the action's program runs, so its keys are grabbed) and
// NoAutoloading (the keys given win over those kept in the user's shortcut settings).
constexpr uint kSetPresentNoAutoloading = 2 | 4;
constexpr int kAnswerTimeoutMs = 2000;

struct KeyShortcut {
    quint16 code;
    int qtKey;         // as KWin reports the key alone: modifier bits and Qt key code
    int shiftedQtKey;  // as KWin reports it pressed with Shift held; 0 for Shift itself
    const char *action;
    const char *trigger;  // KDE's name of a key of both sides; none for a key of one side
};

// KWin reports Control, Shift and Alt of either side as one Qt key; a Super key goes with the
// Meta modifier and its side. With Shift held the key's own modifier joins in, and Alt becomes
// Meta, as xkb's second level of Alt is.
constexpr int kLeftMeta = (Qt::MetaModifier | Qt::Key_Super_L).toCombined();
constexpr int kRightMeta = (Qt::MetaModifier | Qt::Key_Super_R).toCombined();
constexpr int kShiftedControl = (Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Control).toCombined();
constexpr int kShiftedAlt = (Qt::AltModifier | Qt::Key_Meta).toCombined();
constexpr int kShiftedLeftMeta = (Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_Super_L).toCombined();
constexpr int kShiftedRightMeta = (Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_Super_R).toCombined();
constexpr int kShiftedCapsLock = (Qt::ShiftModifier | Qt::Key_CapsLock).toCombined();

constexpr KeyShortcut kKeyShortcuts[] = {
    {ModifierKey::RightControl, Qt::Key_Control, kShiftedControl, "control", "Ctrl"},
    {ModifierKey::LeftControl, Qt::Key_Control, kShiftedControl, "control", "Ctrl"},
    {ModifierKey::Function, Qt::Key_Control, kShiftedControl, "control", "Ctrl"},
    {ModifierKey::LeftShift, Qt::Key_Shift, 0, "shift", "Shift"},
    {ModifierKey::RightShift, Qt::Key_Shift, 0, "shift", "Shift"},
    {ModifierKey::LeftOption, Qt::Key_Alt, kShiftedAlt, "alt", "Alt"},
    {ModifierKey::RightOption, Qt::Key_Alt, kShiftedAlt, "alt", "Alt"},
    {ModifierKey::LeftCommand, kLeftMeta, kShiftedLeftMeta, "meta-left", nullptr},
    {ModifierKey::RightCommand, kRightMeta, kShiftedRightMeta, "meta-right", nullptr},
    {ModifierKey::CapsLock, Qt::Key_CapsLock, kShiftedCapsLock, "capslock", nullptr},
};

// The action of a key pressed with Shift held, the hotkey's translating road.
QString shiftedAction(const char *action) { return QLatin1String(action) + QStringLiteral("-shift"); }

const KeyShortcut *keyShortcutFor(quint16 code)
{
    const auto found = std::find_if(std::begin(kKeyShortcuts), std::end(kKeyShortcuts),
                                    [code](const KeyShortcut &key) { return key.code == code; });
    return found == std::end(kKeyShortcuts) ? nullptr : found;
}

QString triggerOf(const KeyShortcut &key)
{
    return QLatin1String(key.trigger ? key.trigger : modifierKeyName(key.code)->label);
}

quint64 flagOf(quint16 code) { return modifierKeyName(code)->flag; }

// Every action this app ever binds, so a stop removes also what an earlier run left behind.
QStringList allActions()
{
    QStringList actions;
    for (const KeyShortcut &key : kKeyShortcuts) {
        if (!actions.contains(QLatin1String(key.action)))
            actions << QLatin1String(key.action);
        if (key.shiftedQtKey && !actions.contains(shiftedAction(key.action)))
            actions << shiftedAction(key.action);
    }
    return actions;
}

QDBusMessage accelCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    return call;
}

// kglobalaccel's action id: component, action, and their names as the shortcut settings show them.
QStringList actionId(const QString &action, const QString &trigger)
{
    return {KGlobalAccelKeySource::kComponent, action, kComponentFriendly, trigger + QStringLiteral(" key")};
}

}  // namespace

// The answers to one bind's setShortcut calls, in the order of m_shortcuts.
struct KGlobalAccelKeySource::Bind {
    quint64 generation = 0;
    int waiting = 0;
    std::vector<QList<int>> keysSet;
    bool failed = false;
};

KGlobalAccelKeySource::KGlobalAccelKeySource(QDBusConnection bus, QObject *parent)
    : ModifierKeySource(parent),
      m_bus(std::move(bus))
{}

KGlobalAccelKeySource::~KGlobalAccelKeySource() { stop(); }

Result<void> KGlobalAccelKeySource::start()
{
    if (m_running)
        return {};
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(kService)) {
        return Error::make(QStringLiteral("keys.no-kglobalaccel"),
                           m_bus.isConnected() ? QStringLiteral("nothing on the session bus serves %1").arg(kService)
                                               : QStringLiteral("no session bus: %1").arg(m_bus.lastError().message()));
    }
    subscribe(true);
    m_serviceWatcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    loseBinding(QStringLiteral("connection-lost"));
                else
                    bind();
            });
    m_running = true;
    bind();
    return {};
}

void KGlobalAccelKeySource::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    subscribe(false);
    delete m_serviceWatcher;
    m_serviceWatcher = nullptr;
    m_shortcuts.clear();
    unregisterActionsOutside({}, true);
}

void KGlobalAccelKeySource::watchKeys(const QList<quint16> &keyCodes)
{
    m_watched = keyCodes;
    if (m_running)
        bind();
}

void KGlobalAccelKeySource::setOwnKeysSending(bool sending)
{
    const bool ended = m_sending && !sending;
    m_sending = sending;
    if (!ended || !m_running)
        return;
    // kglobalaccel answers a call after it sent the signals of every key the compositor took
    // before: once this answer is here, so are the signals our keys caused.
    ++m_barriers;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(accelCall(QStringLiteral("allComponents"), {}), kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        --m_barriers;
    });
}

std::vector<KGlobalAccelKeySource::Shortcut> KGlobalAccelKeySource::shortcutsFor(const QList<quint16> &keyCodes)
{
    std::vector<Shortcut> shortcuts;
    for (quint16 code : keyCodes) {
        const KeyShortcut *key = keyShortcutFor(code);
        if (!key)
            continue;
        const QString trigger = triggerOf(*key);
        addCode(shortcuts, Shortcut{QLatin1String(key->action), key->qtKey, trigger, {}, false}, code);
        if (key->shiftedQtKey) {
            addCode(
                shortcuts,
                Shortcut{shiftedAction(key->action), key->shiftedQtKey, QStringLiteral("Shift+") + trigger, {}, true},
                code);
        }
    }
    return shortcuts;
}

void KGlobalAccelKeySource::addCode(std::vector<Shortcut> &shortcuts, Shortcut shortcut, quint16 code)
{
    auto found = std::find_if(shortcuts.begin(), shortcuts.end(),
                              [&](const Shortcut &s) { return s.action == shortcut.action; });
    if (found == shortcuts.end())
        found = shortcuts.insert(shortcuts.end(), std::move(shortcut));
    if (!found->codes.contains(code))
        found->codes << code;
}

void KGlobalAccelKeySource::bind()
{
    releaseAll();
    m_shortcuts = shortcutsFor(m_watched);
    unregisterActionsOutside(m_shortcuts, false);
    auto answers = std::make_shared<Bind>();
    answers->generation = ++m_generation;
    answers->waiting = int(m_shortcuts.size());
    answers->keysSet.resize(m_shortcuts.size());
    if (m_shortcuts.empty()) {
        QTimer::singleShot(0, this, [this, answers] { onBindAnswered(*answers); });
        return;
    }
    for (std::size_t i = 0; i < m_shortcuts.size(); ++i)
        requestShortcut(i, answers);
}

void KGlobalAccelKeySource::requestShortcut(std::size_t index, const std::shared_ptr<Bind> &answers)
{
    const Shortcut &shortcut = m_shortcuts[index];
    const QStringList id = actionId(shortcut.action, shortcut.trigger);
    m_bus.asyncCall(accelCall(QStringLiteral("doRegister"), {id}), kAnswerTimeoutMs);
    const QVariantList arguments{id, QVariant::fromValue(QList<int>{shortcut.qtKey}), kSetPresentNoAutoloading};
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(accelCall(QStringLiteral("setShortcut"), arguments), kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answers, index](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QList<int>> reply = *done;
        if (reply.isError())
            answers->failed = true;
        else
            answers->keysSet[index] = reply.value();
        if (--answers->waiting == 0)
            onBindAnswered(*answers);
    });
}

void KGlobalAccelKeySource::onBindAnswered(const Bind &answers)
{
    if (answers.generation != m_generation)
        return;
    if (answers.failed) {
        loseBinding(QStringLiteral("connection-lost"));
        return;
    }
    QStringList triggers;
    std::vector<Shortcut> refused;
    for (std::size_t i = 0; i < m_shortcuts.size(); ++i)
        m_shortcuts[i].bound = answers.keysSet[i].contains(m_shortcuts[i].qtKey);
    for (Shortcut &shortcut : m_shortcuts) {
        // A key held with Shift counts only beside the key alone: Shift would be needed otherwise.
        if (shortcut.shifted && !isBound(shortcut.codes))
            shortcut.bound = false;
        if (shortcut.bound)
            triggers << shortcut.trigger;
        else
            refused.push_back(shortcut);
    }
    // An action left without its key would sit in the user's shortcut settings for nothing.
    for (const Shortcut &shortcut : refused)
        m_bus.asyncCall(accelCall(QStringLiteral("unregister"), {kComponent, shortcut.action}), kAnswerTimeoutMs);
    if (triggers.isEmpty() && !m_shortcuts.empty()) {
        reportBinding({kCarrier, QStringLiteral("refused"), {}});
        return;
    }
    reportBinding({kCarrier, {}, triggers});
}

void KGlobalAccelKeySource::unregisterActionsOutside(const std::vector<Shortcut> &kept, bool waitForAnswers)
{
    QDBusPendingCall last = QDBusPendingCall::fromCompletedCall(QDBusMessage());
    for (const QString &action : allActions()) {
        const bool keep = std::any_of(kept.begin(), kept.end(), [&](const Shortcut &s) { return s.action == action; });
        if (!keep)
            last = m_bus.asyncCall(accelCall(QStringLiteral("unregister"), {kComponent, action}), kAnswerTimeoutMs);
    }
    // The calls go out in order, so the last answer says all were taken; a process about to end
    // would otherwise leave the keys grabbed for good.
    if (waitForAnswers)
        last.waitForFinished();
}

void KGlobalAccelKeySource::subscribe(bool on)
{
    // Every component object's signals, those of ours picked by their first argument: the bus
    // then routes them from the moment we ask, before the component even exists.
    const std::pair<QString, const char *> signalSlots[] = {
        {QStringLiteral("globalShortcutPressed"), SLOT(onShortcutPressed(QString, QString, qlonglong))},
        {QStringLiteral("globalShortcutReleased"), SLOT(onShortcutReleased(QString, QString, qlonglong))},
    };
    for (const auto &[signal, slot] : signalSlots) {
        if (on)
            m_bus.connect(kService, QString(), kComponentInterface, signal, {kComponent}, QString(), this, slot);
        else
            m_bus.disconnect(kService, QString(), kComponentInterface, signal, {kComponent}, QString(), this, slot);
    }
}

void KGlobalAccelKeySource::releaseAll()
{
    for (Shortcut &shortcut : m_shortcuts) {
        if (!shortcut.pressed)
            continue;
        shortcut.pressed = false;
        for (quint16 code : std::as_const(shortcut.codes))
            emit modifiersChanged(code, 0);
    }
}

void KGlobalAccelKeySource::loseBinding(const QString &reason)
{
    ++m_generation;
    releaseAll();
    for (Shortcut &shortcut : m_shortcuts)
        shortcut.bound = false;
    reportBinding({kCarrier, reason, {}});
}

bool KGlobalAccelKeySource::isBound(const QList<quint16> &codes) const
{
    return std::any_of(m_shortcuts.begin(), m_shortcuts.end(),
                       [&](const Shortcut &s) { return !s.shifted && s.bound && s.codes == codes; });
}

KGlobalAccelKeySource::Shortcut *KGlobalAccelKeySource::shortcutFor(const QString &component, const QString &action)
{
    if (!m_running || component != kComponent)
        return nullptr;
    const auto found = std::find_if(m_shortcuts.begin(), m_shortcuts.end(),
                                    [&](const Shortcut &s) { return s.bound && s.action == action; });
    return found == m_shortcuts.end() ? nullptr : &*found;
}

void KGlobalAccelKeySource::onShortcutPressed(const QString &component, const QString &action, qlonglong)
{
    Shortcut *shortcut = shortcutFor(component, action);
    // kglobalaccel repeats a press when the other side of the key goes down too.
    if (!shortcut || shortcut->pressed || ignoresPresses())
        return;
    shortcut->pressed = true;
    const quint64 shift = shortcut->shifted ? ModifierFlag::Shift : 0;
    for (quint16 code : std::as_const(shortcut->codes))
        emit modifiersChanged(code, flagOf(code) | shift);
}

void KGlobalAccelKeySource::onShortcutReleased(const QString &component, const QString &action, qlonglong)
{
    Shortcut *shortcut = shortcutFor(component, action);
    if (!shortcut || !shortcut->pressed)
        return;
    shortcut->pressed = false;
    for (quint16 code : std::as_const(shortcut->codes))
        emit modifiersChanged(code, 0);
}

}  // namespace parlendo
