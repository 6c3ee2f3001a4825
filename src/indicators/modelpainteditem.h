#pragma once

#include <QImage>
#include <QPicture>
#include <QPointer>
#include <QQuickPaintedItem>

#include <optional>

namespace parlendo {

// A painted item that draws one of the indicators' models: it takes the model as a property and
// draws a new frame whenever the model emits frameChanged(). Subclasses read it through
// modelAs<T>().
//
// A frame is recorded on the GUI thread and rasterised on a pool thread; the item shows the
// newest finished one. Qt's raster engine hands each large anti-aliased fill to the global thread
// pool and waits for it, so drawing on the GUI thread would make it wait on other threads dozens
// of times a frame; inside a pool thread the fills run in place and the GUI thread never waits.
class ModelPaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit ModelPaintedItem(QQuickItem *parent = nullptr);

    QObject *model() const { return m_model; }
    void setModel(QObject *model);

    // The newest rasterised frame, at the window's pixel ratio; null before the first one.
    const QImage &shownFrame() const { return m_frame; }
    // Whether the frame shown is the model's newest one (nothing left to rasterise).
    bool frameIsCurrent() const { return !m_rasterising && !m_pending; }

signals:
    void modelChanged();

protected:
    // Draws the model's current frame in item coordinates.
    virtual void drawFrame(QPainter *painter) const = 0;

    // The model as the subclass expects it; null when there is none or it is of another kind.
    template <typename Model>
    Model *modelAs() const
    {
        return qobject_cast<Model *>(m_model.data());
    }

    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private slots:
    void recordFrame();

private:
    struct Recording {
        QPicture picture;
        QSize pixels;
        qreal devicePixelRatio = 1;
    };

    void paint(QPainter *painter) final;
    void rasterise(Recording recording);
    void show(const QImage &frame);

    QPointer<QObject> m_model;
    QImage m_frame;
    std::optional<Recording> m_pending;
    bool m_rasterising = false;
};

}  // namespace parlendo
