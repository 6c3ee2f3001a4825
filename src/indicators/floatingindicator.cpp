/*
 * Runs the ring's panel: show() builds the model and window once, places the window, starts the
 * frame ticker and fades it in, and hide() reverses this. Each tick advances the model and then
 * rechecks the window's mask, which follows the disc and, when present, the status pill. Phases
 * and levels go straight to the model, so those sent before the first show are dropped, not
 * remembered.
 */
#include "indicators/floatingindicator.h"

#include "indicators/qmlcontent.h"
#include "platform/overlay/overlaywindow.h"

#include <QPainterPath>

namespace parlendo {

namespace {
constexpr std::chrono::milliseconds kFade(300);

// A rectangle of the ring's up coordinates in the panel's own y-down ones.
QRectF panelRect(const QRectF &up)
{
    // At scale 1 the pill has y = 1 and height 24 in up coordinates, so its top here is 134 - 1 -
    // 24 = 109.
    return QRectF(up.x(), FloatingIndicator::kPanelSize.height() - up.y() - up.height(), up.width(), up.height());
}
}  // namespace

FloatingIndicator::FloatingIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler,
                                     QRandomGenerator &random)
    : m_windows(windows),
      m_locator(screens),
      m_random(random),
      m_ticker(scheduler, FloatingRingModel::kFrameInterval, [this] { onFrame(); }),
      m_fade(scheduler)
{}

// Defined here because the header only forward-declares OverlayWindow, and unique_ptr needs the
// complete type to delete it. Members go in reverse order, so the window is destroyed before the
// model its content points to.
FloatingIndicator::~FloatingIndicator() = default;

void FloatingIndicator::build()
{
    m_model = std::make_unique<FloatingRingModel>(FloatingRingModel::kStandardSize, m_random);
    m_window = m_windows.create(OverlayInput::clickable);
    m_window->setContent(indicatorQml(QStringLiteral("FloatingRing.qml")),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_model.get())}});
}

void FloatingIndicator::show(const std::optional<QRect> &anchor)
{
    if (!m_window)
        build();
    ++m_showGeneration;
    m_window->setGeometry(QRect(m_locator.floatingIndicatorPosition(anchor, kPanelSize), kPanelSize));
    m_model->resetTick();
    m_ticker.start();
    // Must come before showAndRaise(), or the panel could appear at its previous opacity before
    // the fade begins.
    m_window->setContentOpacity(0);
    updateMask(true);
    m_window->showAndRaise();
    m_fade.run(*m_window, 1, kFade, defaultTiming());
}

void FloatingIndicator::hide()
{
    if (m_model) {
        m_ticker.stop();
        m_model->setTargetLevel(0);
    }
    if (!m_window || !m_window->isVisible())
        return;
    // A show during the fade starts a new generation; the panel it brought back must stay.
    m_fade.run(*m_window, 0, kFade, defaultTiming(), [this, generation = m_showGeneration] {
        // A hide at generation 4 followed by a show, which makes it 5, leaves the window mapped
        // when the old callback runs.
        if (generation == m_showGeneration)
            m_window->hide();
    });
}

void FloatingIndicator::setPhase(FloatingIndicatorPhase phase)
{
    if (!m_model)
        return;
    m_model->setPhase(phase);
    updateMask(false);
}

void FloatingIndicator::setTargetLevel(qreal level)
{
    if (m_model)
        m_model->setTargetLevel(level);
}

void FloatingIndicator::onFrame()
{
    m_model->advance();
    updateMask(false);
}

void FloatingIndicator::updateMask(bool force)
{
    // The label test covers the moment right after a phase change, when the pill's opacity is
    // still 0 but about to rise. After a return to idle, the opacity test keeps the pill in the
    // mask until its fade ends.
    const bool withPill = m_model->pillOpacity() > 0 || label(m_model->phase()).has_value();
    // Skips rebuilding the region on frames where the pill neither came nor went; show() forces
    // it, since the first mask may match the initial flag.
    if (!force && withPill == m_maskHasPill)
        return;
    m_maskHasPill = withPill;
    const QPointF c = m_model->centre();
    const qreal r = m_model->discRadius();
    QPainterPath disc;
    disc.addEllipse(panelRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)));
    QRegion drawn(disc.toFillPolygon().toPolygon());
    if (withPill) {
        const QRectF pill = panelRect(m_model->pillRect());
        QPainterPath rounded;
        rounded.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        drawn += QRegion(rounded.toFillPolygon().toPolygon());
    }
    m_window->setMask(drawn);
}

}  // namespace parlendo
