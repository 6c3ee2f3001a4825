#pragma once

#include <QProcessEnvironment>

#include <optional>

namespace parlendo {

enum class SceneGraph { qtDefault, software };

// Without direct rendering on the display, Qt Quick's OpenGL scene graph runs on Mesa's software
// rasteriser: every new kind of item compiles shaders on the render thread (tens of milliseconds
// for the first frame) and each frame's sync holds the GUI thread while that rasteriser draws.
// Qt's own software renderer paints the same views with QPainter, sooner and without the waits.
// A backend the user asked Qt for is left alone; directRendering is empty off X11.
SceneGraph chooseSceneGraph(const QProcessEnvironment &environment, std::optional<bool> directRendering);

// Whether the X server offers direct rendering to a GPU (DRI3 or DRI2); empty off X11.
std::optional<bool> x11OffersDirectRendering();

// Applies the choice for this display; before the first Qt Quick window.
SceneGraph useSceneGraphForThisDisplay();

}  // namespace parlendo
