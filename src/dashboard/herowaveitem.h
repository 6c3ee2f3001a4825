#pragma once

#include "dashboard/herowave.h"

#include "ui/painting/offthreadpainteditem.h"

#include <QPointer>

#include <QtQml/qqmlregistration.h>

namespace parlendo {

class HeroWaveItem;

// The way audio levels reach the hero wave: the page's level callback feeds the bridge, the bridge
// feeds the wave item it was attached to. It holds the item by a QPointer, so a level that
// arrives after the item is gone does nothing and keeps nothing alive. GUI thread only.
class HeroWaveBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dashboard page")
public:
    using QObject::QObject;

    void attach(HeroWaveItem *item) { m_item = item; }
    HeroWaveItem *item() const { return m_item; }
    void feed(float level);

private:
    QPointer<HeroWaveItem> m_item;
};

// Draws the hero wave: each band's outline filled with its two-colour vertical gradient at the
// band's opacity, the axis tilting with the sway. Active while `active` holds; attaches itself to
// `bridge`. The model is y-up; the painter is flipped once here.
class HeroWaveItem : public OffThreadPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(HeroWave)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(parlendo::HeroWaveBridge *bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    explicit HeroWaveItem(QQuickItem *parent = nullptr);
    ~HeroWaveItem() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    HeroWaveBridge *bridge() const { return m_bridge; }
    void setBridge(HeroWaveBridge *bridge);
    // The frame timer runs.
    bool isRunning() const { return m_model.isActive(); }

    void feed(float level) { m_model.feed(level); }
    HeroWaveModel &model() { return m_model; }

    void drawFrame(QPainter *painter) const override;
    // Paints the bands of the model's current frame into a painter whose y axis points down.
    static void paintBands(QPainter &painter, const HeroWaveModel &model, const QSizeF &size);

signals:
    void activeChanged();
    void bridgeChanged();
    void runningChanged();

private:
    HeroWaveModel m_model;
    QPointer<HeroWaveBridge> m_bridge;
    bool m_active = false;
};

}  // namespace parlendo
