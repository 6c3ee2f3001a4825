// The indicators' painted items: frames recorded on the GUI thread, rasterised on a pool thread.
#include "indicators/modelpainteditem.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace parlendo;

namespace {

// Stands in for an indicator's model: the item reads value while it draws and hears frameChanged
// as the request for a new frame.
class CountingModel : public QObject {
    Q_OBJECT
public:
    int value = 0;
    void advance()
    {
        // The value changes before the signal goes out, so a slot that reads it during the emit
        // gets the new count.
        ++value;
        emit frameChanged();
    }
signals:
    void frameChanged();
};

// Gradients, opacity, an anti-aliased path, clipping and text: what the indicators draw.
void drawCount(QPainter *painter, int value, QSizeF size)
{
    // The output depends on value and size alone, which is what lets two separate runs be compared
    // pixel by pixel.
    QLinearGradient fill(0, 0, size.width(), size.height());
    fill.setColorAt(0, QColor(20, 30, 200, 230));
    fill.setColorAt(1, QColor(200, 40, 90, 120));
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(QRectF(QPointF(4, 4), size - QSizeF(8, 8)));
    QPainterPath wave;
    wave.moveTo(0, size.height() / 2);
    // The remainder binds tighter than the minus, so the control points stay near the edges: for
    // value 12 and height 96 they lie at 84 % 60 = 24 and 96 - 60 % 50 = 86.
    wave.cubicTo(size.width() / 3, value * 7 % 60, 2 * size.width() / 3, size.height() - value * 5 % 50,
                 size.width(), size.height() / 2);
    painter->setOpacity(0.7);
    painter->setClipRect(QRectF(10, 0, size.width() - 20, size.height()));
    // strokePath takes its own pen, so the NoPen set for the ellipse does not suppress the wave.
    painter->strokePath(wave, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter->setClipping(false);
    painter->setOpacity(1);
    painter->setPen(Qt::yellow);
    painter->drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QString::number(value));
}

class CountItem : public ModelPaintedItem {
public:
    void drawFrame(QPainter *painter) const override
    {
        // Without a model the frame stays blank instead of reading through a null pointer.
        if (const CountingModel *model = modelAs<CountingModel>())
            drawCount(painter, model->value, size());
    }
};

QImage drawnDirectly(int value, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage built from a size holds uninitialised pixels, so it needs clearing before
    // translucent colours are blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The hints affect edge pixels and glyphs, so an exact match depends on the item painting with
    // the same ones.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    drawCount(&painter, value, size);
    return image;
}

}  // namespace

TEST(ModelPaintedItem, ShowsTheNewestFrameAsDrawingItDirectlyWould)
{
    CountingModel model;
    CountItem item;
    item.setSize(QSizeF(160, 96));
    item.setModel(&model);
    for (int frame = 0; frame < 12; ++frame)
        model.advance();  // faster than the pool answers: frames in between may be skipped

    // The wait runs the event loop, which the loop above gave no turn. By then value is 12, so the
    // newest frame must show 12.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.frameIsCurrent(); }, 5000));
    const QImage expected = drawnDirectly(12, QSize(160, 96));
    // QImage equality also compares the format, hence the conversion first.
    EXPECT_EQ(item.shownFrame().convertToFormat(expected.format()), expected);
}

TEST(ModelPaintedItem, ANewSizeDrawsAFrameOfThatSize)
{
    CountingModel model;
    CountItem item;
    item.setSize(QSizeF(40, 30));
    item.setModel(&model);
    // Waits for a real 40 × 30 image, so that the resize below replaces a frame already shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.frameIsCurrent() && !item.shownFrame().isNull(); }, 5000));

    item.setSize(QSizeF(120, 70));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.frameIsCurrent(); }, 5000));
    EXPECT_EQ(item.shownFrame().size(), QSize(120, 70));
}

TEST(ModelPaintedItem, AnItemGoneBeforeItsFrameIsDoneIsLeftAlone)
{
    using Deliveries = OffThreadPaintedItem::FrameDeliveries;
    // The counters are static and may hold deliveries from earlier tests, so the checks below
    // compare differences.
    const Deliveries before = OffThreadPaintedItem::frameDeliveries();
    CountingModel model;
    auto item = std::make_unique<CountItem>();
    item->setSize(QSizeF(300, 200));  // a frame goes to the pool
    item->setModel(&model);
    model.advance();  // the next one waits for it, and goes with the item
    // Destroys the item while the model lives on and a frame may still be in the pool.
    item.reset();

    // The pool finishes first; the finished frame is then counted while the next wait runs the
    // event loop.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return OffThreadPaintedItem::frameDeliveries().dropped != before.dropped; }));
    model.advance();  // reaches no item: nothing more is drawn
    const Deliveries after = OffThreadPaintedItem::frameDeliveries();
    // One drop, not two: the frame that was still waiting went with the item and was not drawn.
    EXPECT_EQ(after.dropped, before.dropped + 1);
    EXPECT_EQ(after.shown, before.shown);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

#include "modelpainteditem_test.moc"
