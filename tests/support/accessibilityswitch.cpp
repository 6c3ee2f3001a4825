/*
 * Talks to the accessibility bus service over the session bus with blocking calls of at most five
 * seconds each. One function sets a property there; the other fetches the bus address and hands it
 * to xprop. An error or timeout becomes false.
 */
#include "accessibilityswitch.h"

#include "gtktextwindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace parlendo::test {

bool setAccessibilityEnabled(bool enabled)
{
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant; without the QDBusVariant wrapper a plain
    // boolean would be sent and the signature would not match.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool publishAccessibilityBusOnDisplay()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 5000);
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return false;
    // The 8s format tells xprop to store the address as an 8-bit string.
    return runToEnd(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("AT_SPI_BUS"), QStringLiteral("8s"),
                     QStringLiteral("-set"), QStringLiteral("AT_SPI_BUS"),
                     address.arguments().constFirst().toString()});
}

}  // namespace parlendo::test
