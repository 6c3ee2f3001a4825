// The theme every view draws with, in the app's QML: its window, material and text colours follow
// a change of appearance with the theme colours' blend, stepped here through its animation.
#include "sidebarrig.h"

#include <QVariantAnimation>

namespace parlendo {
namespace {

class ThemeTest : public test::SidebarRig {};

TEST_F(ThemeTest, TheViewsColoursBlendWithAChangeOfAppearance)
{
    settings.setAppearance(AppearanceMode::light);
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport ParlendoAi.App\n"
                      "QtObject { property color background: Theme.windowBackground;"
                      " property color text: Theme.secondaryText; property real darkness: Theme.darkness }",
                      {});
    const std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    const auto shown = [&view](const char *name) { return view->property(name).value<QColor>(); };
    const QColor lightBackground("#f5f5f7");
    const QColor darkBackground("#1e1e20");
    EXPECT_EQ(shown("background"), lightBackground);
    const QColor lightText = shown("text");

    settings.setAppearance(AppearanceMode::dark);
    auto *blend = colors.findChild<QVariantAnimation *>();
    ASSERT_TRUE(blend);
    EXPECT_EQ(shown("background"), lightBackground) << "the change starts from what is shown";
    blend->setCurrentTime(blend->duration() / 2);
    EXPECT_DOUBLE_EQ(view->property("darkness").toDouble(), 0.5);
    EXPECT_EQ(shown("background"), ThemeColors::mix(lightBackground, darkBackground, 0.5));
    EXPECT_NE(shown("text"), lightText);
    blend->setCurrentTime(blend->duration());
    EXPECT_EQ(shown("background"), darkBackground);
    EXPECT_NEAR(shown("text").alphaF(), 0.70, 0.01);
}

}  // namespace
}  // namespace parlendo
