// The sidebar as QML draws it (offscreen): sections, the voice-input row's look and pulse, the
// footer, and what choosing a row does.
#include "app/recordingstatus.h"
#include "sidebarrig.h"
#include "settings/themecolors.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace parlendo {
namespace {

// Walks the visual tree depth first, so rows come out in the order of childItems(), which the
// section test compares. An item counts as a row when it has both properties, since a property
// that an item lacks reads as an invalid QVariant.
void collectRows(QQuickItem *item, QList<QQuickItem *> &rows)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->property("itemId").isValid() && child->property("look").isValid())
            rows.append(child);
        collectRows(child, rows);
    }
}

// Goes through visual children, as QObject::findChild would follow ownership, which can differ for
// items made by a delegate. The first match in depth-first order wins, and nullptr means there is
// none.
QQuickItem *childNamed(QQuickItem *item, const QString &name)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = childNamed(child, name))
            return found;
    }
    return nullptr;
}

class SidebarTest : public test::SidebarRig {
protected:
    QList<QQuickItem *> rows() const
    {
        QList<QQuickItem *> list;
        collectRows(sidebar.get(), list);
        return list;
    }
    QStringList rowIds() const
    {
        QStringList ids;
        for (QQuickItem *row : rows())
            ids << row->property("itemId").toString();
        return ids;
    }
    // Searches the tree anew on each call, so it also finds rows made after the sidebar was
    // created. Answers nullptr when no row has the id.
    QQuickItem *row(const QString &id) const
    {
        for (QQuickItem *row : rows()) {
            if (row->property("itemId").toString() == id)
                return row;
        }
        return nullptr;
    }

};

TEST_F(SidebarTest, SectionsFollowTheTranslatorAndDeveloperSwitches)
{
    settings.setTranslatorEnabled(false);
    settings.setDeveloperMode(false);
    createSidebar();
    EXPECT_EQ(rowIds(), (QStringList{"dashboard", "voiceInput", "history", "models", "laboratory", "hotkey",
                                     "appearance", "privacy", "settings"}));
    // The sidebar already exists here, so the switches must change its list in place: translator
    // goes between voiceInput and history, and debugLogs goes last.
    settings.setTranslatorEnabled(true);
    settings.setDeveloperMode(true);
    EXPECT_EQ(rowIds(), (QStringList{"dashboard", "voiceInput", "translator", "history", "models", "laboratory",
                                     "hotkey", "appearance", "privacy", "settings", "debugLogs"}));
}

TEST_F(SidebarTest, VoiceInputRowLooksByState)
{
    const QColor green = QColor::fromRgbF(0.4f, 0.78f, 0.58f);
    const QColor orange = QColor::fromRgbF(1, 0.58f, 0);
    const QColor indigo = QColor::fromRgbF(0.35f, 0.34f, 0.84f);
    // The last case spells the state in lower case: states match by exact spelling, so "recording"
    // gets the idle look. dotOpacity is compared just where the dot shows.
    struct Case {
        const char *state;
        const char *symbol;
        QColor icon;
        bool dot;
        double dotOpacity;
        double scale;
    } cases[] = {
        {"Recording", "waveform", green, true, 1.0, 1.06},           {"Armed", "mic.fill", orange, true, 0.8, 1.0},
        {"Finalizing", "mic.fill", colors.accent(), true, 0.8, 1.0}, {"Idle", "mic.fill", indigo, false, 0.8, 1.0},
        {"Committed", "mic.fill", indigo, false, 0.8, 1.0},          {"recording", "mic.fill", indigo, false, 0.8, 1.0},
    };
    RecordingStatus status;
    // From here the model takes its state from status, so the setStateText() calls in the loop
    // reach the row through it.
    sidebarModel.follow(status);
    createSidebar();  // in "Idle": the pulse is on but nothing swings
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        status.setStateText(QLatin1String(c.state));
        QQuickItem *voice = row(QStringLiteral("voiceInput"));
        ASSERT_NE(voice, nullptr);
        QQuickItem *icon = childNamed(voice, QStringLiteral("icon"));
        QQuickItem *dot = childNamed(voice, QStringLiteral("dot"));
        EXPECT_EQ(voice->property("look").toMap().value(QStringLiteral("symbol")).toString(), QLatin1String(c.symbol));
        // rgb() reduces both colours to 8 bits a channel, so rounding of the floating-point values
        // cannot make equal colours differ.
        EXPECT_EQ(icon->property("color").value<QColor>().rgb(), c.icon.rgb());
        EXPECT_NEAR(icon->scale(), c.scale, 1e-6);
        EXPECT_EQ(dot->isVisible(), c.dot);
        if (c.dot) {
            EXPECT_NEAR(dot->opacity(), c.dotOpacity, 1e-6);
        }
        // The sidebar was first shown in "Idle", so even "Recording" holds a steady scale of 1.06
        // here instead of swinging.
        EXPECT_FALSE(sidebarModel.swinging());
        for (QQuickItem *other : rows()) {
            if (other != voice) {
                EXPECT_FALSE(childNamed(other, QStringLiteral("dot"))->isVisible());
            }
        }
    }
}

TEST_F(SidebarTest, OnlyARowAlreadyRecordingWhenFirstShownSwings)
{
    // Must come before createSidebar(), because the swing depends on the state at the first show.
    sidebarModel.setStateText(QStringLiteral("Recording"));
    createSidebar();
    EXPECT_TRUE(sidebarModel.swinging());
    // The signal is declared in QML and unknown to QQuickItem, so it has to be named by its string
    // form.
    QSignalSpy swing(sidebar.get(), SIGNAL(swingChanged()));
    ASSERT_TRUE(swing.wait(2000));
    QQuickItem *icon = childNamed(row(QStringLiteral("voiceInput")), QStringLiteral("icon"));
    // The moment of this sample within the swing is not fixed, so the scale can be checked just
    // against the range from 1.0 to 1.06.
    EXPECT_GE(icon->scale(), 1.0);
    EXPECT_LE(icon->scale(), 1.06 + 1e-6);

    // The recording ends: the swing stops for good, also when a new recording starts.
    sidebarModel.setStateText(QStringLiteral("Finalizing"));
    sidebarModel.setStateText(QStringLiteral("Recording"));
    EXPECT_FALSE(sidebarModel.swinging());
    EXPECT_NEAR(icon->scale(), 1.06, 1e-6);
}

TEST_F(SidebarTest, FooterFallsBackToChineseForAnUnknownLanguage)
{
    settings.setLanguage(QStringLiteral("xx-unknown"));
    createSidebar();
    QQuickItem *chip = childNamed(sidebar.get(), QStringLiteral("languageChip"));
    ASSERT_NE(chip, nullptr);
    // Flag and code must both fall back, so the chip reads as the Chinese flag followed by ZH.
    EXPECT_EQ(chip->property("text").toString(), sidebarModel.languageFlag() + QStringLiteral(" ZH"));
    EXPECT_EQ(sidebarModel.languageFlag(), QStringLiteral("🇨🇳"));
}

TEST_F(SidebarTest, ChoosingVoiceInputHidesIndicatorsAndSetsTheFlag)
{
    createSidebar();
    // Emits the row's QML signal by name, without a mouse event. The handlers run within this
    // call, so the results can be checked at once.
    QMetaObject::invokeMethod(row(QStringLiteral("voiceInput")), "clicked");
    EXPECT_EQ(model.selectedItem(), SidebarItem::voiceInput);
    EXPECT_TRUE(row(QStringLiteral("voiceInput"))->property("selected").toBool());
    EXPECT_EQ(indicators.hideAllCount, 1);
    // Comparing the whole list also rules out a second call or a call with false.
    EXPECT_EQ(session.suppressFlags, QList<bool>{true});
}

}  // namespace
}  // namespace parlendo
