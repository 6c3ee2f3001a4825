#pragma once

#include <QImage>
#include <QPicture>
#include <QQuickPaintedItem>

#include <optional>

namespace parlendo {

// A painted item for views that change every frame. A frame is recorded on the GUI thread and
// rasterised on a pool thread; the item shows the newest finished one.
//
// Qt's raster engine hands each large anti-aliased fill to the global thread pool and waits for
// it, so rasterising on the GUI thread would make it wait on other threads dozens of times a
// frame; inside a pool thread the fills run in place and the GUI thread never waits. Frames asked
// for faster than the pool answers are coalesced to the newest.
class OffThreadPaintedItem : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit OffThreadPaintedItem(QQuickItem *parent = nullptr);

    // The newest rasterised frame, at the window's pixel ratio; null before the first one.
    const QImage &shownFrame() const { return m_frame; }
    // Whether the frame shown is the newest one asked for (nothing left to rasterise).
    bool frameIsCurrent() const { return !m_rasterising && !m_pending; }

    // What became of the frames rasterised so far by every item of the process: shown by their
    // item, or dropped because the item was gone before its frame was done. GUI thread only.
    struct FrameDeliveries {
        quint64 shown = 0;
        quint64 dropped = 0;
    };
    static FrameDeliveries frameDeliveries();

public slots:
    // Records the current frame through drawFrame() and has it rasterised.
    void requestFrame();

protected:
    // Draws the current frame in item coordinates; called on the GUI thread into a recording.
    virtual void drawFrame(QPainter *painter) const = 0;

    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Recording {
        QPicture picture;
        QSize pixels;
        qreal devicePixelRatio = 1;
    };

    void paint(QPainter *painter) final;
    void rasterise(Recording recording);
    void show(const QImage &frame);

    QImage m_frame;
    std::optional<Recording> m_pending;
    bool m_rasterising = false;
};

}  // namespace parlendo
