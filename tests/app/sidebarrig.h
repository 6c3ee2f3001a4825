/*
 * Builds the sidebar for tests from real settings, localizer, theme colours and models. SetUp()
 * gives the shared objects to the QML engine, which must happen before createSidebar() loads the
 * sidebar with its two models. State set before that call is what the first show sees, and later
 * changes reach the item through the same objects.
 */
#pragma once

#include "app/qmlservices.h"
#include "app/sidebarmodel.h"
#include "appshelltestenv.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo::test {

// The sidebar's model over real settings, and the sidebar the app's QML makes of it.
class SidebarRig : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        provideToQml(engine, {&settings, &localizer, &colors});
    }

    // A sidebar shown for the first time in the current state.
    void createSidebar()
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ParlendoAi/App/Sidebar.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        sidebar.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("sidebarModel"), QVariant::fromValue<QObject *>(&sidebarModel)},
             {QStringLiteral("mainModel"), QVariant::fromValue<QObject *>(&model)}})));
        ASSERT_NE(sidebar, nullptr);
    }

    FakeLoginItem loginItem;
    NoUsageCountsSync usageSync;
    // Built from the members above and used by those below, so the declaration order has to stay.
    ASRSettings settings{defaults, loginItem, indicators, usageSync};
    Localizer localizer{AppSupportedLocale::en};
    ThemeColors colors{settings};
    SidebarModel sidebarModel{settings, localizer, colors};
    QQmlEngine engine;
    // Declared after the engine so that the item is destroyed before it.
    std::unique_ptr<QQuickItem> sidebar;
};

}  // namespace parlendo::test
