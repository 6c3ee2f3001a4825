#include "platform/keys/sway/swaybindingkeysource.h"

#include "core/log.h"
#include "platform/keys/modifierkeynames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <utility>

namespace parlendo {

namespace {

// One binding's key as sway names it, and the argument of its press binding's nop.
struct Trigger {
    QString keys;
    QLatin1String pressName;
};

// sway runs a binding only when the modifiers held match its own exactly: Shift held with the key
// (the translating road) needs a binding of its own.
QList<Trigger> triggersOf(const ModifierKeyName &key)
{
    QStringList keysyms = {QLatin1String(key.keysym)};
    // Right Alt types AltGr (ISO_Level3_Shift) in most layouts but the US one.
    if (key.code == ModifierKey::RightOption)
        keysyms.append(QStringLiteral("ISO_Level3_Shift"));
    QList<Trigger> triggers;
    for (const QString &keysym : std::as_const(keysyms))
        triggers.append({keysym, QLatin1String("press")});
    for (const QString &keysym : std::as_const(keysyms))
        triggers.append({QStringLiteral("Shift+") + keysym, QLatin1String("shift-press")});
    return triggers;
}

QString bindCommands(quint16 code, const QList<Trigger> &triggers)
{
    // --no-warn: replacing a binding of the user's config must not pop up swaynag. --no-repeat: a
    // held key would run its press binding again and again.
    QStringList commands;
    for (const Trigger &trigger : triggers) {
        commands.append(QStringLiteral("bindsym --no-warn --no-repeat %1 nop parlendo-%2-%3")
                            .arg(trigger.keys)
                            .arg(code)
                            .arg(trigger.pressName));
        commands.append(
            QStringLiteral("bindsym --no-warn --release %1 nop parlendo-%2-release").arg(trigger.keys).arg(code));
    }
    return commands.join(QLatin1String("; "));
}

QString unbindCommands(const QList<Trigger> &triggers)
{
    QStringList commands;
    for (const Trigger &trigger : triggers)
        commands.append(QStringLiteral("unbindsym %1; unbindsym --release %1").arg(trigger.keys));
    return commands.join(QLatin1String("; "));
}

// sway's names of the modifiers a held key sets, for bindings made while it is held: Right Alt
// sets Mod1 as Alt_R and Mod5 as AltGr (ISO_Level3_Shift).
QStringList heldModifiersOf(quint64 flag)
{
    switch (flag) {
    case ModifierFlag::Control:
        return {QStringLiteral("Ctrl")};
    case ModifierFlag::Shift:
        return {QStringLiteral("Shift")};
    case ModifierFlag::Option:
        return {QStringLiteral("Mod1"), QStringLiteral("Mod5")};
    case ModifierFlag::Command:
        return {QStringLiteral("Mod4")};
    case ModifierFlag::CapsLock:
        return {QStringLiteral("Lock")};
    default:
        return {};
    }
}

// The keycodes xkb gives keys (evdev's codes plus 8).
constexpr int kFirstKeycode = 9;
constexpr int kLastKeycode = 255;

// The modifier combinations held while `code` is held, as sway writes them ("Ctrl", "Shift+Ctrl").
QStringList chordModifiers(quint16 code, bool withShift)
{
    const ModifierKeyName key = *modifierKeyName(code);
    QStringList held = heldModifiersOf(key.flag);
    if (withShift && key.flag != ModifierFlag::Shift) {
        for (QString &modifiers : held)
            modifiers.prepend(QStringLiteral("Shift+"));
    }
    return held;
}

// The release of any key pressed with these modifiers held: sway keeps a key's release binding
// only while no other key goes down, and runs one of these instead when one did.
QStringList chordCatcherCommands(quint16 code, const QStringList &modifiers, bool binding)
{
    QStringList commands;
    for (const QString &held : modifiers) {
        for (int keycode = kFirstKeycode; keycode <= kLastKeycode; ++keycode) {
            commands.append(binding ? QStringLiteral("bindcode --no-warn --release %1+%2 nop parlendo-%3-chord")
                                          .arg(held)
                                          .arg(keycode)
                                          .arg(code)
                                    : QStringLiteral("unbindcode --release %1+%2").arg(held).arg(keycode));
        }
    }
    return commands;
}

// The answer to a run_command: one object per command, in order.
QJsonArray commandAnswers(const Result<QByteArray> &answer)
{
    return answer ? QJsonDocument::fromJson(*answer).array() : QJsonArray();
}

bool succeeded(const QJsonArray &answers, qsizetype index)
{
    return answers.at(index).toObject().value(QLatin1String("success")).toBool();
}

bool isReload(const QByteArray &workspaceEvent)
{
    return QJsonDocument::fromJson(workspaceEvent).object().value(QLatin1String("change")).toString()
           == QLatin1String("reload");
}

// When the process started, in clock ticks since boot; nothing when it does not run. Two
// processes that ever had the same id differ in this.
QByteArray processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may itself hold spaces and parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(19);  // the 22nd field of the whole line
}

void log(const QString &line) { printLine(QStringLiteral("[SwayBindings] ") + line); }

Error noSway(const QString &detail)
{
    return Error::make(QStringLiteral("keys.no-sway"), detail,
                       QStringLiteral("sway does not answer on its control socket, so the hotkey cannot be bound."));
}

}  // namespace

SwayBindingKeySource::SwayBindingKeySource(QString socketPath, QString recordFolder, QObject *parent)
    : ModifierKeySource(parent),
      m_socketPath(std::move(socketPath)),
      m_recordFolder(std::move(recordFolder))
{}

QString SwayBindingKeySource::defaultRecordFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
           + QStringLiteral("/com.dev.ParlendoAi/sway-bindings");
}

SwayBindingKeySource::~SwayBindingKeySource() { stop(); }

Result<void> SwayBindingKeySource::start()
{
    if (isRunning())
        return {};
    if (Result<void> subscribed = subscribe(); !subscribed) {
        closeEvents();
        return subscribed;
    }
    removeBindingsOfEndedProcesses();
    bind();
    return {};
}

void SwayBindingKeySource::stop()
{
    if (!isRunning())
        return;
    unbind();
    closeEvents();
    m_held.clear();
}

void SwayBindingKeySource::watchKeys(const QList<quint16> &keyCodes)
{
    if (keyCodes == m_watched)
        return;
    m_watched = keyCodes;
    if (!isRunning())
        return;
    unbind();
    releaseHeldKeys();
    bind();
}

void SwayBindingKeySource::setOwnKeysSending(bool sending)
{
    m_ownKeysSending = sending;
    if (sending || !m_events)
        return;
    // sway has handled our keys, but their events may still be on the way to us. sway answers a
    // request on this connection after the events it queued before it, so presses stay ignored
    // until the answer.
    m_events->write(SwayIpc::message(SwayIpc::GetVersion, {}));
    // Now, not when the event loop next turns: a key the user presses meanwhile would come first.
    m_events->flush();
    ++m_ownKeysBarriers;
}

// The subscription's answer comes first on its connection, so binding events are not missed:
// the bindings are made only once it holds.
Result<void> SwayBindingKeySource::subscribe()
{
    if (m_socketPath.isEmpty())
        return noSway(QStringLiteral("no sway socket"));
    const QDeadlineTimer deadline(kTimeoutMs);
    m_events = std::make_unique<QLocalSocket>();
    m_events->connectToServer(m_socketPath);
    if (!m_events->waitForConnected(int(deadline.remainingTime())))
        return noSway(m_socketPath + QStringLiteral(": ") + m_events->errorString());
    m_events->write(SwayIpc::message(SwayIpc::Subscribe, QByteArrayLiteral(R"(["binding", "workspace"])")));
    m_reader = SwayIpcReader();
    for (;;) {
        const Result<std::optional<SwayIpcFrame>> frame = m_reader.next();
        if (!frame)
            return noSway(frame.error().detail);
        if (*frame) {
            const QJsonObject answer = QJsonDocument::fromJson((*frame)->payload).object();
            if ((*frame)->type != SwayIpc::Subscribe || !answer.value(QLatin1String("success")).toBool())
                return noSway(QStringLiteral("sway refused the subscription: ") + QString::fromUtf8((*frame)->payload));
            break;
        }
        if (!m_events->waitForReadyRead(int(deadline.remainingTime())))
            return noSway(QStringLiteral("no answer to the subscription: ") + m_events->errorString());
        m_reader.append(m_events->readAll());
    }
    connect(m_events.get(), &QLocalSocket::readyRead, this, &SwayBindingKeySource::readEvents);
    connect(m_events.get(), &QLocalSocket::disconnected, this, &SwayBindingKeySource::loseConnection);
    // Events may have come with the answer.
    readEvents();
    return {};
}

void SwayBindingKeySource::bind()
{
    QStringList commands;
    QList<std::pair<quint16, QList<Trigger>>> asked;
    for (quint16 code : std::as_const(m_watched)) {
        const std::optional<ModifierKeyName> key = modifierKeyName(code);
        if (!key || std::any_of(asked.cbegin(), asked.cend(), [code](const auto &a) { return a.first == code; }))
            continue;
        asked.append({code, triggersOf(*key)});
        commands.append(bindCommands(code, asked.last().second));
    }
    const Result<QByteArray> answer = run(commands);
    const QJsonArray answers = commandAnswers(answer);
    QStringList triggers;
    QStringList halfBound;
    qsizetype at = 0;
    for (const auto &[code, keyTriggers] : std::as_const(asked)) {
        qsizetype bound = 0;
        for (qsizetype c = 0; c < 2 * keyTriggers.size(); ++c)
            bound += succeeded(answers, at++) ? 1 : 0;
        if (bound == 2 * keyTriggers.size()) {
            m_bound.append(code);
            for (const Trigger &trigger : keyTriggers)
                triggers.append(trigger.keys);
        } else if (bound > 0) {
            halfBound.append(unbindCommands(keyTriggers));
        }
    }
    (void)run(halfBound);
    if (m_bound.size() < asked.size()) {
        log(QStringLiteral("sway bound %1 of %2 keys: %3")
                .arg(m_bound.size())
                .arg(asked.size())
                .arg(answer ? QString::fromUtf8(*answer) : answer.error().logText()));
    }
    writeRecord();
    if (!asked.isEmpty() && m_bound.isEmpty())
        reportBinding({kCarrier, answer ? QStringLiteral("refused") : QStringLiteral("no-answer"), {}});
    else
        reportBinding({kCarrier, {}, triggers});
}

void SwayBindingKeySource::unbind()
{
    unbindChordCatchers();
    QStringList commands;
    for (quint16 code : std::as_const(m_bound))
        commands.append(unbindCommands(triggersOf(*modifierKeyName(code))));
    m_bound.clear();
    writeRecord();
    // Waiting for the answer also keeps the connection open until sway has read the request: sway
    // drops what a client that already hung up had sent.
    if (const Result<QByteArray> answer = run(commands); !answer)
        log(QStringLiteral("could not remove the bindings: ") + answer.error().logText());
}

Result<QByteArray> SwayBindingKeySource::run(const QStringList &commands) const
{
    if (commands.isEmpty())
        return QByteArray("[]");
    return askSway(m_socketPath, SwayIpc::RunCommand, commands.join(QLatin1String("; ")).toUtf8(), kTimeoutMs);
}

void SwayBindingKeySource::readEvents()
{
    if (!m_events)
        return;
    m_reader.append(m_events->readAll());
    for (;;) {
        const Result<std::optional<SwayIpcFrame>> frame = m_reader.next();
        if (!frame) {
            log(frame.error().logText());
            loseConnection();
            return;
        }
        if (!*frame)
            return;
        if ((*frame)->type == SwayIpc::BindingEvent)
            handleBinding((*frame)->payload);
        else if ((*frame)->type == SwayIpc::WorkspaceEvent && isReload((*frame)->payload))
            bindAgain();
        else if ((*frame)->type == SwayIpc::GetVersion && m_ownKeysBarriers > 0)
            --m_ownKeysBarriers;
    }
}

void SwayBindingKeySource::handleBinding(const QByteArray &payload)
{
    static const QRegularExpression ours(QStringLiteral("^nop parlendo-(\\d+)-(press|shift-press|release|chord)$"));
    const QString command = QJsonDocument::fromJson(payload)
                                .object()
                                .value(QLatin1String("binding"))
                                .toObject()
                                .value(QLatin1String("command"))
                                .toString();
    const QRegularExpressionMatch match = ours.match(command);
    if (!match.hasMatch())
        return;
    const quint16 code = quint16(match.captured(1).toUInt());
    if (!m_bound.contains(code))
        return;
    const QString kind = match.captured(2);
    if (kind == QLatin1String("release") || kind == QLatin1String("chord")) {
        // A chord's other key went up: sway will run no release binding for the hotkey now.
        endHold(code);
    } else if (m_held.contains(code)) {
        // The chord's key was pressed before its catchers were bound: a press of a key still held
        // here is the first sign it was let go. It ends the hold; the next press starts one.
        endHold(code);
    } else if (!m_ownKeysSending && m_ownKeysBarriers == 0) {
        m_held.insert(code);
        const bool withShift = kind == QLatin1String("shift-press");
        bindChordCatchers(code, withShift);
        emit modifiersChanged(code, modifierKeyName(code)->flag | (withShift ? ModifierFlag::Shift : 0));
    }
}

void SwayBindingKeySource::endHold(quint16 code)
{
    if (!m_held.remove(code))
        return;
    if (m_held.isEmpty())
        unbindChordCatchers();
    emit modifiersChanged(code, 0);
}

void SwayBindingKeySource::bindChordCatchers(quint16 code, bool withShift)
{
    QStringList modifiers = chordModifiers(code, withShift);
    for (const auto &[boundCode, boundModifiers] : std::as_const(m_chordCatchers)) {
        for (const QString &held : boundModifiers)
            modifiers.removeAll(held);
    }
    if (modifiers.isEmpty())
        return;
    const Result<QByteArray> answer = run(chordCatcherCommands(code, modifiers, true));
    if (!answer || answer->contains("\"success\": false"))
        log(QStringLiteral("could not bind the chord catchers of key %1: %2")
                .arg(code)
                .arg(answer ? QString::fromUtf8(answer->left(200)) : answer.error().logText()));
    m_chordCatchers.append({code, modifiers});
    writeRecord();
}

void SwayBindingKeySource::unbindChordCatchers()
{
    QStringList commands;
    for (const auto &[code, modifiers] : std::exchange(m_chordCatchers, {}))
        commands += chordCatcherCommands(code, modifiers, false);
    if (commands.isEmpty())
        return;
    (void)run(commands);
    writeRecord();
}

void SwayBindingKeySource::writeRecord()
{
    QStringList commands;
    for (quint16 code : std::as_const(m_bound))
        commands.append(unbindCommands(triggersOf(*modifierKeyName(code))));
    for (const auto &[code, modifiers] : std::as_const(m_chordCatchers))
        commands += chordCatcherCommands(code, modifiers, false);
    const qint64 pid = QCoreApplication::applicationPid();
    const QString path = m_recordFolder + QStringLiteral("/%1").arg(pid);
    if (commands.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(m_recordFolder);
    const QJsonObject record{{QStringLiteral("socket"), m_socketPath},
                             {QStringLiteral("started"), QString::fromLatin1(processStart(pid))},
                             {QStringLiteral("unbind"), QJsonArray::fromStringList(commands)}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        log(QStringLiteral("could not keep a record of the bindings in %1: %2").arg(path, file.errorString()));
}

void SwayBindingKeySource::removeBindingsOfEndedProcesses()
{
    const QDir folder(m_recordFolder);
    for (const QString &name : folder.entryList(QDir::Files)) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        QFile file(folder.filePath(name));
        if (!isPid || !file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        if (pid == QCoreApplication::applicationPid()
            || processStart(pid) == record.value(QLatin1String("started")).toString().toLatin1())
            continue;  // that process still runs, and holds its bindings
        const QString socket = record.value(QLatin1String("socket")).toString();
        if (socket == m_socketPath) {
            QStringList commands;
            for (const QJsonValue command : record.value(QLatin1String("unbind")).toArray())
                commands.append(command.toString());
            log(QStringLiteral("removing the bindings left by process %1, which ended").arg(pid));
            // sway answers each command, failing those whose binding a reload already dropped.
            (void)run(commands);
        } else if (QFile::exists(socket)) {
            continue;  // another sway's, still running: that one's next start removes them
        }
        file.remove();
    }
}

// A reload of sway's config drops every binding made since.
void SwayBindingKeySource::bindAgain()
{
    log(QStringLiteral("sway reloaded its config; binding the keys again"));
    m_bound.clear();
    bind();
}

void SwayBindingKeySource::loseConnection()
{
    if (!m_events)
        return;
    log(QStringLiteral("lost the connection to sway"));
    m_events->disconnect(this);
    m_ownKeysBarriers = 0;
    // Called from one of the socket's own signals, which must not see it deleted.
    m_events.release()->deleteLater();
    m_bound.clear();
    releaseHeldKeys();
    reportBinding({kCarrier, QStringLiteral("connection-lost"), {}});
}

void SwayBindingKeySource::releaseHeldKeys()
{
    if (m_events)
        unbindChordCatchers();
    m_chordCatchers.clear();
    const QSet<quint16> held = std::exchange(m_held, {});
    for (quint16 code : held)
        emit modifiersChanged(code, 0);
}

void SwayBindingKeySource::closeEvents()
{
    if (!m_events)
        return;
    m_events->disconnect(this);
    m_events.reset();
    m_ownKeysBarriers = 0;
}

}  // namespace parlendo
