/*
 * Computes the floating panel's size and origin, and tells a resize by the user from one made by
 * fitting. The static functions keep no state; recordFit, noteResize and reset change what is
 * remembered between fits.
 */
#include "translator/panelfitting.h"

#include <QtMath>

#include <algorithm>

namespace parlendo {

QSizeF PanelFitting::maximumSize(const QSizeF &visible)
{
    // On a visible area of 1920 × 1080 the three limits are 1632, 1344 and 1100, which gives 1100
    // × 618.75.
    const qreal width = std::min({visible.height() * 0.85 * 16.0 / 9.0, visible.width() * 0.7, kMaximumWidth});
    return {width, width * 9.0 / 16.0};
}

QPointF PanelFitting::centredOrigin(const QRectF &visible, const QSizeF &size)
{
    return {visible.center().x() - size.width() * 0.5,
            visible.center().y() - size.height() * 0.5 - visible.height() * 0.1};
}

std::optional<QSizeF> PanelFitting::fittedSize(const QSizeF &current, qreal contentHeight, const QSizeF &minimum,
                                               const QSizeF &maximum)
{
    const qreal maxWidth = maximum.width() > 0 ? maximum.width() : kMaximumWidth;
    const qreal maxHeight = maximum.height() > 0 ? maximum.height() : maxWidth * 9.0 / 16.0;
    qreal height = std::max(minimum.height(), std::min(maxHeight, qreal(qCeil(contentHeight))));
    qreal width = height * 16.0 / 9.0;
    if (width > maxWidth) {
        width = maxWidth;
        height = maxWidth * 9.0 / 16.0;
    }
    // Checked last, so the minimum wins over a smaller maximum; the height is recomputed to keep
    // 16:9.
    if (width < minimum.width()) {
        width = minimum.width();
        height = minimum.width() * 9.0 / 16.0;
    }
    if (qAbs(current.height() - height) < 1 && qAbs(current.width() - width) < 1)
        return std::nullopt;
    return QSizeF(width, height);
}

void PanelFitting::noteResize(const QSizeF &size)
{
    if (!m_lastFittedSize) {
        m_lastFittedSize = size;
        return;
    }
    // Measured against the last fit, not the last report, so a slow drag in small steps still adds
    // up to an override.
    if (qAbs(size.height() - m_lastFittedSize->height()) > 2 || qAbs(size.width() - m_lastFittedSize->width()) > 2)
        m_userOverrode = true;
}

void PanelFitting::reset()
{
    m_lastFittedSize.reset();
    m_userOverrode = false;
}

}  // namespace parlendo
