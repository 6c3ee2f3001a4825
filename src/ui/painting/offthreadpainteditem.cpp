/*
 * Turns an item's drawing into an image without rasterising on the GUI thread. requestFrame()
 * records the drawing commands, rasterise() replays them into an image on a pool thread, and a
 * queued call brings the image back to show(), which stores it for paint(). Each item has at most
 * one job running, and the flag and the waiting recording that ensure this are touched on the GUI
 * thread alone.
 */
#include "ui/painting/offthreadpainteditem.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>

#include <cmath>

namespace parlendo {

namespace {

constexpr QPainter::RenderHints kSmooth =
    QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;

// Counted where frames are delivered, on the GUI thread.
OffThreadPaintedItem::FrameDeliveries g_deliveries;

}  // namespace

OffThreadPaintedItem::FrameDeliveries OffThreadPaintedItem::frameDeliveries() { return g_deliveries; }

OffThreadPaintedItem::OffThreadPaintedItem(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void OffThreadPaintedItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        requestFrame();
}

void OffThreadPaintedItem::requestFrame()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    Recording recording;
    recording.devicePixelRatio = ratio;
    // Rounded up so a partly covered edge pixel is kept: 100.5 by 40 units at ratio 1.5 gives 151
    // by 60 pixels.
    recording.pixels = QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (recording.pixels.isEmpty())
        return;
    QPainter painter(&recording.picture);
    painter.setRenderHints(kSmooth, antialiasing());
    drawFrame(&painter);
    painter.end();
    // While frame A is rasterising, a request for B waits here and a later one for C overwrites
    // it, so B is never rasterised.
    if (m_rasterising)
        m_pending = std::move(recording);
    else
        rasterise(std::move(recording));
}

void OffThreadPaintedItem::rasterise(Recording recording)
{
    m_rasterising = true;
    QThreadPool::globalInstance()->start([self = QPointer(this), recording = std::move(recording)]() mutable {
        QImage frame(recording.pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter starts, so the recording plays back in item coordinates.
        frame.setDevicePixelRatio(recording.devicePixelRatio);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        recording.picture.play(&painter);
        painter.end();
        // qApp outlives every item; the pointer is only read back on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, frame] {
                if (!self) {
                    ++g_deliveries.dropped;
                    return;
                }
                ++g_deliveries.shown;
                self->show(frame);
            },
            Qt::QueuedConnection);
    });
}

void OffThreadPaintedItem::show(const QImage &frame)
{
    m_rasterising = false;
    m_frame = frame;
    update();
    // Emptied as the job starts; otherwise the same recording would be started again after every
    // frame.
    if (m_pending)
        rasterise(*std::exchange(m_pending, std::nullopt));
}

void OffThreadPaintedItem::paint(QPainter *painter)
{
    if (!m_frame.isNull())
        painter->drawImage(QPointF(0, 0), m_frame);
}

}  // namespace parlendo
