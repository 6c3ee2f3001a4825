/*
 * Chooses the renderer by falling priority: a backend named for Qt, then Mesa's forced-software
 * switch, then what the X display offers.
 */
#include "app/scenegraphchoice.h"

#include <QGuiApplication>
#include <QQuickWindow>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace parlendo {

namespace {

bool hasExtension(Display *display, const char *name)
{
    // XQueryExtension needs somewhere to write these; the answer is its return value.
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    return XQueryExtension(display, name, &opcode, &firstEvent, &firstError);
}

}  // namespace

SceneGraph chooseSceneGraph(const QProcessEnvironment &environment, std::optional<bool> directRendering)
{
    if (!environment.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty()
        || !environment.value(QStringLiteral("QSG_RHI_BACKEND")).isEmpty())
        return SceneGraph::qtDefault;
    const QString forcedSoftware = environment.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
    // LIBGL_ALWAYS_SOFTWARE=1 selects software here, while 0 falls through to the display's
    // answer.
    if (!forcedSoftware.isEmpty() && forcedSoftware != QLatin1String("0"))
        return SceneGraph::software;
    // An empty optional compares unequal to false, so an unknown display keeps Qt's default.
    return directRendering == false ? SceneGraph::software : SceneGraph::qtDefault;
}

std::optional<bool> x11OffersDirectRendering()
{
    // Before the application object exists there is no display to ask, and the answer is empty.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return std::nullopt;
    return hasExtension(x11->display(), "DRI3") || hasExtension(x11->display(), "DRI2");
}

SceneGraph useSceneGraphForThisDisplay()
{
    const SceneGraph choice = chooseSceneGraph(QProcessEnvironment::systemEnvironment(), x11OffersDirectRendering());
    if (choice == SceneGraph::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

}  // namespace parlendo
