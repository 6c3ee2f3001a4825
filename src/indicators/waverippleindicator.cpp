/*
 * Shows and hides the wave strip and runs its model. The first show builds model and window
 * together; the ticker's callback uses the model unchecked, which holds because show() builds
 * before it starts the ticker. Hiding fades first and stops the waves at the end, unless the
 * generation has moved on.
 */
#include "indicators/waverippleindicator.h"

#include "indicators/qmlcontent.h"
#include "platform/overlay/overlaywindow.h"
#include "platform/screens/screens.h"

#include <QPainterPath>

namespace parlendo {

namespace {
constexpr std::chrono::milliseconds kFade(300);
}

WaveRippleIndicator::WaveRippleIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler)
    : m_windows(windows),
      m_screens(screens),
      m_ticker(scheduler, WaveRippleModel::kFrameInterval, [this] { m_model->advance(); }),
      m_fade(scheduler)
{}

WaveRippleIndicator::~WaveRippleIndicator() = default;

void WaveRippleIndicator::build()
{
    m_model = std::make_unique<WaveRippleModel>(QSizeF(kPanelSize));
    m_window = m_windows.create(OverlayInput::clickThrough);
    m_window->setContent(indicatorQml(QStringLiteral("WaveRipple.qml")),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_model.get())}});
    QPainterPath strip;
    strip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kPanelSize)), kCornerRadius, kCornerRadius);
    // Set once, as the panel's size is constant.
    m_window->setMask(QRegion(strip.toFillPolygon().toPolygon()));
}

void WaveRippleIndicator::show()
{
    if (!m_window)
        build();
    ++m_showGeneration;
    // Must follow build(), since setAnimating() uses the model.
    setAnimating(true);
    const QList<ScreenInfo> screens = m_screens.screens();
    const std::optional<int> main = m_screens.mainScreenIndex();
    if (main && *main >= 0 && *main < screens.size()) {
        const QRect usable = screens.at(*main).usableArea;
        const int bottom = usable.y() + usable.height();
        // A usable area of 1920 × 1040 at the origin gives x = 960 - 160 = 800 and y = 1040 - 40 -
        // 60 = 940.
        m_window->setGeometry(
            QRect(QPoint(usable.x() + usable.width() / 2 - kPanelSize.width() / 2, bottom - 40 - kPanelSize.height()),
                  kPanelSize));
    }
    m_window->setContentOpacity(0);
    m_window->showAndRaise();
    m_fade.run(*m_window, 1, kFade, defaultTiming());
}

void WaveRippleIndicator::hide()
{
    if (!m_window || !m_window->isVisible())
        return;
    // A show during the fade starts a new generation; the panel it brought back must stay.
    m_fade.run(*m_window, 0, kFade, defaultTiming(), [this, generation = m_showGeneration] {
        if (generation == m_showGeneration)
            orderOutAndStop();
    });
}

float WaveRippleIndicator::targetLevel() const { return m_model ? m_model->targetLevel() : 0; }

void WaveRippleIndicator::setTargetLevel(float level)
{
    // A level that arrives before the first show is dropped, not kept for later.
    if (m_model)
        m_model->setTargetLevel(level);
}

void WaveRippleIndicator::setAnimating(bool on)
{
    if (on) {
        if (m_ticker.isActive())
            return;  // a second show keeps the running waves and their step count
        m_model->resetTick();
        m_ticker.start();
        return;
    }
    // The ticker stops first: a later advance() would restore the opacities that stop() sets to 0.
    m_ticker.stop();
    m_model->stop();
}

// Runs at the end of a fade-out, when the window is known to exist.
void WaveRippleIndicator::orderOutAndStop()
{
    m_window->hide();
    setAnimating(false);
}

}  // namespace parlendo
