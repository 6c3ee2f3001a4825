#include "indicators/notchpillindicator.h"

#include "indicators/qmlcontent.h"
#include "platform/overlay/overlaywindow.h"

#include <cmath>

namespace parlendo {

namespace {

std::chrono::milliseconds millisecondsFor(double seconds)
{
    return std::chrono::milliseconds(std::lround(seconds * 1000));
}

// A rounded rectangle of the model's up coordinates as a region of the panel (y down), a pixel
// wider all round so that the anti-aliased edge is not cut.
QRegion panelRegion(const NotchPillModel::Shape &shape, qreal panelHeight)
{
    const QRectF &r = shape.rect;
    QPainterPath path;
    path.addRoundedRect(QRectF(r.x(), panelHeight - r.y() - r.height(), r.width(), r.height()).adjusted(-1, -1, 1, 1),
                        shape.radius + 1, shape.radius + 1);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

NotchPillIndicator::NotchPillIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler)
    : m_windows(windows),
      m_locator(screens),
      m_scheduler(scheduler),
      m_clock(scheduler),
      m_ticker(scheduler, NotchPillModel::kFrameInterval, [this] { onFrame(); })
{}

NotchPillIndicator::~NotchPillIndicator() = default;

void NotchPillIndicator::prepare(const ScreenInfo &screen)
{
    if (m_window && m_screenFrame == screen.frame)
        return;
    if (m_window)
        m_window->hide();
    m_ticker.stop();
    m_window.reset();
    m_model.reset();
    m_screenFrame = screen.frame;

    m_model = std::make_unique<NotchPillModel>(QSizeF(kPanelSize));
    m_window = m_windows.create(OverlayInput::clickThrough);
    m_window->setContent(indicatorQml(QStringLiteral("NotchPill.qml")),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_model.get())}});
    const QPoint topLeft(screen.frame.x() + screen.frame.width() / 2 - kPanelSize.width() / 2,
                         screen.usableArea.y() + kTopMargin);
    m_window->setGeometry(QRect(topLeft, kPanelSize));
    m_mask = QRegion();
    updateMask();
}

void NotchPillIndicator::show(const std::optional<QRect> &anchor)
{
    if (const std::optional<ScreenInfo> screen = m_locator.indicatorScreen(anchor))
        prepare(*screen);
    if (!m_window)
        return;
    ++m_showGeneration;
    m_window->showAndRaise();
    if (m_model->isShown())
        return;
    m_model->expand(m_clock.seconds());
    m_model->resetTick();
    m_ticker.start();
    updateMask();
    // The waves come once the pill has nearly grown, unless it collapsed or grew again meanwhile.
    m_scheduler.postAfter(millisecondsFor(NotchPillModel::kWaveRevealDelay),
                          m_guard.guarded([this, expansion = ++m_expansions] {
                              if (expansion == m_expansions)
                                  m_model->revealWaves(m_clock.seconds());
                          }));
}

void NotchPillIndicator::setPhase(FloatingIndicatorPhase phase)
{
    if (m_model)
        m_model->setPhase(phase, m_clock.seconds());
}

void NotchPillIndicator::setTargetLevel(qreal level)
{
    if (m_model)
        m_model->setTargetLevel(float(level));
}

void NotchPillIndicator::collapseAndOrderOut()
{
    if (!m_model)
        return;
    ++m_expansions;  // a pending wave reveal is void
    if (!m_model->collapse(m_clock.seconds())) {
        m_window->hide();
        return;
    }
    updateMask();
    // Only the hide of the current generation may end anything: a show after it may have started
    // new frames, or built a new panel on another display, that must stay.
    m_scheduler.postAfter(millisecondsFor(NotchPillModel::kCollapseSeconds),
                          m_guard.guarded([this, generation = m_showGeneration] {
                              if (generation != m_showGeneration)
                                  return;
                              m_ticker.stop();
                              m_model->stop();
                              m_model->animate(m_clock.seconds());
                              m_window->hide();
                          }));
}

void NotchPillIndicator::onFrame()
{
    m_model->advance(m_clock.seconds());
    updateMask();
}

void NotchPillIndicator::updateMask()
{
    QRegion drawn = panelRegion(m_model->scaledShape(), kPanelSize.height());
    if (drawn == m_mask)
        return;
    m_mask = drawn;
    m_window->setMask(drawn);
}

}  // namespace parlendo
