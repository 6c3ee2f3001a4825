// The onboarding, privacy and notices views, offscreen: the texts they draw in English and Simplified
// Chinese, a language switch relabelling everything, the bottom bar's rules, the completion step,
// and the notices sheet's rows, licence texts and links.
#include "app/keyboarduse.h"
#include "onboarding/opensourcenotices.h"
#include "onboardingviewrig.h"
#include "settings/localization.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

// What the closed picker of a settings row shows. The row must have a `picker` property holding an
// object, as the pointer is used unchecked.
QString pickerText(QQuickItem *row)
{
    return row->property("picker").value<QObject *>()->property("displayText").toString();
}

// The labels a row offers, in the order of its `options` list, without opening the menu.
QStringList optionTexts(QQuickItem *row)
{
    QStringList texts;
    for (const QVariant &option : row->property("options").toList())
        texts << option.toMap().value(QStringLiteral("text")).toString();
    return texts;
}

TEST(OnboardingViews, HotkeyOptionsAndKeyCapInEnglishAndChinese)
{
    // The picker and the key cap name the same key differently: the picker adds the key's word, as
    // in "Right ⌃ Ctrl", and the cap shows only "Right ⌃".
    struct Case {
        AppInterfaceLanguage language;
        const char *rightCommand;
        const char *shownChoice;
        const char *keyCap;
    };
    for (const Case c : {Case{AppInterfaceLanguage::english, "Right ⌘ Super", "Right ⌃ Ctrl", "Right ⌃"},
                         Case{AppInterfaceLanguage::simplifiedChinese, "右⌘ Super", "右⌃ Ctrl", "右⌃"}}) {
        SCOPED_TRACE(c.rightCommand);
        OnboardingViewRig views(c.language);
        // Has to come before loadOnboarding(), which makes the model that starts from the stored
        // step.
        views.rig.settings.setOnboardingLastStep(OnboardingModel::hotkey);
        // load() returns its error text, so comparing with an empty string prints the reason when
        // the view does not load.
        ASSERT_EQ(views.loadOnboarding(), QString());
        QQuickItem *row = views.item(QStringLiteral("hotkeyRow"));
        ASSERT_TRUE(row);
        const QStringList options = optionTexts(row);
        // Fatal on failure, because the lines below index into the list.
        ASSERT_EQ(options.size(), 6);
        EXPECT_EQ(options.first(), QStringLiteral("Fn"));
        EXPECT_EQ(options.at(1), QString::fromUtf8(c.rightCommand));
        EXPECT_EQ(pickerText(row), QString::fromUtf8(c.shownChoice));
        EXPECT_EQ(views.item(QStringLiteral("keyCap"))->property("text").toString(), QString::fromUtf8(c.keyCap));
    }
}

// Where the desktop session gives the hotkey no road, the hotkey step says why and offers the
// toggle command, which its button copies through the app's clipboard; in X11 it shows neither.
TEST(OnboardingViews, TheHotkeyStepOffersTheToggleCommandWhereTheHotkeyHasNoRoad)
{
    for (bool hasRoad : {true, false}) {
        SCOPED_TRACE(hasRoad);
        OnboardingViewRig views;
        views.rig.desktopSession.setSession(hasRoad
                                                ? describeSession({})
                                                : describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey,
                                                                      {{}, QStringLiteral("no-hotkey-road")}));
        // The session is set and detected before the view loads, so the step is built with the
        // road already known.
        views.rig.desktopSession.detect();
        views.rig.settings.setOnboardingLastStep(OnboardingModel::hotkey);
        ASSERT_EQ(views.loadOnboarding(), QString());
        // One comparison covers both rounds: the explanation must be drawn without a road and must
        // not be drawn with one.
        EXPECT_EQ(views.visibleTexts().contains(
                      localizedText(QStringLiteral("desktop_session.hotkey.no-hotkey-road"), AppSupportedLocale::en)),
                  !hasRoad);
        QQuickItem *command = views.item(QStringLiteral("toggleCommand"));
        // item() returns null for a name that is not in the tree, so with a road the command must
        // be absent altogether, not merely hidden.
        ASSERT_EQ(command != nullptr, !hasRoad);
        if (!command)
            continue;
        EXPECT_EQ(command->property("text").toString(), QStringLiteral("parlendoai --toggle"));
        // Emits the button's signal directly, without a pointer event. The rig's clipboard is a
        // double, so the desktop's own clipboard is left alone.
        QMetaObject::invokeMethod(views.item(QStringLiteral("copyCommandButton")), "clicked");
        EXPECT_EQ(views.rig.clipboard.text(), QStringLiteral("parlendoai --toggle"));
    }
}

TEST(OnboardingViews, LanguageSwitchRelabelsEveryText)
{
    OnboardingViewRig views;
    views.rig.settings.setOnboardingLastStep(OnboardingModel::hotkey);
    ASSERT_EQ(views.loadOnboarding(), QString());
    // Kept as the list of what must disappear: after the switch, each of these texts is looked for
    // again.
    const QStringList english = views.visibleTexts();
    for (const char *text : {"Choose Your Hotkey", "Back", "Next", "Hold", "HOLD TO SPEAK", "Hotkey"})
        EXPECT_TRUE(english.contains(QLatin1String(text))) << text;

    // Goes through the model, so the check covers the whole way from the choice to the settings,
    // the localizer and the drawn texts.
    views.rig.model->setSelectedInterfaceLanguage(QStringLiteral("zh-Hans"));
    QCoreApplication::processEvents();
    const QStringList chinese = views.visibleTexts();
    for (const QString &text : english) {
        // "Fn" is written the same in both languages, and an empty text says nothing about the
        // language.
        if (!text.isEmpty() && text != QStringLiteral("Fn")) {
            EXPECT_FALSE(chinese.contains(text)) << qPrintable(text);
        }
    }
    // The loop above would also pass on a view that draws nothing, so some Chinese texts are
    // required by their keys.
    for (const QString &key : {QStringLiteral("onboarding.hotkey.title"), QStringLiteral("onboarding.button.next"),
                               QStringLiteral("onboarding.hotkey.hint"), QStringLiteral("sidebar.hotkey")})
        EXPECT_TRUE(chinese.contains(localizedText(key, AppSupportedLocale::zhHans))) << qPrintable(key);
    EXPECT_EQ(views.item(QStringLiteral("interfaceLanguagePicker"))->property("displayText").toString(),
              localizedName(AppInterfaceLanguage::simplifiedChinese, AppSupportedLocale::zhHans));
}

TEST(OnboardingViews, BottomBarFollowsTheStep)
{
    OnboardingViewRig views;
    ASSERT_EQ(views.loadOnboarding(), QString());
    OnboardingModel &model = *views.rig.model;
    // isVisible() also takes the parents into account, so a button inside a hidden bar counts as
    // not shown.
    auto shown = [&](const char *name) { return views.item(QLatin1String(name))->isVisible(); };
    EXPECT_FALSE(shown("backButton"));
    EXPECT_EQ(views.item(QStringLiteral("nextButton"))->property("text").toString(), QStringLiteral("Get Started"));

    model.goNext();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("backButton"));
    EXPECT_FALSE(shown("skipButton"));  // the microphone counts as granted here
    EXPECT_EQ(views.item(QStringLiteral("nextButton"))->property("text").toString(), QStringLiteral("Next"));

    model.goNext();
    QCoreApplication::processEvents();
    // Two moves from the welcome step lead to the speech model, where next waits for the download.
    EXPECT_FALSE(views.item(QStringLiteral("nextButton"))->isEnabled());
}

// Every visible item of `item` that draws something and has no such item inside it.
void collectDrawnLeaves(QQuickItem *item, QList<QQuickItem *> &leaves)
{
    // Returns before looking at the children, so whatever lies inside a hidden item or one without
    // an area is left out too.
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return;
    // Comparing the count before and after the children tells whether something inside was
    // collected. A button with a background and a label is thus represented by those two and not
    // by itself.
    const qsizetype before = leaves.size();
    for (QQuickItem *child : item->childItems())
        collectDrawnLeaves(child, leaves);
    // The class name must match exactly: a plain QQuickItem only groups others and paints nothing,
    // while its subclasses have names of their own.
    const bool bare = qstrcmp(item->metaObject()->className(), "QQuickItem") == 0;
    if (leaves.size() == before && !bare)
        leaves << item;
}

// Names an item in a failure message by class, object name and the first 30 characters of its
// text. An item without a text property adds an empty string.
QString describe(const QQuickItem *item)
{
    const QString text = item->property("text").toString();
    return QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') + item->objectName()
           + QLatin1Char(' ') + text.left(30);
}

// In the onboarding window's smallest size, in every language, whatever a step draws can be
// scrolled into view between the header and the bottom bar, and none of it shows under the bar.
TEST(OnboardingViews, EveryStepScrollsAboveTheBottomBarAtTheSmallestSize)
{
    for (AppInterfaceLanguage language : kAllAppInterfaceLanguages) {
        // This choice names no language of its own; what it draws would depend on the machine the
        // test runs on.
        if (language == AppInterfaceLanguage::followSystem)
            continue;
        // Stops before the completion step, which has no bottom bar to stay clear of.
        for (int step = OnboardingModel::welcome; step < OnboardingModel::complete; ++step) {
            SCOPED_TRACE(rawValue(language).toStdString() + " step " + std::to_string(step));
            OnboardingViewRig views(language);
            views.rig.settings.setOnboardingLastStep(step);
            ASSERT_EQ(views.loadOnboarding({520, 420}), QString());
            // Releases the trust read held since the view appeared, so the step is measured with
            // its answer in place.
            views.rig.answerTrust(false);
            QCoreApplication::processEvents();
            QQuickItem *picker = views.item(QStringLiteral("interfaceLanguagePicker"));
            // The header's lower edge is taken from the language picker. It and the bar's top are
            // in scene coordinates, as are the items' rectangles below, so they can be compared
            // directly.
            const qreal headerBottom = picker->mapToScene({0, picker->height()}).y();
            const qreal barTop = views.item(QStringLiteral("bottomBar"))->mapToScene({0, 0}).y();
            // Only the loaded step is searched, which leaves the header and the bar itself out of
            // the check.
            auto *shown = views.item(QStringLiteral("stepArea"))->property("item").value<QQuickItem *>();
            ASSERT_TRUE(shown);
            QList<QQuickItem *> leaves;
            collectDrawnLeaves(shown, leaves);
            // Without a minimum, a step that drew nothing would pass, as the loop below would have
            // nothing to check.
            ASSERT_GT(leaves.size(), 3);
            for (QQuickItem *leaf : leaves) {
                // Every item is scrolled to on its own and measured only afterwards, because a
                // step may be taller than the space between header and bar and never show whole.
                KeyboardUse::bringIntoView(leaf);
                const QRectF at = leaf->mapRectToScene(QRectF(0, 0, leaf->width(), leaf->height()));
                // Half a pixel allows for fractional positions. Together with the check of the top
                // edge, an item taller than the free space fails as well.
                EXPECT_LE(at.bottom(), barTop + 0.5) << describe(leaf).toStdString();
                EXPECT_GE(at.top(), headerBottom - 0.5) << describe(leaf).toStdString();
            }
        }
    }
}

// What a screen reader (and the end-to-end tests) do to a button: its press action clicks it, unless
// it is disabled.
TEST(OnboardingViews, AccessiblePressClicksEnabledButtonsOnly)
{
    OnboardingViewRig views;
    ASSERT_EQ(views.loadOnboarding(), QString());
    // Switches accessibility on for the whole process, as a screen reader would; it is switched
    // off again at the end.
    QAccessible::setActive(true);
    auto press = [&](const char *name) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(views.item(QLatin1String(name)));
        // In a lambda a fatal failure leaves only the lambda, so a missing button skips its press
        // and the step checks below still run.
        ASSERT_TRUE(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
    };
    // Two presses lead from the welcome step through permissions to the speech model.
    press("nextButton");
    press("nextButton");
    ASSERT_EQ(views.rig.model->currentStep(), OnboardingModel::speechModel);
    press("nextButton");  // disabled until the speech model is there
    EXPECT_EQ(views.rig.model->currentStep(), OnboardingModel::speechModel);
    press("backButton");
    EXPECT_EQ(views.rig.model->currentStep(), OnboardingModel::permissions);
    QAccessible::setActive(false);
}

TEST(OnboardingViews, CompletionStepNamesTheHotkeyAndSpringsTheCheckmarkIn)
{
    OnboardingViewRig views;
    views.rig.settings.setHotkeyType(HotkeyType::rightOption);
    views.rig.settings.setOnboardingLastStep(OnboardingModel::complete);
    ASSERT_EQ(views.loadOnboarding(), QString());
    EXPECT_FALSE(views.item(QStringLiteral("bottomBar"))->isVisible());
    const QString subtitle = views.item(QStringLiteral("completeSubtitle"))->property("text").toString();
    // The expected text goes through the same replacement as the view's. The check after it makes
    // sure the key's name is really in there, since two texts without a placeholder would be equal
    // too.
    EXPECT_EQ(subtitle, OnboardingModel::withHotkeyLabel(
                            localizedText(QStringLiteral("onboarding.complete.subtitle"), AppSupportedLocale::en),
                            QStringLiteral("Right ⌥")));
    EXPECT_TRUE(subtitle.contains(QStringLiteral("Right ⌥")));

    QQuickItem *checkmark = views.item(QStringLiteral("checkmark"));
    // The virtual clock has not moved since loading, so the checkmark is still in its starting
    // state: transparent and at 0.3 of its size.
    EXPECT_EQ(checkmark->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(checkmark->scale(), 0.3);
    views.rig.scheduler.advance(100ms);
    // The 100 ms delay runs on the virtual clock, but the animation takes real time, hence the
    // waiting. This wait must come first: once the spring has come to rest, the stretch above full
    // size is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return checkmark->scale() > 1.0; }, 3000)) << "no overshoot";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(checkmark->scale() - 1.0) < 0.002; }, 5000));

    views.setLanguage(AppInterfaceLanguage::simplifiedChinese);
    // The completion text is filled in again on a switch, with the key's name in the new language
    // as well.
    EXPECT_TRUE(
        views.item(QStringLiteral("completeSubtitle"))->property("text").toString().contains(QStringLiteral("右⌥")));
}

TEST(OnboardingViews, PrivacyPageFollowsTheInterfaceLanguage)
{
    OnboardingViewRig views;
    ASSERT_EQ(views.load(QStringLiteral("PrivacyCommitmentView.qml"), {560, 640}), QString());
    const QStringList english = views.visibleTexts();
    // visibleTexts() follows the order of the tree, so the first entry is the page's title.
    EXPECT_EQ(english.first(), QStringLiteral("Privacy"));
    for (const char *number : {"1", "2", "3"})
        EXPECT_TRUE(english.contains(QLatin1String(number)));
    for (const QString &key :
         {QStringLiteral("privacy.how.no_upload.body"), QStringLiteral("privacy.verify.network.body")})
        EXPECT_TRUE(english.contains(localizedText(key, AppSupportedLocale::en)));

    views.setLanguage(AppInterfaceLanguage::simplifiedChinese);
    const QStringList chinese = views.visibleTexts();
    // The same number of texts on both sides means the switch changes words only and neither drops
    // nor adds a paragraph.
    EXPECT_EQ(chinese.size(), english.size());
    EXPECT_EQ(chinese.first(), localizedText(QStringLiteral("sidebar.privacy"), AppSupportedLocale::zhHans));
    EXPECT_TRUE(chinese.contains(localizedText(QStringLiteral("privacy.vision.body"), AppSupportedLocale::zhHans)));
}

TEST(OpenSourceNotices, RowsAreWellFormed)
{
    const QList<OpenSourceComponent> &rows = openSourceComponents();
    // A set keeps a repeated name once, so comparing its size with the number of rows at the end
    // reveals duplicates.
    QSet<QString> names;
    for (const OpenSourceComponent &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        names.insert(row.name);
        // Strict mode reports a malformed address as invalid, where the default mode would try to
        // repair it.
        const QUrl url(row.url, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty());
        EXPECT_FALSE(row.copyright.isEmpty());
        const QString label = repositoryLinkLabel(row.url);
        // A GitHub address is shortened to owner and repository, two parts around one slash; an
        // address on another host is its own label.
        if (url.host() == QStringLiteral("github.com"))
            EXPECT_EQ(label.split(QLatin1Char('/')).size(), 2) << label.toStdString();
        else
            EXPECT_EQ(label, row.url);
    }
    EXPECT_EQ(names.size(), rows.size());
    EXPECT_EQ(rows.first().name, QStringLiteral("whisper.cpp"));
    EXPECT_EQ(repositoryLinkLabel(QStringLiteral("https://github.com/ggml-org/whisper.cpp")),
              QStringLiteral("ggml-org/whisper.cpp"));
    // The exact lengths and the endings pin both texts, so a cut or an added character shows up
    // here. The sheet test below expects the same two numbers.
    EXPECT_EQ(licenseText(LicenseType::mit).size(), 763);
    EXPECT_EQ(licenseText(LicenseType::apache2).size(), 420);
    EXPECT_TRUE(licenseText(LicenseType::mit).endsWith(QStringLiteral("NONINFRINGEMENT.")));
    EXPECT_TRUE(licenseText(LicenseType::apache2).endsWith(QStringLiteral("either express or implied.")));
}

// Takes the links the sheet opens instead of the desktop's browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order and with repeats, so a test can tell exactly which links were opened and how
    // often.
    QList<QUrl> opened;
public slots:
    // The URL handler is called by the slot's name through the meta-object, which is why the class
    // needs Q_OBJECT and this file includes its own moc output at the end.
    void open(const QUrl &url) { opened << url; }
};

TEST(OpenSourceNotices, SheetShowsEachRowCollapsedAndExpandsItOnItsOwn)
{
    OnboardingViewRig views;
    ASSERT_EQ(views.load(QStringLiteral("OpenSourceLicensesView.qml"), {520, 480}), QString());
    QQuickItem *list = views.item(QStringLiteral("noticesList"));
    ASSERT_TRUE(list);
    // The list's count covers all rows, whether or not a delegate has been built for each.
    EXPECT_EQ(list->property("count").toInt(), openSourceComponents().size());

    auto row = [&](const QString &name) { return views.item(QStringLiteral("notice_") + name); };
    // Gives an empty string both for a part that is missing and for one that is hidden. The row
    // itself is therefore asserted first, so that an empty licence text means collapsed.
    auto rowText = [&](const QString &name, const char *part) {
        QQuickItem *found = OnboardingViewRig::find(row(name), QLatin1String(part));
        return found && found->isVisible() ? found->property("text").toString() : QString();
    };
    ASSERT_TRUE(row(QStringLiteral("whisper.cpp")));
    EXPECT_EQ(rowText(QStringLiteral("whisper.cpp"), "badge"), QStringLiteral("MIT"));
    EXPECT_EQ(rowText(QStringLiteral("sherpa-onnx"), "badge"), QStringLiteral("Apache 2.0"));
    EXPECT_TRUE(rowText(QStringLiteral("whisper.cpp"), "licenseText").isEmpty());  // collapsed

    row(QStringLiteral("whisper.cpp"))->setProperty("expanded", true);
    // Expanding the second row must not close the first, so both licence texts are checked after
    // the two changes.
    row(QStringLiteral("sherpa-onnx"))->setProperty("expanded", true);
    QCoreApplication::processEvents();
    // The length of the full licence text, so the row holds all of it and not a shortened version.
    EXPECT_EQ(rowText(QStringLiteral("whisper.cpp"), "licenseText").size(), 763);
    EXPECT_EQ(rowText(QStringLiteral("sherpa-onnx"), "licenseText").size(), 420);
    EXPECT_EQ(rowText(QStringLiteral("whisper.cpp"), "linkLabel"), QStringLiteral("ggml-org/whisper.cpp"));
    EXPECT_EQ(rowText(QStringLiteral("whisper.cpp"), "copyright"), openSourceComponents().first().copyright);

    LinkCatcher catcher;
    // The handler is registered for the whole process, so it is removed again before the catcher
    // goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    OpenSourceNoticesModel notices;
    EXPECT_TRUE(notices.openLink(0));
    // rowCount() is one past the last row. The call must report failure and open nothing, which
    // the single entry in the catcher's list confirms.
    EXPECT_FALSE(notices.openLink(notices.rowCount()));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/ggml-org/whisper.cpp"))});

    const QString title = views.item(QStringLiteral("sheetTitle"))->property("text").toString();
    views.setLanguage(AppInterfaceLanguage::simplifiedChinese);
    EXPECT_NE(views.item(QStringLiteral("sheetTitle"))->property("text").toString(), title);
    // Licence names are not translated, and the row is still there after the switch.
    EXPECT_EQ(rowText(QStringLiteral("whisper.cpp"), "badge"), QStringLiteral("MIT"));

    // The signal is looked up by its signature on the view's root item, as a signal declared in
    // QML has no C++ member to point to.
    QSignalSpy dismissed(views.view(), SIGNAL(dismissRequested()));
    QMetaObject::invokeMethod(views.item(QStringLiteral("closeButton")), "clicked");
    EXPECT_EQ(dismissed.count(), 1);
}

}  // namespace
}  // namespace parlendo::test

#include "onboardingviews_test.moc"
