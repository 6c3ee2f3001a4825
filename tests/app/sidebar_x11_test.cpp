// The sidebar on a real X server in each state of the voice-input row (the lamp) and in each
// standard look, compared with its reference images.
#include "quickitems.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settledshot.h"
#include "sidebarrig.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

// The sidebar's share of the main window: its full height beside the pages.
constexpr QSize kDefaultSidebarSize{220, 620};
constexpr QSize kSmallestSidebarSize{220, 480};

class SidebarOnX11 : public SidebarRig {
protected:
    void SetUp() override
    {
        SidebarRig::SetUp();
        sidebarModel.follow(status);
    }

    void show(const Look &look)
    {
        settings.setAppearance(look.appearance);
        settings.setInterfaceLanguage(look.language);
        localizer.setLocale(look.locale);
        ASSERT_NO_FATAL_FAILURE(createSidebar());
        window = std::make_unique<QQuickWindow>();
        window->resize(look.size);
        sidebar->setParentItem(window->contentItem());
        sidebar->setSize(look.size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QQuickWindow> window;
};

// In the main window's smallest size the list does not fit: a bar shows that it scrolls, and where.
TEST_F(SidebarOnX11, AListLongerThanItsRoomShowsItScrolls)
{
    Look look = standardLooks().back();
    for (const int height : {620, 442}) {
        SCOPED_TRACE(height);
        look.size = QSize(220, height);
        ASSERT_NO_FATAL_FAILURE(show(look));
        QQuickItem *pages = findQuickItem(sidebar.get(), QLatin1String("sidebarPages"));
        QQuickItem *bar = findQuickItem(sidebar.get(), QLatin1String("sidebarScrollIndicator"));
        ASSERT_TRUE(pages && bar);
        const bool longer = pages->property("contentHeight").toReal() > pages->height();
        EXPECT_EQ(longer, height == 442);
        EXPECT_EQ(bar->isVisible(), longer);
        if (longer) {
            EXPECT_LT(bar->height(), pages->height());
            pages->setProperty("contentY", pages->property("contentHeight").toReal() - pages->height());
            EXPECT_NEAR(bar->y() + bar->height(), pages->y() + pages->height(), 1);
        }
        sidebar.reset();
        window.reset();
    }
}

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
