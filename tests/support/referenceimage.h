#pragma once

// Screenshot tests compare what they render with reference images kept beside the test, in the
// folder PARLENDO_REFERENCE_DIR names (parlendo_add_screenshot_checks sets it per target). A
// reference is `<dir>/<name>.png`; with PARLENDO_UPDATE_REFERENCES=1 in the environment a shot that
// differs from its reference (or has none) is written as the new reference instead.
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <source_location>

namespace parlendo::test {

// How far two renders of one view may differ and still count as the same: anti-aliased edges and
// glyph hinting move a channel by a few steps, or a handful of pixels further; a colour from
// another palette (even a grey a shade off) or a shifted element moves many pixels.
struct ImageTolerance {
    int channelDelta = 8;             // a pixel differs when one channel moves further than this
    double differingShare = 0.00015;  // share of all pixels that may differ (about 80 in 900x600)
};

struct ImageDifference {
    bool sizesMatch = true;
    qsizetype differingPixels = 0;
    int largestChannelDelta = 0;
    QImage diff;  // the reference faded to grey with the differing pixels in red; null when sizes differ
};

ImageDifference compareImages(const QImage &actual, const QImage &expected, const ImageTolerance &tolerance = {});
bool isWithin(const ImageDifference &difference, QSize size, const ImageTolerance &tolerance = {});

// Compares `shot` with `<referenceDir>/<name>.png`. The shot is always saved to
// `<outputDir>/<name>.png` for a person to look at; on a mismatch its diff goes beside it as
// `<name>-diff.png` and the result says where both are. In update mode a mismatching or missing
// reference is (re)written and the result is a success.
testing::AssertionResult matchesReference(const QImage &shot, const QString &name, const QString &referenceDir,
                                          const QString &outputDir, const ImageTolerance &tolerance = {});

#if defined(PARLENDO_REFERENCE_DIR) && defined(PARLENDO_SCREENSHOT_DIR)
inline void expectMatchesReference(const QImage &shot, const QString &name,
                                   std::source_location where = std::source_location::current())
{
    const testing::AssertionResult result =
        matchesReference(shot, name, QStringLiteral(PARLENDO_REFERENCE_DIR), QStringLiteral(PARLENDO_SCREENSHOT_DIR));
    if (!result)
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << result.message();
}
#endif

}  // namespace parlendo::test
