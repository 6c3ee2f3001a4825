#include "platform/accessibility/linux/atspielement.h"

#include "platform/accessibility/characteroffsets.h"
#include "platform/accessibility/linux/atspistates.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <atspi/atspi-constants.h>

namespace parlendo {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kApplication = QStringLiteral("org.a11y.atspi.Application");
const QString kApplicationRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

bool answered(const QDBusMessage &reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// No answer came in time: the application got the call (or will) but has not handled it yet.
bool unanswered(const QDBusMessage &reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

QString errorText(const QDBusMessage &reply) { return reply.errorName() + QStringLiteral(": ") + reply.errorMessage(); }

Error readFailed(const QDBusMessage &reply)
{
    return Error::make(QStringLiteral("accessibility.read-failed"), errorText(reply));
}

Error writeFailed(const QString &detail) { return Error::make(QStringLiteral("accessibility.write-failed"), detail); }

}  // namespace

AtspiElement::AtspiElement(std::shared_ptr<const AtspiBus> bus, QString service, QString path, qint64 processId)
    : m_bus(std::move(bus)),
      m_service(std::move(service)),
      m_path(std::move(path)),
      m_processId(processId)
{}

QDBusMessage AtspiElement::call(const QString &interface, const QString &method, const QVariantList &arguments) const
{
    return m_bus->call(m_service, m_path, interface, method, arguments);
}

bool AtspiElement::describe() const
{
    if (m_role)
        return true;
    QList<QDBusMessage> calls;
    for (const char *method : {"GetRole", "GetInterfaces", "GetRoleName"})
        calls.append(QDBusMessage::createMethodCall(m_service, m_path, kAccessible, QString::fromLatin1(method)));
    calls.append(toolkitNameCall());  // in the same round trip, for insertText()
    const QList<QDBusMessage> answers = m_bus->callAll(calls);
    const QDBusMessage &role = answers.at(0);
    const QDBusMessage &interfaces = answers.at(1);
    const QDBusMessage &roleName = answers.at(2);
    noteToolkit(answers.at(3));
    if (!answered(role) || role.arguments().isEmpty() || !answered(interfaces) || interfaces.arguments().isEmpty())
        return false;
    m_interfaces = interfaces.arguments().constFirst().toStringList();
    m_roleName = answered(roleName) && !roleName.arguments().isEmpty() ? roleName.arguments().constFirst().toString()
                                                                       : QString();
    m_role = role.arguments().constFirst().toUInt();
    return true;
}

bool AtspiElement::hasInterface(const QString &interface) const { return m_interfaces.contains(interface); }

QDBusMessage AtspiElement::toolkitNameCall() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(m_service, kApplicationRoot, kProperties, QStringLiteral("Get"));
    get.setArguments({kApplication, QStringLiteral("ToolkitName")});
    return get;
}

void AtspiElement::noteToolkit(const QDBusMessage &reply) const
{
    if (m_toolkit || !answered(reply) || reply.arguments().isEmpty())
        return;
    const QString name = reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    m_toolkit = name.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0 ? Toolkit::qt : Toolkit::other;
}

std::optional<AtspiElement::Toolkit> AtspiElement::toolkit() const
{
    if (!m_toolkit) {
        const QDBusMessage get = toolkitNameCall();
        noteToolkit(m_bus->call(get.service(), get.path(), get.interface(), get.member(), get.arguments()));
    }
    return m_toolkit;
}

bool AtspiElement::isFocused() const
{
    const std::optional<AtspiStates> states = AtspiStates::fromReply(call(kAccessible, QStringLiteral("GetState")));
    return states && states->has(ATSPI_STATE_FOCUSED);
}

std::optional<QRect> AtspiElement::frame() const
{
    if (!describe() || !hasInterface(kComponent))
        return std::nullopt;
    const QDBusMessage reply = call(kComponent, QStringLiteral("GetExtents"), {uint(ATSPI_COORD_TYPE_SCREEN)});
    if (!answered(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    int x = 0, y = 0, width = -1, height = -1;
    const QDBusArgument extents = reply.arguments().constFirst().value<QDBusArgument>();
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    if (width < 0 || height < 0)
        return std::nullopt;
    return QRect(x, y, width, height);
}

AccessibleElement::Secrecy AtspiElement::secrecy() const
{
    if (!describe())
        return Secrecy::unknown;
    return *m_role == ATSPI_ROLE_PASSWORD_TEXT ? Secrecy::password : Secrecy::plain;
}

QString AtspiElement::role() const { return describe() ? m_roleName : QString(); }

Result<void> AtspiElement::checkReadable() const
{
    switch (secrecy()) {
    case Secrecy::plain:
        break;
    case Secrecy::password:
        return Error::make(QStringLiteral("accessibility.no-text"), QStringLiteral("password field"));
    case Secrecy::unknown:
        return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("role unreadable"));
    }
    if (!hasInterface(kText))
        return Error::make(QStringLiteral("accessibility.no-text"), role());
    return {};
}

QDBusMessage AtspiElement::textPropertyCall(const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(m_service, m_path, kProperties, QStringLiteral("Get"));
    get.setArguments({kText, name});
    return get;
}

Result<std::optional<QString>> AtspiElement::readText() const
{
    if (Result<void> readable = checkReadable(); !readable) {
        if (readable.error().code == QLatin1String("accessibility.no-text"))
            return std::optional<QString>();
        return readable.error();
    }
    // GTK 4 answers an end of -1 with an empty text: the count, asked in the same round trip,
    // tells when to ask again up to it.
    const QList<QDBusMessage> answers = m_bus->callAll(
        {QDBusMessage::createMethodCall(m_service, m_path, kText, QStringLiteral("GetText")) << 0 << -1,
         textPropertyCall(QStringLiteral("CharacterCount"))});
    QDBusMessage reply = answers.at(0);
    if (!answered(reply) || reply.arguments().isEmpty())
        return readFailed(reply);
    QString text = reply.arguments().constFirst().toString();
    const QDBusMessage &count = answers.at(1);
    const int characters = answered(count) && !count.arguments().isEmpty()
                               ? count.arguments().constFirst().value<QDBusVariant>().variant().toInt()
                               : 0;
    if (text.isEmpty() && characters > 0) {
        reply = call(kText, QStringLiteral("GetText"), {0, characters});
        if (!answered(reply) || reply.arguments().isEmpty())
            return readFailed(reply);
        text = reply.arguments().constFirst().toString();
    }
    return std::optional<QString>(text);
}

Result<void> AtspiElement::checkWritable() const
{
    if (isPassword())
        return Error::make(QStringLiteral("accessibility.password"));
    if (!hasInterface(kEditableText))
        return Error::make(QStringLiteral("accessibility.not-editable"), role());
    return {};
}

Result<AtspiElement::Toolkit> AtspiElement::knownToolkit() const
{
    const std::optional<Toolkit> kind = toolkit();
    if (!kind)
        return writeFailed(QStringLiteral("toolkit unknown"));
    return *kind;
}

Result<void> AtspiElement::setTextValue(const QString &value)
{
    if (Result<void> writable = checkWritable(); !writable)
        return writable;
    return writeAnswer(call(kEditableText, QStringLiteral("SetTextContents"), {value}));
}

Result<void> AtspiElement::insertText(int position, const QString &text)
{
    if (Result<void> writable = checkWritable(); !writable)
        return writable;
    const Result<QList<int>> offset = toolkitOffsets({position});
    if (!offset)
        return offset.error();
    // GTK's bridge hands the length to gtk_editable_insert_text, which counts bytes; Qt's cuts
    // the QString it received to that many UTF-16 units.
    const int length = *m_toolkit == Toolkit::qt ? int(text.size()) : int(text.toUtf8().size());
    return writeAnswer(call(kEditableText, QStringLiteral("InsertText"), {offset->at(0), text, length}));
}

Result<void> AtspiElement::deleteText(int position, int length)
{
    if (Result<void> writable = checkWritable(); !writable)
        return writable;
    const Result<QList<int>> range = toolkitOffsets({position, position + length});
    if (!range)
        return range.error();
    return writeAnswer(call(kEditableText, QStringLiteral("DeleteText"), {range->at(0), range->at(1)}));
}

Result<int> AtspiElement::caretOffset() const
{
    if (Result<void> readable = checkReadable(); !readable)
        return readable.error();
    const Result<Toolkit> kind = knownToolkit();
    if (!kind)
        return Error::make(QStringLiteral("accessibility.read-failed"), kind.error().detail);
    const QDBusMessage get = textPropertyCall(QStringLiteral("CaretOffset"));
    const QDBusMessage reply = m_bus->call(get.service(), get.path(), get.interface(), get.member(), get.arguments());
    if (!answered(reply) || reply.arguments().isEmpty())
        return readFailed(reply);
    const int offset = reply.arguments().constFirst().value<QDBusVariant>().variant().toInt();
    if (offset < 0)
        return Error::make(QStringLiteral("accessibility.no-text"), QStringLiteral("no caret"));
    if (*kind != Toolkit::qt)
        return offset;
    const Result<QString> counted = offsetText(*kind);
    if (!counted)
        return counted.error();
    const std::optional<int> position = characterCountBefore(*counted, offset);
    if (!position)
        return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("caret past the end"));
    return *position;
}

Result<void> AtspiElement::setCaretOffset(int position)
{
    if (Result<void> readable = checkReadable(); !readable)
        return readable.error();
    const Result<QList<int>> offset = toolkitOffsets({position});
    if (!offset)
        return offset.error();
    return writeAnswer(call(kText, QStringLiteral("SetCaretOffset"), {offset->at(0)}));
}

Result<QList<int>> AtspiElement::toolkitOffsets(const QList<int> &positions) const
{
    const Result<Toolkit> kind = knownToolkit();
    if (!kind)
        return kind.error();
    const Result<QString> counted = offsetText(*kind);
    if (!counted)
        return counted.error();
    QList<int> offsets;
    for (int position : positions) {
        const Result<int> offset = toolkitOffset(*counted, position, *kind);
        if (!offset)
            return offset.error();
        offsets << *offset;
    }
    return offsets;
}

Result<QString> AtspiElement::offsetText(Toolkit kind) const
{
    // Qt's bridge passes offsets on to its widgets, which count UTF-16 units.
    if (kind != Toolkit::qt)
        return QString();
    const Result<std::optional<QString>> read = readText();
    if (!read)
        return writeFailed(QStringLiteral("text unread: ") + read.error().logText());
    return read->value_or(QString());
}

Result<int> AtspiElement::toolkitOffset(const QString &offsetText, int position, Toolkit kind)
{
    if (position < 0)
        return writeFailed(QStringLiteral("negative position"));
    if (kind != Toolkit::qt)
        return position;
    const std::optional<qsizetype> index = utf16IndexOfCharacter(offsetText, position);
    if (!index)
        return writeFailed(QStringLiteral("position past the end"));
    return int(*index);
}

Result<void> AtspiElement::writeAnswer(const QDBusMessage &reply) const
{
    if (answered(reply)) {
        if (reply.arguments().isEmpty() || !reply.arguments().constFirst().toBool())
            return writeFailed(QStringLiteral("refused"));
        return {};
    }
    // The call is queued at an application that is busy or stopped, or was lost with one that
    // went away: only the first may still apply it.
    if (unanswered(reply) && m_bus->hasOwner(m_service).value_or(true))
        return Error::make(QStringLiteral("accessibility.write-unknown"), errorText(reply));
    return writeFailed(errorText(reply));
}

}  // namespace parlendo
