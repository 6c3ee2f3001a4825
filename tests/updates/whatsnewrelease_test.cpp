// Whether a what's-new release is due, by the version last acknowledged.
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "updates/whatsnewrelease.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Checks the rules that decide whether the what's-new sheet is due: how two version strings
// compare, what the release table holds, and how acknowledging a release changes the stored
// version. The three build on each other, since a release is due while its version is newer than
// the stored one.
TEST(WhatsNewRelease, VersionComparison)
{
    struct Case {
        const char *candidate;
        const char *reference;
        bool newer;
    };
    // Pieces between dots compare as numbers from the left, and a missing piece counts as 0, so
    // "1.0" equals "1.0.0". A piece that is no number is dropped, not read as 0: "1.0.1-beta"
    // leaves 1, 0, which makes 1.0.1 newer, and "1..0.1" leaves 1, 0, 1, which is equal.
    const Case cases[] = {
        {"1.0.1", "0.0.0", true},
        {"1.0.1", "1.0.1", false},
        {"1.0.1", "1.0.1.0", false},
        {"1.0.1", "+1.0.1", false},
        {"1.0.1", "1..0.1", false},
        {"1.0.1", "1.0", true},
        {"1.0.1", "1.0.2", false},
        {"1.0.1", "1.1", false},
        {"1.0.1", "2", false},
        {"1.0.1", "1.0.1-beta", true},
        {"1.0.1", "abc", true},
        {"", "", false},
        {"1.0", "1.0.0", false},
        {"1.0.0.1", "1", true},
        {"1.-1", "1", false},
        // A piece with a blank, an overflow or digits outside ASCII does not convert and is dropped.
        {"1.0.1", "1. 0.1", false},  // 1, 1
        {"1.0.1", "1.0 .1", false},  // 1, 1
        {"0.0.1", " 1", true},       // nothing left, where a lenient parse would read 1
        {"0.0.1", "1 ", true},
        {"1.0.1", "1.99999999999999999999.0.1", false},  // 1, 0, 1
        {"1.0.1", "1.٣.1", false},                       // 1, 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.reference);
        // Decoded as UTF-8 because one case holds a digit outside ASCII.
        EXPECT_EQ(WhatsNewRelease::isNewerVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.reference)),
                  c.newer);
    }
}

TEST(WhatsNewRelease, TheTableIsBuiltOnceInItsOrder)
{
    const QList<WhatsNewRelease> &first = WhatsNewRelease::releases();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].version, "1.0.1");
    QStringList icons;
    for (const WhatsNewFeature &feature : first[0].features)
        icons << feature.icon + "/" + feature.iconColor;
    EXPECT_EQ(icons,
              (QStringList{"sparkles/purple", "waveform.badge.mic/blue", "textformat.abc/orange", "keyboard/green"}));
    // A second call gives the same feature id, so ids stay stable for as long as the program runs.
    EXPECT_EQ(WhatsNewRelease::releases()[0].features[0].id, first[0].features[0].id);
}

TEST(WhatsNewRelease, ContinueStoresTheReleaseAndNothingIsDueAfterwards)
{
    FakeDefaultsStore store;
    // An empty store counts as nothing acknowledged, so the release is due.
    EXPECT_TRUE(WhatsNewRelease::hasReleaseToShow(store));
    WhatsNewRelease::markShown(store);
    EXPECT_EQ(store.object(WhatsNewRelease::kLastShownKey), QVariant(QStringLiteral("1.0.1")));
    EXPECT_FALSE(WhatsNewRelease::hasReleaseToShow(store));

    // 2.0 is newer than the table's 1.0.1. Storing 1.0.1 over it would turn the record back to an
    // older version.
    store.setString(WhatsNewRelease::kLastShownKey, "2.0");
    WhatsNewRelease::markShown(store);  // nothing due: nothing stored
    EXPECT_EQ(store.object(WhatsNewRelease::kLastShownKey), QVariant(QStringLiteral("2.0")));
}

}  // namespace
}  // namespace parlendo
