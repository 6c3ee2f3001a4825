// The reference-image check screenshot tests rely on: what counts as the same render, and what it
// writes and says on a mismatch or in update mode.
#include "referenceimage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using parlendo::test::compareImages;
using parlendo::test::isWithin;
using parlendo::test::matchesReference;

// Draws the same picture at each call, so a test can alter one copy and compare it with a fresh
// one.
QImage card()
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(QColor(0xF5, 0xF5, 0xF7));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x34, 0xC7, 0x59));
    painter.setPen(Qt::NoPen);
    // The half-pixel offsets leave the rectangle's straight edges half covered, which gives the
    // blended edge pixels that the tolerance is about.
    painter.drawRoundedRect(QRectF(40.5, 40.5, 200, 80), 12, 12);
    return image;
}

// Applies the change to a fresh card and returns the result, so the cases below do not affect one
// another.
QImage changed(const std::function<void(QImage &)> &change)
{
    QImage image = card();
    change(image);
    return image;
}

struct CompareCase {
    const char *name;
    QImage actual;
    bool same;
};

TEST(ReferenceImageTest, CountsAntiAliasingAsTheSameAndAnyVisibleChangeAsDifferent)
{
    const CompareCase cases[] = {
        {"identical", card(), true},
        {"edge pixels a few steps off", changed([](QImage &i) {
             // Row 40 is the card's blended top edge. Up to 200 pixels move by 5 in each channel,
             // with qMax keeping the values from going below 0.
             for (int x = 40; x < 240; ++x) {
                 const QRgb p = i.pixel(x, 40);
                 i.setPixel(x, 40, qRgb(qMax(qRed(p) - 5, 0), qMax(qGreen(p) - 5, 0), qMax(qBlue(p) - 5, 0)));
             }
         }),
         true},
        {"a dozen pixels far off", changed([](QImage &i) {
             // Twelve background pixels turn black, a step of up to 247, yet so few of them must
             // still pass.
             for (int x = 0; x < 12; ++x)
                 i.setPixel(300 + x, 200, qRgb(0, 0, 0));
         }),
         true},
        {"a small status dot", changed([](QImage &i) {
             // A circle 8 pixels wide covers about 50 pixels. With the case before, it brackets
             // the tolerance for strong changes: 12 pixels pass, about 50 do not.
             QPainter p(&i);
             p.setBrush(Qt::red);
             p.setPen(Qt::NoPen);
             p.drawEllipse(QRectF(300, 200, 8, 8));
         }),
         false},
        {"the card's colour", changed([](QImage &i) {
             QPainter p(&i);
             p.fillRect(QRect(52, 52, 176, 56), QColor(0x0A, 0x84, 0xFF));
         }),
         false},
        {"the card a pixel lower", changed([](QImage &i) {
             i = card().copy(0, -1, 400, 300);
             i.fill(QColor(0xF5, 0xF5, 0xF7));
             QPainter p(&i);
             // Row 0 keeps the fill, which equals the card's own background, so the difference is
             // confined to the edges of the green rectangle.
             p.drawImage(0, 1, card());
         }),
         false},
        {"the background a shade lighter", changed([](QImage &i) {
             QPainter p(&i);
             // The step is just 10 (245 to 255), but it covers 400 × 100 pixels. A faint change
             // over a large area has to count, unlike the 5 steps along one edge above.
             p.fillRect(QRect(0, 200, 400, 100), Qt::white);
         }),
         false},
        {"another size", card().scaled(401, 300), false},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison just measures; isWithin() then judges the measured difference against the
        // image's size.
        const auto difference = compareImages(c.actual, card());
        EXPECT_EQ(isWithin(difference, c.actual.size()), c.same)
            << difference.differingPixels << " pixels differ, largest step " << difference.largestChannelDelta;
    }
}

class ReferenceFileTest : public testing::Test {
protected:
    // Runs also after a failed ASSERT has left the test early, so update mode does not leak into
    // the next test.
    void TearDown() override { qunsetenv("PARLENDO_UPDATE_REFERENCES"); }

    QString referencePath() const { return m_references.filePath(QStringLiteral("page/light-en.png")); }
    // An empty suffix names the shot itself and "-diff" the picture of the differences,
    // page/light-en-diff.png.
    QString outputPath(const char *suffix) const
    {
        return m_output.filePath(QStringLiteral("page/light-en") + QLatin1String(suffix) + QStringLiteral(".png"));
    }
    testing::AssertionResult check(const QImage &shot) const
    {
        return matchesReference(shot, QStringLiteral("page/light-en"), m_references.path(), m_output.path());
    }

    // Both folders are new for each test and are deleted with the fixture, so no reference or diff
    // carries over.
    QTemporaryDir m_references;
    QTemporaryDir m_output;
};

TEST_F(ReferenceFileTest, WithoutAReferenceFailsSayingHowToKeepTheShot)
{
    const auto result = check(card());
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("PARLENDO_UPDATE_REFERENCES=1"), std::string::npos);
    // The file may load in another pixel format. Converting it to the ARGB32 of card() lets the
    // comparison be about the pixels.
    EXPECT_EQ(QImage(outputPath("")).convertToFormat(QImage::Format_ARGB32), card());
    EXPECT_FALSE(QFile::exists(referencePath()));
}

TEST_F(ReferenceFileTest, UpdateModeWritesTheReferenceThatLaterShotsAreHeldTo)
{
    qputenv("PARLENDO_UPDATE_REFERENCES", "1");
    ASSERT_TRUE(check(card()));
    ASSERT_TRUE(QFile::exists(referencePath()));
    // From here on the shots are compared with the stored reference again.
    qunsetenv("PARLENDO_UPDATE_REFERENCES");

    EXPECT_TRUE(check(card()));
    const QImage recoloured = changed([](QImage &i) { i.fill(Qt::white); });
    const auto result = check(recoloured);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(outputPath("-diff").toStdString()), std::string::npos);
    const QImage diff(outputPath("-diff"));
    ASSERT_FALSE(diff.isNull());
    // The corner went from the card's background to white, so it differs and is marked pure red in
    // the diff.
    EXPECT_EQ(diff.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(QImage(outputPath("")).convertToFormat(QImage::Format_ARGB32), recoloured);

    EXPECT_TRUE(check(card()));
    EXPECT_FALSE(QFile::exists(outputPath("-diff"))) << "a passing shot leaves no stale diff behind";
}

TEST_F(ReferenceFileTest, UpdateModeLeavesAReferenceWithinToleranceUntouched)
{
    qputenv("PARLENDO_UPDATE_REFERENCES", "1");
    ASSERT_TRUE(check(card()));
    // One black pixel is within tolerance. The exact comparison below would reveal it if the
    // reference had been rewritten.
    const QImage nearlySame = changed([](QImage &i) { i.setPixel(300, 200, qRgb(0, 0, 0)); });
    ASSERT_TRUE(check(nearlySame));
    EXPECT_EQ(QImage(referencePath()).convertToFormat(QImage::Format_ARGB32), card());
}

}  // namespace
