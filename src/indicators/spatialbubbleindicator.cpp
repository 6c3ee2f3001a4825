/*
 * Runs the bubble's panel: the overrides feed a BubbleModel, and a frame ticker steps it and
 * redraws the panel while that is mapped. Each override goes through use(), so whichever comes
 * first starts the ticker. The window is made by the first show, hence the null checks elsewhere.
 * A generation count, raised by show and captured by hide, keeps a finished fade-out from
 * unmapping a panel that has been shown again.
 */
#include "indicators/spatialbubbleindicator.h"

#include "indicators/qmlcontent.h"
#include "platform/overlay/overlaywindow.h"
#include "settings/asrsettings.h"
#include "settings/themecolors.h"

namespace parlendo {

namespace {

constexpr std::chrono::milliseconds kFade(300);

}  // namespace

SpatialBubbleIndicator::SpatialBubbleIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler,
                                               QRandomGenerator &random)
    : m_windows(windows),
      m_locator(screens),
      m_scheduler(scheduler),
      m_random(random),
      m_ticker(scheduler, BubbleModel::kFrameInterval, [this] { onFrame(); }),
      m_fade(scheduler)
{}

// Defined here, where the types held by the unique_ptr members are included; the header only
// declares them.
SpatialBubbleIndicator::~SpatialBubbleIndicator() = default;

// The pointer is kept and read at later shows, so the settings must live until they are replaced
// or set to null. After null, draw() leaves the model's theme colours as they were.
void SpatialBubbleIndicator::setSettings(const ASRSettings *settings)
{
    m_settings = settings;
    m_colours = settings ? std::make_unique<ThemeColors>(*settings) : nullptr;
}

void SpatialBubbleIndicator::use()
{
    if (!m_ticker.isActive())
        m_ticker.start();
}

void SpatialBubbleIndicator::build()
{
    m_window = m_windows.create(OverlayInput::clickThrough);
    // The content gets a plain pointer to the model, which stays owned here. m_window is declared
    // after m_model and so is destroyed before it.
    m_window->setContent(indicatorQml(QStringLiteral("Bubble.qml")),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&m_model)}});
    m_window->setGeometry(QRect(QPoint(0, 0), kPanelSize));
}

void SpatialBubbleIndicator::show(const std::optional<QRect> &anchor)
{
    use();
    if (m_settings)
        m_model.setStyle(m_settings->overlayIndicatorStyle());
    if (!m_window)
        build();
    // Raised before the new fade starts, so the end of an earlier hide no longer matches.
    ++m_showGeneration;
    if (const std::optional<ScreenInfo> screen = m_locator.indicatorScreen(anchor)) {
        const QRect usable = screen->usableArea;
        // A usable area of 1920 × 1040 at the origin puts the panel at x = 960 - 130 = 830 and y =
        // 520 + 60 = 580.
        m_window->setGeometry(QRect(
            QPoint(usable.x() + usable.width() / 2 - kPanelSize.width() / 2, usable.y() + usable.height() / 2 + kDrop),
            kPanelSize));
    }
    m_window->setContentOpacity(0);
    // Drawn by hand while still transparent, because onFrame() skips an unmapped panel; the window
    // thus appears with a current picture and mask.
    draw();
    m_window->showAndRaise();
    m_fade.run(*m_window, 1, kFade, defaultTiming());
}

void SpatialBubbleIndicator::hide()
{
    use();
    if (!m_window || !m_window->isVisible())
        return;
    // A show during the fade starts a new generation; the panel it brought back must stay.
    m_fade.run(*m_window, 0, kFade, defaultTiming(), [this, generation = m_showGeneration] {
        if (generation == m_showGeneration)
            m_window->hide();
    });
}

void SpatialBubbleIndicator::setPhase(FloatingIndicatorPhase phase)
{
    use();
    m_model.setPhase(phase);
}

void SpatialBubbleIndicator::setStyle(OverlayIndicatorStyle style)
{
    use();
    m_model.setStyle(style);
}

void SpatialBubbleIndicator::setRms(float rms)
{
    use();
    m_model.setRms(rms);
}

void SpatialBubbleIndicator::onFrame()
{
    m_model.step(m_random);
    m_model.stepBubble(secondsSinceReferenceDate(m_scheduler.wallNow()));
    if (m_window && m_window->isVisible())
        draw();
}

void SpatialBubbleIndicator::draw()
{
    if (m_colours)
        m_model.setThemeColours(m_colours->green(), m_colours->teal(), m_colours->accent());
    // Colours go in before the frame is published, and the mask follows from the same model state.
    m_model.publishFrame();
    updateMask();
}

// Limits the panel to the shape drawn, in panel coordinates, with the canvas centred in it. It
// uses m_window unchecked, so draw() may run only once the window exists.
void SpatialBubbleIndicator::updateMask()
{
    const QSizeF canvas = m_model.showsThreeBody() ? BubbleModel::kThreeBodyCanvas : BubbleModel::kBubbleCanvas;
    const QPointF offset((kPanelSize.width() - canvas.width()) / 2, (kPanelSize.height() - canvas.height()) / 2);
    QRegion drawn;
    if (m_model.showsThreeBody()) {
        // Rounded up so the mask does not cut the edge: a radius of 9.2 gives 11.
        const int r = int(std::ceil(m_model.bodyRadius())) + 1;  // the sphere and its rim
        for (const CelestialBody &body : m_model.bodies()) {
            const QPoint c = (offset + QPointF(canvas.width() / 2, canvas.height() / 2) + body.pos).toPoint();
            drawn += QRegion(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r), QRegion::Ellipse);
        }
        drawn &= QRegion(QRectF(offset, canvas).toRect());
    } else {
        const QPolygonF outline =
            BubbleModel::bubbleOutline(canvas, m_model.displayScale(), m_model.rms(), m_model.bubbleTime());
        drawn = QRegion(outline.translated(offset).toPolygon());
    }
    // Most useful when the shape rests: an unchanged region is not sent to the window again.
    if (drawn == m_mask)
        return;
    m_mask = drawn;
    m_window->setMask(drawn);
}

}  // namespace parlendo
