/*
 * Converts the fills passed from QML to colours, in order, and lets textColorOn() pick the text
 * colour.
 */
#include "dashboard/textcontrastqml.h"

#include "settings/textcontrast.h"

namespace parlendo {

QColor TextContrast::colorOn(const QVariantList &backgrounds, qreal alpha) const
{
    QList<QColor> colors;
    for (const QVariant &background : backgrounds)
        colors << background.value<QColor>();
    return textColorOn(colors, alpha);
}

}  // namespace parlendo
