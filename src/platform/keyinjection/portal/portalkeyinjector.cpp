/*
 * Types keys through the desktop portal's RemoteDesktop interface on D-Bus. start() runs a chain
 * of asynchronous calls (version, CreateSession, SelectDevices, Start), each sent from the answer
 * to the one before, with one portal request alive at a time. Once started, chords pass ready()
 * and the target check into m_keys, a queue sent one call at a time. A failed step or a closed
 * session ends in fail(), which drops the session and the queued keys; start() acts only from
 * idle, so it does not revive an unavailable injector.
 */
#include "platform/keyinjection/portal/portalkeyinjector.h"

#include "core/log.h"
#include "platform/defaults/defaultsstore.h"
#include "platform/portal/portalrequest.h"
#include "platform/portal/portalsession.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace parlendo {

namespace {

const QString &kService = PortalRequest::kService;
const QString &kPath = PortalRequest::kPath;
const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr int kCallLimitMs = int(PortalRequest::kCallLimit.count());

// A bit of the portal's device mask: selectDevices() asks for it and finishStart() looks for it in
// what was granted.
constexpr uint kKeyboardDevice = 1;
// Kept until the user revokes it, where the portal keeps permissions at all.
constexpr uint kPersistUntilRevoked = 2;
constexpr int kShiftL = 0xffe1;
constexpr int kControlL = 0xffe3;
constexpr int kReturn = 0xff0d;
constexpr int kTab = 0xff09;
constexpr int kBackSpace = 0xff08;
constexpr int kV = 0x76;

// The keysym of a code point isTypeable() admits: ASCII keysyms equal their code points.
int keysymFor(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return kReturn;
    case U'\t':
        return kTab;
    default:
        return int(codePoint);
    }
}

// Kept apart from portal-unavailable: here the session may still come up, so a later key can
// succeed.
Error notStarted(const QString &detail)
{
    return Error::make(QStringLiteral("keyinjection.portal-not-started"), detail,
                       QStringLiteral("The remote-desktop permission has not been granted yet."));
}

Error targetLeft()
{
    return Error::make(QStringLiteral("keyinjection.target-left"), QStringLiteral("the focus left the target"));
}

}  // namespace

// Makes no call on the bus: the portal is first asked by start(), which the first key also
// triggers through ready().
PortalKeyInjector::PortalKeyInjector(DefaultsStore &defaults, Scheduler &scheduler, QDBusConnection bus,
                                     QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_scheduler(scheduler),
      m_bus(std::move(bus))
{}

PortalKeyInjector::~PortalKeyInjector()
{
    if (m_request)
        m_request->close();
    // GNOME shows a sharing indicator while the session lives.
    if (m_session)
        m_session->close();
}

// One code point outside the set refuses the whole string, and so does an empty string. Printable
// ASCII, line breaks and tab pass; U+00E9 does not. keysymFor() relies on this range.
bool PortalKeyInjector::isTypeable(const QString &character)
{
    const QList<uint> codePoints = character.toUcs4();
    return !codePoints.isEmpty() && std::all_of(codePoints.begin(), codePoints.end(), [](uint c) {
        return (c >= 0x20 && c <= 0x7e) || c == '\n' || c == '\r' || c == '\t';
    });
}

void PortalKeyInjector::start()
{
    if (m_state != State::idle)
        return;
    setState(State::starting);
    if (!m_bus.isConnected()) {
        fail(QStringLiteral("no-bus"), m_bus.lastError().message());
        return;
    }
    // The session ends with the portal process, and with no call pending nothing else here would
    // report that it went.
    m_portalWatcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { fail(QStringLiteral("portal-gone")); });
    // The version comes first because persist_mode and restore_token exist only from version 2 of
    // the interface on.
    QDBusMessage getVersion = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    getVersion << kInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getVersion, kCallLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // fail() may have run while the call was out, for instance when the portal left the bus; a
        // late answer must not open a session then.
        if (m_state != State::starting)
            return;
        if (reply.isError()) {
            fail(QStringLiteral("no-portal"), reply.error().message());
            return;
        }
        createSession(reply.value().variant().toUInt());
    });
}

void PortalKeyInjector::createSession(uint version)
{
    const QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("parlendo_session")}};
    request(QStringLiteral("CreateSession"), {options}, kAnswerLimit, [this, version](const QVariantMap &results) {
        m_session = new PortalSession(m_bus, results, this);
        if (!m_session->isOpen()) {
            fail(QStringLiteral("ended"), QStringLiteral("CreateSession answered no session"));
            return;
        }
        // Stays connected after the start, so a session closed in the middle of use also makes the
        // injector unavailable.
        connect(m_session, &PortalSession::closed, this, [this] { fail(QStringLiteral("closed")); });
        selectDevices(version);
    });
}

void PortalKeyInjector::selectDevices(uint version)
{
    QVariantMap options{{QStringLiteral("types"), kKeyboardDevice}};
    bool restoring = false;
    if (version >= 2) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        // A missing token and an empty one count alike: none is offered to the portal.
        const QString token = m_defaults.string(kRestoreTokenKey).value_or(QString());
        restoring = !token.isEmpty();
        if (restoring)
            options.insert(QStringLiteral("restore_token"), token);
    }
    printLine(QStringLiteral("portal keys: RemoteDesktop version %1, kept permission offered: %2")
                  .arg(version)
                  .arg(boolText(restoring)));
    request(QStringLiteral("SelectDevices"), {sessionPath(), options}, kAnswerLimit,
            [this, version](const QVariantMap &) { startSession(version); });
}

void PortalKeyInjector::startSession(uint version)
{
    // The empty string is the parent window identifier: the dialog is tied to no window. This step
    // has a limit of its own because the user may have to answer that dialog first.
    request(QStringLiteral("Start"), {sessionPath(), QString(), QVariantMap()}, kDialogLimit,
            [this, version](const QVariantMap &results) { finishStart(version, results); });
}

void PortalKeyInjector::finishStart(uint version, const QVariantMap &results)
{
    // The portal's answer decides, not our request: a mask of 3 passes, 2 fails, and a missing
    // entry reads as 0 and fails.
    if (!(results.value(QStringLiteral("devices")).toUInt() & kKeyboardDevice)) {
        fail(QStringLiteral("no-keyboard"));
        return;
    }
    if (version >= 2) {
        // A token serves one restore: the one we sent is spent whether or not a new one came.
        const QString token = results.value(QStringLiteral("restore_token")).toString();
        // Removing it keeps the next start from offering the spent token.
        if (token.isEmpty())
            m_defaults.removeObject(kRestoreTokenKey);
        else
            m_defaults.setString(kRestoreTokenKey, token);
        printLine(
            QStringLiteral("portal keys: permission kept for the next start: %1").arg(boolText(!token.isEmpty())));
    }
    setState(State::started);
    // The first key of a new session is lost.
    notify(kShiftL, true);
    notify(kShiftL, false);
}

void PortalKeyInjector::request(const QString &method, const QVariantList &arguments,
                                std::chrono::milliseconds answerLimit, const Results &onSuccess)
{
    endRequest();
    m_request = new PortalRequest(m_bus, m_scheduler, this);
    // Both signals are connected before send(), so an outcome reported during the call is not
    // missed.
    connect(m_request, &PortalRequest::answered, this,
            [this, onSuccess](uint code, const QVariantMap &results) { answer(code, results, onSuccess); });
    connect(m_request, &PortalRequest::failed, this,
            [this](const QString &reason, const QString &detail) { fail(reason, detail); });
    // The counter rises with each request, so successive requests carry different handle tokens.
    m_request->send(kInterface, method, arguments, QStringLiteral("parlendo_%1").arg(++m_tokens), answerLimit);
}

void PortalKeyInjector::answer(uint code, const QVariantMap &results, const Results &onSuccess)
{
    // Before onSuccess, which usually sends the next request: ending afterwards would drop that
    // new one instead of the answered one.
    endRequest();
    if (code == 0)
        onSuccess(results);
    else
        fail(code == 1 ? QStringLiteral("denied") : QStringLiteral("ended"));
}

// Needs a live m_session: the callers run after the session was opened, and sendNextKey() checks
// for it first.
QVariant PortalKeyInjector::sessionPath() const { return QVariant::fromValue(QDBusObjectPath(m_session->path())); }

void PortalKeyInjector::fail(const QString &reason, const QString &detail)
{
    // The first reason is kept: a session that closes after the portal has gone does not overwrite
    // it.
    if (m_state == State::unavailable)
        return;
    if (m_request)
        m_request->close();
    endRequest();
    // fail() can run inside the session's own closed signal, so deletion waits for the event loop.
    // The pointer is cleared at once, which stops sendNextKey().
    if (m_session)
        std::exchange(m_session, nullptr)->deleteLater();
    m_keys.clear();
    // Set before setState(), so that a slot on stateChanged that tries a key already gets this
    // reason from ready().
    m_reason = reason;
    printLine(QStringLiteral("portal keys: unavailable: ")
              + (detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail));
    setState(State::unavailable);
}

void PortalKeyInjector::endRequest()
{
    // This runs from the request's own signals, so the object must outlive the call; clearing the
    // member at once makes room for the next request.
    if (m_request)
        std::exchange(m_request, nullptr)->deleteLater();
}

void PortalKeyInjector::setState(State state)
{
    // The new state is stored before the signal goes out, so slots see it, and setting the same
    // state again is silent.
    if (std::exchange(m_state, state) != state)
        emit stateChanged(state);
}

Result<void> PortalKeyInjector::ready()
{
    switch (m_state) {
    case State::started:
        return {};
    case State::idle:
        start();
        // start() can fail before it returns, when the bus is not connected. The second ready()
        // then takes the unavailable branch and gives the real reason; it cannot recurse further.
        return m_state == State::unavailable ? ready() : notStarted(QStringLiteral("the portal session is starting"));
    case State::starting:
        return notStarted(QStringLiteral("the portal session is starting"));
    case State::unavailable:
        break;
    }
    return Error::make(QStringLiteral("keyinjection.portal-unavailable"), m_reason,
                       QStringLiteral("The remote-desktop permission was refused or has ended."));
}

// Success means the keys were queued, not that the portal has handled them: a later refusal only
// appears in the log. For Control+V the queue gets Control down, V down, V up, Control up.
Result<void> PortalKeyInjector::sendChord(const std::vector<int> &keysyms, const TargetCheck &onTarget)
{
    if (Result<void> started = ready(); !started)
        return started;
    // Checked once, before anything is queued, so a chord is queued whole or not at all.
    if (onTarget && !onTarget())
        return targetLeft();
    for (int keysym : keysyms)
        notify(keysym, true);
    for (auto keysym = keysyms.rbegin(); keysym != keysyms.rend(); ++keysym)
        notify(*keysym, false);
    return {};
}

// The portal handles each call on a thread of its own, so calls sent together may reach the
// compositor in any order: a key goes out once the one before it was answered.
void PortalKeyInjector::notify(int keysym, bool pressed)
{
    m_keys.push_back({keysym, pressed});
    // A size of 1 means no call was under way. Otherwise the answer to the running call sends this
    // key in its turn.
    if (m_keys.size() == 1)
        sendNextKey();
}

void PortalKeyInjector::sendNextKey()
{
    if (m_keys.empty() || !m_session)
        return;
    // The entry stays in the queue until its call is answered; that is how notify() knows a call
    // is under way.
    const auto [keysym, pressed] = m_keys.front();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("NotifyKeyboardKeysym"));
    call << sessionPath() << QVariantMap() << keysym << uint(pressed ? 1 : 0);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, keysym](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        // A refused key does not stop the queue: the releases behind it must still go out, or a
        // modifier would stay down.
        if (pending->isError())
            printLine(QStringLiteral("portal keys: keysym 0x%1 refused: %2")
                          .arg(QString::number(keysym, 16), pending->error().message()));
        // fail() may have emptied the queue while this call was out.
        if (!m_keys.empty())
            m_keys.pop_front();
        sendNextKey();
    });
}

Result<void> PortalKeyInjector::postPaste(PasteChord chord, const TargetCheck &onTarget)
{
    if (chord == PasteChord::controlShift)
        return sendChord({kControlL, kShiftL, kV}, onTarget);
    return sendChord({kControlL, kV}, onTarget);
}

// With an empty check sendChord() skips the focus test.
Result<void> PortalKeyInjector::postBackspace() { return sendChord({kBackSpace}, {}); }

Result<void> PortalKeyInjector::typeCharacter(const QString &character, const TargetCheck &onTarget)
{
    // Tested before ready(), so an untypeable character gets this error in any state and does not
    // start the portal session. The detail names the first code point only, padded to four hex
    // digits, as in U+00e9.
    if (!isTypeable(character))
        return Error::make(QStringLiteral("keyinjection.not-in-layout"),
                           QStringLiteral("U+%1").arg(character.toUcs4().value(0), 4, 16, QLatin1Char('0')));
    if (Result<void> started = ready(); !started)
        return started;
    // Each code point is a chord with its own target check, so when the focus leaves midway the
    // earlier ones are already queued.
    for (char32_t codePoint : character.toUcs4()) {
        if (Result<void> sent = sendChord({keysymFor(codePoint)}, onTarget); !sent)
            return sent;
    }
    return {};
}

}  // namespace parlendo
