// The floating translator of the real parlendoai: Left Control tapped twice through XTest while a
// GTK entry has the focus, with no window manager and under openbox. The panel maps a tenth of the
// screen above its centre and takes the keyboard, so typed text lands in it and not in the entry
// (both read through AT-SPI); Return translates on a tiny llama model whose output is fixed;
// Escape hides the panel, and under openbox so does a click on the entry unless it is pinned.
#include "dictationrig.h"
#include "settings/asrsettings.h"
#include "tinymodels.h"

#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace parlendo {
namespace {

using test::AppLauncher;
using test::isViewable;
using WindowManager = test::DictationRig::WindowManager;

constexpr int kWaitMs = 30000;
constexpr unsigned kLeftControl = 37;
constexpr unsigned kReturn = 36;
constexpr unsigned kEscape = 9;

const QString kTarget = QStringLiteral("parlendo-translator-target");
const QString kPanelTitle = QStringLiteral("Translator");
const QString kFixedTranslation = QStringLiteral("Good morning to all of you");

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;
DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// The window's frame in root coordinates; empty when it cannot be read.
QRect rootFrame(quint64 window)
{
    const DisplayPtr display = openDisplay();
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display.get(), window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

QSize screenSize()
{
    const DisplayPtr display = openDisplay();
    return display ? QSize(DisplayWidth(display.get(), 0), DisplayHeight(display.get(), 0)) : QSize();
}

void tap(unsigned keycode)
{
    test::pressKeycode(keycode, true);
    test::pressKeycode(keycode, false);
}

// The real app with the translator on double Control and a tiny fixed-output llama model as its
// correction model; dictation sits on Right Option, a key these tests never press.
class TranslatorRig {
public:
    TranslatorRig(WindowManager windowManager, bool pinned)
    {
        test::TinyLlamaOptions model;
        model.fixedText = kFixedTranslation;
        model.fileName = QStringLiteral("tiny-translator.gguf");
        const Result<QString> made =
            test::generateTinyLlama(m_app.home() + QStringLiteral("/data/com.dev.ParlendoAi/correction-models"), model);
        EXPECT_TRUE(made.ok()) << (made ? "" : qPrintable(made.error().logText()));
        m_app.writeAppSettings([pinned](ASRSettings &settings) {
            settings.setOnboardingCompleted(true);
            settings.setInterfaceLanguage(AppInterfaceLanguage::english);
            settings.setHotkeyType(HotkeyType::rightOption);
            settings.setCorrectionBackend(CorrectionBackend::disabled);  // translation still runs
            settings.setCorrectionModelId(QStringLiteral("tiny-translator"));
            settings.setTranslatorEnabled(true);
            settings.setTranslatorHotkey(TranslatorHotkeyType::doubleControl);
            settings.setTranslatorPanelPinned(pinned);
        });
        if (windowManager == WindowManager::openbox) {
            m_windowManager = std::make_unique<test::Openbox>(m_app);
            EXPECT_TRUE(m_windowManager->waitUntilManaging(kWaitMs)) << "openbox did not take the screen";
        }
        m_openbox = windowManager == WindowManager::openbox;
    }

    AppLauncher &app() { return m_app; }

    ::testing::AssertionResult start()
    {
        if (!m_app.start())
            return ::testing::AssertionFailure() << "parlendoai did not start";
        if (!m_app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), kWaitMs))
            return ::testing::AssertionFailure() << "no main window";
        return ::testing::AssertionSuccess();
    }

    // Gives the GTK entry the focus and keeps its accessible element.
    ::testing::AssertionResult focusTarget()
    {
        const bool focused = m_openbox
                                 ? test::runToEnd(QStringLiteral("xdotool"),
                                                  {"search", "--sync", "--name", kTarget, "windowactivate", "--sync"})
                                 : test::focusWindowNamed(kTarget);
        if (!focused)
            return ::testing::AssertionFailure() << "could not focus the entry";
        if (!QTest::qWaitFor(
                [this] {
                    const AccessibleElementPtr focus = m_accessibility.focusedElement();
                    return focus && focus->processId() == m_entry.pid();
                },
                kWaitMs))
            return ::testing::AssertionFailure() << "accessibility sees no focused entry";
        m_entryElement = m_accessibility.focusedElement();
        return ::testing::AssertionSuccess();
    }

    // Taps Control twice once the monitor listens (it says so when its key listener runs), then
    // waits for the panel.
    ::testing::AssertionResult doubleTapForThePanel()
    {
        if (!m_app.waitForOutput(QStringLiteral("[ParlendoAi][TranslatorHotkey] ✅ CGEventTap 安装成功"), kWaitMs))
            return ::testing::AssertionFailure() << "the translator's monitor never started listening";
        const QString hit = QStringLiteral("🎯 双击命中");
        const qsizetype hitsBefore = m_app.output().count(hit);
        tap(kLeftControl);
        tap(kLeftControl);
        if (!QTest::qWaitFor([&] { return m_app.output().count(hit) > hitsBefore; }, kWaitMs))
            return ::testing::AssertionFailure() << "the monitor saw no double Control";
        if (!QTest::qWaitFor([this] { return isViewable(panel()); }, kWaitMs))
            return ::testing::AssertionFailure() << "no panel after the double Control";
        return ::testing::AssertionSuccess();
    }

    quint64 panel() const { return m_app.findWindow(kPanelTitle); }
    QString entryText() const { return m_entryElement ? m_entryElement->textValue().value_or(QString()) : QString(); }

    // Whether one of the app's text objects holds exactly `text`.
    bool appHoldsText(const QString &text)
    {
        const QStringList tree = m_app.accessibleTree(AppLauncher::Texts::with);
        const QString tail = QLatin1Char('\t') + text;
        return std::any_of(tree.begin(), tree.end(), [&](const QString &line) {
            return line.endsWith(tail) && line.count(QLatin1Char('\t')) == 3;
        });
    }

    ::testing::AssertionResult clickOnTheEntryBesideThePanel()
    {
        const std::optional<QRect> entry = m_entryElement ? m_entryElement->frame() : std::nullopt;
        if (!entry)
            return ::testing::AssertionFailure() << "the entry has no frame";
        const QRect covered = rootFrame(panel());
        for (const QPoint spot :
             {entry->center(), entry->topLeft() + QPoint(4, 4), entry->bottomRight() - QPoint(4, 4)}) {
            if (covered.contains(spot))
                continue;
            // No --sync: it waits for ever when the pointer is there already (an earlier case
            // clicked the same spot), and the server handles the motion before the click anyway.
            return test::runToEnd(QStringLiteral("xdotool"), {"mousemove", QString::number(spot.x()),
                                                              QString::number(spot.y()), "click", "1"})
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "xdotool could not click";
        }
        return ::testing::AssertionFailure() << "the panel covers the entry";
    }

    test::GtkTextWindow m_entry{kTarget, test::GtkTextWindow::Field::text};

private:
    AppLauncher m_app;
    AtspiAccessibility m_accessibility;
    AccessibleElementPtr m_entryElement;
    std::unique_ptr<test::Openbox> m_windowManager;
    bool m_openbox = false;
};

class TranslatorPanelOfTheApp : public testing::TestWithParam<WindowManager> {};

TEST_P(TranslatorPanelOfTheApp, DoubleControlOpensItTypingLandsInItReturnTranslatesEscapeHides)
{
    TranslatorRig rig(GetParam(), false);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusTarget());
    const QString entryBefore = rig.entryText();

    ASSERT_TRUE(rig.doubleTapForThePanel()) << qPrintable(rig.app().output());
    const quint64 panel = rig.panel();
    const QSize screen = screenSize();
    const double centreX = screen.width() / 2.0;
    const auto expectedTop = [&](const QRect &frame) {
        return screen.height() / 2.0 - frame.height() / 2.0 - screen.height() / 10.0;
    };
    const auto placed = [&](const QRect &frame) {
        return std::abs(frame.center().x() - centreX) <= 2 && std::abs(frame.top() - expectedTop(frame)) <= 2;
    };
    // The panel fits its content once it is up, and moves to stay centred as it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return placed(rootFrame(panel)); }, kWaitMs));
    const QRect frame = rootFrame(panel);
    EXPECT_NEAR(frame.center().x(), centreX, 2);
    EXPECT_NEAR(frame.top(), expectedTop(frame), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::inputFocus() == panel; }, kWaitMs))
        << "the panel did not take the keyboard";

    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"type", "--delay", "40", "Bonjour"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.appHoldsText(QStringLiteral("Bonjour")); }, kWaitMs))
        << qPrintable(rig.app().accessibleTree(AppLauncher::Texts::with).join(u'\n'));
    EXPECT_EQ(rig.entryText(), entryBefore);

    tap(kReturn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.appHoldsText(kFixedTranslation); }, kWaitMs))
        << qPrintable(rig.app().accessibleTree(AppLauncher::Texts::with).join(u'\n'));

    tap(kEscape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isViewable(panel); }, kWaitMs)) << "Escape left the panel up";
    EXPECT_EQ(rig.entryText(), entryBefore);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TranslatorPanelOfTheApp,
                         testing::Values(WindowManager::none, WindowManager::openbox),
                         [](const testing::TestParamInfo<WindowManager> &info) {
                             return info.param == WindowManager::none ? std::string("NoWindowManager")
                                                                      : std::string("Openbox");
                         });

class TranslatorPanelClickAway : public testing::TestWithParam<bool> {};

TEST_P(TranslatorPanelClickAway, UnderOpenboxAClickOnTheEntryHidesThePanelUnlessPinned)
{
    const bool pinned = GetParam();
    TranslatorRig rig(WindowManager::openbox, pinned);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusTarget());
    ASSERT_TRUE(rig.doubleTapForThePanel()) << qPrintable(rig.app().output());
    const quint64 panel = rig.panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::activeWindow() == panel; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.app().isWindowActive(kPanelTitle); }, kWaitMs));

    ASSERT_TRUE(rig.clickOnTheEntryBesideThePanel());

    // The entry's window is active once openbox has handled the click; once the app no longer
    // counts the panel active, it has handled the deactivation that hides an unpinned panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::activeWindow() != panel && test::activeWindow() != 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.app().isWindowActive(kPanelTitle); }, kWaitMs));
    if (pinned) {
        EXPECT_TRUE(isViewable(panel)) << "the pinned panel hid";
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isViewable(panel); }, kWaitMs)) << "the panel stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Pinning, TranslatorPanelClickAway, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Pinned") : std::string("Unpinned");
                         });

}  // namespace
}  // namespace parlendo
