// The sidebar on a real X server in each state of the voice-input row (the lamp) and in each
// standard look, compared with its reference images.
#include "app/qmlservices.h"
#include "app/sidebarmodel.h"
#include "appshelltestenv.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settings/asrsettings.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"
#include "settledshot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

// The sidebar's share of the main window: its full height beside the pages.
constexpr QSize kDefaultSidebarSize{220, 620};
constexpr QSize kSmallestSidebarSize{220, 480};

class SidebarOnX11 : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        provideToQml(engine, {&settings, &localizer, &colors});
        sidebarModel.follow(status);
    }

    void show(const Look &look)
    {
        settings.setAppearance(look.appearance);
        settings.setInterfaceLanguage(look.language);
        localizer.setLocale(look.locale);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ParlendoAi/App/Sidebar.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        sidebar.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("sidebarModel"), QVariant::fromValue<QObject *>(&sidebarModel)},
             {QStringLiteral("mainModel"), QVariant::fromValue<QObject *>(&model)}})));
        ASSERT_NE(sidebar, nullptr);
        window = std::make_unique<QQuickWindow>();
        window->resize(look.size);
        sidebar->setParentItem(window->contentItem());
        sidebar->setSize(look.size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    FakeLoginItem loginItem;
    NoUsageCountsSync usageSync;
    ASRSettings settings{defaults, loginItem, indicators, usageSync};
    Localizer localizer{AppSupportedLocale::en};
    ThemeColors colors{settings};
    SidebarModel sidebarModel{settings, localizer, colors};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> sidebar;
};

TEST_F(SidebarOnX11, TheVoiceInputLampInEachStateAndLook)
{
    for (const Look &look : standardLooks(kDefaultSidebarSize, kSmallestSidebarSize)) {
        SCOPED_TRACE(look.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(show(look));
        for (const char *state : {"Idle", "Armed", "Recording", "Finalizing"}) {
            SCOPED_TRACE(state);
            status.setStateText(QLatin1String(state));
            expectMatchesReference(settledShot(*window),
                                   QStringLiteral("sidebar-%1-%2").arg(QString::fromLatin1(state).toLower(), look.name));
        }
        sidebar.reset();
        window.reset();
        status.setStateText(QStringLiteral("Idle"));
    }
}

}  // namespace
}  // namespace parlendo::test
