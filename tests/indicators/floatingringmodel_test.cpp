/*
 * Drives the floating ring's model frame by frame, without a window or timer, and compares its
 * state with values worked out by hand. Calls to setTargetLevel() and setPhase() set the goals,
 * and advance() moves level, colours, pill and blob outlines one frame towards them. The
 * closed-curve and ring size functions are checked on their own.
 */
#include "indicators/floatingringmodel.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace parlendo;

namespace {

// The end points of a path's segments: its move-to point and every curve's end.
QList<QPointF> endPoints(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // QPainterPath stores a cubic curve as one CurveToElement and two data elements, the last
        // being the end point. For a curve starting at index 1, index 3 is its end, and index 2 is
        // a control point to skip.
        const bool curveEnd = e.type == QPainterPath::CurveToDataElement && i >= 2
                              && path.elementAt(i - 2).type == QPainterPath::CurveToElement;
        if (e.type == QPainterPath::MoveToElement || curveEnd)
            points.append(QPointF(e.x, e.y));
    }
    return points;
}

class FloatingRingModelTest : public testing::Test {
protected:
    // Declared before m_model because members are built in this order and the model's constructor
    // takes the generator. The fixed seed makes runs repeatable.
    QRandomGenerator m_random{42};
    FloatingRingModel m_model{FloatingRingModel::kStandardSize, m_random};
};

}  // namespace

TEST_F(FloatingRingModelTest, LevelRisesFastAndFallsSlowly)
{
    struct Step {
        qreal target;
        qreal expected;
    };
    // Rising closes 38% of the gap per frame: 0.38, then 0.6156. Falling keeps 90%: 0.55404, then
    // 0.498636.
    const Step steps[] = {{1, 0.38}, {1, 0.38 + 0.62 * 0.38}, {0, (0.38 + 0.62 * 0.38) * 0.9}, {0, 0.6156 * 0.81}};
    for (const Step &step : steps) {
        m_model.setTargetLevel(step.target);
        m_model.advance();
        EXPECT_NEAR(m_model.smoothLevel(), step.expected, 1e-9);
    }
}

TEST_F(FloatingRingModelTest, BlobZeroFollowsItsRadiusAtNoAndFullEnergy)
{
    m_model.setPhase(FloatingIndicatorPhase::recording);  // intensity 1
    struct Case {
        const char *name;
        qreal target;
        int frames;
        qreal energy;
    };
    // After 80 frames the remaining gap is 0.62 to the power 80, about 1e-17, so the level can be
    // treated as full.
    const Case cases[] = {{"silence", 0, 1, 0}, {"full level", 1, 80, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_model.setTargetLevel(c.target);
        for (int i = 0; i < c.frames; ++i)
            m_model.advance();
        const qreal t = qreal(m_model.tick());
        const qreal radius = 42 + (1.5 + 5 * c.energy) * std::sin(0.09 * t) + 6 * c.energy * 0.35;
        const qreal amplitude = 0.055 * radius * (1 + 1.5 * c.energy * 0.35);
        const QList<QPointF> points = endPoints(m_model.blobs().at(0).path);
        ASSERT_EQ(points.size(), 7);  // six control points and the return to the first
        for (const QPointF &p : points) {
            // The outline wobbles around the radius, so each point's distance from the centre (55,
            // 77) is held to a band. In silence at radius 42 the band is 2.31 wide on either side.
            const qreal r = std::hypot(p.x() - 55, p.y() - 77);
            EXPECT_GE(r, radius - amplitude - 1e-6);
            EXPECT_LE(r, radius + amplitude + 1e-6);
        }
        EXPECT_NEAR(m_model.blobs().at(0).lineWidth, 2.2 * (1 + 0.25 * c.energy), 1e-6);
    }
}

TEST(FloatingRingSize, NeverBelowEighty)
{
    // A requested 40 is raised to 80. Without a request the shorter side counts: 100 for 200 by
    // 100, and 50 raised to 80.
    EXPECT_EQ(FloatingRingModel::ringSize(40, QSizeF(300, 300)), 80);
    EXPECT_EQ(FloatingRingModel::ringSize(std::nullopt, QSizeF(200, 100)), 100);
    EXPECT_EQ(FloatingRingModel::ringSize(std::nullopt, QSizeF(50, 60)), 80);
}

TEST(SmoothClosedPath, NeedsThreePointsAndClosesWithOneCurvePerPoint)
{
    EXPECT_TRUE(smoothClosedPath({QPointF(0, 0), QPointF(10, 0)}, 0.28).isEmpty());

    const QList<QPointF> points{QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)};
    const QPainterPath path = smoothClosedPath(points, 0.28);
    // One move-to plus three elements for each of three curves gives 10.
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    EXPECT_EQ(path.elementAt(0).type, QPainterPath::MoveToElement);
    EXPECT_EQ(endPoints(path), (QList<QPointF>{points.at(0), points.at(1), points.at(2), points.at(0)}));
    // First curve: P0 + 0.28 (P1 - P2) and P1 - 0.28 (P2 - P0).
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(2.8, -2.8));
    // P2 - P0 is (0, 10), so the second control point is (10, 0) - (0, 2.8).
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(10, -2.8));
}

TEST_F(FloatingRingModelTest, SamePhaseTwiceChangesNothing)
{
    EXPECT_EQ(m_model.intensity(), 0.3);  // the view's starting value, not idle's
    QSignalSpy changes(&m_model, &FloatingRingModel::frameChanged);
    m_model.setPhase(FloatingIndicatorPhase::recording);
    m_model.advance();
    // One frame leaves the colour between two phases, so a restarted transition would show up in
    // the comparison below.
    const QColor midway = m_model.orbColor();
    m_model.setPhase(FloatingIndicatorPhase::recording);
    EXPECT_EQ(changes.count(), 2);  // the first change and the frame
    EXPECT_EQ(m_model.orbColor(), midway);
    EXPECT_EQ(m_model.intensity(), 1.0);
}

TEST_F(FloatingRingModelTest, ColoursAndPillSettleOverTheirDurations)
{
    m_model.setPhase(FloatingIndicatorPhase::error);
    EXPECT_EQ(m_model.statusText(), QStringLiteral("错误"));
    // 21 frames make 0.462 s, just past the duration; 20 would stop at 0.44 s.
    for (int i = 0; i < 21; ++i)  // 0.45 s at 0.022 s a frame
        m_model.advance();
    EXPECT_EQ(m_model.orbColor(), ringPalette(FloatingIndicatorPhase::error).orbColor);
    EXPECT_EQ(m_model.pillOpacity(), 1);

    m_model.setPhase(FloatingIndicatorPhase::idle);
    // 14 frames make 0.308 s, while 13 would give 0.286 s and leave the pill partly visible.
    for (int i = 0; i < 14; ++i)  // 0.3 s
        m_model.advance();
    EXPECT_EQ(m_model.pillOpacity(), 0);
    EXPECT_EQ(m_model.statusText(), QStringLiteral("错误"));  // the old word stays behind the faded pill
    EXPECT_EQ(m_model.intensity(), 0.18);
}
