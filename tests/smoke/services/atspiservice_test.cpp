/*
 * Checks over D-Bus that the desktop's accessibility service is running and usable. The session
 * bus is asked first, both for the enabled flag and for the address of the separate accessibility
 * bus; the second test then connects to that address and queries the registry. A live session bus
 * is needed.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

// Get expects the interface first and the property second, and answers with a variant, hence
// QDBusReply<QDBusVariant> at the callers.
QDBusMessage propertyGet(const QString &service, const QString &path, const QString &interface, const QString &property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << property;
    return get;
}

TEST(AtspiService, AccessibilityIsSwitchedOn)
{
    const QDBusReply<QDBusVariant> enabled =
        QDBusConnection::sessionBus().call(propertyGet(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")));
    ASSERT_TRUE(enabled.isValid()) << qPrintable(enabled.error().message());
    EXPECT_TRUE(enabled.value().variant().toBool());
}

// Clients find the accessibility bus through the session bus, and its registry answers there.
TEST(AtspiService, AccessibilityBusAndRegistryAnswer)
{
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    ASSERT_TRUE(address.isValid()) << qPrintable(address.error().message());
    // An empty address would leave nothing to connect to, so the test stops here.
    ASSERT_FALSE(address.value().isEmpty());

    QDBusConnection a11y = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    ASSERT_TRUE(a11y.isConnected()) << qPrintable(a11y.lastError().message());
    const QDBusReply<QDBusVariant> children = a11y.call(
        propertyGet(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
                    QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("ChildCount")));
    // Not fatal, so that the disconnect below still runs. Qt keeps the connection under its name
    // until then.
    EXPECT_TRUE(children.isValid()) << qPrintable(children.error().message());
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
}

}  // namespace
