// Which scene graph the app's windows draw with, from the environment and the display.
#include "app/scenegraphchoice.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace parlendo;

namespace {

// One row of the table below: the environment variables to set, what the display says about direct
// rendering, and the scene graph that must follow.
struct ChoiceCase {
    const char *name;
    QList<std::pair<QString, QString>> variables;
    // An empty optional stands for a platform that is not X11, where there is no answer about
    // direct rendering.
    std::optional<bool> directRendering;
    SceneGraph expected;
};

QProcessEnvironment environmentWith(const QList<std::pair<QString, QString>> &variables)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    return environment;
}

}  // namespace

TEST(SceneGraphChoice, SoftwareOnlyWhereNothingDrawsOnAGpuAndTheUserChoseNoBackend)
{
    // The rows fix an order of precedence. A backend variable with a value gives qtDefault, then
    // LIBGL_ALWAYS_SOFTWARE=1 gives software, and then the display decides. QT_QUICK_BACKEND=rhi
    // without direct rendering is qtDefault, but an empty QT_QUICK_BACKEND counts as unset and
    // gives software.
    const QList<ChoiceCase> cases = {
        {"a display with direct rendering", {}, true, SceneGraph::qtDefault},
        {"a display without it", {}, false, SceneGraph::software},
        {"not X11", {}, std::nullopt, SceneGraph::qtDefault},
        {"Mesa told to render in software", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, SceneGraph::software},
        {"Mesa told not to", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false, SceneGraph::software},
        {"Qt Quick's backend named", {{"QT_QUICK_BACKEND", "rhi"}}, false, SceneGraph::qtDefault},
        {"Qt's graphics API named", {{"QSG_RHI_BACKEND", "opengl"}}, false, SceneGraph::qtDefault},
        {"a backend named empty", {{"QT_QUICK_BACKEND", ""}}, false, SceneGraph::software},
        {"a named backend wins over Mesa's flag",
         {{"QT_QUICK_BACKEND", "rhi"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}},
         true,
         SceneGraph::qtDefault},
    };
    for (const ChoiceCase &c : cases) {
        EXPECT_EQ(chooseSceneGraph(environmentWith(c.variables), c.directRendering), c.expected) << c.name;
    }
}

TEST(SceneGraphChoice, TheVirtualDisplayOffersNoDirectRendering)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    // An optional equals false when it holds false, so an empty answer fails here too.
    EXPECT_EQ(x11OffersDirectRendering(), false);
}
