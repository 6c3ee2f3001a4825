// The real parlendoai's hotkey in a Plasma Wayland session: the user's keys go to a native
// Wayland window, where X11 sees none of them; kglobalaccel reports the hold-to-talk key and the
// translator's double tap, and our own paste chord through fake input is never taken for the
// user's Control.
#include "dictationrig.h"
#include "kwinuserkeyboard.h"
#include "qttextwindow.h"

#include <QTest>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace parlendo {
namespace {

using test::DictationRig;

// The last session line the app printed: it prints one at start and again at each change of a road.
QString lastSessionLine(DictationRig &rig)
{
    const QString output = rig.app().output();
    const QString marker = QStringLiteral("desktop session: ");
    return output.mid(output.lastIndexOf(marker)).section(QLatin1Char('\n'), 0, 0);
}

bool hotkeyBound(DictationRig &rig)
{
    return QTest::qWaitFor([&] { return lastSessionLine(rig).contains(QStringLiteral(" hotkey=kglobalaccel")); },
                           DictationRig::kWaitMs);
}

TEST(HotkeyUnderKWin, AHeldRightControlDictatesIntoANativeQtFieldOnceAndItsPasteStartsNothing)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::kwin});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(hotkeyBound(rig)) << qPrintable(lastSessionLine(rig));
    test::KWinUserKeyboard keyboard;
    ASSERT_TRUE(keyboard.isReady()) << qPrintable(keyboard.failure());
    // KWin gives the focus to the window that maps last: the target opens after the app's window.
    test::QtTextWindow target(QStringLiteral("parlendo-kwin-hotkey-target"), test::QtTextWindow::Platform::wayland);
    ASSERT_TRUE(target.awaitFocus()) << qPrintable(target.failure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.app().isWindowActive(QStringLiteral("ParlendoAi")); },
                                DictationRig::kWaitMs));
    DictationRig::Dictation held;
    held.trigger = DictationRig::Dictation::Trigger::keyboard;
    held.holdKey = [&](bool down) { down ? keyboard.press(KEY_RIGHTCTRL) : keyboard.release(KEY_RIGHTCTRL); };
    // A Qt Quick field takes no accessibility write: the text goes by paste, Ctrl+V through fake input.
    held.committedLine = QStringLiteral("键盘路径完成(typewriter=false) → committed");

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), held)) << qPrintable(rig.app().output());

    QString text;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = target.currentText().value_or(QString());
            return text.contains(DictationRig::kDictatedText);
        },
        DictationRig::kWaitMs))
        << "field: " << qPrintable(text);
    EXPECT_EQ(text.count(DictationRig::kDictatedText), 1) << qPrintable(text);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    // The paste's Control went through KWin while the hotkey was bound to Control: a press of
    // the hotkey after the user's would start a second dictation. The next press is the user's
    // own again, seen as the first dictation's was.
    const qsizetype presses = rig.count(QStringLiteral("hotkey DOWN state="));
    EXPECT_EQ(presses, 1) << qPrintable(rig.app().output());
    keyboard.tap(KEY_RIGHTCTRL);
    EXPECT_TRUE(rig.waitForCount(QStringLiteral("hotkey DOWN state="), 2));
}

TEST(HotkeyUnderKWin, ADoubleTapOfSuperOpensTheTranslatorPanelOverANativeWindow)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::kwin});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(hotkeyBound(rig)) << qPrintable(lastSessionLine(rig));
    test::KWinUserKeyboard keyboard;
    ASSERT_TRUE(keyboard.isReady()) << qPrintable(keyboard.failure());
    test::QtTextWindow target(QStringLiteral("parlendo-kwin-translator-target"), test::QtTextWindow::Platform::wayland);
    ASSERT_TRUE(target.awaitFocus()) << qPrintable(target.failure());
    const QString hit = QStringLiteral("🎯 双击命中");

    keyboard.tap(KEY_LEFTMETA);
    keyboard.tap(KEY_LEFTMETA);

    EXPECT_TRUE(rig.waitForCount(hit, 1)) << qPrintable(rig.app().output());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return test::isViewable(rig.app().findWindow(QStringLiteral("Translator"))); },
        DictationRig::kWaitMs));
}

}  // namespace
}  // namespace parlendo
