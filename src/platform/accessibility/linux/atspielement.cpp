#include "platform/accessibility/linux/atspielement.h"

#include "platform/accessibility/linux/atspistates.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <atspi/atspi-constants.h>

namespace parlendo {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");

bool answered(const QDBusMessage &reply) { return reply.type() == QDBusMessage::ReplyMessage; }

Error readFailed(const QDBusMessage &reply)
{
    return Error::make(QStringLiteral("accessibility.read-failed"),
                       reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
}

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
    const QList<QDBusMessage> answers = m_bus->callAll(calls);
    const QDBusMessage &role = answers.at(0);
    const QDBusMessage &interfaces = answers.at(1);
    const QDBusMessage &roleName = answers.at(2);
    if (!answered(role) || role.arguments().isEmpty() || !answered(interfaces) || interfaces.arguments().isEmpty())
        return false;
    m_interfaces = interfaces.arguments().constFirst().toStringList();
    m_roleName = answered(roleName) && !roleName.arguments().isEmpty() ? roleName.arguments().constFirst().toString()
                                                                       : QString();
    m_role = role.arguments().constFirst().toUInt();
    return true;
}

bool AtspiElement::hasInterface(const QString &interface) const { return m_interfaces.contains(interface); }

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

Result<std::optional<QString>> AtspiElement::readText() const
{
    switch (secrecy()) {
    case Secrecy::plain:
        break;
    case Secrecy::password:
        return std::optional<QString>();
    case Secrecy::unknown:
        return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("role unreadable"));
    }
    if (!hasInterface(kText))
        return std::optional<QString>();
    const QDBusMessage reply = call(kText, QStringLiteral("GetText"), {0, -1});
    if (!answered(reply) || reply.arguments().isEmpty())
        return readFailed(reply);
    return std::optional<QString>(reply.arguments().constFirst().toString());
}

Result<void> AtspiElement::setTextValue(const QString &value)
{
    if (isPassword())
        return Error::make(QStringLiteral("accessibility.password"));
    if (!hasInterface(kEditableText))
        return Error::make(QStringLiteral("accessibility.not-editable"), role());
    const QDBusMessage reply = call(kEditableText, QStringLiteral("SetTextContents"), {value});
    if (!answered(reply))
        return Error::make(QStringLiteral("accessibility.write-failed"),
                           reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    if (reply.arguments().isEmpty() || !reply.arguments().constFirst().toBool())
        return Error::make(QStringLiteral("accessibility.write-failed"), QStringLiteral("refused"));
    return {};
}

}  // namespace parlendo
