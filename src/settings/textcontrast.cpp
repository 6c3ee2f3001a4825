/*
 * Chooses black or white text for coloured fills by measured contrast. textColorOn() first blends
 * translucent white over each fill with composited(), then compares the result with that fill
 * through contrastRatio(), which works on linear light.
 */
#include "settings/textcontrast.h"

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

// Undoes the sRGB transfer curve for a channel from 0 to 1; the luminance weights apply to linear
// values only.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter. White on black gives 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composited(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return float(t * a + b * (1 - a)); };
    // The result is opaque. White at alpha 0.5 over black gives 0.5 in each channel.
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

QColor textColorOn(const QList<QColor> &backgrounds, qreal alpha)
{
    QColor light = QColor::fromRgb(kLightTextOnFill);
    light.setAlphaF(float(alpha));
    for (const QColor &under : backgrounds) {
        // One failing fill is enough for black; an empty list gives white. The returned colour is
        // opaque, without `alpha` applied.
        if (contrastRatio(composited(light, under), under) < 4.5)
            return QColor::fromRgb(kDarkTextOnFill);
    }
    return QColor::fromRgb(kLightTextOnFill);
}

}  // namespace parlendo
