// The GlobalShortcuts hotkey against the real xdg-desktop-portal of a headless GNOME session:
// GNOME 43 has no backend for the interface and the portal predates the application registry.
#include "core/log.h"
#include "core/scheduler.h"
#include "platform/keys/portal/globalshortcutskeysource.h"

#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr int kWaitMs = 20000;

TEST(GlobalShortcutsKeySourceMutter, APortalWithoutTheInterfaceLosesTheBindingWithAClearReason)
{
    QStringList printed;
    setPrintSink([&](const QString &line) { printed << line; });
    QtScheduler scheduler;
    const QString connectionName = QStringLiteral("global-shortcuts-mutter");
    {
        GlobalShortcutsKeySource source(scheduler,
                                        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
        source.watchKeys({ModifierKey::RightControl});
        ASSERT_TRUE(source.start());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !source.bindingState().reason.isEmpty(); }, kWaitMs));
        EXPECT_EQ(source.bindingState(),
                  (KeyBindingState{GlobalShortcutsKeySource::kCarrier, QStringLiteral("no-portal"), {}}));
    }
    QDBusConnection::disconnectFromBus(connectionName);
    setPrintSink(nullptr);
    // The portal itself answered: it lacks the registry (the source went on) and the interface.
    const QStringList unregistered = printed.filter(QStringLiteral("not registered as com.dev.ParlendoAi"));
    ASSERT_EQ(unregistered.size(), 1) << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(unregistered.first().contains(QStringLiteral("org.freedesktop.host.portal.Registry")));
    const QStringList lost = printed.filter(QStringLiteral("no-portal: CreateSession"));
    ASSERT_EQ(lost.size(), 1) << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lost.first().contains(QStringLiteral("org.freedesktop.portal.GlobalShortcuts")));
}

}  // namespace
}  // namespace parlendo
