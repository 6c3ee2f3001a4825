#pragma once

#include <QColor>
#include <QList>

namespace parlendo {

// The WCAG 2 contrast ratio of two opaque colours, from 1 to 21. Body text needs 4.5, large text 3.
double contrastRatio(const QColor &a, const QColor &b);
// `top`, with its alpha, drawn over the opaque `bottom`.
QColor composited(const QColor &top, const QColor &bottom);

// Text drawn on coloured fills: white, or black where white would not read.
inline constexpr QRgb kLightTextOnFill = 0xffffff;
inline constexpr QRgb kDarkTextOnFill = 0x000000;
// White where it reads at 4.5:1 on every one of `backgrounds` (opaque colours) drawn at `alpha`
// over each; else black.
QColor textColorOn(const QList<QColor> &backgrounds, qreal alpha);

}  // namespace parlendo
